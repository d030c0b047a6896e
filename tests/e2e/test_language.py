"""The program's texts in the user's language: English from the catalog
beside the program where the environment asks for it, German (the texts of
the sources, byte for byte) everywhere else. Windows speaks German only."""

import shutil

import pytest

from conftest import make_files, names_in

ENGLISH_HELP = "This program removes surrogates and unwanted characters from file names."
GERMAN_HELP = "Dieses Programm entfernt Surrogate- und unerwünschte Zeichen aus Dateinamen."

# The environment of the messages, and whether it asks for English.
LANGUAGES = [
    ({"LANG": "en_US.UTF-8"}, True),
    ({"LANG": "de_DE.UTF-8", "LANGUAGE": "en"}, True),
    ({"LANG": "de_DE.UTF-8", "LC_ALL": "en_GB.UTF-8"}, True),
    ({"LANG": "de_DE.UTF-8", "LC_MESSAGES": "en_US"}, True),
    ({"LANG": "fr_FR.UTF-8", "LANGUAGE": "fr:en"}, True),
    ({"LANG": "C.UTF-8", "LANGUAGE": "en"}, False),  # C speaks the program's own language
    ({"LANG": "POSIX"}, False),
    ({"LANG": "de_DE.UTF-8"}, False),
    ({"LANG": "en_US.UTF-8", "LANGUAGE": "de:en"}, False),
    ({"LANG": "fr_FR.UTF-8"}, False),  # no catalog
]


def speak(fn, variables):
    """The test's program with its catalogs beside it, in this environment."""
    built = fn.product.binary.parent / "locale"
    if not fn.wine:
        assert (built / "en" / "LC_MESSAGES" / "fnclean.mo").is_file(), built
        shutil.copytree(built, fn.root / "locale", dirs_exist_ok=True)
    env = {k: v for k, v in fn.env.items() if k not in ("LANG", "LANGUAGE", "LC_ALL",
                                                        "LC_MESSAGES")}
    fn.env = dict(env, **variables)


@pytest.mark.parametrize("variables,english", LANGUAGES,
                         ids=[" ".join(f"{k}={v}" for k, v in c[0].items()) for c in LANGUAGES])
def test_help_in_the_users_language(fn, variables, english):
    speak(fn, variables)
    done = fn.run(fn.opt("?"))
    assert done.status == 0
    # Windows keeps its German console text whatever the environment says.
    english = english and not fn.wine
    assert (ENGLISH_HELP in done.out) == english, done.out
    assert (GERMAN_HELP in done.out) == (not english), done.out
    for line in done.out.split("\r\n"):
        assert len(line) <= 80, line


def test_german_stays_byte_for_byte(fn):
    plain = fn.run(fn.opt("?")).raw
    speak(fn, {"LANG": "de_DE.UTF-8", "LANGUAGE": "de"})
    assert fn.run(fn.opt("?")).raw == plain
    fn.env["LANG"] = "C.UTF-8"
    assert fn.run(fn.opt("?")).raw == plain


def test_english_refusal_and_summary(fn):
    if fn.wine:
        pytest.skip("Windows speaks German only")
    speak(fn, {"LANG": "en_US.UTF-8"})
    d = fn.root / "d"
    make_files(d, ["a😀b.txt", "x😀.txt", "x.txt"])
    fn.write_dat()
    refused = fn.run(fn.p(d), fn.opt("x"))
    assert refused.status == 2
    assert 'The option "-x" does not exist!' in refused.out + refused.stderr.decode(), refused.out
    assert "Help: fnclean -h" in refused.out + refused.stderr.decode()
    assert names_in(d) == ["a😀b.txt", "x.txt", "x😀.txt"]

    done = fn.run(fn.p(d))
    assert done.status == 0
    assert done.out.endswith("Files renamed: 2\r\n"), done.out
    assert "Renaming..." in done.out
    assert names_in(d) == ["ab.txt", "x.txt", "x_1.txt"]
    undone = fn.run(fn.opt("R"))
    assert undone.out.endswith("Files renamed back: 2\r\n"), undone.out
    assert names_in(d) == ["a😀b.txt", "x.txt", "x😀.txt"]
