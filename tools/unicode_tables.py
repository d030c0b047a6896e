#!/usr/bin/env python3
"""Writes the Unicode tables of fnclean from the Unicode Character Database.

    tools/unicode_tables.py            rewrite the checked-in tables
    tools/unicode_tables.py --check    fail when they differ from what the
                                       database gives (run by ./dev test)
    tools/unicode_tables.py --ucd DIR  read the database from DIR

The database is Debian's unicode-data package (/usr/share/unicode). Three files
come out of it:

  src/support/unicode_data.inc   grapheme-cluster properties, canonical
                                 combining classes, decompositions, primary
                                 compositions and the plain forms that a
                                 transliteration puts in place of a letter
  src/support/unicode_case.inc   letter case: the simple upper-case mapping
                                 of the Basic Multilingual Plane and the
                                 full case folding
  tests/data/nfc_letters.txt     the lines of NormalizationTest.txt that
                                 concern letters of the default data file

Nothing in them is typed by hand except two short spelling tables below,
each with its source.
"""

import argparse
import bz2
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
TABLES = ROOT / "src" / "support" / "unicode_data.inc"
CASE_TABLES = ROOT / "src" / "support" / "unicode_case.inc"
NFC_LETTERS = ROOT / "tests" / "data" / "nfc_letters.txt"

# Latin letters that have no decomposition, spelled in ASCII as CLDR's
# Latin-ASCII transform spells them (common/transforms/Latin-ASCII.xml).
LATIN_SPELLINGS = {
    0x00C6: "AE", 0x00E6: "ae",  # Æ æ
    0x00D0: "D", 0x00F0: "d",  # Ð ð
    0x00D8: "O", 0x00F8: "o",  # Ø ø
    0x00DE: "TH", 0x00FE: "th",  # Þ þ
    0x00DF: "ss", 0x1E9E: "SS",  # ß ẞ
    0x0110: "D", 0x0111: "d",  # Đ đ
    0x0126: "H", 0x0127: "h",  # Ħ ħ
    0x0131: "i",  # ı
    0x0141: "L", 0x0142: "l",  # Ł ł
    0x0152: "OE", 0x0153: "oe",  # Œ œ
    0x0166: "T", 0x0167: "t",  # Ŧ ŧ
    0x014A: "N", 0x014B: "n",  # Ŋ ŋ
    0x0180: "b", 0x0197: "I", 0x0268: "i",  # ƀ Ɨ ɨ
}

# Typographic punctuation in ASCII, from the same transform (its
# punctuation section).
PUNCTUATION_SPELLINGS = {
    0x2010: "-", 0x2011: "-", 0x2012: "-", 0x2013: "-", 0x2014: "-", 0x2015: "-",
    0x2212: "-",  # hyphens, dashes, minus
    0x2018: "'", 0x2019: "'", 0x201A: "'", 0x201B: "'", 0x2032: "'",  # single quotes, prime
    0x201C: '"', 0x201D: '"', 0x201E: '"', 0x201F: '"', 0x2033: '"',  # double quotes
    0x2044: "/",  # fraction slash
}

# The letters of the default data file (DefaultAllowedChars) that a
# normalization can touch.
DEFAULT_LETTERS = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzÄÖÜäöüß")

GRAPHEME_PROPS = ["Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator",
                  "Prepend", "SpacingMark", "L", "V", "T", "LV", "LVT", "Extended_Pictographic"]


def ranges_of(path, wanted=None):
    """(first, last, value) of each data line of a property file."""
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [f.strip() for f in line.split(";")]
        first, _, last = fields[0].partition("..")
        value = fields[1] if len(fields) == 2 else tuple(fields[1:])
        if wanted is None or value == wanted:
            yield int(first, 16), int(last or first, 16), value


def version_of(path):
    match = re.search(r"-(\d+\.\d+\.\d+)\.txt", path.read_text(encoding="utf-8").split("\n", 1)[0])
    if not match:
        sys.exit(f"{path}: no version in its first line")
    return match.group(1)


