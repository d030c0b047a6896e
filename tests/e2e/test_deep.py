"""Folder trees deeper than the 260 characters of a plain Windows path."""

import os
import stat
import subprocess

from conftest import make_files, names_in

LEVELS = 12


def _deep_tree(fn):
    """Twelve folders, each one deeper, with one emoji file per level; the
    deepest folder path is far beyond 260 characters. Returns the folders."""
    folders = [fn.root / "d"]
    for level in range(1, LEVELS):
        folders.append(folders[-1] / f"Ordner {level:02d} mit einem recht langen Namen")
    for level, folder in enumerate(folders):
        make_files(folder, [f"Bild{level}😀.jpg"])
    assert len(fn.p(folders[-1], trailing=True)) > 400
    return folders


def _log_text(fn):
    return fn.log.read_bytes()[2:].decode("utf-16-le")


def _dos_attributes(path):
    done = subprocess.run(["getfattr", "--only-values", "-n", "user.DOSATTRIB", str(path)],
                          capture_output=True)
    return int(done.stdout.decode().strip('"\0'), 16) if done.returncode == 0 else 0


def test_deep_tree_is_cleaned_and_restored(fn):
    folders = _deep_tree(fn)
    # A read-only and hidden file at the deepest level keeps both.
    deepest = folders[-1] / f"Bild{LEVELS - 1}😀.jpg"
    if fn.wine:
        subprocess.run(["setfattr", "-n", "user.DOSATTRIB", "-v", '"0x2"', str(deepest)],
                       check=True)
    os.chmod(deepest, 0o444)
    fn.write_dat()
    body = fn.body(fn.p(folders[0]), fn.opt("V"))
    assert body == fn.run_text(fn.p(folders[0], trailing=True) + "*.*", LEVELS, sub=True)
    for level, folder in enumerate(folders):
        assert f"Bild{level}.jpg" in names_in(folder), folder
    renamed = folders[-1] / f"Bild{LEVELS - 1}.jpg"
    assert stat.S_IMODE(os.stat(renamed).st_mode) & 0o222 == 0
    if fn.wine:
        assert _dos_attributes(renamed) & 0x2 == 0x2
    # The log holds the paths as the user writes them.
    lines = _log_text(fn).split("\r\n")[:-1]
    assert len(lines) == LEVELS
    assert lines[-1] == (fn.p(folders[-1] / f"Bild{LEVELS - 1}😀.jpg") + "\t"
                         + fn.p(renamed))
    assert "\\\\?\\" not in _log_text(fn)

    body = fn.body(fn.opt("R"))
    assert body == fn.restore_text(LEVELS)
    for level, folder in enumerate(folders):
        assert f"Bild{level}😀.jpg" in names_in(folder), folder
    assert stat.S_IMODE(os.stat(deepest).st_mode) & 0o222 == 0
    if fn.wine:
        assert _dos_attributes(deepest) & 0x2 == 0x2


def test_log_of_plain_paths_restores_a_deep_tree(fn):
    # A log as an earlier version wrote it (plain paths, in the order of the
    # renames), for files that now have their clean names.
    folders = _deep_tree(fn)
    lines = []
    for level, folder in enumerate(folders):
        os.rename(folder / f"Bild{level}😀.jpg", folder / f"Bild{level}.jpg")
        lines.append(fn.p(folder / f"Bild{level}😀.jpg") + "\t" + fn.p(folder / f"Bild{level}.jpg"))
    fn.log.write_bytes(b"\xff\xfe" + "".join(line + "\r\n" for line in lines).encode("utf-16-le"))
    body = fn.body(fn.opt("R"))
    assert body == fn.restore_text(LEVELS)
    for level, folder in enumerate(folders):
        assert f"Bild{level}😀.jpg" in names_in(folder), folder
