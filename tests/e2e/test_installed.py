"""An installed copy: the program's folder is not writable for the user, so
the default data file and log live in the user's own folders."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from conftest import make_files, names_in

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


@pytest.mark.parametrize("xdg", [False, True], ids=["home-defaults", "xdg-variables"])
def test_installed_copy_cleans_and_undoes_in_the_users_folders(installed, xdg):
    command, prefix, home = installed
    env = {}
    config, state = home / ".config", home / ".local" / "state"
    if xdg:
        config, state = home / "cfg", home / "st"
        env = {"XDG_CONFIG_HOME": str(config), "XDG_STATE_HOME": str(state)}
    dat, log = config / "fnclean" / "fnclean.dat", state / "fnclean" / "fnclean.log"
    work = home / "work"
    make_files(work, ["a😀b.txt", "Grüße 😀.txt", "plain.txt"])
    for path in [work, *work.iterdir()]:
        os.chown(path, NOBODY, NOBODY)

    status, out = run_as_user(command, home, [str(work), "-c"], env, stdin=b"j\n")
    assert status == 0, out
    assert f'Die Datendatei "{dat}" existiert nicht!' in out
    assert f'Datendatei: "{dat}"' in out and f'Logdatei: "{log}"' in out
    assert f'Speichere Logdatei "{log}"...OK.' in out
    assert names_in(work) == ["Grüße.txt", "ab.txt", "plain.txt"]
    assert dat.is_file() and log.is_file()
    assert os.listdir(prefix) == ["fnclean"]  # nothing beside the installed program

    status, out = run_as_user(command, home, ["-r"], env)
    assert status == 0, out
    assert f'Logdatei: "{log}"' in out and "Rückumbenannte Dateien: 2" in out
    assert names_in(work) == ["Grüße 😀.txt", "a😀b.txt", "plain.txt"]


def test_named_files_win_over_the_users_folders(installed):
    command, prefix, home = installed
    work = home / "work"
    make_files(work, ["x😀.txt"])
    for path in [work, *work.iterdir()]:
        os.chown(path, NOBODY, NOBODY)
    log = home / "named.log"
    status, out = run_as_user(command, home, [str(work), f"-e:{log}"], stdin=b"j\n")
    assert status == 0, out
    assert f'Logdatei: "{log}"' in out and log.is_file()
    assert not (home / ".local" / "state" / "fnclean" / "fnclean.log").exists()
    assert names_in(work) == ["x.txt"]
