"""Folder names cleaned on request (/D, -d, --dirs), and given back by the undo."""

import os
import random
import signal
import subprocess
import time

import pytest

from conftest import KillDelays, make_files, tree_below


def _dos_attributes(path):
    done = subprocess.run(["getfattr", "--only-values", "-n", "user.DOSATTRIB", str(path)],
                          capture_output=True)
    return int(done.stdout.decode().strip('"\0'), 16) if done.returncode == 0 else 0


def test_a_tree_of_folders_is_cleaned_and_given_back(fn):
    d = fn.root / "d"
    make_files(d, ["Fotos 📷/Urlaub 2023 🌴/IMG😀.jpg", "Fotos 📷/a.txt"])
    fn.write_dat()
    urlaub = d / "Fotos 📷" / "Urlaub 2023 🌴"
    if fn.wine:
        subprocess.run(["setfattr", "-n", "user.DOSATTRIB", "-v", '"0x12"', str(urlaub)],
                       check=True)
    before = tree_below(d)
    dirs = fn.opt("D") if fn.wine else "--dirs"

    preview = fn.body(fn.p(d), fn.opt("V"), dirs, fn.opt("N"))
    fotos = fn.p(d / "Fotos 📷")
    shown = [f'"{fn.p(urlaub / "IMG😀.jpg")}" -> "IMG.jpg"',
             f'"{fn.p(urlaub, trailing=True)}" -> "Urlaub 2023{fn.sep}"',
             f'"{fotos}{fn.sep}" -> "Fotos{fn.sep}"']
    if fn.wine:
        # The ANSI code page has no emoji: each half of a pair shows as "?".
        shown = [line.replace("😀", "??").replace("📷", "??").replace("🌴", "??")
                 for line in shown]
    assert "Vorschau läuft...\r\n" + "\r\n".join(shown) + "\r\n\r\n" in preview, preview
    assert tree_below(d) == before

    body = fn.body(fn.p(d), fn.opt("V"), dirs)
    assert body == fn.run_text(fn.p(d, trailing=True) + "*.*", 3, sub=True, dirs=True), body
    assert tree_below(d) == ["Fotos/", "Fotos/Urlaub 2023/", "Fotos/Urlaub 2023/IMG.jpg",
                        "Fotos/a.txt"]
    if fn.wine:
        assert _dos_attributes(d / "Fotos" / "Urlaub 2023") & 0x2 == 0x2
    lines = fn.log.read_bytes().decode("utf-16").split("\r\n")
    assert lines[1:] == [f"{fotos}{fn.sep}Urlaub 2023 🌴\t{fotos}{fn.sep}Urlaub 2023",
                         f"{fotos}\t{fn.p(d / 'Fotos')}", ""]

    assert fn.body(fn.opt("R")) == fn.restore_text(3)
    assert tree_below(d) == before
    if fn.wine:
        assert _dos_attributes(urlaub) & 0x2 == 0x2


def test_the_folders_of_the_own_files_keep_their_names(fn):
    d = fn.root / "d"
    make_files(d, ["Log 😀/x😀.txt", "Daten 😀/a.txt", "Andere 😀/b.txt"])
    fn.write_dat(path=d / "Daten 😀" / "liste.dat")
    fn.write_dat()
    log = d / "Log 😀" / "Umbenannt.log"
    args = [fn.p(d), fn.opt("V"), fn.opt("D"), fn.opt("E:") + fn.p(log),
            fn.opt("C:") + fn.p(d / "Daten 😀" / "liste.dat")]
    result = fn.run(*args)
    assert result.body.endswith("Umbenannte Dateien: 2\r\n"), result.out
    assert tree_below(d) == ["Andere/", "Andere/b.txt", "Daten 😀/", "Daten 😀/a.txt",
                        "Daten 😀/liste.dat", "Log 😀/", "Log 😀/Umbenannt.log", "Log 😀/x.txt"]


