#!/usr/bin/python3
"""Every documented code of every coded integer parameter has a meaning, and describe shows it:

  describe_codes_test.py SOURCE_ROOT ZFNCALL LIBRARY

A coded parameter is an integer parameter of a catalogue entry whose valid values are a set of
codes ("{0,1,2}"). For each one of an entry the library builds, every code has a meaning: in a
row of tools/zfncall/data/codes.tsv whose functions match the entry, or in the parameter's own
description, which names it followed by what it does ("0 multiplicative, 1 additive", "1 yes,
0 no"). A {0,1} switch whose name says no choice (HAS_ID, STAT_INFO, SCALE_LABEL: nothing in it
but a thing that is done or not, its description) is exempt; one whose name says it picks one
of two ways (a TYPE, METHOD, MODE, STYLE, STRATEGY, SOLVER, FORMAT, ALGORITHM, FUNCTIONALITY,
INIT, SEASONAL, LOWER_UPPER) is not. `zfncall describe` of the entry prints every meaning
codes.tsv gives the parameter. Each row of codes.tsv matches at least one entry that documents
its parameter (or reads it without documenting it: an "undocumented" row of accepts.tsv, whose
codes describe shows under the parameters the function reads), and names a code the entry takes: a documented one, one the function accepts
beside them (an "accepted" row of tools/zfncall/data/accepts.tsv), or one describe's header line
shows in the parameter's set of valid values. A note (code "-") matches
at least one entry the library builds, and describe of every such entry prints it; so does a row
"columns" (the column types an input table takes where they differ from its catalogue rows).
"""
import json
import os
import re
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "zfncall"))
from described import described as described_texts  # noqa: E402

# The name of a {0,1} parameter that picks one of two ways rather than switching one thing on.
CHOICE = re.compile(r"(^|_)(TYPE|METHOD|MODE|STYLE|STRATEGY|SOLVER|FORMAT|ALG|ALGORITHM|FUNCTIONALITY|INIT|SEASONAL|"
                    r"LOWER_UPPER)($|_)")
NOTE = "-"
# Rows that give the valid values, the default or the values of the parameter a dependency names
# as the function applies them: describe's header line shows them.
APPLIED = ("valid", "default", "condition", "required")
# Rows that give the column types the function takes in an input table where they differ from its
# catalogue rows: describe shows them under the table.
COLUMNS = "columns"


def condition_words(value):
    """What describe's header line shows for a codes.tsv row "condition": "any" (and what follows
    it) after "whatever" and the dependency, "none" as the documented condition beside nothing, a
    condition naming another parameter after "if", a set or range after "in", words as they are."""
    if value.startswith("any"):
        return value[3:] or "  whatever "
    if value == "none":
        return "  never read"
    if re.match(r"[A-Z][A-Z0-9_]* in ", value):
        return "  if " + value
    return " in " + value if value[:1] in "{[(" else " " + value


def header_set(text, parameter):
    """The codes of the set the header line of the parameter shows ("valid {1,2,3}"), else none."""
    m = re.search(r"^  %s  .*?  valid \{([^}]*)\}" % re.escape(parameter), text, re.M)
    return [c.strip() for c in m.group(1).split(",")] if m else []


def documented_codes(p):
    """The codes of a coded integer parameter, None for a parameter that is not one."""
    m = re.fullmatch(r"\{(.*)\}", (p.get("validValues") or "").strip())
    if p.get("dataType") != "Integer" or not m:
        return None
    return [v.strip() for v in m.group(1).split(",") if v.strip()]


def exempt_switch(name, codes):
    return sorted(codes) == ["0", "1"] and not CHOICE.search(name)


def described_in_text(code, description):
    """Whether the description names the code followed by what it does ("0 multiplicative",
    "1: Bonferroni", "1 yes"), not "(0 or 1)"."""
    for m in re.finditer(r"(?<![\w.-])%s:?\s+([A-Za-z']+)" % re.escape(code), description or ""):
        if m.group(1).lower() not in ("or", "and", "to"):
            return True
    return False


def accepted_values(root):
    out = set()
    with open(os.path.join(root, "tools", "zfncall", "data", "accepts.tsv"), encoding="utf-8") as f:
        for line in f:
            row = line.rstrip("\n").split("\t")
            if not line.startswith("#") and len(row) >= 5 and row[4] == "accepted":
                out.add((row[0], row[1], row[2], row[3]))
    return out


def undocumented_reads(root):
    """(library, entry, parameter) of the parameters a function reads beside its documented ones."""
    out = set()
    with open(os.path.join(root, "tools", "zfncall", "data", "accepts.tsv"), encoding="utf-8") as f:
        for line in f:
            row = line.rstrip("\n").split("\t")
            if not line.startswith("#") and len(row) >= 5 and row[4] == "undocumented":
                out.add((row[0], row[1], row[2]))
    return out


def among(code, valid):
    """Whether the code is one of the valid values "{a,b}" or inside the whole-number range
    "[lo,hi]" (ends closed, +INF open)."""
    v = valid.strip()
    if v.startswith("{"):
        return code in [c.strip() for c in v[1:-1].split(",")]
    m = re.fullmatch(r"([\[(])\s*(-?\d+)\s*,\s*(-?\d+|\+INF)\s*([\])])", v)
    if m is None or not re.fullmatch(r"-?\d+", code):
        return False
    lo, hi, c = int(m.group(2)), m.group(3), int(code)
    return (c >= lo if m.group(1) == "[" else c > lo) and \
        (hi == "+INF" or (c <= int(hi) if m.group(4) == "]" else c < int(hi)))


