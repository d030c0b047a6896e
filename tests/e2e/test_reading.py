"""Reading what the user means: UTF-8 text without a byte-order mark, exact
names with brackets, the POSIX option spellings and the POSIX console."""

import fcntl
import os
import pty
import shutil
import struct
import subprocess
import termios

import pytest

from conftest import Tty, make_files, names_in, read_pty


def test_log_saved_as_utf8_without_mark_restores(fn):
    d = fn.root / "d"
    make_files(d, ["Party🎉.png", "Grüße😀.txt"])
    fn.write_dat()
    assert fn.body(fn.p(d)).endswith("Umbenannte Dateien: 2\r\n")
    # The user opened the log in an editor and saved it as UTF-8.
    text = fn.log.read_bytes()[2:].decode("utf-16-le")
    fn.log.write_bytes(text.encode("utf-8"))
    assert fn.body(fn.opt("R")) == fn.restore_text(2)
    assert names_in(d) == sorted(["Party🎉.png", "Grüße😀.txt"])


# (in-file name, names left afterwards); the folder holds "Foto [1]😀.jpg" and
# "Foto 1😀.jpg".
EXACT_NAMES = [
    # The name of an existing file is that file, not a mask with a set.
    ("Foto [1]😀.jpg", ["Foto 1😀.jpg", "Foto [1].jpg"]),
    # No such file: the mask, whose "[12]" matches "1".
    ("Foto [12]😀.jpg", ["Foto 1.jpg", "Foto [1]😀.jpg"]),
    ("Foto*", ["Foto 1.jpg", "Foto [1].jpg"]),
]


@pytest.mark.parametrize("in_name, left", EXACT_NAMES, ids=["exact", "mask-set", "mask-star"])
def test_exact_name_with_brackets(fn, in_name, left):
    d = fn.root / "d"
    make_files(d, ["Foto [1]😀.jpg", "Foto 1😀.jpg"])
    fn.write_dat()
    result = fn.run(in_name, cwd=d)
    assert result.banner_ok, result.out
    assert names_in(d) == sorted(left)


def test_exact_name_applies_in_every_folder(fn):
    d = fn.root / "d"
    make_files(d, ["[a]😀.txt", "a😀.txt", "sub/[a]😀.txt", "sub/a😀.txt"])
    fn.write_dat()
    fn.body(fn.p(d / "[a]😀.txt"), fn.opt("V"))
    assert names_in(d) == ["[a].txt", "a😀.txt", "sub"]
    assert names_in(d / "sub") == ["[a].txt", "a😀.txt"]


# POSIX spellings of the options with a file: (arguments, log, data file, in-file).
POSIX_FORMS = [
    (["-e", "x.log", "d"], "x.log", None, "d/*.*"),
    (["-e=x.log", "d"], "x.log", None, "d/*.*"),
    (["-e:x.log", "d"], "x.log", None, "d/*.*"),
    (["--log=x.log", "d"], "x.log", None, "d/*.*"),
    (["--log", "x.log", "d"], "x.log", None, "d/*.*"),
    (["-c=a.dat", "d"], None, "a.dat", "d/*.*"),
    (["-c:a.dat", "d"], None, "a.dat", "d/*.*"),
    (["--data=a.dat", "d"], None, "a.dat", "d/*.*"),
    # "-c" takes no separate value: the default data file, and "d" the in-file.
    (["-c", "d"], None, "fnclean.dat", "d/*.*"),
]


@pytest.mark.parametrize("args, log, dat, infile", POSIX_FORMS,
                         ids=[" ".join(f[0]) for f in POSIX_FORMS])
def test_posix_option_forms(fn, args, log, dat, infile):
    if fn.wine:
        pytest.skip("the Windows syntax has only /E: and /C:")
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    fn.write_dat()
    fn.write_dat(path=fn.root / "a.dat")
    body = fn.body(*args)
    # The settings show the files as given.
    dat = dat if dat != "fnclean.dat" else str(fn.dat)
    load = f'Lade Datendatei "{dat}"...OK.\r\n' if dat else ""
    assert body == fn.run_text(f"{fn.root}/{infile}", 1, log=log, dat=dat, load=load)
    assert names_in(d) == ["a.txt"]
    assert (fn.root / log if log else fn.log).exists()


def test_quoting_hint_for_an_expanded_mask(fn):
    if fn.wine:
        pytest.skip("cmd hands a mask over unexpanded")
    make_files(fn.root, ["a.txt", "b.txt"])
    fn.write_dat()
    result = subprocess.run(["bash", "-c", f"{fn.exe} *.txt"], cwd=fn.root,
                            capture_output=True, timeout=60)
    assert result.returncode == 2
    assert result.stderr.decode().endswith(
        "Es darf nur eine Indatei oder Wildcards angegeben werden!\n"
        "Bitte die Maske in Anführungszeichen setzen, z. B. fnclean '*.txt'\n"
        "Hilfe: fnclean -h\n")


