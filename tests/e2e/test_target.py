"""Names that work where they go: Windows device names and dots at the end,
and the rules of a target (-z, /Z:)."""

import os
import shutil
import subprocess
import unicodedata
from contextlib import contextmanager
from pathlib import Path

import pytest

from conftest import make_files


def _tree(root):
    """Every entry below root, a folder's with a trailing "/", each file with its
    content, sorted."""
    out = []
    for top, dirs, files in os.walk(root):
        rel = os.path.relpath(top, root)
        prefix = "" if rel == "." else rel + "/"
        out += [prefix + name + "/" for name in dirs]
        out += [prefix + name + "=" + open(os.path.join(top, name), "rb").read().decode()
                for name in files]
    return sorted(out)


def _fill(root, names):
    """Files (each holding its own path) and folders ("x/") below root."""
    for name in names:
        path = root / name
        if name.endswith("/"):
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(name)


@contextmanager
def _exfat(folder):
    """An exFAT file system of 32 MiB made in `folder` and mounted there, or a
    skip where this machine cannot mount one."""
    needed = ("mkfs.exfat", "mount.exfat-fuse", "losetup", "fusermount3")
    if os.geteuid() != 0 or any(shutil.which(tool) is None for tool in needed):
        pytest.skip("exFAT needs root, exfatprogs, exfat-fuse, fuse3 and util-linux")
    image, mount = folder / "exfat.img", folder / "mnt"
    mount.mkdir()
    with open(image, "wb") as f:
        f.truncate(32 << 20)
    subprocess.run(["mkfs.exfat", str(image)], check=True, capture_output=True)
    loop = subprocess.run(["losetup", "-f", "--show", str(image)], capture_output=True, text=True)
    if loop.returncode != 0:
        pytest.skip("no loop device: " + loop.stderr.strip())
    device = loop.stdout.strip()
    try:
        done = subprocess.run(["mount.exfat-fuse", device, str(mount)], capture_output=True,
                              text=True, timeout=60)
        if done.returncode != 0:
            pytest.skip("exFAT cannot be mounted here: " + done.stderr.strip())
        try:
            yield mount
        finally:
            subprocess.run(["fusermount3", "-u", str(mount)], capture_output=True)
            if os.path.ismount(mount):  # still busy: detached now, gone when free
                subprocess.run(["umount", "-l", str(mount)], capture_output=True)
    finally:
        subprocess.run(["losetup", "-d", device], capture_output=True)


def test_a_linux_tree_cleaned_for_windows_copies_to_exfat_and_comes_back(fn, tmp_path):
    if fn.wine:
        pytest.skip("a Linux tree")
    d = tmp_path / "d"
    _fill(d, ["Artist: Title?.mp3", 'AC|DC "Live".flac', "Readme.txt", "README.txt",
              "Bericht.", "CON.txt", "nul🎉.txt", "Ordner. 🎉/x?.txt", "Ordner/", "docs",
              "Docs/a<b>.txt", "Docs/A<B>.txt", "ok.txt", "\\back\\slash.txt"])
    before = _tree(d)

    check = fn.run("--check", "-v", "-d", "-z", "windows", str(d))
    assert check.status == 1, check.out
    assert "Ziel: windows\r\nVorschau: Ja\r\n" in check.out
    assert _tree(d) == before

    done = fn.run("-v", "-d", "-z", "windows", str(d))
    assert done.status == 0, done.out
    after = _tree(d)
    assert len(after) == len(before)
    assert "ok.txt=ok.txt" in after and "CON_1.txt=CON.txt" in after
    assert "Artist Title.mp3=Artist: Title?.mp3" in after
    assert "ACDC Live.flac=AC|DC \"Live\".flac" in after and "Bericht=Bericht." in after
    assert fn.run("--check", "-v", "-d", "-z", "windows", str(d)).status == 0

    with _exfat(tmp_path) as mount:
        copy = subprocess.run(["cp", "-r", "--no-preserve=all", f"{d}/.", str(mount)],
                              capture_output=True, text=True)
        assert copy.returncode == 0, copy.stderr
        assert _tree(mount) == after

    undo = fn.run("-r")
    assert undo.status == 0, undo.out
    assert _tree(d) == before


