"""-t against ICU itself: thousands of real words per language, taken from
ICU's own locale data (the names of languages, countries, months, days and
cities in that language), each cleaned by fnclean with -t and written by
ICU's transform of the language followed by Latin-ASCII. The share of words
that come out alike is printed per language and held to its floor; the
differences left are explained in docs/TRANSLITERATION.md."""

import re
import unicodedata
import sys
from pathlib import Path

import pytest

icu = pytest.importorskip("icu")
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import latin_rules  # noqa: E402
import latin_tables  # noqa: E402,F401  (registers the program's own rule texts)

# Printable ASCII that a Windows name may hold, and no double quote (the
# data file quotes its list with it).
ALLOWED = "".join(chr(c) for c in range(0x20, 0x7F) if chr(c) not in '\\/:*?"<>|')
DAT = b"\xff\xfe" + ('AllowedChars="' + ALLOWED + '"\r\n').encode("utf-16-le")

# Language, ICU's transform (and the one for the letters it leaves, as the
# program's table has it), the share of words that must agree with the
# language given (-t:uk) and told from the name alone (-t), for the words
# that hold a letter which tells it.
LANGUAGES = [
    ("ru", "Russian-Latin/BGN", None, 0.99),
    ("uk", "Ukrainian-Latin/National", None, 0.99),
    ("be", "Belarusian-Latin/BGN", None, 0.99),
    ("sr", "Serbian-Latin/BGN", None, 0.99),
    ("mk", "Macedonian-Latin/BGN", None, 0.99),
    ("bg", "Bulgarian-Latin/BGN", None, 0.99),
    ("el", "Greek-Latin/UNGEGN", None, 0.99),
    ("hy", "Armenian-Latin/BGN", "Armenian-Latin", 0.99),
    ("ka", "Georgian-Latin/BGN", None, 0.99),
    ("he", "Hebrew-Latin/BGN", "Hebrew-Latin", 0.99),
    ("ar", "Arabic-Latin/BGN", "Arabic-Latin", 0.99),
    ("fa", "Persian-Latin/BGN", "Arabic-Latin", 0.99),
    ("hi", "Devanagari-Latin", None, 0.99),
    ("bn", "Bengali-Latin", None, 0.99),
    ("ta", "Tamil-Latin", None, 0.99),
    # Japanese: the words without kanji (those with kanji and kana are read
    # in Japanese, which Han-Latin is not; see test_kanji_beside_kana).
    ("ja", "Katakana-Latin/BGN; Hiragana-Latin", "Katakana-Latin", 0.99),
    # Still from the one-to-one table; compared without case, blanks and
    # ICU's syllable marks (DongJing is dong jing, hangug-eo is Hangugeo).
    ("th", "Thai-Latin", None, 0.99),
    ("ko", "Hangul-Latin", None, 0.99),
    ("zh", "Han-Latin", None, 0.99),
]
FOLDED = {"th", "ko", "zh"}


def is_han(ch):
    return 0x3400 <= ord(ch) <= 0x9FFF or 0xF900 <= ord(ch) <= 0xFAFF


def is_kana(ch):
    return 0x3041 <= ord(ch) <= 0x30FA


def folded(text):
    return re.sub(r"[ \-']", "", text).lower()

# What tells a name's language where its script has several (a letter, or
# Ukrainian's soft sign after ц, which Russian never writes); a name without
# it is read as the first of them (Russian, Arabic).
TELLING = {"uk": "[єЄїЇ]|[цЦ][ьЬ]", "be": "[ўЎ]", "sr": "[ђЂћЋ]", "mk": "[ѓЃѕЅќЌ]",
           "bg": "[ѣѢѫѪ]", "fa": "[\u067E\u0686\u0698\u06AF\u06A9\u06CC]"}


def corpus(lang, places=False):
    """The words of ICU's locale data in `lang` that hold a letter beyond
    ASCII; with `places` those of the names of countries and cities alone."""
    loc = icu.Locale(lang)
    names = set()
    for country in icu.Locale.getISOCountries():
        names.add(icu.Locale("", country).getDisplayCountry(loc))
    if not places:
        for code in icu.Locale.getISOLanguages():
            names.add(icu.Locale(code).getDisplayLanguage(loc))
        for other in icu.Locale.getAvailableLocales():
            names.add(icu.Locale(other).getDisplayName(loc))
        symbols = icu.DateFormatSymbols(loc)
        for names_of in (symbols.getMonths, symbols.getShortMonths, symbols.getWeekdays,
                         symbols.getShortWeekdays):
            names.update(names_of())
    city = icu.SimpleDateFormat("VVV", loc)
    for zone in icu.TimeZone.createEnumeration():
        city.setTimeZone(icu.TimeZone.createTimeZone(zone))
        names.add(city.format(0.0))
    words = set()
    for name in names:
        for word in re.split(r"[\s()\[\],.;:/\\\-–—]+", name):
            if any(ord(ch) >= 0x80 for ch in word):
                words.add(word)
    return sorted(words)


def icu_name(transform, word):
    """ICU's writing of `word` as the data file lets it stand in a name."""
    text = "".join(ch for ch in transform.transliterate(word) if ch in ALLOWED)
    return re.sub(" +", " ", text).strip()


