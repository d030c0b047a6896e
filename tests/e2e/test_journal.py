"""The record of renames against whatever ends the process: signals at random
points of a long walk and during the save, a killed process, odd files at the
data file and log paths, and the history of earlier logs."""

import os
import random
import signal
import stat
import subprocess
import time

import pytest

from conftest import files_below, logged_targets, make_files, names_in

FOLDERS, FILES = 20, 1000  # a walk of 20,000 renames


def _native_only(fn):
    if fn.wine:
        pytest.skip("POSIX signals and files")


@pytest.fixture
def big_tree(fn):
    _native_only(fn)
    d = fn.root / "d"
    for f in range(FOLDERS):
        make_files(d / f"s{f}", [f"{i}😀.txt" for i in range(FILES)])
    fn.write_dat()
    return d, files_below(d)


# (first signal, second signal or None, delay of the second after the first)
TRIALS = [
    (signal.SIGINT, None, 0), (signal.SIGTERM, None, 0), (signal.SIGHUP, None, 0),
    (signal.SIGQUIT, None, 0), (signal.SIGKILL, None, 0), (signal.SIGKILL, None, 0),
    # A second Ctrl+C, and a signal that lands in the save.
    (signal.SIGINT, signal.SIGINT, 0.0005), (signal.SIGINT, signal.SIGTERM, 0.002),
    (signal.SIGTERM, signal.SIGQUIT, 0.001), (signal.SIGINT, signal.SIGKILL, 0.001),
]


@pytest.mark.parametrize("jobs", [1, 4])
def test_signals_lose_no_rename(fn, big_tree, jobs):
    """With one folder at a time and with four (several lines pending)."""
    d, original = big_tree
    run = [fn.p(d), fn.opt("V"), fn.opt(f"J:{jobs}")]
    rng = random.Random(7)
    counts = []
    started = time.monotonic()
    full = subprocess.run(fn.command(run), capture_output=True, timeout=60, env=fn.env)
    walk = time.monotonic() - started
    assert full.returncode == 0, full.stdout
    assert fn.run(fn.opt("R")).status == 0
    assert files_below(d) == original
    for first, second, gap in TRIALS:
        proc = fn.popen(*run)
        time.sleep(rng.uniform(0.05, 0.9) * walk)
        proc.send_signal(first)
        if second is not None:
            time.sleep(gap)
            proc.send_signal(second)
        proc.wait(timeout=30)
        renamed = {str(d / path) for path in files_below(d) if "😀" not in path}
        counts.append(len(renamed))
        trial = (first.name, second and second.name)
        # The run that comes next completes the log of a killed one first.
        undo = fn.run(fn.opt("R"), timeout=60)
        assert not fn.log.with_name("fnclean.log.journal").exists(), trial
        # Each line is written before its rename: not even a killed process
        # leaves a rename unrecorded.
        assert renamed <= logged_targets(fn.log), (trial, renamed - logged_targets(fn.log))
        if renamed:
            assert undo.status == 0, (trial, undo.out)
        if first == signal.SIGKILL and 0 < len(renamed) < len(original):
            assert "wurde aus dem Journal einer abgebrochenen Umbenennung vervollständigt." \
                in fn.trouble(undo), (trial, undo.out, undo.err)
        assert files_below(d) == original, trial
    print("renamed before the signal:", counts)
    # The signals did land inside walks, not only before or after them.
    assert sum(0 < n < len(original) for n in counts) >= len(TRIALS) // 2, counts


def test_fifo_as_data_file_or_log_ends_at_once(fn):
    _native_only(fn)
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    fifo = fn.root / "pipe"
    os.mkfifo(fifo)
    p = fn.p(fifo)
    result = fn.run(fn.p(d), fn.opt("C:") + p, timeout=10)
    assert result.body.endswith(f'Lade Datendatei "{p}"...\r\n'), result.out
    assert result.err == (f'Lade Datendatei "{p}"...Fehler!\r\n'
                          f'Die Datendatei "{p}" konnte nicht geladen werden!\r\n'), result.err
    fn.write_dat()
    result = fn.run(fn.p(d), fn.opt("E:") + p, timeout=10)
    assert result.err == f'Die Logdatei "{p}" konnte nicht erstellt werden!\r\n', result.err
    result = fn.run(fn.opt("R"), fn.opt("E:") + p, timeout=10)
    assert f'Die Logdatei "{p}" konnte nicht geladen werden!' in result.err, result.err
    assert names_in(d) == ["a😀.txt"]