@pytest.mark.parametrize("jobs", [1, 4])
def test_a_killed_run_is_recovered_and_undone_folders_and_all(fn, jobs):
    if fn.wine:
        pytest.skip("POSIX signals")
    d = fn.root / "d"
    for f in range(10):
        make_files(d / f"s{f} 😀", [f"{i}😀.txt" for i in range(400)]
                   + [f"t 😀/{i}😀.txt" for i in range(200)])
    fn.write_dat()
    original = tree_below(d)
    args = [fn.p(d), "-v", "-d", f"-j{jobs}"]
    started = time.monotonic()
    assert subprocess.run(fn.command(args), capture_output=True, timeout=60, env=fn.env).returncode == 0
    walk = time.monotonic() - started
    assert fn.run("-r").status == 0
    assert tree_below(d) == original
    delays = KillDelays(random.Random(20), walk, 0.1, 0.9)
    inside = 0
    for trial in range(20):
        proc = fn.popen(*args)
        time.sleep(delays.next())
        proc.send_signal(signal.SIGKILL)
        delays.killed(proc)
        now = tree_below(d)
        inside += now != original and any("😀" in path for path in now)
        # The next run completes the log of the killed one, then undoes it.
        undo = fn.run("-r", timeout=60)
        assert tree_below(d) == original, (trial, undo.out)
    # The kills did land inside walks, not only before or after them.
    assert inside >= 5, inside


def _snapshot(root):
    """Every entry below root with its inode, and a file's bytes."""
    out = []
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(top, name)
            content = None if name in dirs else open(path, "rb").read()
            out.append((os.path.relpath(path, root), os.lstat(path).st_ino, content))
    return sorted(out)


LIBRARY = ["Bilder 😀/IMG 😀.jpg", "Urlaub 🏖️/Strand.jpg", "Album 🎵/", "Musik/Alt 🎵/Lied 🎵.mp3",
           "Musik/Neu 🎵/b.txt"]


@pytest.mark.parametrize("mask, extra, after, renames", [
    # A mistyped folder name is a name to look for: nothing has it, so
    # nothing at all is renamed, one worker or several, and no preview
    # shows a rename.
    ("Musk", [], None, 0),
    ("Musk", ["J:4"], None, 0),
    ("Musk", ["N"], None, 0),
    # The folders on the way to the file that has the name are cleaned, and
    # only they.
    ("Lied 🎵.mp3", [], ["Album 🎵/", "Bilder 😀/", "Bilder 😀/IMG 😀.jpg", "Musik/",
                        "Musik/Alt/", "Musik/Alt/Lied.mp3", "Musik/Neu 🎵/",
                        "Musik/Neu 🎵/b.txt", "Urlaub 🏖️/", "Urlaub 🏖️/Strand.jpg"], 2),
    # A pattern cleans every folder.
    ("*.jpg", ["J:4"], ["Album/", "Bilder/", "Bilder/IMG.jpg", "Musik/", "Musik/Alt/",
                        "Musik/Alt/Lied 🎵.mp3", "Musik/Neu/", "Musik/Neu/b.txt", "Urlaub/",
                        "Urlaub/Strand.jpg"], 6),
])
def test_a_mask_of_one_name_cleans_only_the_folders_that_lead_to_it(fn, mask, extra, after,
                                                                     renames):
    d = fn.root / "d"
    for entry in LIBRARY:
        if entry.endswith("/"):
            (d / entry).mkdir(parents=True)
        else:
            make_files(d, [entry])
    fn.write_dat()
    before, names = _snapshot(d), tree_below(d)
    result = fn.run(fn.p(d / mask), fn.opt("V"), fn.opt("D"), fn.opt("E:") + fn.p(fn.root / "x.log"),
                    *[fn.opt(e) for e in extra])
    preview = "N" in extra
    count = ("Umzubenennende" if preview else "Umbenannte") + f" Dateien: {renames}\r\n"
    assert count in result.body, result.out
    if after is None:
        assert _snapshot(d) == before
        if not fn.wine:
            assert result.status == 1
            assert result.body.endswith(count), result.out
            assert result.err == f'Keine Datei "{mask}" gefunden!\r\n', result.out
        return
    assert result.status == 0, result.out
    assert tree_below(d) == sorted(after)
    assert fn.run(fn.opt("R"), fn.opt("E:") + fn.p(fn.root / "x.log")).status == 0
    assert tree_below(d) == names
