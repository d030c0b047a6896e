"""CLDR's transforms as rules with their context, for src/support/latin.cc.

ICU gives each transform as rule text (Transliterator.toRules); this module
reads that text into passes of rules, each rule a key with the context
before and after it, and writes them as tables for the program's own small
rule engine (src/support/latin_rules.cc). Only the characters a transform
can meet are kept in its character classes: the letters of its filter and
whatever its rules write.
"""

import icu

ETHER = 0xFFFF  # what a context beyond the text reads as
SEGMENT = 0xFDD0  # an output code of SEGMENT + n is the text of $n (a noncharacter)
PASS_RULES, PASS_NFD, PASS_NFC, PASS_NFKD, PASS_FILTER, PASS_NFKC = 0, 1, 2, 3, 4, 5
# An element's part in a segment: the whole of one, its first, its last.
SEGMENT_ALONE, SEGMENT_FIRST, SEGMENT_LAST = 1, 2, 3
UNBOUNDED = 255

NFC = icu.Normalizer2.getNFCInstance()
NFD = icu.Normalizer2.getNFDInstance()
NFKD = icu.Normalizer2.getNFKDInstance()
NORMALIZERS = {PASS_NFD: NFD, PASS_NFC: NFC, PASS_NFKD: NFKD, PASS_NFKC: NFKD}


# Transforms that ICU does not ship, by their rule text.
OWN_RULES = {}


def transliterator(tid):
    """ICU's transform `tid`, or one of OWN_RULES."""
    if tid in OWN_RULES:
        return icu.Transliterator.createFromRules(tid, OWN_RULES[tid],
                                                  icu.UTransDirection.FORWARD)
    return icu.Transliterator.createInstance(tid)


def reference(tid, fallback=None):
    """ICU's transform `tid`, then for the letters it leaves the transform
    `fallback` (as the program's table does), then Latin-ASCII."""
    return _Chained(tid, fallback)


class _Chained:
    def __init__(self, tid, fallback):
        self.steps = [transliterator(tid)]
        if fallback:
            self.steps.append(transliterator(fallback))
        self.steps.append(icu.Transliterator.createInstance("Latin-ASCII"))

    def transliterate(self, text):
        for step in self.steps:
            text = step.transliterate(text)
        return text


class RuleError(Exception):
    pass


class CodeSet:
    """A character class, asked by code point."""

    def __init__(self, pattern):
        self.pattern = pattern
        self.uset = icu.UnicodeSet(pattern)
        self.known = {}
        # The strings it holds besides its characters ({ab}), longest first.
        self.strings = sorted((x for x in self.uset if len(x) > 1 and not (
            len(x) == 2 and 0xD800 <= ord(x[0]) <= 0xDBFF)), key=len, reverse=True)
        self.has_codes = any(len(x) == 1 for x in self.uset)

    def contains(self, c):
        if c not in self.known:
            self.known[c] = self.uset.contains(chr(c))
        return self.known[c]


def codes(text):
    return [ord(ch) for ch in text]


def read_set(text, at):
    """The character class that starts at text[at] ('['), with the index
    after it."""
    depth, i = 0, at
    while i < len(text):
        ch = text[i]
        if ch == "\\":
            i += 2
            continue
        if ch == "[":
            depth += 1
        elif ch == "]":
            depth -= 1
            if depth == 0:
                return text[at:i + 1], i + 1
        i += 1
    raise RuleError(f"unclosed class in {text!r}")


def tokens(text):
    """The tokens of one side of a rule: ('c', code), ('set', UnicodeSet),
    ('ref', n) or ('op', ch)."""
    out, i = [], 0
    while i < len(text):
        ch = text[i]
        if ch in " \t":
            i += 1
        elif ch == "\\":
            if text[i + 1] == "u":
                out.append(("c", int(text[i + 2:i + 6], 16)))
                i += 6
            elif text[i + 1] == "U":
                out.append(("c", int(text[i + 2:i + 10], 16)))
                i += 10
            else:
                out.append(("c", ord(text[i + 1])))
                i += 2
        elif ch == "'":
            end = text.index("'", i + 1)
            if end == i + 1:
                out.append(("c", ord("'")))
            else:
                out += [("c", ord(q)) for q in text[i + 1:end]]
            i = end + 1
        elif ch == "[":
            pattern, i = read_set(text, i)
            out.append(("set", CodeSet(pattern)))
        elif ch == "$" and i + 1 < len(text) and text[i + 1].isdigit():
            out.append(("ref", int(text[i + 1])))
            i += 2
        elif ch in "{}()?*+|^$@":
            out.append(("op", ch))
            i += 1
        else:
            out.append(("c", ord(ch)))
            i += 1
    # Surrogate pairs written as two escapes are one character.
    joined = []
    for t in out:
        if (t[0] == "c" and joined and joined[-1][0] == "c" and 0xDC00 <= t[1] <= 0xDFFF
                and 0xD800 <= joined[-1][1] <= 0xDBFF):
            joined[-1] = ("c", 0x10000 + (joined[-1][1] - 0xD800 << 10) + t[1] - 0xDC00)
        else:
            joined.append(t)
    return joined


