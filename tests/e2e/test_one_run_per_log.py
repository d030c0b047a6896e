"""Runs that meet on one log, and runs killed at random points: not one rename
may be left out of the log and its history."""

import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from conftest import KillDelays, files_below, logged_targets, make_files, names_in

IN_USE = 'wird gerade von einem anderen Lauf benutzt!'


def _native_only(fn):
    if fn.wine:
        pytest.skip("POSIX signals and processes started together")


def _history(log):
    return [log] + [log.with_name(f"{log.name}.{n}") for n in range(1, 10)]


def _renamed(folder):
    return {str(folder / path) for path in files_below(folder) if "😀" not in path}


def test_two_runs_on_one_log(fn):
    """Started together with random offsets: the second run either records
    every rename of its own or renames nothing and says why."""
    _native_only(fn)
    fn.write_dat()
    rng = random.Random(21)
    refused = 0
    for trial in range(20):
        log = fn.root / f"t{trial}.log"
        folders = [fn.root / f"t{trial}" / side for side in ("a", "b")]
        for folder in folders:
            make_files(folder, [f"{i}😀.txt" if i % 2 else f"{i}.txt" for i in range(600)])
        procs = []
        for folder in folders:
            procs.append(fn.popen(fn.p(folder), fn.opt("E:") + fn.p(log),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT))
            time.sleep(rng.uniform(0, 0.05))
        outs = [p.communicate(timeout=60)[0].decode("utf-8", "replace") for p in procs]
        logged = logged_targets(*_history(log))
        for folder, proc, out in zip(folders, procs, outs):
            if IN_USE in out:
                refused += 1
                assert proc.returncode == 1, out
                assert out.rstrip().endswith(f'Die Logdatei "{fn.p(log)}" {IN_USE}'), out
                assert _renamed(folder) == {str(folder / f"{i}.txt") for i in range(0, 600, 2)}
            else:
                assert proc.returncode == 0, out
                assert len(_renamed(folder)) == 600, out
            assert _renamed(folder) - {str(folder / f"{i}.txt") for i in range(0, 600, 2)} \
                <= logged, (trial, out)
        assert not os.path.exists(f"{log}.lock"), trial
    print("refused second runs:", refused)


def test_sigkill_at_random_points_loses_no_rename(fn):
    """SIGKILL anywhere in a walk of 20,000 files: after the next run, the
    restore gives the original tree back."""
    _native_only(fn)
    fn.write_dat()
    d = fn.root / "d"
    for f in range(20):
        make_files(d / f"s{f}", [f"{i}😀.txt" for i in range(1000)])
    original = files_below(d)
    started = time.monotonic()
    full = subprocess.run(fn.command([fn.p(d), fn.opt("V")]), capture_output=True, timeout=120,
                          env=fn.env)
    walk = time.monotonic() - started
    assert full.returncode == 0
    assert fn.run(fn.opt("R"), timeout=120).status == 0
    assert files_below(d) == original
    delays = KillDelays(random.Random(2021), walk, 0.02, 1.0)
    inside = 0
    for trial in range(20):
        proc = fn.popen(fn.p(d), fn.opt("V"))
        time.sleep(delays.next())
        proc.send_signal(signal.SIGKILL)
        delays.killed(proc)
        renamed = _renamed(d)
        inside += 0 < len(renamed) < len(original)
        undo = fn.run(fn.opt("R"), timeout=120)
        journal = fn.log.with_name("fnclean.log.journal")
        assert not journal.exists(), (trial, undo.out, journal.read_bytes()[:64])
        assert renamed <= logged_targets(fn.log), (trial, len(renamed - logged_targets(fn.log)))
        assert "rückumbenannt werden" not in undo.out, (trial, undo.out)
        assert files_below(d) == original, trial
    assert inside >= 4, inside


def _big_tree(fn, folders=20, files=1000):
    d = fn.root / "d"
    for f in range(folders):
        make_files(d / f"s{f}", [f"{i}😀.txt" for i in range(files)])
    return d


def test_ctrl_c_during_restore_then_restore_again(fn, tty):
    """Stopped after the line at hand, the undo is continued by the next -r
    without a failure; the tree is the original again."""
    _native_only(fn)
    fn.write_dat()
    d = _big_tree(fn)
    original = files_below(d)
    for attempt in range(3):
        assert fn.run(fn.p(d), fn.opt("V"), timeout=120).status == 0
        tty.start(fn.opt("R"))
        tty.wait_for("Rückumbenennung läuft")
        tty.keys("C-c")
        screen = tty.wait_for("__END__")
        tty.close()
        if "Es wurde durch den Benutzer abgebrochen!" in screen:
            break
        # The undo was done before the key arrived: once more.
        assert "__END__0" in screen, screen
    else:
        pytest.skip("the undo always ended before Ctrl+C arrived")
    assert "__END__130" in screen, screen
    assert files_below(d) != original
    again = fn.run(fn.opt("R"), timeout=120)
    assert again.status == 0, again.out
    assert "Die Rückumbenennung wird fortgesetzt" in again.out, again.out
    assert "rückumbenannt werden" not in again.out, again.out
    assert files_below(d) == original
    third = fn.run(fn.opt("R"), timeout=60)
    assert third.status == 1
    assert "wurden bereits rückgängig gemacht!" in third.out, third.out


