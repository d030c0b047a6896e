"""Black-box tests of the fnclean program, native or the Windows build under Wine.

    python3 -m pytest -q tests/e2e --fnclean=build/native/fnclean --wine=OFF
    FNCLEAN_BIN=build/win64/fnclean.exe FNCLEAN_WINE=1 python3 -m pytest -q tests/e2e

Every test copies the program into its own temporary folder, so the default
data file and log land there and never beside the build.
"""

import os
import select
import shutil
import signal
import struct
import subprocess
import time
import uuid
from dataclasses import dataclass
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
WINE_ENV = REPO / "tests" / "wine-env.sh"

DEFAULT_ALLOWED = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ÄÖÜäöüß .,-_"
DEFAULT_DAT_TEXT = '; Erlaubte Zeichen\r\nAllowedChars="' + DEFAULT_ALLOWED + '"\r\n'
DEFAULT_DAT_BYTES = b"\xff\xfe" + DEFAULT_DAT_TEXT.encode("utf-16-le")

HELP_FIRST_LINE = "Dieses Programm entfernt Surrogate- und unerwünschte Zeichen aus Dateinamen."


def pytest_addoption(parser):
    parser.addoption("--fnclean", default=os.environ.get("FNCLEAN_BIN"),
                     help="the fnclean program to test (env FNCLEAN_BIN)")
    parser.addoption("--wine", default=os.environ.get("FNCLEAN_WINE", "OFF"),
                     help="run the program under Wine: ON/OFF, TRUE/FALSE, 1/0 (env FNCLEAN_WINE)")


# Set where only some cases run: the smoke set, or a pick CTest makes
# (FNCLEAN_E2E_PICKED, with -k). A file without any of them is then skipped.
_PICKED = pytest.StashKey[bool]()


def pytest_collection_modifyitems(config, items):
    """A 32-bit Windows build gets the whole suite where this machine runs
    32-bit programs itself, and only the smoke set (test_smoke.py) under
    emulation, where every start takes seconds. FNCLEAN_E2E_SET=full or
    smoke decides instead."""
    given = config.getoption("--fnclean")
    if not given or not _truthy(config.getoption("--wine")):
        return
    binary = Path(given)
    if not binary.exists() or _pe_machine(binary) != 0x14C:
        return
    chosen = os.environ.get("FNCLEAN_E2E_SET", "")
    if not chosen:
        native = subprocess.run(["bash", "-c", f'. "{WINE_ENV}" && fnclean_32bit_native'],
                                capture_output=True, stdin=subprocess.DEVNULL, timeout=300)
        chosen = "full" if native.returncode == 0 else "smoke"
    if chosen == "full":
        return
    kept = [item for item in items if item.path.name == "test_smoke.py"]
    dropped = [item for item in items if item.path.name != "test_smoke.py"]
    config.stash[_PICKED] = True
    if dropped:
        config.hook.pytest_deselected(items=dropped)
        items[:] = kept


def pytest_sessionfinish(session, exitstatus):
    """A file run on its own (one CTest entry each) that holds none of the
    picked cases ends with 77, CTest's skip code, instead of pytest's 5 (no
    tests ran), which is a failure wherever nothing was picked."""
    picked = session.config.stash.get(_PICKED, False) or _truthy(
        os.environ.get("FNCLEAN_E2E_PICKED", ""))
    if exitstatus == pytest.ExitCode.NO_TESTS_COLLECTED and picked:
        session.exitstatus = 77


def _truthy(value):
    return str(value).strip().upper() in {"1", "ON", "TRUE", "YES", "Y"}


