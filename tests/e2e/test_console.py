"""The program at a terminal: help paging, Esc and Ctrl+C during a walk."""

import os
import re
import time


from conftest import make_files

FOLDERS, FILES_PER_FOLDER = 10, 300
ABORT = "Es wurde durch den Benutzer abgebrochen!"


def _tree(root):
    return sorted(os.path.relpath(os.path.join(top, name), root)
                  for top, dirs, files in os.walk(root) for name in dirs + files)


def _blocked_tree(fn):
    """A folder whose own file cannot be renamed (a folder holds its clean
    name), so the walk waits for a key there, with thousands of files below."""
    d = fn.root / "d"
    make_files(d, ["photo .jpg"])
    (d / "photo.jpg").mkdir()
    for f in range(FOLDERS):
        make_files(d / f"s{f}", [f"{i}😀.txt" for i in range(FILES_PER_FOLDER)])
    fn.write_dat()
    return d


def _ending(screen, status=0):
    """The last lines the program wrote, up to the shell's end marker, which
    must carry the exit status `status`."""
    lines = [line.rstrip() for line in screen.split("\n")]
    end = next(i for i, line in enumerate(lines) if line.startswith("__END__"))
    assert lines[end] == f"__END__{status}"
    return [line for line in lines[:end] if line]


def test_help_pages_in_a_25_row_window(fn, tty):
    o = fn.o
    # Both syntaxes take two lines: the first page ends with the log's entry.
    last, first = ("E          =  In diese Logdatei", "R          =  Setzt den letzten") \
        if fn.wine else ("e          =  In diese Logdatei", "r          =  Setzt den letzten")
    tty.start(o + "?", rows=25)
    screen = tty.wait_for("Taste drücken zum Fortsetzen...")
    assert o + last in screen
    assert o + first not in screen
    assert "__END__" not in screen
    tty.keys("Enter")
    # The POSIX help's own lines behind the examples fill a second page.
    pauses = 1 if fn.wine else 2
    if pauses == 2:
        deadline = time.monotonic() + 60
        while tty.screen().count("Taste drücken") < 2 and time.monotonic() < deadline:
            time.sleep(0.1)
        tty.keys("Enter")
    screen = tty.wait_for("__END__")
    after = screen.split("Taste drücken zum Fortsetzen...", 1)[1]
    assert after.lstrip("\n").startswith(o + first)
    assert "Beispiel5:" in after
    assert after.count("Taste drücken") == pauses - 1
    # The POSIX help has lines of its own behind the examples.
    assert _ending(screen)[-1].startswith("Beispiel5:" if fn.wine else "Masken in")


def _stop_walk(fn, tty, stop):
    d = _blocked_tree(fn)
    before = _tree(d)
    tty.start(fn.p(d), fn.opt("V"))
    tty.wait_for("(Taste)...")
    stop()
    # A stopped run ends with 130.
    lines = _ending(tty.wait_for("__END__"), 130)
    assert lines[-2] == ABORT, lines
    match = re.fullmatch(r"Umbenannte Dateien: ([\d.]+)", lines[-1])
    assert match, lines
    count = int(match.group(1).replace(".", ""))
    assert count < FOLDERS * FILES_PER_FOLDER
    return d, before, count


def test_esc_stops_the_walk(fn, tty):
    def stop():
        if fn.wine:
            # Wine reads Escape right behind another key as Alt+key.
            tty.keys("Enter")
            tty.keys("Escape")
        else:
            tty.keys("Enter", "Escape")

    d, before, count = _stop_walk(fn, tty, stop)
    assert len(_tree(d)) == len(before)
    assert sum(name.endswith("😀.txt") for name in _tree(d)) == \
        FOLDERS * FILES_PER_FOLDER - count


def test_ctrl_c_stops_the_walk_and_keeps_the_log(fn, tty):
    def stop():
        tty.keys("C-c")
        # The key the failure message waits for.
        tty.keys("Enter")

    d, before, count = _stop_walk(fn, tty, stop)
    if count:
        assert fn.log.exists()
        assert fn.body(fn.opt("R")) == fn.restore_text(f"{count:,}".replace(",", "."))
    else:
        assert not fn.log.exists()
    assert _tree(d) == before