def test_data_file_over_16_mib_is_refused(fn):
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    big = fn.root / "big.dat"
    with open(big, "wb") as f:
        f.write(b"\xff\xfe" + "AllowedChars=abc\r\n".encode("utf-16-le"))
        f.truncate(16 * 1024 * 1024 + 1)
    p = fn.p(big)
    result = fn.run(fn.p(d), fn.opt("C:") + p, timeout=30)
    assert fn.trouble(result).endswith(f'Die Datendatei "{p}" konnte nicht geladen werden!\r\n'), \
        result.out
    assert names_in(d) == ["a😀.txt"]


def test_three_runs_are_undone_one_after_the_other(fn):
    d = fn.root / "d"
    make_files(d, ["a😀.txt", "b😀.txt", "c😀.txt"])
    fn.write_dat()
    states = []
    for name in ["a😀.txt", "b😀.txt", "c😀.txt"]:
        states.append(names_in(d))
        fn.body(fn.p(d / name))
    assert names_in(d) == ["a.txt", "b.txt", "c.txt"]
    history = [fn.log.with_name(f"fnclean.log.{n}") for n in (1, 2, 3)]
    logs = [fn.log, history[0], history[1]]
    assert not history[2].exists()
    for log, state in zip(logs, reversed(states)):
        body = fn.body(fn.opt("R"), fn.opt("E:") + fn.p(log))
        assert body == fn.restore_text(1, log=fn.p(log)), body
        assert names_in(d) == state
    assert not history[2].exists()


def test_log_behind_a_link_keeps_the_link_and_mode(fn):
    _native_only(fn)
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    fn.write_dat()
    real = fn.root / "real"
    real.mkdir()
    target = real / "x.log"
    target.write_bytes(b"\xff\xfe" + "x\ty\r\n".encode("utf-16-le"))
    os.chmod(target, 0o640)
    fn.log.symlink_to(target)
    assert fn.body(fn.p(d)) == fn.run_text(fn.p(d, trailing=True) + "*.*", 1)
    assert fn.log.is_symlink()
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    assert logged_targets(target) == {str(d / "a.txt")}
    assert (real / "x.log.1").exists()


def test_log_link_that_leads_to_nothing_yet_and_an_empty_log(fn):
    """A link at the log path whose file is still to be made: the log is made
    there and the link stays. A log of 0 bytes goes with a run that renames
    nothing."""
    _native_only(fn)
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    fn.write_dat()
    (fn.root / "real").mkdir()
    target = fn.root / "real" / "x.log"
    fn.log.symlink_to(os.path.relpath(target, fn.log.parent))
    assert fn.body(fn.p(d)) == fn.run_text(fn.p(d, trailing=True) + "*.*", 1)
    assert fn.log.is_symlink()
    assert logged_targets(target) == {str(d / "a.txt")}
    empty = fn.root / "empty.log"
    empty.write_bytes(b"")
    assert fn.run(fn.p(d), fn.opt("E:") + fn.p(empty)).status == 0
    assert not empty.exists()


def test_log_in_a_folder_nobody_may_write_is_written_in_place(fn):
    """The journal cannot be made beside the log: the log is written in place."""
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    fn.write_dat()
    name = "x" * 246 + ".log"  # fits, and so does the lock's; the journal's name does not
    log = fn.root / name
    assert fn.body(fn.p(d), fn.opt("E:") + fn.p(log)) == fn.run_text(
        fn.p(d, trailing=True) + "*.*", 1, log=fn.p(log))
    assert logged_targets(log) == {fn.p(d / "a.txt")}
    assert fn.body(fn.opt("R"), fn.opt("E:") + fn.p(log)) == fn.restore_text(1, log=fn.p(log))
    assert names_in(d) == ["a😀.txt"]