def _pe_machine(path):
    """The machine field of a PE file's header (0x14c i386, 0x8664 x86-64)."""
    with open(path, "rb") as f:
        head = f.read(4096)
    offset = struct.unpack_from("<I", head, 0x3C)[0]
    if head[offset:offset + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", head, offset + 4)[0]


@dataclass
class Product:
    binary: Path
    wine: bool
    env: dict
    loader: str = "wine"
    # Seconds one run may take; a 32-bit build under emulation needs minutes
    # for each start of Wine on a busy machine.
    timeout: int = 120


def _wine_environment(pe32):
    """The environment of tests/wine-env.sh for a 32-bit or a 64-bit program,
    with the Wine server of its prefix running. For a 32-bit program on a
    machine that cannot run one, nothing is started and FNCLEAN_WINE_32BIT is
    "no"."""
    env = dict(os.environ)
    # Our FNCLEAN_WINE is an on/off switch; to wine-env.sh it names the loader.
    env.pop("FNCLEAN_WINE", None)
    done = subprocess.run(
        ["bash", "-c", f'. "{WINE_ENV}" && if [ {int(pe32)} = 1 ]; then '
         '  if [ "$FNCLEAN_WINE_32BIT" = no ]; then env -0; exit 0; fi; '
         '  fnclean_use_32bit_prefix; '
         'fi && fnclean_wine_start >/dev/null 2>&1 && '
         # Wine's helper programs start with the first program; started here,
         # they hold no pipe of a test open. They are 64-bit programs.
         '"$FNCLEAN_WINE64" cmd /c exit </dev/null >/dev/null 2>&1; env -0'],
        # Making a prefix for 32-bit programs under emulation takes minutes.
        env=env, capture_output=True, timeout=1500, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        pytest.fail(f"cannot start Wine in the test prefix: {done.stderr.decode(errors='replace')}")
    result = {}
    for item in done.stdout.split(b"\0"):
        if b"=" in item:
            key, value = item.split(b"=", 1)
            result[key.decode()] = value.decode()
    return result


@pytest.fixture(scope="session")
def product(request, tmp_path_factory):
    given = request.config.getoption("--fnclean")
    if not given:
        pytest.skip("no program given: pass --fnclean=PATH or set FNCLEAN_BIN")
    binary = Path(given)
    if not binary.is_absolute():
        binary = (Path.cwd() / binary).resolve()
    if not binary.exists():
        pytest.fail(f"program {binary} does not exist")
    wine = _truthy(request.config.getoption("--wine"))
    if not wine:
        yield Product(binary, False, dict(os.environ))
        return
    pe32 = _pe_machine(binary) == 0x14C
    env = _wine_environment(pe32)
    if pe32 and env.get("FNCLEAN_WINE_32BIT") == "no":
        pytest.skip("this machine cannot run 32-bit programs (the kernel lacks 32-bit "
                    "support and no emulation is registered), so Wine cannot start a "
                    "32-bit Windows build")
    # The server of the prefix this program used (env names it).
    stop = ["bash", "-c", "wineserver -k </dev/null >/dev/null 2>&1 || true"]
    # The loader that suits the program: 64-bit programs never go through the
    # 32-bit loader.
    yield Product(binary, True, env, env["FNCLEAN_WINE"], 900 if pe32 else 120)
    # Under CTest the files run side by side on the one server of the prefix,
    # and CTest stops it after the last (wine.stop in tests/CMakeLists.txt).
    if not _truthy(os.environ.get("FNCLEAN_WINE_SHARED", "")):
        subprocess.run(stop, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


@dataclass
class Result:
    raw: bytes
    out: str
    stderr: bytes
    banner_ok: bool
    body: str  # everything after the banner and its empty line
    status: int = 0  # the exit status
    # Standard error as `out` reads standard output: where a POSIX run tells
    # of refusals, failures and warnings. The Windows program writes none.
    err: str = ""

    def summary_count(self):
        last = self.out.rstrip("\r\n").split("\r\n")[-1]
        return int(last.rsplit(" ", 1)[1].replace(".", ""))


class Runner:
    """One copy of the program in a temporary folder, and how to call it."""

    def __init__(self, product, root):
        self.product = product
        self.wine = product.wine
        self.root = root
        self.exe_name = "fnclean.exe" if self.wine else "fnclean"
        self.exe = root / self.exe_name
        shutil.copy2(product.binary, self.exe)
        self.dat = root / "fnclean.dat"
        self.log = root / "fnclean.log"
        self.env = product.env
        if not self.wine:
            # POSIX keeps them in the user's folders; each test has its own.
            config, state = root / ".config", root / ".local" / "state"
            self.env = dict(product.env, XDG_CONFIG_HOME=str(config), XDG_STATE_HOME=str(state))
            self.dat = config / "fnclean" / "fnclean.dat"
            self.log = state / "fnclean" / "fnclean.log"
            self.dat.parent.mkdir(parents=True)
            self.log.parent.mkdir(parents=True)
        self.o = "/" if self.wine else "-"
        self.sep = "\\" if self.wine else "/"
        self.encoding = "cp1252" if self.wine else "utf-8"

    def files(self):
        """Every file under the test folder, sorted."""
        return sorted(p for p in self.root.rglob("*") if p.is_file())

    # Paths and options as the program sees them.
    def p(self, path, trailing=False):
        text = str(path)
        if self.wine:
            text = "Z:" + text.replace("/", "\\")
        return text + (self.sep if trailing else "")

    @property
    def here(self):
        """The in-file of a run in the current folder: none on Windows, "." on
        POSIX, where a cleaning run names its folder."""
        return [] if self.wine else ["."]

    def opt(self, rest):
        """An option as this build spells it: "/C:x" on Windows, "-c:x" on
        POSIX, whose short options are lower case."""
        if not self.wine:
            rest = rest[:1].lower() + rest[1:]
        return self.o + rest

    def shown(self, text):
        """`text` (a name, say) as it stands in Result.out, whose native LF
        line ends are read as CR LF."""
        return text if self.wine else text.replace("\n", "\r\n")

    def write_dat(self, data=DEFAULT_DAT_BYTES, path=None):
        (path or self.dat).write_bytes(data)

    def command(self, args):
        if self.wine:
            return [self.product.loader, self.p(self.exe), *args]
        return [str(self.exe), *args]

    def _spawn(self, command, stdin, cwd, timeout):
        # Now and then Wine fails to start a program at all: exit status 1 and
        # not a byte of output. The program itself always prints something when
        # it ends with 1 (a quiet run its failure), so such a start is tried
        # again; a real fault repeats.
        for _ in range(3):
            done = subprocess.run(command, input=stdin, cwd=cwd or self.root, env=self.env,
                                  capture_output=True, timeout=timeout)
            if not (self.wine and done.returncode != 0 and not done.stdout):
                break
        return done

    def popen(self, *args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL):
        """Starts the program in the test's folder with the test's own
        environment and returns at once; output goes nowhere unless asked."""
        return subprocess.Popen(self.command(list(args)), cwd=self.root, env=self.env,
                                stdin=stdin, stdout=stdout, stderr=stderr)

    def run(self, *args, stdin=b"", cwd=None, timeout=None):
        timeout = max(timeout or 0, self.product.timeout)
        return self._result(self._spawn(self.command(list(args)), stdin, cwd, timeout))

    def run_line(self, line, stdin=b"", cwd=None, timeout=None):
        """The program with this exact command line (Windows: through a batch
        file; elsewhere the line is split like a shell would)."""
        if not self.wine:
            import shlex
            return self.run(*shlex.split(line), stdin=stdin, cwd=cwd, timeout=timeout)
        timeout = max(timeout or 0, self.product.timeout)
        bat = self.root / f"call-{uuid.uuid4().hex[:8]}.bat"
        bat.write_bytes(f'@"{self.p(self.exe)}" {line}\r\n'.encode("ascii"))
        done = self._spawn([self.product.loader, "cmd", "/c", self.p(bat)], stdin, cwd, timeout)
        bat.unlink()
        return self._result(done)

    def _result(self, done):
        # Both programs tell how the run ended (tests of that look at
        # Result.status).
        assert done.returncode in (0, 1, 2, 130), (done.returncode, done.stdout, done.stderr)

        def text(data):
            # A POSIX name that is not UTF-8 is shown with its own bytes. The
            # POSIX program ends its lines with LF (test_cmdline checks the
            # bytes); the expected texts are written with CR LF for both.
            errors = "strict" if self.wine else "surrogateescape"
            return self.shown(data.decode(self.encoding, errors=errors))

        out = text(done.stdout)
        lines = out.split("\r\n")
        banner_ok = (len(lines) >= 5 and lines[0] == ""
                     and lines[1] == f"{self.exe_name} V1.0 (D10.3)"
                     and lines[2].endswith("2025") and lines[3].startswith("    E-Mail: ")
                     and lines[4] == "")
        body = "\r\n".join(lines[5:]) if banner_ok else out
        return Result(done.stdout, out, done.stderr, banner_ok, body, done.returncode,
                      text(done.stderr))

    def trouble(self, result):
        """Where a run tells of refusals, failures and warnings: Windows among
        its console text, POSIX on standard error."""
        return result.out if self.wine else result.err

    def told(self, result):
        """The body of a run that ends with what it tells of trouble: Windows
        writes it all to the console, POSIX the trouble to standard error,
        where its standard output then holds the banner alone."""
        if self.wine:
            return result.body
        assert result.body == "", result.out
        return result.err

    def body(self, *args, **kw):
        """The output after the banner, which must be there."""
        result = self.run(*args, **kw)
        assert result.banner_ok, result.out
        return result.body

    # Expected console texts.
    def settings(self, infile, sub=False, dat=None, dirs=False):
        text = f'Indatei: "{infile}"\r\nUnterverzeichnisse: {"Ja" if sub else "Nein"}\r\n'
        if dirs:
            text += "Ordner umbenennen: Ja\r\n"
        if dat is not None:
            text += f'Datendatei: "{dat}"\r\n'
        return text

    def run_text(self, infile, count, sub=False, log=None, middle="", dat=None, load="",
                 dirs=False):
        log = log or self.p(self.log)
        # On POSIX a run that renamed nothing writes no log and says none.
        saved = f'Speichere Logdatei "{log}"...OK.\r\n' if self.wine or str(count) != "0" else ""
        return (self.settings(infile, sub, dat, dirs) + f'Logdatei: "{log}"\r\n\r\n' + load
                + f"Umbenennung läuft...{middle}\r\n" + saved
                + f"\r\nUmbenannte Dateien: {count}\r\n")

    @staticmethod
    def trouble_lines(middle):
        """The lines of standard error for the failures that stand in
        `middle` of a run's text, each after a line end."""
        assert middle == "" or middle.startswith("\r\n"), middle
        lines = [line for line in middle.split("\r\n") if line]
        return "".join(line + "\r\n" for line in lines)

    def assert_run(self, result, infile, count, middle="", **kw):
        """A cleaning run with the failure lines `middle` behind its progress
        text: Windows shows them there, POSIX on standard error, in lines of
        their own, with its standard output as without them."""
        assert result.banner_ok, result.out
        if self.wine:
            assert result.body == self.run_text(infile, count, middle=middle, **kw)
            return
        assert result.body == self.run_text(infile, count, **kw)
        assert result.err == self.trouble_lines(middle)

    def assert_restore(self, result, count, middle="", **kw):
        """An undo with the failure lines `middle`, as `assert_run`."""
        assert result.banner_ok, result.out
        if self.wine:
            assert result.body == self.restore_text(count, middle=middle, **kw)
            return
        assert result.body == self.restore_text(count, **kw)
        assert result.err == self.trouble_lines(middle)

    def restore_text(self, count, log=None, middle=""):
        log = log or self.p(self.log)
        return (f'Rücksetzen: Ja\r\nLogdatei: "{log}"\r\n\r\n'
                f"Rückumbenennung läuft...{middle}\r\n\r\nRückumbenannte Dateien: {count}\r\n")


@pytest.fixture
def fn(product, tmp_path):
    return Runner(product, tmp_path)


def make_files(folder, names):
    folder.mkdir(parents=True, exist_ok=True)
    for name in names:
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(name.encode("utf-8"))


def files_below(root):
    """Every file below root, relative to it, sorted."""
    return sorted(os.path.relpath(os.path.join(top, name), root)
                  for top, dirs, files in os.walk(root) for name in files)


def tree_below(root):
    """Every entry below root, a folder's with a trailing "/", sorted."""
    out = []
    for top, dirs, files in os.walk(root):
        rel = os.path.relpath(top, root)
        prefix = "" if rel == "." else rel + "/"
        out += [prefix + name + "/" for name in dirs] + [prefix + name for name in files]
    return sorted(out)


def logged_targets(*logs):
    """The new names the logs (UTF-16 LE with its mark, complete lines)
    record; a log that is not there records none."""
    targets = set()
    for log in logs:
        if not log.exists():
            continue
        raw = log.read_bytes()
        assert raw[:2] == b"\xff\xfe", log
        text = raw[2:].decode("utf-16-le", errors="surrogatepass")
        assert text == "" or text.endswith("\r\n"), log
        targets |= {line.split("\t")[1] for line in text.split("\r\n") if line}
    return targets


class KillDelays:
    """Delays after which a kill is meant to land inside a run of about `span`
    seconds: drawn between `low` and `high` of the span. A run found already
    over at its kill shortens the span, so that a first, timed run slowed by
    cold caches does not carry the later kills past the end of their runs."""

    def __init__(self, rng, span, low, high):
        self.rng, self.span, self.low, self.high = rng, span, low, high

    def next(self):
        return self.rng.uniform(self.low, self.high) * self.span

    def killed(self, proc):
        """After the kill of `proc`: True when it was still running."""
        proc.wait(timeout=30)
        if proc.returncode == -signal.SIGKILL:
            return True
        self.span *= 0.7
        return False


def names_in(folder):
    return sorted(os.listdir(folder))


def read_pty(master, process, timeout, answer=None):
    """What `process` wrote to the pseudo terminal `master` until it ended;
    `answer` is (prompt, keys): the keys are typed once the prompt shows, or,
    where they are a function, it is called then. The process is killed if it
    outlives `timeout` seconds, and `master` closed."""
    seen = b""
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            if answer and answer[0] in seen:
                if callable(answer[1]):
                    answer[1]()
                else:
                    os.write(master, answer[1])
                answer = None
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                seen += chunk
            elif process.poll() is not None:
                break
        else:
            raise AssertionError(f"the program did not end: {seen!r}")
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
        os.close(master)
    return seen


class Tty:
    """The program in a tmux pane of its own server, typed at like a user."""

    def __init__(self, runner):
        self.runner = runner
        self.socket = f"fnclean-e2e-{os.getpid()}-{uuid.uuid4().hex[:8]}"
        self.started = False

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, *args], env=self.runner.env,
                              capture_output=True, timeout=60, check=check,
                              stdin=subprocess.DEVNULL)

    def start(self, *args, rows=25, cols=80, cwd=None):
        import shlex
        script = self.runner.root / f"tty-{uuid.uuid4().hex[:8]}.sh"
        command = " ".join(shlex.quote(a) for a in self.runner.command(list(args)))
        script.write_text(f"cd {shlex.quote(str(cwd or self.runner.root))}\n"
                          f"{command}\necho \"__END__$?\"\nsleep 120\n")
        self.tmux("new-session", "-d", "-s", "t", "-x", str(cols), "-y", str(rows),
                  f"bash {shlex.quote(str(script))}")
        self.started = True

    def screen(self):
        return self.tmux("capture-pane", "-p", "-J", "-S", "-500", "-t", "t").stdout.decode(
            "utf-8", errors="replace")

    def wait_for(self, text, timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.1)
        raise AssertionError(f"{text!r} did not appear; screen:\n{self.screen()}")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def close(self):
        if self.started:
            self.tmux("kill-server", check=False)
            socket = Path(f"/tmp/tmux-{os.getuid()}") / self.socket
            socket.unlink(missing_ok=True)


@pytest.fixture
def tty(fn):
    if shutil.which("tmux") is None:
        pytest.skip("tmux is not installed")
    session = Tty(fn)
    yield session
    session.close()
