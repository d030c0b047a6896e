"""What a POSIX user expects: hidden-file stems, names that are not UTF-8,
renames on every file system a user mounts, folders that may not be entered,
and exit statuses. The stem table also runs against the Windows build."""

import os
import pty
import random
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import pytest

from conftest import make_files, names_in, read_pty

GRIN = "😀"
GRIN_B = GRIN.encode()


@pytest.fixture
def posix(fn):
    if fn.wine:
        pytest.skip("POSIX behaviour")
    return fn


@pytest.mark.parametrize("name, windows, posix_name", [
    (".bashrc", "_.bashrc", ".bashrc"),
    (".htaccess", "_.htaccess", ".htaccess"),
    (".config.old", ".config.old", ".config.old"),
    (f".config{GRIN}.old", ".config.old", ".config.old"),
    (f"..x{GRIN}", f"..x{GRIN}", "..x"),
    (f".{GRIN}", f"_.{GRIN}", "_"),
    (f".{GRIN}.txt", "..txt", "_.txt"),
    (GRIN, "_", "_"),
    (f"a.{GRIN}", f"a.{GRIN}", f"a.{GRIN}"),
])
def test_stem_and_extension(fn, name, windows, posix_name):
    d = fn.root / "d"
    make_files(d, [name])
    fn.write_dat()
    result = fn.run(fn.p(d))
    clean = windows if fn.wine else posix_name
    assert names_in(d) == [clean]
    assert (d / clean).read_bytes() == name.encode()
    assert result.body.endswith(f"Umbenannte Dateien: {int(clean != name)}\r\n")


def _make_byte_files(folder, names):
    os.makedirs(folder, exist_ok=True)
    for name in names:
        with open(os.path.join(os.fsencode(folder), name), "wb") as f:
            f.write(name)


def _byte_names(folder):
    return sorted(os.listdir(os.fsencode(folder)))


def _all_files(root):
    """Every file below `root`, by path as bytes, with its content."""
    root = os.fsencode(root)
    found = {}
    for top, _, files in os.walk(root):
        for name in files:
            with open(os.path.join(top, name), "rb") as f:
                found[os.path.relpath(os.path.join(top, name), root)] = f.read()
    return found


# name, cleaned, cleaned with -c (the default allowed characters)
NOT_UTF8 = [
    (b"Gr\xf6\xdfe.txt", b"Gr\xf6\xdfe.txt", b"Gre.txt"),
    (b"caf\xe9" + GRIN_B + b".txt", b"caf\xe9.txt", b"caf.txt"),
    (b"\xff" + GRIN_B, b"\xff", b"_"),
    (GRIN_B + b"\xe9.\xe9" + GRIN_B, b"\xe9.\xe9" + GRIN_B, b"_.\xe9" + GRIN_B),
    (b"\xc3" + GRIN_B + b"\xa9 (1).txt", b"\xc3\xa9 (1).txt", b"1.txt"),
]


# name, cleaned, cleaned with -c: what a log line cannot hold as it is
CONTROL_NAMES = [
    (b"a\tb" + GRIN_B + b".txt", b"a\tb.txt", b"ab.txt"),
    (b"c\nd" + GRIN_B, b"c\nd", b"cd"),
    (b"e\rf" + GRIN_B + b".mp3", b"e\rf.mp3", b"ef.mp3"),
    (b"AC|DC " + GRIN_B + b".flac", b"AC|DC.flac", b"ACDC.flac"),
    (b"\x01g" + GRIN_B + b"\x1f", b"g", b"g"),
]


@pytest.mark.parametrize("use_dat", [False, True], ids=["surrogates", "allowed chars"])
@pytest.mark.parametrize("folder, names, preview", [
    ("d", NOT_UTF8, False), ("d\t|x", CONTROL_NAMES, True)], ids=["not utf8", "log separators"])