def test_windows_mends_device_names_and_dots_at_the_end(fn):
    d = fn.root / "d"
    make_files(d, ["CON😀.txt", "nul🎉.txt", "LPT1 😀.doc"])
    (d / "Ordner. 🎉").mkdir()
    fn.write_dat()
    before = sorted(os.listdir(d))
    dirs = fn.opt("D") if fn.wine else "-d"
    result = fn.run(fn.p(d), dirs)
    assert result.banner_ok, result.out
    assert "konnte nicht" not in result.out
    if fn.wine:
        assert sorted(os.listdir(d)) == ["CON_1.txt", "LPT1_1.doc", "Ordner", "nul_1.txt"]
        # The log names the folder as it is now.
        lines = fn.log.read_bytes().decode("utf-16").split("\r\n")
        assert f"{fn.p(d / 'Ordner. 🎉')}\t{fn.p(d / 'Ordner')}" in lines, lines
    else:
        # POSIX reserves none of these names; only the emoji go, and the
        # folder keeps its dot.
        assert sorted(os.listdir(d)) == ["CON.txt", "LPT1.doc", "Ordner.", "nul.txt"]
    fn.run(fn.opt("R"))
    assert sorted(os.listdir(d)) == before


@pytest.mark.parametrize("target,composed", [("windows", True), ("onedrive", True),
                                             ("linux", True), ("mac", False)])
def test_names_are_written_in_nfc_where_the_target_expects_it(fn, target, composed):
    """Decomposed names, as macOS writes them, come out composed for Windows,
    OneDrive and Linux, and as they are for a Mac; the undo gives the exact
    code points back."""
    d = fn.root / "d"
    nfd = ["Mu\u0308ller.txt", "Cafe\u0301", "A\u030Angstro\u0308m.e\u0301"]
    make_files(d, nfd + ["plain.txt"])
    fn.write_dat()
    before = _tree(d)
    zopt = f"/Z:{target}" if fn.wine else f"--target={target}"
    result = fn.run(fn.p(d), zopt)
    assert result.banner_ok, result.out
    names = sorted(os.listdir(d))
    if composed:
        assert names == sorted(unicodedata.normalize("NFC", n) for n in nfd + ["plain.txt"])
    else:
        assert names == sorted(nfd + ["plain.txt"])
    fn.run(fn.opt("R"))
    assert _tree(d) == before


def test_onedrive_target_on_every_system(fn):
    d = fn.root / "d"
    make_files(d, ["~$Brief.docx", "desktop.ini", "a_vti_b.txt", "Brief.docx", "ok.txt"])
    fn.write_dat()
    before = sorted(os.listdir(d))
    target = fn.opt("Z:onedrive") if fn.wine else "--target=onedrive"
    result = fn.run(fn.p(d), target)
    assert "Ziel: onedrive\r\n" in result.out, result.out
    assert sorted(os.listdir(d)) == ["Brief.docx", "Brief_1.docx", "avti_b.txt",
                                     "desktop_1.ini", "ok.txt"]
    fn.run(fn.opt("R"))
    assert sorted(os.listdir(d)) == before


def _upper_case_groups():
    """The groups of two or more code points of the Basic Multilingual Plane
    that share one simple upper case (UnicodeData.txt, field 12; a code point
    without one is its own), as Windows and exFAT take them for one letter;
    None where the file is missing."""
    path = Path("/usr/share/unicode/UnicodeData.txt")
    if not path.exists():
        return None
    upper = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        f = line.split(";")
        if int(f[0], 16) < 0x10000 and f[12]:
            upper[int(f[0], 16)] = int(f[12], 16)
    groups = {}
    for c in range(0x10000):
        groups.setdefault(upper.get(c, c), []).append(c)
    return [g for g in groups.values() if len(g) > 1]


def test_every_case_pair_of_unicode_cleaned_for_windows_copies_to_exfat(fn, tmp_path):
    """Every group of letters that share an upper case, in four folders, and
    folders named by the letters of the larger groups, each holding a file
    of one name: after -z windows -d every file arrives on exFAT with its
    content, and the undo gives the tree back."""
    if fn.wine:
        pytest.skip("a Linux tree")
    groups = _upper_case_groups()
    if groups is None:
        pytest.skip("UnicodeData.txt is missing (Debian package unicode-data)")
    d = tmp_path / "d"
    names = [f"Teil {i % 4}/{chr(c)}.txt" for i, group in enumerate(groups) for c in group]
    names += [f"Ordner {chr(c)}/a.txt" for group in groups if len(group) > 2 for c in group]
    _fill(d, names)
    before = _tree(d)

    done = fn.run("-q", "-v", "-d", "-z", "windows", str(d))
    assert done.status == 0, done.out
    after = _tree(d)
    assert len(after) == len(before)

    with _exfat(tmp_path) as mount:
        copy = subprocess.run(["cp", "-r", "--no-preserve=all", f"{d}/.", str(mount)],
                              capture_output=True, text=True)
        assert copy.returncode == 0, copy.stderr
        arrived = _tree(mount)
        files = [entry for entry in arrived if not entry.endswith("/")]
        assert len(files) == len(names)
        assert sorted(entry.split("=", 1)[1] for entry in files) == sorted(names)
        assert arrived == after

    undo = fn.run("-q", "-r")
    assert undo.status == 0, undo.out
    assert _tree(d) == before
