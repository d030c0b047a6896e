"""POSIX names whose bytes are not UTF-8, as old archives leave them: under a
target they are read in a code page (Windows-1252 unless --legacy names
another), the undo gives back every byte, and the cleaned tree copies to
exFAT. Without a target such bytes stay."""

import os
import shutil
import subprocess

import pytest

from test_posix import mounted, posix  # noqa: F401 (fixtures)

GRIN_B = "😀".encode()


def _tree(root):
    """Every entry below `root` by path as bytes: a folder's inode, a file's
    inode and content."""
    root = os.fsencode(root)
    found = {}
    for top, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(top, name)
            content = None
            if name in files:
                with open(path, "rb") as f:
                    content = f.read()
            found[os.path.relpath(path, root)] = (os.lstat(path).st_ino, content)
    return found


def _make(folder, names):
    """Files (and, for a name ending in "/", folders) named by bytes, each
    file holding its own name."""
    os.makedirs(folder, exist_ok=True)
    for name in names:
        path = os.path.join(os.fsencode(folder), name.rstrip(b"/"))
        if name.endswith(b"/"):
            os.mkdir(path)
        else:
            with open(path, "wb") as f:
                f.write(name)


def _names(folder):
    return sorted(os.listdir(os.fsencode(folder)))


def _u(text):
    return text.encode()


# options, names before (bytes), names after (bytes), the settings line of
# the code page ("" when none shows)
CASES = {
    "Windows-1252 unless told": (
        ["-z", "windows", "-d"],
        [b"Gr\xf6\xdfe.txt", b"caf\xe9 \x80.txt", b"a\x81b.txt", b"\xc4rger/",
         b"Fr\xfch:st\xfcck?.txt", b"plain.txt", b"gr\xc3\xb6\xc3\x9fe.txt", b"Gro\xdfe.txt"],
        [_u("Größe_1.txt"), _u("café €.txt"), b"ab.txt", _u("Ärger"), _u("Frühstück.txt"),
         b"plain.txt", _u("größe.txt"), _u("Große.txt")],
        ""),
    "Cyrillic in cp1251": (
        ["-z", "linux", "--legacy=cp1251"],
        ["Привет, мир.txt".encode("cp1251"), "Ёлка".encode("cp1251") + b".\xe4\xee\xea"],
        [_u("Привет, мир.txt"), _u("Ёлка.док")],
        "Codepage alter Namen: cp1251\r\n"),
    "Shift_JIS, trail bytes in ASCII": (
        ["-z", "windows", "--legacy", "shift_jis"],
        ["テスト.txt".encode("shift_jis"), "日本語のファイル.txt".encode("shift_jis"),
         "表示".encode("shift_jis") + b"\x83.txt"],
        [_u("テスト.txt"), _u("日本語のファイル.txt"), _u("表示.txt")],
        "Codepage alter Namen: shift_jis\r\n"),
    "KOI8-R on a Mac": (
        ["-z", "mac", "--legacy=KOI8-R"],
        ["Щука: Жуков".encode("koi8-r") + b".mp3"],
        [_u("Щука Жуков.mp3")],
        "Codepage alter Namen: KOI8-R\r\n"),
    "the data file and transliteration see the letters": (
        ["-z", "linux", "-t"],
        [b"\xc9t\xe9 \xe0 Paris.txt", b"Stra\xdfe.txt"],
        [b"Ete a Paris.txt", _u("Straße.txt")],
        ""),
    "without a target the bytes stay": (
        ["-d"],
        [b"Gr\xf6\xdfe" + GRIN_B + b".txt", b"caf\xe9.txt", b"\xc4rger" + GRIN_B + b"/"],
        [b"Gr\xf6\xdfe.txt", b"caf\xe9.txt", b"\xc4rger"],
        ""),
}


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_old_bytes_read_in_their_code_page_and_given_back(posix, case):
    fn = posix
    options, before, after, shown = CASES[case]
    d = fn.root / "d"
    _make(d, before)
    fn.write_dat()
    tree = _tree(d)
    result = fn.run(fn.p(d), *options)
    assert result.status == 0, result.out
    assert _names(d) == sorted(after), result.out
    assert ("Codepage alter Namen" in result.out) == bool(shown)
    assert shown in result.out
    assert fn.run(fn.opt("R")).status == 0
    assert _tree(d) == tree


def test_an_unknown_code_page_is_refused(posix):
    fn = posix
    d = fn.root / "d"
    _make(d, [b"Gr\xf6\xdfe.txt"])
    for options, message in [
            (["-z", "linux", "--legacy=cp9999"],
             'Die Codepage "cp9999" gibt es nicht! Beispiele: cp1250, cp1251, cp437, koi8-r, '
             "shift_jis, gbk.\r\n"),
            (["--legacy=cp1251"], "Wenn --legacy gesetzt ist, muss auch -z angegeben werden!\r\n"),
            (["-z", "linux", "--legacy="], 'Beim Parameter "--legacy" fehlt die Codepage!\r\n')]:
        result = fn.run(fn.p(d), *options)
        assert result.status == 2, result.out
        assert result.body == message + "Hilfe: fnclean -h\r\n", result.out
    assert _names(d) == [b"Gr\xf6\xdfe.txt"]


def _copy(source, target):
    return subprocess.run(["cp", "-r", os.fsencode(source), os.fsencode(target)],
                          capture_output=True, timeout=60)


@pytest.mark.parametrize("mounted", ["exfat-fuse"], indirect=True)
def test_cleaned_old_names_copy_to_exfat(mounted):
    _, mnt, fn = mounted
    d = fn.root / "d"
    names = [b"Gr\xf6\xdfe.txt", b"caf\xe9 \x81.txt", b"\xc4rger/", b"\xc4rger/Stra\xdfe?.txt",
             b"\x83e\x83X\x83g.txt"]
    _make(d, names)
    # The fault the cleaning is for: exFAT takes no such name.
    assert _copy(d, mnt / "raw").returncode != 0
    shutil.rmtree(mnt / "raw", ignore_errors=True)
    result = fn.run(fn.p(d), "-z", "windows", "-v", "-d")
    assert result.status == 0, result.out
    done = _copy(d, mnt / "copy")
    assert done.returncode == 0, done.stderr
    copied = {path: content for path, (_, content) in _tree(mnt / "copy").items()}
    assert copied == {path: content for path, (_, content) in _tree(d).items()}
    assert sum(content is not None for content in copied.values()) == 4
