#!/usr/bin/env python3
"""measure.py FNCLEAN CLIENT FOLDERS FILES: one run of each case on the mounts
of stack.sh, with the requests that reached the server per rename.

Cases, each on a tree of its own made on the server (FOLDERS folders of
FILES files, every other name with an emoji, each file holding its own
path): fnclean with its default workers, its undo (-r) of that run, fnclean
-j 1, a serial os.rename loop and a loop of 16 threads (one folder at a time
per thread); both loops replace what they find. Every tree is checked
afterwards: each file's content under its cleaned name, and after -r the
tree as it was. Prints one line of JSON per case ($DELAY names the delay).
measure.py --table FILE prints those lines as one Markdown table."""

import json
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

S = os.environ.get("SHARES", "/tmp/fnclean-shares")
SERVER = "10.251.9.2"
EMOJI = "\U0001F600"
MOUNTS = {  # client: (its mount, the server's folder behind it)
    "sshfs": (f"{S}/mnt/sshfs", f"{S}/srv/sftp"),
    "smbnetfs": (f"{S}/mnt/smb/{SERVER}/share", f"{S}/srv/smb"),
}


def sftp_requests():
    # sshfs_debug: a line "[ID] NAME ..." for each request sent.
    with open(f"{S}/logs/sshfs.log", errors="replace") as log:
        return sum(1 for line in log
                   if line.startswith("[") and line[1:6].isdigit() and line.split()[1].isupper())


def smb2_snapshot():
    out = subprocess.run(["ip", "netns", "exec", "fnb-s", "smbstatus", "-s", f"{S}/smb/smb.conf",
                          "--profile"], capture_output=True, text=True, timeout=60).stdout
    return sum(int(line.split()[1]) for line in out.splitlines()
               if line.startswith("smb2_") and line.split()[0].endswith("_count:"))


def smb2_requests():
    # Each smbd adds its counts to the shared ones now and then.
    last = smb2_snapshot()
    for _ in range(30):
        time.sleep(1.0)
        now = smb2_snapshot()
        if now == last:
            break
        last = now
    return last


def requests(client):
    time.sleep(0.5)
    return sftp_requests() if client == "sshfs" else smb2_requests()


def make_tree(root, folders, files):
    tree = {}
    for f in range(folders):
        os.makedirs(f"{root}/d{f}")
        for i in range(files):
            name = f"d{f}/n{i}{EMOJI if i % 2 == 0 else ''}.txt"
            with open(f"{root}/{name}", "w") as out:
                out.write(name)
            tree[name] = name
    return tree


def read_tree(root):
    tree = {}
    for top, _, names in os.walk(root):
        for name in names:
            with open(os.path.join(top, name)) as f:
                tree[os.path.relpath(os.path.join(top, name), root)] = f.read()
    return tree


def cleaned(tree):
    return {name.replace(EMOJI, ""): content for name, content in tree.items()}


def loop(root, threads):
    def folder(path):
        for name in os.listdir(path):
            if EMOJI in name:
                os.rename(os.path.join(path, name), os.path.join(path, name.replace(EMOJI, "")))
    folders = [os.path.join(root, d) for d in os.listdir(root)]
    if threads == 1:
        for path in folders:
            folder(path)
    else:
        with ThreadPoolExecutor(threads) as pool:
            list(pool.map(folder, folders))


def table(path):
    """The Markdown table of the JSON lines in `path`: per client, delay and
    tree, fnclean's times against the loops' and the requests per rename."""
    rows = {}
    for line in open(path):
        r = json.loads(line)
        rows.setdefault((r["client"], r["delay"], r["tree"]), {})[r["case"]] = r
    print("| client | delay each way | tree | default / 16-thread loop | -j 1 / serial loop "
          "| -r / serial loop | requests per rename: fnclean / -r / loop | every tree exact |")
    print("|---|---|---|---|---|---|---|---|")
    for (client, delay, tree), c in sorted(rows.items()):
        def ratio(a, b):
            return f"{c[a]['seconds']:.2f} / {c[b]['seconds']:.2f} s = {c[a]['seconds'] / c[b]['seconds']:.2f}×"
        print(f"| {client} | {delay} ms | {tree} | {ratio('fnclean', '16-thread loop')} "
              f"| {ratio('fnclean -j 1', 'serial loop')} | {ratio('fnclean -r', 'serial loop')} "
              f"| {c['fnclean']['per_rename']} / {c['fnclean -r']['per_rename']} / "
              f"{c['serial loop']['per_rename']} "
              f"| {'yes' if all(x['exact'] for x in c.values()) else 'NO'} |")


def main():
    if sys.argv[1] == "--table":
        return table(sys.argv[2])
    fnclean, client, folders, files = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    mount, backing = MOUNTS[client]
    env = dict(os.environ, XDG_CONFIG_HOME=f"{S}/fn/config", XDG_STATE_HOME=f"{S}/fn/state")
    renames = folders * ((files + 1) // 2)
    stamp = time.strftime("%H%M%S")

    def fn(*args):
        done = subprocess.run([fnclean, *args], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=7200)
        if done.returncode != 0:
            raise SystemExit(f"fnclean {args}: {done.returncode}\n{done.stdout.decode()[-2000:]}")

    def case(label, run, tree_name, expect):
        before = requests(client)
        start = time.monotonic()
        run()
        seconds = time.monotonic() - start
        sent = requests(client) - before
        got = read_tree(f"{backing}/{tree_name}")
        ok = got == expect
        print(json.dumps({"client": client, "delay": os.environ.get("DELAY", "?"), "tree": f"{folders}x{files}", "case": label,
                          "seconds": round(seconds, 3), "requests": sent,
                          "per_rename": round(sent / renames, 2), "exact": ok}), flush=True)
        if not ok:
            raise SystemExit(f"{label}: the tree is not what it should be")

    trees = {}
    for label in ("default", "j1", "serial", "threads"):
        name = f"{label}-{stamp}-{folders}x{files}"
        trees[label] = (name, make_tree(f"{backing}/{name}", folders, files))
    time.sleep(1)

    name, tree = trees["default"]
    case("fnclean", lambda: fn(f"{mount}/{name}", "-v"), name, cleaned(tree))
    case("fnclean -r", lambda: fn("-r"), name, tree)
    name, tree = trees["j1"]
    case("fnclean -j 1", lambda: fn(f"{mount}/{name}", "-v", "-j", "1"), name, cleaned(tree))
    name, tree = trees["serial"]
    case("serial loop", lambda: loop(f"{mount}/{name}", 1), name, cleaned(tree))
    name, tree = trees["threads"]
    case("16-thread loop", lambda: loop(f"{mount}/{name}", 16), name, cleaned(tree))


if __name__ == "__main__":
    main()
