"""The Windows build on names that only the extended-length form of a path
reaches, its exit status on every way a run ends, and its quiet mode."""

import os

import pytest

from conftest import files_below, make_files, names_in


@pytest.fixture(autouse=True)
def _windows_only(fn):
    if not fn.wine:
        pytest.skip("the Windows build's own paths, status and /Q")


# name: (without a target, with /Z:windows); None keeps the name. Linux makes
# them as they are; the plain Win32 form would drop the blanks and dots at
# the end and take the device names for devices.
NAMES = {
    "Notizen ": ("Notizen", "Notizen"),
    "Entwurf 🎉.": ("Entwurf", "Entwurf"),
    "a. . ": ("a", "a"),
    "b .. .": ("b", "b"),
    "x😀 . ": ("x", "x"),
    "c.txt ": (None, "c.txt"),
    "d.txt.": (None, "d.txt"),
    "PRN ": ("PRN_1", "PRN_1"),
    "CON": (None, "CON_1"),
    "con.txt": (None, "con_1.txt"),
    "Nul.txt": (None, "Nul_1.txt"),
    "aux.tar.gz": (None, "aux_1.tar.gz"),
    "com1": (None, "com1_1"),
    "LPT9.log": (None, "LPT9_1.log"),
    "COM¹": (None, "COM¹_1"),
    "plain": (None, None),
}


@pytest.mark.parametrize("target", [False, True], ids=["no target", "Z:windows"])
def test_names_the_plain_form_cannot_reach_are_cleaned_and_undone(fn, target):
    d = fn.root / "d"
    make_files(d, NAMES)
    fn.write_dat()
    before = names_in(d)
    expected = sorted((new[target] or name) for name, new in NAMES.items())
    renamed = sum(new[target] is not None for new in NAMES.values())
    options = [fn.opt("Z:windows")] if target else []

    preview = fn.run(fn.p(d, trailing=True), fn.opt("N"), *options)
    assert preview.status == 0, preview.out
    assert "konnte nicht" not in preview.out
    assert preview.out.endswith(f"Umzubenennende Dateien: {renamed}\r\n"), preview.out
    assert names_in(d) == before

    run = fn.run(fn.p(d, trailing=True), *options)
    assert (run.status, "konnte nicht" in run.out) == (0, False), run.out
    assert run.summary_count() == renamed
    assert names_in(d) == expected
    # The console and the log show plain paths, each name as it was.
    log = fn.log.read_bytes().decode("utf-16")
    for text in (preview.out, run.out, log):
        assert "\\\\?\\" not in text
    for name, new in NAMES.items():
        if new[target] is not None:
            assert fn.p(d / name) in log and fn.p(d / new[target]) in log, (name, log)

    undo = fn.run(fn.opt("R"))
    assert undo.status == 0, undo.out
    assert undo.body == fn.restore_text(renamed)
    assert names_in(d) == before


def test_folders_the_plain_form_cannot_reach_are_walked_renamed_and_undone(fn):
    d = fn.root / "d"
    make_files(d, ["Ordner ./y😀.txt", "Ordner ./Sub /z😀 .txt", "Ordner ./Sub /CON"])
    fn.write_dat()
    before = files_below(d)
    run = fn.run(fn.p(d, trailing=True), fn.opt("V"), fn.opt("D"), fn.opt("Z:windows"))
    assert (run.status, run.summary_count()) == (0, 5), run.out
    assert files_below(d) == [os.path.join("Ordner", "Sub", "CON_1"),
                              os.path.join("Ordner", "Sub", "z.txt"),
                              os.path.join("Ordner", "y.txt")]
    # A path that ends in a blank is followed by a '"', which no Windows
    # name holds, so that reading the line keeps the blank.
    lines = fn.log.read_bytes().decode("utf-16").split("\r\n")
    sub = d / "Ordner ." / "Sub "
    assert f'{fn.p(sub)}"\t{fn.p(d / "Ordner ." / "Sub")}' in lines, lines
    assert f'{fn.p(d / "Ordner .")}\t{fn.p(d / "Ordner")}' in lines, lines
    undo = fn.run(fn.opt("R"))
    assert undo.body == fn.restore_text(5)
    assert files_below(d) == before