def main():
    root, zfncall, library = sys.argv[1:4]
    rows, notes, applied, columns = [], [], [], []
    with open(os.path.join(root, "tools", "zfncall", "data", "codes.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                row = line.split("\t")
                if row[0] != "zfnkib":
                    continue  # the business inputs' valid values: probe_business.py checks them
                (notes if row[3] == NOTE else applied if row[3] in APPLIED else columns if row[3] == COLUMNS
                 else rows).append(row)
    catalogue = json.load(open(os.path.join(root, "analytics", "catalogue", "kib_catalogue.json"), encoding="utf-8"))
    accepted = accepted_values(root)
    failures, used, described = [], set(), 0
    shown_by = {}

    def describe(name):
        """describe's output of an entry, None for an entry the library does not build; the
        catalogue's entries described at the first ask, by one zfncall."""
        if not shown_by:
            shown_by.update(described_texts(zfncall, library, [e["name"] for e in catalogue]))
        if name not in shown_by:
            shown_by.update(described_texts(zfncall, library, [name]))
        return shown_by[name]

    for entry in catalogue:
        name = entry["name"]
        for p in (entry.get("doc") or {}).get("parameters") or []:
            parameter = p.get("attributeName", "")
            documented = documented_codes(p)
            mine = [r for r in rows if r[0] == "zfnkib" and r[2] == parameter and re.fullmatch(r[1], name)]
            if documented is None and not mine:
                continue
            out = describe(name)
            if out is None:
                continue  # an entry the library does not build
            used.update(id(r) for r in mine)
            codes = {r[3] for r in mine}
            text = " ".join(out.split())
            takes = [a[4] for a in applied if a[3] == "valid" and a[2] == parameter and re.fullmatch(a[1], name)]
            for r in mine:
                if documented is None or r[3] in documented:
                    continue
                # A code beside the documented ones: one the parameter probe found taken, one that
                # describe's header line shows in the set of valid values, or one among the valid
                # values codes.tsv gives as the function applies them.
                marked = r[3] in header_set(out, parameter)
                if ("zfnkib", name, parameter, r[3]) not in accepted and not marked and \
                        not any(among(r[3], t) for t in takes):
                    failures.append("%s %s: codes.tsv names code %s, which it neither documents nor accepts" %
                                    (name, parameter, r[3]))
            if documented is not None and not exempt_switch(parameter, documented):
                for value in documented:
                    if value not in codes and not described_in_text(value, p.get("description")):
                        failures.append("%s %s: documented code %s has no meaning" % (name, parameter, value))
            if not mine:
                continue
            described += 1
            for row in mine:
                if "%s %s" % (row[3], " ".join(row[4].split())) not in text:
                    failures.append("%s %s: describe does not show code %s" % (name, parameter, row[3]))
    # A row on a parameter a function reads without documenting it (KDE_ANY's KERNEL): describe
    # shows the code under the parameters the function reads.
    reads = undocumented_reads(root)
    for r in rows:
        if id(r) in used:
            continue
        readers = [e["name"] for e in catalogue if ("zfnkib", e["name"], r[2]) in reads and re.fullmatch(r[1], e["name"])]
        for name in readers:
            out = describe(name)
            if out is not None and "%s %s" % (r[3], " ".join(r[4].split())) in " ".join(out.split()):
                used.add(id(r))
            elif out is not None:
                failures.append("%s %s: describe does not show code %s" % (name, r[2], r[3]))
        if id(r) not in used:
            failures.append("codes.tsv: %s %s %s matches no entry that documents or reads it" % (r[1], r[2], r[3]))
    def described_entries(row):
        """(entry, describe's output) of every entry the library builds that the row's functions match."""
        for entry in catalogue:
            if row[0] == "zfnkib" and re.fullmatch(row[1], entry["name"]):
                out = describe(entry["name"])
                if out is not None:
                    yield entry["name"], out

    for note in notes:
        shown = list(described_entries(note))
        for name, out in shown:
            if " ".join(note[4].split()) not in " ".join(out.split()):
                failures.append("%s: describe does not show the note on %s" % (name, note[2]))
        if not shown:
            failures.append("codes.tsv: the note on %s of %s matches no entry" % (note[2], note[1]))
    for row in columns:
        shown = list(described_entries(row))
        for name, out in shown:
            if 'the function takes "%s"' % row[4] not in out:
                failures.append("%s %s: describe does not show the columns it takes, %s" % (name, row[2], row[4]))
        if not shown:
            failures.append("codes.tsv: the columns row of %s of %s matches no entry" % (row[2], row[1]))
    for row in applied:
        shown = list(described_entries(row))
        for name, out in shown:
            header = [l for l in out.splitlines() if l.startswith("  %s  " % row[2])]
            want = "  no default" if row[3:5] == ["default", "none"] else \
                condition_words(row[4]) if row[3] == "condition" else "  %s %s" % (row[3], row[4])
            # (a range open above may end where the probe found the function's bound)
            bounded = row[3] == "valid" and re.fullmatch(r"[\[(][^,]*,\+INF\)", row[4]) and header and \
                "  valid %s," % row[4].split(",")[0] in header[0]
            if not header or (want not in header[0] and not bounded):
                failures.append("%s %s: describe's header line does not show %s" % (entry["name"], row[2], want))
        if not shown:
            failures.append("codes.tsv: the %s row of %s of %s matches no entry" % (row[3], row[2], row[1]))
    print("%d entries described" % described)
    for f in failures:
        print(f)
    sys.exit(1 if failures or described < 20 else 0)


if __name__ == "__main__":
    main()
