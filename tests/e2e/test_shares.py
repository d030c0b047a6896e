"""On real network clients over loopback, each started by the test: sshd and
sshfs, smbd and smbnetfs, both servers on 127.0.0.1 at a free port, with keys,
passwords and configuration in the test's own folder. Names are cleaned with
their collisions, a name someone else took on the server is never
overwritten, undo gives the tree back exactly, and a folder the server
refuses is told of file by file at once, with the reason."""

import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from conftest import make_files

# The server's own user: the servers run as root, which no folder's mode
# stops, so they serve as this user, who may only read a folder of root's.
USER = "daemon"
START_TIMEOUT = 20


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait(test, what, log=None, timeout=START_TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if test():
            return
        time.sleep(0.1)
    raise TimeoutError(what + (": " + log() if log else ""))


def _listening(port):
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


class Stack:
    """A server and its FUSE client, each a process group of its own, torn
    down in the reverse order whatever happened."""

    def __init__(self, root):
        self.root = root
        self.backing = root / "srv"
        self.mnt = root / "mnt"
        self.groups = []  # started processes, newest last
        self.backing.mkdir()
        self.mnt.mkdir()
        os.chown(self.backing, pwd.getpwnam(USER).pw_uid, -1)

    def start(self, command, log, env=None):
        out = open(self.root / log, "wb")
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT, env=env, start_new_session=True)
        out.close()
        self.groups.append(process)
        return process

    def log(self, name):
        return (self.root / name).read_text(errors="replace")

    def requests(self):
        """How many requests the server has been sent so far."""
        return self.count()

    def mounted(self):
        return os.path.ismount(self.mnt)

    def stop(self):
        if self.mounted():
            subprocess.run(["fusermount3", "-u", str(self.mnt)], capture_output=True, timeout=30)
            if self.mounted():
                subprocess.run(["umount", "-l", str(self.mnt)], capture_output=True, timeout=30)
        for process in reversed(self.groups):
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(process.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    process.wait(timeout=5)
                    break
                except subprocess.TimeoutExpired:
                    continue

    def own(self, folder):
        """Hands every entry below `folder` of the backing tree to the user."""
        uid = pwd.getpwnam(USER).pw_uid
        for top, dirs, files in os.walk(folder):
            for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                os.chown(name, uid, -1)


def _sshfs(root):
    stack = Stack(root)
    port = _free_port()
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(root / "hostkey")],
                   check=True, timeout=60)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(root / "id")],
                   check=True, timeout=60)
    shutil.copy(root / "id.pub", root / "authorized_keys")
    (root / "sshd_config").write_text(f"""\
Port {port}
ListenAddress 127.0.0.1
HostKey {root}/hostkey
PidFile none
AuthorizedKeysFile {root}/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin no
AllowUsers {USER}
UseDNS no
Subsystem sftp internal-sftp
""")
    (root / "ssh_config").write_text("")  # no user's or system's settings
    Path("/run/sshd").mkdir(exist_ok=True)  # sshd's privilege separation folder
    try:
        stack.start(["/usr/sbin/sshd", "-D", "-e", "-f", str(root / "sshd_config")], "sshd.log")
        _wait(lambda: _listening(port), "sshd", lambda: stack.log("sshd.log"))
        stack.start(["sshfs", "-f", f"{USER}@127.0.0.1:{stack.backing}", str(stack.mnt),
                     "-p", str(port), "-o", f"IdentityFile={root}/id", "-o", "BatchMode=yes",
                     "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                     "-o", f"ssh_command=ssh -F {root}/ssh_config", "-o", "sshfs_debug"],
                    "sshfs.log")
        _wait(stack.mounted, "sshfs", lambda: stack.log("sshfs.log"))
    except BaseException:
        stack.stop()
        raise
    stack.share = stack.mnt

    def count():
        # sshfs_debug writes a line "[ID] NAME ..." for every request it sends.
        time.sleep(0.3)
        return sum(1 for line in stack.log("sshfs.log").splitlines()
                   if line.startswith("[") and line[1:6].isdigit() and line.split()[1].isupper())
    stack.count = count
    return stack


def _smbnetfs(root):
    stack = Stack(root)
    port = _free_port()
    for sub in ("private", "lock", "state", "cache", "run", "ncalrpc", "log", "home/.smb"):
        (root / sub).mkdir(parents=True)
    conf = root / "smb.conf"
    conf.write_text(f"""\
[global]
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = {port}
  disable netbios = yes
  passdb backend = tdbsam:{root}/private/passdb.tdb
  private dir = {root}/private
  lock directory = {root}/lock
  state directory = {root}/state
  cache directory = {root}/cache
  pid directory = {root}/run
  ncalrpc dir = {root}/ncalrpc
  log file = {root}/log/%m.log
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  smbd profiling level = count
[share]
  path = {stack.backing}
  read only = no
  force user = {USER}
""")
    home = root / "home"
    (home / ".smb" / "smbnetfs.conf").write_text(f"""\
smb_query_browsers "false"
show_$_shares "false"
log_file "{root}/smbnetfs.log"
auth "127.0.0.1" "root" "pw"
""")
    (home / ".smb" / "smb.conf").write_text(
        "[global]\n  client min protocol = SMB2\n  client max protocol = SMB3\n")
    for name in ("smbnetfs.conf", "smb.conf"):
        os.chmod(home / ".smb" / name, 0o600)
    try:
        # The client logs in as root; the share serves as the server's user.
        subprocess.run(["smbpasswd", "-c", str(conf), "-s", "-a", "root"], input=b"pw\npw\n",
                       check=True, capture_output=True, timeout=60)
        stack.start(["smbd", "-F", "--no-process-group", "--debug-stdout", "-s", str(conf)],
                    "smbd.log")
        _wait(lambda: _listening(port), "smbd", lambda: stack.log("smbd.log"))
        stack.start(["smbnetfs", str(stack.mnt), "-f", "-o",
                     f"config={home}/.smb/smbnetfs.conf"], "smbnetfs.log.out",
                    env=dict(os.environ, HOME=str(home)))
        _wait(stack.mounted, "smbnetfs", lambda: stack.log("smbnetfs.log.out"))
        # libsmbclient takes a port after the server's name.
        stack.share = stack.mnt / f"127.0.0.1:{port}" / "share"
        _wait(lambda: stack.share.is_dir(), "the share through smbnetfs")
    except BaseException:
        stack.stop()
        raise

    def snapshot():
        out = subprocess.run(["smbstatus", "-s", str(conf), "--profile"], capture_output=True,
                             text=True, timeout=60).stdout
        return sum(int(line.split()[1]) for line in out.splitlines()
                   if line.startswith("smb2_") and line.split()[0].endswith("_count:"))

    def count():
        # Each smbd adds its counts to the shared ones now and then: read
        # until they stand still for a second.
        last, end = snapshot(), time.monotonic() + 15
        while time.monotonic() < end:
            time.sleep(1.0)
            now = snapshot()
            if now == last:
                break
            last = now
        return last
    stack.count = count
    return stack


CLIENTS = {
    "sshfs": (_sshfs, ["/usr/sbin/sshd", "sshfs", "ssh-keygen"], "openssh-server sshfs"),
    "smbnetfs": (_smbnetfs, ["smbd", "smbnetfs", "smbpasswd"], "samba smbnetfs"),
}


@pytest.fixture(params=sorted(CLIENTS))
def stack(request, fn):
    if fn.wine:
        pytest.skip("a FUSE client of this machine")
    start, tools, packages = CLIENTS[request.param]
    if not os.path.exists("/dev/fuse"):
        pytest.skip("no FUSE (/dev/fuse is missing)")
    if os.geteuid() != 0:
        pytest.skip("the servers are started as root")
    missing = [t for t in tools + ["fusermount3"] if shutil.which(t) is None]
    if missing:
        pytest.skip(f"{', '.join(missing)} missing (Debian packages {packages} fuse3)")
    # Below /tmp, each folder on the way open to the server's user.
    root = Path(tempfile.mkdtemp(prefix=f"fnclean-{request.param}-"))
    os.chmod(root, 0o755)
    made = None
    try:
        made = start(root)
        yield made
    finally:
        if made is not None:
            made.stop()
        shutil.rmtree(root, ignore_errors=True)


def _tree(folder):
    """Every entry below `folder` with its content (None for a folder)."""
    tree = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = Path(top) / name
            tree[str(path.relative_to(folder))] = None if path.is_dir() else path.read_bytes()
    return tree


def _made(stack, names):
    """`names` made on the server, handed to its user, and the run's folder."""
    make_files(stack.backing / "d", names)
    stack.own(stack.backing / "d")
    return stack.share / "d"


def test_clean_collisions_and_undo_exactly_on_a_real_client(fn, stack):
    names = [f"f{f}/n{i}{'😀' if i % 2 == 0 else ''}.txt" for f in range(3) for i in range(6)]
    d = _made(stack, names + ["f0/n0.txt", "s😀/inner😀.txt", "s/keep.txt"])
    fn.write_dat()
    before = _tree(d)

    result = fn.run(fn.p(d), "-v", "-d", stdin=b"", timeout=120)
    assert result.status == 0, result.out
    assert result.body.endswith("Umbenannte Dateien: 11\r\n"), result.out
    after = _tree(d)
    assert after["f0/n0.txt"] == b"f0/n0.txt"
    assert after["f0/n0_1.txt"] == "f0/n0😀.txt".encode()
    assert after["f2/n4.txt"] == "f2/n4😀.txt".encode()
    assert after["s_1/inner.txt"] == "s😀/inner😀.txt".encode()
    assert not any("😀" in name for name in after)
    assert sorted(v for v in after.values() if v) == sorted(v for v in before.values() if v)

    undone = fn.run("-r", stdin=b"", timeout=120)
    assert undone.status == 0, undone.out
    assert _tree(d) == before


def test_a_name_taken_on_the_server_is_never_overwritten(fn, stack):
    d = _made(stack, ["a😀.txt", "b😀.txt"])
    fn.write_dat()
    # The client has listed the folder; then someone on the server takes the
    # name that "a😀.txt" cleans to, behind the client's back.
    assert sorted(os.listdir(d)) == ["a😀.txt", "b😀.txt"]
    theirs = stack.backing / "d" / "a.txt"
    theirs.write_bytes(b"theirs")
    stack.own(theirs)

    result = fn.run(fn.p(d), stdin=b"", timeout=120)
    assert theirs.read_bytes() == b"theirs", result.out
    contents = sorted((stack.backing / "d" / name).read_bytes()
                      for name in os.listdir(stack.backing / "d"))
    assert contents == sorted([b"theirs", "a😀.txt".encode(), "b😀.txt".encode()]), result.out
    assert (stack.backing / "d" / "b.txt").read_bytes() == "b😀.txt".encode()


def test_a_folder_the_server_refuses_is_told_of_file_by_file_at_once(fn, stack):
    refused = [f"ro/n{i}😀.txt" for i in range(6)]
    d = _made(stack, refused + ["ok/n😀.txt"])
    # The folder belongs to root and may only be read by the server's user.
    os.chown(stack.backing / "d" / "ro", 0, -1)
    os.chmod(stack.backing / "d" / "ro", 0o555)
    fn.write_dat()

    before = stack.requests()
    result = fn.run(fn.p(d), "-v", "-j", "1", stdin=b"", timeout=120)
    sent = stack.requests() - before
    assert result.status == 1, result.out
    # Failures stand on standard error.
    assert "konnte nicht" not in result.out, result.out
    lines = [line for line in result.err.split("\r\n") if "konnte nicht" in line]
    assert sorted(lines) == sorted(
        f'Die Datei "{fn.p(d / name)}" konnte nicht in "{name[3:].replace("😀", "")}" '
        f"umbenannt werden (Zugriff verweigert)!" for name in refused), result.err
    assert sorted(os.listdir(d / "ro")) == sorted(name[3:] for name in refused)
    assert os.listdir(d / "ok") == ["n.txt"]
    # Each refusal is reported after one attempt, not after a hundred: at
    # most what a rename that fails costs on this client (a placeholder made
    # and refused: some 30 SMB2 requests), for each file and for the run.
    assert sent <= 30 * (len(refused) + 2), sent
