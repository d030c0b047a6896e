"""The shell completions of the build (share/completions beside the program):
each loads in its shell and offers every option the help names, the targets
the program knows, the runs of the history and file names."""
import re
import shutil
import subprocess

import pytest

RUNS = [str(n) for n in range(10)]
FILES = ["alpha.dat", "alpine.log"]


@pytest.fixture
def native(product):
    if product.wine:
        pytest.skip("the completions are those of the POSIX program")
    return product


@pytest.fixture
def folder(native, tmp_path):
    """The build's completions, and a folder with a few files to complete."""
    share = native.binary.parent / "share" / "completions"
    assert share.is_dir(), f"{share} was not written by the build"
    work = tmp_path / "work"
    work.mkdir()
    for name in FILES + ["-x"]:
        (work / name).write_bytes(b"")
    return share, work


def run_program(native, *args):
    """What the program says, on both streams (a refusal stands on standard
    error)."""
    done = subprocess.run([str(native.binary), *args], capture_output=True,
                          stdin=subprocess.DEVNULL, env=native.env, timeout=60)
    return (done.stdout + done.stderr).decode("utf-8")


@pytest.fixture
def options(native):
    """Every option the POSIX help names, and "--"."""
    text = run_program(native, "-h")
    found = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*[a-z]|-[a-zA-Z?])(?![a-zA-Z])", text))
    assert {"-c", "--legacy", "--history", "-V", "-?"} <= found, text
    return found | {"--"}


@pytest.fixture
def targets(native):
    """The targets the program knows, from its refusal of an unknown one."""
    text = run_program(native, "-z", "nirgends", ".")
    listed = re.search(r"Ziele: ([a-z, ]+)\.", text)
    assert listed, text
    return listed.group(1).split(", ")


def shell(args, cwd):
    proc = subprocess.run(args, capture_output=True, cwd=cwd, timeout=60,
                          stdin=subprocess.DEVNULL)
    assert proc.returncode == 0, proc.stderr.decode()
    return proc.stdout.decode("utf-8")


def need(program):
    if shutil.which(program) is None:
        pytest.fail(f"{program} is not installed (./dev test installs it)")


# What is typed, and what is offered: the options, the options that begin
# with "--", the targets, the runs, the files (or, where no shell can tell,
# the files and "-x").
CASES = [
    ("fnclean -", "options"),
    ("fnclean --", "long"),
    ("fnclean -z ", "targets"),
    ("fnclean --target=", "targets"),
    ("fnclean -r ", "runs"),
    ("fnclean --restore=", "runs"),
    ("fnclean -e al", "files"),
    ("fnclean --log=al", "files"),
    ("fnclean -c:al", "files"),
    ("fnclean al", "files"),
    ("fnclean -v -- -", "dash files"),
]


def wanted(kind, options, targets):
    return {
        "options": options,
        "long": {o for o in options if o.startswith("--")},
        "targets": set(targets),
        "runs": set(RUNS),
        "files": set(FILES),
        "dash files": {"-x"},
    }[kind]


def test_bash_offers_every_option_and_value(folder, options, targets):
    need("bash")
    share, work = folder
    script = share / "bash" / "fnclean"
    loaded = shell(["bash", "-c", f'source "{script}"; complete -p fnclean'], work)
    assert "-F _fnclean" in loaded, loaded
    for line, kind in CASES:
        # bash hands the function the line up to the cursor; the word it
        # replaces starts behind the last ":" or "=", so the offer holds
        # what follows them.
        out = shell(["bash", "-c",
                     'source "$1"; COMP_LINE=$2; COMP_POINT=${#2}; _fnclean; '
                     'printf "%s\\n" "${COMPREPLY[@]}"', "_", str(script), line], work)
        offered = {w for w in out.splitlines() if w}
        assert offered == wanted(kind, options, targets), (line, offered)


def test_zsh_finds_the_completion_and_offers_every_option(folder, options, targets):
    need("zsh")
    share, work = folder
    zsh_dir = share / "zsh"
    dump = work.parent / "zcompdump"
    found = shell(["zsh", "-f", "-c",
                   f'fpath=("{zsh_dir}" $fpath); autoload -U compinit; compinit -u -d "{dump}"; '
                   'print -r -- $_comps[fnclean]'], work)
    assert found.strip() == "_fnclean", found
    # The completion function itself, with zsh's completion builtins standing
    # in: compadd prints the words it is given that match the word typed
    # ($PREFIX), compset takes the option off the word, _files lists files.
    stubs = ('compadd() { local i=${@[(i)--]}; print -rl -- ${(M)@[i+1,-1]:#${(b)PREFIX}*} }; '
             'compset() { PREFIX=${PREFIX##*[:=]} }; _files() { print -rl -- ${(b)PREFIX}*(N) }; '
             '_message() { }; ')
    for line, kind in CASES:
        words = line.split(" ")
        quoted = " ".join("'" + w + "'" for w in words)
        out = shell(["zsh", "-f", "-c",
                     stubs + f"words=({quoted}); CURRENT=${{#words}}; PREFIX=$words[CURRENT]; "
                     f"source '{zsh_dir}/_fnclean'"],
                    work)
        offered = {w for w in out.splitlines() if w}
        expected = wanted(kind, options, targets)
        assert offered == expected, (line, offered)


def test_fish_offers_every_option_and_value(folder, options, targets):
    need("fish")
    share, work = folder
    script = share / "fish" / "fnclean.fish"
    for line, kind in CASES:
        if ":" in line or kind == "dash files":
            continue  # fish knows no "-c:FILE" and no "--"
        out = shell(["fish", "--no-config", "-c", f"source '{script}'; complete -C '{line}'"], work)
        offered = {w.split("\t")[0] for w in out.splitlines() if w}
        word = line.split(" ")[-1]
        # fish offers the whole word: "--target=windows".
        prefix = word if word.endswith("=") else re.sub(r"[^=]*$", "", word)
        offered = {w[len(prefix):] if w.startswith(prefix) else w for w in offered}
        expected = wanted(kind, options, targets)
        if kind == "options":
            # fish offers the files too where an option may stand.
            offered = {w for w in offered if w.startswith("-") and w != "-x"}
            expected = expected - {"--"}
        if kind == "long":
            expected = expected - {"--"}
        assert offered == expected, (line, offered)
