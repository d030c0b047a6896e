"""On a share that answers every call over the network: bench/latency_fs.py,
a FUSE file system without RENAME_NOREPLACE and with hard links refused, as
SMB refuses them (EPERM) or as rclone mount answers them (EIO). Cleaning and
undo give the tree back exactly, a name reserved and then taken by someone
else is never overwritten, the calls that reach the share per renamed entry
stay within what a placeholder and a rename cost, and a folder the share
refuses is told of file by file at once."""

import json
import os
import random
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest

from conftest import KillDelays, make_files

LATENCY_FS = Path(__file__).resolve().parents[2] / "bench" / "latency_fs.py"
PYTHON = "/usr/bin/python3"

# Calls that reach the share per renamed entry: a placeholder made (lookup,
# create and the library's own stat of it), checked (lookup), closed (flush,
# release) and renamed over (two lookups, rename), and one to spare; and per
# folder, for its listing and for what a run does once.
PER_RENAME, PER_FOLDER = 10, 10


def _missing():
    if not os.path.exists("/dev/fuse"):
        return "no FUSE (/dev/fuse is missing)"
    if not os.access(PYTHON, os.X_OK):
        return f"no {PYTHON}"
    done = subprocess.run([PYTHON, "-c", "import fuse"], capture_output=True, timeout=60)
    if done.returncode != 0:
        return "python3-fuse is not installed (Debian package python3-fuse)"
    if os.geteuid() != 0 and shutil.which("fusermount") is None:
        return "fusermount is missing"
    return None


class Share:
    def __init__(self, root, steal=0, links="EPERM", refuse=None):
        self.backing, self.mnt, self.counts_file = root / "backing", root / "share", root / "c"
        self.backing.mkdir()
        self.mnt.mkdir()
        options = ["--link-error", links] if links else []
        options += ["--refuse", refuse] if refuse else []
        done = subprocess.run(
            [PYTHON, str(LATENCY_FS), str(self.backing), str(self.mnt), *options,
             "--delay-ms", "0.5", "--steal", str(steal), "--counts", str(self.counts_file)],
            capture_output=True, timeout=60)
        if done.returncode != 0 or not os.path.ismount(self.mnt):
            pytest.skip(f"cannot mount the latency file system: {done.stderr.decode()}")

    def counts(self):
        # The kernel tells of a closed file (release) after close returns;
        # those of the files written or read just before are let in first.
        time.sleep(0.3)
        os.path.exists(self.mnt / ".latency-counts")  # writes them
        return json.loads(self.counts_file.read_text())

    def unmount(self):
        for _ in range(50):
            if not os.path.ismount(self.mnt):
                return
            subprocess.run(["umount", str(self.mnt)] if os.geteuid() == 0
                           else ["fusermount", "-u", str(self.mnt)], capture_output=True)
            time.sleep(0.1)
        subprocess.run(["umount", "-l", str(self.mnt)], capture_output=True)


@pytest.fixture
def share(fn, tmp_path):
    if fn.wine:
        pytest.skip("a FUSE file system of this machine")
    reason = _missing()
    if reason:
        pytest.skip(reason)
    shares = []

    def mount(steal=0, links="EPERM", refuse=None):
        folder = tmp_path / f"share{len(shares)}"
        folder.mkdir()
        shares.append(Share(folder, steal, links, refuse))
        return shares[-1]

    yield mount
    for made in shares:
        made.unmount()


def _tree(folder):
    """Every entry below `folder` with its content (None for a folder) and mode."""
    tree = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            # What FUSE keeps of a replaced file until the kernel's late
            # release reaches it: gone a moment later, and no entry of ours.
            if name.startswith(".fuse_hidden"):
                continue
            path = Path(top) / name
            content = None if path.is_dir() else path.read_bytes()
            tree[str(path.relative_to(folder))] = (content, path.lstat().st_mode)
    return tree


def _calls(before, after):
    return sum(after.values()) - sum(before.values())


