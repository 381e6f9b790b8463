#!/usr/bin/python3
"""A call's required parameters are the ones describe shows required, in every entry:

  required_parameters_test.py ZFNCALL LIBRARY [--stride N]

For every entry of the library with a parameter table, describe's header lines give each
documented parameter as "required" or "optional" (with "optional (documented required)" where
the function runs without a parameter its documentation requires). A call that leaves out every
input names the parameters its parameter table must set ("missing --in for ..., PARAMETERS (it
sets the required parameters A, B)"), or leaves the parameter table out of the missing inputs
when no parameter is required. The two lists are the same for every entry: the call never asks
for a table to set a parameter describe shows optional, and never lets one go that describe
shows required. The call's output goes to a file that cannot be written, so an entry whose
inputs may all be left out is refused before it runs. With --stride N (the sanitized builds, where
each process takes several times longer) every N-th entry is checked, and every entry that
accepts.tsv has run without a parameter its documentation requires.
"""
import os
import re
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "zfncall"))
from described import described as described_texts  # noqa: E402


def run(zfncall, *args):
    return subprocess.run([zfncall, *args], capture_output=True, text=True)


def described(text):
    """(parameter table, required parameters, documented parameters, first output) from describe."""
    table, output = None, None
    for line in text.splitlines():
        m = re.match(r"  --in (\S+)\s+input table of parameters", line)
        if m and table is None:
            table = m.group(1)
        m = re.match(r"  --out (\S+)\s+output table", line)
        if m and output is None:
            output = m.group(1)
    required, documented = [], []
    section = re.search(r"\nParameters \(rows of [^)]*\):\n(.*?)(\n\n|\Z)", text, re.S)
    for line in (section.group(1).splitlines() if section else []):
        if not line.startswith("  ") or line.startswith("   "):
            continue
        fields = line.strip().split("  ")
        documented.append(fields[0])
        # "required", "required (documented optional)", "required (not with X 1)"; "required where
        # read" only where its condition holds
        if any(f.startswith("required") and not f.startswith("required where read") for f in fields[1:3]):
            required.append(fields[0])
    return table, required, documented, output


def asked(message, table):
    """The parameters a call without inputs asks its parameter table for (None: it does not ask
    for the table; "row" for a table it wants a row in whatever the parameters)."""
    m = re.search(r"missing --in for (.*)$", message.strip().splitlines()[0] if message.strip() else "")
    if not m:
        return None
    listed = m.group(1)
    names = re.split(r" \(", listed, 1)[0].split(", ")
    if table not in names:
        return None
    said = re.search(r"\(it sets the required parameters (.*)\)$", listed)
    if said:
        return said.group(1).split(", ")
    return "row" if "refuses a parameter table without rows" in listed else []


def main():
    zfncall, library = sys.argv[1], sys.argv[2]
    stride = int(sys.argv[sys.argv.index("--stride") + 1]) if "--stride" in sys.argv else 1
    listed = run(zfncall, "list", library)
    entries = [l.split()[1] for l in listed.stdout.splitlines() if re.match(r"\d+\s+\S+\s+\d+\s+\d+$", l)]
    accepts = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "zfncall", "data",
                           "accepts.tsv")
    optional = {row.split("\t")[1] for row in open(accepts, encoding="utf-8")
                if not row.startswith("#") and row.count("\t") >= 4 and row.split("\t")[4].strip() == "optional"}
    entries = [e for k, e in enumerate(entries) if k % stride == 0 or e in optional]
    failures, checked = [], 0
    texts = described_texts(zfncall, library, entries)
    for name in entries:
        if texts[name] is None:
            d = run(zfncall, "describe", library, name)
            failures.append("%s: describe failed: %s" % (name, d.stderr.strip()))
            continue
        table, required, documented, output = described(texts[name])
        if table is None or not documented or output is None:
            continue
        call = run(zfncall, "call", library, name, "--out", output + "=/nonexistent-folder/out.csv")
        got = asked(call.stderr, table)
        checked += 1
        if got == "row":
            if required:
                failures.append("%s: the call wants a row of %s, describe shows %s required" %
                                (name, table, ", ".join(required)))
        elif (got or []) != required:
            failures.append("%s: the call asks %s for %s; describe shows required: %s" %
                            (name, table, ", ".join(got or []) or "nothing", ", ".join(required) or "nothing"))
    print("%d entries checked" % checked)
    for f in failures:
        print(f)
    sys.exit(1 if failures or checked < 100 // stride else 0)


if __name__ == "__main__":
    main()
