#!/usr/bin/python3
"""Writes fnclean's table of Latin transcriptions from CLDR's transforms.

    tools/latin_tables.py            rewrite the checked-in table
    tools/latin_tables.py --check    fail when it differs from what ICU gives
                                     (run by ./dev test)
    tools/latin_tables.py --show     print the transform of each script

The transforms are those of Debian's ICU (packages python3-icu and
icu-devtools), each followed by Latin-ASCII, so that every transcription is
printable ASCII. ICU is needed here only: the program carries the table
(src/support/latin_data.inc), never ICU itself.

The table holds, for each character of a script below that is its own NFC,
what the script's transform writes for it alone. Where a transform reads a
character differently beside its neighbour, the table says so in one of
two ways, each checked against ICU here:

  pairs       two characters read together (Greek ου, μπ; Thai เท; a
              consonant with its nukta or dagesh)
  inherent    an Indic consonant ends in the vowel "a" that a following
              vowel sign or virama takes the place of (क ka, कि ki, क् k)

Kana are not in the table: the program runs their transforms with their
context (CHAINS below), as it does for most scripts.

Hangul syllables are not listed: the program writes each one as its
conjoining letters (initial, vowel, final), which are.
"""

import argparse
import bz2
import subprocess
import sys
from pathlib import Path

import icu

import latin_rules

ROOT = Path(__file__).resolve().parents[1]
TABLE = ROOT / "src" / "support" / "latin_data.inc"

# Each script with its transforms, first choice first: a character takes the
# first one that writes it in letters. BGN/PCGN where CLDR has it, for its
# readable spellings (Щука Shchuka); Korean keeps ICU's Hangul-Latin (Revised
# Romanization), since the breves of McCune-Reischauer vanish in ASCII and
# 서울 would become Soul.
SCRIPTS = [
    ("Cyrillic", ["Russian-Latin/BGN", "Cyrillic-Latin"]),
    ("Greek", ["Greek-Latin/BGN", "Greek-Latin"]),
    ("Armenian", ["Armenian-Latin/BGN", "Armenian-Latin"]),
    ("Georgian", ["Georgian-Latin/BGN", "Georgian-Latin"]),
    ("Hebrew", ["Hebrew-Latin/BGN", "Hebrew-Latin"]),
    ("Arabic", ["Arabic-Latin/BGN", "Arabic-Latin"]),
    ("Devanagari", ["Devanagari-Latin"]),
    ("Bengali", ["Bengali-Latin"]),
    ("Gurmukhi", ["Gurmukhi-Latin"]),
    ("Gujarati", ["Gujarati-Latin"]),
    ("Oriya", ["Oriya-Latin"]),
    ("Tamil", ["Tamil-Latin"]),
    ("Telugu", ["Telugu-Latin"]),
    ("Kannada", ["Kannada-Latin"]),
    ("Malayalam", ["Malayalam-Latin"]),
    ("Thai", ["Thai-Latin"]),
    ("Hangul", ["Hangul-Latin"]),
    ("Han", ["Han-Latin"]),
]
# The transforms that the program runs with their context (before and after
# a character, a word's start and end), by the language they write; a name
# takes the one of its language (src/support/latin.cc). The table above
# stays for the scripts without one here.
CHAINS = [
    ("ru", "Russian-Latin/BGN"),
    ("uk", "Ukrainian-Latin/National"),
    ("be", "Belarusian-Latin/BGN"),
    ("sr", "Serbian-Latin/BGN"),
    ("mk", "Macedonian-Latin/BGN"),
    ("bg", "Bulgarian-Latin/BGN"),
    ("el", "Greek-Latin/UNGEGN"),
    ("hy", "Armenian-Latin/BGN"),
    ("ka", "Georgian-Latin/BGN"),
    ("he", "Hebrew-Latin/BGN"),
    ("ar", "Arabic-Latin/BGN"),
    ("fa", "Persian-Latin/BGN"),
    ("hi", "Devanagari-Latin", "Devanagari"),
    ("bn", "Bengali-Latin", "Bengali"),
    ("pa", "Gurmukhi-Latin", "Gurmukhi"),
    ("gu", "Gujarati-Latin", "Gujarati"),
    ("or", "Oriya-Latin", "Oriya"),
    ("ta", "Tamil-Latin", "Tamil"),
    ("te", "Telugu-Latin", "Telugu"),
    ("kn", "Kannada-Latin", "Kannada"),
    ("ml", "Malayalam-Latin", "Malayalam"),
    # Kana by BGN/PCGN, and what BGN leaves (a small kana it has no
    # syllable for, ティ te~i) by the general transform.
    ("ja", "Katakana-Latin/BGN; Hiragana-Latin; Katakana-Latin",
     r"[[:sc=Hira:][:sc=Kana:]\u30FC\u3099-\u309C\uFF70\uFF9E\uFF9F]", ("Hira", "Kana")),
]

