#!/usr/bin/env python3
"""The program's texts and their catalogs.

Every text a user reads is written in German where it is used, inside
Tr(u"...") or TrLater(u"..."); that German text is the message id.

  tools/messages.py --write     writes po/fnclean.pot from the sources and
                                brings every po/*.po up to it (msgmerge)
  tools/messages.py --check     fails unless po/fnclean.pot holds exactly the
                                marked texts and every po/*.po translates each
                                of them (none missing, untranslated or fuzzy,
                                the same %s), checked by msgfmt -c as well
  tools/messages.py --compile OUT
                                compiles po/LL.po to OUT/LL/LC_MESSAGES/fnclean.mo

The program's texts end lines with CR LF; in the catalogs a line ends with
"\\n" and the program turns one into the other.
"""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
PO = ROOT / "po"
POT = PO / "fnclean.pot"
# Windows speaks German only: its platform files mark nothing.
SOURCES = ["src/app", "src/datfile", "src/system", "src/support", "src/platform/posix"]

LITERAL = r'u"(?:[^"\\\n]|\\.)*"'
MARKED = re.compile(r'\b(?:Tr|TrLater)\(\s*(' + LITERAL + r'(?:\s*' + LITERAL + r')*)\s*\)')
MARKER = re.compile(r'\b(?:Tr|TrLater)\(\s*u"')
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\", "'": "'"}


def unescape(body, where):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            e = body[i + 1]
            if e not in ESCAPES:
                sys.exit(f"{where}: the escape \\{e} is not known here")
            out.append(ESCAPES[e])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def marked_texts():
    """The marked texts in order of first use, each with where it is used."""
    texts = {}
    for folder in SOURCES:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix not in (".cc", ".h") or path.name.endswith("_test.cc"):
                continue
            source = path.read_text(encoding="utf-8")
            rel = path.relative_to(ROOT)
            found = 0
            for m in MARKED.finditer(source):
                line = source.count("\n", 0, m.start()) + 1
                where = f"{rel}:{line}"
                bodies = re.findall(r'u"((?:[^"\\]|\\.)*)"', m.group(1))
                text = unescape("".join(bodies), where)
                if "\r" in text.replace("\r\n", ""):
                    sys.exit(f"{where}: a line of a text ends with CR LF, never CR or LF alone")
                if "\n" in text.replace("\r\n", ""):
                    sys.exit(f"{where}: a line of a text ends with CR LF, never CR or LF alone")
                places = texts.setdefault(text.replace("\r\n", "\n"), [])
                if str(rel) not in places:
                    places.append(str(rel))
                found += 1
            if len(MARKER.findall(source)) != found:
                sys.exit(f"{rel}: a Tr(u\"...\") that is not one text alone")
    return texts


def po_string(text):
    text = text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t")
    lines = text.split("\n")
    parts = [line + "\\n" for line in lines[:-1]] + ([lines[-1]] if lines[-1] else [])
    if len(parts) == 1:
        return f'"{parts[0]}"'
    return '""\n' + "\n".join(f'"{p}"' for p in parts)


def pot_text(texts):
    out = ['# The texts of fnclean; the German text is the message id.',
           '# This file is written by tools/messages.py --write.',
           'msgid ""',
           'msgstr ""',
           '"Project-Id-Version: fnclean\\n"',
           '"MIME-Version: 1.0\\n"',
           '"Content-Type: text/plain; charset=UTF-8\\n"',
           '"Content-Transfer-Encoding: 8bit\\n"',
           '']
    for text, places in texts.items():
        out.append("#: " + " ".join(places))
        if "%s" in text:
            out.append("#, c-format")
        out.append("msgid " + po_string(text))
        out.append('msgstr ""')
        out.append("")
    return "\n".join(out)


def read_po(path):
    """The entries of a .po file: msgid -> (msgstr, fuzzy); obsolete ones apart."""
    entries, obsolete = {}, 0
    for block in re.split(r"\n\s*\n", path.read_text(encoding="utf-8")):
        lines = [ln for ln in block.strip().splitlines()]
        if any(ln.startswith("#~") for ln in lines):
            obsolete += 1
            continue
        fuzzy = any(ln.startswith("#,") and "fuzzy" in ln for ln in lines)
        field, values = None, {"msgid": [], "msgstr": []}
        for ln in lines:
            if ln.startswith("#"):
                continue
            m = re.match(r'(msgid|msgstr)\s+"(.*)"$', ln)
            if m:
                field = m.group(1)
                values[field].append(m.group(2))
            elif ln.startswith('"') and field:
                values[field].append(ln[1:-1])
            elif ln.strip():
                sys.exit(f"{path}: cannot read the line {ln!r}")
        decode = lambda parts: unescape("".join(parts), str(path))
        msgid = decode(values["msgid"])
        if msgid:
            entries[msgid] = (decode(values["msgstr"]), fuzzy)
    return entries, obsolete


def check():
    texts = marked_texts()
    faults = []
    if not POT.exists() or POT.read_text(encoding="utf-8") != pot_text(texts):
        faults.append(f"{POT.relative_to(ROOT)} is not up to date: run tools/messages.py --write")
    catalogs = sorted(PO.glob("*.po"))
    if not any(p.stem == "en" for p in catalogs):
        faults.append("po/en.po is missing")
    for path in catalogs:
        rel = path.relative_to(ROOT)
        entries, obsolete = read_po(path)
        for text in texts:
            if text not in entries:
                faults.append(f"{rel}: missing {text!r}")
                continue
            translation, fuzzy = entries[text]
            if fuzzy:
                faults.append(f"{rel}: fuzzy {text!r}")
            elif not translation:
                faults.append(f"{rel}: untranslated {text!r}")
            elif translation.count("%s") != text.count("%s"):
                faults.append(f"{rel}: another number of %s in {text!r}")
        for text in entries:
            if text not in texts:
                faults.append(f"{rel}: {text!r} is no text of the program")
        if obsolete:
            faults.append(f"{rel}: {obsolete} obsolete entries")
        done = subprocess.run(["msgfmt", "-c", "--statistics", "-o", "/dev/null", str(path)],
                              capture_output=True, text=True)
        report = (done.stdout + done.stderr).strip()
        print(f"{rel}: {report}")
        if done.returncode != 0 or "untranslated" in report or "fuzzy" in report:
            faults.append(f"{rel}: msgfmt: {report}")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{len(texts)} texts, {len(catalogs)} catalogs" + (", FAILED" if faults else ", all complete"))
    return 1 if faults else 0


def write():
    POT.write_text(pot_text(marked_texts()), encoding="utf-8")
    for path in sorted(PO.glob("*.po")):
        subprocess.run(["msgmerge", "--quiet", "--update", "--backup=none", "--no-wrap",
                        str(path), str(POT)], check=True)
    return 0


def compile_catalogs(out):
    for path in sorted(PO.glob("*.po")):
        folder = pathlib.Path(out) / path.stem / "LC_MESSAGES"
        folder.mkdir(parents=True, exist_ok=True)
        subprocess.run(["msgfmt", "-c", "-o", str(folder / "fnclean.mo"), str(path)], check=True)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--write", action="store_true")
    group.add_argument("--check", action="store_true")
    group.add_argument("--compile", metavar="OUT")
    args = parser.parse_args()
    if args.write:
        return write()
    if args.check:
        return check()
    return compile_catalogs(args.compile)


if __name__ == "__main__":
    sys.exit(main())
