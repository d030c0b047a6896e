"""A few whole runs that every build must get through: clean, undo, help and
a refused command line. Under emulation (each start of it takes seconds)
the 32-bit Windows build runs only these; everywhere else they run with the
rest of the suite."""

from conftest import HELP_FIRST_LINE, make_files, names_in


def test_clean_then_undo(fn):
    d = fn.root / "d"
    make_files(d, ["a😀b.txt", "x😀.txt", "x.txt", "plain.txt"])
    fn.write_dat()
    body = fn.body(fn.p(d, trailing=True) + "*.txt", fn.opt("V"))
    assert body.endswith("Umbenannte Dateien: 2\r\n"), body
    assert names_in(d) == ["ab.txt", "plain.txt", "x.txt", "x_1.txt"]
    assert fn.log.read_bytes().startswith(b"\xff\xfe")

    body = fn.body(fn.opt("R"))
    assert body == fn.restore_text(2)
    assert names_in(d) == ["a😀b.txt", "plain.txt", "x.txt", "x😀.txt"]


def test_help(fn):
    body = fn.body(fn.opt("?"))
    assert body.startswith(HELP_FIRST_LINE + "\r\n"), body
    assert f"{fn.opt('R')}          =  Setzt den letzten Ersetzungsdurchgang" in body
    assert fn.files() == [fn.exe]


def test_refused_option_changes_nothing(fn):
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    fn.write_dat()
    result = fn.run(fn.p(d), fn.opt("x"))
    assert result.banner_ok, result.out
    told = fn.told(result)
    assert f'Der Parameter "{fn.opt("X")}" existiert nicht!\r\n' in told, told
    assert names_in(d) == ["a😀.txt"]
    assert not fn.log.exists()
