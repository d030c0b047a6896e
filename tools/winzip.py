#!/usr/bin/env python3
"""The Windows package: a zip with both programs, the README, the licence and
the default data file; beside it the zip's SHA-256 and the manifests with
which winget and Scoop install it.

    tools/winzip.py make OUT.zip --exe32 X --exe64 X --readme README.md \\
        --license LICENSE --dat fnclean.dat --version 1.0 --url URL
    tools/winzip.py check OUT.zip [--run]

The 64-bit program lies in x64\\ with a data file of its own, since each
program looks for its default data file beside itself. `check --run` also
unpacks the zip and runs both programs under Wine, as a user would.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

import yaml

PACKAGE_ID = "fnclean-Team.fnclean"
PUBLISHER = "fnclean-Team"
HOMEPAGE = "https://fnclean.example.org"
DESCRIPTION = "Removes emoji and unwanted characters from file names, with undo"
WINGET_SCHEMA = "1.6.0"

MACHINE_I386 = 0x14C
MACHINE_AMD64 = 0x8664

# Name in the zip -> what it must be.
LAYOUT = {
    "fnclean.exe": ("exe", MACHINE_I386),
    "fnclean.dat": ("dat", None),
    "x64/fnclean.exe": ("exe", MACHINE_AMD64),
    "x64/fnclean.dat": ("dat", None),
    "README.txt": ("text", None),
    "LICENSE.txt": ("text", None),
}

RT_VERSION = 16
RT_MANIFEST = 24


def pe_sections(data):
    """The PE header's facts: machine, COFF symbol count, sections."""
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    machine, count, _, _, symbols, optional = struct.unpack_from("<HHIIIH", data, offset + 4)
    table = offset + 24 + optional
    sections = []
    for i in range(count):
        name, vsize, vaddr, rsize, raddr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        sections.append((name.rstrip(b"\0").decode(), vaddr, vsize, raddr, rsize))
    return machine, symbols, sections


def pe_resources(data):
    """{(type, id): bytes} of the resources of a PE file (ids only)."""
    _, _, sections = pe_sections(data)
    rsrc = [s for s in sections if s[0] == ".rsrc"]
    if not rsrc:
        return {}
    _, vaddr, vsize, raddr, _ = rsrc[0]
    base = raddr

    def entries(at):
        named, ids = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            yield name, target

    found = {}
    for kind, to_names in entries(0):
        for ident, to_langs in entries(to_names & 0x7FFFFFFF):
            for _, to_data in entries(to_langs & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + to_data)
                start = raddr + rva - vaddr
                found[(kind, ident)] = data[start:start + size]
    return found


def version_strings(block):
    """The strings of a VS_VERSIONINFO resource: {key: value}."""
    text = block.decode("utf-16-le", errors="replace")
    fields = {}
    for key in ("CompanyName", "FileDescription", "FileVersion", "LegalCopyright",
                "OriginalFilename", "ProductName", "ProductVersion"):
        match = re.search(key + "\0+([^\0]*)\0", text)
        if match:
            fields[key] = match.group(1)
    return fields


def exe_faults(name, data, version):
    faults = []
    machine, symbols, _ = pe_sections(data)
    if symbols:
        faults.append(f"{name}: not stripped ({symbols} symbols)")
    resources = pe_resources(data)
    strings = version_strings(resources.get((RT_VERSION, 1), b""))
    for key in ("ProductName", "FileDescription", "LegalCopyright"):
        if not strings.get(key):
            faults.append(f"{name}: version resource without {key}")
    if not strings.get("FileVersion", "").startswith(version + "."):
        faults.append(f"{name}: file version {strings.get('FileVersion')!r}, expected {version}.*")
    manifest = resources.get((RT_MANIFEST, 1), b"").decode("utf-8", errors="replace")
    for needed in ('level="asInvoker"', "longPathAware", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                   "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"):
        if needed not in manifest:
            faults.append(f"{name}: manifest without {needed}")
    if "activeCodePage" in manifest:
        faults.append(f"{name}: the manifest changes the ANSI code page")
    return faults


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest().upper()


def winget_folder(zip_path, version):
    publisher, package = PACKAGE_ID.split(".")
    return os.path.join(os.path.dirname(zip_path), "winget", "manifests",
                        publisher[0].lower(), publisher, package, version)


def scoop_path(zip_path):
    return os.path.join(os.path.dirname(zip_path), "scoop", "fnclean.json")