def test_odd_names_are_kept_cleaned_and_restored(posix, use_dat, folder, names, preview):
    """Names that are not UTF-8 keep their bytes; names with TAB, line breaks,
    bars and controls are cleaned like any other, and previewed alike (the
    preview shows names as they are, so bytes that are not UTF-8 cannot be
    read back from it here). The log gives every name back byte for byte."""
    fn = posix
    d = fn.root / folder
    _make_byte_files(d, [name for name, _, _ in names])
    fn.write_dat()
    args = [fn.opt("C")] if use_dat else []
    after = {(c if use_dat else plain): name for name, plain, c in names}
    renamed = sum(clean != name for clean, name in after.items())
    if preview:
        shown = fn.run(*args, "-n", fn.p(d))
        assert shown.status == 0, shown.out
        assert shown.body.endswith(f"Umzubenennende Dateien: {renamed}\r\n"), shown.out
    result = fn.run(*args, fn.p(d))
    assert result.status == 0, result.out
    assert _byte_names(d) == sorted(after)
    for clean, name in after.items():
        assert (Path(os.fsdecode(d)) / os.fsdecode(clean)).read_bytes() == name
    assert result.body.endswith(f"Umbenannte Dateien: {renamed}\r\n")
    assert fn.body(fn.opt("R")) == fn.restore_text(renamed)
    assert _byte_names(d) == sorted(name for name, _, _ in names)


def test_home_folder_keeps_dotfiles_and_legacy_names(posix):
    fn = posix
    home = fn.root / "home"
    kept = [".bashrc", ".profile", ".config/app/settings.conf", ".local.old", ".git/HEAD",
            "..weird", "Dokumente/notes.txt"]
    make_files(home, kept)
    _make_byte_files(home, [b"Gr\xf6\xdfe.txt", b"caf\xe9"])
    _make_byte_files(home / "Musik", [b"Lied\xe9" + GRIN_B + b".mp3"])
    make_files(home, [f"Foto{GRIN}.jpg", f".notes{GRIN}", f".config/app/.state{GRIN}.json"])
    fn.write_dat()
    before = _all_files(home)
    result = fn.run(fn.p(home), fn.opt("v"))
    assert result.status == 0, result.out
    assert result.body.endswith("Umbenannte Dateien: 4\r\n")
    for name in kept:
        assert (home / name).read_bytes() == name.encode()
    assert _byte_names(home / "Musik") == [b"Lied\xe9.mp3"]
    for name in [b"Gr\xf6\xdfe.txt", b"caf\xe9"]:
        assert name in _byte_names(home)
    for name in ["Foto.jpg", ".notes", ".config/app/.state.json"]:
        assert (home / name).exists()
    assert fn.body(fn.opt("R")) == fn.restore_text(4)
    assert _all_files(home) == before


# ---------------------------------------------------------------------------
# Mounted file systems: tmpfs, ext4 on a loop device, and exFAT through FUSE,
# which has neither RENAME_NOREPLACE nor hard links.

def _run(*command):
    return subprocess.run([str(c) for c in command], capture_output=True, timeout=60,
                          stdin=subprocess.DEVNULL)


@pytest.fixture(params=["tmpfs", "ext4", "exfat-fuse"])
def mounted(request, posix, tmp_path):
    kind = request.param
    if os.geteuid() != 0:
        pytest.skip("mounting needs root")
    mnt = tmp_path / "mnt"
    mnt.mkdir()
    loop = None
    try:
        if kind == "tmpfs":
            done = _run("mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", mnt)
        else:
            if not os.path.exists("/dev/loop-control"):
                pytest.skip("no loop devices (/dev/loop-control is missing)")
            if kind == "exfat-fuse" and not os.path.exists("/dev/fuse"):
                pytest.skip("no FUSE (/dev/fuse is missing)")
            mkfs, mount = {"ext4": (["mkfs.ext4", "-q", "-F"], ["mount"]),
                           "exfat-fuse": (["mkfs.exfat"], ["mount.exfat-fuse"])}[kind]
            for tool in (mkfs[0], mount[0], "losetup"):
                if shutil.which(tool) is None:
                    pytest.skip(f"{tool} is not installed")
            image = tmp_path / "fs.img"
            with open(image, "wb") as f:
                f.truncate(64 << 20)
            done = _run(*mkfs, image)
            assert done.returncode == 0, done.stderr
            attached = _run("losetup", "-f", "--show", image)
            if attached.returncode != 0:
                pytest.skip(f"no free loop device: {attached.stderr.decode(errors='replace')}")
            loop = attached.stdout.decode().strip()
            done = _run(*mount, loop, mnt)
        if done.returncode != 0:
            pytest.skip(f"cannot mount {kind}: {done.stderr.decode(errors='replace')}")
        yield kind, mnt, posix
    finally:
        if os.path.ismount(mnt):
            for _ in range(50):
                if _run("umount", mnt).returncode == 0:
                    break
                time.sleep(0.1)
            else:
                _run("umount", "-l", mnt)
        if loop:
            _run("losetup", "-d", loop)


