"""The report for scripts (--json, /O:): one JSON object a line that a script
can read back exactly, whatever the names hold."""

import base64
import json
import os

import pytest

from conftest import make_files

GRIN = "\U0001F600"


@pytest.fixture
def posix(fn):
    if fn.wine:
        pytest.skip("POSIX names and --json")
    return fn


def _entries(text):
    """The report's lines as objects, the summary last; every line is one
    whole object."""
    assert text.endswith("\n"), text
    lines = text[:-1].split("\n")
    objects = [json.loads(line) for line in lines]
    assert all(isinstance(o, dict) for o in objects)
    assert objects[-1]["action"] == "summary", objects[-1]
    assert all(o["action"] != "summary" for o in objects[:-1])
    return objects[:-1], objects[-1]


def _path(entry, key):
    """A path of an entry as the bytes the file system holds: from its
    Base64 where the string could not carry it."""
    if key + "_bytes" in entry:
        raw = base64.b64decode(entry[key + "_bytes"], validate=True)
        # The string shows what it can: each byte that is not UTF-8 as U+FFFD.
        shown = "".join("\ufffd" if 0xDC80 <= ord(c) <= 0xDCFF else c
                        for c in raw.decode("utf-8", errors="surrogateescape"))
        assert shown == entry[key], entry
        assert shown != raw.decode("utf-8", errors="surrogateescape"), entry
        return raw
    raw = entry[key].encode("utf-8")
    return raw


def _listing(root):
    """Every entry below root, as full paths in bytes, folders marked."""
    out = set()
    for top, dirs, files in os.walk(os.fsencode(root)):
        out |= {(os.path.join(top, name), True) for name in dirs}
        out |= {(os.path.join(top, name), False) for name in files}
    return out


def _apply(listing, renames):
    """`listing` after the renames in their order: a folder takes what lies
    below it along."""
    paths = dict(listing)
    for old, new, folder in renames:
        assert old in paths and new not in paths, (old, new)
        assert paths[old] == folder, old
        moved = {p: d for p, d in paths.items() if p == old or p.startswith(old + b"/")}
        for p in moved:
            del paths[p]
        for p, d in moved.items():
            paths[new + p[len(old):]] = d
    return set(paths.items())


# Names a text report could not carry: quotes, the preview's arrow, line
# breaks, TAB, backslashes, bytes that are not UTF-8, and emoji everywhere.
HOSTILE = [
    f'say "hi"{GRIN}.txt',
    f"a -> b{GRIN}.txt",
    f'"x" -> "y"{GRIN}',
    f"line\nbreak{GRIN}.txt",
    f"cr\r{GRIN}.txt",
    f"tab\there{GRIN}.txt",
    f"back\\slash{GRIN}.txt",
    f"{GRIN}",
    f"👨‍👩‍👧 family.txt",
    "plain.txt",
]
BAD_BYTES = [b"caf\xe9" + GRIN.encode() + b".txt", b"\xff\xfe" + GRIN.encode(),
             b"half\xf0\x9f\x98" + GRIN.encode() + b".txt"]


def _hostile_tree(root):
    d = root / "d"
    for folder in ["", f"sub {GRIN}/", f'sub {GRIN}/"deep" -> {GRIN}/', f"tab\t{GRIN}/"]:
        make_files(d / folder, HOSTILE)
        for raw in BAD_BYTES:
            with open(os.fsencode(d / folder) + b"/" + raw, "wb") as f:
                f.write(raw)
    bad_folder = os.fsencode(d) + b"/dir\xe9" + GRIN.encode()
    os.mkdir(bad_folder)
    with open(bad_folder + b"/x" + GRIN.encode(), "wb") as f:
        f.write(b"x")
    return d


@pytest.mark.parametrize("jobs", ["1", "4"])
def test_report_rebuilds_every_rename_of_hostile_names(posix, jobs):
    fn = posix
    d = _hostile_tree(fn.root)
    before = _listing(d)
    preview = fn.run("--json", "-n", "-v", "-d", "-j", jobs, str(d))
    assert preview.status == 0, preview.err
    assert _listing(d) == before
    planned, summary = _entries(preview.raw.decode())
    assert {e["action"] for e in planned} == {"preview"}
    assert summary["previewed"] == len(planned) and summary["log"] is None
    # Standard output holds the report alone; the text went to standard error.
    assert "Umzubenennende Dateien:" in preview.err

    done = fn.run("--json", "-v", "-d", "-j", jobs, str(d))
    assert done.status == 0, done.err
    entries, summary = _entries(done.raw.decode())
    assert {e["action"] for e in entries} == {"rename"}
    renames = [(_path(e, "old"), _path(e, "new"), e["kind"] == "folder") for e in entries]
    # Every rename of the tree, rebuilt from the report alone, gives the tree.
    assert _apply(before, renames) == _listing(d)
    assert len(renames) == sum(1 for p, _ in before if b"\xf0" in os.path.basename(p))
    # The preview foretold exactly these renames.
    assert sorted(renames) == sorted((_path(e, "old"), _path(e, "new"), e["kind"] == "folder")
                                     for e in planned)
    assert summary == {"action": "summary", "renamed": len(renames), "previewed": 0,
                       "restored": 0, "skipped": 0, "failed": 0, "exit": 0,
                       "log": str(fn.log)}
    assert "Umbenannte Dateien:" in done.err
    # A name that is UTF-8 comes as it is, without bytes beside it.
    quoted = [e for e in entries if e["old"].endswith(f'say "hi"{GRIN}.txt')]
    assert len(quoted) == 4 and all("old_bytes" not in e for e in quoted)

    # The undo tells of each line it renamed back: the reverse of the run.
    undo = fn.run("--json", "-r", "-j", jobs)
    assert undo.status == 0, undo.err
    restored, summary = _entries(undo.raw.decode())
    assert {e["action"] for e in restored} == {"restore"}
    assert sorted((_path(e, "new"), _path(e, "old")) for e in restored) == \
        sorted((old, new) for old, new, _ in renames)
    assert summary["restored"] == len(renames) and summary["log"] == str(fn.log)
    assert _listing(d) == before