@pytest.mark.parametrize("links", ["EPERM", "EIO"])
def test_clean_and_undo_on_a_share_within_the_call_budget(fn, share, links):
    mounted = share(links=links)
    d = mounted.mnt / "d"
    names = [f"f{f}/n{i}{'😀' if i % 2 == 0 else ''}.txt" for f in range(3) for i in range(8)]
    make_files(d, names + ["f0/n0.txt", "s😀/inner😀.txt", "s/taken.txt"])
    fn.write_dat()
    before = _tree(d)
    renamed = 12 + 1 + 1  # the names with an emoji ("n0_1.txt" among them), the folder
    budget = PER_RENAME * renamed + PER_FOLDER * 6

    start = mounted.counts()
    # One worker: several would each meet the refused hard link once.
    result = fn.run(fn.p(d), "-v", "-d", "-j", "1", stdin=b"")
    assert result.status == 0, result.out
    assert result.body.endswith(f"Umbenannte Dateien: {renamed}\r\n"), result.out
    cleaned = mounted.counts()
    assert (d / "f0" / "n0.txt").read_bytes() == b"f0/n0.txt"
    assert (d / "f0" / "n0_1.txt").read_bytes() == "f0/n0😀.txt".encode()
    assert (d / "s_1" / "inner.txt").read_bytes() == "s😀/inner😀.txt".encode()
    read = mounted.counts()

    result = fn.run("-r", "-j", "1", stdin=b"")
    assert result.status == 0, result.out
    undone = mounted.counts()
    assert _tree(d) == before

    for label, calls in (("clean", _calls(start, cleaned)), ("undo", _calls(read, undone))):
        assert calls <= budget, (label, calls / renamed, cleaned, undone)
    # Hard links are refused once per run, not for every file.
    assert cleaned.get("link", 0) - start.get("link", 0) <= 1
    assert undone.get("link", 0) - read.get("link", 0) <= 1


def test_a_reserved_name_taken_by_someone_else_is_never_overwritten(fn, share):
    # The share hands the first placeholder made to someone else: an empty
    # file of theirs stands at the name before the rename would move over it.
    mounted = share(steal=1)
    d = mounted.mnt / "d"
    make_files(d, ["a😀.txt", "b😀.txt"])
    fn.write_dat()
    result = fn.run(fn.p(d), "-v", stdin=b"")
    assert "a😀.txt" not in os.listdir(d), result.out
    theirs = d / "a.txt"
    assert theirs.read_bytes() == b"" and theirs.stat().st_mode & 0o777 == 0o604, result.out
    contents = sorted(p.read_bytes() for p in d.iterdir() if p.stat().st_size > 0)
    assert contents == sorted(["a😀.txt".encode(), "b😀.txt".encode()])
    assert (d / "b.txt").read_bytes() == "b😀.txt".encode()


def test_folders_side_by_side_on_a_share_name_as_one_worker_and_undo_exactly(fn, share, tmp_path):
    mounted = share()
    names = [f"f{f}/{sub}n{i}{'😀' * (i % 3)}.txt"
             for f in range(4) for sub in ("", "s😀/") for i in range(6)]
    shared, local = mounted.mnt / "d", tmp_path / "local"
    for root in (shared, local):
        make_files(root, names)
    fn.write_dat()
    before = _tree(shared)
    assert _tree(local) == before

    result = fn.run(fn.p(shared), "-v", "-d", stdin=b"")
    assert result.status == 0, result.out
    # Sixteen folders at once by default here, and the settings read as ever.
    assert "Ordner gleichzeitig" not in result.out
    serial = fn.run(fn.p(local), "-v", "-d", "-j", "1", f"-e:{tmp_path / 'serial.log'}", stdin=b"")
    assert serial.status == 0, serial.out
    assert "Ordner gleichzeitig" not in serial.out
    # The same names, numbers of collisions included, and the same contents.
    assert _tree(shared) == _tree(local)
    assert result.body.endswith(serial.body.splitlines()[-1] + "\r\n")

    undone = fn.run("-r", stdin=b"")
    assert undone.status == 0, undone.out
    assert _tree(shared) == before


