"""One worker and four walk a tree alike: the same names, the same log lines
(one worker's depth first, the renames of one folder in one order either
way), the same refusals and the same exit status; the default walk is the
walk of one worker, to the byte."""

import os
import shutil

import pytest

from conftest import make_files, tree_below

G, B = "😀", "😁"

# Nested folders, names that clean to one name, folders with emoji, blanks
# and dots at the end, a mask of one name.
TREES = {
    "nested": ([f"a{G}.txt", "b.txt", f"sub{G}/x.txt", f"sub{G}/y{G}.txt",
                f"sub{G}/deep/z{G}.txt", f"sub{G}/deep/q{G}/w{G}.md", f"plain/p{G}.txt",
                f"plain/inner{B}/r{G}", f"aa/bb{G}/cc{G}/dd{G}.txt"], "*"),
    "clashes": ([f"x{G}.txt", "x.txt", "x_1.txt", f"x{B}.txt", f"x{G}{B}.txt", "G/g",
                 f"G{G}/x{G}.txt", f"G{G}/x.txt", f"G{B}/h", "G_1/i", f"G{G}{B}/x{B}.txt",
                 f"{G}.txt", "_.txt"], "*"),
    "emoji folders": ([f"{G}/{G}.txt", f"{G}/{B}/{G}{B}.txt", f"a{G}b/c{G}/d.txt",
                       f"a{G}b/c{B}/e{G}.txt", f"f{G} /g{G}.txt", f"Ordner{G}.d/h"], "*"),
    "one name": ([f"n{G}.txt", f"one/n{G}.txt", f"two{G}/n{G}.txt", f"three{G}/o{G}.txt",
                  f"four{G}/five{G}/n{G}.txt", f"four{G}/six{G}/s", f"n{G}.txt.bak"], f"n{G}.txt"),
    # Paths too long for Windows below the start folder.
    "long": ([("L" * 60 + f"{i}{G}/") * (i + 1) + f"f{G}.txt" for i in range(5)], "*"),
}
OPTIONS = [["V"], ["V", "D"], ["V", "D", "Z:windows"]]


def _depth_first(folder, folders):
    """The paths a walk of one worker renames below `folder`, in its order,
    where every name with an emoji and no other is renamed: the files of a
    folder in listing order, then each subfolder's tree and (with `folders`)
    the subfolder itself."""
    entries = list(os.scandir(folder))
    out = [e.path for e in entries if not e.is_dir() and (G in e.name or B in e.name)]
    for e in entries:
        if e.is_dir():
            out += _depth_first(e.path, folders)
            if folders and (G in e.name or B in e.name):
                out.append(e.path)
    return out


def _walk(fn, d, names, mask, options, jobs, expected=None):
    """One run on a fresh copy of the tree: its status, console text, the
    tree it leaves and the lines of its log. `expected` receives the paths a
    walk of one renames, from the listings before the run."""
    if d.exists():
        shutil.rmtree(d)
    make_files(d, names)
    if expected is not None:
        expected += _depth_first(d, "D" in options)
    for sibling in fn.log.parent.glob(fn.log.name + "*"):
        sibling.unlink()
    args = [fn.p(d, trailing=True) + mask] + [fn.opt(option) for option in options]
    if jobs:
        args.append(fn.opt(f"J:{jobs}") if fn.wine else f"-j{jobs}")
    result = fn.run(*args)
    lines = fn.log.read_bytes().decode("utf-16", "surrogatepass").split("\r\n")[:-1] if fn.log.exists() else []
    return result.status, result.out, result.err, tree_below(d), lines


def _old(line):
    return line.split("\t")[0]


def _folder(line, sep):
    return _old(line).rsplit(sep, 1)[0]


def _told(result):
    """The lines of the console that tell of a path or a rename refused."""
    return sorted(x for x in (result[1] + result[2]).replace("\r\n", "\n").split("\n")
                  if x.startswith(("Der Pfad", "Die Datei")))


@pytest.mark.parametrize("tree", TREES)
def test_jobs_one_and_four_walk_alike(fn, tree):
    names, mask = TREES[tree]
    if fn.wine:
        names = [n.replace("f" + G + " /", "f" + G + "/") for n in names]
    fn.write_dat()
    d = fn.root / "d"
    for options in OPTIONS:
        expected = []
        one = _walk(fn, d, names, mask, options, None, expected)
        assert _walk(fn, d, names, mask, options, 1) == one, options
        status, out, err, after, lines = one
        assert lines, (options, out)
        if tree in ("nested", "emoji folders") and "Z:windows" not in options and not fn.wine:
            # A POSIX log keeps a blank at the end of a name as an escape.
            assert [_old(line).replace("\udc20", " ") for line in lines] == expected, options
        # Depth first: the lines of each folder's tree stand together.
        folders = {_old(line)[:i] for line in lines for i, c in enumerate(_old(line)) if c == fn.sep}
        for folder in folders:
            below = [i for i, line in enumerate(lines) if _old(line).startswith(folder + fn.sep)]
            assert below == list(range(below[0], below[-1] + 1)), (folder, lines)
        four = _walk(fn, d, names, mask, options, 4)
        assert (four[0], four[3]) == (status, after), options
        assert sorted(four[4]) == sorted(lines), options
        for folder in {_folder(line, fn.sep) for line in lines}:
            assert ([x for x in four[4] if _folder(x, fn.sep) == folder]
                    == [x for x in lines if _folder(x, fn.sep) == folder]), (options, folder)
        # A folder is renamed after every rename below it.
        for i, line in enumerate(four[4]):
            inside = _old(line) + fn.sep
            assert not any(x.startswith(inside) for x in four[4][i + 1:]), four[4]
        assert _told(four) == _told(one), options
    if tree == "long":
        assert any(x.startswith("Der Pfad") for x in _told(one)), one[1]