class Database:
    def __init__(self, ucd):
        self.version = version_of(ucd / "DerivedNormalizationProps.txt")
        for other in [ucd / "auxiliary" / "GraphemeBreakProperty.txt", ucd / "CaseFolding.txt"]:
            if version_of(other) != self.version:
                sys.exit(f"{other}: version {version_of(other)}, not {self.version}")
        self.category, self.ccc, self.decomposition, self.compat = {}, {}, {}, set()
        self.upper = {}
        ranges = {}
        for line in (ucd / "UnicodeData.txt").read_text(encoding="utf-8").splitlines():
            f = line.split(";")
            code = int(f[0], 16)
            if f[1].endswith(", First>"):
                ranges[f[1][1:-8]] = code
                continue
            if f[1].endswith(", Last>"):
                for c in range(ranges[f[1][1:-7]], code + 1):
                    self.category[c] = f[2]
                continue
            self.category[code] = f[2]
            if f[12] and code < 0x10000:
                self.upper[code] = int(f[12], 16)
                if self.upper[code] >= 0x10000:
                    sys.exit(f"U+{code:04X}: an upper case beyond the plane")
            if int(f[3]):
                self.ccc[code] = int(f[3])
            if f[5]:
                parts = f[5].split()
                if parts[0].startswith("<"):
                    self.compat.add(code)
                    parts = parts[1:]
                self.decomposition[code] = [int(p, 16) for p in parts]
        self.excluded = {c for first, last, _ in
                         ranges_of(ucd / "DerivedNormalizationProps.txt",
                                   "Full_Composition_Exclusion")
                         for c in range(first, last + 1)}
        nfc_not_yes = [first for first, _, value in
                       ranges_of(ucd / "DerivedNormalizationProps.txt")
                       if isinstance(value, tuple) and value[0] == "NFC_QC"]
        self.nfc_quick_below = min(nfc_not_yes)
        self.presentation = {c for first, last, _ in
                             ranges_of(ucd / "emoji" / "emoji-data.txt", "Emoji_Presentation")
                             for c in range(first, last + 1)}
        # Full case folding: the common mappings (C) and the full ones (F) of
        # CaseFolding.txt; the simple (S) and Turkic (T) ones are not used.
        self.fold, self.full_fold = {}, {}
        for first, _, value in ranges_of(ucd / "CaseFolding.txt"):
            status, mapping = value[:2]
            codes = [int(x, 16) for x in mapping.split()]
            if status == "C":
                self.fold[first] = codes[0]
            elif status == "F":
                self.full_fold[first] = codes
        self.grapheme = {}
        for first, last, value in ranges_of(ucd / "auxiliary" / "GraphemeBreakProperty.txt"):
            for c in range(first, last + 1):
                self.grapheme[c] = value
        for first, last, _ in ranges_of(ucd / "emoji" / "emoji-data.txt",
                                        "Extended_Pictographic"):
            for c in range(first, last + 1):
                if c in self.grapheme:
                    sys.exit(f"U+{c:04X} is Extended_Pictographic and {self.grapheme[c]}")
                self.grapheme[c] = "Extended_Pictographic"

    def full_decomposition(self, c, compat):
        if 0xAC00 <= c <= 0xD7A3:
            return [c]  # Hangul syllables are composed and decomposed by rule
        parts = self.decomposition.get(c)
        if parts is None or (c in self.compat and not compat):
            return [c]
        return [x for p in parts for x in self.full_decomposition(p, compat)]

    def compositions(self):
        pairs = []
        for c, parts in self.decomposition.items():
            if c in self.compat or c in self.excluded:
                continue
            if len(parts) != 2:
                sys.exit(f"U+{c:04X}: a primary composite of {len(parts)} characters")
            pairs.append((parts[0], parts[1], c))
        return sorted(pairs)

    def plain_form(self, c):
        """What a transliteration puts in place of c: its compatibility
        decomposition without marks, letters and punctuation spelled in
        ASCII; None where that is c itself, empty or outside the BMP."""
        if c in LATIN_SPELLINGS:
            return LATIN_SPELLINGS[c]
        if c in PUNCTUATION_SPELLINGS:
            return PUNCTUATION_SPELLINGS[c]
        out = ""
        for x in self.full_decomposition(c, True):
            if self.category.get(x, "Cn").startswith("M"):
                continue
            out += LATIN_SPELLINGS.get(x) or PUNCTUATION_SPELLINGS.get(x) or chr(x)
        if not out or out == chr(c) or any(ord(x) > 0xFFFF or self.category[ord(x)] == "Cc"
                                           for x in out):
            return None
        # A spacing accent (¨ ´ ¸) decomposes to a space and its mark: that
        # space is no plain form of it. Only a space stands for a space.
        if out.isspace() and self.category[c] != "Zs":
            return None
        return out


