"""The command line: refusals and their messages, option spellings, the in-file."""

import os
import shutil
import subprocess
import uuid
from pathlib import Path

import pytest

from conftest import HELP_FIRST_LINE, make_files

CONT = "\r\n" + " " * 15


def _help_entries(opt, dat, log, syntax, infile, folder="Programmordner"):
    """The help up to its examples; the same text on every platform but the
    options, the in-file, where the files live and how a target is spelled."""
    C, E, R, V, N, D, T, A = (opt(x) for x in "CERVNDTA")
    c_colon, e_colon, ask, h = opt("C:"), opt("E:"), opt("?"), opt("H")
    if opt("Q") == "-q":
        target = "-z ZIEL     =  Namen gültig auf windows/onedrive/mac/linux (--target=, --check)."
    else:
        target = "/Z:Ziel     =  Namen, die auch auf windows, onedrive, mac oder linux gelten."
    entries = [
        HELP_FIRST_LINE,
        "",
        syntax,
        "",
        infile,
        f"{C}          =  Entfernt alle Zeichen, welche nicht in der angegebenen Datendatei"
        + CONT + 'im Bereich "AllowedChars=" angegeben sind.'
        + CONT + f'Standardmäßig wird die Datendatei "{dat}" im'
        + CONT + f"{folder} geladen."
        + CONT + f"Mit {c_colon} kann eine andere Datei angegeben werden.",
        f"{E}          =  In diese Logdatei werden alle umbenannten Dateinamen gespeichert."
        + CONT + f'Standardmäßig wird die Logdatei "{log}"'
        + CONT + f"im {folder} angelegt."
        + CONT + f"Mit {e_colon} kann eine andere Datei angegeben werden.",
        f"{R}          =  Setzt den letzten Ersetzungsdurchgang zurück aus der Datei"
        + CONT + f'"{log}" im {folder}. Mit {e_colon} kann eine'
        + CONT + "andere Datei angegeben werden.",
        f"{V}          =  Es werden auch Unterordner durchsucht.",
        f"{N}          =  Zeigt nur, was umbenannt würde; ändert nichts.",
        f"{D}          =  Bereinigt auch Ordnernamen (ganzer Name, ohne Endung).",
        f"{T}          =  Wie {C}, aber ersetzt z. B. é durch e statt es zu entfernen.",
        f"{A}          =  Entfernt alle Emoji, auch die innerhalb der BMP.",
        target,
    ]
    if opt("Q") == "-q":
        entries.append("-q          =  Still: zeigt nur Ablehnungen und Fehler, auf der Fehlerausgabe"
                       + CONT + "(für cron und Skripte).")
        entries.append("-j N        =  Bereinigt bis zu N Ordner gleichzeitig, 1 bis 64 (--jobs=N);"
                       + CONT + "Standard: 1, auf Netzlaufwerken 16.")
        entries.append("--json      =  Bericht als JSON Lines, ein Objekt je Eintrag, auf die"
                       + CONT + "Ausgabe (der Text dann auf die Fehlerausgabe);"
                       + CONT + "--json=DATEI schreibt ihn in DATEI.")
    else:
        entries.append(f"{opt('Q')}          =  Still: zeigt nur Ablehnungen und Fehler, wartet auf "
                       "keine Taste.")
        entries.append(f"{opt('J:N')}        =  Bereinigt bis zu N Ordner gleichzeitig, 1 bis 64;"
                       + CONT + "Standard: 1, auf Netzlaufwerken 16.")
        entries.append(f"{opt('O')}          =  {opt('O:Datei')} schreibt einen Bericht (JSON Lines, "
                       "UTF-8) in die Datei.")
    return entries + [f"{ask} oder {h}  =  Zeigt diese Hilfe.", ""]


# The syntax of the POSIX program: a cleaning run names its in-file.
POSIX_SYNTAX = ("Syntax: fnclean Indatei|-r [-c[:Datendatei]] [-e:Logdatei] [-v] [-d] [-n] [-t]\r\n"
                "                [-a] [-z ZIEL] [-q] [-?|-h]")