def cleaned_names(fn, folder, words, options):
    """What fnclean with `options` makes of each word, in a file of its own
    whose number keeps the names apart."""
    folder.mkdir()
    for i, word in enumerate(words):
        (folder / f"{i:04d} {word}").write_bytes(b"")
    result = fn.run(fn.p(folder), *options)
    assert result.banner_ok, result.out[-2000:]
    cleaned = {int(p.name[:4]): p.name[5:] for p in folder.iterdir()}
    assert len(cleaned) == len(words)
    return [cleaned[i] for i in range(len(words))]


def test_words_as_icu_writes_them(fn):
    fn.write_dat(DAT)
    rows, low = [], []
    for lang, tid, fallback, floor in LANGUAGES:
        words = corpus(lang)
        if lang == "ja":
            words = [w for w in words if not any(is_han(ch) for ch in w)]
        transform = latin_rules.reference(tid, fallback)
        expected = [icu_name(transform, w) for w in words]
        language = [fn.opt("T:" + lang)] if lang not in FOLDED else [fn.opt("T")]
        given = cleaned_names(fn, fn.root / lang, words, language)
        told = cleaned_names(fn, fn.root / (lang + "-told"), words, [fn.opt("T")])
        if lang in FOLDED:
            given, told, expected = ([folded(x) for x in xs] for xs in (given, told, expected))
        differ = [(w, g, e) for w, g, e in zip(words, given, expected) if g != e]
        share = 1 - len(differ) / len(words)
        telling = [i for i, w in enumerate(words)
                   if lang not in TELLING or re.search(TELLING[lang], w)]
        told_share = sum(told[i] == expected[i] for i in telling) / max(len(telling), 1)
        if not telling:
            told_share = 1.0  # nothing tells this language: -t:bg is the way
        rows.append(f"{lang:<3} {tid[:26]:<26} {len(words):>5} words {100 * share:7.2f} %"
                    f"   told from the name: {100 * told_share:7.2f} % of {len(telling)}")
        if share < floor or told_share < floor:
            low.append((lang, share, told_share, differ[:10]))
    print("\n" + "\n".join(rows))
    assert not low, low


def test_kanji_beside_kana(fn):
    """The Japanese words of the corpus with kanji and kana: every kanji is
    read in Japanese (no pinyin syllable is left), checked against a run
    with -t:ja, which reads each kanji so. Printed: their share of the
    words with kanji, and that share with -t:ja."""
    fn.write_dat(DAT)
    words = [w for w in corpus("ja") if any(is_han(ch) for ch in w)]
    mixed = [w for w in words if any(is_kana(ch) for ch in w)]
    told = cleaned_names(fn, fn.root / "told", mixed, [fn.opt("T")])
    given = cleaned_names(fn, fn.root / "given", mixed, [fn.opt("T:ja")])
    han = latin_rules.reference("Han-Latin; Katakana-Latin/BGN; Hiragana-Latin")
    pinyin = [folded(icu_name(han, w)) for w in mixed]
    print(f"\nja: {len(mixed)} of {len(words)} words with kanji also hold kana and are read "
          f"in Japanese; with -t:ja all {len(words)}")
    places = [w for w in corpus("ja", places=True) if any(is_han(ch) for ch in w)]
    read = [w for w in places if any(is_kana(ch) for ch in w)]
    print(f"ja: of the {len(places)} words of place names with kanji, {len(read)} "
          f"({100 * len(read) / len(places):.1f} %) are read in Japanese with -t, all with -t:ja")
    assert told == given
    # A word may read alike in both where each kanji's on reading is its
    # pinyin (南 Nan): a few, no more.
    same = [(w, t) for w, t, p in zip(mixed, told, pinyin) if folded(t) == p]
    assert len(same) <= len(mixed) // 50, same


def test_kana_beside_kana(fn):
    """Every kana before each of the kana that the transforms read with the
    one before (small kana, small tsu, n, the long-vowel mark, the voicing
    mark, a vowel), and small tsu and n before every kana, hiragana and
    katakana: written as ICU writes them."""
    fn.write_dat(DAT)
    kana = [chr(c) for c in range(0x3041, 0x3097)] + [chr(c) for c in range(0x30A1, 0x30FB)]
    context = [ch for ch in kana if unicodedata.name(ch).split()[-2] == "SMALL"
               or ch in "っッんンうウあいえおアイエオー"] + ["ー", "\u3099", "\u309A"]
    words = sorted({a + b for a in kana for b in context} | {a + b for a in "っッんン"
                                                             for b in kana})
    transform = latin_rules.reference("Katakana-Latin/BGN; Hiragana-Latin", "Katakana-Latin")
    expected = [icu_name(transform, w) for w in words]
    given = []
    for at in range(0, len(words), 5000):
        given += cleaned_names(fn, fn.root / f"kana{at}", words[at:at + 5000], [fn.opt("T")])
    differ = [(w, g, e) for w, g, e in zip(words, given, expected) if g != e]
    print(f"\nja: {len(words)} pairs of kana, {len(differ)} written otherwise than by ICU")
    assert not differ, differ[:20]