def test_report_file_keeps_the_console_text_and_skips_itself(posix):
    fn = posix
    d = fn.root / "d"
    make_files(d, [f"a{GRIN}.txt", "b.txt"])
    (d / "a.txt").mkdir()  # the clean name is a folder's: the rename fails
    make_files(d, [f"c{GRIN}.txt"])
    report = d / f"r{GRIN}.jsonl"
    plain = fn.run(str(d), stdin=b"")
    assert fn.run("-r").status == 0
    result = fn.run(f"--json={report}", str(d), stdin=b"")
    # The console text is what it is without the report.
    assert (result.out, result.err) == (plain.out, plain.err)
    assert result.status == 1
    entries, summary = _entries(report.read_text(encoding="utf-8"))
    by_action = {}
    for e in entries:
        by_action.setdefault(e["action"], []).append(e)
    assert by_action["rename"] == [{"action": "rename", "old": f"{d}/c{GRIN}.txt",
                                    "new": f"{d}/c.txt", "kind": "file"}]
    assert by_action["fail"] == [{"action": "fail", "old": f"{d}/a{GRIN}.txt",
                                  "new": f"{d}/a.txt", "kind": "file",
                                  "reason": "Name schon vergeben"}]
    # The report is one of the program's own files: never renamed.
    assert by_action["skip"] == [{"action": "skip", "old": str(report), "kind": "file",
                                  "reason": "own-file"}]
    assert summary == {"action": "summary", "renamed": 1, "previewed": 0, "restored": 0,
                       "skipped": 1, "failed": 1, "exit": 1, "log": str(fn.log)}
    assert sorted(os.listdir(d)) == sorted(["a.txt", f"a{GRIN}.txt", "b.txt", "c.txt",
                                            report.name])


def test_refused_command_line_still_ends_its_report(posix):
    fn = posix
    result = fn.run("--json", "-x", ".")
    assert result.status == 2
    assert result.raw.decode() == (
        '{"action":"summary","renamed":0,"previewed":0,"restored":0,"skipped":0,"failed":0,'
        '"exit":2,"log":null}\n')
    assert 'Der Parameter "-x" existiert nicht!' in result.err
    # A report is never written over one of the program's own files.
    fn.log.write_bytes(b"\xff\xfe")
    result = fn.run(f"--json={fn.log}", ".")
    assert result.status == 1
    assert result.err.endswith(f'Der Bericht "{fn.log}" konnte nicht erstellt werden!\r\n')
    assert fn.log.read_bytes() == b"\xff\xfe"
    # Nor where the command line is refused: the own files are known then too.
    for own in (fn.log, fn.dat):
        own.write_bytes(b"\xff\xfe")
        result = fn.run(f"--json={own}", "-x", ".")
        assert result.status == 2
        assert result.err.endswith(f'Der Bericht "{own}" konnte nicht erstellt werden!\r\n')
        assert own.read_bytes() == b"\xff\xfe"


def test_report_file_on_both_systems(fn):
    """/O:Datei on Windows, --json=FILE on POSIX: the same lines in UTF-8,
    and the console text stays as it is."""
    d = fn.root / "d"
    make_files(d, [f"Urlaub{GRIN}.jpg", "Müller.txt"])
    fn.write_dat()
    report = fn.root / "bericht.jsonl"
    option = fn.opt("O:") + fn.p(report) if fn.wine else f"--json={fn.p(report)}"
    result = fn.run(fn.p(d), option)
    fn.assert_run(result, fn.p(d, trailing=True) + "*.*", 1)
    entries, summary = _entries(report.read_bytes().decode("utf-8"))
    assert entries == [{"action": "rename", "old": fn.p(d / f"Urlaub{GRIN}.jpg"),
                        "new": fn.p(d / "Urlaub.jpg"), "kind": "file"}]
    assert summary == {"action": "summary", "renamed": 1, "previewed": 0, "restored": 0,
                       "skipped": 0, "failed": 0, "exit": 0, "log": fn.p(fn.log)}
    undo_report = fn.root / "undo.jsonl"
    option = fn.opt("O:") + fn.p(undo_report) if fn.wine else f"--json={fn.p(undo_report)}"
    undo = fn.run(fn.opt("R"), option)
    fn.assert_restore(undo, 1)
    entries, summary = _entries(undo_report.read_bytes().decode("utf-8"))
    assert entries == [{"action": "restore", "old": fn.p(d / "Urlaub.jpg"),
                        "new": fn.p(d / f"Urlaub{GRIN}.jpg"), "kind": "file"}]
    assert summary["restored"] == 1
    assert sorted(os.listdir(d)) == sorted([f"Urlaub{GRIN}.jpg", "Müller.txt"])
