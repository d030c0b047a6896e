"""A walk never leaves the folder it was given, whatever is swapped meanwhile,
and a signal at any moment of a run stops it the way Ctrl+C does (POSIX)."""

import os
import random
import signal
import subprocess
import threading
import time

import pytest

from conftest import files_below, logged_targets, make_files


@pytest.fixture
def posix(fn):
    if fn.wine:
        pytest.skip("POSIX links and signals")
    return fn


def _renamed(folder):
    return {str(folder / path) for path in files_below(folder) if "😀" not in path}


def _swapper(d, outside, parked, trial):
    """A thread that, until its event is set, again and again moves a folder
    "deep" of the tree to `parked`, puts a link to `outside` in its place, and puts
    it back; the tree is whole again when it ends. The files beside each
    "deep" keep the walk busy between listing its parent and entering it."""
    stop = threading.Event()
    rng = random.Random(trial)

    def swap():
        while not stop.is_set():
            folder = d / f"s{rng.randrange(8)}" / "deep"
            os.rename(folder, parked)
            os.symlink(outside, folder)
            time.sleep(rng.uniform(0, 0.003))
            os.unlink(folder)
            os.rename(parked, folder)
            time.sleep(rng.uniform(0, 0.001))

    thread = threading.Thread(target=swap)
    thread.start()
    return stop, thread


def test_folder_swapped_for_a_link_during_the_walk(posix):
    """20 walks while subfolders are swapped for links to a folder outside:
    nothing outside is renamed, every rename inside is logged, a folder
    passed over is told of, and the undo gives the tree back exactly."""
    fn = posix
    d, outside, parked = fn.root / "d", fn.root / "outside", fn.root / "parked"
    for s in range(8):
        make_files(d / f"s{s}", [f"{i}😀.txt" for i in range(150)])
        make_files(d / f"s{s}" / "deep", [f"{i}😀.txt" for i in range(20)])
    make_files(outside, [f"o{i}😀.txt" for i in range(150)])
    original, outside_before = files_below(d), files_below(outside)
    passed_over = 0
    for trial in range(20):
        stop, thread = _swapper(d, outside, parked, trial)
        try:
            result = fn.run(fn.p(d), fn.opt("v"), timeout=60)
        finally:
            stop.set()
            thread.join()
        assert files_below(outside) == outside_before, (trial, result.out)
        assert "konnte nicht gelesen werden" not in result.body, (trial, result.out)
        told = "konnte nicht gelesen werden" in fn.trouble(result)
        passed_over += told
        assert result.status == (1 if told else 0), (trial, result.out)
        renamed = _renamed(d)
        assert renamed <= logged_targets(fn.log), trial
        if renamed:
            undo = fn.run(fn.opt("R"), timeout=60)
            assert undo.status == 0, (trial, undo.out)
        assert files_below(d) == original, trial
    print("walks that passed over a swapped folder:", passed_over)


def test_signal_right_at_the_start_ends_with_130(posix):
    """SIGTERM sent at once or within a few milliseconds of the start, 20
    times: the run ends with 130 (or, when it came after the end, 0 with
    the whole run done), never killed, and every rename is logged. The
    signal is held back until the program runs (blocked at its start, as
    any parent can do), so that it reaches the program and not the loader
    that starts it."""
    fn = posix
    d = fn.root / "d"
    for s in range(4):
        make_files(d / f"s{s}", [f"{i}😀.txt" for i in range(200)])
    original = files_below(d)
    rng = random.Random(13)

    def blocked():
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})

    stopped = 0
    for trial in range(20):
        proc = subprocess.Popen(fn.command([fn.p(d), fn.opt("v")]), env=fn.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, preexec_fn=blocked)
        if trial % 2:
            time.sleep(rng.uniform(0, 0.01))
        proc.send_signal(signal.SIGTERM)
        out = proc.communicate(timeout=60)[0].decode("utf-8", "replace")
        renamed = _renamed(d)
        if trial % 2 == 0 or proc.returncode == 130:
            assert proc.returncode == 130, (trial, proc.returncode, out)
            stopped += 1
        else:
            assert proc.returncode == 0 and len(renamed) == len(original), (trial, out)
        assert renamed <= logged_targets(fn.log), trial
        if renamed:
            assert fn.run(fn.opt("R"), timeout=60).status == 0
        assert files_below(d) == original, trial
    assert stopped >= 10