def merged_ranges(values):
    """Runs of equal values over the sorted codes of `values`."""
    runs = []
    for c in sorted(values):
        v = values[c]
        if runs and runs[-1][1] == c - 1 and runs[-1][2] == v:
            runs[-1][1] = c
        else:
            runs.append([c, c, v])
    return runs


def delta_runs(mapping):
    """(first, last, delta, step) runs over the sorted codes of `mapping`:
    every step-th code from first to last maps to itself plus delta, and
    with a step of 2 the codes between them map to themselves."""
    runs = []
    for c in sorted(mapping):
        delta = mapping[c] - c
        if runs:
            first, last, d, step = runs[-1]
            if d == delta and c == last + step and (first < last or step == 1):
                runs[-1][1] = c
                continue
            # A second code two on from a lone first, with none between: a
            # run of every other code (capital and small letter in turn).
            if d == delta and first == last and c == last + 2 and last + 1 not in mapping:
                runs[-1][1], runs[-1][3] = c, 2
                continue
        runs.append([c, c, delta, 1])
    return runs


def case_text(db):
    upper = [f"{{0x{a:04X}, 0x{b:04X}, {d}, {s}}}," for a, b, d, s in delta_runs(db.upper)]
    fold = [f"{{0x{a:04X}, 0x{b:04X}, {d}, {s}}}," for a, b, d, s in delta_runs(db.fold)]
    pool, full = [], []
    for c in sorted(db.full_fold):
        codes = db.full_fold[c]
        full.append(f"{{0x{c:04X}, {len(pool)}, {len(codes)}}},")
        pool += codes
    return f"""\
// Generated by tools/unicode_tables.py from the Unicode Character Database
// {db.version}; do not edit. ./dev test checks that it matches the generator.

// The simple upper-case mapping (UnicodeData.txt) of the Basic Multilingual
// Plane: every step-th code point from first to last has the upper case
// that lies delta from it; the others, and every code point not listed,
// are their own upper case.
constexpr CaseRun kUpperCaseRuns[] = {{
{rows(upper, 3)}
}};

// The common case folding (status C of CaseFolding.txt) of every code
// point, as kUpperCaseRuns.
constexpr CaseRun kFoldRuns[] = {{
{rows(fold, 3)}
}};

// The full case folding where it differs from the common one (status F):
// kFullFoldPool[at..at+length).
constexpr Mapping kFullFolds[] = {{
{rows(full, 4)}
}};

constexpr char32_t kFullFoldPool[] = {{
{rows([f"0x{p:04X}," for p in pool], 8)}
}};
"""


def rows(items, per_line):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[i:i + per_line]))
    return "\n".join(lines)


def u16(text):
    return "".join(f"\\u{ord(ch):04X}" if ord(ch) > 0x7E else "\\" + ch if ch in '\\"?' else ch
                   for ch in text)