def split_help(fn, text, dat="fnclean.dat", log="fnclean.log"):
    """Checks the help at the start of text and returns what follows it."""
    o = fn.o
    if fn.wine:
        syntax = (f"Syntax: {fn.exe_name} [Indatei|{o}R] [{o}C[:Datendatei]] [{o}E:Logdatei] "
                  f"[{o}V] [{o}Q]\r\n" + " " * (len(fn.exe_name) + 9) + f"[{o}?|{o}H]")
        infile = ("Indatei     =  Zu verändernder Dateiname oder Wildcards (*?)." + CONT
                  + "Standardmäßig wird *.* angenommen.")
    else:
        syntax = POSIX_SYNTAX
        infile = ("Indatei     =  Zu verändernder Dateiname oder Wildcards (*?), oder ein Ordner"
                  + CONT + 'für alle seine Dateien; "." ist der aktuelle Ordner.')
    folder = "Programmordner" if fn.wine else "Benutzerordner"
    expected = "\r\n".join(_help_entries(fn.opt, dat, log, syntax, infile, folder)) + "\r\n"
    assert text.startswith(expected), text
    rest = text[len(expected):]
    examples = rest.split("\r\n")[:6]
    if fn.wine:
        p = fn.exe_name
        assert examples == [
            f"Beispiel1: {p} *.txt",
            f"Beispiel2: {p} a:\\Test\\*.txt /C /V",
            f"Beispiel3: {p} d:\\Musik\\*.mp3 /E:Ersetzungen.log /V",
            f"Beispiel4: {p} h:\\Lieder\\*.* /C:Erlaubt.dat /E:Umbenannt.txt",
            f"Beispiel5: {p} /R /E:Umbenannt.txt",
            "",
        ]
    else:
        for n, line in enumerate(examples[:5], 1):
            assert line.startswith(f"Beispiel{n}: {fn.exe_name} "), line
        assert examples[4] == f"Beispiel5: {fn.exe_name} -r -e:Umbenannt.txt"
        assert examples[5] == ""
        rest = "\r\n".join(rest.split("\r\n")[6:])
        assert rest.startswith(POSIX_HELP_TAIL), rest
        return rest[len(POSIX_HELP_TAIL):]
    return "\r\n".join(rest.split("\r\n")[6:])


# The POSIX help's own lines behind the examples.
POSIX_HELP_TAIL = (
    "Auch: -e DATEI, -e=DATEI, --log DATEI, --log=DATEI statt -e:Logdatei;\r\n"
    '      -c=DATEI, --data=DATEI statt -c:Datendatei. "-c DATEI" nimmt die\r\n'
    "      Standard-Datendatei und DATEI als Indatei.\r\n"
    "Lange Formen: --help, --restore, --recursive, --dry-run, --dirs, --quiet,\r\n"
    "      --transliterate, --all-emoji, --target, --check, --data, --log, --history;\r\n"
    "      -V, --version: nur die Version.\r\n"
    "-r N, --restore=N: setzt den Durchgang N der Logdatei zurück (0 den letzten,\r\n"
    "      1 den davor, ...); --history zeigt die Durchgänge mit ihren Nummern.\r\n"
    "--legacy=CODEPAGE: mit -z die Codepage für Bytes in Namen, die kein UTF-8 sind\r\n"
    "      (Standard: cp1252; auch cp1251, cp437, koi8-r, shift_jis, gbk, big5 ...).\r\n"
    "Masken in Anführungszeichen, sonst erweitert die Shell sie: fnclean '*.txt'\r\n"
    "\r\n")


# What follows a refusal's message on POSIX instead of the help before it.
HELP_POINTER = "Hilfe: fnclean -h\r\n"
QUOTE_HINT = "Bitte die Maske in Anführungszeichen setzen, z. B. fnclean '*.txt'\r\n"


def split_refusal(fn, body):
    """The message of a refused command line: Windows shows the help first,
    POSIX points to it behind the message."""
    if fn.wine:
        return split_help(fn, body)
    assert body.endswith(HELP_POINTER), body
    return body[:-len(HELP_POINTER)]


def _question(fn, dat, answer):
    return f'Die Datendatei "{dat}" existiert nicht! Soll sie erstellt werden, (J/N)? {answer}\r\n'


