"""Cleaning runs on real files: the rule, masks, the walk, attributes, failures."""

import os
import stat
import subprocess

import pytest

from conftest import make_files, names_in


def test_whole_run_console_text(fn):
    d = fn.root / "d"
    make_files(d, ["a😀b.txt", "README"])
    result = fn.run(fn.p(d), stdin=b"j\n")
    assert result.banner_ok, result.out
    dat = fn.p(fn.dat)
    # POSIX wants the data file only with -c.
    question = (f'Die Datendatei "{dat}" existiert nicht! Soll sie erstellt werden, (J/N)? JJ\r\n'
                if fn.wine else "")
    assert result.body == question + fn.run_text(fn.p(d, trailing=True) + "*.*", 1)
    assert fn.dat.exists() == fn.wine
    assert names_in(d) == ["README", "ab.txt"]


@pytest.mark.parametrize("before, mask, after", [
    (["a😀b.txt"], None, ["ab.txt"]),
    (["😀.txt"], None, ["_.txt"]),
    (["photo .jpg"], None, ["photo.jpg"]),
    (["   .txt"], None, ["_.txt"]),
    (["report😀.final.pdf"], None, ["report.final.pdf"]),
    (["a.😀"], None, ["a.😀"]),
    (["README"], None, ["README"]),
    (["a😀.txt", "a.txt"], None, ["a.txt", "a_1.txt"]),
    (["a😀.txt", "a.txt", "a_1.txt"], None, ["a.txt", "a_1.txt", "a_2.txt"]),
    (["x😀.txt", "x😁.txt"], None, ["x.txt", "x_1.txt"]),
    (["a😀.txt", "b😀.doc"], "*.txt", ["a.txt", "b😀.doc"]),
    (["a😀.txt", "b😀.doc"], "*.TXT", ["a.txt", "b😀.doc"]),
    (["x1 .txt", "x12 .txt"], "x? .txt", ["x1.txt", "x12 .txt"]),
    (["a😀.txt", "b😀.txt", "c😀.txt"], "[ab]*", ["a.txt", "b.txt", "c😀.txt"]),
    (["a😀.txt", "b😀.txt", "c😀.txt"], "[!ab]*", ["a😀.txt", "b😀.txt", "c.txt"]),
    (["a😀b.txt", "c😀.txt"], "a😀b.txt", ["ab.txt", "c😀.txt"]),
])
def test_cleaning_rule(fn, before, mask, after):
    d = fn.root / "d"
    make_files(d, before)
    fn.write_dat()
    infile = fn.p(d / mask) if mask else fn.p(d)
    result = fn.run(infile)
    assert names_in(d) == sorted(after)
    renamed = len(set(before) - set(after))
    assert result.body.endswith(f"Umbenannte Dateien: {renamed}\r\n")
    # A file keeps its content under its new name.
    for name in set(after) - set(before):
        assert (d / name).read_bytes().decode("utf-8") in set(before) - set(after)


@pytest.mark.parametrize("recursive", [True, False])
def test_subfolders(fn, recursive):
    d = fn.root / "d"
    make_files(d, ["a😀.txt", "s😀ub/b😀.txt", "s😀ub/deep😀/c😀.txt"])
    fn.write_dat()
    args = [fn.p(d)] + ([fn.opt("V" if fn.wine else "v")] if recursive else [])
    body = fn.body(*args)
    assert body == fn.run_text(fn.p(d, trailing=True) + "*.*", 3 if recursive else 1,
                               sub=recursive)
    assert names_in(d) == ["a.txt", "s😀ub"]
    assert names_in(d / "s😀ub") == (["b.txt", "deep😀"] if recursive else ["b😀.txt", "deep😀"])
    assert names_in(d / "s😀ub" / "deep😀") == (["c.txt"] if recursive else ["c😀.txt"])


