#!/usr/bin/env python3
"""Every raise of an error record gives a value to every placeholder of the record's message.

Reads the message templates of the analytics records (analytics/errors/kib_errors.tsv) and of the
business records (business/data/errors.tsv), then every raise site in the sources:

  KIB_RAISE(RECORD, "NAME", value, "NAME", value, ...)
  DOQ_RAISE(RECORD, {ErrArg("NAME", value), ...})

A placeholder $NAME$ of the template that the site names no argument for (as many times as the
template holds it; ERROR_CODE is given by the raise itself) would reach the user as written. A site
whose argument names are not all literal texts is left to the runtime check of the raise path
(the robustness sweep refuses a message that keeps a placeholder).

  raise_placeholders_test.py SOURCE_DIR
"""
import collections
import os
import re
import subprocess
import sys

PLACEHOLDER = re.compile(r"\$([A-Z0-9_]+)\$")

# Sites whose record is raised with fewer arguments on purpose: the NULL refusal
# of the functions that name the table alone, and the perceptron trainer's own
# checks, which name the parameter alone.
PARTIAL_BY_DESIGN = {
    ("analytics/services/kibCommonFunction.cpp", "ERR_KIB_COMM_NULL_VALUES_IN_TABLE"),
    ("analytics/Classification/NeuralNetwork/MLP/MLPTrainer.cpp", "ERR_KIB_COMM_PARAMETER_INVALID"),
}


def kib_templates(root):
    out = {}
    with open(os.path.join(root, "analytics/errors/kib_errors.tsv"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if line.startswith("#") or len(fields) < 5 or not fields[0].isdigit():
                continue
            out[fields[1]] = fields[4]
    return out


def doq_templates(root):
    out = {}
    with open(os.path.join(root, "business/data/errors.tsv"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if line.startswith("#") or len(fields) < 3 or not fields[0].startswith("ERR_"):
                continue
            out[fields[0]] = fields[2]
    return out


def split_args(text, start):
    """The top-level arguments of the call whose '(' ends just before `start`."""
    args, depth, cur, i, quote = [], 0, "", start, None
    while i < len(text):
        c = text[i]
        if quote:
            cur += c
            if c == "\\":
                cur += text[i + 1]
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            cur += c
        elif c in "([{":
            depth += 1
            cur += c
        elif c in ")]}":
            if depth == 0:
                args.append(cur.strip())
                return args
            depth -= 1
            cur += c
        elif c == "," and depth == 0:
            args.append(cur.strip())
            cur = ""
        else:
            cur += c
        i += 1
    return None


def strip_comments(text):
    # keeps line numbers: comments become blanks of the same lines
    def blank(m):
        return re.sub(r"[^\n]", " ", m.group(0))

    return re.sub(r"//[^\n]*|/\*.*?\*/", blank, text, flags=re.S)


def literal(arg):
    m = re.fullmatch(r'"([A-Z0-9_]*)"', arg)
    return m.group(1) if m else None


def kib_names(args):
    names = []
    for a in args[1::2]:
        n = literal(a)
        if n is None:
            return None
        names.append(n)
    return names


def doq_names(args):
    names = []
    if len(args) < 2:
        return names
    body = args[1].strip()
    if not (body.startswith("{") and body.endswith("}")):
        return None
    inner = split_args(body[1:] + ")", 0) or []
    for item in inner:
        if not item:
            continue
        m = re.fullmatch(r'ErrArg\(\s*"([A-Z0-9_]*)"\s*,.*\)', item, flags=re.S)
        if not m:
            return None
        names.append(m.group(1))
    return names


def scan(root, files, macro, templates, names_of):
    missing, unparsed = [], []
    for fn in files:
        with open(os.path.join(root, fn), encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        for m in re.finditer(r"\b" + macro + r"\(", text):
            args = split_args(text, m.end())
            if not args or args[0] not in templates:
                continue
            line = text.count("\n", 0, m.start()) + 1
            names = names_of(args)
            if names is None:
                unparsed.append(f"{fn}:{line}")
                continue
            need = collections.Counter(PLACEHOLDER.findall(templates[args[0]]))
            need.pop("ERROR_CODE", None)
            have = collections.Counter(names)
            lacking = sorted(n for n, k in need.items() if have[n] < k)
            if lacking and (fn, args[0]) not in PARTIAL_BY_DESIGN:
                missing.append(f"{fn}:{line}: {args[0]} is raised without {', '.join(lacking)} "
                               f"(its message: {templates[args[0]]})")
    return missing, unparsed


def sources(root, *patterns):
    out = subprocess.run(["git", "-C", root, "ls-files", *patterns], capture_output=True, text=True, check=True)
    return out.stdout.split()


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    kib = kib_templates(root)
    doq = doq_templates(root)
    if len(kib) < 200 or len(doq) < 50:
        print(f"too few records read ({len(kib)} analytics, {len(doq)} business)")
        return 1
    m1, u1 = scan(root, sources(root, "analytics/*.cpp", "analytics/*.h"), "KIB_RAISE", kib, kib_names)
    m2, u2 = scan(root, sources(root, "business/*.cpp", "business/*.h"), "DOQ_RAISE", doq, doq_names)
    missing = m1 + m2
    for line in missing:
        print(line)
    print(f"{len(missing)} raise sites leave a placeholder unfilled; "
          f"{len(u1) + len(u2)} sites with computed argument names left to the runtime check")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