def test_sigkill_at_random_points_of_a_restore(fn):
    """A restore killed anywhere is finished by the next -r without a failure,
    and the log is never touched."""
    _native_only(fn)
    fn.write_dat()
    d = _big_tree(fn, folders=10)
    original = files_below(d)
    assert fn.run(fn.p(d), fn.opt("V"), timeout=120).status == 0
    started = time.monotonic()
    assert fn.run(fn.opt("R"), timeout=120).status == 0
    delays = KillDelays(random.Random(19), time.monotonic() - started, 0.05, 0.9)
    inside = 0
    for trial in range(20):
        assert fn.run(fn.p(d), fn.opt("V"), timeout=120).status == 0
        log_bytes = fn.log.read_bytes()
        proc = fn.popen(fn.opt("R"))
        time.sleep(delays.next())
        proc.send_signal(signal.SIGKILL)
        delays.killed(proc)
        inside += 0 < sum("😀" in path for path in files_below(d)) < len(original)
        again = fn.run(fn.opt("R"), timeout=120)
        assert "rückumbenannt werden" not in again.out, (trial, again.out)
        assert files_below(d) == original, trial
        assert fn.log.read_bytes() == log_bytes, trial
    print("killed inside a restore:", inside)
    assert inside >= 4, inside


LOG_BYTES = b"\xff\xfe" + "/old/a😀.txt\t/old/a.txt\r\n".encode("utf-16-le")


def _as_nobody(fn):
    """A folder in /tmp that the user nobody owns, with a copy of the program,
    and the command prefix that runs it as nobody; None where this cannot be."""
    if fn.wine or os.geteuid() != 0 or shutil.which("setpriv") is None:
        return None
    base = Path(tempfile.mkdtemp(prefix="fnclean-lock-", dir="/tmp"))
    base.chmod(0o755)
    os.chown(base, 65534, 65534)
    shutil.copy2(fn.exe, base / fn.exe_name)
    return base, ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


@pytest.mark.parametrize("place", ["folder", "symbolic link", "link to nothing",
                                   "read-only folder", "another user's lock file"])
@pytest.mark.parametrize("restore", [False, True], ids=["clean", "restore"])
def test_no_lock_file_no_run(fn, place, restore):
    """Where the log's lock file cannot be made or locked, a cleaning run and
    a restore rename nothing, say which file and why, and leave every log as
    it was; the log itself is never locked instead."""
    if fn.wine and place not in ("folder", "read-only folder"):
        pytest.skip("links and other users are POSIX matters")
    fn.write_dat()
    prefix, base, where = [], None, fn.root / "logs"
    if place == "another user's lock file":
        nobody = _as_nobody(fn)
        if nobody is None:
            pytest.skip("needs root and setpriv to run the program as another user")
        base, prefix = nobody
        where = base / "logs"
    d = where.parent / "d"
    make_files(d, ["a.txt" if restore else "a😀.txt"])
    where.mkdir()
    log = where / "x.log"
    # A restore would give the file its emoji back.
    last = (b"\xff\xfe" + f"{fn.p(d / 'a😀.txt')}\t{fn.p(d / 'a.txt')}\r\n".encode("utf-16-le")
            if restore else LOG_BYTES)
    logs = {log: last, where / "x.log.1": LOG_BYTES + LOG_BYTES}
    for path, data in logs.items():
        path.write_bytes(data)
    lock = where / "x.log.lock"
    target = fn.root / "target"
    reason = {"folder": "ist ein Ordner", "symbolic link": "ist ein symbolischer Link",
              "link to nothing": "ist ein symbolischer Link",
              "read-only folder": ("Zugriff verweigert" if fn.wine
                                   else "Dateisystem schreibgeschützt"),
              "another user's lock file": "Zugriff verweigert"}[place]
    if place == "folder":
        lock.mkdir()
    elif place == "symbolic link":
        target.write_bytes(b"mine")
        lock.symlink_to(target)
    elif place == "link to nothing":
        lock.symlink_to(target)
    elif place == "read-only folder":
        shutil.rmtree(where)
        if _read_only_folder(where, logs) is None:
            pytest.skip("no mount allowed here")
    else:
        lock.write_bytes(b"")
        lock.chmod(0o600)  # root's; nobody may not open it
        for path in [where, d, *d.iterdir(), *logs]:
            os.chown(path, 65534, 65534)
    try:
        args = [fn.opt("R")] if restore else [fn.p(d)]
        done = subprocess.run(prefix + fn.command(args + [fn.opt("E:") + fn.p(log)]),
                              capture_output=True, timeout=60, env=fn.env,
                              stdin=subprocess.DEVNULL)
        result = fn._result(done)
        assert result.body == (f'Die Sperrdatei "{fn.p(lock)}" konnte nicht angelegt werden '
                               f'({reason})!\r\n'), result.out
        assert result.status == 1
        assert names_in(d) == (["a.txt"] if restore else ["a😀.txt"])
        assert {path: path.read_bytes() for path in logs} == logs
        made = set() if place == "read-only folder" else {lock.name}
        assert sorted(os.listdir(where)) == sorted({p.name for p in logs} | made)
        if place == "symbolic link":
            assert target.read_bytes() == b"mine"
        elif place == "link to nothing":
            assert not target.exists()
    finally:
        if place == "read-only folder":
            subprocess.run(["umount", str(where)], check=True)
        if base is not None:
            shutil.rmtree(base, ignore_errors=True)


def _read_only_folder(folder, files):
    """A read-only tmpfs at `folder` holding `files` (path: bytes); None when
    this machine does not allow the mount (root writes anywhere else)."""
    folder.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "none", str(folder)],
                      capture_output=True).returncode != 0:
        return None
    for path, data in files.items():
        path.write_bytes(data)
    subprocess.run(["mount", "-o", "remount,ro", str(folder)], check=True)
    return folder
