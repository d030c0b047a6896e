#!/usr/bin/python3
"""A pass-through FUSE file system that answers like a network share.

    latency_fs.py SOURCE MOUNTPOINT [--delay-ms MS] [--no-links] [--link-error NAME]
                  [--refuse FOLDER] [--cache] [--steal N] [--counts FILE]
                  [--foreground]

Every call waits MS milliseconds (default 1) before it is passed on to the
same path below SOURCE, as an SMB or NFS client waits for its server. Calls
are served by several threads at once, as a server answers several clients.

--no-links   hard links are refused (EPERM), as on SMB, exFAT and FAT
--link-error hard links are refused with this error (EIO, as rclone mount
             answers them, ENOSYS, ...) instead
--refuse     every change in a folder of this name (create, link, rename,
             remove, ...) is refused (EACCES), as a server refuses a folder
             the user may only read
--cache      the kernel keeps names and attributes for 1 s; without it every
             lookup and stat reaches the file system (entry/attr timeout 0)
--steal N    the next N files created exclusively are taken at once by
             someone else: an empty file of mode 0604 replaces each under its
             name, while the creator's descriptor still points to the file it
             made (for tests of a name reserved and then lost)
--counts     where the number of calls per operation is written: at unmount,
             and whenever the name "/.latency-counts" is looked up (that
             lookup answers "no such file" and is not counted itself). A
             lookup of "/.latency-reset" sets every count to 0.

A rename with RENAME_NOREPLACE is not implemented (the library knows no such
call), so the kernel answers it with EINVAL, as for an SMB share. Listings
give each entry's type. Needs Debian's python3-fuse (libfuse 2).
"""

import argparse
import errno
import json
import os
import stat
import sys
import threading
import time

import fuse
from fuse import Fuse

fuse.fuse_python_api = (0, 2)

COUNTS_NAME = "/.latency-counts"
RESET_NAME = "/.latency-reset"