# (id, args, stdin, data file present, help first, message); {o} is the option
# character, {R}, {C} and {N} options as this build spells them, {item} the
# first argument as a refusal shows it, {root} the test folder as the program
# sees it, {s} its separator.
REFUSALS = [
    ("unknown", ["{o}x"], b"", True, True, 'Der Parameter "{item}" existiert nicht!'),
    ("unknown-before-help", ["{o}x", "{o}?"], b"", True, True,
     'Der Parameter "{item}" existiert nicht!'),
    ("restore-with-file", ["{R}", "a.txt"], b"", True, True,
     "Wenn {R} gesetzt ist, darf keine Datei oder {C} angegeben werden!"),
    ("restore-with-c", ["{R}", "{C}"], b"", True, True,
     "Wenn {R} gesetzt ist, darf keine Datei oder {C} angegeben werden!"),
    ("restore-with-c-file", ["{o}r", "{C}:{root}{s}fnclean.dat"], b"", True, True,
     "Wenn {R} gesetzt ist, darf keine Datei oder {C} angegeben werden!"),
    ("restore-with-preview", ["{R}", "{N}"], b"", True, True,
     "Wenn {R} gesetzt ist, darf {N} nicht angegeben werden!"),
    ("preview-with-restore", ["{o}n", "{o}r"], b"", True, True,
     "Wenn {R} gesetzt ist, darf {N} nicht angegeben werden!"),
    ("two-infiles", ["a.txt", "b.txt"], b"", True, True,
     "Es darf nur eine Indatei oder Wildcards angegeben werden!{hint}"),
    ("log-missing", ["{R}"], b"", False, False, 'Die Logdatei "{log}" existiert nicht!'),
    ("folder-missing", ["{root}{s}missing{s}*.txt"], b"", True, False,
     'Der Ordner "{root}{s}missing{s}" existiert nicht!'),
    ("dat-answer-n", [], b"n\n", False, False,
     "{question}JN\r\nEs wurde durch den Benutzer abgebrochen!"),
    ("dat-answer-eof", [], b"", False, False,
     "{question}J\r\nEs wurde durch den Benutzer abgebrochen!"),
    ("dat-not-written", ["{o}C:{root}{s}missing{s}x.dat"], b"j\n", False, False,
     'Die Datendatei "{root}{s}missing{s}x.dat" existiert nicht! Soll sie erstellt werden, '
     '(J/N)? JJ\r\nDie Datendatei "{root}{s}missing{s}x.dat" konnte nicht erstellt werden!'),
    ("unknown-variant-Rx", ["{o}rx"], b"", True, True, 'Der Parameter "{item}" existiert nicht!'),
    ("unknown-variant-v2", ["{o}v2"], b"", True, True, 'Der Parameter "{item}" existiert nicht!'),
    ("unknown-variant-help", ["{o}help"], b"", True, True,
     'Der Parameter "{item}" existiert nicht!'),
    ("unknown-variant-r-colon", ["{o}r:"], b"", True, True,
     'Der Parameter "{item}" existiert nicht!'),
    ("unknown-lone-option-char", ["{o}"], b"", True, True, 'Der Parameter "{item}" existiert nicht!'),
    ("unknown-umlaut", ["{o}ä"], b"", True, True, 'Der Parameter "{item}" existiert nicht!'),
    ("transliterate-unknown-language", ["{T}:xx"], b"", True, True,
     'Die Sprache "xx" beim Parameter "{T}" gibt es nicht! Sprachen: ru uk be sr mk bg el hy '
     'ka he ar fa hi bn pa gu or ta te kn ml ja.'),
]


@pytest.mark.parametrize("args, stdin, with_dat, help_first, message",
                         [r[1:] for r in REFUSALS], ids=[r[0] for r in REFUSALS])
def test_refusals(fn, args, stdin, with_dat, help_first, message):
    if not fn.wine and ("{question}" in message or "x.dat" in message):
        pytest.skip("POSIX asks for the data file only with -c at a terminal (test_installed.py)")
    if with_dat:
        fn.write_dat()
    values = {"o": fn.o, "root": fn.p(fn.root), "s": fn.sep, "log": fn.p(fn.log),
              "R": fn.opt("R"), "C": fn.opt("C"), "N": fn.opt("N"), "T": fn.opt("T"),
              "question": _question(fn, fn.p(fn.dat), "")[:-2],
              "hint": "" if fn.wine else "\r\n" + QUOTE_HINT[:-2]}
    args = [a.format(**values) for a in args]
    # Windows reads an option's letter in upper case; POSIX shows it as written.
    first = args[0] if args else ""
    values["item"] = first[:1] + first[1:2].upper() + first[2:] if fn.wine else first
    result = fn.run(*args, stdin=stdin)
    assert result.banner_ok, result.out
    body = fn.told(result)
    expected = message.format(**values) + "\r\n"
    if help_first:
        body = split_refusal(fn, body)
        assert fn.wine or result.status == 2
    assert body == expected
    assert fn.files() == sorted([fn.exe] + ([fn.dat] if with_dat else []))


def test_question_comes_before_the_in_file_tests(fn):
    if not fn.wine:
        pytest.skip("POSIX asks for the data file only with -c at a terminal (test_installed.py)")
    body = fn.body("a.txt", "b.txt", stdin=b"j\n")
    question = _question(fn, fn.p(fn.dat), "JJ")
    assert body.startswith(question)
    assert split_refusal(fn, body[len(question):]) == (
        "Es darf nur eine Indatei oder Wildcards angegeben werden!\r\n"
        + ("" if fn.wine else QUOTE_HINT))
    assert fn.dat.exists()


