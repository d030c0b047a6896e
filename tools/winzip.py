#!/usr/bin/env python3
"""The Windows package: a zip with both programs, the README and the default
data file.

    tools/winzip.py make OUT.zip --exe32 X --exe64 X --readme README.md --dat fnclean.dat
    tools/winzip.py check OUT.zip

The 64-bit program lies in x64\\ with a data file of its own, since each
program looks for its default data file beside itself.
"""

import argparse
import struct
import sys
import zipfile

MACHINE_I386 = 0x14C
MACHINE_AMD64 = 0x8664

# Name in the zip -> what it must be.
LAYOUT = {
    "fnclean.exe": ("exe", MACHINE_I386),
    "fnclean.dat": ("dat", None),
    "x64/fnclean.exe": ("exe", MACHINE_AMD64),
    "x64/fnclean.dat": ("dat", None),
    "README.txt": ("text", None),
}


def pe_machine(data):
    if data[:2] != b"MZ" or len(data) < 0x40:
        return None
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[offset:offset + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", data, offset + 4)[0]


def crlf_text(data):
    """Text with CR LF line ends for Windows editors."""
    text = data.decode("utf-8").replace("\r\n", "\n")
    return text.replace("\n", "\r\n").encode("utf-8")


def make(args):
    sources = {
        "fnclean.exe": open(args.exe32, "rb").read(),
        "fnclean.dat": open(args.dat, "rb").read(),
        "x64/fnclean.exe": open(args.exe64, "rb").read(),
        "x64/fnclean.dat": open(args.dat, "rb").read(),
        "README.txt": crlf_text(open(args.readme, "rb").read()),
    }
    with zipfile.ZipFile(args.zip, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in sources.items():
            info = zipfile.ZipInfo(name, date_time=(2025, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    return check(args)


def check(args):
    faults = []
    with zipfile.ZipFile(args.zip) as z:
        names = sorted(z.namelist())
        if names != sorted(LAYOUT):
            faults.append(f"files {names}, expected {sorted(LAYOUT)}")
        for name, (kind, machine) in LAYOUT.items():
            if name not in names:
                continue
            data = z.read(name)
            if kind == "exe" and pe_machine(data) != machine:
                faults.append(f"{name}: machine {pe_machine(data)!r}, expected {machine:#x}")
            if kind == "dat":
                if not data.startswith(b"\xff\xfe"):
                    faults.append(f"{name}: no UTF-16 LE byte-order mark")
                elif "AllowedChars=" not in data[2:].decode("utf-16-le"):
                    faults.append(f"{name}: no AllowedChars= line")
            if kind == "text":
                lone_lf = data.replace(b"\r\n", b"").count(b"\n")
                if lone_lf or b"\r\n" not in data:
                    faults.append(f"{name}: lines do not end with CR LF")
    for fault in faults:
        print(f"winzip: {args.zip}: {fault}", file=sys.stderr)
    if not faults:
        print(f"{args.zip}: {', '.join(names)}")
    return 1 if faults else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("zip")
    m.add_argument("--exe32", required=True)
    m.add_argument("--exe64", required=True)
    m.add_argument("--readme", required=True)
    m.add_argument("--dat", required=True)
    c = sub.add_parser("check")
    c.add_argument("zip")
    args = parser.parse_args()
    return make(args) if args.command == "make" else check(args)


if __name__ == "__main__":
    sys.exit(main())