def _no_leftovers(folder):
    """No placeholder and no FUSE remnant of a replaced open file."""
    for top, _, files in os.walk(folder):
        for name in files:
            assert not name.startswith(".fuse_hidden"), name
            assert os.path.getsize(os.path.join(top, name)) > 0, name


def test_clean_and_restore_on_mounted_file_systems(mounted):
    kind, mnt, fn = mounted
    if kind == "exfat-fuse":
        # The case this mount stands for: neither the flag nor hard links.
        (mnt / "probe").write_bytes(b"x")
        with pytest.raises(PermissionError):
            os.link(mnt / "probe", mnt / "probe2")
        (mnt / "probe").unlink()
    d = mnt / "d"
    before = ["a😀.txt", "a.txt", "b😀c.doc", ".rc😀", "sub😀/e😀.txt", "x😀.txt", "x😁.txt"]
    make_files(d, before)
    fn.write_dat()
    result = fn.run(fn.p(d), fn.opt("v"), stdin=b"")
    assert result.status == 0, result.out
    assert "konnte nicht" not in result.out
    assert result.body.endswith("Umbenannte Dateien: 6\r\n")
    assert names_in(d) == sorted([".rc", "a.txt", "a_1.txt", "bc.doc", "sub😀", "x.txt",
                                  "x_1.txt"])
    assert names_in(d / "sub😀") == ["e.txt"]
    _no_leftovers(d)
    assert fn.body(fn.opt("R")) == fn.restore_text(6)
    assert sorted(str(p.relative_to(d)) for p in d.rglob("*") if p.is_file()) == sorted(before)
    for name in before:
        assert (d / name).read_bytes() == name.encode()



def test_folders_on_mounted_file_systems(mounted):
    """Folders are renamed however the file system takes it (on exFAT through
    FUSE over an empty folder that reserves the name), never onto a taken name."""
    kind, mnt, fn = mounted
    d = mnt / "d"
    make_files(d, ["s😀/a😀.txt", "s/b.txt", "t😀/u😀/c.txt", "f", "f😀/g"])
    fn.write_dat()
    before = sorted(str(p.relative_to(d)) for p in d.rglob("*"))
    result = fn.run(fn.p(d), "-v", "-d", stdin=b"")
    assert result.status == 0, (kind, result.out)
    assert result.body.endswith("Umbenannte Dateien: 5\r\n"), (kind, result.out)
    assert sorted(str(p.relative_to(d)) for p in d.rglob("*")) == sorted(
        ["f", "f_1", "f_1/g", "s", "s/b.txt", "s_1", "s_1/a.txt", "t", "t/u", "t/u/c.txt"]), kind
    _no_leftovers(d)
    assert fn.body("-r") == fn.restore_text(5)
    assert sorted(str(p.relative_to(d)) for p in d.rglob("*")) == before, kind


def test_log_and_journal_on_mounted_file_systems(mounted):
    """The journal is written however the file system takes it (reserved
    and mapped, or line by line where it cannot be), and the log ends with
    its last line."""
    kind, mnt, fn = mounted
    d = mnt / "d"
    names = [f"{i:04d}😀.txt" for i in range(300)]
    make_files(d, names)
    fn.write_dat()
    log = mnt / "run.log"
    result = fn.run(fn.p(d), f"-e:{log}", stdin=b"")
    assert result.status == 0, (kind, result.out)
    assert result.body.endswith("Umbenannte Dateien: 300\r\n"), (kind, result.out)
    assert not (mnt / "run.log.journal").exists()
    data = log.read_bytes()
    assert data.startswith(b"\xff\xfe") and data.endswith("\r\n".encode("utf-16-le")), kind
    lines = data[2:].decode("utf-16-le").split("\r\n")
    assert lines.pop() == ""
    assert sorted(lines) == sorted(f"{d}/{n}\t{d}/{n.replace('😀', '')}" for n in names), kind
    assert fn.body("-r", f"-e:{log}") == fn.restore_text(300, log=str(log))
    assert names_in(d) == sorted(names)