def _blocked(fn, d):
    # A folder holds the clean name of the file: its rename fails.
    make_files(d, ["photo .jpg"])
    (d / "photo.jpg").mkdir()


def _refused_restore(fn, d):
    make_files(d, ["a😀.txt"])
    assert fn.run(fn.p(d, trailing=True)).status == 0
    os.rename(d / "a.txt", d / "b.txt")


def _tree_with(*names):
    return lambda fn, d: make_files(d, names)


# case: (files made beside the data file, or None for no data file; the
# arguments behind the folder, or for an undo the whole line; standard
# input; exit status)
STATUS_CASES = {
    "renamed": (_tree_with("a😀.txt"), ["*.*"], b"", 0),
    "nothing to rename": (_tree_with("a.txt"), ["*.*"], b"", 0),
    "nothing matched": (_tree_with("a😀.txt"), ["*.xyz"], b"", 0),
    "failed rename": (_blocked, ["*.*"], b"", 1),
    "failed restore": (_refused_restore, ["/R"], b"", 1),
    "missing log": (_tree_with(), ["/R"], b"", 1),
    "refused option": (_tree_with("a😀.txt"), ["*.*", "/X"], b"", 2),
    "refused combination": (_tree_with("a😀.txt"), ["/R", "/C"], b"", 2),
    "missing folder": (_tree_with(), ["none\\*.*"], b"", 2),
    "missing data file, end of input": (None, ["*.*"], b"", 1),
    "missing data file, answered no": (None, ["*.*"], b"n\r\n", 130),
    "missing data file, Esc": (None, ["*.*"], b"\x1b", 130),
}


@pytest.mark.parametrize("case", list(STATUS_CASES))
def test_exit_status_tells_how_the_run_ended(fn, case):
    make, args, stdin, status = STATUS_CASES[case]
    d = fn.root / "d"
    d.mkdir()
    if make is not None:
        fn.write_dat()
        make(fn, d)
    if args[0] != "/R":
        args = [fn.p(d, trailing=True) + args[0], *args[1:]]
    before = names_in(d)
    result = fn.run(*args, stdin=stdin)
    assert result.banner_ok, result.out
    assert result.status == status, result.out
    if status != 0 and case != "failed restore":
        assert names_in(d) == before


def test_quiet_run_shows_only_its_failures_and_waits_for_no_key(fn):
    d = fn.root / "d"
    make_files(d, ["a😀.txt", "Notizen "])
    fn.write_dat()
    quiet = fn.run(fn.p(d, trailing=True), fn.opt("Q"))
    assert (quiet.status, quiet.out) == (0, "")
    assert names_in(d) == ["Notizen", "a.txt"]
    undo = fn.run(fn.opt("R"), "/q")
    assert (undo.status, undo.out) == (0, "")
    assert names_in(d) == ["Notizen ", "a😀.txt"]

    # A failure is told, ends with its reason instead of a key, and sets the
    # status; the rest of the run goes on.
    _blocked(fn, d)
    failed = fn.run(fn.p(d, trailing=True), fn.opt("Q"), stdin=b"")
    assert failed.status == 1, failed.out
    assert failed.out == (f'Die Datei "{fn.p(d / "photo .jpg")}" konnte nicht in '
                          f'"photo.jpg" umbenannt werden!\r\n'), failed.out
    assert names_in(d) == ["Notizen", "a.txt", "photo .jpg", "photo.jpg"]

    # Nobody is asked for a data file.
    fn.dat.unlink()
    missing = fn.run(fn.p(d, trailing=True), fn.opt("Q"), stdin=b"j\r\n")
    assert missing.status == 1, missing.out
    assert missing.out == (f'Die Datendatei "{fn.p(fn.dat)}" existiert nicht! Zum Erstellen '
                           f'"fnclean.exe /C" einmal in einem Terminal aufrufen und mit J '
                           f'bestätigen.\r\n'), missing.out
    assert not fn.dat.exists()


def test_help_lists_quiet_mode(fn):
    body = fn.body(fn.opt("?"))
    assert ("Syntax: fnclean.exe [Indatei|/R] [/C[:Datendatei]] [/E:Logdatei] [/V] [/Q]\r\n"
            "                    [/?|/H]\r\n") in body
    assert "/Q          =  Still: zeigt nur Ablehnungen und Fehler, wartet auf keine Taste.\r\n" \
        in body
