"""Where cleaned names collide: free numbered names, own files, long names and deep trees."""

import os

import pytest

from conftest import make_files, names_in


@pytest.mark.parametrize("before, after", [
    # Gaps in the numbers and names made earlier in the same run.
    (["a😀.txt", "a😁.txt", "a😂.txt", "a.txt", "a_2.txt"],
     ["a.txt", "a_1.txt", "a_2.txt", "a_3.txt", "a_4.txt"]),
    ([f"{chr(0x1F600 + i)}.txt" for i in range(40)],
     ["_.txt"] + [f"__{i}.txt" for i in range(1, 40)]),
])
def test_free_numbered_names(fn, before, after):
    d = fn.root / "d"
    make_files(d, before)
    fn.write_dat()
    assert fn.run(fn.p(d)).banner_ok
    assert names_in(d) == sorted(after)


@pytest.mark.parametrize("folder, log", [("", None), ("d", "d/Umbenannt.txt")])
def test_the_log_is_never_a_target(fn, folder, log):
    # The log does not exist yet; a file beside it would clean to its name.
    # The default log's own folder is where the program keeps it.
    d = fn.log.parent if not folder and not log else fn.root / folder
    log_path = fn.root / log if log else fn.log
    stem, ext = os.path.splitext(log_path.name)
    make_files(d, [f"{stem}😀{ext}", f"{stem}😁{ext}"])
    fn.write_dat()
    args = [fn.p(d, trailing=True) + "*.*"] + ([fn.opt("E:" + log.replace("/", fn.sep))] if log else [])
    result = fn.run(*args)
    assert result.banner_ok, result.out
    assert {f"{stem}_1{ext}", f"{stem}_2{ext}", log_path.name} <= set(names_in(d))
    lines = log_path.read_bytes().decode("utf-16").split("\r\n")
    assert [line.rsplit(fn.sep, 1)[1] for line in lines if line] == [f"{stem}_1{ext}",
                                                                      f"{stem}_2{ext}"]


def test_a_name_at_the_length_limit_takes_a_suffix(fn):
    # "(" is not allowed by the data file: 255 units become 254, and with
    # "_1" the stem gives up two characters.
    d = fn.root / "d"
    name = "a" * 250 + "(.txt"
    make_files(d, [name, "a" * 250 + ".txt"])
    fn.write_dat()
    result = fn.run(fn.p(d), fn.opt("C"))
    assert result.banner_ok, result.out
    assert names_in(d) == sorted(["a" * 250 + ".txt", "a" * 249 + "_1.txt"])
    if not fn.wine:
        # Two bytes per "ä": the stem loses one whole character, never a byte.
        make_files(d, ["ä" * 125 + "(.txt", "ä" * 125 + ".txt"])
        assert fn.run(fn.p(d), fn.opt("c")).banner_ok
        assert "ä" * 124 + "_1.txt" in names_in(d)


def test_a_tree_deeper_than_path_max_is_cleaned_and_restored(fn):
    if fn.wine:
        pytest.skip("the depth limit of POSIX paths")
    top = fn.root / "t"
    top.mkdir()
    fd = os.open(top, os.O_RDONLY)
    depth = 0
    part = "d" * 200
    try:
        for depth in range(1, 31):  # 30 x 201 bytes, past PATH_MAX (4096)
            os.mkdir(part, dir_fd=fd)
            sub = os.open(part, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = sub
            if depth in (10, 30):
                for name in ("x😀.txt", "x.txt"):
                    os.close(os.open(name, os.O_CREAT | os.O_WRONLY, dir_fd=fd))
    finally:
        os.close(fd)
    fn.write_dat()
    result = fn.run(fn.p(top), fn.opt("v"))
    assert result.banner_ok, result.out
    assert result.summary_count() == 2
    deep = os.path.join(str(top), *([part] * 30))
    assert len(deep) > 4096
    log = fn.log.read_bytes().decode("utf-16")
    assert deep + "/x😀.txt\t" + deep + "/x_1.txt" in log

    def names_at(depth):
        fd = os.open(top, os.O_RDONLY)
        try:
            for _ in range(depth):
                sub = os.open(part, os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                fd = sub
            return sorted(os.listdir(fd))
        finally:
            os.close(fd)

    assert names_at(30) == ["x.txt", "x_1.txt"]
    result = fn.run(fn.opt("r"))
    assert result.banner_ok, result.out
    assert result.summary_count() == 2
    assert names_at(30) == ["x.txt", "x😀.txt"]
    assert names_at(10) == sorted(["x.txt", "x😀.txt", part])