RACE_FILES = 800


def test_racer_taking_target_names_loses_nothing(mounted):
    """Another program creates the cleaned names (exclusively, as careful
    programs do) while the walk renames into them."""
    kind, mnt, fn = mounted
    d = mnt / "d"
    d.mkdir()
    for i in range(RACE_FILES):
        (d / f"f{i}{GRIN}.txt").write_bytes(b"orig%d" % i)
    fn.write_dat()
    taken = []
    done = threading.Event()

    def racer():
        order = list(range(RACE_FILES))
        random.Random(8).shuffle(order)
        while not done.is_set() and order:
            i = order.pop()
            try:
                fd = os.open(d / f"f{i}.txt", os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
            except FileExistsError:
                continue
            os.write(fd, b"racer%d" % i)
            os.close(fd)
            taken.append(i)
            time.sleep(0.0005)

    thread = threading.Thread(target=racer)
    thread.start()
    try:
        result = fn.run(fn.p(d), stdin=b"")
    finally:
        done.set()
        thread.join()
    assert result.status == 0, result.out
    assert result.body.endswith(f"Umbenannte Dateien: {RACE_FILES:,}\r\n".replace(",", "."))
    contents = {}
    for name in os.listdir(d):
        contents.setdefault((d / name).read_bytes(), []).append(name)
    # Every file is still there, each under one name; no racer file was replaced.
    assert len(os.listdir(d)) == RACE_FILES + len(taken)
    for i in range(RACE_FILES):
        assert contents[b"orig%d" % i] in ([f"f{i}.txt"], [f"f{i}_1.txt"])
    for i in taken:
        assert contents[b"racer%d" % i] == [f"f{i}.txt"]
    # Both sides won some names (else the race was not run).
    assert taken and len(taken) < RACE_FILES
    _no_leftovers(d)


# ---------------------------------------------------------------------------
# A folder the user may not enter: the folder message, never an empty drive.

@pytest.fixture
def nobody_place(posix):
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        pytest.skip("needs root and setpriv to run the program as another user")
    base = Path(tempfile.mkdtemp(prefix="fnclean-nobody-", dir="/tmp"))
    try:
        base.chmod(0o755)
        # The program's folder is the user's own, so the data file beside the
        # program is the one used.
        os.chown(base, 65534, 65534)
        shutil.copy2(posix.exe, base / "fnclean")
        (base / "fnclean.dat").write_bytes((posix.root / "fnclean.dat").read_bytes()
                                           if (posix.root / "fnclean.dat").exists()
                                           else b'AllowedChars="abc"\r\n')
        (base / "fnclean.dat").chmod(0o644)
        secret = base / "secret"
        make_files(secret, [f"a{GRIN}.txt"])
        secret.chmod(0o700)
        yield posix, base
    finally:
        shutil.rmtree(base, ignore_errors=True)


@pytest.mark.parametrize("infile, folder", [
    ("secret/a.txt", "secret/"),
    ("secret/", "secret/"),
    ("secret/sub/*.txt", "secret/sub/"),
])
def test_folder_that_may_not_be_entered(nobody_place, infile, folder):
    fn, base = nobody_place
    done = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           str(base / "fnclean"), f"{base}/{infile}"],
                          cwd=base, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    result = fn._result(done)
    assert fn.told(result) == \
        f'Der Ordner "{base}/{folder}" existiert nicht (Zugriff verweigert)!\r\n'
    assert result.status == 2
    assert os.listdir(base / "secret") == [f"a{GRIN}.txt"]


def test_folder_below_that_may_not_be_entered_is_told_of(nobody_place):
    """The walk passes over a folder of the tree it may not enter, says so in
    one line with the reason, and the run ends as failed."""
    fn, base = nobody_place
    make_files(base / "open", [f"b{GRIN}.txt"])
    os.chown(base / "open", 65534, 65534)
    os.chown(base / "open" / f"b{GRIN}.txt", 65534, 65534)
    done = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           str(base / "fnclean"), f"{base}/", "-v"],
                          cwd=base, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    result = fn._result(done)
    assert "konnte nicht" not in result.out, result.out
    assert result.err == \
        f'Der Ordner "{base}/secret/" konnte nicht gelesen werden (Zugriff verweigert)!\r\n'
    assert result.status == 1
    assert os.listdir(base / "secret") == [f"a{GRIN}.txt"]
    assert os.listdir(base / "open") == ["b.txt"]