def pattern(toks):
    """Elements [kind, value, min, max, segment] of a context or key."""
    elems, group = [], None
    for t in toks:
        if t[0] in ("c", "set"):
            elems.append([t[0], t[1], 1, 1, 0])
            if group is not None:
                group.append(elems[-1])
        elif t == ("op", "("):
            group = []
        elif t == ("op", ")"):
            if not group:
                raise RuleError("an empty segment")
            if len(group) == 1:
                group[0][4] = SEGMENT_ALONE
            else:
                group[0][4], group[-1][4] = SEGMENT_FIRST, SEGMENT_LAST
            group = None
        elif t[0] == "op" and t[1] in "?*+":
            e = elems[-1]
            e[2], e[3] = {"?": (0, 1), "*": (0, UNBOUNDED), "+": (1, UNBOUNDED)}[t[1]]
        else:
            raise RuleError(f"unsupported {t}")
    return elems


def split_rule(line):
    """(left, right) of a forward rule, None for a backward one."""
    body = line.rstrip()
    if body.endswith(";"):
        body = body[:-1]
    depth, quoted, i = 0, False, 0
    while i < len(body):
        ch = body[i]
        if ch == "\\" and not quoted:
            i += 2
            continue
        if ch == "'" and depth == 0:
            quoted = not quoted
        elif not quoted and ch == "[":
            depth += 1
        elif not quoted and ch == "]":
            depth -= 1
        elif not quoted and depth == 0 and ch in "<>→←↔":
            if ch in "<←":
                if body[i + 1:i + 2] == ">":
                    return body[:i], body[i + 2:]
                return None
            return body[:i], body[i + 1:]
        i += 1
    raise RuleError(f"no arrow in {line!r}")


class Rule:
    def __init__(self, line):
        left, right = split_rule(line)
        toks = tokens(left)
        if ("op", "{") in toks:
            a = toks.index(("op", "{"))
            before, toks = toks[:a], toks[a + 1:]
        else:
            before = []
        if ("op", "}") in toks:
            b = toks.index(("op", "}"))
            key, after = toks[:b], toks[b + 1:]
        else:
            key, after = toks, []
        self.before, self.key, self.after = pattern(before), pattern(key), pattern(after)
        self.out, self.cursor = [], None
        for t in tokens(right):
            if t == ("op", "|"):
                self.cursor = len(self.out)
            elif t[0] == "c":
                self.out.append(t[1])
            elif t[0] == "ref":
                self.out.append(SEGMENT + t[1])
            else:
                raise RuleError(f"unsupported output {t} in {line!r}")
        if self.cursor is None:
            self.cursor = len(self.out)


def expanded(rule):
    """`rule` as rules without strings in a class: one rule for each string
    of a class ([{ab}c] is ab, then c), longest first, as ICU tries them."""
    import copy
    for part in ("before", "key", "after"):
        elems = getattr(rule, part)
        for n, e in enumerate(elems):
            if e[0] != "set" or not e[1].strings:
                continue
            if (e[2], e[3], e[4]) != (1, 1, 0):
                raise RuleError("a class with strings, repeated or a segment")
            out = []
            for text in e[1].strings:
                r = copy.copy(rule)
                setattr(r, part, elems[:n] + [["c", ord(ch), 1, 1, 0] for ch in text]
                        + elems[n + 1:])
                out += expanded(r)
            if e[1].has_codes:
                r = copy.copy(rule)
                plain = CodeSet.__new__(CodeSet)
                plain.__dict__.update(e[1].__dict__, strings=[])
                setattr(r, part, elems[:n] + [["set", plain, 1, 1, 0]] + elems[n + 1:])
                out += expanded(r)
            return out
    return [rule]


def filtered(filt, passes):
    """`passes` run on each run of the characters of `filt` alone: a pass
    (PASS_FILTER, filt, n) before the n passes it holds."""
    return [(PASS_FILTER, filt, len(passes))] + passes


