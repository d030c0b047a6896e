"""An undo renames back only what a run could have written, and only once
the newer runs that renamed the same files again are undone (POSIX, where
-r N names a run of the history)."""

import os
import pathlib
import signal
import subprocess

import pytest

from conftest import make_files, names_in

GRIN = "😀"
ABC_DAT = b"\xff\xfe" + 'AllowedChars="abc"\r\n'.encode("utf-16-le")


@pytest.fixture
def posix(fn):
    if fn.wine:
        pytest.skip("-r N and --history are POSIX")
    return fn


def _states(fn):
    result = fn.run("--history")
    return [line.rsplit("  ", 1)[1] for line in result.out.split("\r\n")[5:] if line]


def test_runs_are_undone_newest_first(posix):
    fn = posix
    d = fn.root / "d"
    make_files(d, [f"ax{GRIN}", f"c{GRIN}", "bx"])
    original = names_in(d)
    fn.write_dat(ABC_DAT)
    assert fn.run(f"{d}/*").status == 0
    after_first = names_in(d)
    assert fn.run("-c", f"{d}/*").status == 0
    assert names_in(d) == ["a", "b", "c"]
    assert _states(fn) == ["nicht rückgängig", "nicht rückgängig"]

    early = fn.run("-r", "1")
    assert early.status == 1
    assert (f'Die Logdatei "{fn.log}.1" wird nicht rückgängig gemacht, da neuere Läufe ihre '
            "Dateien umbenannt haben und nicht rückgängig gemacht sind!\r\n"
            "Zuerst den Lauf 0 rückgängig machen: fnclean -r 0\r\n") == early.err
    assert "Zuerst" not in early.out
    assert names_in(d) == ["a", "b", "c"]

    assert fn.run("-r", "0").status == 0
    assert names_in(d) == after_first
    assert _states(fn) == ["rückgängig gemacht", "nicht rückgängig"]
    # A third run elsewhere moves both down the history, each with its state.
    make_files(fn.root / "e", [f"q{GRIN}"])
    assert fn.run(f"{fn.root / 'e'}/*").status == 0
    assert _states(fn) == ["nicht rückgängig", "rückgängig gemacht", "nicht rückgängig"]
    assert fn.run("-r", "2").status == 0
    assert names_in(d) == original
    assert _states(fn) == ["nicht rückgängig", "rückgängig gemacht", "rückgängig gemacht"]


def test_a_damaged_log_moves_nothing_it_does_not_name_in_one_folder(posix):
    fn = posix
    m = fn.root / "m"
    make_files(m, ["a.txt", "sib/x", "sib2/b"])
    # Its last line was cut in its "new" path, which now names a sibling
    # folder of the folder the file lies in.
    log = fn.root / "cut.log"
    text = f"{m}/a{GRIN}.txt\t{m}/a.txt\r\n{m}/sib2/b{GRIN}\t{m}/sib"
    log.write_bytes(b"\xff\xfe" + text.encode("utf-16-le"))
    result = fn.run("-r", "-e", str(log))
    assert result.status == 1
    assert ("Die Zeile 2 der Logdatei wird übergangen, da ihre Pfade in verschiedenen Ordnern "
            "liegen!\r\n") == result.err
    assert result.body.endswith("Rückumbenannte Dateien: 1\r\n"), result.out
    assert names_in(m) == [f"a{GRIN}.txt", "sib", "sib2"]
    assert names_in(m / "sib") == ["x"] and names_in(m / "sib2") == ["b"]

    notes = fn.root / "notes.txt"
    notes.write_bytes(b"Liebe Gr\xc3\xbc\xc3\x9fe\nvom Meer\n")
    result = fn.run("-r", "-e", str(notes))
    assert result.status == 1
    assert f'Die Datei "{notes}" ist keine Logdatei!\r\n' == result.err
    assert names_in(m) == [f"a{GRIN}.txt", "sib", "sib2"]


def _tree(root):
    """Every folder and file below root with the bytes of each file."""
    tree = []
    for top, dirs, files in os.walk(root):
        rel = os.path.relpath(top, root)
        tree += [(os.path.join(rel, d), None) for d in dirs]
        tree += [(os.path.join(rel, f), (pathlib.Path(top) / f).read_bytes()) for f in files]
    return sorted(tree)


def test_a_run_and_its_undo_with_four_workers_give_the_tree_back(fn):
    # Folders side by side, their names cleaned as well, names that collide
    # in several folders; the undo of four workers puts every name back.
    d = fn.root / "d"
    names = []
    for folder in ["a", f"b{GRIN}", f"c{GRIN}/e{GRIN}", "c/f", f"g{GRIN}"]:
        names += [f"{folder}/x{GRIN}", f"{folder}/x", f"{folder}/y{GRIN}.txt", f"{folder}/z"]
    make_files(d, names)
    fn.write_dat()
    original = _tree(d)
    jobs = ["/J:4"] if fn.wine else ["-j", "4"]
    cleaned = fn.run(*jobs, fn.opt("V"), fn.opt("D"), fn.p(d / "*", False))
    assert cleaned.status == 0, cleaned.out
    count = cleaned.summary_count()
    assert count > 0 and _tree(d) != original, cleaned.out
    assert GRIN not in "".join(path for path, _ in _tree(d))
    undone = fn.run(fn.opt("R"), *jobs)
    assert undone.status == 0, undone.out
    assert undone.summary_count() == count, undone.out
    assert _tree(d) == original


def test_a_signal_stops_every_worker_of_an_undo_and_the_next_undo_ends_it(posix):
    # SIGINT once the undo of four workers has renamed a first file back: it
    # ends with 130 and a record, and the next undo renames exactly what is
    # left; at least one of the trials must catch the undo in the middle.
    fn = posix
    d = fn.root / "d"
    make_files(d, [f"f{i}/n{j}{GRIN}" for i in range(8) for j in range(400)])
    original = _tree(d)
    lines = 8 * 400
    caught = False
    for _ in range(5):
        assert fn.run("-v", f"{d}/*").status == 0
        proc = subprocess.Popen(fn.command(["-r", "-j", "4"]), cwd=fn.root, env=fn.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        folders = [d / f"f{i}" for i in range(8)]
        while proc.poll() is None and not any(GRIN in "".join(os.listdir(f)) for f in folders):
            pass
        proc.send_signal(signal.SIGINT)
        out, errors = proc.communicate(timeout=60)
        text = out.decode()
        first = int(text.rstrip("\n").rsplit(" ", 1)[1].replace(".", ""))
        if proc.returncode == 130:
            assert errors.decode() == "Es wurde durch den Benutzer abgebrochen!\n", errors
            assert pathlib.Path(f"{fn.log}.undo").exists()
            rest = fn.run("-r", "-j", "4")
            assert rest.status == 0, rest.out
            assert "Die Rückumbenennung wird fortgesetzt" in rest.out, rest.out
            assert rest.summary_count() == lines - first, (text, rest.out)
            caught = caught or 0 < first < lines
        else:
            assert proc.returncode == 0 and first == lines, text
        assert _tree(d) == original
    assert caught