@pytest.mark.parametrize("links", [None, "EIO"])
def test_a_folder_the_share_refuses_is_told_of_file_by_file_at_once(fn, share, links):
    # The share serves hard links, or answers them with EIO; either way the
    # folder "ro" may only be read, and the folder beside it is cleaned.
    mounted = share(links=links, refuse="ro")
    d = mounted.mnt / "d"
    refused = [f"ro/n{i}😀.txt" for i in range(6)]
    make_files(mounted.backing / "d", refused + ["ok/n😀.txt"])
    fn.write_dat()
    before = mounted.counts()
    result = fn.run(fn.p(d), "-v", "-d", "-j", "1", stdin=b"")
    after = mounted.counts()
    assert result.status == 1, result.out
    lines = [line for line in result.out.split("\r\n") if "konnte nicht" in line]
    assert sorted(lines) == sorted(
        f'Die Datei "{fn.p(d / name)}" konnte nicht in "{name[3:].replace("😀", "")}" '
        f"umbenannt werden (Zugriff verweigert)!" for name in refused), result.out
    assert sorted(os.listdir(d / "ro")) == sorted(name[3:] for name in refused)
    assert os.listdir(d / "ok") == ["n.txt"]
    # One attempt a file, never one again: the link refused, or the link
    # answered with EIO and then the placeholder refused; and at most a
    # link, a placeholder and a rename for the file beside them.
    tries = sum(after.get(call, 0) - before.get(call, 0) for call in ("link", "create", "rename"))
    assert tries <= 2 * len(refused) + 3, (before, after)


def _left_by_us(folder, theirs):
    """The empty entries below `folder` that are not the user's own."""
    left = []
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = Path(top) / name
            if name.startswith(".fuse_hidden") or str(path.relative_to(folder)) in theirs:
                continue
            if (path.is_dir() and not any(path.iterdir())) or (path.is_file()
                                                                and path.stat().st_size == 0):
                left.append(str(path.relative_to(folder)))
    return left


def test_kills_on_the_placeholder_way_leave_no_empty_entry(fn, share):
    """A cleaning run or an undo killed at a random moment, one worker or
    four, and then an undo or a cleaning run: no empty placeholder is left
    at any name, the user's own empty file stays, and every name comes
    back."""
    mounted = share()
    d = mounted.mnt / "d"
    names = [f"f{f}/{sub}n{i}{'😀' if i % 2 == 0 else ''}.txt"
             for f in range(2) for sub in ("", "s😀/") for i in range(4)]
    theirs = {"f0/n0.txt"}  # empty, and in the way of f0/n0😀.txt

    def fresh():
        shutil.rmtree(d, ignore_errors=True)
        make_files(d, names)
        (d / "f0" / "n0.txt").write_bytes(b"")
        for log in fn.log.parent.iterdir():
            log.unlink()

    fn.write_dat()
    fresh()
    before = _tree(d)
    clean = [fn.p(d), "-v", "-d"]
    started = time.monotonic()
    assert fn.run(*clean, "-j", "1", stdin=b"").status == 0
    span = time.monotonic() - started
    cleaned = _tree(d)
    rng = random.Random(36)
    delays = KillDelays(rng, span, 0.05, 0.95)
    counts = {"trials": 0, "killed while running": 0, "placeholders the kill left": 0}
    fresh()
    for trial in range(50):
        # Each trial starts from the tree the one before left: the original
        # after an undo, made afresh after a cleaning run.
        killed_road, then = [("clean", "undo"), ("undo", "undo"), ("clean", "clean")][trial % 3]
        jobs = "1" if trial % 2 == 0 else "4"
        if killed_road == "undo":
            assert fn.run(*clean, "-j", jobs, stdin=b"").status == 0
        proc = fn.popen(*(clean if killed_road == "clean" else ["-r"]), "-j", jobs)
        time.sleep(delays.next())
        proc.send_signal(signal.SIGKILL)
        counts["killed while running"] += delays.killed(proc)
        counts["placeholders the kill left"] += len(_left_by_us(d, theirs))
        result = fn.run(*(clean if then == "clean" else ["-r"]), "-j", jobs, stdin=b"")
        what = (trial, killed_road, then, jobs, result.out)
        # Killed before its first rename or after its last, a run leaves
        # nothing to undo.
        assert result.status == 0 or any(
            text in result.out for text in ("bereits rückgängig gemacht", "existiert nicht")), what
        assert _left_by_us(d, theirs) == [], what
        assert _tree(d) == (cleaned if then == "clean" else before), what
        counts["trials"] += 1
        if then == "clean":
            fresh()
    print(counts, f"run of {span:.2f} s")
    assert counts["killed while running"] >= 25, counts