def passes_of(tid):
    """The passes of transform `tid`: (PASS_RULES, [Rule]), a
    normalization (PASS_NFD,) ... or a filter (PASS_FILTER, CodeSet, n),
    with the filter of the whole transform (a CodeSet or None). A transform
    within it that has a filter of its own, or a pass with one, is held by a
    filter pass, as ICU runs it: on each run of the filter's characters,
    its contexts reading the text beyond."""
    transform = transliterator(tid)
    text = transform.toRules(True)
    passes, rules, filt = [], [], None
    # A filter that a transform is registered with, which its rule text
    # does not show (Hiragana-Latin reads no small katakana).
    if transform.getFilter() is not None:
        filt = CodeSet(transform.getFilter().toPattern(True))
    for line in text.split("\n"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("::"):
            if rules:
                passes.append((PASS_RULES, rules))
                rules = []
            step = line[2:].rstrip(";").strip()
            step_filter = None
            if step.startswith("["):
                set_text, end = read_set(step, 0)
                if not step[end:].strip():
                    if not passes and (filt is None or filt.uset == icu.UnicodeSet(set_text)):
                        filt = CodeSet(set_text)
                        continue
                    raise RuleError(f"filter of a pass: {line}")
                step_filter = CodeSet(set_text)
                step = step[end:].strip()
            forward = step.split("(")[0].strip()
            plain = forward.lower().removeprefix("any-")
            if plain in ("", "null"):
                continue
            kinds = {"nfd": PASS_NFD, "nfc": PASS_NFC, "nfkd": PASS_NFKD, "nfkc": PASS_NFKC}
            if plain in kinds:
                inner = [(kinds[plain],)]
            elif plain == "breakinternal":
                raise RuleError("word breaks by dictionary")
            else:
                inner, inner_filter = passes_of(forward)
                if inner_filter is not None:
                    inner = filtered(inner_filter, inner)
            passes += filtered(step_filter, inner) if step_filter is not None else inner
            continue
        if split_rule(line) is None:
            continue
        rules += expanded(Rule(line))
    if rules:
        passes.append((PASS_RULES, rules))
    return passes, filt


def bmp(uset):
    return {ord(ch) for ch in uset if len(ch) == 1 and ord(ch) < ETHER}


class Chain:
    """A transform followed by Latin-ASCII, limited to what it can meet.
    Without a filter of its own, `script` gives the characters it reads: a
    script (Devanagari) or a class of them; `scripts` names those a run
    starts with where there are several (Hira Kana)."""

    def __init__(self, name, tid, script=None, scripts=None):
        self.name, self.tid = name, tid
        passes, filt = passes_of(tid)
        if filt is None:
            filt = CodeSet(script if script.startswith("[") else f"[:scx={script}:]")
        ascii_passes, ascii_filter = passes_of("Latin-ASCII")
        self.passes = passes + (filtered(ascii_filter, ascii_passes) if ascii_filter is not None
                                 else ascii_passes)
        self.filter = {c for c in bmp(filt.uset) if c >= 0x80 and NFC.isNormalized(chr(c))}
        # The letters a run of the transform starts with: those of its own
        # script, not the marks and signs that scripts share.
        counts = {}
        for c in self.filter:
            name = icu.Script.getScript(chr(c)).getShortName()
            counts[name] = counts.get(name, 0) + 1
        if scripts is None:
            scripts = [max((n, name) for name, n in counts.items()
                           if name not in ("Zyyy", "Zinh"))[1]]
        self.start = {c for c in self.filter
                      if icu.Script.getScript(chr(c)).getShortName() in scripts}
        self.alphabet = self.closure()
        self.prune(self.passes, self.alphabet)

    def prune(self, passes, alphabet):
        """Leaves out the rules of `passes` that nothing in `alphabet` (or
        written from it) can match; a filter pass's own passes see only
        what its filter lets through."""
        at = 0
        while at < len(passes):
            p = passes[at]
            if p[0] == PASS_FILTER:
                inner = passes[at + 1:at + 1 + p[2]]
                seen = {c for c in alphabet if p[1].contains(c)}
                self.prune(inner, self.grow(seen, inner))
                at += 1 + p[2]
                continue
            if p[0] == PASS_RULES:
                p[1][:] = [r for r in p[1] if self.can_match(r, alphabet)]
            at += 1

    def grow(self, seen, passes):
        """`seen` with every character that `passes` can write from it."""
        seen = set(seen)
        while True:
            size = len(seen)
            for p in passes:
                if p[0] == PASS_RULES:
                    for r in p[1]:
                        if self.can_match(r, seen):
                            seen |= {c for c in r.out
                                     if not SEGMENT < c <= SEGMENT + 4 and c <= 0xFFFF}
                elif p[0] in (PASS_NFD, PASS_NFKD, PASS_NFKC):
                    for c in list(seen):
                        seen |= set(codes(NORMALIZERS[p[0]].normalize(chr(c))))
            seen |= composed_from(seen)
            if len(seen) == size:
                return seen

    def closure(self):
        return self.grow(self.filter, self.passes)

    def can_match(self, rule, alphabet=None):
        alphabet = self.alphabet if alphabet is None else alphabet
        for e in rule.key:
            if e[2] == 0:
                continue
            if e[0] == "c" and e[1] not in alphabet:
                return False
            if e[0] == "set" and not any(c in alphabet for c in first_codes(e[1], alphabet)):
                return False
        return True


_COMPOSITES = None


def composed_from(alphabet):
    global _COMPOSITES
    if _COMPOSITES is None:
        _COMPOSITES = []
        for c in range(0xA0, 0x10000):
            if 0xD800 <= c <= 0xDFFF:
                continue
            d = NFD.normalize(chr(c))
            if d != chr(c) and NFC.normalize(d) == chr(c):
                _COMPOSITES.append((c, set(codes(d))))
    return {c for c, parts in _COMPOSITES if parts <= alphabet}


def first_codes(uset, alphabet):
    return [c for c in alphabet if uset.contains(c)]


def element_matches(e, c):
    if c is None:
        return e[0] == "set" and e[1].contains(ETHER)
    return e[1] == c if e[0] == "c" else e[1].contains(c)


def ranges_over(order, member):
    """Runs [first, last] of the codes in `order` (sorted) for which
    `member` holds, a run going on over codes outside `order`."""
    runs, open_run = [], False
    for c in order:
        if member(c):
            if open_run:
                runs[-1][1] = c
            else:
                runs.append([c, c])
                open_run = True
        else:
            open_run = False
    return runs


def exact_ranges(codeset):
    runs = []
    for c in sorted(codeset):
        if runs and runs[-1][1] == c - 1:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    return runs


def first_matches(rule, c):
    for e in rule.key:
        if element_matches(e, c):
            return True
        if e[2] > 0:
            return False
    return True


class Emitter:
    def __init__(self):
        self.set_ranges, self.sets, self.set_numbers = [], [], {}
        self.elems, self.rules, self.out = [], [], []
        self.candidates, self.lists, self.passes = [], [], []
        self.transforms = []
        self.decompositions = {}

    def set_number(self, runs):
        key = tuple(map(tuple, runs))
        if key not in self.set_numbers:
            self.sets.append((len(self.set_ranges), len(runs)))
            self.set_ranges += runs
            self.set_numbers[key] = len(self.sets)  # 1-based
        return self.set_numbers[key]

    def elements(self, elems, order):
        at = len(self.elems)
        for kind, value, lo, hi, seg in elems:
            if kind == "c":
                self.elems.append((value, 0, lo, hi, seg))
            else:
                runs = ranges_over(order, value.contains)
                if value.contains(ETHER):
                    runs = sorted(runs + [[ETHER, ETHER]])
                self.elems.append((0, self.set_number(runs), lo, hi, seg))
        return at

    def rule(self, r, order):
        if any(c > 0xFFFF or (SEGMENT <= c <= SEGMENT + 15 and not SEGMENT < c <= SEGMENT + 4)
               for c in r.out):
            raise RuleError("a rule writes a character beyond the plane or a noncharacter")
        if max(len(r.before), len(r.key), len(r.after), len(r.out)) > 255:
            raise RuleError("rule too long")
        before = self.elements(r.before, order)
        key = self.elements(r.key, order)
        after = self.elements(r.after, order)
        out = len(self.out)
        self.out += r.out
        self.rules.append((before, key, after, out, len(r.before), len(r.key), len(r.after),
                           len(r.out), r.cursor))
        return len(self.rules) - 1

    def add(self, chain):
        order = sorted(chain.alphabet)
        first_pass = len(self.passes)
        for p in chain.passes:
            if p[0] == PASS_FILTER:
                self.passes.append((PASS_FILTER, self.set_number(ranges_over(order, p[1].contains)),
                                    p[2]))
                continue
            if p[0] != PASS_RULES:
                self.passes.append((p[0], 0, 0))
                continue
            numbers = [self.rule(r, order) for r in p[1]]
            lists = {}
            for c in order:
                lists[c] = tuple(n for n, r in zip(numbers, p[1]) if first_matches(r, c))
            at = len(self.candidates)
            run = None
            for c in order:
                if not lists[c]:
                    run = None
                    continue
                if run is not None and run[2] == lists[c]:
                    run[1] = c
                    continue
                run = [c, c, lists[c]]
                self.candidates.append(run)
            self.passes.append((PASS_RULES, at, len(self.candidates) - at))
        for kind in (PASS_NFD, PASS_NFKD, PASS_NFKC):
            if any(p[0] == kind for p in chain.passes):
                for c in order:
                    d = NORMALIZERS[kind].normalize(chr(c))
                    if d != chr(c):
                        self.decompositions[(c, kind)] = codes(d)
        filt = self.set_number(exact_ranges(chain.filter))
        start = self.set_number(exact_ranges(chain.start))
        self.transforms.append((chain.name, filt, start, first_pass,
                                len(self.passes) - first_pass))

    def start_ranges(self, chains):
        """Runs of code points with the first transform whose run may start
        there."""
        first = {}
        for n, chain in enumerate(chains):
            for c in chain.start:
                first.setdefault(c, n)
        runs = []
        for c in sorted(first):
            if runs and runs[-1][1] == c - 1 and runs[-1][2] == first[c]:
                runs[-1][1] = c
            else:
                runs.append([c, c, first[c]])
        self.starts = runs

    def text(self):
        list_at = {}
        cand_rows = []
        for first, last, lst in self.candidates:
            if lst not in list_at:
                list_at[lst] = len(self.lists)
                self.lists += lst
            cand_rows.append(f"{{0x{first:04X}, 0x{last:04X}, {list_at[lst]}, {len(lst)}}},")
        pool = []
        dec_rows = []
        for c, kind in sorted(self.decompositions):
            d = self.decompositions[(c, kind)]
            dec_rows.append(f"{{0x{c:04X}, {kind}, {len(pool)}, {len(d)}}},")
            pool += d

        def rows(items, per_line):
            return "\n".join("    " + " ".join(items[i:i + per_line])
                             for i in range(0, len(items), per_line))

        def hexes(values):
            return rows([f"0x{v:04X}," for v in values], 10)

        transforms = "\n".join(
            f"    {{\"{name}\", {filt}, {start}, {first}, {count}}},"
            for name, filt, start, first, count in self.transforms)
        return f"""
// The transforms read with their context, each followed by Latin-ASCII and
// limited to the characters it can meet (src/support/latin_rules.h).
constexpr TransformRange kTransformSetRanges[] = {{
{rows([f"{{0x{a:04X}, 0x{b:04X}}}," for a, b in self.set_ranges], 5)}
}};

constexpr TransformSet kTransformSets[] = {{
    {{0, 0}},
{rows([f"{{{a}, {n}}}," for a, n in self.sets], 8)}
}};

constexpr TransformElement kTransformElements[] = {{
{rows([f"{{0x{v:04X}, {s}, {lo}, {hi}, {seg}}}," for v, s, lo, hi, seg in self.elems], 4)}
}};

constexpr TransformRule kTransformRules[] = {{
{rows(["{" + ", ".join(map(str, r)) + "}," for r in self.rules], 3)}
}};

constexpr char16_t kTransformOutput[] = {{
{hexes(self.out)}
}};

constexpr TransformCandidates kTransformCandidates[] = {{
{rows(cand_rows, 3)}
}};

constexpr uint16_t kTransformRuleLists[] = {{
{rows([f"{n}," for n in self.lists], 16)}
}};

constexpr TransformPass kTransformPasses[] = {{
{rows([f"{{{k}, {a}, {n}}}," for k, a, n in self.passes], 6)}
}};

constexpr TransformDecomposition kTransformDecompositions[] = {{
{rows(dec_rows, 4)}
}};

constexpr char16_t kTransformDecompositionPool[] = {{
{hexes(pool)}
}};

// The first transform whose run may start at a character of [first, last].
constexpr LatinTransformStart kLatinTransformStarts[] = {{
{rows([f"{{0x{a:04X}, 0x{b:04X}, {n}}}," for a, b, n in self.starts], 4)}
}};

// Language, the class of the characters it reads (its filter), the class
// of those a run starts with, its passes.
constexpr LatinTransform kLatinTransforms[] = {{
{transforms}
}};
"""
