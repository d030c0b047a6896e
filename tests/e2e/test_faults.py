"""Broken places around the log, each made inside the test: a run that
cannot keep its own record renames nothing, says why, and leaves every
earlier log as it was."""

import os
import random
import subprocess
import time

import pytest

from conftest import files_below, make_files, names_in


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
        assert result.out.endswith(
            f"Die Datei \"{target}\" ist keine Logdatei und wird nicht überschrieben!\r\n"), result.out
    else:
        assert f"Die Logdatei \"{log}\" konnte nicht erstellt werden (" in result.out, result.out


def _mount_tmpfs(mnt, size):
    if os.geteuid() != 0:
        pytest.skip("mounting needs root")
    mnt.mkdir()
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(mnt)],
                          capture_output=True, timeout=60)
    if done.returncode != 0:
        pytest.skip(f"tmpfs cannot be mounted here: {done.stderr.decode(errors='replace')}")


def _leave_free(folder, free, name):
    """Fills the file system of `folder` up to its last `free` bytes."""
    st = os.statvfs(folder)
    fill = st.f_bavail * st.f_frsize - free
    fd = os.open(folder / name, os.O_WRONLY | os.O_CREAT)
    try:
        chunk = b"\0" * 65536
        while fill > 0:
            fill -= os.write(fd, chunk[:min(fill, len(chunk))])
    except OSError:
        pass
    os.close(fd)


def _record(place):
    """Every file beside the log but the fillers, with its bytes."""
    return {p.name: p.read_bytes() for p in place.iterdir() if not p.name.startswith("filler")}


def test_a_full_disk_keeps_every_earlier_log(posix, tmp_path):
    """The log's disk runs full at a random moment of a run of one worker or
    of four (in the walk, in the save, in the rotation of a full history):
    every earlier log stays byte for byte, no partial copy of the run joins
    the history, calls on the still full disk change nothing, and once there
    is room again the next run completes the log once and the run is undone
    exactly."""
    fn = posix
    d = fn.root / "d"
    for f in range(8):
        make_files(d / f"s{f}", [f"{i}😀.txt" for i in range(300)])
    fn.write_dat()
    original = files_below(d)
    place = tmp_path / "place"
    _mount_tmpfs(place, "3m")
    log = place / "run.log"
    logs = [log] + [place / f"run.log.{n}" for n in range(1, 10)]
    try:
        # Ten earlier runs: the log and a full history, each a log of its own.
        earlier = []
        for n in range(10):
            lines = "".join(f"/x/r{n}/{i}😀\t/x/r{n}/{i}\r\n" for i in range(40 + n))
            earlier.append(b"\xff\xfe" + lines.encode("utf-16-le"))
        for path, data in zip(logs, reversed(earlier)):
            path.write_bytes(data)
        earlier.reverse()  # newest first, as `logs` names them
        run = [fn.p(d), fn.opt("V"), f"-e:{log}"]
        started = time.monotonic()
        probe = fn.run(*run, fn.opt("N"))
        walk = time.monotonic() - started
        assert probe.status == 0, probe.out
        journal_bytes = sum(len(f"{d}/s0/{i}😀.txt\t{d}/s0/{i}.txt\r\n".encode("utf-16-le"))
                            for i in range(300)) * 8
        rng = random.Random(36)
        outcomes = {}
        for trial in range(50):
            jobs = 1 if trial % 2 == 0 else 4
            before = _record(place)
            _leave_free(place, int(rng.uniform(0, 2.5) * journal_bytes), "filler")
            proc = fn.popen(*run, fn.opt(f"J:{jobs}"), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
            time.sleep(rng.uniform(0, 1.2) * walk)
            _leave_free(place, 0, "filler2")
            said = proc.communicate(timeout=60)[0].decode()
            full = _record(place)
            done = files_below(d)
            # Whatever the run left, the earlier logs are all there, whole.
            kept = [full.get(p.name) for p in logs]
            rotated = kept[1:] == earlier[:9]
            assert rotated or kept == earlier, (trial, jobs)
            # A run the disk stopped says why.
            assert proc.returncode == 0 or "konnte nicht" in said, (trial, jobs, said)
            if rotated:
                assert "run.log.journal" not in full, (trial, jobs, said)
            # Nothing on the full disk changes the record.
            extras = [["--history", f"-e:{log}"], [*run, fn.opt("N")]]
            if "run.log.journal" in full:
                # An undo first completes the log: not on this disk.
                extras.append([fn.opt("R"), f"-e:{log}"])
            for extra in extras:
                fn.run(*extra)
                assert _record(place) == full, (trial, jobs, extra)
            assert files_below(d) == done, trial
            for filler in ("filler", "filler2"):
                os.unlink(place / filler)
            if rotated or "run.log.journal" in full:
                undo = fn.run(fn.opt("R"), f"-e:{log}")
                assert undo.status == 0, (trial, jobs, undo.out)
            assert files_below(d) == original, trial
            after = _record(place)
            assert "run.log.journal" not in after, (trial, jobs)
            kept = [after.get(p.name) for p in logs]
            # The run's renames make one log, the newest: the earlier logs
            # moved once, the oldest dropped.
            renamed = kept[0] != earlier[0]
            assert kept[1:] == earlier[:9] if renamed else kept == earlier, (trial, jobs)
            outcome = ("rotated in the run" if rotated else
                       "completed by the next run" if "run.log.journal" in full else
                       "nothing renamed")
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
            # The next trial starts from the same earlier logs.
            for path, data in zip(logs, earlier):
                path.write_bytes(data)
            for name in set(after) - {p.name for p in logs}:
                os.unlink(place / name)
            assert _record(place) == before or trial == 0
        print(outcomes)
        assert len(outcomes) == 3, outcomes
    finally:
        subprocess.run(["umount", "-l", str(place)], timeout=60)