def tables_text(db):
    props = {c: GRAPHEME_PROPS.index(v) for c, v in db.grapheme.items() if v != "Other"}
    grapheme = [f"{{0x{a:04X}, 0x{b:04X}, {v}}}," for a, b, v in merged_ranges(props)]
    pictographs = [f"{{0x{a:04X}, 0x{b:04X}, 1}}," for a, b, _ in
                   merged_ranges({c: 1 for c, v in db.grapheme.items()
                                  if v == "Extended_Pictographic"})]
    ccc = [f"{{0x{a:04X}, 0x{b:04X}, {v}}}," for a, b, v in merged_ranges(db.ccc)]
    pool, decompositions = [], []
    for c in sorted(db.decomposition):
        if c in db.compat:
            continue
        parts = db.decomposition[c]
        decompositions.append(f"{{0x{c:04X}, {len(pool)}, {len(parts)}}},")
        pool += parts
    presentation = [f"{{0x{a:04X}, 0x{b:04X}, 1}}," for a, b, _ in
                    merged_ranges({c: 1 for c in db.presentation})]
    compositions = [f"{{0x{a:04X}, 0x{b:04X}, 0x{c:04X}}}," for a, b, c in db.compositions()]
    plain_pool, plain, capitals = "", [], []
    for c in sorted(db.category):
        form = db.plain_form(c)
        if form is None:
            continue
        if db.category[c] in ("Lu", "Lt") and len(form) > 1:
            capitals.append(f"0x{c:04X},")
        at = plain_pool.find(form)
        if at < 0:
            at = len(plain_pool)
            plain_pool += form
        plain.append(f"{{0x{c:04X}, {at}, {len(form)}}},")
    pool_chunks = [f'u"{u16(plain_pool[i:i + 16])}"' for i in range(0, len(plain_pool), 16)]
    props_doc = ", ".join(f"{i} {name}" for i, name in enumerate(GRAPHEME_PROPS))
    return f"""\
// Generated by tools/unicode_tables.py from the Unicode Character Database
// {db.version}; do not edit. ./dev test checks that it matches the generator.

constexpr char kUnicodeVersion[] = "{db.version}";

// The first code point whose NFC quick check is not Yes: text below it is
// already composed.
constexpr char32_t kNfcQuickBelow = 0x{db.nfc_quick_below:04X};

// Grapheme_Cluster_Break, with Extended_Pictographic as a value of its own
// ({props_doc}); every code point not listed is Other.
constexpr CodeRange kGraphemeRanges[] = {{
{rows(grapheme, 3)}
}};

// The Extended_Pictographic code points alone, for a quick look at emoji.
constexpr CodeRange kPictographRanges[] = {{
{rows(pictographs, 3)}
}};

// The code points with Emoji_Presentation: shown as a picture by default.
constexpr CodeRange kEmojiPresentationRanges[] = {{
{rows(presentation, 3)}
}};

// Canonical_Combining_Class of every code point whose class is not 0.
constexpr CodeRange kCombiningClassRanges[] = {{
{rows(ccc, 3)}
}};

// Canonical decompositions, one level: kDecompositionPool[at..at+length).
constexpr Mapping kDecompositions[] = {{
{rows(decompositions, 4)}
}};

constexpr char32_t kDecompositionPool[] = {{
{rows([f"0x{p:04X}," for p in pool], 8)}
}};

// Primary composites by the pair they compose from, sorted by the pair.
constexpr Composition kCompositions[] = {{
{rows(compositions, 3)}
}};

// Plain forms for transliteration: kPlainPool[at..at+length).
constexpr Mapping kPlainForms[] = {{
{rows(plain, 4)}
}};

// The capital letters whose plain form has several letters (Þ TH, Œ OE).
constexpr char16_t kCapitalPlainForms[] = {{
{rows(capitals, 8)}
}};

constexpr char16_t kPlainPool[] =
{rows(pool_chunks, 1)};
"""


def nfc_letters_text(ucd, db):
    """The lines of NormalizationTest.txt in which some character decomposes
    to a letter of the default data file."""
    def touches(column):
        return any(chr(x) in DEFAULT_LETTERS
                   for c in column.split() for x in db.full_decomposition(int(c, 16), False)[:1])
    out = [f"# NormalizationTest-{db.version}.txt, the lines that concern letters of the",
           "# default data file; columns: source; NFC; NFD; NFKC; NFKD.",
           "# Generated by tools/unicode_tables.py; do not edit."]
    with bz2.open(ucd / "NormalizationTest.txt.bz2", "rt", encoding="utf-8") as f:
        for line in f:
            data = line.split("#", 1)[0].strip()
            if not data or data.startswith("@"):
                continue
            columns = data.split(";")[:5]
            if any(touches(c) for c in columns):
                out.append(";".join(columns))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--ucd", type=Path, default=Path("/usr/share/unicode"))
    args = parser.parse_args()
    db = Database(args.ucd)
    wanted = {TABLES: tables_text(db), CASE_TABLES: case_text(db),
              NFC_LETTERS: nfc_letters_text(args.ucd, db)}
    stale = [path for path, text in wanted.items()
             if not path.exists() or path.read_text(encoding="utf-8") != text]
    if args.check:
        for path in stale:
            print(f"{path.relative_to(ROOT)} differs from tools/unicode_tables.py's output",
                  file=sys.stderr)
        return 1 if stale else 0
    for path in stale:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(wanted[path], encoding="utf-8", newline="\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