@pytest.mark.parametrize("args, dat, log", [
    (["{o}?"], "fnclean.dat", "fnclean.log"),
    (["{o}h"], "fnclean.dat", "fnclean.log"),
    (["{o}v", "{o}h"], "fnclean.dat", "fnclean.log"),
    (["{o}c:liste.dat", "{o}?"], "liste.dat", "fnclean.log"),
    (["{o}e:alt.log", "{o}?"], "fnclean.dat", "alt.log"),
])
def test_help(fn, args, dat, log):
    # No data file: the help comes before the question.
    body = fn.body(*[a.format(o=fn.o) for a in args])
    assert split_help(fn, body, dat=dat, log=log) == ""


def test_long_option_spellings(fn):
    if fn.wine:
        pytest.skip("long options belong to the POSIX build")
    assert split_help(fn, fn.body("--help")) == ""
    d = fn.root / "d"
    make_files(d, ["a😀/b😀.txt"])
    fn.write_dat()
    assert fn.body("--recursive", str(d)) == fn.run_text(f"{d}/*.*", 1, sub=True)
    assert fn.body("--restore") == fn.restore_text(1)
    assert os.listdir(d / "a😀") == ["b😀.txt"]


@pytest.mark.parametrize("args, infile, sub, dat, log", [
    (["{d}"], "{d}{s}*.*", False, None, None),
    (["{d}{s}"], "{d}{s}*.*", False, None, None),
    (["d"], "{d}{s}*.*", False, None, None),
    (["*.txt"], "{root}{s}*.txt", False, None, None),
    (["d{s}..{s}d{s}*.txt"], "{d}{s}*.txt", False, None, None),
    ([], "{root}{s}*.*", False, None, None),
    (["."], "{root}{s}*.*", False, None, None),
    (["d{s}x.txt"], "{d}{s}x.txt", False, None, None),
    (["{o}v", "d"], "{d}{s}*.*", True, None, None),
    (["{o}e:a.log", "{o}e:b.log", "d"], "{d}{s}*.*", False, None, "b.log"),
    (["{o}E", "{o}E:", "d"], "{d}{s}*.*", False, None, None),
    (["{o}c:a.dat", "{o}c", "d"], "{d}{s}*.*", False, "a.dat", None),
    (["{o}c:liste.dat", "d"], "{d}{s}*.*", False, "liste.dat", None),
    (["{o}c:", "d"], "{d}{s}*.*", False, "{dat}", None),
])
def test_settings_echo(fn, args, infile, sub, dat, log):
    if not fn.wine and "{o}E" in args:
        pytest.skip("POSIX refuses -e without a file name (test_posix.py)")
    if not fn.wine and not args:
        pytest.skip("POSIX refuses a cleaning run without its folder (test_posix.py)")
    d = fn.root / "d"
    d.mkdir()
    (d / "x.txt").write_bytes(b"x")
    fn.write_dat()
    for name in ("a.dat", "liste.dat"):
        fn.write_dat(path=fn.root / name)
    values = {"o": fn.o, "s": fn.sep, "d": fn.p(d), "root": fn.p(fn.root), "dat": fn.p(fn.dat)}
    dat = dat and dat.format(**values)
    load = f'Lade Datendatei "{dat}"...OK.\r\n' if dat else ""
    body = fn.body(*[a.format(**values) for a in args])
    assert body == fn.run_text(infile.format(**values), 0, sub=sub, dat=dat, log=log, load=load)


def test_exact_command_line_quoting(fn):
    if not fn.wine:
        pytest.skip("Windows splits options inside arguments; POSIX takes them whole")
    d = fn.root / "my dir"
    make_files(d, ["x😀y.txt", "sub/z😀.txt"])
    fn.write_dat()
    result = fn.run_line('/v/c "  my dir  " ""')
    assert result.body == fn.run_text(fn.p(d, trailing=True) + "*.*", 2, sub=True,
                                      dat=fn.p(fn.dat),
                                      load=f'Lade Datendatei "{fn.p(fn.dat)}"...OK.\r\n')
    assert sorted(os.listdir(d)) == ["sub", "xy.txt"]