def test_version(fn):
    if fn.wine:
        pytest.skip("--version belongs to the POSIX build")
    result = subprocess.run([str(fn.exe), "--version"], capture_output=True, timeout=60)
    assert (result.returncode, result.stdout) == (0, b"fnclean V1.0 (D10.3)\nLizenz: MIT\n")


def _in_pty(args, cwd, rows, timeout=30, env=None):
    """Runs the program with a pseudo terminal as its standard input and
    output that passes bytes unchanged (no LF to CR LF); its output."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
    mode = termios.tcgetattr(slave)
    mode[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, mode)
    process = subprocess.Popen(args, cwd=cwd, stdin=slave, stdout=slave, stderr=slave, env=env,
                               start_new_session=True)
    os.close(slave)
    return read_pty(master, process, timeout)


def test_posix_console_lines_end_with_lf(fn):
    if fn.wine:
        pytest.skip("the Windows console keeps CR LF")
    make_files(fn.root / "d", ["a😀.txt"])
    make_files(fn.root / "e", ["b😀.txt"])
    fn.write_dat()
    outputs = {"pipe": subprocess.run([str(fn.exe), "d"], cwd=fn.root, env=fn.env,
                                      capture_output=True, timeout=60).stdout}
    with open(fn.root / "out.txt", "wb") as out:
        subprocess.run([str(fn.exe), "e"], cwd=fn.root, stdout=out, timeout=60, env=fn.env)
    outputs["file"] = (fn.root / "out.txt").read_bytes()
    outputs["terminal"] = _in_pty([str(fn.exe), "-r"], fn.root, rows=25, env=fn.env)
    for where, raw in outputs.items():
        assert raw.startswith(b"\nfnclean V1.0 (D10.3)\n"), (where, raw)
        assert b"\r" not in raw, (where, raw)
        assert raw.endswith(b" Dateien: 1\n"), (where, raw)
    # The log keeps CR LF.
    assert b"\r\0\n\0" in fn.log.read_bytes()


def test_zero_rows_is_no_screen(fn):
    if fn.wine:
        pytest.skip("a POSIX terminal's size")
    out = _in_pty([str(fn.exe), "-h"], fn.root, rows=0).decode()
    assert "Taste drücken" not in out
    assert "Beispiel5:" in out


@pytest.fixture
def shell(fn):
    if fn.wine or shutil.which("tmux") is None:
        pytest.skip("a POSIX shell with job control in tmux")
    session = Tty(fn)
    session.tmux("new-session", "-d", "-s", "t", "-x", "100", "-y", "40",
                 "bash --norc --noprofile -i")
    session.started = True
    yield session
    session.close()


def test_background_run_is_never_stopped_by_the_terminal(fn, shell):
    d = fn.root / "d"
    make_files(d, [f"s{i}/{n}😀.txt" for i in range(5) for n in range(200)])
    fn.write_dat()
    shell.keys(f"cd {fn.root} && ./fnclean -v d > out.txt &", "Enter")
    # Until the job has ended or stopped, then what jobs says about it.
    shell.keys("for i in $(seq 300); do jobs -l | grep -q Stopped && break; "
               "jobs %1 >/dev/null 2>&1 || break; sleep 0.1; done; jobs -l; echo __EN''D__", "Enter")
    after = shell.wait_for("__END__").split("echo __EN''D__", 1)[1]
    assert "Stopped" not in after and "Done" in after, after
    out = (fn.root / "out.txt").read_bytes().decode()
    assert out.endswith("Umbenannte Dateien: 1.000\n"), out
    assert not any("😀" in name for _, _, files in os.walk(d) for name in files)


def test_esc_during_the_walk_is_not_echoed(fn, tty):
    if fn.wine:
        pytest.skip("the Windows console never echoes keys during the walk")
    d = fn.root / "d"
    make_files(d, ["photo .jpg"])
    (d / "photo.jpg").mkdir()
    for f in range(10):
        make_files(d / f"s{f}", [f"{i}😀.txt" for i in range(300)])
    fn.write_dat()
    tty.start(str(d), "-v")
    tty.wait_for("(Taste)...")
    tty.keys("Enter")
    tty.keys("Escape")
    screen = tty.wait_for("__END__")
    assert "Es wurde durch den Benutzer abgebrochen!" in screen
    assert "^[" not in screen, screen