# Ukraine's own system of 2010 (Kyiv, Okean Elzy), which CLDR lacks; ICU
# runs it here as it runs its own transforms.
UKRAINIAN_NATIONAL = r"""
::[АБВГҐДЕЄЖЗИІЇЙКЛМНОПРСТУФХЦЧШЩЬЮЯабвгґдеєжзиіїйклмнопрстуфхцчшщьюя’ʼ];
::NFC;
$start = [^[:L:][:M:][:N:]];
$lower = [:Lowercase:];
зг > zgh; Зг > Zgh; ЗГ > ZGH; зГ > zGH;
$start {Є} $lower > Ye; $start {Є} > YE; Є > IE; $start {є} > ye; є > ie;
$start {Ї} $lower > Yi; $start {Ї} > YI; Ї > I; $start {ї} > yi; ї > i;
$start {Й} > Y; Й > I; $start {й} > y; й > i;
$start {Ю} $lower > Yu; $start {Ю} > YU; Ю > IU; $start {ю} > yu; ю > iu;
$start {Я} $lower > Ya; $start {Я} > YA; Я > IA; $start {я} > ya; я > ia;
{Ж} $lower > Zh; Ж > ZH; ж > zh;
{Х} $lower > Kh; Х > KH; х > kh;
{Ц} $lower > Ts; Ц > TS; ц > ts;
{Ч} $lower > Ch; Ч > CH; ч > ch;
{Ш} $lower > Sh; Ш > SH; ш > sh;
{Щ} $lower > Shch; Щ > SHCH; щ > shch;
А > A; а > a; Б > B; б > b; В > V; в > v; Г > H; г > h; Ґ > G; ґ > g;
Д > D; д > d; Е > E; е > e; З > Z; з > z; И > Y; и > y; І > I; і > i;
К > K; к > k; Л > L; л > l; М > M; м > m; Н > N; н > n; О > O; о > o;
П > P; п > p; Р > R; р > r; С > S; с > s; Т > T; т > t; У > U; у > u;
Ф > F; ф > f; Ь > ; ь > ; ’ > ; ʼ > ;
"""
latin_rules.OWN_RULES["Ukrainian-Latin/National"] = UKRAINIAN_NATIONAL

INDIC = {"Devanagari", "Bengali", "Gurmukhi", "Gujarati", "Oriya", "Tamil", "Telugu",
         "Kannada", "Malayalam"}

# Entry flags, as src/support/latin.cc reads them.
CAPITAL, INHERENT, VOWEL_SIGN = 1, 2, 4


def is_mark(c):
    return icu.Char.charType(c) in (icu.UCharCategory.NON_SPACING_MARK,
                                    icu.UCharCategory.COMBINING_SPACING_MARK)


def greek_letter(c, flags=0):
    return 0x0386 <= c <= 0x03CE


# The pairs looked for, per script: which first and which second characters.
# Greek digraphs (ου ou, μπ mb, γγ ng); a Thai vowel written before its
# consonant (เท the); a Hebrew
# letter with its points (בּ b); an Indic consonant with its nukta (क़ qa).
INDIC_PAIRS = (lambda c, flags: flags & INHERENT, lambda c: is_mark(c) and c & 0x7F == 0x3C)
PAIRS = {
    "Greek": (greek_letter, greek_letter),
    "Thai": (lambda c, flags: 0x0E40 <= c <= 0x0E44, lambda c: not is_mark(c)),
    "Hebrew": (lambda c, flags: not is_mark(c), is_mark),
    **{script: INDIC_PAIRS for script in INDIC},
}

