"""The preview: what it shows is what the real run then does, and it changes nothing."""

import os
import re

import pytest

from conftest import make_files

NARROW_DAT = b"\xff\xfe" + 'AllowedChars="abc."\r\n'.encode("utf-16-le")


def _tree(root):
    """Every entry below root with its content (None for a folder)."""
    tree = {}
    for top, dirs, files in os.walk(root):
        for name in dirs:
            tree[os.path.relpath(os.path.join(top, name), root)] = None
        for name in files:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                tree[os.path.relpath(path, root)] = f.read()
    return tree


def _planned(body):
    """The renames a preview shows, as (old path, new name)."""
    lines = body.split("Vorschau läuft...\r\n", 1)[1].split("\r\n\r\n", 1)[0].split("\r\n")
    pairs = []
    for line in lines:
        match = re.fullmatch(r'"(.*)" -> "(.*)"', line)
        assert match, (line, body)
        pairs.append(match.groups())
    return pairs


def _logged(fn, log):
    """The renames of the log, as (old path, new name)."""
    if not log.exists():
        return []
    text = log.read_bytes().decode("utf-16")
    pairs = []
    for line in text.split("\r\n"):
        if line:
            old, new = line.split("\t")
            pairs.append((old, new.rsplit(fn.sep, 1)[1]))
    return pairs


# (id, files below d, options besides the in-file, renames, on Wine too)
TREES = [
    ("taken-by-a-file-there", ["a😀.txt", "a.txt"], [], 1, True),
    ("taken-within-the-run", ["a😀.txt", "a😁.txt", "a😂.txt", "a .txt"], [], 4, True),
    ("existing-suffix-and-a-gap",
     ["a.txt", "a_1.txt", "a_3.txt", "a😀.txt", "a😁.txt", "a😂.txt"], [], 3, False),
    # With only a, b, c and "." allowed, "_1" is cleaned away as well, so the
    # suffixed names move and free their names for the files behind them.
    ("freed-and-taken",
     ["a.txt", "a_1.txt", "a_2.txt", "a(.txt", "a).txt", "a#.txt"], ["C:narrow.dat"], 5, True),
    ("disallowed-characters", ["a(b).txt", "ab.txt", "x#y.txt", "ok.txt"], ["C"], 2, False),
    ("subfolders",
     ["a😀.txt", "s😀/a😀.txt", "s😀/a.txt", "s😀/t/x😀.doc", "s😀/t/x.doc", "s😀/t/x_1.doc"],
     ["V"], 3, True),
    ("own-log-in-the-folder", ["x .log", "x.log", "y .txt"], ["E:{d}/x .log"], 1, False),
]


@pytest.mark.parametrize("files, options, renames, on_wine",
                         [t[1:] for t in TREES], ids=[t[0] for t in TREES])
def test_preview_shows_what_the_real_run_does(fn, files, options, renames, on_wine):
    if fn.wine and not on_wine:
        pytest.skip("a few of the trees suffice under Wine")
    d = fn.root / "d"
    make_files(d, files)
    fn.write_dat()
    fn.write_dat(NARROW_DAT, fn.root / "narrow.dat")
    args = [fn.p(d)]
    log = fn.log
    for option in options:
        if option.startswith("E:"):
            log = d / option[2:].split("/", 1)[1]
            # A log of an earlier run: anything else is never written over.
            log.write_bytes(b"")
            args.append(fn.opt("E:") + fn.p(log))
        elif option.startswith("C:"):
            args.append(fn.opt("C:") + fn.p(fn.root / option[2:]))
        else:
            args.append(fn.opt(option))
    before = _tree(fn.root)

    preview = fn.run(*args, fn.opt("N" if fn.wine else "n"))
    assert preview.banner_ok, preview.out
    assert _tree(fn.root) == before, "a preview changes nothing and writes no log"
    assert preview.status == 0
    planned = _planned(preview.body)
    assert len(planned) == renames, preview.body
    assert preview.body.endswith(f"\r\n\r\nUmzubenennende Dateien: {renames}\r\n")

    real = fn.run(*args)
    assert real.body.endswith(f"Umbenannte Dateien: {renames}\r\n"), real.out
    logged = _logged(fn, log)
    if fn.wine:
        # The console's code page shows no emoji; the new names are plain.
        assert [new for _, new in planned] == [new for _, new in logged]
    else:
        assert planned == logged


def test_preview_text_and_spellings(fn):
    d = fn.root / "d"
    make_files(d, ["a😀.txt", "b.txt"])
    fn.write_dat()
    spellings = ["/N", "/n"] if fn.wine else ["-n", "--dry-run"]
    for spelling in spellings:
        body = fn.body(fn.p(d), spelling)
        infile = fn.p(d, trailing=True) + "*.*"
        old = fn.p(d / "a😀.txt")
        if fn.wine:
            # The ANSI code page has no emoji: each half of the pair shows as "?".
            old = old.replace("😀", "??")
        assert body == (fn.settings(infile) + "Vorschau: Ja\r\n"
                        + f'Logdatei: "{fn.p(fn.log)}"\r\n\r\n'
                        + "Vorschau läuft...\r\n"
                        + f'"{old}" -> "a.txt"\r\n\r\n'
                        + "Umzubenennende Dateien: 1\r\n"), spelling
    assert sorted(os.listdir(d)) == ["a😀.txt", "b.txt"]
    assert not fn.log.exists()


def test_preview_reports_a_log_it_could_not_write(fn):
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    fn.write_dat()
    log = fn.root / "missing" / "x.log"
    result = fn.run(fn.p(d), fn.opt("E:") + fn.p(log), fn.opt("N" if fn.wine else "n"))
    assert result.body.endswith(
        f'Logdatei: "{fn.p(log)}"\r\n\r\nDie Logdatei "{fn.p(log)}" konnte nicht erstellt '
        "werden!\r\n"), result.out
    assert result.status == 1
    assert sorted(os.listdir(d)) == ["a😀.txt"]
