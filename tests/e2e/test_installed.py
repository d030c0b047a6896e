"""An installed copy: the default data file and log live in the user's own
folders, for root too; it asks for the data file only with -c and only at a
terminal."""

import os
import pty
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from conftest import DEFAULT_DAT_BYTES, make_files, names_in, read_pty

NOBODY = 65534


@pytest.fixture
def installed(product):
    """The program in a root-owned folder, run as an unprivileged user whose
    home is a fresh folder; the files to clean belong to that user."""
    if product.wine:
        pytest.skip("installed-copy folders are tested with the native build")
    if os.geteuid() != 0:
        pytest.skip("needs root to run the program as an unprivileged user")
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        pytest.skip("setpriv (util-linux) is not installed")
    base = Path(tempfile.mkdtemp(prefix="fnclean-installed-"))
    try:
        base.chmod(0o755)
        prefix = base / "usr" / "bin"
        prefix.mkdir(parents=True)
        for folder in (base / "usr", prefix):
            folder.chmod(0o755)
        shutil.copy2(product.binary, prefix / "fnclean")
        (prefix / "fnclean").chmod(0o755)
        home = base / "home"
        home.mkdir()
        os.chown(home, NOBODY, NOBODY)
        command = [setpriv, f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                   str(prefix / "fnclean")]
        probe = subprocess.run(command + ["-h"], capture_output=True, timeout=60,
                               stdin=subprocess.DEVNULL, env={"HOME": str(home)})
        if probe.returncode != 0 or b"Syntax:" not in probe.stdout:
            pytest.skip(f"the unprivileged user cannot run the program: {probe.stderr!r}")
        yield command, prefix, home
    finally:
        shutil.rmtree(base, ignore_errors=True)


def run_as_user(command, home, args, env=None, stdin=b""):
    environment = {"HOME": str(home), "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
    environment.update(env or {})
    done = subprocess.run(command + args, input=stdin, capture_output=True, timeout=120,
                          env=environment, cwd=home)
    return done.returncode, done.stdout.decode("utf-8", errors="replace")


def run_at(command, env, cwd, how, keys=b""):
    """Runs the program from a script (standard input /dev/null, output to a
    pipe) or with a pseudo terminal as standard input and error, its output
    to that terminal or redirected to a file; `keys` are typed once a
    question shows. The exit status, standard output, what the terminal
    alone showed and a script's standard error, with LF line ends."""
    if how == "script":
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120, env=env, cwd=cwd)
        return done.returncode, done.stdout.decode(), "", done.stderr.decode()
    master, slave = pty.openpty()
    out_path = Path(tempfile.mkstemp(prefix="fnclean-out-")[1])
    with open(out_path, "wb") as out_file:
        process = subprocess.Popen(command, stdin=slave, stderr=slave, env=env, cwd=cwd,
                                   stdout=slave if how == "terminal" else out_file,
                                   start_new_session=True)
    os.close(slave)
    seen = read_pty(master, process, 60, answer=(b"(J/N)? ", keys) if keys else None)
    terminal = seen.decode(errors="replace").replace("\r\n", "\n")
    out = out_path.read_bytes().decode()
    out_path.unlink()
    return process.returncode, (terminal if how == "terminal" else out), terminal, ""


QUESTION = "existiert nicht! Soll sie erstellt werden, (J/N)?"
MISSING = "existiert nicht! Zum Erstellen"

# (id, how it runs, with -c, keys typed at the question, exit status, where
# the question shows: "out" (standard output), "terminal" (only there) or
# None, the data file made, the files renamed)
RUNS = [
    ("script", "script", False, b"", 0, None, False, True),
    ("script -c", "script", True, b"", 1, None, False, False),
    ("terminal", "terminal", False, b"", 0, None, False, True),
    ("terminal -c", "terminal", True, b"\r", 0, "out", True, True),
    ("terminal -c, answer n", "terminal", True, b"n\r", 130, "out", False, False),
    ("output redirected -c", "redirected", True, b"\r", 0, "terminal", True, True),
]


@pytest.mark.parametrize("who", ["user", "root"])
@pytest.mark.parametrize("how, with_c, keys, status, asked, made, renamed",
                         [r[1:] for r in RUNS], ids=[r[0] for r in RUNS])
def test_installed_copy_from_scripts_and_terminals(installed, who, how, with_c, keys, status,
                                                   asked, made, renamed):
    command, prefix, home = installed
    if who == "root":
        command = [str(prefix / "fnclean")]
    dat = home / ".config" / "fnclean" / "fnclean.dat"
    log = home / ".local" / "state" / "fnclean" / "fnclean.log"
    work = home / "work"
    make_files(work, ["a😀b.txt"])
    for path in [work, *work.iterdir()]:
        os.chown(path, NOBODY, NOBODY)
    env = {"HOME": str(home), "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
    args = [str(work)] + (["-c"] if with_c else [])
    code, out, terminal, errors = run_at(command + args, env, home, how, keys)
    assert code == status, out + terminal + errors
    assert (QUESTION in out) == (asked == "out"), out
    assert (QUESTION in terminal) == (asked is not None), terminal
    # A script finds the refusal on standard error.
    assert (MISSING in errors) == (how == "script" and with_c), errors
    assert MISSING not in out, out
    assert dat.exists() == made
    assert names_in(work) == (["ab.txt"] if renamed else ["a😀b.txt"])
    assert log.exists() == renamed
    # Root too writes nothing beside the installed program.
    assert os.listdir(prefix) == ["fnclean"]


def test_installed_copy_takes_the_data_file_it_ships(installed):
    command, prefix, home = installed
    shipped = prefix.parent / "share" / "fnclean" / "fnclean.dat"
    shipped.parent.mkdir(parents=True)
    for folder in (shipped.parent.parent, shipped.parent):
        folder.chmod(0o755)
    shipped.write_bytes(DEFAULT_DAT_BYTES)
    work = home / "work"
    make_files(work, ["Größe (1).txt"])
    for path in [work, *work.iterdir()]:
        os.chown(path, NOBODY, NOBODY)
    status, out = run_as_user(command, home, [str(work), "-c"])
    assert status == 0, out
    assert f'Datendatei: "{shipped}"' in out
    assert names_in(work) == ["Größe 1.txt"]
    assert not (home / ".config" / "fnclean" / "fnclean.dat").exists()
    status, out = run_as_user(command, home, ["-r"])
    assert status == 0, out
    assert names_in(work) == ["Größe (1).txt"]


def test_named_files_win_over_the_users_folders(installed):
    command, prefix, home = installed
    work = home / "work"
    make_files(work, ["x😀.txt"])
    for path in [work, *work.iterdir()]:
        os.chown(path, NOBODY, NOBODY)
    log = home / "named.log"
    status, out = run_as_user(command, home, [str(work), f"-e:{log}"])
    assert status == 0, out
    assert f'Logdatei: "{log}"' in out and log.is_file()
    assert not (home / ".local" / "state" / "fnclean" / "fnclean.log").exists()
    assert names_in(work) == ["x.txt"]
