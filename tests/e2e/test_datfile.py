"""The allowed-characters data file: its creation and the formats it is read in."""

from pathlib import Path

import pytest

from conftest import DEFAULT_DAT_BYTES, make_files, names_in

RTF_SAMPLES = Path(__file__).resolve().parents[1] / "data" / "rtf"


def test_default_data_file_is_created_and_used(fn):
    if not fn.wine:
        pytest.skip("POSIX asks only at a terminal (test_installed.py)")
    d = fn.root / "d"
    make_files(d, ["Größe (1).txt", "ok.txt"])
    dat = fn.p(fn.dat)
    body = fn.body(fn.opt("C"), fn.p(d), stdin=b"\n")
    assert body == (
        f'Die Datendatei "{dat}" existiert nicht! Soll sie erstellt werden, (J/N)? J\r\n'
        + fn.run_text(fn.p(d, trailing=True) + "*.*", 1, dat=dat,
                      load=f'Lade Datendatei "{dat}"...OK.\r\n'))
    assert fn.dat.read_bytes() == DEFAULT_DAT_BYTES
    assert len(DEFAULT_DAT_BYTES) == 224
    assert names_in(d) == ["Größe 1.txt", "ok.txt"]


DAT_LINES = "; Zeichen\r\nAllowedChars=abä\r\n"
ABAE = ["_.txt", "ab.txt", "abä.txt", "äb.txt"]
DAT_FORMATS = {
    "utf-16-le": (b"\xff\xfe" + DAT_LINES.encode("utf-16-le"), ABAE),
    "utf-16-be": (b"\xfe\xff" + DAT_LINES.encode("utf-16-be"), ABAE),
    "utf-8-bom": (b"\xef\xbb\xbf" + DAT_LINES.encode("utf-8"), ABAE),
    "ansi": (DAT_LINES.encode("cp1252"), ABAE),
    # As current editors save it: UTF-8 without a byte-order mark.
    "utf-8": (DAT_LINES.encode("utf-8"), ABAE),
    "rtf": (b"{\\rtf1\\ansi ; Zeichen\\par AllowedChars=ab\\'e4\\par}", ABAE),
    # Key case does not matter; quotes keep the blank, which trimming would drop.
    "quoted": (b"\xff\xfe" + '  allowedchars="a b"  \r\n'.encode("utf-16-le"),
               ["_.txt", "a b.txt", "ab.txt", "b.txt"]),
}


@pytest.mark.parametrize("fmt", sorted(DAT_FORMATS))
def test_data_file_formats(fn, fmt):
    content, expected = DAT_FORMATS[fmt]
    d = fn.root / "d"
    before = ["xäybz.txt", "zz.txt", "abä.txt", "a bz.txt"]
    make_files(d, before)
    liste = fn.root / "liste.dat"
    liste.write_bytes(content)
    dat = fn.p(liste)
    body = fn.body(fn.opt("C:") + dat, fn.p(d))
    assert body == fn.run_text(fn.p(d, trailing=True) + "*.*", len(set(before) - set(expected)),
                               dat=dat, load=f'Lade Datendatei "{dat}"...OK.\r\n')
    assert names_in(d) == sorted(expected)


def test_rtf_data_file_from_a_word_processor(fn):
    sample = RTF_SAMPLES / "libreoffice_allowed.rtf"
    if not sample.exists():
        pytest.skip("no word-processor RTF sample in tests/data")
    d = fn.root / "d"
    make_files(d, ["ab😀c.txt", "xyz.txt"])
    liste = fn.root / "liste.dat"
    liste.write_bytes(sample.read_bytes())
    dat = fn.p(liste)
    body = fn.body(fn.opt("C:") + dat, fn.p(d))
    assert body == fn.run_text(fn.p(d, trailing=True) + "*.*", 2, dat=dat,
                               load=f'Lade Datendatei "{dat}"...OK.\r\n')
    assert names_in(d) == ["_.txt", "abc.txt"]


@pytest.mark.parametrize("content", [
    b"\xff\xfe" + "; nichts\r\nFoo=bar\r\n".encode("utf-16-le"),
    b"AllowedChars=\r\nAllowedChars=abc\r\n",
    b"",
])
def test_data_file_without_entry_stops_the_run(fn, content):
    d = fn.root / "d"
    make_files(d, ["a😀.txt"])
    liste = fn.root / "liste.dat"
    liste.write_bytes(content)
    dat = fn.p(liste)
    result = fn.run(fn.opt("C:") + dat, fn.p(d))
    assert result.banner_ok, result.out
    settings = (fn.settings(fn.p(d, trailing=True) + "*.*", dat=dat)
                + f'Logdatei: "{fn.p(fn.log)}"\r\n\r\n')
    failure = (f'Lade Datendatei "{dat}"...Fehler!\r\n'
               f'Kein "AllowedChars=" in der Datendatei "{dat}" gefunden!\r\n')
    if fn.wine:
        assert result.body == settings + failure
    else:
        # The line the failure cut short ends in standard output and stands
        # whole with its failure in standard error.
        assert result.body == settings + f'Lade Datendatei "{dat}"...\r\n'
        assert result.err == failure
    assert names_in(d) == ["a😀.txt"]
    assert not fn.log.exists()
