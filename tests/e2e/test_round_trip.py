"""Every name comes back: a tree of names generated from the Unicode data is
cleaned under each rule, the log is checked against what the run did, and
/R (-r) gives back the tree it was, names as bytes, inodes and contents."""

import os
from pathlib import Path

import pytest

EMOJI_TEST = Path("/usr/share/unicode/emoji/emoji-test.txt")

# A run of 1,024 characters beyond the BMP holds every low surrogate once;
# three runs, each under another high surrogate.
LOW_HALF_RUNS = [0x1F400, 0x1D400, 0x20000]
PER_NAME = 8  # characters of a run in one name
NAME_BYTES = 255

GRIN = "\U0001F600"


def _low_half_names():
    """(folder, name): every character of each run, PER_NAME to a name, at the
    start, in the middle and at the end of the stem."""
    folders = {0x1F400: "Hälften 😀", 0x1D400: "Hälften 😀/Mathe 𝕄",
               0x20000: "Hälften 😀/CJK 𠮷"}
    out = []
    for start in LOW_HALF_RUNS:
        for first in range(0, 1024, PER_NAME):
            chars = "".join(chr(start + k) for k in range(first, first + PER_NAME))
            tag = f"h{start + first:05X}"
            places = [f"{chars} {tag}.txt", f"{tag} {chars} x.txt", f"{tag}{chars}"]
            out.append((folders[start], places[first // PER_NAME % 3]))
    return out


def _fully_qualified():
    """Every fully-qualified sequence of emoji-test.txt."""
    if not EMOJI_TEST.exists():
        pytest.skip(f"{EMOJI_TEST} is missing (Debian package unicode-data)")
    out = []
    for line in EMOJI_TEST.read_text(encoding="utf-8").splitlines():
        fields, _, rest = line.partition(";")
        if rest.split("#")[0].strip() == "fully-qualified":
            out.append("".join(chr(int(c, 16)) for c in fields.split()))
    return out


def _emoji_names(wine):
    """(folder, name): the sequences a few to a name, blank between, within
    NAME_BYTES. No Windows name holds a "*", so the Windows build leaves out
    the keycap "*"."""
    sequences = [s for s in _fully_qualified() if not (wine and "*" in s)]
    folders = ["Emoji 🎵", "Emoji 🎵/Katze 🐈"]
    out, stem = [], []

    def flush():
        tag = f"e{len(out):04d}"
        out.append((folders[len(out) % 2], f"{tag} {' '.join(stem)}.jpg"))
        stem.clear()

    for seq in sequences:
        if len((" ".join(stem + [seq]) + " e0000.jpg").encode()) > 200:
            flush()
        stem.append(seq)
    flush()
    return out


def _posix_names():
    """(folder, name as bytes): every C0 control and "|" beside the character
    whose low half looks like its escape in the log, blanks at the end (after
    such a character too), every byte that is not UTF-8 beside an emoji, and
    the escapes' code units as bytes; their folder holds a TAB, a "|" and a
    blank at its end."""
    folder = f"Steuer\t|zeichen {GRIN} ".encode()
    out = []
    for c in [*range(1, 0x20), ord("|")]:
        look_alike = chr(0x1F400 + c)
        ctrl = chr(c)
        out.append(f"c{c:02X}{ctrl}{look_alike}{ctrl}x{look_alike}.txt".encode())
    for blanks in (1, 2, 3):
        out.append(f"b{blanks} 🐠{' ' * blanks}".encode())
        out.append(f"b{blanks} {GRIN} x{' ' * blanks}".encode())
        out.append(f"b{blanks}{' ' * blanks}🐠.txt".encode())
    for b in range(0x80, 0x100):
        out.append(b"u%02X" % b + bytes([b]) + GRIN.encode() + bytes([b]) + b".txt")
    # Surrogates written as three-byte sequences (CESU-8), which are not UTF-8:
    # each escape's code unit alone, and after a high surrogate.
    for c in [*range(0x20), ord(" "), ord("|")]:
        low = chr(0xDC00 + c).encode("utf-8", "surrogatepass")
        high = "\uD83D".encode("utf-8", "surrogatepass")
        out.append(b"s%02X" % c + low + b" " + high + low + GRIN.encode() + b".txt")
    return [(folder, name) for name in out]


def _make_tree(root, wine):
    """Every generated name, each file holding its own path; how many of them
    hold a character beyond the BMP."""
    names = [(f.encode(), n.encode()) for f, n in _low_half_names() + _emoji_names(wine)]
    if not wine:
        names += _posix_names()
    root_b = os.fsencode(root)
    beyond = 0
    for folder, name in names:
        assert len(name) <= NAME_BYTES, name
        beyond += any(ord(c) > 0xFFFF for c in os.fsdecode(name))
        top = os.path.join(root_b, folder)
        os.makedirs(top, exist_ok=True)
        with open(os.path.join(top, name), "wb") as f:
            f.write(folder + b"/" + name)
    return beyond


def _snapshot(root):
    """Every entry below root by its path as bytes: (inode, content; None for a
    folder)."""
    root_b = os.fsencode(root)
    found = {}
    for top, dirs, files in os.walk(root_b):
        for name in dirs + files:
            path = os.path.join(top, name)
            rel = os.path.relpath(path, root_b)
            if name in dirs:
                found[rel] = (os.lstat(path).st_ino, None)
            else:
                with open(path, "rb") as f:
                    found[rel] = (os.fstat(f.fileno()).st_ino, f.read())
    return found


# The escapes of the POSIX log: a control character, "|" or a blank at the end
# of a path is written as U+DC00 plus its code, where no high surrogate stands
# before it.
_ESCAPES = {chr(0xDC00 + c): chr(c) for c in [*range(0x20), ord(" "), ord("|")]}


def _log_paths(fn, root):
    """The (old, new) paths of the log's lines, below root, as bytes."""
    raw = fn.log.read_bytes()
    assert raw[:2] == b"\xff\xfe", raw[:16]
    # Pairs decode to their character, so a surrogate left alone is an escape
    # or (POSIX) an undecodable byte of a name.
    text = raw[2:].decode("utf-16-le", errors="surrogatepass")
    assert text.endswith("\r\n"), text[-200:]
    prefix = fn.p(root, trailing=True)
    out = []
    for line in text[:-2].split("\r\n"):
        fields = line.split("\t")
        assert len(fields) == 2, ascii(line)
        paths = []
        for path in fields:
            if fn.wine:
                path = path.removesuffix('"')  # what keeps blanks at a path's end
            else:
                path = "".join(_ESCAPES.get(c, c) for c in path)
            assert path.startswith(prefix), (ascii(path), prefix)
            rel = path[len(prefix):]
            paths.append(rel.replace("\\", "/").encode() if fn.wine else os.fsencode(rel))
        out.append(tuple(paths))
    return out


def _replay(start, renames):
    """The inodes of `start` by path after the renames, in order; and the
    lines that named no entry of the tree as it was then."""
    tree = {path: ino for path, (ino, _) in start.items()}
    missed = []
    for old, new in renames:
        if old not in tree:
            missed.append((old, new))
            continue
        inner = [p for p in tree if p.startswith(old + b"/")]
        tree[new] = tree.pop(old)
        for p in inner:
            tree[new + p[len(old):]] = tree.pop(p)
    return tree, missed


def _show(paths, n=3):
    paths = sorted(paths)
    return f"{len(paths)}: " + ", ".join(ascii(p.decode("utf-8", "surrogateescape"))
                                        for p in paths[:n])


def _compare(before, after):
    """What differs between two snapshots, for an assertion's message; empty
    when they are equal."""
    gone = before.keys() - after.keys()
    new = after.keys() - before.keys()
    changed = [p for p in before.keys() & after.keys() if before[p] != after[p]]
    parts = []
    if gone:
        parts.append("not back " + _show(gone))
    if new:
        parts.append("left over " + _show(new))
    if changed:
        parts.append("other inode or content " + _show(changed))
    return "; ".join(parts)


# The rules of a cleaning run, each with /V: (id, Windows options, POSIX options).
RULES = [
    ("plain", [], []),
    ("all-emoji", ["/A"], ["-a"]),
    ("transliterate", ["/T"], ["-t"]),
    ("target-windows-dirs", ["/Z:windows", "/D"], ["-z", "windows", "-d"]),
]


@pytest.mark.parametrize("windows, posix", [r[1:] for r in RULES], ids=[r[0] for r in RULES])
def test_every_name_comes_back(fn, windows, posix):
    root = fn.root / "baum"
    beyond = _make_tree(root, fn.wine)
    fn.write_dat()
    start = _snapshot(root)
    options = ["/V", *windows] if fn.wine else ["-v", *posix]

    cleaned = fn.run(fn.p(root), *options)
    assert cleaned.banner_ok, cleaned.out
    after = _snapshot(root)
    renames = _log_paths(fn, root)
    # Every rule cleans what lies beyond the BMP.
    assert len(renames) >= beyond, (len(renames), beyond, cleaned.out[-2000:])
    assert cleaned.summary_count() == len(renames), cleaned.out[-2000:]
    # The log is what the run did: its lines, replayed on the tree as it was,
    # give the tree as it is.
    replayed, missed = _replay(start, renames)
    assert not missed, f"lines naming no entry {len(missed)}: {ascii(missed[:3])}"
    assert replayed == {p: ino for p, (ino, _) in after.items()}, _compare(
        {p: (i, None) for p, i in replayed.items()}, {p: (i, None) for p, (i, _) in after.items()})

    restored = fn.run(fn.opt("R"))
    assert restored.banner_ok, restored.out
    end = _snapshot(root)
    assert end == start, _compare(start, end) + "\r\n" + restored.out[-1500:]
    assert restored.summary_count() == len(renames), restored.out[-2000:]