# ---------------------------------------------------------------------------
# Exit statuses (POSIX; the Windows program always ends with 0).

def _dir(fn, names=("a😀.txt",)):
    d = fn.root / "d"
    make_files(d, list(names))
    return d


def _cleaned(fn, names=("a😀.txt",)):
    d = _dir(fn, names)
    fn.write_dat()
    assert fn.run(fn.p(d)).status == 0
    return d


def _restore_blocked(fn):
    d = _cleaned(fn)
    (d / "a😀.txt").mkdir()
    return [fn.opt("R")], b"x"


def _restored(fn):
    _cleaned(fn)
    return [fn.opt("R")], b""


def _rename_blocked(fn):
    d = _dir(fn)
    (d / "a.txt").mkdir()
    return [fn.p(d)], b"x"


def _empty_log(fn):
    fn.log.write_bytes(b"")
    return [fn.opt("R")], b""


def _dat_without_entry(fn):
    fn.write_dat(b"x=1\r\n")
    return [fn.opt("C"), fn.p(_dir(fn))], b""


# case: (exit status, default data file in place, set-up giving arguments and input)
STATUS_CASES = {
    "help": (0, False, lambda fn: ([fn.opt("?")], b"")),
    "long help": (0, False, lambda fn: (["--help"], b"")),
    "nothing to do": (0, True, lambda fn: ([fn.p(_dir(fn, ["README"]))], b"")),
    "all renamed": (0, True, lambda fn: ([fn.p(_dir(fn))], b"")),
    "all restored": (0, True, _restored),
    "data file made on request": (0, False, lambda fn: ([fn.p(_dir(fn))], b"j\n")),
    "rename failed": (1, True, _rename_blocked),
    "restore failed": (1, True, _restore_blocked),
    "no log to restore": (1, False, lambda fn: ([fn.opt("R")], b"")),
    "empty log": (1, False, _empty_log),
    "log not written": (1, True, lambda fn: ([fn.p(_dir(fn)), fn.opt("E:") + fn.p(
        fn.root / "missing" / "x.log")], b"")),
    "data file without the entry": (1, False, _dat_without_entry),
    "data file not made": (1, False, lambda fn: (
        [fn.opt("C:") + fn.p(fn.root / "missing" / "x.dat"), fn.p(_dir(fn))], b"j\n")),
    "unknown option": (2, False, lambda fn: ([fn.opt("X")], b"")),
    "restore with an in-file": (2, False, lambda fn: ([fn.opt("R"), fn.p(_dir(fn))], b"")),
    "two in-files": (2, True, lambda fn: ([fn.p(_dir(fn)), fn.p(fn.root)], b"")),
    "missing folder": (2, True, lambda fn: ([fn.p(fn.root / "no" / "x")], b"")),
    # Asked only at a terminal (test_installed.py); from a script one line.
    "data file missing, no terminal": (1, False, lambda fn: (
        [fn.opt("c"), fn.p(_dir(fn))], b"j\n")),
}


@pytest.mark.parametrize("case", STATUS_CASES)
def test_exit_status(posix, case):
    expected, dat, setup = STATUS_CASES[case]
    if dat:
        posix.write_dat()
    args, stdin = setup(posix)
    result = posix.run(*args, stdin=stdin)
    assert result.status == expected, result.out


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
def test_signal_during_the_walk_ends_with_130(posix, sig):
    fn = posix
    # The walk waits for a key at the top folder's file; the folder below
    # comes after it.
    d = _dir(fn, ["photo .jpg", "sub/z😀.txt"])
    (d / "photo.jpg").mkdir()
    fn.write_dat()
    # Keys come from a terminal, or nobody waits for one.
    master, slave = pty.openpty()
    proc = subprocess.Popen(fn.command([fn.p(d), fn.opt("v")]), cwd=fn.root, stdin=slave,
                            stdout=subprocess.PIPE, stderr=slave, env=fn.env,
                            start_new_session=True)
    os.close(slave)

    def stop():
        time.sleep(0.2)  # into the wait at the terminal
        proc.send_signal(sig)

    # The failure and its key wait stand on standard error, the terminal.
    terminal = read_pty(master, proc, 60, answer=(b"(Taste)...", stop))
    terminal = terminal.decode().replace("\r\n", "\n")
    out, _ = proc.communicate(timeout=60)
    assert proc.returncode == 130, (out, terminal)
    # Console lines end with LF on POSIX; the stop is trouble, the count not.
    assert out.decode().endswith("Umbenennung läuft...\n\nUmbenannte Dateien: 0\n"), out
    assert terminal.endswith(", (Taste)...\nEs wurde durch den Benutzer abgebrochen!\n"), terminal