class Calls:
    """The number of calls per operation, thread-safe."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.counts = {}

    def add(self, op):
        with self.lock:
            self.counts[op] = self.counts.get(op, 0) + 1

    def reset(self):
        with self.lock:
            self.counts = {}

    def write(self):
        if not self.path:
            return
        with self.lock:
            text = json.dumps(self.counts, sort_keys=True)
        temporary = self.path + ".part"
        with open(temporary, "w") as out:
            out.write(text + "\n")
        os.replace(temporary, self.path)


def fail(error):
    """The negative errno value python-fuse expects of an OSError."""
    return -(error.errno or errno.EIO)


class LatencyFs(Fuse):
    def __init__(self, source, delay, link_error, refuse, calls, steal, *args, **kw):
        Fuse.__init__(self, *args, **kw)
        self.link_error = link_error
        self.refuse = refuse
        self.steal = steal
        self.source = source
        self.delay = delay
        self.calls = calls
        fs = self

        class File:
            """An open file, passed through to a descriptor below SOURCE."""

            def __init__(self, path, flags, *mode):
                fs.wait("create" if flags & os.O_CREAT and mode else "open")
                if flags & (os.O_CREAT | os.O_WRONLY | os.O_RDWR | os.O_TRUNC) and fs.refused(path):
                    raise OSError(errno.EACCES, "refused", path)
                self.fd = os.open(fs.real(path), flags, *mode)
                if flags & os.O_EXCL and fs.take_steal():
                    theirs = fs.real(path) + ".theirs"
                    os.close(os.open(theirs, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o604))
                    os.chmod(theirs, 0o604)
                    os.rename(theirs, fs.real(path))

            def read(self, length, offset):
                fs.wait("read")
                return os.pread(self.fd, length, offset)

            def write(self, buf, offset):
                fs.wait("write")
                return os.pwrite(self.fd, buf, offset)

            def fgetattr(self):
                fs.wait("fgetattr")
                return os.fstat(self.fd)

            def ftruncate(self, length):
                fs.wait("ftruncate")
                os.ftruncate(self.fd, length)

            def fsync(self, datasync):
                fs.wait("fsync")
                os.fsync(self.fd)

            def flush(self):
                fs.wait("flush")
                os.close(os.dup(self.fd))

            def release(self, flags):
                fs.wait("release")
                os.close(self.fd)

        self.file_class = File

    def take_steal(self):
        with self.calls.lock:
            if self.steal <= 0:
                return False
            self.steal -= 1
            return True

    def real(self, path):
        return self.source + path

    def refused(self, *paths):
        """True when a change of one of `paths` lies in a refused folder."""
        return self.refuse is not None and any(
            os.path.basename(os.path.dirname(path)) == self.refuse for path in paths)

    def change(self, op, paths, call, *args):
        if self.refused(*paths):
            self.wait(op)
            return -errno.EACCES
        return self.run(op, call, *args)

    def wait(self, op):
        self.calls.add(op)
        if self.delay:
            time.sleep(self.delay)

    def run(self, op, call, *args):
        self.wait(op)
        try:
            result = call(*args)
        except OSError as error:
            return fail(error)
        return result

    def getattr(self, path):
        if path == COUNTS_NAME:
            self.calls.write()
            return -errno.ENOENT
        if path == RESET_NAME:
            self.calls.reset()
            return -errno.ENOENT
        return self.run("getattr", os.lstat, self.real(path))

    def readlink(self, path):
        return self.run("readlink", os.readlink, self.real(path))

    def readdir(self, path, offset):
        self.wait("readdir")
        try:
            entries = list(os.scandir(self.real(path)))
        except OSError as error:
            yield fail(error)
            return
        for name in (".", ".."):
            yield fuse.Direntry(name, type=stat.S_IFDIR)
        for entry in entries:
            kind = stat.S_IFMT(entry.stat(follow_symlinks=False).st_mode)
            yield fuse.Direntry(entry.name, type=kind, ino=entry.inode())

    def mknod(self, path, mode, dev):
        return self.change("mknod", [path], os.mknod, self.real(path), mode, dev)

    def mkdir(self, path, mode):
        return self.change("mkdir", [path], os.mkdir, self.real(path), mode)

    def unlink(self, path):
        return self.change("unlink", [path], os.unlink, self.real(path))

    def rmdir(self, path):
        return self.change("rmdir", [path], os.rmdir, self.real(path))

    def symlink(self, target, path):
        return self.change("symlink", [path], os.symlink, target, self.real(path))

    def rename(self, old, new):
        return self.change("rename", [old, new], os.rename, self.real(old), self.real(new))

    def link(self, old, new):
        if self.link_error:
            self.wait("link")
            return -self.link_error
        return self.change("link", [old, new], os.link, self.real(old), self.real(new))

    def chmod(self, path, mode):
        return self.change("chmod", [path], os.chmod, self.real(path), mode)

    def chown(self, path, uid, gid):
        return self.change("chown", [path], os.lchown, self.real(path), uid, gid)

    def truncate(self, path, length):
        return self.change("truncate", [path], os.truncate, self.real(path), length)

    def utimens(self, path, accessed, modified):
        times = (accessed.tv_sec * 10**9 + accessed.tv_nsec,
                 modified.tv_sec * 10**9 + modified.tv_nsec)
        return self.change("utimens", [path], lambda: os.utime(self.real(path), ns=times,
                                                               follow_symlinks=False))

    def statfs(self):
        return self.run("statfs", os.statvfs, self.source)

    def fsdestroy(self):
        self.calls.write()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source")
    parser.add_argument("mountpoint")
    parser.add_argument("--delay-ms", type=float, default=1.0)
    parser.add_argument("--no-links", action="store_true")
    parser.add_argument("--link-error", default="")
    parser.add_argument("--refuse", default=None)
    parser.add_argument("--cache", action="store_true")
    parser.add_argument("--steal", type=int, default=0)
    parser.add_argument("--counts", default="")
    parser.add_argument("--foreground", action="store_true")
    options = parser.parse_args()
    timeout = "1" if options.cache else "0"
    mount_options = [
        "use_ino", "readdir_ino",
        f"entry_timeout={timeout}", f"attr_timeout={timeout}", "negative_timeout=0",
        "fsname=latency_fs",
    ]
    if os.geteuid() == 0:
        mount_options.append("allow_other")
    argv = [sys.argv[0], os.path.abspath(options.mountpoint), "-o", ",".join(mount_options)]
    if options.foreground:
        argv.append("-f")
    counts = os.path.abspath(options.counts) if options.counts else ""
    link_error = getattr(errno, options.link_error) if options.link_error else 0
    if options.no_links and not link_error:
        link_error = errno.EPERM
    server = LatencyFs(os.path.realpath(options.source), options.delay_ms / 1000.0,
                       link_error, options.refuse, Calls(counts), options.steal,
                       dash_s_do="setsingle")
    server.multithreaded = True
    server.parse(argv[1:], errex=1)
    server.main()


if __name__ == "__main__":
    main()
