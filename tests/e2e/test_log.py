"""The rename log: what a cleaning run writes, and the restore run that reads it."""

import os
import subprocess

import pytest

from conftest import make_files, names_in


def _log_lines(raw):
    assert raw[:2] == b"\xff\xfe"
    text = raw[2:].decode("utf-16-le", errors="surrogatepass")
    assert text.endswith("\r\n")
    return text[:-2].split("\r\n")


def _clean_two(fn):
    d = fn.root / "d"
    make_files(d, ["a😀.txt", "b .txt", "c.txt"])
    fn.write_dat()
    fn.body(fn.p(d))
    return d


def test_log_bytes_after_two_renames(fn):
    d = _clean_two(fn)
    raw = fn.log.read_bytes()
    lines = _log_lines(raw)
    assert sorted(lines) == sorted([f'{fn.p(d / "a😀.txt")}\t{fn.p(d / "a.txt")}',
                                    f'{fn.p(d / "b .txt")}\t{fn.p(d / "b.txt")}'])
    assert raw == b"\xff\xfe" + "".join(line + "\r\n" for line in lines).encode("utf-16-le")


def test_restore_undoes_the_run_and_leaves_the_log(fn):
    d = _clean_two(fn)
    before = fn.log.read_bytes()
    assert fn.body(fn.opt("R")) == fn.restore_text(2)
    assert names_in(d) == ["a😀.txt", "b .txt", "c.txt"]
    assert fn.log.read_bytes() == before


def test_restore_takes_the_last_line_first(fn):
    d = fn.root / "d"
    make_files(d, ["z"])
    # Only the last line can be undone first: it frees y for the line before it.
    fn.log.write_bytes(b"\xff\xfe" + (f"{fn.p(d / 'x')}\t{fn.p(d / 'y')}\r\n"
                                       f"{fn.p(d / 'y')}\t{fn.p(d / 'z')}\r\n").encode("utf-16-le"))
    assert fn.body(fn.opt("R")) == fn.restore_text(2)
    assert names_in(d) == ["x"]


def test_restore_of_a_log_larger_than_a_piece_read_at_a_time(fn):
    # One file renamed along a chain of 10,000 names: each line can only be
    # undone after the one behind it, so a line lost, doubled or cut where the
    # log is read in pieces (a megabyte at a time) breaks the chain.
    d = fn.root / "d"
    names = [f"{k:05d}😀{'x' * (k % 7)}.txt" for k in range(10001)]
    make_files(d, [names[-1]])
    (d / names[-1]).write_bytes(b"content")
    text = "".join(f"{fn.p(d / a)}\t{fn.p(d / b)}\r\n" for a, b in zip(names, names[1:]))
    fn.log.write_bytes(b"\xff\xfe" + text.encode("utf-16-le", errors="surrogatepass"))
    assert fn.log.stat().st_size > 2 << 20  # three pieces at least
    assert fn.body(fn.opt("R")) == fn.restore_text("10.000")
    assert names_in(d) == [names[0]]
    assert (d / names[0]).read_bytes() == b"content"


def test_second_restore_reports_every_line(fn):
    d = fn.root / "d"
    make_files(d, ["a .txt", "b .txt"])
    fn.write_dat()
    fn.body(fn.p(d))
    log_bytes = fn.log.read_bytes()
    lines = _log_lines(log_bytes)
    fn.body(fn.opt("R"))
    if not fn.wine:
        # POSIX: a log undone in full says so once, waits for no key and is
        # left as it is.
        again = fn.run(fn.opt("R"))
        assert again.status == 1
        assert fn.body(fn.opt("R")) == fn.restore_text(0, middle=(
            f'\r\nDie Umbenennungen der Logdatei "{fn.p(fn.log)}" wurden bereits '
            "rückgängig gemacht!\r\n"))
        assert fn.log.read_bytes() == log_bytes
        assert names_in(d) == ["a .txt", "b .txt"]
        return
    body = fn.body(fn.opt("R"), stdin=b"\n\n")
    middle = ""
    reason = "" if fn.wine else " (nicht gefunden)"  # POSIX tells why
    for line in reversed(lines):
        old, new = line.split("\t")
        middle += (f'\r\nDie Datei "{new}" konnte nicht in "{os.path.basename(old.replace(chr(92), "/"))}"'
                   f" rückumbenannt werden{reason}, (Taste)...")
    assert body == fn.restore_text(0, middle=middle)
    assert names_in(d) == ["a .txt", "b .txt"]


def test_run_without_renames_keeps_the_previous_log(fn):
    d = _clean_two(fn)
    before = fn.log.read_bytes()
    assert fn.body(fn.p(d)) == fn.run_text(fn.p(d, trailing=True) + "*.*", 0)
    assert fn.log.read_bytes() == before
    assert fn.body(fn.opt("R")) == fn.restore_text(2)
    assert names_in(d) == ["a😀.txt", "b .txt", "c.txt"]


def test_read_only_log_is_replaced(fn):
    fn.log.write_bytes(b"\xff\xfe" + "old\tnew\r\n".encode("utf-16-le"))
    os.chmod(fn.log, 0o444)
    d = fn.root / "d"
    make_files(d, ["q .txt"])
    fn.write_dat()
    assert fn.body(fn.p(d)) == fn.run_text(fn.p(d, trailing=True) + "*.*", 1)
    assert _log_lines(fn.log.read_bytes()) == [f'{fn.p(d / "q .txt")}\t{fn.p(d / "q.txt")}']