# ---------------------------------------------------------------------------
# Command lines as a POSIX user types them: options in lower case, a cleaning
# run names its folder, -q for cron.

SYNTAX = ("Syntax: fnclean Indatei|-r [-c[:Datendatei]] [-e:Logdatei] [-v] [-d] [-n] [-t]\n"
          "                [-a] [-z ZIEL] [-q] [-?|-h]\n")
LOWER = " Kurze Optionen werden klein geschrieben.\n"


def _habits_tree(fn, blocked=False):
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    if blocked:
        (d / "a.txt").mkdir()
    fn.write_dat()
    return d


def _raw(text):
    """Standard output as a whole, without the banner."""
    return ("raw", text)


# (id, set-up: "clean", "blocked", "done" (after a cleaning run) or "undone"
# (after its undo too), args with
# {d} the folder, status, standard output after the banner (or whole, _raw),
# standard error, names in d afterwards)
HABITS = [
    ("-V", "clean", ["-V", "{d}"], 0, _raw("fnclean V1.0 (D10.3)\nLizenz: MIT\n"), "",
     ["a😀.txt"]),
    ("-R", "done", ["-R"], 2, "", 'Der Parameter "-R" existiert nicht!\n'
     "Meinten Sie -r (Rücksetzen) oder -v (Unterordner)?" + LOWER + "Hilfe: fnclean -h\n",
     ["a.txt"]),
    ("-C", "clean", ["-C", "{d}"], 2, "", 'Der Parameter "-C" existiert nicht!\n'
     "Meinten Sie -c?" + LOWER + "Hilfe: fnclean -h\n", ["a😀.txt"]),
    ("-E:x.log", "clean", ["{d}", "-E:x.log"], 2, "", 'Der Parameter "-E:x.log" existiert nicht!\n'
     "Meinten Sie -e?" + LOWER + "Hilfe: fnclean -h\n", ["a😀.txt"]),
    ("-Q", "clean", ["-Q", "{d}"], 2, "", 'Der Parameter "-Q" existiert nicht!\n'
     "Meinten Sie -q?" + LOWER + "Hilfe: fnclean -h\n", ["a😀.txt"]),
    ("no operand", "clean", [], 2, "", SYNTAX + "Hilfe: fnclean -h\n", ["a😀.txt"]),
    ("no operand, -v -c", "clean", ["-v", "-c"], 2, "", SYNTAX + "Hilfe: fnclean -h\n",
     ["a😀.txt"]),
    # Failures and warnings stand apart on standard error, in lines of their
    # own; standard output reads as without them.
    ("failure", "blocked", ["{d}"], 1, 'Indatei: "{d}/*.*"\nUnterverzeichnisse: Nein\n'
     'Logdatei: "{log}"\n\nUmbenennung läuft...\n\nUmbenannte Dateien: 0\n',
     'Die Datei "{d}/a😀.txt" konnte nicht in "a.txt" umbenannt werden (Name schon vergeben)!\n',
     ["a.txt", "a😀.txt"]),
    ("preview failure", "blocked", ["-n", "{d}"], 1, 'Indatei: "{d}/*.*"\n'
     'Unterverzeichnisse: Nein\nVorschau: Ja\nLogdatei: "{log}"\n\nVorschau läuft...\n\n'
     "Umzubenennende Dateien: 0\n",
     'Die Datei "{d}/a😀.txt" konnte nicht in "a.txt" umbenannt werden (Name schon vergeben)!\n',
     ["a.txt", "a😀.txt"]),
    ("preview", "clean", ["-n", "{d}"], 0, 'Indatei: "{d}/*.*"\nUnterverzeichnisse: Nein\n'
     'Vorschau: Ja\nLogdatei: "{log}"\n\nVorschau läuft...\n"{d}/a😀.txt" -> "a.txt"\n\n'
     "Umzubenennende Dateien: 1\n", "", ["a😀.txt"]),
    ("undo done already", "undone", ["-r"], 1, 'Rücksetzen: Ja\nLogdatei: "{log}"\n\n'
     "Rückumbenennung läuft...\n\nRückumbenannte Dateien: 0\n",
     'Die Umbenennungen der Logdatei "{log}" wurden bereits rückgängig gemacht!\n', ["a😀.txt"]),
    ("nothing matched", "clean", ["-v", "{d}/nosuch.txt"], 1,
     'Indatei: "{d}/nosuch.txt"\nUnterverzeichnisse: Ja\nLogdatei: "{log}"\n\n'
     "Umbenennung läuft...\n\nUmbenannte Dateien: 0\n", 'Keine Datei "nosuch.txt" gefunden!\n',
     ["a😀.txt"]),
    ("missing file", "clean", ["{d}/nosuch.txt"], 2, "",
     'Die Datei "{d}/nosuch.txt" existiert nicht!\n', ["a😀.txt"]),
    ("--json=FILE", "clean", ["--json=../r.jsonl", "{d}"], 0, 'Indatei: "{d}/*.*"\n'
     'Unterverzeichnisse: Nein\nLogdatei: "{log}"\n\nUmbenennung läuft...\n'
     'Speichere Logdatei "{log}"...OK.\n\nUmbenannte Dateien: 1\n', "", ["a.txt"]),
    (".", "clean", ["."], 0, 'Indatei: "{d}/*.*"\nUnterverzeichnisse: Nein\n'
     'Logdatei: "{log}"\n\nUmbenennung läuft...\nSpeichere Logdatei "{log}"...OK.\n\n'
     "Umbenannte Dateien: 1\n", "", ["a.txt"]),
    ("nothing renamed: no log line", "done", ["{d}"], 0,
     'Indatei: "{d}/*.*"\nUnterverzeichnisse: Nein\nLogdatei: "{log}"\n\n'
     "Umbenennung läuft...\n\nUmbenannte Dateien: 0\n", "", ["a.txt"]),
    ("-q renamed", "clean", ["-q", "{d}"], 0, _raw(""), "", ["a.txt"]),
    ("-q nothing to do", "done", ["{d}", "--quiet"], 0, _raw(""), "", ["a.txt"]),
    ("-q undo", "done", ["-q", "-r"], 0, _raw(""), "", ["a😀.txt"]),
    ("-q failure", "blocked", ["-q", "{d}"], 1, _raw(""),
     'Die Datei "{d}/a😀.txt" konnte nicht in "a.txt" umbenannt werden (Name schon vergeben)!\n',
     ["a.txt", "a😀.txt"]),
    ("-q refusal", "clean", ["-q", "-x", "{d}"], 2, _raw(""),
     'Der Parameter "-x" existiert nicht!\nHilfe: fnclean -h\n', ["a😀.txt"]),
    ("-q no operand", "clean", ["-q"], 2, _raw(""), SYNTAX + "Hilfe: fnclean -h\n", ["a😀.txt"]),
    ("-q preview", "clean", ["-q", "-n", "{d}"], 0, _raw('"{d}/a😀.txt" -> "a.txt"\n'), "",
     ["a😀.txt"]),
    ("-q history", "done", ["--history", "-q"], 0, None, "", ["a.txt"]),
]


