"""The counter of examined and renamed files on the progress line of a long walk."""

import os
import re
import signal
import subprocess
import time

from conftest import make_files

COUNTER = re.compile(r"Umbenennung läuft\.\.\. ([\d.]+) geprüft, ([\d.]+) umbenannt")


def _program_pid(tty):
    shell = tty.tmux("list-panes", "-t", "t", "-F", "#{pane_pid}").stdout.decode().split()[0]
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        done = subprocess.run(["pgrep", "-P", shell], capture_output=True)
        pids = done.stdout.decode().split()
        if pids:
            return int(pids[0])
        time.sleep(0.05)
    raise AssertionError("the program did not start")


def _hold_at_walk_start(pid, started):
    """Stops the program as soon as `started()` sees the progress text, that
    is just after the walk began, and holds it for longer than a second."""
    deadline = time.monotonic() + 60
    while True:
        os.kill(pid, signal.SIGSTOP)
        if started():
            break
        assert time.monotonic() < deadline, "the walk did not start"
        os.kill(pid, signal.SIGCONT)
        time.sleep(0.002)
    time.sleep(1.3)


def _lines(screen):
    lines = [line.rstrip() for line in screen.split("\n")]
    end = next(i for i, line in enumerate(lines) if line.startswith("__END__"))
    return lines[:end]


def test_counter_shows_during_a_long_walk_and_leaves_the_screen_as_without(fn, tty):
    d = fn.root / "d"
    folders, per_folder = 3, (2000 if fn.wine else 10000)
    for f in range(folders):
        make_files(d / f"s{f}", [f"{i}😀.txt" for i in range(per_folder)])
    # Without a data file the program asks first (POSIX: only with -c, which
    # uses it); the walk starts with the answer. Wide enough that no line wraps.
    tty.start(fn.p(d), fn.opt("V"), *([] if fn.wine else ["-c"]), cols=250)
    tty.wait_for("(J/N)?")
    pid = _program_pid(tty)
    tty.keys("Enter")
    seen = None
    if fn.wine:
        # Renames under Wine are slow enough for a long walk on their own
        # (and a Wine program held by SIGSTOP may not come back).
        deadline = time.monotonic() + 120
        while not seen and time.monotonic() < deadline:
            screen = tty.screen()
            seen = COUNTER.search(screen)
            if "__END__" in screen:
                break
    else:
        try:
            # Held for longer than a second the walk is a long one, and the
            # counter shows as soon as it goes on.
            _hold_at_walk_start(pid, lambda: "Umbenennung läuft..." in tty.screen())
            for _ in range(200):
                os.kill(pid, signal.SIGCONT)
                time.sleep(0.02)
                os.kill(pid, signal.SIGSTOP)
                screen = tty.screen()
                seen = COUNTER.search(screen)
                if seen or "__END__" in screen:
                    break
        finally:
            os.kill(pid, signal.SIGCONT)
    assert seen, tty.screen()
    examined, renamed = (int(g.replace(".", "")) for g in seen.groups())
    assert 0 < renamed <= examined <= folders * per_folder

    lines = _lines(tty.wait_for("__END__", timeout=600))
    dat = fn.p(fn.dat)
    expected = ("\r\n" + f"{fn.exe_name} V1.0 (D10.3)\r\n")
    with_dat = {} if fn.wine else {"dat": dat, "load": f'Lade Datendatei "{dat}"...OK.\r\n'}
    body = (f'Die Datendatei "{dat}" existiert nicht! Soll sie erstellt werden, (J/N)? J\r\n'
            + fn.run_text(fn.p(d, trailing=True) + "*.*",
                          f"{folders * per_folder:,}".replace(",", "."), sub=True, **with_dat))
    assert not any(COUNTER.search(line) for line in lines), lines
    assert "Umbenennung läuft..." in lines
    # The banner, then exactly the text of a run without a screen.
    assert lines[1] == expected.split("\r\n")[1]
    assert lines[5:] == [line.rstrip() for line in body.split("\r\n")][:-1], lines
    assert sorted(os.listdir(d / "s0"))[:2] == ["0.txt", "1.txt"]


def test_no_counter_when_output_is_redirected(fn):
    d = fn.root / "d"
    count = 3000
    make_files(d, [f"{i}😀.txt" for i in range(count)])
    # The same long walk as above, held at its start, with output to a pipe.
    process = fn.popen(fn.p(d), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    process.stdin.write(b"j\n")
    process.stdin.flush()
    os.set_blocking(process.stdout.fileno(), False)
    head = b""

    def started():
        nonlocal head
        head += process.stdout.read() or b""
        return "Umbenennung läuft...".encode(fn.encoding) in head

    try:
        _hold_at_walk_start(process.pid, started)
    finally:
        os.kill(process.pid, signal.SIGCONT)
    os.set_blocking(process.stdout.fileno(), True)
    out = head + process.communicate(timeout=120)[0]
    result = fn._result(subprocess.CompletedProcess(process.args, process.returncode, out, b""))
    dat = fn.p(fn.dat)
    # POSIX asks only with -c.
    question = (f'Die Datendatei "{dat}" existiert nicht! Soll sie erstellt werden, (J/N)? JJ\r\n'
                if fn.wine else "")
    assert result.body == question + fn.run_text(fn.p(d, trailing=True) + "*.*", "3.000")
    assert b"\b" not in out
