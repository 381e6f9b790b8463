#!/usr/bin/python3
"""describe's lines against one another, over every built entry of the analytics and business
libraries:

  describe_lines_test.py ZFNCALL LIBZFNKIB LIBZFNDOQ

A parameter's header line says what the function applies (type, required or optional, valid values,
default, the values of another parameter it is read for); the lines under it say only what the
header cannot. It fails on any line that
- speaks of the calls that found what describe says rather than of the function ("sweep",
  "another mode", "In fact", "in its call"), or marks a value of the header's set as outside it;
- repeats the header (the value column read, a bound the header's range already ends at, "optional,
  though documented as required") or contradicts it: a value of the header's set refused or taken
  "beside the valid values"; a default other than the header's ("the default applied is", "X (the
  default)", "without it, ... as with X"); a default marked "not a single valid value" that lies in
  the header's valid values; a note that the parameter is read whatever another one is under a
  header that names the values it is read for, or "not read" under one that names them; "runs
  without it" under "required", "the call fails without it" under "optional" without saying where;
- lists as parameters the names a function makes of each column of a sample table (an input file of
  the entry sweep: "HUMIDITY_BIN_", "TEMP_BIN_", ... where the function takes "[column name]_BIN_").
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "zfncall"))
from described import described as described_texts  # noqa: E402
from probe_parameters import read_sweep, real, words  # noqa: E402

SPEAKS_OF_CALLS = re.compile(r"sweep|another mode|\bIn fact\b|\bin its call\b|the function's call with")
OUTSIDE_MARK = "(not among the valid values"


def described(zfncall, library):
    """(entry, describe's text) of every built entry of the library."""
    listed = subprocess.run([zfncall, "list", "--built", library], capture_output=True, text=True, check=True).stdout
    entries = [l.split()[1] for l in listed.splitlines()[1:] if len(l.split()) > 4 and l.split()[4] == "built"]
    texts = described_texts(zfncall, library, entries)
    for entry in entries:
        yield entry, texts[entry] or ""


def blocks(text):
    """(header line, the lines under it) of each parameter of describe's parameter sections."""
    section, header, under = False, None, []
    for line in text.splitlines():
        if line.startswith("Parameters (rows of") or line.startswith("Parameters the function") or \
                line.startswith("Valid values of the inputs"):
            section = True
            continue
        if section and line and not line.startswith(" "):
            section = False
        if not section:
            continue
        if re.match(r"  \S", line):
            if header:
                yield header, under
            header, under = line, []
        elif line.startswith("      ") and header:
            under.append(line.strip())
    if header:
        yield header, under


def field(header, name):
    """The text of a field of a header line ("valid", "default", "if"), up to the next field."""
    m = re.search(r"  %s:? (.*?)(?=  \S|$)" % re.escape(name), header)
    return m.group(1) if m else None


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def same(a, b):
    x, y = number(a), number(b)
    return x == y if x is not None and y is not None else a == b


def set_items(valid):
    """The items of a set of valid values ("{1,2,3} (documented ...)"), else None."""
    m = re.match(r"\{([^}]*)\}", valid or "")
    return [x.strip().strip("'") for x in m.group(1).split(",")] if m else None


def within(valid, value):
    """Whether a number lies in a numeric range ("[0,1)"); None where that is not known."""
    m = re.match(r"([\[(])(-?[\d.e]+|-INF),(-?[\d.e]+|\+?INF)([\])])", valid or "")
    v = number(value)
    if not m or v is None:
        items = set_items(valid)
        return None if items is None or v is None else any(same(i, value) for i in items)
    lo = -float("inf") if m.group(2) == "-INF" else float(m.group(2))
    hi = float("inf") if "INF" in m.group(3) else float(m.group(3))
    return (v >= lo if m.group(1) == "[" else v > lo) and (v <= hi if m.group(4) == "]" else v < hi)


def problems(entry, header, under):
    name = header.split()[0]
    valid = field(header, "valid")
    default = field(header, "default")
    items = set_items(valid)
    found = []
    said = lambda rule, line: found.append("%s %s: %s: %s" % (entry, name, rule, line))
    if default is not None and re.search(r"  required\b(?! but)", header):
        said("a default beside required", header)
    if default is not None and "(not a single valid value)" in default:
        value = default.split(" (not a single valid value)")[0]
        if within(valid, value):
            said("a default in the valid values marked outside them", header)
        default = None
    elif default is not None:
        default = default.split(" (documented")[0]
    condition = re.search(r"  (if|whatever) (\S+)", header)
    for line in under:
        if items is not None:
            for value in re.findall(r"(?:^Refused: |; )([^\s;(]+)(?= \()", line) if line.startswith("Refused: ") else []:
                if value in items:
                    said("a value of the header's set refused", line)
            m = re.match(r"Taken also, beside the valid values: (.*)\.$", line)
            if m and any(re.sub(r" \(.*", "", v.strip()) in items for v in m.group(1).split(", ")):
                said("a value of the header's set said to be beside it", line)
            if line.startswith("Codes:"):
                for code, meaning in re.findall(r"(?:Codes: |; )(\S+) ([^;]*)", line):
                    if code in items and re.match(r"refused\b", meaning):
                        said("a code of the header's set said to be refused", line)
        if default is not None and not default.startswith("other than") and " " not in default.strip():
            # a code "(the default)" in the codes line, a value "(the default)" or "the default applied" in a note
            told = [code for code, meaning in re.findall(r"(?:Codes: |; )(\S+) ([^;]*)", line)
                    if "(the default)" in meaning] if line.startswith("Codes:") else \
                [next(g for g in m.groups() if g) for m in
                 re.finditer(r"default applied is ([^\s,;:]+)|(\S+) \(the default\)|"
                             r"without it,? (?:the function |it )?(?:behaves|samples|is taken) as with (\S+?)[,.;]", line)]
            if any(not same(value.rstrip(",;."), default) for value in told):
                said("a default other than the header's", line)
        if re.search(r"the default applied is", line):
            said("the default, which the header gives", line)
        if re.search(r"reads the value from", line):
            said("the value column, which the header gives", line)
        if re.search(r"optional, though (documented|shown) (as )?required|runs without it, though it is shown required",
                     line):
            said("optional, which the header gives", line)
        if re.search(r", n the rows of (\w+)", header) and re.search(r"\bat most the (number of )?(training |data )?rows\b",
                                                                line):
            said("the bound the header's range ends at", line)
        m = re.search(r"at most (\d+) \(a larger value is refused\)", line)
        hi = re.match(r"[\[(][^,]*,(\d+)\]", valid or "")
        if m and hi and m.group(1) == hi.group(1):
            said("the bound the header's range ends at", line)
        if condition:
            dependency = condition.group(2)
            if condition.group(1) == "if" and re.search(r"whatever %s\b|read by every|every solver" % re.escape(dependency),
                                                        line):
                said("read whatever %s, under a header that names the values it is read for" % dependency, line)
            if condition.group(1) == "if" and re.match(r"(Note: )?not read\b|Not read\b", line):
                said("not read, under a header that names the values it is read for", line)
            if condition.group(1) == "whatever" and re.search(r"(used|read) only when %s\b" % re.escape(dependency),
                                                              line):
                said("read only with some values of %s, under a header that says whatever" % dependency, line)
        if re.search(r"  required\b", header) and " but with " not in header and re.search(r"\bruns without it\b", line):
            said("runs without it, under a header that says required", line)
        if re.search(r"  required\b", header) and re.match(r"(Note: )?required with ", line, re.I):
            said("required with another parameter's value, under a header that says required", line)
    return found


def sample_columns():
    """{entry: [the column names of each input file of its sweep calls]}."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    files, sweep = read_sweep(os.path.join(root, "tests", "analytics", "ZfncallEntriesTest.cpp"))
    out = {}
    for entry, args, _ in sweep:
        for w in words(args):
            path = w.split("=", 1)[-1]
            if not w.startswith("--") and "=@" not in w and path in files:
                header = files[path].split("\n", 1)[0]
                out.setdefault(real(entry), []).append([c.split(":", 1)[0] for c in header.split(",") if c])
    return out


def column_names(entry, headers, tables):
    """The names of describe's parameter lines made of each column of one sample table and one
    ending ("ID_BIN_", "OUTLOOKDerived_BIN_", "TEMP_BIN_", ...: a name per column of the data)."""
    names = [h.split()[0] for h in headers]
    found = []
    for columns in tables.get(entry, []):
        endings = {}
        for name in names:
            for c in columns:
                rest = name[len(c):] if name.startswith(c) and len(name) > len(c) else None
                if rest is not None and rest.startswith("Derived"):
                    rest = rest[len("Derived"):]
                if rest and not rest[0].isalnum():
                    endings.setdefault(rest, set()).add((c, name))
        found += ["%s: names a column of a sample table: %s" % (entry, ", ".join(sorted(n for _, n in made)))
                  for ending, made in sorted(endings.items()) if len(columns) >= 2 and {c for c, _ in made} == set(columns)]
    return found


def main():
    zfncall, libraries = sys.argv[1], sys.argv[2:]
    failures, entries = [], 0
    tables = sample_columns()
    for library in libraries:
        for entry, text in described(zfncall, library):
            entries += 1
            if "zfnkib" in os.path.basename(library):
                failures += column_names(entry, [h for h, _ in blocks(text)], tables)
            for line in text.splitlines():
                if SPEAKS_OF_CALLS.search(line):
                    failures.append("%s: speaks of the calls: %s" % (entry, line.strip()))
                if OUTSIDE_MARK in line:
                    failures.append("%s: marks a value of the header's set outside it: %s" % (entry, line.strip()))
            for header, under in blocks(text):
                failures += problems(entry, header, under)
    for f in failures:
        print(f)
    print("%d entries, %d problems" % (entries, len(failures)))
    sys.exit(1 if failures or not entries else 0)


if __name__ == "__main__":
    main()
