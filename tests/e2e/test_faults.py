"""Broken places around the log, each made inside the test: a run that
cannot keep its own record renames nothing, says why, and leaves every
earlier log as it was."""

import os
import subprocess

import pytest

from conftest import make_files, names_in


@pytest.fixture
def posix(fn):
    if fn.wine:
        pytest.skip("POSIX file systems")
    return fn


def _full_tmpfs(mnt):
    if os.geteuid() != 0:
        pytest.skip("mounting needs root")
    mnt.mkdir()
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(mnt)],
                          capture_output=True, timeout=60)
    if done.returncode != 0:
        pytest.skip(f"tmpfs cannot be mounted here: {done.stderr.decode(errors='replace')}")


def _fill(folder):
    """Fills the file system of `folder` to its last byte."""
    fd = os.open(folder / "filler", os.O_WRONLY | os.O_CREAT)
    try:
        while os.write(fd, b"\0" * 4096) > 0:
            pass
    except OSError:
        pass
    os.close(fd)
    # Inodes too, where the file system counts them.
    for i in range(100000):
        try:
            os.close(os.open(folder / f"filler{i}", os.O_WRONLY | os.O_CREAT))
        except OSError:
            break


BROKEN = ["full disk", "folder at the journal", "log path to a file that is no log"]


@pytest.mark.parametrize("case", BROKEN)
def test_a_run_that_cannot_keep_its_record_renames_nothing(posix, tmp_path, case):
    fn = posix
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    fn.write_dat()
    place = tmp_path / "place"
    if case == "full disk":
        _full_tmpfs(place)
    else:
        place.mkdir()
    log = place / "run.log"
    first = fn.run(fn.p(d), f"-e:{log}")
    assert first.status == 0, first.out
    make_files(d, ["b😀.txt", "c😀.txt"])
    target = log
    try:
        if case == "full disk":
            _fill(place)
        elif case == "folder at the journal":
            (place / "run.log.journal").mkdir()
        else:
            target = place / "passwd"
            target.write_bytes(b"root:x:0:0:root:/root:/bin/bash\n")
            os.rename(log, place / "run.log.kept")
            os.symlink(target, log)
        before = {p.name: (p.read_bytes() if p.is_file() else None)
                  for p in place.iterdir() if not p.name.startswith("filler")}
        result = fn.run(fn.p(d), f"-e:{log}")
        after = {p.name: (p.read_bytes() if p.is_file() else None)
                 for p in place.iterdir() if not p.name.startswith("filler")}
    finally:
        if case == "full disk":
            subprocess.run(["umount", "-l", str(place)], timeout=60)
    assert result.status == 1, result.out
    assert names_in(d) == ["a.txt", "b😀.txt", "c😀.txt"], result.out
    assert after == before, result.out
    assert "Umbenennung läuft" not in result.out
    if case == "log path to a file that is no log":
        assert result.err == (
            f"Die Datei \"{target}\" ist keine Logdatei und wird nicht überschrieben!\r\n"), result.err
    else:
        assert result.err.startswith(f"Die Logdatei \"{log}\" konnte nicht erstellt werden ("), \
            result.err
