"""A small international library: /T writes other scripts in Latin letters,
/A takes out the emoji inside the Basic Multilingual Plane too; each run is
undone exactly with /R."""

import pytest

from conftest import files_below, make_files

LIBRARY = [
    "Кино/Группа крови 🩸/01 - Группа крови.mp3",
    "Ελλάδα/Αθήνα.jpg",
    "東京 🗼.jpg",
    "ラーメン.txt",
    "서울.txt",
    "Þór.txt",
    "❤️ love.txt",
    "Tag 1 ☀️/1️⃣ Eins.txt",
    "© 2024 Bericht.txt",
    "Regen 🌧️☔.jpg",
]


@pytest.mark.parametrize("options, cleaned", [
    ("T", [
        "2024 Bericht.txt",
        "DongJing.jpg",
        "Ellada/Athina.jpg",
        "Kino/Gruppa krovi/01 - Gruppa krovi.mp3",
        "Regen.jpg",
        "Tag 1/1 Eins.txt",
        "Thor.txt",
        "love.txt",
        "ramen.txt",
        "Seoul.txt",
    ]),
    ("A", [
        "Regen.jpg",
        "Tag 1/Eins.txt",
        "love.txt",
        "© 2024 Bericht.txt",
        "Þór.txt",
        "Ελλάδα/Αθήνα.jpg",
        "Кино/Группа крови/01 - Группа крови.mp3",
        "ラーメン.txt",
        "東京.jpg",
        "서울.txt",
    ]),
])
def test_library_cleaned_and_undone(fn, options, cleaned):
    d = fn.root / "lib"
    make_files(d, LIBRARY)
    fn.write_dat()
    before = files_below(d)
    result = fn.run(fn.p(d), *[fn.opt(o) for o in options + "VD"])
    assert result.banner_ok, result.out
    assert files_below(d) == sorted(cleaned), result.out
    fn.run(fn.opt("R"))
    assert files_below(d) == before


def test_names_read_in_their_language(fn):
    d = fn.root / "d"
    make_files(d, ["Звезда по имени Солнце.mp3", "Океан Ельзи - Київ.mp3", "सिंह.txt",
                   "Ελλάδα.txt", "Ђорђе.txt", "Аддис.txt"])
    fn.write_dat()
    result = fn.run(fn.p(d), fn.opt("T"))
    assert result.banner_ok, result.out
    assert files_below(d) == ["Addis.txt", "Dorde.txt", "Ellada.txt", "Okean Elzy - Kyiv.mp3",
                              "Zvezda po imeni Solntse.mp3", "sinha.txt"]
    # A name that does not tell its language takes the one given.
    fn.run(fn.opt("R"))
    result = fn.run(fn.p(d), fn.opt("T:uk"))
    assert "Umschreiben: Ja (uk)\r\n" in result.out, result.out
    assert "Addys.txt" in files_below(d)
    assert "Zvezda po imeni Solntse.mp3" not in files_below(d)  # read as Ukrainian
    # Kanji are read in Japanese beside kana, and everywhere with -t:ja.
    for options, cleaned in [("T", ["DongJingShiBian.txt", "UTaDenhikaru.txt"]),
                             ("T:ja", ["TouKyouJiHen.txt", "UTaDenhikaru.txt"])]:
        j = fn.root / options.replace(":", "-")
        make_files(j, ["東京事変.txt", "宇多田ヒカル.txt"])
        fn.run(fn.p(j), fn.opt(options))
        assert files_below(j) == cleaned, options


def test_all_emoji_is_echoed(fn):
    d = fn.root / "d"
    make_files(d, ["☕ Pause.txt"])
    fn.write_dat()
    spellings = ["/A", "/a"] if fn.wine else ["-a", "--all-emoji"]
    for spelling in spellings:
        body = fn.body(fn.p(d), spelling, fn.opt("N"))
        infile = fn.p(d, trailing=True) + "*.*"
        head = (fn.settings(infile) + "Alle Emoji: Ja\r\nVorschau: Ja\r\n"
                + f'Logdatei: "{fn.p(fn.log)}"\r\n\r\n')
        assert body.startswith(head), (spelling, body)
        assert '-> "Pause.txt"' in body, (spelling, body)
    assert sorted(p.name for p in d.iterdir()) == ["☕ Pause.txt"]