NFC = icu.Normalizer2.getNFCInstance()


def transforms():
    return {name: icu.Transliterator.createInstance(name + "; Latin-ASCII")
            for _, names in SCRIPTS for name in names}


def letters_of(script):
    """The characters of `script` in the Basic Multilingual Plane that are
    their own NFC."""
    chars = icu.UnicodeSet(f"[[:Script={script}:]&[\\u0000-\\uFFFF]&[:NFC_QC=Yes:]]")
    return sorted(ord(c) for c in chars)


def is_capital(c):
    return icu.Char.charType(c) in (icu.UCharCategory.UPPERCASE_LETTER,
                                    icu.UCharCategory.TITLECASE_LETTER)


def is_cased(c):
    return icu.Char.isUUppercase(c) or icu.Char.isULowercase(c)


def lead_latin(lead):
    return "O" if lead == "Ο" else "o"


def plain(text):
    return text and all(0x20 <= ord(ch) < 0x7F for ch in text)


class Builder:
    def __init__(self):
        self.tr = transforms()
        self.single = {}  # code -> (text, flags)
        self.pairs = {}  # (first, second) -> (text, flags)
        self.chosen = {}  # script -> {transform: count}

    def write(self, names, text):
        """The first transform's writing of `text` that is plain ASCII and
        not `text` itself, with its name; (None, None) where none is."""
        for name in names:
            out = self.tr[name].transliterate(text)
            if plain(out) and out != text:
                return out, name
        return None, None

    def build(self):
        for script, names in SCRIPTS:
            count = {}
            codes = letters_of(script)
            if script == "Hangul":
                # The conjoining letters that syllables are made of (the
                # vowels and finals compose, so they are not their own NFC).
                codes = list(range(0x1100, 0x1113)) + list(range(0x1161, 0x1176)) + list(
                    range(0x11A8, 0x11C3))
            for c in codes:
                out, name = self.write(names, chr(c))
                if out is None and script == "Hangul" and self.tr[names[0]].transliterate(
                        chr(c)) == "":
                    out, name = "", names[0]  # the silent initial of 아
                if out is None:
                    continue
                if script == "Han":
                    out = out.strip().capitalize()
                self.single[c] = (out, CAPITAL if is_capital(c) and len(out) > 1 else 0)
                count[name] = count.get(name, 0) + 1
            self.chosen[script] = count
            if script in INDIC:
                self.indic(codes, names)
            if script in PAIRS:
                self.find_pairs(script, codes, names)
        self.check_hangul()

    def pair_text(self, script, names, a, b):
        if script != "Greek":
            return self.write(names, chr(a) + chr(b))[0]
        # Greek digraphs are read inside a word (μπ mb, not the b of a
        # word's start): after an omicron, which joins neither of them.
        lead = "Ο" if is_capital(a) else "ο"
        if self.write(names, lead + chr(a))[0] != lead_latin(lead) + self.single[a][0]:
            return self.write(names, chr(a) + chr(b))[0]
        out = self.write(names, lead + chr(a) + chr(b))[0]
        return out[1:] if out and out[0] in "Oo" else None

    def find_pairs(self, script, codes, names):
        """The pairs that the transform reads otherwise than its two
        characters alone, among the kinds of pair listed in PAIRS."""
        firsts, seconds = PAIRS[script]
        firsts = [c for c in codes if c in self.single and firsts(c, self.single[c][1])]
        seconds = [c for c in codes if seconds(c)]
        for a in firsts:
            for b in seconds:
                out = self.pair_text(script, names, a, b)
                # A pair left half read (ヅァ dzu~a) or with a capital out of
                # nothing (פּ P) is no better than its two characters.
                if out is None or "~" in out or (out != out.lower() and not is_cased(a)):
                    continue
                alone = self.single[a][0] + self.single.get(b, ("", 0))[0]
                if out.lower() == alone.lower():
                    continue
                flags = self.single[a][1] & INHERENT
                if is_capital(a) and len(out) > 1 and (b not in self.single or is_capital(b)):
                    flags |= CAPITAL
                self.pairs[(a, b)] = (out, flags)

    def indic(self, codes, names):
        """Marks consonants with an inherent a and the signs that replace it,
        where every consonant agrees."""
        consonants = [c for c in codes if c in self.single and self.single[c][0].endswith("a")
                      and icu.Char.charType(c) == icu.UCharCategory.OTHER_LETTER
                      and len(self.single[c][0]) > 1]
        signs = [c for c in codes if icu.Char.charType(c) in (
            icu.UCharCategory.NON_SPACING_MARK, icu.UCharCategory.COMBINING_SPACING_MARK)]
        found = {}
        for s in signs:
            spelled = None
            for c in consonants:
                bare = self.single[c][0][:-1]
                out = self.write(names, chr(c) + chr(s))[0]
                if out is None or not out.startswith(bare):
                    spelled = None
                    break
                if spelled is None:
                    spelled = out[len(bare):]
                elif spelled != out[len(bare):]:
                    spelled = None
                    break
            if spelled is not None and spelled != "a":
                found[s] = spelled
        if not found:
            return
        for c in consonants:
            self.single[c] = (self.single[c][0], self.single[c][1] | INHERENT)
        for s, spelled in found.items():
            self.single[s] = (spelled, VOWEL_SIGN)

    def check_hangul(self):
        """Every syllable is its initial, vowel and final, as ICU writes it."""
        tr = self.tr["Hangul-Latin"]
        for s in range(0xAC00, 0xD7A4):
            n = s - 0xAC00
            parts = [0x1100 + n // 588, 0x1161 + n % 588 // 28]
            if n % 28:
                parts.append(0x11A7 + n % 28)
            joined = "".join(self.single[p][0] for p in parts)
            if tr.transliterate(chr(s)) != joined:
                sys.exit(f"U+{s:04X}: {tr.transliterate(chr(s))!r}, not {joined!r}")


def versions():
    cldr = ""
    try:
        info = subprocess.run(["icuinfo"], capture_output=True, text=True, check=True).stdout
        for line in info.splitlines():
            if '"cldr.version"' in line:
                cldr = line.split(">")[1].split("<")[0].strip()
    except (OSError, subprocess.CalledProcessError):
        sys.exit("icuinfo is missing (Debian package icu-devtools)")
    return f"ICU {icu.ICU_VERSION}, CLDR {cldr}, Unicode {icu.UNICODE_VERSION}"


def blocks_of(codes, gap=8):
    """Runs of codes, gaps of up to `gap` missing codes inside a run."""
    runs = []
    for c in codes:
        if runs and c - runs[-1][1] <= gap:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    return runs


def c_string(text):
    return text.replace("\\", "\\\\").replace('"', '\\"').replace("?", "\\?")


UNIHAN_READINGS = Path("/usr/share/unicode/Unihan_Readings.txt.bz2")


def japanese_text():
    """The first on reading of each kanji (Unihan's kJapaneseOn, in Hepburn
    as Unihan writes it), read in a name that holds kana."""
    readings = {}
    try:
        lines = bz2.open(UNIHAN_READINGS, "rt", encoding="utf-8").read().splitlines()
    except OSError:
        sys.exit(f"{UNIHAN_READINGS} is missing (Debian package unicode-data)")
    for line in lines:
        parts = line.split("\t")
        if len(parts) == 3 and parts[1] == "kJapaneseOn":
            code = int(parts[0][2:], 16)
            if code <= 0xFFFF:
                readings[code] = parts[2].split()[0].capitalize()
    names = sorted(set(readings.values()))
    pool = "".join(names)
    number = {name: n for n, name in enumerate(names)}
    spans, at = [], 0
    for name in names:
        spans.append(f"{{{at}, {len(name)}}},")
        at += len(name)
    rows = [f"{{0x{c:04X}, {number[r]}}}," for c, r in sorted(readings.items())]
    pool_lines = "\n".join(f'    "{pool[i:i + 64]}"' for i in range(0, len(pool), 64))
    body = "\n".join("    " + " ".join(rows[i:i + 6]) for i in range(0, len(rows), 6))
    span_rows = "\n".join("    " + " ".join(spans[i:i + 8]) for i in range(0, len(spans), 8))
    return f"""
// The first on reading of each kanji in Unihan ({len(rows)}), for Han in a
// name that holds kana: reading n is kJapanesePool[at..at+length) of
// kJapaneseSpans[n].
constexpr char kJapanesePool[] =
{pool_lines};

constexpr JapaneseSpan kJapaneseSpans[] = {{
{span_rows}
}};

constexpr JapaneseReading kJapaneseReadings[] = {{
{body}
}};
"""


def rules_text():
    emitter = latin_rules.Emitter()
    chains = [latin_rules.Chain(*chain) for chain in CHAINS]
    for chain in chains:
        emitter.add(chain)
    emitter.start_ranges(chains)
    return emitter.text()


def table_text(b):
    entries, numbers = [], {}

    def number(value):
        if value not in numbers:
            numbers[value] = len(entries) + 1
            entries.append(value)
        return numbers[value]

    for c in sorted(b.single):
        number(b.single[c])
    for key in sorted(b.pairs):
        number(b.pairs[key])
    pool = ""
    placed = []
    for text, flags in entries:
        at = pool.find(text) if text else 0
        if at < 0:
            at = len(pool)
            pool += text
        placed.append(f"{{{at}, {len(text)}, {flags}}},")
    blocks, index = [], []
    for first, last in blocks_of(sorted(b.single)):
        blocks.append(f"{{0x{first:04X}, 0x{last:04X}, {len(index)}}},")
        index += [numbers[b.single[c]] if c in b.single else 0 for c in range(first, last + 1)]
    pairs = [f"{{0x{a:04X}, 0x{c:04X}, {numbers[b.pairs[(a, c)]]}}},"
             for a, c in sorted(b.pairs)]
    chosen = "\n".join(
        f"//   {script:<11}" + ", ".join(f"{name} ({n})" for name, n in count.items())
        for script, count in b.chosen.items())
    pool_lines = "\n".join(f'    "{c_string(pool[i:i + 64])}"' for i in range(0, len(pool), 64))

    def rows(items, per_line):
        return "\n".join("    " + " ".join(items[i:i + per_line])
                         for i in range(0, len(items), per_line))

    return f"""\
// Generated by tools/latin_tables.py from CLDR's transforms as ICU ships them;
// do not edit. ./dev test checks that it matches the generator.

constexpr char kLatinVersion[] = "{versions()}";

// The transform of each script (each followed by Latin-ASCII), with the
// number of characters it writes:
{chosen}

// Transcriptions: kLatinPool[at..at+length) with their flags (1 a capital
// written with several letters, 2 ends in an inherent a, 4 takes the place
// of an inherent a). Entry 0 is none.
constexpr LatinEntry kLatinEntries[] = {{
    {{0, 0, 0}},
{rows(placed, 6)}
}};

constexpr char kLatinPool[] =
{pool_lines};

// Runs of code points; kLatinIndex[at + c - first] is the entry of c.
constexpr LatinBlock kLatinBlocks[] = {{
{rows(blocks, 3)}
}};

constexpr uint16_t kLatinIndex[] = {{
{rows([f"{i}," for i in index], 16)}
}};

// Two characters read together, sorted by the pair.
constexpr LatinPair kLatinPairs[] = {{
{rows(pairs, 3)}
}};
{rules_text()}{japanese_text()}"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--show", action="store_true")
    args = parser.parse_args()
    b = Builder()
    b.build()
    text = table_text(b)
    if args.show:
        print(versions())
        for script, count in b.chosen.items():
            print(f"{script:<11}", ", ".join(f"{name} ({n})" for name, n in count.items()))
        print(f"{len(b.single)} characters, {len(b.pairs)} pairs")
        return 0
    if args.check:
        if not TABLE.exists() or TABLE.read_text(encoding="utf-8") != text:
            print(f"{TABLE.relative_to(ROOT)} differs from tools/latin_tables.py's output",
                  file=sys.stderr)
            return 1
        return 0
    TABLE.write_text(text, encoding="utf-8", newline="\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