# Hand-written logs. {a}, {b}, ... stand for the paths of the files; the
# lines the undo passes over, with their reason.
HAND_LOGS = [
    ("utf-16-le", "{a0}\t{a1}\r\n{b0}\t{b1}\r\n", ""),
    ("utf-16-be", "{a0}\t{a1}\r\n{b0}\t{b1}\r\n", ""),
    ("utf-8-sig", "{a0}\t{a1}\n{b0}\t{b1}\n", ""),
    ("cp1252", "{u0}\t{u1}\r\n", ""),
    ("utf-8-plain", "{u0}\t{u1}\n", ""),
    ("utf-16-le", "|{a0}|||{a1}|third\r\n{b0}\t|\t{b1}\r\n", ""),
    ("utf-16-le", "  {a0} \t {a1}  \r\n\r\n{b0}\r\n{c1}\t{c1}\r\n",
     "\r\nDie Zeile 3 der Logdatei wird übergangen, da sie nur einen Pfad nennt!\r\n"),
]


@pytest.mark.parametrize("encoding, template, passed_over", HAND_LOGS)
def test_restore_from_hand_written_log(fn, encoding, template, passed_over):
    if encoding == "utf-8-plain" and fn.wine:
        pytest.skip("on Windows a log without byte-order mark is read in the ANSI code page")
    d = fn.root / "d"
    paths = {"a0": d / "a old.txt", "a1": d / "a.txt", "b0": d / "b old.txt",
             "b1": d / "b.txt", "c1": d / "c.txt", "u0": d / "Grüße alt.txt",
             "u1": d / "Grüße.txt"}
    used = {k for k in paths if "{" + k + "}" in template}
    make_files(d, [paths[k].name for k in used if k.endswith("1")])
    text = template.format(**{k: fn.p(v) for k, v in paths.items()})
    bom = {"utf-16-le": b"\xff\xfe", "utf-16-be": b"\xfe\xff"}.get(encoding, b"")
    codec = "utf-8" if encoding == "utf-8-plain" else encoding
    fn.log.write_bytes(bom + text.encode(codec))
    expected = sorted(paths[k[0] + "0"].name if (k[0] + "0") in used else paths[k].name
                      for k in used if k.endswith("1"))
    restored = sum(1 for k in used if k.endswith("0") and k[0] + "1" in used)
    assert fn.body(fn.opt("R")) == fn.restore_text(restored, middle=passed_over)
    assert names_in(d) == expected


@pytest.mark.parametrize("content", [b"", b"\xff\xfe"])
def test_empty_log(fn, content):
    fn.log.write_bytes(content)
    message = f'\r\nDie Logdatei "{fn.p(fn.log)}" ist leer!\r\n'
    assert fn.body(fn.opt("R")) == fn.restore_text(0, middle=message)


def _read_only_folder(folder):
    """A read-only tmpfs at `folder` (root writes anywhere else); None when
    this machine does not allow the mount."""
    folder.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "none", str(folder)],
                      capture_output=True).returncode != 0:
        return None
    subprocess.run(["mount", "-o", "remount,ro", str(folder)], check=True)
    return folder


# Why no lock file can be made, as POSIX and Wine tell it.
NO_LOCK_REASON = {"missing folder": {False: "nicht gefunden", True: "nicht gefunden"},
                  "name too long": {False: "Name zu lang", True: "nicht gefunden"},
                  "read-only folder": {False: "Dateisystem schreibgeschützt",
                                       True: "Zugriff verweigert"}}


@pytest.mark.parametrize("case", ["missing folder", "folder at the log path", "name too long",
                                  "read-only folder"])
def test_log_that_cannot_be_written_renames_nothing(fn, case):
    d = fn.root / "d"
    make_files(d, ["m .txt"])
    fn.write_dat()
    where = fn.root / "logs"
    if case == "missing folder":
        log = where / "x.log"
    elif case == "folder at the log path":
        log = where / "x.log"
        log.mkdir(parents=True)
    elif case == "name too long":
        log = fn.root / ("x" * 300 + ".log")
    elif _read_only_folder(where) is None:
        pytest.skip("no mount allowed here")
    else:
        log = where / "x.log"
    try:
        result = fn.run(fn.p(d), fn.opt("E:") + fn.p(log), timeout=30)
    finally:
        if case == "read-only folder":
            subprocess.run(["umount", str(where)], check=True)
    if case != "folder at the log path":
        # No lock file can be made there either: the run stops before it
        # looks at the log.
        reason = NO_LOCK_REASON[case][fn.wine]
        assert result.body == (f'Die Sperrdatei "{fn.p(log)}.lock" konnte nicht angelegt '
                               f'werden ({reason})!\r\n')
        assert result.status == 1
        assert names_in(d) == ["m .txt"]
        return
    assert result.body == (fn.settings(fn.p(d, trailing=True) + "*.*")
                           + f'Logdatei: "{fn.p(log)}"\r\n\r\n'
                           f'Die Logdatei "{fn.p(log)}" konnte nicht erstellt werden!\r\n')
    assert result.status in (0, 1)
    assert names_in(d) == ["m .txt"]