def test_drive_not_ready(fn):
    if not fn.wine:
        pytest.skip("drive letters belong to the Windows build")
    link = os.path.join(fn.env["WINEPREFIX"], "dosdevices", "m:")
    if os.path.lexists(link):
        pytest.skip("drive M: is in use in this Wine prefix")
    os.symlink("/tmp/fnclean-e2e-missing-drive", link)
    try:
        fn.write_dat()
        body = fn.body("m:\\x\\*.txt")
    finally:
        os.unlink(link)
    assert body == "Das Laufwerk M: ist nicht betriebsbereit!\r\n"


@pytest.mark.parametrize("stdin, echo, created", [
    (b"\n", "J", True),
    (b"j\n", "JJ", True),
    (b"x\n", "J", True),
    (b"n\nj\n", "JN", False),
    (b"n\n", "JN", False),
    (b"", "J", False),
    (b"\x1b", "J", False),
])
def test_data_file_question(fn, stdin, echo, created):
    if not fn.wine:
        pytest.skip("POSIX asks for the data file only with -c at a terminal (test_installed.py)")
    d = fn.root / "d"
    d.mkdir()
    body = fn.body(fn.p(d), stdin=stdin)
    question = _question(fn, fn.p(fn.dat), echo)
    if created:
        assert body == question + fn.run_text(fn.p(d, trailing=True) + "*.*", 0)
    else:
        assert body == question + "Es wurde durch den Benutzer abgebrochen!\r\n"
    assert fn.dat.exists() == created


def _listing(*folders):
    """Every entry below `folders` (folders too), with the size of each file."""
    return {str(p): (p.is_dir(), 0 if p.is_dir() else p.stat().st_size)
            for folder in folders if folder.exists() for p in folder.rglob("*")}


def _read_only_copy(fn, folder):
    """The program alone in a read-only tmpfs at `folder` (root writes
    anywhere else), so Windows keeps its files in the user's folder; None
    when this machine does not allow the mount."""
    folder.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "none", str(folder)],
                      capture_output=True).returncode != 0:
        return None
    shutil.copy2(fn.exe, folder / fn.exe_name)
    subprocess.run(["mount", "-o", "remount,ro", str(folder)], check=True)
    return folder / fn.exe_name


@pytest.mark.parametrize("args, refused", [
    (["{o}h"], False),
    (["{o}?"], False),
    (["{o}v", "{o}h"], False),
    (["{o}x"], True),
    (["{o}j:99"], True),
    (["{o}z:nirgends"], True),
    (["{o}r", "{o}c"], True),
    (["--help"], False),
    (["-C", "."], True),
    (["-j", "99", "."], True),
    ([], True),
])
def test_help_and_refusals_write_nothing(fn, tmp_path_factory, args, refused):
    """The help and a refused command line leave every folder as it was: the
    program's, and the user's folders where a run would keep its data file
    and log (POSIX: the base directories below HOME; Windows: its local
    application data, used while the program's own folder is read-only)."""
    posix_only = args and args[0] in ("--help", "-C", "-j") or not args
    if fn.wine and posix_only:
        pytest.skip("a POSIX spelling (Windows runs without arguments)")
    args = [a.format(o=fn.o) for a in args]
    home = tmp_path_factory.mktemp("home")
    watched = [fn.root, home]
    mount = None
    if fn.wine:
        users = Path(fn.product.env["WINEPREFIX"], "drive_c", "users")
        found = sorted(users.glob("*/AppData/Local"))
        assert found, f"no local application data below {users}"
        local = found[0]
        watched = [fn.root, local]
        mount = fn.root / "ro"
        exe = _read_only_copy(fn, mount)
        if exe is None:
            pytest.skip("no mount allowed here")
        fn.exe = exe
        # Another test may have made the program's folder there: it stays
        # aside meanwhile, so that its making shows.
        aside = local / f"fnclean.aside-{uuid.uuid4().hex[:8]}"
        if (local / "fnclean").exists():
            (local / "fnclean").rename(aside)
    else:
        env = {k: v for k, v in fn.env.items() if k not in ("XDG_CONFIG_HOME", "XDG_STATE_HOME")}
        fn.env = dict(env, HOME=str(home))
    before = _listing(*watched)
    try:
        result = fn.run(*args)
        after = _listing(*watched)
    finally:
        if mount is not None:
            subprocess.run(["umount", str(mount)], check=True)
            # A folder the run made must not stand in for the one put aside.
            if not (local / "fnclean") in map(Path, before):
                shutil.rmtree(local / "fnclean", ignore_errors=True)
            if aside.exists():
                aside.rename(local / "fnclean")
    assert result.banner_ok, result.out
    if refused:
        assert result.status == 2, result.out
        assert fn.trouble(result) != ""
    else:
        assert result.status == 0, result.out
        assert result.body.startswith(HELP_FIRST_LINE), result.out
    assert after == before