@pytest.mark.parametrize("setup, args, status, out, err, names",
                         [h[1:] for h in HABITS], ids=[h[0] for h in HABITS])
def test_posix_command_lines(posix, setup, args, status, out, err, names):
    fn = posix
    d = _habits_tree(fn, blocked=setup == "blocked")
    if setup in ("done", "undone"):
        assert fn.run(str(d)).status == 0
    if setup == "undone":
        assert fn.run("-r").status == 0
    values = {"d": str(d), "log": str(fn.log)}
    result = fn.run(*[a.format(**values) for a in args], stdin=b"", cwd=d)
    raw = result.raw.decode()
    if out is None:
        # The list of runs, and nothing but it.
        assert re.fullmatch(r"0  .+  1 umbenannt  \"" + re.escape(str(d)) + '/"  nicht rückgängig\n', raw), raw
    elif isinstance(out, tuple):
        assert raw == out[1].format(**values)
    else:
        assert result.banner_ok, raw
        assert result.body.replace("\r\n", "\n") == out.format(**values)
    assert result.stderr.decode() == err.format(**values)
    assert result.status == status, raw
    assert names_in(d) == sorted(names)


def test_failure_line_gives_its_reason_or_waits_for_a_key(posix):
    """Into a file nobody presses a key: the line ends with its reason. At a
    terminal the reason comes first and the key is waited for."""
    fn = posix
    d = _habits_tree(fn, blocked=True)
    line = f'Die Datei "{d}/a😀.txt" konnte nicht in "a.txt" umbenannt werden (Name schon vergeben)'
    with open(fn.root / "out.txt", "wb") as out:
        done = subprocess.run([str(fn.exe), str(d)], cwd=fn.root, env=fn.env, stdout=out,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
    text = (fn.root / "out.txt").read_text()
    assert (done.returncode, done.stderr.decode()) == (1, f"{line}!\n")
    assert "konnte nicht" not in text and "(Taste)" not in text, text
    # The second run finds the same failure; a key ends its wait.
    master, slave = pty.openpty()
    process = subprocess.Popen([str(fn.exe), str(d)], cwd=fn.root, env=fn.env, stdin=slave,
                               stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    seen = read_pty(master, process, 60, answer=(b"(Taste)...", b"x")).decode()
    assert process.returncode == 1, seen
    assert f"{line}, (Taste)..." in seen, seen
    assert seen.rstrip().endswith("Umbenannte Dateien: 0"), seen


# ---------------------------------------------------------------------------
# Arguments as the shell gave them: a blank or a control at either end is part
# of the name, so the folder named is the folder cleaned.

_EDGES = [" t", "t ", "t", "d\t", "d", "\x1bq", "q", "x"]


@pytest.mark.parametrize("args, cleaned, log", [
    ([" t"], " t", None),
    (["t "], "t ", None),
    (["d\t"], "d\t", None),
    (["\x1bq"], "\x1bq", None),
    (["./ t/"], " t", None),
    # Refused, with the name as given: nothing of that name is there.
    ([" x"], None, None),
    (["x\n"], None, None),
    (["\tt"], None, None),
    ([""], None, None),
    # An argument that starts with a blank is a name, not an option.
    ([" -v"], None, None),
    # A file name given with an option is taken as given too.
    (["t", "-e:lg "], "t", "lg "),
    (["t", "-e", " lg"], "t", " lg"),
])
def test_arguments_are_taken_as_the_shell_gave_them(posix, args, cleaned, log):
    fn = posix
    w = fn.root / "w"
    for name in _EDGES:
        make_files(w / name, ["a😀.txt"])
    result = fn.run(*args, cwd=w)
    text = result.raw.decode() + result.stderr.decode()
    for name in _EDGES:
        assert names_in(w / name) == ["a.txt" if name == cleaned else "a😀.txt"], (name, text)
    if cleaned is None:
        shown = f"{w}/{args[0]}" if args[0] else ""
        assert f'Die Datei "{shown}" existiert nicht!\n' in text, text
        assert result.status == 2, text
        return
    assert result.status == 0, text
    assert f'Indatei: "{w}/{cleaned}/*.*"\n' in text, text
    if log is not None:
        assert (w / log).is_file() and not (w / log.strip()).exists(), text


def test_one_file_for_both_streams_gets_the_text_as_ever(posix):
    """Where standard output and standard error are one file (2>&1, a
    terminal), the failure stands where it always stood."""
    fn = posix
    d = _habits_tree(fn, blocked=True)
    done = subprocess.run([str(fn.exe), str(d)], cwd=fn.root, env=fn.env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=60)
    assert done.returncode == 1
    text = done.stdout.decode().replace("\n", "\r\n")
    failure = (f'\r\nDie Datei "{d}/a😀.txt" konnte nicht in "a.txt" umbenannt werden '
               "(Name schon vergeben)!")
    assert text.endswith("\r\n\r\n" + fn.run_text(f"{d}/*.*", 0, middle=failure)), text
