"""Names as people read them: emoji go whole, /C compares composed letters,
/T writes a readable plain form; each run undone with /R."""

import pytest

from conftest import make_files, names_in


@pytest.mark.parametrize("name, options, cleaned", [
    ("Bauarbeiterin👷🏼‍♀️.jpg", "", "Bauarbeiterin.jpg"),
    ("Familie👨‍👩‍👧.jpg", "", "Familie.jpg"),
    ("Daumen 👍 hoch.png", "", "Daumen hoch.png"),
    ("Hand🏽.txt", "", "Hand.txt"),  # a skin tone after a letter goes alone
    ("Bericht\uFE0F.txt", "A", "Bericht.txt"),  # so does a stray emoji selector
    ("Mu\u0308ller.txt", "C", "Müller.txt"),
    ("Sigur Rós – Ágætis byrjun.mp3", "T", "Sigur Ros - Agaetis byrjun.mp3"),
])
def test_cleaned_and_undone(fn, name, options, cleaned):
    d = fn.root / "d"
    make_files(d, [name])
    fn.write_dat()
    result = fn.run(fn.p(d), *[fn.opt(o) for o in options])
    assert result.banner_ok, result.out
    assert names_in(d) == [cleaned], result.out
    assert (d / cleaned).read_bytes() == name.encode("utf-8")
    fn.run(fn.opt("R"))
    assert names_in(d) == [name]


def test_transliteration_is_echoed_and_previewed(fn):
    d = fn.root / "d"
    make_files(d, ["Łódź.txt"])
    fn.write_dat()
    spellings = ["/T", "/t"] if fn.wine else ["-t", "--transliterate"]
    for spelling in spellings:
        body = fn.body(fn.p(d), spelling, fn.opt("N"))
        infile = fn.p(d, trailing=True) + "*.*"
        head = (fn.settings(infile, dat=fn.p(fn.dat)) + "Umschreiben: Ja\r\nVorschau: Ja\r\n"
                + f'Logdatei: "{fn.p(fn.log)}"\r\n\r\n')
        assert body.startswith(head), (spelling, body)
        assert '-> "Lodz.txt"' in body, (spelling, body)
    assert names_in(d) == ["Łódź.txt"]