def test_program_data_file_and_log_are_never_renamed(fn):
    # With only x, y and z allowed every name here would change.
    allowed = fn.root / "allowed.dat"
    fn.write_dat(b"\xff\xfe" + "AllowedChars=xyz\r\n".encode("utf-16-le"), allowed)
    earlier = b"\xff\xfe" + "a\tb\r\n".encode("utf-16-le")
    # A log beside the program makes it a portable copy on every platform.
    (fn.root / "fnclean.log").write_bytes(earlier)
    (fn.root / "abc.txt").write_text("x")
    result = fn.run(*fn.here, fn.opt("C:") + fn.p(allowed), cwd=fn.root)
    assert result.body.endswith("Umbenannte Dateien: 1\r\n"), result.out
    # The earlier log moved into the history beside the new one.
    assert [n for n in names_in(fn.root) if not n.startswith(".")] == sorted(["_.txt", "allowed.dat", fn.exe_name, "fnclean.log",
                                        "fnclean.log.1"])
    assert (fn.root / "fnclean.log.1").read_bytes() == earlier


def _dos_attributes(path):
    done = subprocess.run(["getfattr", "--only-values", "-n", "user.DOSATTRIB", str(path)],
                          capture_output=True)
    return int(done.stdout.decode().strip('"\0'), 16) if done.returncode == 0 else 0


def test_attributes_survive_the_rename(fn):
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    fn.write_dat()
    if fn.wine:
        subprocess.run(["setfattr", "-n", "user.DOSATTRIB", "-v", '"0x6"', str(d / "a😀.txt")],
                       check=True)
    os.chmod(d / "a😀.txt", 0o444)
    body = fn.body(fn.p(d))
    assert body.endswith("Umbenannte Dateien: 1\r\n")
    assert names_in(d) == ["a.txt"]
    mode = stat.S_IMODE(os.stat(d / "a.txt").st_mode)
    if fn.wine:
        assert mode & 0o222 == 0
        assert _dos_attributes(d / "a.txt") & 0x6 == 0x6
    else:
        assert mode == 0o444


def test_folder_holding_the_clean_name_blocks_the_rename(fn):
    d = fn.root / "d"
    make_files(d, ["photo .jpg"])
    (d / "photo.jpg").mkdir()
    fn.write_dat()
    result = fn.run(fn.p(d), stdin=b"x")
    # No key is waited for on POSIX: the line ends with its reason.
    message = (f'\r\nDie Datei "{fn.p(d / "photo .jpg")}" konnte nicht in "photo.jpg" '
               "umbenannt werden" + (", (Taste)..." if fn.wine else " (Name schon vergeben)!"))
    fn.assert_run(result, fn.p(d, trailing=True) + "*.*", 0, middle=message)
    assert names_in(d) == ["photo .jpg", "photo.jpg"]
    assert not fn.log.exists()


@pytest.mark.parametrize("name, clean", [
    ("a\tb😀.txt", "a\tb.txt"),
    ("a|b😀.txt", "a|b.txt"),
    ("a\nb😀.txt", "a\nb.txt"),
    ("a\x01b😀.txt", "a\x01b.txt"),
    ("x😀 ", "x"),
])
def test_names_with_the_log_separators_are_cleaned_and_restored(fn, name, clean):
    if fn.wine:
        pytest.skip("Windows names cannot hold these characters")
    d = fn.root / "d"
    make_files(d, [name])
    fn.write_dat()
    result = fn.run(str(d), stdin=b"\n")
    assert result.status == 0, result.out
    assert result.body.endswith("Umbenannte Dateien: 1\r\n"), result.out
    assert names_in(d) == [clean]
    assert fn.body(fn.opt("R")) == fn.restore_text(1)
    assert names_in(d) == [name]


@pytest.mark.parametrize("count, shown", [(999, "999"), (1000, "1.000")])
def test_count_digit_grouping(fn, count, shown):
    d = fn.root / "d"
    make_files(d, [f"{i}😀.txt" for i in range(count)])
    fn.write_dat()
    body = fn.body(fn.p(d), timeout=600)
    assert body.endswith(f"\r\nUmbenannte Dateien: {shown}\r\n")
    assert names_in(d) == sorted(f"{i}.txt" for i in range(count))