def write_manifests(zip_path, version, url):
    """The zip's hash and the winget and Scoop manifests, beside the zip."""
    digest = sha256(zip_path)
    with open(zip_path + ".sha256", "w") as f:
        f.write(f"{digest.lower()}  {os.path.basename(zip_path)}\n")
    common = {"PackageIdentifier": PACKAGE_ID, "PackageVersion": version}
    installers = []
    for arch, exe in (("x86", "fnclean.exe"), ("x64", "x64\\fnclean.exe")):
        installers.append({
            "Architecture": arch,
            "InstallerUrl": url,
            "InstallerSha256": digest,
            "NestedInstallerFiles": [{"RelativeFilePath": exe, "PortableCommandAlias": "fnclean"}],
        })
    manifests = {
        f"{PACKAGE_ID}.yaml": {**common, "DefaultLocale": "de-DE", "ManifestType": "version"},
        f"{PACKAGE_ID}.installer.yaml": {
            **common, "InstallerType": "zip", "NestedInstallerType": "portable",
            "Commands": ["fnclean"], "Installers": installers, "ManifestType": "installer"},
        f"{PACKAGE_ID}.locale.de-DE.yaml": {
            **common, "PackageLocale": "de-DE", "Publisher": PUBLISHER, "PackageName": "fnclean",
            "PackageUrl": HOMEPAGE, "License": "MIT", "ShortDescription": DESCRIPTION,
            "Moniker": "fnclean", "ManifestType": "defaultLocale"},
    }
    folder = winget_folder(zip_path, version)
    os.makedirs(folder, exist_ok=True)
    for name, fields in manifests.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(f"# yaml-language-server: $schema=https://aka.ms/winget-manifest."
                    f"{fields['ManifestType'].lower()}.{WINGET_SCHEMA}.schema.json\n")
            yaml.safe_dump({**fields, "ManifestVersion": WINGET_SCHEMA}, f, sort_keys=False,
                           allow_unicode=True)
    scoop = {
        "version": version,
        "description": DESCRIPTION,
        "homepage": HOMEPAGE,
        "license": "MIT",
        "architecture": {
            "32bit": {"url": url, "hash": digest.lower(), "bin": "fnclean.exe"},
            "64bit": {"url": url, "hash": digest.lower(), "bin": "x64\\fnclean.exe"},
        },
    }
    os.makedirs(os.path.dirname(scoop_path(zip_path)), exist_ok=True)
    with open(scoop_path(zip_path), "w", encoding="utf-8") as f:
        json.dump(scoop, f, indent=4)
        f.write("\n")


def manifest_faults(zip_path, version):
    """What the manifests beside the zip lack of what winget's schema 1.6 and
    Scoop's app manifest require, and where their hash is not the zip's."""
    faults = []
    digest = sha256(zip_path)
    try:
        with open(zip_path + ".sha256") as f:
            if f.read().split()[0].upper() != digest:
                faults.append(".sha256: not the zip's hash")
    except OSError as e:
        faults.append(f".sha256: {e}")
    folder = winget_folder(zip_path, version)
    required = {
        "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                    "ManifestVersion"],
        "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType",
                      "ManifestVersion"],
        "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                          "PackageName", "License", "ShortDescription", "ManifestType",
                          "ManifestVersion"],
    }
    seen = {}
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            fields = yaml.safe_load(f)
        kind = fields.get("ManifestType")
        seen[kind] = fields
        for key in required.get(kind, []):
            if not fields.get(key):
                faults.append(f"winget {name}: no {key}")
        if fields.get("ManifestVersion") != WINGET_SCHEMA:
            faults.append(f"winget {name}: ManifestVersion {fields.get('ManifestVersion')!r}")
        if fields.get("PackageVersion") != version or fields.get("PackageIdentifier") != PACKAGE_ID:
            faults.append(f"winget {name}: not {PACKAGE_ID} {version}")
        if not re.fullmatch(r"[^.\s\\/:*?\"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?\"<>|\x01-\x1f]{1,32}){1,7}",
                            str(fields.get("PackageIdentifier"))):
            faults.append(f"winget {name}: PackageIdentifier does not match the schema's pattern")
    if sorted(seen) != sorted(required):
        faults.append(f"winget: manifests {sorted(seen)}, expected {sorted(required)}")
    installer = seen.get("installer", {})
    arches = set()
    for entry in installer.get("Installers") or []:
        arches.add(entry.get("Architecture"))
        kind = entry.get("InstallerType", installer.get("InstallerType"))
        nested = entry.get("NestedInstallerType", installer.get("NestedInstallerType"))
        files = entry.get("NestedInstallerFiles", installer.get("NestedInstallerFiles")) or []
        if kind != "zip" or nested != "portable":
            faults.append(f"winget installer: type {kind}/{nested}, expected zip/portable")
        if entry.get("InstallerSha256") != digest:
            faults.append(f"winget installer {entry.get('Architecture')}: not the zip's hash")
        if not str(entry.get("InstallerUrl", "")).startswith("https://"):
            faults.append(f"winget installer {entry.get('Architecture')}: no https InstallerUrl")
        if [f.get("PortableCommandAlias") for f in files] != ["fnclean"] or not all(
                f.get("RelativeFilePath") for f in files):
            faults.append(f"winget installer {entry.get('Architecture')}: nested files {files}")
    if arches != {"x86", "x64"}:
        faults.append(f"winget installer: architectures {sorted(map(str, arches))}")
    try:
        with open(scoop_path(zip_path), encoding="utf-8") as f:
            scoop = json.load(f)
    except (OSError, ValueError) as e:
        return faults + [f"scoop: {e}"]
    for key in ("version", "description", "homepage", "license", "architecture"):
        if not scoop.get(key):
            faults.append(f"scoop: no {key}")
    if scoop.get("version") != version:
        faults.append(f"scoop: version {scoop.get('version')!r}")
    for arch in ("32bit", "64bit"):
        entry = scoop.get("architecture", {}).get(arch, {})
        if entry.get("hash", "").upper() != digest or not entry.get("url") or not (
                entry.get("bin") or scoop.get("bin")):
            faults.append(f"scoop {arch}: url, hash of the zip and bin needed, got {entry}")
    return faults


def run_faults(zip_path):
    """Unpacks the zip and lets each program preview the cleaning of a
    folder under Wine; the faults where one did not."""
    wine_run = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine-run")
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        with zipfile.ZipFile(zip_path) as z:
            z.extractall(os.path.join(tmp, "fnclean"))
        folder = os.path.join(tmp, "Fotos")
        os.mkdir(folder)
        open(os.path.join(folder, "Urlaub \U0001F3D6\uFE0F.jpg"), "w").close()
        for exe in ("fnclean.exe", "x64/fnclean.exe"):
            program = os.path.join(tmp, "fnclean", exe)
            run = subprocess.run([wine_run, program, "Z:" + folder.replace("/", "\\") + "\\*.*",
                                  "/N"], capture_output=True, stdin=subprocess.DEVNULL,
                                 timeout=600)
            out = run.stdout.decode("cp1252", errors="replace")
            if run.returncode == 77:
                print(f"winzip: {exe} not run: {run.stderr.decode(errors='replace').strip()}")
                continue
            if "Urlaub.jpg" not in out or run.returncode != 0:
                faults.append(f"{exe} under Wine: exit {run.returncode}, output {out!r}")
        if os.listdir(folder) != ["Urlaub \U0001F3D6\uFE0F.jpg"]:
            faults.append("a preview renamed a file")
    return faults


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
        "LICENSE.txt": crlf_text(open(args.license, "rb").read()),
    }
    with zipfile.ZipFile(args.zip, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in sources.items():
            info = zipfile.ZipInfo(name, date_time=(2025, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    write_manifests(args.zip, args.version, args.url)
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
            elif kind == "exe":
                faults += exe_faults(name, data, args.version)
            if kind == "dat":
                if not data.startswith(b"\xff\xfe"):
                    faults.append(f"{name}: no UTF-16 LE byte-order mark")
                elif "AllowedChars=" not in data[2:].decode("utf-16-le"):
                    faults.append(f"{name}: no AllowedChars= line")
            if kind == "text":
                lone_lf = data.replace(b"\r\n", b"").count(b"\n")
                if lone_lf or b"\r\n" not in data:
                    faults.append(f"{name}: lines do not end with CR LF")
    faults += manifest_faults(args.zip, args.version)
    if getattr(args, "run", False) and not faults:
        faults += run_faults(args.zip)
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
    m.add_argument("--license", required=True)
    m.add_argument("--dat", required=True)
    m.add_argument("--version", required=True)
    m.add_argument("--url", required=True)
    c = sub.add_parser("check")
    c.add_argument("zip")
    c.add_argument("--run", action="store_true")
    args = parser.parse_args()
    if args.command == "check":
        # The version is the zip's name: fnclean-VERSION-windows.zip.
        match = re.fullmatch(r"fnclean-(.+)-windows\.zip", os.path.basename(args.zip))
        args.version = match.group(1) if match else ""
    return make(args) if args.command == "make" else check(args)


if __name__ == "__main__":
    sys.exit(main())
