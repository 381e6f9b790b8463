#!/usr/bin/python3
"""Calls every documented parameter of every built analytics entry at the edges of its
documented valid values, and beside them, and lists where the function's driver differs from
its documentation:

  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --write data/accepts.tsv
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --check data/accepts.tsv
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --check-rows data/accepts.tsv
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --check data/accepts.tsv --shard 2/6
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --stop-sweep REPORT.tsv
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --shown-edges data/shown_refusals.tsv
  probe_parameters.py ZFNCALL libzfndoq.so SOURCE_ROOT --stop-sweep REPORT.tsv   (the business library)
  ZFN_STOP_SWEEP_PAIRS=1 probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --stop-sweep REPORT.tsv
  ZFN_STOP_SWEEP_MEMORY=1G probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --stop-sweep REPORT.tsv

The base calls are the entry sweep of tests/analytics/ZfncallEntriesTest.cpp (its input files
and its calls, one per built entry; a call without its parameter table gets an empty one);
each probe adds one parameter row to the base call's parameter table. The edges: every value
of an integer or text set ("{0,1,2}"), the closed ends of a range ("[1,1000]"); outside them
the next integer beyond the set or range, the open ends of a range ("(0,1)") and an unknown
text; each in the value column the function reads the parameter from. A documented value the
driver refuses (its message names the parameter, and the call fails without each other row of
the base call's parameter table too: TYPE 2 refused only beside PROBABILITY 1 is no refusal of
TYPE 2) and an outside value it accepts where the parameter applies are rows of the data file:
the call sets the parameter's documented dependency ("Used only when SCALING_METHOD is {1}") and
the parameter's documented values must give different outputs there, else a value taken says
nothing (a search parameter outside a search, Z-SCORE_METHOD with another SCALING_METHOD). The parameter reader's trace (ZFN_TRACE ZFN_KIB_COMMONFUNCTION:5) of the base
call tells which names the function looks up and in which value column: a documented
parameter read from another column than its type's, and a name looked up that the
documentation does not list, are rows too. With fixed clocks, the outputs of calls with the
parameter at the edges, its default and small numbers beside them, against the call without
it, give the rows of a default that differs from the documented one and of a parameter that
is never looked up (neither in the base call nor in any edge call of the entry's parameters) and
changes nothing; "unread" only where every call that sets another parameter's mode ran.
Beside the edges, what a user tries: one step beyond a closed end of a double range and a small
step beyond either end of a narrow one, for a range open above a large value (513, 10^6), 0 and a
negative value, beyond a set of codes (the documented ones and those codes.tsv gives a meaning)
the next code on either side, the codes it skips and codes far beyond it (1000, -1000), every
code of a short range of whole numbers; a value taken beside the valid ones gets "as X" where its
outputs are those of one valid value X alone on the call's inputs and again on them with three
times their rows, other valid values giving other outputs there, and for a double a value between
it and X too (one input alone supports no claim: the data may not tell the values apart), and a
parameter all of whose values tried beyond the valid ones are taken an "others" row. A large documented value refused is bisected to the
largest value taken, and what sets it is found: three times the rows of each input alone, one
column more in each, another parameter the refusal names at other values ("limit-rows",
"limit-columns", "limit-with", "limit-by"; "limit" when three times the rows of every input take
the same, else "limit-data"). Each parameter the documentation makes depend on another is called
under each documented value of that one, the next values beyond them and without its row, and
read where its documented values change the outputs there (a thread count: the jobs it starts;
a value a model merely records is no change); a "condition" row where that differs from the
documented condition, a "checked" row where a call in which it changes nothing refuses a value
beside its valid ones. A parameter documented as required
left out ("optional" when the call runs; "optional-with" where it fails and a call with another
coded parameter's value runs), one documented with a default left out ("needed" when
the call fails and runs with the default; a search's FOLD_NUM and REPEAT_TIMES in a call that
searches, RESAMPLING_METHOD cv with a metric the entry takes; RANDOM_SEARCH_TIMES in a random
search, "required-with"); a parameter the base call never
looks up, in a call without each other row of the base call (and with a row of a parameter of the
same stem), in one with each value of each other coded parameter and in one that searches
("read-without", "read-with" where the trace shows it looked up); a parameter common to many
functions (THREAD_RATIO, CATEGORY_COL, RESAMPLING_METHOD, ...) that the documentation does not
list, in a call with its row; the names a call that searches looks up (in the search's other forms and in each mode the
documentation makes parameters depend on, ALGORITHM 1 beside a GLM search, with the rows of that
form without which the name goes unread); the parameters the function reads that its
documentation does not list and whose valid values codes.tsv gives, at their edges too. Only the lookups in the call's
own parameter table count (a driver may build one for another driver it runs, CONDITIONINDEX's
for its principal components). Where tools/zfncall/data/codes.tsv gives the valid values or the
default a function applies, or the values of another parameter it is read for (rows "valid",
"default" and "condition", shown by describe's header line), the probe calls those instead of
the documented ones (a condition in words, "..., where the data has a season", is not probed). A per-group entry (MASSIVE_) whose sweep call
gives its parameter table as a file (GROUP_ID first) is probed through a copy of that file with
the probe's rows for every group. An entry whose sweep call shows one of its forms (the kept-model
steps, one per ALGORITHM code; PSME, one per trainer) is probed also from a call built for each
other form (probe_forms.py: a state's predictions after the call that creates the state, in one
zfncall run); a row every form of the entry shows is the entry's, one that only some show says
them ("with ALGORITHM 1: ..."), an "unread" row stays only where every form shows it. ZFN_PROBE_ENTRIES=A,B limits --check and
--check-rows to these entries (the CTest sample); ZFN_PROBE_SKIP=A,B leaves these out (the parts
beside the sample, which checks them whole), before --shard divides the rest.
--shown-edges calls the values describe shows as valid (shown_edges_sweep), a bound in letters at the
call's values (another parameter's at its default, the data's letters on the case's inputs; it prints
the bounds no call can show and why), and fails where the refusals it finds differ from the file's
(ZFN_PROBE_WRITE=1 writes it; ZFN_PROBE_STRIDE=N tries every N-th value; ZFN_PROBE_TOLD=1 prints the
refusals describe's notes tell too). --check fails (exit 1) when the calls and the file differ; --write writes the file;
--check-rows calls only what shows the file's rows and fails when one of them is no longer so
(the quick check of a sanitized build, where every call takes several times longer).
--shard K/N checks the K-th of N parts of the entries (balanced by their rows in the file), each
with the base calls that write the files its entries read: the N parts together check what one
run does, side by side.
"""
import ast
import itertools
import json
import math
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from probe_forms import FILES as FORM_FILES, form_cases, label as form_label, pinned, real  # noqa: E402

HEADER = """# What the analytics functions accept where it differs from their documentation, found by
# calling every documented parameter of every built entry at its edges and by the parameter
# reader's trace of those calls (probe_parameters.py, which tests/tools keeps true).
# Tab-separated: library, function, parameter, value, verdict, message. Verdicts: "refused" (a
# documented value the function refuses, with its message); "accepted" (a value outside the
# documented ones that it takes in a call where the parameter applies: its documented dependency
# set, and its documented values giving different outputs; message "as X" where its outputs are
# those of the one valid value X, on the inputs and on three times their rows, and for a double
# not those of a value between it and X); "others" (every value tried beyond the valid ones, on either
# side and far beyond a set of codes, is taken; value the valid value whose outputs they all
# give, "-" for none); "reads" (value: the value column it reads the parameter from,
# not its documented type's); "default" (value: the value whose outputs a call without the
# parameter gives, "-" for outputs of their own; message: column;documented default); "unread"
# (never looked up, and none of the values in the message changes the outputs); "undocumented" (a
# parameter it looks up in the call's parameter table that its documentation does not list; value:
# the value column; message "in a call that searches" for a name looked up only there, with the
# rows beside the search's it needs: "in a call that searches with PARAM_SEARCH_STRATEGY random");
# the largest value an open range takes, with the refusal above it as message: "limit" (value: that
# value, the same with three times the rows of every input), "limit-rows" and "limit-columns"
# (value: the input table whose rows or columns it is, "DATA-1" one less, "DATA/2-1" half of them
# less one), "limit-with" (value: the parameter whose value it is), "limit-by" (value: the
# parameter the refusal names, which decides it), "limit-data" (it depends on the data otherwise);
# "optional" (documented as required, and the call runs without it); "needed" (documented as
# optional, and the call fails without it, with its message: value "-", RESAMPLING_METHOD for a
# search's FOLD_NUM and REPEAT_TIMES in a call that searches); "required-with" (value:
# OTHER=VALUE, a documented value of another parameter whose call fails for want of this one, with
# its message); "read-without" and "read-with" (a parameter the base call never looks up that a
# call without that other row, or with it, looks up: value that row's name, NAME=VALUE for another
# parameter's value, RESAMPLING_METHOD for a call that searches); "condition" (value: the values
# of the parameter its documentation makes it depend on for which its values change the outputs,
# or a thread count's jobs, where they differ from the documented ones: a set, "-" in it for a
# call without that parameter's row, a range, "any"); "checked" (a row for each value of that
# parameter with which it changes nothing, and a value beside its valid ones is still refused). A range written with letters ("[1,p], p
# the number of ...") is called with the call's own numbers, its edges named by their letters
# ("p", "p+1"). describe shows them. The valid values, defaults and conditions the functions apply
# in place of the documented ones are codes.tsv's rows "valid", "default" and "condition", whose
# values are the ones called here. A message "with ALGORITHM 2, 10: ..." names the forms of the
# entry (probe_forms.py) that show the row, where not all do.
"""

def c_strings(s):
    return "".join(ast.literal_eval('"' + m + '"') for m in re.findall(r'"((?:[^"\\]|\\.)*)"', s))


def read_sweep(source):
    text = open(source, encoding="utf-8").read()
    start = text.index("const std::map<std::string, std::string> kFiles = {")
    body = text[start:text.index("\n};", start)]
    files = {}
    for m in re.finditer(r'\{\s*("(?:[^"\\]|\\.)*")\s*,\s*((?:\s*"(?:[^"\\]|\\.)*"\s*)+)\}', body):
        files[ast.literal_eval(m.group(1))] = c_strings(m.group(2))
    start = text.index("const SweepCase kSweep[] = {")
    body = text[start:text.index("\n};", start)]
    sweep = []
    # {entry, args[, runs[, warns]]}: the warnings (a text or a named constant) are no
    # argument of the call
    for m in re.finditer(r'\{\s*("(?:[^"\\]|\\.)*")\s*,\s*((?:\s*"(?:[^"\\]|\\.)*"\s*)+)'
                         r'(?:,\s*(true|false)(?:\s*,\s*(?:(?:\s*"(?:[^"\\]|\\.)*"\s*)+|[A-Za-z_]\w*))?)?\s*\}',
                         body):
        sweep.append((ast.literal_eval(m.group(1)), c_strings(m.group(2)), m.group(3) != "false"))
    return files, sweep


def words(s):
    out, w, quoted = [], "", False
    for ch in s:
        if ch == '"':
            quoted = not quoted
        elif ch == " " and not quoted:
            if w:
                out.append(w)
            w = ""
        else:
            w += ch
    if w:
        out.append(w)
    return out


COLUMNS = {1: "INTARGS", 2: "DOUBLEARGS", 3: "STRINGARGS"}
COLUMNS_BY_NAME = {v: k for k, v in COLUMNS.items()}
DOCUMENTED_COLUMN = {"Integer": 1, "Double": 2, "Varchar": 3}


def parameter_csv(items):
    """The parameter table of "NAME=VALUE" items (the value in the column its form suggests) and
    (name, value, column) triples (the value in that column only)."""
    csv = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
    for item in items:
        if isinstance(item, tuple):
            name, value, column = item
        else:
            name, value = item.split("=", 1)
            integer = re.fullmatch(r"-?[0-9]+", value) is not None
            number = not integer and re.fullmatch(r"[-0-9.e]+", value) is not None
            column = 1 if integer else 2 if number else 3
        cells = ["", "", ""]
        cells[column - 1] = value if "," not in value else '"' + value + '"'
        csv += "%s,%s\n" % (name, ",".join(cells))
    return csv


# Codes far beyond a set of codes, which a user tries beside the next ones ("1000": a function that
# takes every other code as one of its own takes these too).
FAR_CODES = (1000, -1000)
# Steps beyond the ends of a double range that a user tries beside a whole step (0.01 beyond [0,1]).
SMALL_STEP = 0.01

# A range of valid values or of a condition ("[0,1)", "(-INF,-1]", "[1,+INF)"): its opening
# bracket, low end, high end and closing bracket.
RANGE = re.compile(r"([\[(])\s*(-?[\d.e]+|-INF)\s*,\s*(-?[\d.e]+|\+?INF)\s*([\])])")


def edges(p, user=False, codes=(), beyond=False):
    """(documented values to call, values outside them) of a parameter, or None. With `user`,
    what a user tries beside the edges: one step beyond a closed end of a double range too (and a
    small step beyond either end of a narrow one), and for a range open above a large value (513,
    10^6), 0 and a negative value, each on the side of the documented values it falls on; beyond a
    set of codes (with `codes`, the codes the function takes beside the documented ones, which
    describe shows in the set) the next code on either side and the codes the set skips; with
    `beyond` also codes far beyond a set, a small step beyond either end of a narrow double range
    and every code of a short range of whole numbers."""
    valid = (p.get("validValues") or "").strip()
    kind = p.get("dataType", "")
    m = re.fullmatch(r"\{(.*)\}", valid)
    if m:
        items = [x.strip().strip("'") for x in m.group(1).split(",") if x.strip()]
        if kind == "Integer" and items and all(re.fullmatch(r"-?\d+", x) for x in items):
            ints = sorted(int(x) for x in items)
            shown = sorted(set(ints) | {int(c) for c in codes if re.fullmatch(r"-?\d+", c)})
            # with `user` also the codes a set skips ({-1,0,2,3} skips 1), when there are few
            gaps = [x for x in range(shown[0], shown[-1]) if x not in shown] if user and shown[-1] - shown[0] <= 20 \
                else []
            far = [x for x in FAR_CODES if x > shown[-1] + 1 or x < shown[0] - 1] if beyond else []
            return [str(x) for x in ints], [str(shown[-1] + 1), str(shown[0] - 1)] + \
                [str(x) for x in gaps if len(gaps) <= 10] + [str(x) for x in far]
        if kind == "Varchar" and items:
            return items, ["zzz_unknown"]
        return None
    m = RANGE.fullmatch(valid)
    if not m or kind not in ("Integer", "Double") or (m.group(2) == "-INF" and not user):
        return None

    def num(x):
        return "%d" % int(float(x)) if kind == "Integer" else repr(float(x))

    inside, outside = [], []
    lo, hi = m.group(2), m.group(3)
    huge = kind == "Integer" and "INF" not in hi and float(hi) >= HUGE_END
    if lo != "-INF":
        (inside if m.group(1) == "[" else outside).append(num(lo))
    if "INF" not in hi and not huge:
        (inside if m.group(4) == "]" else outside).append(num(hi))
    if beyond and kind == "Integer" and lo != "-INF" and "INF" not in hi and 0 < float(hi) - float(lo) <= 12:
        # a short range of codes ([1,10]): every one of them
        first = int(float(lo)) + (0 if m.group(1) == "[" else 1)
        last = int(float(hi)) - (0 if m.group(4) == "]" else 1)
        inside += [str(x) for x in range(first, last + 1) if str(x) not in inside]
    step = kind == "Integer" or user
    if lo != "-INF" and step and m.group(1) == "[":
        outside.append(num(float(lo) - 1))
    if "INF" not in hi and step and m.group(4) == "]":
        outside.append(num(float(hi) + 1))
    if user:
        low = -float("inf") if lo == "-INF" else float(lo)
        high = float("inf") if "INF" in hi else float(hi)
        tried = (["513", "1000000", "0", "-1"] if "INF" in hi or huge else []) + \
            (["%d" % (int(float(lo)) + 1)] if kind == "Integer" and lo != "-INF" and m.group(1) == "(" else [])
        if beyond and kind == "Double" and "INF" not in hi and lo != "-INF" and high - low <= 10:
            # a small step beyond each end of a narrow range ([0,1]: -0.01 and 1.01)
            tried += [repr(round(low - SMALL_STEP, 10)), repr(round(high + SMALL_STEP, 10))]
        for v in tried:
            x = float(v)
            within = (x >= low if m.group(1) == "[" else x > low) and (x <= high if m.group(4) == "]" else x < high)
            side = inside if within else outside
            if not any(float(w) == x for w in inside + outside):
                side.append(num(v))
    return inside, outside


def table_shape(work, args, table):
    """(columns, rows, largest first cell) of the input `table` (by name, case aside) of a call's
    arguments, from its file in the work directory `work` (an input file of the sweep, or one a base
    call wrote), the last the largest whole number of its first column (a series' last time stamp;
    None for another column); None when the call has no such input."""
    import csv
    for w in words(args):
        if w.startswith("--") or "=" not in w or "=@" in w:
            continue
        name, path = w.split("=", 1)
        if name.upper() == table.upper() and os.path.exists(os.path.join(work, path)):
            with open(os.path.join(work, path), encoding="utf-8") as f:
                rows = list(csv.reader(f))
            first = [r[0] for r in rows[1:] if r]
            last = max(int(c) for c in first) if first and all(re.fullmatch(r"-?[0-9]+", c) for c in first) \
                else None
            return (len(rows[0]) if rows else 0), max(0, len(rows) - 1), last
    return None


def call_value(args, params, name):
    """The value of parameter `name` in a call's parameter rows, else its documented default."""
    m = re.search(r"(?:@p:|;)%s=([^;\s]*)" % re.escape(name), args)
    if m:
        return m.group(1)
    q = next((x for x in params if x.get("attributeName") == name), {})
    return (q.get("defaultValue") or "").strip()


# What a letter of a range written in words stands for ("[1,p], p the number of DATA columns
# after the ID"): a phrase, and its value from the call's inputs (table_shape) and rows.
SYMBOL_PHRASES = (
    (r"the number of (\w+) columns after the ID", lambda shape, value, m: shape(m.group(1))[0] - 1),
    (r"the (\w+) columns after the first", lambda shape, value, m: shape(m.group(1))[0] - 1),
    (r"the number of feature columns \(the data's columns less the ID and the label\)",
     lambda shape, value, m: shape("DATA")[0] - 2),
    (r"the number of feature columns \(the data's columns less the label, and less the ID with HAS_ID 1\)",
     lambda shape, value, m: shape("DATA")[0] - 1 - (1 if value("HAS_ID") == "1" else 0)),
    (r"the rows of (\w+)", lambda shape, value, m: shape(m.group(1))[1]),
    (r"the smaller of (\d+) and the rows of (\w+) less 1",
     lambda shape, value, m: min(int(m.group(1)), shape(m.group(2))[1] - 1)),
    (r"the observations", lambda shape, value, m: shape("DATA")[1]),
    (r"the last time stamp of (\w+)", lambda shape, value, m: shape(m.group(1))[2]),
)


def worded_range(valid, work, args, params, phrases=None):
    """A range written with letters ("[1,p], p the number of DATA columns after the ID", "(1,n/2]",
    "[MIN_SUPPORT,1]") with the call's values: (range text in numbers, {number: its label}), the
    labels ("p", "p+1", "MIN_SUPPORT") naming the edges as the range does; None when it is no such
    range, or a value cannot be found."""
    m = re.fullmatch(r"([\[(])\s*([^,\s]+)\s*,\s*([^\]\)\s]+)\s*([\])])(?:,\s*(.*))?", valid.strip())
    if not m or not re.search(r"[A-Za-z]", m.group(2) + m.group(3).replace("INF", "")):
        return None
    defined = {}
    for definition in re.split(r";\s*|,\s*(?=[a-z] the )", m.group(5) or ""):
        d = re.match(r"([a-z])\s+(.*)", definition.strip())
        if d:
            defined[d.group(1)] = d.group(2).strip()
    value = lambda name: call_value(args, params, name)

    def shape(table):
        found = table_shape(work, args, table)
        if found is None:
            raise LookupError(table)
        return found

    def number(text):
        if re.fullmatch(r"-?[0-9.]+(e-?[0-9]+)?", text):
            return float(text), None
        # a sum and difference of numbers and letters: a bound a 32-bit index sets ("2147483647-n"), a
        # letter less a whole number ("c-1"), what the other shares leave ("1-TESTING_PERCENT-VALIDATION_PERCENT")
        terms = re.findall(r"([+-]?)([^+-]+)", text)
        if len(terms) > 1:
            return sum((-1 if sign == "-" else 1) * number(term)[0] for sign, term in terms), text
        # a product ("n*TESTING_PERCENT": the rows a share takes)
        if "*" in text:
            return math.prod(number(factor)[0] for factor in text.split("*")), text
        e = re.fullmatch(r"([A-Za-z_][A-Za-z0-9_]*)(?:/(\d+))?", text)
        if not e:
            return float(text), None
        name, divisor = e.group(1), e.group(2)
        if len(name) == 1:
            phrase = defined.get(name, "")
            for pattern, rule in phrases or SYMBOL_PHRASES:
                found = re.fullmatch(pattern, phrase)
                if found:
                    x = float(rule(shape, value, found))
                    break
            else:
                raise LookupError(name)
        else:
            x = float(value(name))
        return (x // int(divisor) if divisor else x), text

    try:
        ends = []
        for text in (m.group(2), m.group(3)):
            ends.append(("-INF" if text.startswith("-") else "+INF", None) if "INF" in text else number(text))
    except (LookupError, ValueError, TypeError):
        return None
    fmt = lambda x: x if isinstance(x, str) else repr(x)
    return "%s%s,%s%s" % (m.group(1), fmt(ends[0][0]), fmt(ends[1][0]), m.group(4)), \
        {(x, k == 1): label for k, (x, label) in enumerate(ends) if label is not None}


# The letters only --shown-edges evaluates ("c the columns of DATA"): the parameter sweep finds
# those bounds itself, as a limit of the input's columns.
SHOWN_PHRASES = SYMBOL_PHRASES + ((r"the columns of (\w+)", lambda shape, value, m: shape(m.group(1))[0]),)


def open_above(valid):
    """A range whose upper end is written in words the call's values cannot give ("[1,m], m the
    trees the model table holds: ...") as the range open above from its lower end ("[1,+INF)"),
    which the probe calls as it calls an open range; None for another text."""
    m = re.fullmatch(r"([\[(])\s*(-?[\d.e]+)\s*,\s*[^\])]*[A-Za-z][^\])]*[\])].*", valid.strip())
    return "%s%s,+INF)" % (m.group(1), m.group(2)) if m else None


# An integer upper end this close to 2^31 is a bound a 32-bit index sets (a forecast's time stamps, the
# model table's rows): a call at it would take that many steps or rows, so the probe calls the values
# of an open range below it and the value above it.
HUGE_END = 2 ** 31 - 2 ** 24


def edge_label(value, labels):
    """The label of a value called at an edge of a worded range ("p", "p+1" above the upper end,
    "MIN_SUPPORT-1" below the lower one), else the value itself."""
    try:
        x = float(value)
    except ValueError:
        return value
    for (at, upper), label in labels.items():
        if x == at:
            return label
        if x == at + (1 if upper else -1):
            return "%s%s1" % (label, "+" if upper else "-")
    return value


CALL_SECONDS = 120  # a call that takes longer is stopped and counts as refused ("timeout")
OUTPUT_CHARS = 16 << 20  # what is read of a call's standard output and error
STEADY_CALLS = 5  # calls again, with the default and without, before a default that differs counts


class Batches:
    """zfncall batch processes, one per calling thread and environment: each call is one line, its
    outputs in files of the work directory (of `files` when given: the calls then run in `work`
    and write nothing there), its exit code the batch's answer line."""

    def __init__(self, zfncall, work, files=None):
        self.zfncall, self.work, self.files = zfncall, work, files or work
        self.local, self.lock, self.running, self.count = threading.local(), threading.Lock(), [], 0

    def process(self, env):
        mine = self.local.__dict__.setdefault("batches", {})
        key = tuple(sorted(env.items()))
        if key not in mine:
            # In a sanitized build the leak check at a forked child's exit can fail in its own thread
            # walk once the call's job threads have ended ("Tracer caught signal 11"), which would
            # read as the call's failure; what the probe asks is the call's answer, and the calls'
            # leaks are checked where they run in a process of their own.
            env = dict(env, ASAN_OPTIONS=":".join(o for o in [env.get("ASAN_OPTIONS", ""), "detect_leaks=0"] if o))
            p = subprocess.Popen([self.zfncall, "batch", "-"], cwd=self.work, env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True, start_new_session=True)
            with self.lock:
                self.running.append(p)
            mine[key] = p
        return key, mine[key]

    def call(self, argv, env):
        """subprocess.run's result for the call `argv` (zfncall, "call", its words), or None when it
        took longer than CALL_SECONDS (its batch is stopped: the next call starts another)."""
        key, p = self.process(env)
        with self.lock:
            self.count += 1
            stem = os.path.join(self.files, "batch_call_%d" % self.count)
        p.stdin.write(" ".join(shlex.quote(w) for w in [stem + ".out", stem + ".err"] + argv[2:]) + "\n")
        p.stdin.flush()
        ready, _, _ = select.select([p.stdout], [], [], CALL_SECONDS)
        answer = p.stdout.readline() if ready else ""
        if not answer:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            del self.local.batches[key]
            return None
        outputs = []
        for suffix in (".out", ".err"):
            # at most OUTPUT_CHARS of each (a search over a million candidates traces every
            # lookup of each); a line the batch refused has neither (its reason is on the
            # batch's standard error)
            if not os.path.exists(stem + suffix):
                outputs.append("")
                continue
            with open(stem + suffix, encoding=None, errors="replace") as f:
                outputs.append(f.read(OUTPUT_CHARS))
            os.remove(stem + suffix)
        return subprocess.CompletedProcess(argv, int(answer.split()[1]), outputs[0], outputs[1])

    def close(self):
        for p in self.running:
            if p.poll() is None:
                p.stdin.close()
                p.wait()


class Prober:
    def __init__(self, zfncall, library, work):
        self.zfncall, self.library, self.work = zfncall, library, work
        self.count = 0
        # The calls through zfncall batch (each still a process of its own, without a library
        # load each); ZFN_PROBE_BATCH=0 starts a zfncall process per call instead.
        self.batches = Batches(zfncall, work) if os.environ.get("ZFN_PROBE_BATCH", "1") != "0" else None
        # With a dict (the accepts probe's): a call made again with the same words, parameter
        # rows and environment gives the first one's answer without running (the calls whose
        # repetition is the point, outputs that stay from call to call, pass `fresh`).
        self.answers, self.answers_lock = None, threading.Lock()
        # The trace lines the calls before a run's last write alone, by those calls (run_calls).
        self.trace_lines_before = {}
        # The prefixes of the files a call's words name that the probe writes for that call: two
        # calls are the same where these files hold the same (answer_key).
        self.written = ("probe_",)

    def argv(self, entry, args, extra=None, probe=False):
        """The call of a base case; a probe (`probe`, or an `extra` row (name, value, column), the
        column None for the one the value's form suggests) writes no file: the files the base
        calls wrote are read by other probes."""
        probe = probe or extra is not None
        extras = extra if isinstance(extra, list) else [extra] if extra else []
        # a later row of a name takes the place of an earlier one (a search's FOLD_NUM, then the probe's)
        extras = [x for k, x in enumerate(extras) if not any(y[0] == x[0] for y in extras[k + 1:])]
        argv = [self.zfncall, "call", self.library, real(entry)]
        tokens = words(args)
        before = []
        i = 0
        while i < len(tokens):
            t = tokens[i]
            if t == "--before":
                # a call made first in the same process (a form's state): its own words, printing nothing
                first = words(tokens[i + 1])
                before += self.argv(first[0], " ".join('"%s"' % w if " " in w else w for w in first[1:]))[:-2] + \
                    ["--quiet", "::"]
                i += 2
                continue
            if t.startswith("--"):
                if not (probe and t == "--out"):
                    argv += [t, tokens[i + 1]]
                i += 2
                continue
            if "=@g:" in t:
                # a per-group parameter table (GROUP_ID first): a probe row for every group of it
                table, path = t.split("=@g:", 1)
                if extras:
                    path = self.group_table(path, extras)
                argv += ["--in", table + "=" + path]
            elif "=@p:" in t:
                table, rows = t.split("=@p:", 1)
                items = [x for x in rows.split(";") if x]
                for name, value, column in extras:
                    items = [x for x in items if not isinstance(x, str) or x.split("=")[0] != name]
                    if value is not None:  # None: the call without the parameter
                        items.append("%s=%s" % (name, value) if column is None else (name, value, column))
                self.count += 1
                path = "probe_%d.csv" % self.count
                with open(os.path.join(self.work, path), "w", encoding="utf-8") as f:
                    f.write(parameter_csv(items))
                argv += ["--in", table + "=" + path]
            else:
                argv += ["--in", t]
            i += 1
        argv += ["--print-all", "--quiet"]
        return ["RUN"] + before + argv if before else argv

    def group_table(self, path, extras):
        """A copy of the per-group parameter table `path` whose rows of the extras' names are the
        extras' rows (name, value, column), one for each group the table names."""
        import csv
        import io
        with open(os.path.join(self.work, path), encoding="utf-8") as f:
            rows = list(csv.reader(f))
        header, rows = rows[0], rows[1:]
        groups = list(dict.fromkeys(r[0] for r in rows)) or ["KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID"]
        names = {name for name, _, _ in extras}
        rows = [r for r in rows if len(r) < 2 or r[1] not in names]
        for name, value, column in extras:
            if value is None:
                continue
            if column is None:
                column = 1 if re.fullmatch(r"-?[0-9]+", value) else 2 if re.fullmatch(r"[-0-9.e]+", value) else 3
            for g in groups:
                cells = ["", "", ""]
                cells[column - 1] = value
                rows.append([g, name] + cells)
        out = io.StringIO()
        csv.writer(out, lineterminator="\n").writerows([header] + rows)
        self.count += 1
        copy = "probe_%d_%s" % (self.count, path)
        with open(os.path.join(self.work, copy), "w", encoding="utf-8") as f:
            f.write(out.getvalue())
        return copy

    def answer_key(self, argv, env):
        """What makes two calls the same call: their words, each file the probe wrote for it
        (`written`: probe_N..., a parameter table) by its contents, and the environment added."""
        key = []
        for w in argv:
            table, eq, path = w.rpartition("=")
            if path.startswith(self.written) and os.path.isfile(os.path.join(self.work, path)):
                with open(os.path.join(self.work, path), encoding="utf-8") as f:
                    w = table + eq + f.read()
            key.append(w)
        return tuple(key), tuple(sorted((env or {}).items()))

    def run(self, argv, env=None, fresh=False):
        """(accepted, message, outcome, standard error): the outcome is the printed outputs of a
        success or the first error, so that two calls that did the same compare equal. Without
        `fresh`, a call made before gives its answer again (when answers are kept)."""
        if self.answers is None:
            return self.make_call(argv, env)
        key = self.answer_key(argv, env)
        if not fresh:
            with self.answers_lock:
                if key in self.answers:
                    return self.answers[key]
        answer = self.make_call(argv, env)
        with self.answers_lock:
            self.answers.setdefault(key, answer)
        return answer

    def make_call(self, argv, env=None):
        env = dict(os.environ, ZFN_NOW_US="1710504000000000", ZFN_TODAY="2024-03-15", **(env or {}))
        if argv[0] == "RUN":
            r = self.run_calls(argv, env)
        elif self.batches is not None:
            r = self.batches.call(argv, env)
        else:
            try:
                r = subprocess.run(argv, cwd=self.work, capture_output=True, text=True, timeout=CALL_SECONDS,
                                   env=env)
            except subprocess.TimeoutExpired:
                r = None
        if r is None:
            return False, "timeout", None, ""
        errors = [l for l in r.stdout.splitlines() if "KIB error" in l]
        said = [l for l in r.stderr.strip().splitlines() if not TRACE_LINE.match(l)]  # not the reader's trace
        message = errors[0] if errors else (said or [""])[0]
        accepted = r.returncode == 0 and not errors
        return accepted, message, (r.stdout if accepted else "error: " + message), r.stderr


    def run_calls(self, argv, env):
        """The outcome of the last of the calls "RUN CALL :: CALL :: ... CALL" made one after the other
        in one zfncall run (a state the first makes is there for the next), as subprocess.run's; the
        files the calls before it write are this run's own, and their trace lines are not in its
        standard error."""
        calls, call = [], []
        for w in argv[1:] + ["::"]:
            if w == "::":
                calls.append(call)
                call = []
            else:
                call.append(w)
        with self.answers_lock:
            self.count += 1
            stem = "run_%d_" % self.count
        # the --out files of the calls before the last, this run's own
        renamed = {}
        for c in calls[:-1]:
            for k, w in enumerate(c[:-1]):
                if w == "--out":
                    renamed[c[k + 1].split("=", 1)[1]] = stem + c[k + 1].split("=", 1)[1]
        rename = lambda w: w.split("=", 1)[0] + "=" + renamed[w.split("=", 1)[1]] \
            if "=" in w and w.split("=", 1)[1] in renamed else w
        lines = ["call " + " ".join(shlex.quote(rename(w)) for w in c[2:]) for c in calls]
        try:
            r = subprocess.run([self.zfncall, "run", "-"], cwd=self.work, input="\n".join(lines) + "\n",
                               capture_output=True, text=True, timeout=CALL_SECONDS, env=env)
            if r.returncode == 0 or "ZFN_TRACE" in env:
                # the trace lines of the calls before the last: as many as they write alone (counted
                # once for the same calls before, parameter tables by their contents: the probes of
                # one state's predictions share the calls that make it)
                before = self.answer_key([w for c in calls[:-1] for w in c + ["::"]], env)
                with self.answers_lock:
                    skip = self.trace_lines_before.get(before)
                if skip is None:
                    alone = subprocess.run([self.zfncall, "run", "-"], cwd=self.work,
                                           input="\n".join(lines[:-1]) + "\n", capture_output=True, text=True,
                                           timeout=CALL_SECONDS, env=env)
                    skip = sum(1 for l in alone.stderr.splitlines() if TRACE_LINE.match(l))
                    with self.answers_lock:
                        self.trace_lines_before.setdefault(before, skip)
                kept = []
                for l in r.stderr.splitlines(keepends=True):
                    if skip and TRACE_LINE.match(l):
                        skip -= 1
                    else:
                        kept.append(l)
                r.stderr = "".join(kept)
        except subprocess.TimeoutExpired:
            r = None
        finally:
            for path in renamed.values():
                if os.path.exists(os.path.join(self.work, path)):
                    os.remove(os.path.join(self.work, path))
        return r


APPLIED = {"valid": "validValues", "default": "defaultValue", "condition": "dependentAttributeValue"}


def code_rows(root, library):
    """The rows of tools/zfncall/data/codes.tsv of the library, each (functions pattern, parameter,
    code, meaning)."""
    out = []
    with open(os.path.join(root, "tools/zfncall/data/codes.tsv"), encoding="utf-8") as f:
        for line in f:
            row = line.rstrip("\n").split("\t")
            if not line.startswith("#") and len(row) >= 5 and row[0] == library:
                out.append(tuple(row[1:5]))
    return out


def applied_valid(root):
    """[(functions pattern, parameter, catalogue key, value)] of the codes.tsv rows that give a
    parameter's valid values or default as the function applies them (codes "valid" and
    "default", describe's header line): the probe calls those."""
    return [(functions, name, APPLIED[code], "null" if meaning == "none" else meaning)
            for functions, name, code, meaning in code_rows(root, "zfnkib") if code in APPLIED]


def noted_reads(root):
    """[(functions pattern, parameter, value column)] of the names codes.tsv's notes say a function
    reads though its documentation does not list them (a note "read (an integer in INTARGS) ..."):
    the probe calls each with its row, in the column the note names, and alone and in a call that
    searches, and the parameter reader's trace shows where it is looked up."""
    out = []
    for functions, name, code, meaning in code_rows(root, "zfnkib"):
        if code != "-" or not meaning.startswith("read "):
            continue
        found = re.search(r"INTARGS|DOUBLEARGS|STRINGARGS", meaning)
        if found:
            out.append((functions, name, 1 + ("INTARGS", "DOUBLEARGS", "STRINGARGS").index(found.group(0))))
    return out


def noted_value(name, column):
    """A value for the probe row of a name codes.tsv notes as read: candidate lists and ranges of a
    search in their forms, else a plain number or text of the value column."""
    if name.endswith("_VALUES"):
        return "{0.1,1}"
    if name.endswith("_RANGE"):
        return "[0.1,0.45,1]"
    return {1: "1", 2: "0.5", 3: "zzz_unknown"}[column]


def shown_codes(root):
    """[(functions pattern, parameter, code)] of the codes codes.tsv gives a meaning (whole
    numbers): describe shows those beside the documented ones in a parameter's set."""
    return [(functions, name, code) for functions, name, code, _ in code_rows(root, "zfnkib")
            if re.fullmatch(r"-?\d+", code)]


def codes_of(codes, entry, name):
    return [c for functions, parameter, c in codes if parameter == name and re.fullmatch(functions, entry)]


def with_applied(params, entry, applied):
    """The documented parameters of `entry`, each with its applied valid values and default where
    codes.tsv gives them."""
    out = []
    for p in params:
        for functions, name, key, value in applied:
            if p.get("attributeName") == name and re.fullmatch(functions, entry):
                # a condition of a parameter the documentation makes depend on nothing names its
                # parameter: "SAMPLING_METHOD in {3}"
                named = re.fullmatch(r"([A-Z][A-Z0-9_]*) in (.*)", value) if key == "dependentAttributeValue" \
                    else None
                p = dict(p, dependentAttributeName=named.group(1), dependentAttributeValue=named.group(2),
                         appliedCondition=True) if named else dict(p, **{key: value})
        out.append(p)
    return out


def undocumented_valid(params, traced, entry, applied):
    """The parameters the base call looks up that the documentation does not list and whose valid
    values codes.tsv gives (describe shows them beside the name): each as a documented parameter of
    the type of the value column it is read from, for the edge probes."""
    documented = {p.get("attributeName") for p in params}
    kinds = {1: "Integer", 2: "Double", 3: "Varchar"}
    out = []
    for name, columns in sorted(traced.items()):
        if name in documented or len(columns) != 1:
            continue
        p = {"attributeName": name, "dataType": kinds[next(iter(columns))], "optional": "Yes"}
        p = with_applied([p], entry, applied)[0]
        if p.get("validValues"):
            out.append(p)
    return out


def load_catalogue(root):
    """The analytics catalogue by entry name, each entry with its tables: an entry that has the
    table rows of another ("rowsAs": that one's index) gets a copy of them."""
    entries = json.load(open(os.path.join(root, "analytics/catalogue/kib_catalogue.json"), encoding="utf-8"))
    by_index = {e["index"]: e for e in entries}
    out = {}
    for e in entries:
        if not e.get("params") and e.get("rowsAs") in by_index:
            e = dict(e, params=by_index[e["rowsAs"]].get("params"))
        out[e["name"]] = e
    return out


def parameter_table(entry):
    """The name of an entry's parameter table ("SIDS": name, integer, double, text), or None."""
    for p in entry.get("params") or []:
        if p.get("dir") == "IN" and p.get("cols") == ["SIDS"]:
            return p["table"]
    return None


def group_parameter_table(entry):
    """The name of an entry's per-group parameter table (a group column, then name, integer, double,
    text: "[IS]SIDS" or "SSIDS"), or None."""
    for p in entry.get("params") or []:
        cols = p.get("cols") or []
        if p.get("dir") == "IN" and cols and isinstance(cols[0], str) and re.fullmatch(r"(\[IS\]|S)SIDS", cols[0]):
            return p["table"]
    return None


def base_cases(root, catalogue):
    """The sweep's files and calls; a call without its parameter table gets an empty one, to
    which the probes add their rows; a per-group parameter table given as a file is marked
    "TABLE=@g:FILE", to which they add a row for each group."""
    files, sweep = read_sweep(os.path.join(root, "tests/analytics/ZfncallEntriesTest.cpp"))
    # the forms of the entries whose sweep call shows one of them (probe_forms.py), each a pseudo
    # entry "ENTRY@LABEL" of its own
    files = dict(files, **FORM_FILES)
    sweep = sweep + [(entry, args, True) for entry, args in form_cases()]
    cases = []
    for entry, args, runs in sweep:
        group = group_parameter_table(catalogue.get(real(entry), {}))
        if group:
            args = " ".join(w.split("=", 1)[0] + "=@g:" + w.split("=", 1)[1]
                            if not w.startswith("--") and "=" in w and w.split("=", 1)[0].upper() == group.upper() and
                            w.split("=", 1)[1] in files and files[w.split("=", 1)[1]].startswith("GROUP_ID")
                            else ('"%s"' % w if " " in w else w) for w in words(args))
        table = parameter_table(catalogue.get(real(entry), {}))
        if "=@p:" not in args and table and not re.search(r"(^| )%s=" % re.escape(table), args, re.I):
            args += " %s=@p:" % table
        cases.append((entry, args, runs))
    return files, cases


def probe_values(p):
    """Per value column (1 INTARGS, 2 DOUBLEARGS, 3 STRINGARGS), the values a parameter is
    called with to see which column the function reads, whether it reads it at all and what it
    does without it: the edges, the documented default and small numbers beside them."""
    kind = p.get("dataType", "")
    if kind not in DOCUMENTED_COLUMN:
        return None
    e = edges(p) or ([], [])
    documented = list(e[0]) + list(e[1])
    default = (p.get("defaultValue") or "").strip()
    if kind == "Varchar":
        texts = documented + ([default] if default and default != "null" and " " not in default else [])
        return {3: sorted(set(texts))} if len(set(texts)) >= 2 else None
    numbers = []
    for v in documented + [default]:
        try:
            numbers.append(float(v))
        except ValueError:
            pass
    numbers += [0.0, 1.0, 2.0][: max(0, 3 - len(set(numbers)))]
    ints = sorted({int(round(x)) for x in numbers if abs(x) < 2 ** 31})
    doubles = sorted(set(numbers))
    return {1: [str(x) for x in ints], 2: ["%d" % x if x == int(x) and kind == "Integer" else repr(x) for x in doubles]}


TRACE_LINE = re.compile(r"\d{4}-\d\d-\d\d \S+ ZFN_\S+:\d ")
TRACE = "ZFN_KIB_COMMONFUNCTION:5"  # the parameter reader's lookups (name and value column)
TRACED_COLUMNS = {"intCol": 1, "floatCol": 2, "stringCol": 3}


def lookups(trace_text, table=None):
    """Parameter name -> the value columns the function looked it up in, from the trace; with
    `table`, only the lookups in the table of that name (the call's own parameter table, not one
    a driver builds for another driver it runs)."""
    found = {}
    for m in re.finditer(r"KibParameters: looks up (\S+) in (intCol|floatCol|stringCol)(?: of (\S+))?", trace_text):
        if table is None or m.group(3) in (None, table):
            found.setdefault(m.group(1), set()).add(TRACED_COLUMNS[m.group(2)])
    return found


def input_columns(work, args):
    """The column names of each of a call's input tables (not its parameter tables), from their
    files in the work directory."""
    import csv
    tables = []
    for w in words(args):
        if w.startswith("--") or "=" not in w or "=@" in w:
            continue
        path = os.path.join(work, w.split("=", 1)[1])
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                header = next(csv.reader(f), [])
            tables.append([c.split(":", 1)[0] for c in header if c])
    return tables


def column_templates(traced, tables):
    """The names looked up (name -> value columns) with those a function makes of each column name
    of one input table ("HUMIDITY_BIN_", "OUTLOOKDerived_BIN_", ...: a name and its ending for every
    column of the data) as one template "[column name]" + the ending they share
    ("[column name]_BIN_"): the names of one sample table are no names of the function's."""
    out = dict(traced)
    for columns in tables:
        endings = {}
        for name in traced:
            for c in columns:
                if len(name) > len(c) and name.startswith(c) and not name[len(c)].isalnum():
                    endings.setdefault(name[len(c):], {})[c] = name
                elif name.startswith(c + "Derived") and len(name) > len(c) + 7:
                    endings.setdefault(name[len(c) + 7:], {})[c] = name
        for ending, made in sorted(endings.items()):
            if len(columns) < 2 or set(made) != set(columns) or not all(n in out for n in made.values()):
                continue
            template = "[column name]" + ending
            out[template] = set().union(out.get(template, set()), *(out.pop(n) for n in made.values()))
    return out


def documented_name(documented, name):
    """Whether a documented name ("[column name]_BIN_" a pattern) covers `name`."""
    for d in documented:
        if d == name:
            return True
        m = re.fullmatch(r"(.*)\[[^\]]*\](.*)", d)
        if m and (m.group(1) or m.group(2)) and name.startswith(m.group(1)) and name.endswith(m.group(2)) and \
                len(name) > len(m.group(1)) + len(m.group(2)):
            return True
    return False


def cell(value, column):
    """A value as the cell of a value column: a whole number in INTARGS without its ".0"."""
    if column == 1:
        try:
            if float(value) == int(float(value)):
                return str(int(float(value)))
        except ValueError:
            pass
    return value


def number_of(value):
    """A value as a number for ordering (a text after every number)."""
    try:
        return float(value)
    except ValueError:
        return float("inf")


def missing_parameter(message):
    """The parameter a failed call wants ("Could not find parameter NAME"), else None."""
    m = re.search(r"Could not find parameter ([A-Z0-9_\-]+)", message)
    return m.group(1) if m else None


def numeric_equal(a, b):
    try:
        return float(a) == float(b)
    except ValueError:
        return a == b


def taken_as_claim(value, candidates, given, inputs, continuous):
    """"as X" for a value taken beside the valid ones, where the calls show the function replaces it
    by the one valid value X; else empty. `given(k, v)` is the outcome of the call with the parameter
    at v on input k (None: refused), `candidates` the valid values tried (and the default).

    A claim one input alone supports is none: two outputs that matched on one input may be the
    data's blindness (EXIT_THRESHOLD 0 and 1e-6 on a clustering that settles in two steps), not a
    mapping. Every one of the `inputs` (at least two) must show it: the value gives the outputs of X
    and of no other candidate, another candidate gives other outputs (the input tells the valid
    values apart), and for a `continuous` parameter a value between the value and X gives other
    outputs than X's (the input tells X from the values beside it, so the match is no rounding of
    the data)."""
    if inputs < 2:
        return ""
    def key(v):
        try:
            return float(v)
        except ValueError:
            return v

    found = None
    for k in range(inputs):
        target = given(k, value)
        if target is None:
            return ""
        taken = [v for v in dict.fromkeys(candidates) if given(k, v) is not None]
        alike = [v for v in taken if given(k, v) == target]
        if len({key(v) for v in alike}) != 1 or len(taken) == len(alike):
            return ""
        if found is not None and key(alike[0]) != key(found):
            return ""
        found = alike[0]
        if continuous and isinstance(key(value), float) and isinstance(key(found), float):
            between = repr((key(value) + key(found)) / 2)
            if given(k, between) in (None, target):
                return ""
    return "as %s" % found


def default_verdict(entry, p, column, reference, outcomes):
    """A "default" row when a call without the parameter gives the outputs of another value than
    the documented default (and not those of the default)."""
    default = (p.get("defaultValue") or "").strip()
    match = [v for v in outcomes if numeric_equal(v, default)]
    same = [v for v in outcomes if outcomes[v] == reference]
    if match and outcomes[match[0]] != reference and same:
        return [("zfnkib", entry, p["attributeName"], same[0], "default", "%s;%s" % (COLUMNS[column], match[0]))]
    # outputs of their own, those of no value tried ("-"); a failure either way is no default
    if match and outcomes[match[0]] != reference and not reference.startswith("error: ") and \
            not outcomes[match[0]].startswith("error: "):
        return [("zfnkib", entry, p["attributeName"], "-", "default", "%s;%s" % (COLUMNS[column], match[0]))]
    return []


def single_default(p, column):
    """The documented default of a parameter as the cell of the value column `column`, or None
    when it is no single value ("100 or 100000", "null", a sentence)."""
    default = (p.get("defaultValue") or "").strip().strip("'")
    if not default or default == "null" or " " in default:
        return None
    if column in (1, 2):
        try:
            float(default)
        except ValueError:
            return None
    return cell(default, column)


def quarters(valid):
    """The points a quarter and three quarters into a finite numeric range, else none."""
    m = re.fullmatch(r"[\[(]\s*(-?[\d.e]+)\s*,\s*(-?[\d.e]+)\s*[\])]", valid.strip())
    if not m:
        return []
    lo, hi = float(m.group(1)), float(m.group(2))
    return [repr(lo + (hi - lo) / 4), repr(lo + 3 * (hi - lo) / 4)]


def open_range(valid, read, tried):
    """The range `valid` ("(0,1]") with an end opened where a call at that end does not read the
    parameter and every other point tried inside does ("(0,1)"), else None."""
    m = RANGE.fullmatch(valid.strip())
    points = {v for v in tried if v != "-" and re.fullmatch(r"-?[0-9.e]+", v)}
    if not m or not points or not read - {"-"} or (read - {"-"}) - points:
        return None
    missing = points - read
    ends = {v for v in missing if any(numeric_equal(v, m.group(k)) for k in (2, 3))}
    if not missing or missing != ends:
        return None
    lo = "(" if any(numeric_equal(v, m.group(2)) for v in ends) else m.group(1)
    hi = ")" if any(numeric_equal(v, m.group(3)) for v in ends) else m.group(4)
    return "%s%s,%s%s" % (lo, m.group(2), m.group(3), hi)


def unechoed(outcome, name):
    """A call's outputs without the value of the parameter `name` that they merely repeat (a
    model's settings, a row "NAME,value" of a statistics table): what the parameter changes."""
    if outcome is None:
        return None
    outcome = re.sub(r'(""?%s""?\s*:\s*)[^,}\]]*' % re.escape(name), r"\1*", outcome)
    return "\n".join(l for l in outcome.split("\n") if not re.match(r'"?%s"?,' % re.escape(name), l))


def in_condition(value, documented):
    """Whether a value of a dependency lies in a parameter's documented condition ("{1,3}",
    "(-INF,-1]", "1"); None where the condition names no values or the value is none."""
    documented = documented.strip()
    if documented.startswith("any"):
        return True
    if documented in ("", "null") or value in ("", "null", None):
        return None
    m = RANGE.match(documented)
    not_ = re.fullmatch(r"is not (.*)", documented)
    if not_:
        return not numeric_equal(value, not_.group(1))
    if m:
        try:
            x = float(value)
        except ValueError:
            return None
        lo = -float("inf") if m.group(2) == "-INF" else float(m.group(2))
        hi = float("inf") if "INF" in m.group(3) else float(m.group(3))
        return (x >= lo if m.group(1) == "[" else x > lo) and (x <= hi if m.group(4) == "]" else x < hi)
    return any(numeric_equal(value, v) for v in listed_values(documented))


def dependency_met(p, args):
    """Whether the base call's parameter rows set the parameter's documented dependency to one of
    its values (true for a parameter without one)."""
    dep = (p.get("dependentAttributeName") or "null").strip()
    if dep == "null":
        return True
    documented = p.get("dependentAttributeValue") or ""
    if documented.strip().startswith("any"):
        return True
    given = re.search(r"(?:@p:|;)%s=([^;\s]*)" % re.escape(dep), args)
    return given is not None and in_condition(given.group(1), documented) is True


def dependency_tries(p, params):
    """The calls' extra rows under which a parameter may apply: its documented dependency at its
    first value, or, where the documentation names the dependency without values ("if SOLVER in
    null"), at each valid value of that parameter."""
    rows = dependency_rows(p, params)
    if rows:
        return [rows]
    dep = (p.get("dependentAttributeName") or "null").strip()
    q = next((x for x in params if x.get("attributeName") == dep), None)
    e = edges(q) if q is not None and dep != "null" else None
    column = DOCUMENTED_COLUMN.get((q or {}).get("dataType"))
    return [[(dep, cell(v, column), column)] for v in e[0]] if e and column else []


def condition_values(documented):
    """Values of a dependency inside a condition, the first one first: a set's ("{1,3}"), a range's
    closed end or the next whole number inside an open one ("[2,+INF)": 2, "(0,1]": 1), 1 beside
    "is not 0"; none for "any" and for none."""
    documented = documented.strip()
    m = RANGE.match(documented)
    if m:
        if m.group(2) != "-INF":
            lo = float(m.group(2))
            return ["%g" % (lo if m.group(1) == "[" else math.floor(lo) + 1)]
        return ["%g" % (float(m.group(3)) if m.group(4) == "]" else math.ceil(float(m.group(3))) - 1)]
    m = re.fullmatch(r"is not (-?\d+)", documented)
    if m:
        return [str(int(m.group(1)) + 1)]
    if documented.startswith("any") or documented in ("", "null", "none"):
        return []
    return listed_values(documented)


def listed_values(documented):
    """The values a condition's set lists ("{1,3}": 1 and 3), or those of a text without braces."""
    m = re.search(r"\{([^}]*)\}", documented)
    return re.findall(r"[^{},\s']+", m.group(1) if m else documented)


def dependency_rows(p, params):
    """The parameter row its documentation makes it depend on ("Used only when SCALING_METHOD is
    {1}": SCALING_METHOD 1, in the dependency's own value column), or none."""
    dep = (p.get("dependentAttributeName") or "null").strip()
    values = condition_values(p.get("dependentAttributeValue") or "")
    if dep == "null" or not values:
        return []
    q = next((x for x in params if x.get("attributeName") == dep), {})
    column = DOCUMENTED_COLUMN.get(q.get("dataType"))
    if column is None:
        column = 1 if re.fullmatch(r"-?[0-9]+", values[0]) else 2 if re.fullmatch(r"[-0-9.e]+", values[0]) else 3
    return [(dep, cell(values[0], column), column)]


def in_effect_values(p):
    """Documented values of a parameter that should give different outputs where it applies: its
    documented edges, its default and, for a range, a point inside it."""
    e = edges(p) or ([], [])
    values = list(e[0])
    default = (p.get("defaultValue") or "").strip()
    if default and default != "null" and " " not in default:
        values.append(default)
    m = re.fullmatch(r"[\[(]\s*(-?[\d.e]+)\s*,\s*(-?[\d.e]+)\s*[\])]", (p.get("validValues") or "").strip())
    if m and p.get("dataType") in ("Integer", "Double"):
        lo, hi = float(m.group(1)), float(m.group(2))
        mid = (lo + hi) / 2
        values.append("%d" % int(mid) if p["dataType"] == "Integer" else repr(mid))
    out = []
    for v in values:
        if not any(numeric_equal(v, w) for w in out):
            out.append(v)
    return out


# The counts of a parameter search, and the metrics tried for a call that searches.
SEARCH_COUNTS = ("FOLD_NUM", "REPEAT_TIMES")
SEARCH_METRICS = ("RMSE", "ACCURACY", "ERROR_RATE", "NLL", "MAE", "AUC", "F1_SCORE")
# Names that mark an entry that searches.
SEARCH_NAMES = {"RESAMPLING_METHOD", "EVALUATION_METRIC", "PARAM_SEARCH_STRATEGY", "CV_METRIC", "SEARCH_STRATEGY",
                *SEARCH_COUNTS}
# The message of an "undocumented" row of a name looked up only in a call that searches.
IN_A_SEARCH = "in a call that searches"
# The parameters common to many functions, each as a row in its value column: a function that looks
# one up only where the table has its row (THREAD_RATIO beside THREAD_NUMBER, LDAPROJECT's
# DISCRIMINANT_NUMBER before MAX_COMPONENT) shows it in a call with it.
COMMON_ROWS = (("THREAD_RATIO", "0.5", 2), ("THREAD_NUMBER", "1", 1), ("HAS_ID", "0", 1),
               ("DEPENDENT_VARIABLE", "zzz_unknown", 3), ("CATEGORICAL_VARIABLE", "zzz_unknown", 3),
               ("CATEGORY_COL", "0", 1), ("SEED", "1", 1), ("MAX_ITERATION", "10", 1),
               ("DISCRIMINANT_NUMBER", "1", 1), ("RESAMPLING_METHOD", "cv", 3))


class EntryProbe:
    """The column, default and reading probes of one entry's parameters."""

    def __init__(self, prober, entry, args, traced, elsewhere=None, table=None, refusals=None, quick_rows=()):
        self.prober, self.entry, self.args, self.traced, self.table = prober, entry, args, traced, table
        # the edge calls that failed: entry -> [(parameter, value label, message, value, value column)]
        self.refusals = refusals if refusals is not None else {}
        self.quick_rows = list(quick_rows)
        # names the parameter reader looked up in the entry's edge calls (another mode of the
        # function, FUNCTIONALITY 1 reading AGGREGATE_TYPE): never "unread"
        self.elsewhere = elsewhere if elsewhere is not None else {}

    def call(self, extra=None, env=None, fresh=False, jobs=False):
        """The probe call's answer; with `jobs`, its outcome followed by the call's job list (the
        jobs a thread count changes), sorted."""
        argv = self.prober.argv(self.entry, self.args, extra, probe=True)
        if not jobs:
            return self.prober.run(argv, env, fresh)
        with self.prober.answers_lock:
            self.prober.count += 1
            path = os.path.join(self.prober.work, "jobs_%d.csv" % self.prober.count)
        answer = self.prober.run(argv[:-2] + ["--jobs", path] + argv[-2:], env, True)
        listed = ""
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                listed = "".join(sorted(f.readlines()[1:]))
            os.remove(path)
        return answer[:2] + ((answer[2] or "") + "\n#jobs\n" + listed if answer[0] else answer[2],) + answer[3:]

    def with_needed(self, extra, params, name):
        """The rows `extra` with the rows a call with them needs ("Could not find parameter
        LEARNING_RATE" under TRAINING_STYLE 1): each missing documented parameter at its default,
        else at the first value of it a call takes (at most two of them), not `name` itself."""
        extra = list(extra)
        for _ in range(2):
            wanted = missing_parameter(self.call(extra)[1] or "")
            q = next((x for x in params if wanted and x.get("attributeName") == wanted), None)
            if q is None or q["attributeName"] == name or q.get("dataType") not in DOCUMENTED_COLUMN:
                break
            column = DOCUMENTED_COLUMN[q["dataType"]]
            default = single_default(q, column)
            tried = ([default] if default is not None else []) + \
                [cell(v, column) for v in (probe_values(q) or {}).get(column, [])]
            def serves(v):
                """The call with it runs, or wants another parameter now."""
                answer = self.call(extra + [(q["attributeName"], v, column)])
                want = missing_parameter(answer[1] or "")
                return answer[0] or (want is not None and want != q["attributeName"])

            value = next((v for v in tried if serves(v)), None)
            if value is None:
                break
            extra.append((q["attributeName"], value, column))
        return extra

    def reads_under(self, p, extra):
        """(looked up, changes the outputs, refuses a value beside the valid ones, runs) of the
        documented parameter `p` in a call with the rows `extra`: the parameter reader's trace with
        its row, and the outcomes of its documented values (a thread count by the jobs it starts
        too); runs is false where fewer than two calls with its values run, or where their outputs
        differ from call to call (nothing is known there)."""
        name = p["attributeName"]
        column = next(iter(self.traced[name])) if len(self.traced.get(name, ())) == 1 else \
            DOCUMENTED_COLUMN[p["dataType"]]
        values = [cell(v, column) for v in in_effect_values(p)]
        if len(values) < 2:
            # small numbers beside a lone default; a text without valid values that names a column
            # (DEPENDENT_VARIABLE) as the names of the last columns of the call's first input
            values += [v for v in (probe_values(p) or {}).get(column, []) if v not in values][:3]
            if column == 3:
                values += [c for c in self.input_columns()[-2:] if c not in values]
            values = values or ["zzz_unknown" if column == 3 else "1"]
        threads = name.startswith("THREAD_")
        looked = name in lookups(self.call(extra + [(name, values[0], column)], {"ZFN_TRACE": TRACE})[3], self.table)
        outcomes, taken = set(), 0
        for v in values:
            accepted, _, outcome, _ = self.call(extra + [(name, v, column)], jobs=threads)
            if accepted:
                outcomes.add(unechoed(outcome, name))
                taken += 1
        # outputs that differ from call to call (a start from the clock, a fit that does not settle)
        # tell nothing: the calls count as not run there
        if len(outcomes) >= 2 and len({unechoed(self.call(extra + [(name, values[0], column)], fresh=True,
                                                          jobs=threads)[2], name) for _ in range(2)}) > 1:
            outcomes, taken = set(), 0
        # a value beside the valid ones (without any, a negative number), whose refusal is a check
        beside = (edges(p) or ([], ["-1"] if column in (1, 2) else []))[1]
        refuses = False
        if looked and beside:
            accepted, message, _, _ = self.call(extra + [(name, cell(beside[0], column), column)])
            refuses = not accepted and name in message
        # (it runs, for the question whether its values change anything, where two of them run)
        return looked, len(outcomes) >= 2, refuses, taken >= 2

    def input_columns(self):
        """The column names of the call's first input table (from its file)."""
        for w in words(self.args):
            if w.startswith("--") or "=" not in w or "=@" in w:
                continue
            path = os.path.join(self.prober.work, w.split("=", 1)[1])
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    return [c.split(":")[0] for c in f.readline().strip().split(",")]
        return []

    def condition_rows(self, params, quick):
        """For each parameter its documentation makes depend on another ("Used only when SOLVER is
        {cd}"): the calls with that one at each of its documented values and without its row, and
        whether each reads the parameter (its values change the outputs there; where they do in no
        such call, the trace's lookups). A "condition" row where that differs from the documented
        values: value the set of values it is read for ("-" for a call without the row), "any" for
        every one, "none" for none; a "checked" row where a call that does not read it still
        refuses a value beside its valid ones."""
        rows = []
        names = {q.get("attributeName"): q for q in params}
        for p in params:
            name = p.get("attributeName", "")
            dep = (p.get("dependentAttributeName") or "null").strip()
            if dep == "null" or p.get("dataType") not in DOCUMENTED_COLUMN or name in pinned(self.entry):
                continue
            mine = {o[4]: o for o in quick or [] if o[2] == name}
            # (the file's "checked" rows of it, one for each value of the dependency it names)
            named = [o[3] for o in quick or [] if o[2] == name and o[4] == "checked"]
            if quick is not None and not set(mine) & {"condition", "checked"}:
                continue
            q = names.get(dep)
            if q is None or q.get("dataType") not in DOCUMENTED_COLUMN or dep in pinned(self.entry):
                continue
            qcolumn = DOCUMENTED_COLUMN[q["dataType"]]
            e = edges(q)
            valid = (q.get("validValues") or "").strip()
            whole = re.fullmatch(r"\[\s*(-?\d+)\s*,\s*(-?\d+)\s*\]", valid) if q["dataType"] == "Integer" else None
            if e and re.fullmatch(r"\{.*\}", valid):
                # its codes, and the next ones beyond them (outside the documented condition)
                tried = list(e[0]) + list(e[1][:2])
            elif whole and int(whole.group(2)) - int(whole.group(1)) <= 12:
                tried = [str(x) for x in range(int(whole.group(1)), int(whole.group(2)) + 1)]
            else:
                # a range: its ends, default and middle, and the quarters between
                tried = in_effect_values(q) + quarters(valid)
            tried = [v for v in dict.fromkeys(tried) if v not in ("", "null")][:16]
            if not tried:
                continue
            cases = [(v, [(dep, cell(v, qcolumn), qcolumn)]) for v in tried] + [("-", [(dep, None, None)])]
            if quick is not None and "condition" not in mine:
                # the quick check of the "checked" rows: the calls under the values they name
                cases = [(label, extra) for label, extra in cases if label in named]
            # a value of the dependency that its call refuses, naming it, is none of its values
            refusal = lambda answer: not answer[0] and re.search(r"(?<![A-Z0-9_])%s(?![A-Z0-9_])" % re.escape(dep),
                                                                 answer[1] or "")
            cases = [(label, extra) for label, extra in cases if not refusal(self.call(extra))]
            found = {label: self.reads_under(p, self.with_needed(extra, params, name)) for label, extra in cases}
            # what it is read for: where its values change the outputs (a lookup alone may be a check);
            # a thread count that starts the same jobs everywhere (data too small to split) where it
            # is looked up
            read = {label for label, (looked, changes, _, _) in found.items() if changes}
            if not read and name.startswith("THREAD_"):
                read = {label for label, (looked, _, _, _) in found.items() if looked}
            # where no call runs (the dependency's value refused, or the data unfit for that mode)
            # nothing is known
            ran = {label for label, (_, _, _, runs) in found.items() if runs}
            documented = (p.get("dependentAttributeValue") or "").strip()
            default = (q.get("defaultValue") or "").strip()
            if " where " in documented:
                continue  # a condition on the data too (codes.tsv's), which the probe's data cannot show
            known = {label: in_condition(default if label == "-" else label, documented) for label in ran}
            expected = {label for label, inside in known.items() if inside}
            unknown = {label for label, inside in known.items() if inside is None}
            differs = read - unknown != expected if len(unknown) < len(ran) else read and read != ran
            # where no call reads it, the probe's calls cannot tell what would (another row it needs)
            if differs and read:
                # the values whose calls did not run keep the documented condition: they are no
                # values the calls tell anything of
                # (a documented condition that names no values leaves it read for every value)
                untold = {label for label in found if label not in ran and
                          (documented in ("", "null") or in_condition(default if label == "-" else label, documented))}
                claimed = read | untold
                # read under every documented value where the documentation names none: no condition
                # (a documented value its call refuses is none of the dependency's values)
                unconditioned = documented in ("", "null") and e and {v for v in e[0] if v in found} <= claimed
                labels = sorted(claimed - {"-"}, key=lambda v: (0, float(v), "") if re.fullmatch(r"-?[0-9.]+", v)
                                else (1, 0, v))
                # without the row it is read as with the default (no word of its own then)
                if "-" in claimed and default not in labels and not any(numeric_equal(default, v) for v in labels):
                    labels.append("-")
                value = "any" if claimed == set(found) else open_range(valid, claimed, found) or \
                    "{%s}" % ",".join(labels)
                if not unconditioned:
                    rows.append(("zfnkib", self.entry, name, value, "condition", ""))
            # (the documented condition over every value tried, those that ran or not)
            inside = {label for label in found if in_condition(default if label == "-" else label, documented)}
            checked = [label for label, (_, changes, refuses, _) in found.items()
                       if refuses and label not in (read or inside) and not changes]
            # one row for each value of the dependency where it is checked and changes nothing (in
            # the quick check only the named values' calls were made)
            rows += [("zfnkib", self.entry, name, label, "checked", "") for label in checked]
        return rows

    def optional_with(self, name, params, listed=None):
        """The documented values of another coded parameter (a set of at most 12) with which a call
        without the parameter `name` runs ("optional-with", value OTHER=VALUE); with `listed` (the
        data file's row), that call again."""
        rows = []
        for q in params:
            other = q.get("attributeName", "")
            e = edges(q)
            if other == name or q.get("dataType") not in DOCUMENTED_COLUMN or other in pinned(self.entry) or \
                    not e or not re.fullmatch(r"\{.*\}", (q.get("validValues") or "").strip()) or len(e[0]) > 12:
                continue
            column = DOCUMENTED_COLUMN[q["dataType"]]
            for v in e[0]:
                label = "%s=%s" % (other, v)
                if listed is not None and label != listed[3]:
                    continue
                if not numeric_equal(call_value(self.args, [], other), v) and \
                        self.call([(other, cell(v, column), column), (name, None, None)])[0]:
                    rows.append(("zfnkib", self.entry, name, label, "optional-with", ""))
        return rows

    def mode_reads(self, name, value, column, params, quick):
        """For a parameter the base call never looks up and no dependency documents: the calls with
        another documented coded parameter (a set of at most 12 values) at each of its values that
        look it up ("read-with", value NAME=VALUE); and whether every such call ran or failed for
        that value (else a mode stays unknown)."""
        mine = {o[3] for o in quick or [] if o[2] == name and o[4] == "read-with"}
        rows, complete = [], True
        for q in params:
            other = q.get("attributeName", "")
            if other == name or q.get("dataType") not in DOCUMENTED_COLUMN or other in pinned(self.entry) or \
                    not re.fullmatch(r"\{.*\}", (q.get("validValues") or "").strip()):
                continue
            e = edges(q)
            if not e or len(e[0]) > 12:
                continue
            qcolumn = DOCUMENTED_COLUMN[q["dataType"]]
            given = call_value(self.args, [], other)
            for v in e[0]:
                label = "%s=%s" % (other, v)
                if (quick is not None and label not in mine) or numeric_equal(given, v):
                    continue
                answer = self.call([(other, cell(v, qcolumn), qcolumn), (name, value, column)], {"ZFN_TRACE": TRACE})
                if name in lookups(answer[3], self.table):
                    rows.append(("zfnkib", self.entry, name, label, "read-with", ""))
                elif not answer[0] and not re.search(r"(?<![A-Z0-9_])%s(?![A-Z0-9_])" % re.escape(other),
                                                     answer[1] or ""):
                    complete = False  # the mode's call fails, not for its value: nothing is known there
        return rows, complete

    def looked_up(self, name, values, params=None, p=None):
        """(value columns, searched): the value columns the parameter reader looks `name` up in when
        the parameter table has a row of it (its first probe value in each value column); with
        `params`, where the base call does not, in a call with the row its documentation makes it
        depend on (each valid value of that parameter where the documentation names none), then in
        a call that searches (a NAME_VALUES row read only there: `searched` true)."""
        tries = [([], False)]
        if params is not None:
            depends = dependency_tries(p or {}, params)
            search = self.searching(params)
            tries += [(d, False) for d in depends]
            if search is not None:
                tries += [(search + d, True) for d in [[]] + depends]
        for extra, searched in tries:
            found = set()
            for column, vs in sorted(values.items()):
                if vs:
                    trace = self.call(extra + [(name, vs[0], column)], {"ZFN_TRACE": TRACE})[3]
                    found |= lookups(trace, self.table).get(name, set())
            if found:
                return found, searched
        return set(), False

    def wanting(self, name, params, quick=None):
        """[("OTHER=VALUE", message)]: the entry's edge calls of other parameters that fail for want of
        `name` ("Could not find parameter NAME"; where the message names another missing parameter
        first, the call again with that one's row); with `quick` (the data file's rows of the
        parameter), the calls of its "required-with" rows again."""
        def fails_without(extra, message):
            """The message of the call with `extra` that fails for want of `name`, else None."""
            for _ in range(3):
                other = missing_parameter(message)
                if other is None:
                    return None
                if other == name:
                    return message.split("failed: ", 1)[-1]
                # that one's row at its default, else at a value the call takes
                q = next((x for x in params if x.get("attributeName") == other), None)
                column = DOCUMENTED_COLUMN.get((q or {}).get("dataType"))
                values = (probe_values(q) or {}).get(column, []) if q is not None else []
                default = (q or {}).get("defaultValue") or ""
                values = ([default.strip()] if default.strip() and " " not in default.strip() else []) + values
                if not column or not values or any(x[0] == other for x in extra):
                    return None
                for value in values:
                    accepted, then, _, _ = self.call(extra + [(other, cell(value, column), column)])
                    if accepted:
                        return None
                    if missing_parameter(then) not in (None, other):
                        break  # it wants another one now (a value it refuses: the next value)
                else:
                    return None
                extra, message = extra + [(other, cell(value, column), column)], then
            return None

        found = []
        if quick is not None:
            tries = [(o[3], [(o[3].split("=", 1)[0], o[3].split("=", 1)[1], None)])
                     for o in self.quick_rows if o[2] == name and o[4] == "required-with"]
            tries = [(label, extra, self.call(extra)) for label, extra in tries]
            tries = [(label, extra, message) for label, extra, (accepted, message, _, _) in tries if not accepted]
        else:
            tries = [("%s=%s" % (other, label), [(other, cell(value, column), column)], message)
                     for other, label, message, value, column in sorted(self.refusals.get(self.entry, []), key=lambda t: t[:3])
                     if other != name and re.search(r"(?<![A-Z0-9_])%s(?![A-Z0-9_])" % re.escape(name), message)]
        for label, extra, message in tries:
            why = fails_without(extra, message)
            if why is not None:
                found.append((label, why))
        return found

    def searching(self, params):
        """The rows that make the entry's call search, or None (an entry that does not search, or no
        such call runs): RESAMPLING_METHOD cv, FOLD_NUM 2, a metric the call takes (the documented
        EVALUATION_METRIC values first), and where the documentation lists a NAME_VALUES row also
        PARAM_SEARCH_STRATEGY grid with that row holding two of NAME's documented values (the
        search's names, which a searching function reads whatever its documentation calls them)."""
        if hasattr(self, "_searching"):
            return self._searching
        self._searching = None
        names = {p.get("attributeName", "") for p in params} | set(self.traced)
        candidates = [p for p in params if re.fullmatch(r".+_VALUES", p.get("attributeName", ""))]
        if not (names & SEARCH_NAMES or candidates):
            return None
        metric = next((p for p in params if p.get("attributeName") in ("EVALUATION_METRIC", "CV_METRIC")), {})
        m = re.fullmatch(r"\{(.*)\}", (metric.get("validValues") or "").strip())
        metrics = list(dict.fromkeys(([x.strip().strip("'") for x in m.group(1).split(",")] if m else []) +
                                     list(SEARCH_METRICS)))
        values = []
        for c in candidates:
            plain = next((p for p in params if p.get("attributeName") == c["attributeName"][:-len("_VALUES")]), None)
            shown = [v for v in in_effect_values(plain or {}) if re.fullmatch(r"-?[0-9.e]+|[A-Za-z_]+", v)][:2]
            if len(shown) == 2:
                values = [("PARAM_SEARCH_STRATEGY", "grid", 3), (c["attributeName"], "{%s}" % ",".join(shown), 3)]
                break
        for extra in ([values] if values else []) + [[]]:
            for name in metrics:
                rows = [("RESAMPLING_METHOD", "cv", 3), ("EVALUATION_METRIC", name, 3), ("FOLD_NUM", "2", 1)] + extra
                if self.call(rows)[0]:
                    self._searching = rows
                    return rows
        return None

    def rows(self, params, quick=None):
        """The rows of `params` (documented parameters); with `quick` (the data file's rows of the
        entry) only the calls that show those rows again."""
        traced = self.traced
        # The outputs without a probe row, twice (outputs that differ from call to call tell
        # nothing); the quick check calls it once, and only for rows that compare outputs.
        needed = quick is None or any(o[4] in ("default", "unread") for o in quick)
        reference = [self.call(fresh=k > 0)[2] for k in range(2 if quick is None else 1 if needed else 0)] or [None]
        steady = reference[0] is not None and reference[0] == reference[-1]
        reference = reference[0]
        rows = []
        documented_names = [p.get("attributeName", "") for p in params]
        # the names looked up also in a call without one of the base call's rows (THREAD_NUMBER
        # where THREAD_RATIO is absent)
        if quick is None or any(o[4] == "undocumented" for o in quick):
            others = [x.split("=")[0] for t in words(self.args) if "=@p:" in t
                      for x in t.split("=@p:", 1)[1].split(";") if x]
            for t in words(self.args):  # the names of a per-group parameter table
                if "=@g:" in t:
                    import csv
                    with open(os.path.join(self.prober.work, t.split("=@g:", 1)[1]), encoding="utf-8") as f:
                        others += list(dict.fromkeys(r[1] for r in list(csv.reader(f))[1:] if len(r) > 1))
            for o in others:
                for name, columns in lookups(self.call((o, None, None), {"ZFN_TRACE": TRACE})[3], self.table).items():
                    if name not in traced and not documented_name(documented_names, name):
                        traced = dict(traced, **{name: columns})
        # the names a function looks up only where the table has their row: the parameters common
        # to many functions, each in a call with its row, and the search's own in a call that
        # searches
        where = {}
        if quick is None or any(o[4] == "undocumented" and o[2] in dict((c[0], c) for c in COMMON_ROWS) for o in quick):
            for row in COMMON_ROWS:
                if row[0] in traced or documented_name(documented_names, row[0]):
                    continue
                found = lookups(self.call(row, {"ZFN_TRACE": TRACE})[3], self.table).get(row[0])
                if found:
                    traced = dict(traced, **{row[0]: found})
            # (a search's own names found so make the entry one that searches)
            if any(row[0] in SEARCH_NAMES and row[0] in traced for row in COMMON_ROWS) and \
                    not hasattr(self, "_searching"):
                self.traced = traced
        # the names codes.tsv notes as read on the entry: each in a call with its row, alone and beside
        # a search's rows
        noted = [(name, column) for functions, name, column in getattr(self.prober, "noted_reads", ())
                 if re.fullmatch(functions, real(self.entry)) and not documented_name(documented_names, name)]
        if noted and (quick is None or any(o[4] == "undocumented" and o[2] in dict(noted) for o in quick)):
            search = self.searching(params)
            for name, column in noted:
                if name in traced:
                    continue
                row = [(name, noted_value(name, column), column)]
                # (a search reads the candidates of a parameter under a search strategy)
                strategy = [] if any(n == "PARAM_SEARCH_STRATEGY" for n, _, _ in search or []) else \
                    [("PARAM_SEARCH_STRATEGY", "grid", 3)]
                for extra in [row] + ([search + row, search + strategy + row] if search is not None else []):
                    found = lookups(self.call(extra, {"ZFN_TRACE": TRACE})[3], self.table).get(name)
                    if found:
                        traced = dict(traced, **{name: found})
                        if extra is not row:
                            where[name] = self.search_condition(name, extra, search)
                        break
        if quick is None or any(o[4] == "undocumented" and o[5].startswith(IN_A_SEARCH) for o in quick):
            search = self.searching(params)
            for extra in ([search] if search is not None else []) + self.search_forms(search) + \
                    self.mode_forms(search, params):
                for name, columns in lookups(self.call(extra, {"ZFN_TRACE": TRACE})[3], self.table).items():
                    if name not in traced and not documented_name(documented_names, name):
                        traced = dict(traced, **{name: columns})
                        where[name] = self.search_condition(name, extra, search)
        undocumented = {name: columns for name, columns in traced.items()
                        if not documented_name(documented_names, name) and name != "PROGRESS_INDICATOR_ID"}
        for name, columns in sorted(column_templates(undocumented, input_columns(self.prober.work, self.args)).items()):
            rows.append(("zfnkib", self.entry, name, "/".join(COLUMNS[c] for c in sorted(columns)),
                         "undocumented", where.get(name, "")))
        for p in params:
            name = p.get("attributeName", "")
            if not re.fullmatch(r"[A-Z0-9_\-]+", name) or p.get("dataType") not in DOCUMENTED_COLUMN:
                continue
            documented = DOCUMENTED_COLUMN[p["dataType"]]
            columns = traced.get(name, set())
            mine = {o[4]: o for o in quick or [] if o[2] == name}
            # A parameter the base call sets: "without it" is the call without its row.
            given = re.search(r"(@p:|;)%s=" % re.escape(name), self.args) is not None
            read_from = next(iter(columns)) if len(columns) == 1 else documented
            without_call = None
            if given and (quick is None or "optional" in mine or "needed" in mine or "optional-with" in mine):
                without_call = self.call((name, None, None))
            # another parameter's documented value whose call fails for want of this one ("Could not
            # find parameter LEARNING_RATE" with TRAINING_STYLE 1): required there
            wanting = self.wanting(name, params, mine if quick is not None else None)
            for other, message in wanting:
                rows.append(("zfnkib", self.entry, name, other, "required-with", message))
            # (required only with another parameter's value: the "required-with" rows say where)
            if p.get("optional") == "No" and dependency_met(p, self.args) and \
                    (quick is None or "optional" in mine) and (not given or without_call[0]):
                # documented as required, and the call runs without it
                rows.append(("zfnkib", self.entry, name, "-", "optional", ""))
            elif p.get("optional") == "No" and p.get("appliedCondition") and not dependency_met(p, self.args) and \
                    (quick is None or "optional" in mine) and dependency_rows(p, params) and \
                    self.call(dependency_rows(p, params) + [(name, None, None)])[0]:
                # documented as required, and read for another parameter's values that codes.tsv names
                # (SAMPLING's INTERVAL with SAMPLING_METHOD 3): the call with that value runs without it
                rows.append(("zfnkib", self.entry, name, "-", "optional", ""))
            elif p.get("optional") == "No" and (quick is None or "optional-with" in mine) and given and \
                    without_call is not None and not without_call[0] and \
                    re.search(r"Could not find parameter %s(?![A-Z0-9_])" % re.escape(name), without_call[1] or ""):
                # required in the base call, and not with another parameter's value ("optional-with":
                # DBSCAN's MINPTS with AUTO_PARAM true)
                rows += self.optional_with(name, params, mine.get("optional-with"))
            default_cell = single_default(p, read_from)
            # (without the only row of the base call's parameter table the table is empty, which
            # some functions refuse whatever it lacks)
            alone_row = [x for t in words(self.args) if "=@p:" in t for x in t.split("=@p:", 1)[1].split(";") if x] \
                == [x for t in words(self.args) if "=@p:" in t for x in t.split("=@p:", 1)[1].split(";")
                    if x and x.split("=")[0] == name]
            # (codes.tsv's default "none": the function applies no default, and the base call runs
            # with the value it gives)
            no_default = (p.get("defaultValue") or "").strip() == "null"
            if p.get("optional") != "No" and given and not alone_row and without_call is not None and \
                    not without_call[0] and without_call[2] is not None and \
                    (default_cell is not None or no_default) and (quick is None or "needed" in mine):
                # optional with a default, and the call fails without it while it runs with the default
                if no_default or self.call((name, default_cell, read_from))[0]:
                    rows.append(("zfnkib", self.entry, name, "-", "needed",
                                 without_call[1].split("failed: ", 1)[-1]))
            values = probe_values(p)
            if not columns and values is not None and (quick is None or mine):
                # not looked up in the base call: a function may look a parameter up only when the
                # table has its row (checkItem first), in another mode, or only in a call that searches
                found, searched = self.looked_up(name, values, params, p)
                if len(found) == 1 and documented not in found:
                    rows.append(("zfnkib", self.entry, name, COLUMNS[next(iter(found))], "reads", "traced"))
                columns = set() if searched else found
            elif len(columns) == 1 and documented not in columns:
                rows.append(("zfnkib", self.entry, name, COLUMNS[next(iter(columns))], "reads", "traced"))
            if values is None:
                continue
            if not steady:
                continue  # outputs that differ from call to call tell nothing
            without = (without_call[2] if without_call is not None else self.call((name, None, None))[2]) \
                if given else reference
            if columns:
                column = next(iter(columns)) if len(columns) == 1 else documented
                if quick is not None:
                    if "default" not in mine:
                        continue
                    vs = [v for v in (mine["default"][3], mine["default"][5].split(";")[1]) if v != "-"]
                else:
                    vs = values.get(column) or values.get(documented)
                outcomes = {v: self.call((name, v, column))[2] for v in vs}
                if None not in outcomes.values() and without is not None:
                    found = default_verdict(self.entry, p, column, without, outcomes)
                    # outputs of their own only where the default's outputs stay from call to call
                    # (a sample drawn from the clock whatever the seed differs every time)
                    default = found[0][5].split(";")[1] if found else None
                    if found and all(self.call((name, default, column), fresh=True)[2] == outcomes[default] and
                                     (self.call((name, None, None), fresh=True)[2] if given else
                                      self.call(fresh=True)[2]) == without
                                     for _ in range(STEADY_CALLS)):
                        rows += found
                continue
            # Not looked up by the parameter reader: does any value in any column change anything?
            if (p.get("dependentAttributeName") or "null") != "null" or name in self.elsewhere.get(self.entry, ()):
                continue
            if quick is not None:
                if "unread" not in mine:
                    continue
                listed = mine["unread"][5].split(";")
                values = {documented: sorted({listed[0], listed[-1]})}  # its ends
            outcomes = {c: {v: self.call((name, v, c))[2] for v in vs} for c, vs in values.items()}
            if any(o is None for col in outcomes.values() for o in col.values()):
                continue
            varying = [c for c, o in outcomes.items() if len(set(o.values())) > 1]
            if not varying and all(o == reference for col in outcomes.values() for o in col.values()):
                elsewhere_rows, complete = self.read_elsewhere(name, values[documented][0], documented, params, quick)
                # "unread" only where every call that sets another parameter's mode ran: one that fails
                # (a mode the data does not fit, another row it needs) cannot tell
                if elsewhere_rows or complete or quick is not None:
                    rows.append(("zfnkib", self.entry, name, "-", "unread", ";".join(values[documented])))
                rows += elsewhere_rows
            elif varying and quick is None:
                # Read some other way than through the parameter reader: the column whose values matter
                # (zfncall passes a number given in the other column in the documented one too).
                if len(varying) == 1 and varying[0] != documented:
                    rows.append(("zfnkib", self.entry, name, COLUMNS[varying[0]], "reads", "probed"))
                c = documented if documented in varying else varying[0]
                if without is not None:
                    rows += default_verdict(self.entry, p, c, without, outcomes[c])
        rows += self.search_rows(params, quick)
        rows += self.random_search_rows(params, quick)
        rows += self.condition_rows(params, quick)
        return list(dict.fromkeys(rows))

    def search_forms(self, search):
        """The other forms of a search than the one `search` (rows, or None where the base call itself
        searches) or the base call take, each as rows to add: the folds of cv where it resamples
        otherwise (loocv), the random strategy with its draws where it takes the grid, and each
        NAME_VALUES row as the NAME_RANGE row over the same values. A function looks the names of
        those forms up only there; a lookup counts also where the call then fails (KDE_CV_ANY takes
        cv only with a fold for every row)."""
        rows = {}
        for t in words(self.args):
            if "=@p:" in t:
                for x in t.split("=@p:", 1)[1].split(";"):
                    if "=" in x:
                        rows[x.split("=", 1)[0]] = x.split("=", 1)[1]
        search = search or []
        rows.update({name: value for name, value, _ in search})
        if "RESAMPLING_METHOD" not in rows:
            return []
        forms = []
        if rows["RESAMPLING_METHOD"] != "cv":
            forms.append(search + [("RESAMPLING_METHOD", "cv", 3), ("FOLD_NUM", "2", 1)])
        if rows.get("PARAM_SEARCH_STRATEGY", "grid") == "grid":
            forms.append(search + [("PARAM_SEARCH_STRATEGY", "random", 3), ("RANDOM_SEARCH_TIMES", "2", 1)])
        for name, value in sorted(rows.items()):
            m = re.fullmatch(r"(.+)_VALUES", name)
            numbers = re.findall(r"-?[0-9.]+(?:e-?[0-9]+)?", value)
            if m and len(numbers) >= 2:
                lo, hi = float(numbers[0]), float(numbers[-1])
                forms.append(search + [(name, None, None),
                                       (m.group(1) + "_RANGE", "[%s,%s,%s]" % (numbers[0], repr(hi - lo), numbers[-1]),
                                        3)])
        return forms

    def mode_forms(self, search, params):
        """A search in each mode of the function that its documentation makes parameters depend on
        (the search's rows, or the base call's where it searches itself, with each documented
        dependency's rows: ALGORITHM 1, a GLM fit by the elastic net, searches ENET_ALPHA and
        ENET_LAMBDA too), each as rows to add."""
        given = {x.split("=", 1)[0]: x.split("=", 1)[1] for t in words(self.args) if "=@p:" in t
                 for x in t.split("=@p:", 1)[1].split(";") if "=" in x}
        search = search or []
        given.update({name: value for name, value, _ in search})
        if "RESAMPLING_METHOD" not in given:
            return []
        forms = []
        for p in params:
            for d in dependency_tries(p, params):
                if d and any(given.get(name) != value for name, value, _ in d) and search + d not in forms:
                    forms.append(search + d)
        return forms

    def search_condition(self, name, form, search):
        """The message of a name looked up only in a call that searches (`form`: the rows that
        made the call, `search`: those of the plain search): IN_A_SEARCH, and the rows of the form
        beside the plain search's without which the call no longer looks the name up ("in a call
        that searches with PARAM_SEARCH_STRATEGY random"). A row of the name itself is no
        condition: a name looked up where the table has its row is read in every search."""
        plain = {(n, v) for n, v, _ in search or []}
        needed = []
        for n, v, _ in form:
            if v is None or n == name or (n, v) in plain:
                continue
            if name not in lookups(self.call(form + [(n, None, None)], {"ZFN_TRACE": TRACE})[3], self.table):
                needed.append("%s %s" % (n, v))
        return IN_A_SEARCH + (" with " + " and ".join(needed) if needed else "")

    def read_elsewhere(self, name, value, column, params, quick):
        """For a parameter the sweep's call never looks up: the calls that do, one without each other
        row of the base call ("read-without", value: that row's name; message the parameter of the
        same stem whose row it needs there too) and, for an entry that searches, one with a search's
        rows ("read-with", value RESAMPLING_METHOD), else those of mode_reads; and whether each call
        that sets a mode ran (mode_reads)."""
        mine = {(o[3], o[4]) for o in quick or [] if o[2] == name}
        others = [x.split("=")[0] for t in words(self.args) if "=@p:" in t
                  for x in t.split("=@p:", 1)[1].split(";") if x and x.split("=")[0] != name]
        tries = [("read-without", o, [(o, None, None)]) for o in others]
        search = self.searching(params)
        if search is not None:
            tries.append(("read-with", "RESAMPLING_METHOD", search))
        rows = []
        for verdict, other, extra in tries:
            if quick is not None and (other, verdict) not in mine:
                continue
            trace = self.call(extra + [(name, value, column)], {"ZFN_TRACE": TRACE})[3]
            if name in lookups(trace, self.table):
                rows.append(("zfnkib", self.entry, name, other, verdict, ""))
        # without another row and with a parameter of the same stem (GROUP_NUMBER_MAX without
        # GROUP_NUMBER, beside GROUP_NUMBER_MIN): message that parameter's name
        stem = name.rsplit("_", 1)[0] + "_" if "_" in name else None
        def a_value(q):
            """A valid value of q: a documented one, else the smallest one a user tries inside."""
            values = in_effect_values(q) or sorted((edges(q, user=True) or ([], []))[0], key=lambda v: number_of(v))
            return values[0] if values else None

        companions = [q for q in params if stem and q.get("attributeName", "").startswith(stem) and
                      q.get("attributeName") != name and q.get("dataType") in DOCUMENTED_COLUMN and a_value(q)]
        for o in others if not rows else []:
            for q in companions:
                if quick is not None and (o, "read-without") not in mine:
                    continue
                qcolumn = DOCUMENTED_COLUMN[q["dataType"]]
                extra = [(o, None, None), (q["attributeName"], cell(a_value(q), qcolumn), qcolumn)]
                trace = self.call(extra + [(name, value, column)], {"ZFN_TRACE": TRACE})[3]
                if name in lookups(trace, self.table):
                    rows.append(("zfnkib", self.entry, name, o, "read-without", q["attributeName"]))
                    break
        complete = True
        if not rows or quick is not None:
            found, complete = self.mode_reads(name, value, column, params, quick)
            rows += found
        return rows, complete

    def search_rows(self, params, quick):
        """The search's own counts (FOLD_NUM, REPEAT_TIMES), documented optional with a default (or none), in a
        call that searches (RESAMPLING_METHOD cv and a metric the entry takes): a "needed" row where
        the call fails without the count and runs with its default."""
        # (a count without a default, codes.tsv's "none", at a count that searches)
        no_default = lambda p: (p.get("defaultValue") or "").strip() == "null"
        counts = [p for p in params if p.get("attributeName") in SEARCH_COUNTS and p.get("optional") != "No" and
                  (single_default(p, 1) is not None or no_default(p)) and
                  not re.search(r"(@p:|;)%s=" % p["attributeName"], self.args)]
        # (a function that searches looks RESAMPLING_METHOD up only where the table has its row)
        if not counts or re.search(r"(@p:|;)RESAMPLING_METHOD=", self.args):
            return []
        if quick is not None and not any(o[2] in SEARCH_COUNTS and o[4] == "needed" for o in quick):
            return []
        metric = next((p for p in params if p.get("attributeName") == "EVALUATION_METRIC"), {})
        m = re.fullmatch(r"\{(.*)\}", (metric.get("validValues") or "").strip())
        metrics = [x.strip().strip("'") for x in m.group(1).split(",")] if m else list(SEARCH_METRICS)
        # the counts at their defaults, else at a count that searches (a default of 0 folds)
        searching = lambda p: "2" if p["attributeName"] == "FOLD_NUM" else "1"
        for given in ([(p["attributeName"], single_default(p, 1) or searching(p), 1) for p in counts],
                      [(p["attributeName"], searching(p), 1) for p in counts]):
            search = next(([("RESAMPLING_METHOD", "cv", 3), ("EVALUATION_METRIC", name, 3)] for name in metrics
                           if self.call([("RESAMPLING_METHOD", "cv", 3), ("EVALUATION_METRIC", name, 3)] + given)[0]),
                          None)
            if search is not None:
                break
        else:
            return []
        rows = []
        for p in counts:
            without = self.call(search + [g for g in given if g[0] != p["attributeName"]])
            if not without[0] and without[2] is not None:
                rows.append(("zfnkib", self.entry, p["attributeName"], "RESAMPLING_METHOD", "needed",
                             without[1].split("failed: ", 1)[-1]))
        return rows

    def random_search_rows(self, params, quick):
        """RANDOM_SEARCH_TIMES, documented with a default, in a search with PARAM_SEARCH_STRATEGY
        random (the search's rows with the random strategy in place of the grid): a "required-with"
        row (value PARAM_SEARCH_STRATEGY=random) where the call fails without it and runs with it."""
        p = next((q for q in params if q.get("attributeName") == "RANDOM_SEARCH_TIMES"), None)
        if p is None or (quick is not None and not any(o[2] == "RANDOM_SEARCH_TIMES" and o[4] == "required-with"
                                                       for o in quick)):
            return []
        search = self.searching(params)
        if search is None or not any(n == "PARAM_SEARCH_STRATEGY" for n, _, _ in search):
            return []
        random = [(n, "random" if n == "PARAM_SEARCH_STRATEGY" else v, c) for n, v, c in search]
        if not self.call(random + [("RANDOM_SEARCH_TIMES", "2", 1)])[0]:
            return []
        without = self.call(random + [("RANDOM_SEARCH_TIMES", None, None)])
        if without[0] or without[2] is None:
            return []
        return [("zfnkib", self.entry, "RANDOM_SEARCH_TIMES", "PARAM_SEARCH_STRATEGY=random", "required-with",
                 without[1].split("failed: ", 1)[-1])]


def shard_entries(sweep, rows, shard, base=1, form=1):
    """The entries of part K of N (`shard`, (K, N)), by the calls their rows in the data file
    take (one base call; "undocumented" and "reads" rows come from its trace, an edge row takes
    a call, a default or unread row a few). An entry goes with the entries whose base calls
    write the files it reads (so that no part calls them again): the heaviest of those groups
    first, each to the part with the fewest calls so far. `base` weighs an entry's base call and
    trace against an edge row's call, `form` a form's (ENTRY@FORM)."""
    k, n = shard
    cost = {"accepted": 1, "refused": 2, "default": 3, "unread": 3}
    weight = {entry: form if "@" in entry else base for entry, _, _ in sweep}
    for r in rows:
        weight[r[1]] = weight.get(r[1], base) + cost.get(r[4], 0)
    group = {e: e for e in weight}

    def root(e):
        while group[e] != e:
            e = group[e]
        return e

    for e in weight:
        for producer in needed_producers(sweep, {e}):
            group[root(producer)] = root(e)
        if real(e) in group and root(real(e)) != root(e):
            group[root(e)] = root(real(e))  # a form goes with its entry
    groups = {}
    for e in sorted(weight):
        groups.setdefault(root(e), []).append(e)
    parts = [[0, []] for _ in range(n)]
    for members in sorted(groups.values(), key=lambda g: (-sum(weight[e] for e in g), g)):
        part = min(parts, key=lambda p: p[0])
        part[0] += sum(weight[e] for e in members)
        part[1] += members
    return set(parts[k - 1][1])


def call_files(args):
    """The files a call reads (its TABLE=file words) and the files its --out options write."""
    t, read, written, i = words(args), set(), set(), 0
    while i < len(t):
        if t[i] == "--before":
            # a call made first in the same process: its reads are this call's, its outputs its own
            read |= call_files(" ".join('"%s"' % w if " " in w else w for w in words(t[i + 1])[1:]))[0]
            i += 2
            continue
        if t[i].startswith("--"):
            if t[i] == "--out":
                written.add(t[i + 1].split("=", 1)[-1])
            i += 2
            continue
        if "=@p:" not in t[i]:
            read.add(t[i].split("=", 1)[-1])
        i += 1
    return read, written


def needed_producers(sweep, mine):
    """The entries `mine`, the entries whose base calls write files that their calls read, the
    entries that write the files those read, and so on."""
    files = {entry: call_files(args) for entry, args, _ in sweep}
    needed = set()
    while True:
        read = set().union(*[files[e][0] for e in mine | needed if e in files])
        more = {e for e, (_, written) in files.items() if written & read} - needed
        if not more:
            return needed | mine
        needed |= more


def start_prober(zfncall, library, files, prefix):
    """A work directory holding the sweep's input files, and a Prober calling there."""
    work = tempfile.mkdtemp(prefix=prefix)
    for name, text in files.items():
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)
    return work, Prober(zfncall, library, work)


def probe(zfncall, library, root, only=None, mine=None):
    """The rows the calls give; with `only` (the rows of the data file) just the calls that
    show them again, after the base calls that write files (the quick form for sanitized
    builds); with `mine` (a set of entries) only those entries' rows."""
    catalogue = load_catalogue(root)
    files, sweep = base_cases(root, catalogue)
    # a form's pseudo entry has its entry's catalogue record, and goes where its entry goes
    catalogue.update({entry: catalogue[real(entry)] for entry, _, _ in sweep if "@" in entry})
    if mine is not None:
        mine = set(mine) | {entry for entry, _, _ in sweep if real(entry) in mine}
    applied = applied_valid(root)
    codes = shown_codes(root)
    producing = needed_producers(sweep, mine) if mine is not None else None
    work, prober = start_prober(zfncall, library, files, "zfn-probe-")
    prober.answers = {}
    prober.noted_reads = noted_reads(root)
    # each input file with its rows three times over, beside it: a bound that holds there too is
    # the function's, not the data's
    for name, text in files.items():
        lines = text.splitlines(keepends=True)
        with open(os.path.join(work, "x3_" + name), "w", encoding="utf-8") as f:
            f.write("".join(lines[:1] + lines[1:] * 3))
    try:
        edge_jobs, entry_jobs, elsewhere, refusals = [], [], {}, {}
        listed = lambda entry: (mine is None or entry in mine) and \
            (only is None or any(o[1] == real(entry) for o in only))
        only_edges = {o[1:4] for o in only or [] if o[4] in ("refused", "accepted")}
        only_limits = {o[1:3] for o in only or [] if o[4].startswith("limit") or o[4] == "others"}
        jobs = max(1, int(os.environ.get("ZFN_PROBE_JOBS", "2")))
        base = [(entry, args, runs, prober.argv(entry, args)) for entry, args, runs in sweep
                if listed(entry) or ("--out " in args and (producing is None or entry in producing))]
        # The parameter reader's trace of each base call: the names it looks up, and where. The
        # calls that write files first, in the sweep's order (producers before the readers that
        # take their files), then the others side by side.
        traced_run = lambda case: prober.run(case[3], {"ZFN_TRACE": TRACE})
        producers = [c for c in base if "--out " in c[1]]
        readers = [c for c in base if "--out " not in c[1]]
        outcome = {id(c): traced_run(c) for c in producers}
        with ThreadPoolExecutor(jobs) as pool:
            outcome.update(zip((id(c) for c in readers), pool.map(traced_run, readers)))
        for case in base:
            entry, args, runs, _ = case
            accepted, _, _, trace = outcome[id(case)]
            if not runs or not accepted or ("=@p:" not in args and "=@g:" not in args) or not listed(entry):
                continue
            params = with_applied((catalogue[entry].get("doc") or {}).get("parameters") or [], real(entry), applied)
            table = parameter_table(catalogue[entry])
            traced = lookups(trace, table)
            for p in params + undocumented_valid(params, traced, real(entry), applied):
                name = p.get("attributeName", "")
                if name in pinned(entry):
                    continue  # the form's tables fix it
                # a range written in words gets the call's values, and its edges their labels
                worded = worded_range(p.get("validValues") or "", work, args, params)
                labels = worded[1] if worded else {}
                above = None if worded else open_above(p.get("validValues") or "")
                q = dict(p, validValues=worded[0]) if worded else dict(p, validValues=above) if above else p
                e = edges(q, user=True, codes=codes_of(codes, real(entry), name), beyond=True) \
                    if re.fullmatch(r"[A-Z0-9_\-]+", name) else None
                if not e:
                    continue
                # below a lower end given by another parameter (SPM's [MIN_SUPPORT,1]) also 0
                if any(not upper and at > 0 and label.isupper() for (at, upper), label in labels.items()):
                    e = (e[0], e[1] + ["0.0"])
                # Each value in the column the function reads it from (the trace's, else the
                # documented type's), so that no refusal comes from a value in the wrong column.
                column = next(iter(traced[name])) if len(traced.get(name, ())) == 1 else \
                    DOCUMENTED_COLUMN.get(p.get("dataType"))
                wanted = lambda v: only is None or (real(entry), name, v) in only_edges or \
                    (real(entry), name) in only_limits
                # under the row its documentation makes it depend on, where the base call does not set it
                under = dependency_rows(q, params) if not dependency_met(q, args) else []
                edge_jobs += [(entry, name, edge_label(v, labels), True,
                               prober.argv(entry, args, under + [(name, cell(v, column), column)]), column, q, params,
                               v, under)
                              for v in e[0] if wanted(edge_label(v, labels))]
                edge_jobs += [(entry, name, edge_label(v, labels), False,
                               prober.argv(entry, args, under + [(name, cell(v, column), column)]), column, q, params,
                               v, under)
                              for v in e[1] if wanted(edge_label(v, labels))]
            quick = None if only is None else [o[:5] + (untagged(o[5]),) for o in only if o[1] == real(entry) and
                                               o[4] not in ("refused", "accepted", "others") and not o[4].startswith("limit")]
            if quick is None or quick:
                entry_jobs.append((EntryProbe(prober, entry, args, traced, elsewhere, table, refusals, quick or ()),
                                   params, quick))

        sweep_args = {entry: args for entry, args, _ in sweep}

        def alone(entry, name, value, column, under=()):
            """Whether the value succeeds, and changes the outputs, without one of the other parameters
            the base call sets: then the refusal is of the pair (TYPE 2 with PROBABILITY 1), not of
            the value (BETA 0 accepted where another model reads no BETA stays refused)."""
            args = sweep_args[entry]
            others = [x.split("=")[0] for t in words(args) if "=@p:" in t
                      for x in t.split("=@p:", 1)[1].split(";") if x and x.split("=")[0] != name]
            under = list(under)
            for o in others:
                if any(u[0] == o for u in under):
                    continue
                accepted, _, outcome, _ = prober.run(prober.argv(entry, args, under + [(o, None, None),
                                                                                       (name, cell(value, column), column)]))
                if accepted and outcome != prober.run(prober.argv(entry, args, under + [(o, None, None),
                                                                                        (name, None, None)]))[2]:
                    return True
            return False

        effect, effect_lock = {}, threading.Lock()

        def in_effect(entry, p, params, column):
            """The rows under which the parameter applies in the entry's base call (its documented
            dependency set, as "Used only when SCALING_METHOD is {1}" asks), or None when its
            documented values do not change the outputs there: a value taken in a call that never
            applies the parameter says nothing of what the function takes."""
            name = p["attributeName"]
            with effect_lock:
                if (entry, name) in effect:
                    return effect[(entry, name)]
            rows = dependency_rows(p, params)
            values = [v for v in in_effect_values(p) if v is not None]
            outcomes = set()
            for v in values:
                accepted, _, outcome, _ = prober.run(prober.argv(entry, sweep_args[entry],
                                                                 rows + [(name, cell(v, column), column)]))
                if accepted:
                    outcomes.add(outcome)
            found = rows if len(outcomes) >= 2 else None
            with effect_lock:
                effect[(entry, name)] = found
            return found

        outcomes = {}

        def taken_as(entry, p, params, column, rows, value, inside):
            """"as X" where a value outside the valid ones gives the outputs of one valid value X and
            of no other, on the entry's inputs and on them with three times their rows
            (taken_as_claim), else empty."""
            name = p["attributeName"]
            calls = [sweep_args[entry], with_inputs(sweep_args[entry], "x3_")]

            def given(k, v):
                accepted, _, outcome, _ = prober.run(prober.argv(entry, calls[k], rows + [(name, v, column)]))
                return outcome if accepted else None

            default = single_default(p, column)
            candidates = [cell(v, column) for v in inside] + ([default] if default is not None else [])
            return taken_as_claim(cell(value, column), candidates, given, len(calls), column == 2)

        def edge(job):
            entry, name, label, documented, argv, column, p, params, value, under = job
            accepted, message, _, trace = prober.run(argv, {"ZFN_TRACE": TRACE})
            outcomes[(entry, name, label)] = (accepted, message)
            # (a refusal under the rows of its dependency may be for want of another of that mode's
            # parameters: no refusal another parameter's "required-with" row may take)
            if documented and not accepted and not under:
                refusals.setdefault(entry, []).append((name, label, message, value, column))
            table = parameter_table(catalogue[entry])
            elsewhere.setdefault(entry, set()).update(lookups(trace, table))
            if documented and not accepted and name in message and not alone(entry, name, value, column, under):
                return ("zfnkib", entry, name, label, "refused", message.split("failed: ", 1)[-1])
            if not documented and accepted:
                # Taken where the parameter applies (its documented values change the outputs, or
                # the parameter reader looked it up in this very call), not merely where it goes
                # unread.
                rows = dependency_rows(p, params) if name in lookups(trace, table) else \
                    in_effect(entry, p, params, column)
                if rows is None:
                    return None
                if rows and not prober.run(prober.argv(entry, sweep_args[entry],
                                                       rows + [(name, cell(value, column), column)]))[0]:
                    return None
                inside = [v for v in in_effect_values(p) if v is not None]
                # (the quick check compares verdicts: "as X" only where an "others" row's value needs it)
                if only is not None and (real(entry), name) not in only_limits:
                    return ("zfnkib", entry, name, label, "accepted", "")
                return ("zfnkib", entry, name, label, "accepted", taken_as(entry, p, params, column, rows, value, inside))
            return None

        def beyond_rows(rows):
            """An "others" row for each parameter all of whose values tried beyond the valid ones (on
            each side, and far beyond a set of codes) are taken: value the one valid value whose
            outputs they all give ("-" for none)."""
            tried = {}
            for entry, name, label, documented, _, _, _, _, _, _ in edge_jobs:
                if not documented:
                    tried.setdefault((entry, name), set()).add(label)
            taken = {}
            for r in rows:
                if r[4] == "accepted":
                    taken.setdefault((r[1], r[2]), {})[r[3]] = r[5]
            out = []
            for key, labels in sorted(tried.items()):
                found = taken.get(key, {})
                if len(labels) < 2 or not labels <= set(found):
                    continue
                ases = set(found[v] for v in labels)
                out.append(("zfnkib", key[0], key[1], ases.pop()[3:] if len(ases) == 1 and "" not in ases else "-",
                            "others", ""))
            return out

        def with_inputs(args, prefix):
            """The call `args` with each of its input files in the copy named with `prefix` ("x3_": three
            times its rows)."""
            return " ".join('"%s"' % w if " " in w else w for w in
                            [w.split("=", 1)[0] + "=" + prefix + w.split("=", 1)[1] if w.split("=", 1)[-1] in files
                             else w for w in words(args)])

        def takes(entry, args, name, value, column, under=()):
            return prober.run(prober.argv(entry, args, list(under) + [(name, str(value), column)]))[0]

        def with_file(args, path, copy):
            return " ".join('"%s"' % w if " " in w else w for w in
                            [w.split("=", 1)[0] + "=" + copy if not w.startswith("--") and w.split("=", 1)[-1] == path
                             else w for w in words(args)])

        def widened(path):
            """A copy of the input file `path` with its last column once more under another name (a
            numeric one only), or None."""
            lines = files[path].splitlines()
            if not lines or not re.fullmatch(r"-?[0-9.e]+", (lines[1:] or ["x"])[0].split(",")[-1]):
                return None
            copy = "wide_" + path
            header = lines[0].split(",")
            last = header[-1].split(":")
            with open(os.path.join(work, copy), "w", encoding="utf-8") as f:
                f.write(",".join(header + ["ZZ_COPY" + (":" + last[1] if len(last) > 1 else "")]) + "\n")
                for l in lines[1:]:
                    f.write(l + "," + l.split(",")[-1] + "\n")
            return copy

        def limit(job):
            """The largest value an open range above takes where a large documented value is refused
            (THREAD_NUMBER "[1,+INF)" refusing 513): bisected between the largest value taken and
            the smallest refused, with the refusal of the value above it; and what it depends on:
            "limit" where it stays with three times the rows of every input (a bound of the
            function's own), "limit-rows" and "limit-columns" (value TABLE, TABLE-1, ...: the rows
            or columns of an input, found with three times the rows of that input alone or with one
            column more), "limit-with" (value OTHER: the value of another parameter the refusal
            names), else "limit-data" (value "-": it depends on the data in no such way)."""
            entry, name, taken, refused, column, under = job
            message = outcomes[(entry, name, str(refused))][1]
            while refused - taken > 1:
                mid = (taken + refused) // 2
                ok, said, _, _ = prober.run(prober.argv(entry, sweep_args[entry], under + [(name, str(mid), column)]))
                if ok:
                    taken = mid
                else:
                    refused, message = mid, said
            args = sweep_args[entry]
            said = message.split("failed: ", 1)[-1]
            row = lambda verdict, value: ("zfnkib", entry, name, value, verdict, said)
            inputs = [w.split("=", 1) for w in words(args) if not w.startswith("--") and "=@" not in w and "=" in w and
                      w.split("=", 1)[1] in files and w.split("=", 1)[1] in call_files(args)[0]]
            for table, path in inputs:
                rows_here = max(0, len(files[path].splitlines()) - 1)
                tripled = with_file(args, path, "x3_" + path)
                if takes(entry, tripled, name, taken + 1, column, under):
                    for div in (1, 2):
                        for k in (0, -1, -2, 1):
                            bound = 3 * rows_here // div + k
                            if taken == rows_here // div + k and takes(entry, tripled, name, bound, column, under) and \
                                    not takes(entry, tripled, name, bound + 1, column, under):
                                return row("limit-rows", table.upper() + ("/%d" % div if div > 1 else "") +
                                           ("%+d" % k if k else ""))
                    return row("limit-data", "-")
            for table, path in inputs:
                columns_here = len(files[path].splitlines()[0].split(","))
                wide = widened(path)
                if wide and takes(entry, with_file(args, path, wide), name, taken + 1, column, under):
                    for k in (0, -1, -2):
                        if taken == columns_here + k and \
                                not takes(entry, with_file(args, path, wide), name, taken + 2, column, under):
                            return row("limit-columns", table.upper() + ("%+d" % k if k else ""))
                    return row("limit-data", "-")
            # a bound another parameter's value sets ("limit-with": GROUP_NUMBER_MIN at most
            # GROUP_NUMBER_MAX), or that another parameter the refusal names decides ("limit-by":
            # SEASONAL_P with SEASONAL_PERIOD): a call with that one at another of its values takes more
            documented = {q.get("attributeName"): q for q in catalogue[entry].get("doc", {}).get("parameters") or []}
            for other in re.findall(r"(?<![A-Z0-9_])([A-Z][A-Z0-9_]{2,})(?![A-Z0-9_])", message):
                q = documented.get(other)
                if other == name or q is None or q.get("dataType") not in DOCUMENTED_COLUMN:
                    continue
                value = call_value(args, list(documented.values()), other)
                if "parameter " + other in message and re.fullmatch(r"-?[0-9]+", value or "") and int(value) == taken:
                    return row("limit-with", other)
                qcolumn = DOCUMENTED_COLUMN[q["dataType"]]
                tried = in_effect_values(q) + quarters(q.get("validValues") or "") + \
                    (["2", "4", "12"] if q["dataType"] == "Integer" else [])
                for v in list(dict.fromkeys(tried))[:10]:
                    if not numeric_equal(v, value) and \
                            takes(entry, args, name, taken + 1, column, under + [(other, cell(v, qcolumn), qcolumn)]):
                        return row("limit-by", other)
            tripled = with_inputs(args, "x3_")
            held = takes(entry, tripled, name, taken, column, under) and \
                not takes(entry, tripled, name, taken + 1, column, under)
            return row("limit", str(taken)) if held else row("limit-data", "-")

        # Two calls at a time (ZFN_PROBE_JOBS sets another count): the check runs beside other tests.
        with ThreadPoolExecutor(jobs) as pool:
            rows = [r for r in pool.map(edge, edge_jobs) if r]
            rows += beyond_rows(rows)
            limits = []
            for entry, name, value, documented, _, column, p, params, _, _ in edge_jobs:
                if value != "513" or p.get("dataType") != "Integer" or not (only is None or any(
                        o[1:3] == (real(entry), name) and o[4].startswith("limit") for o in only)):
                    continue
                under = dependency_rows(p, params) if not dependency_met(p, sweep_args[entry]) else []
                large = [int(v) for v in ("513", "1000000") if (entry, name, v) in outcomes]
                refused = [v for v in large if not outcomes[(entry, name, str(v))][0]]
                taken = [int(v) for v in edges(p, user=True)[0] if int(v) < 513 and
                         outcomes.get((entry, name, v), (False,))[0]]
                taken += [v for v in large if outcomes[(entry, name, str(v))][0]]
                # the value the base call gives it, which its call takes
                given = call_value(sweep_args[entry], [], name)
                if not taken and not under and re.fullmatch(r"[0-9]+", given or "") and int(given) < 513:
                    taken = [int(given)]
                if refused and taken and max(taken) < min(refused) and \
                        any(r[1:5] == (entry, name, str(min(refused)), "refused") for r in rows):
                    limits.append((entry, name, max(taken), min(refused), column, under))
            rows += [r for r in pool.map(limit, limits) if r]
            rows += [r for found in pool.map(lambda j: j[0].rows(j[1], j[2]), entry_jobs) for r in found]
        # A value outside the documented ones that is the function's own default is told by its
        # "default" row (one row per value: describe keys its notes by value).
        defaults = {r[:4] for r in rows if r[4] == "default"}
        rows = [r for r in rows if r[4] != "accepted" or r[:4] not in defaults]
        probed = {c[0] for c in base if c[2] and outcome[id(c)][0] and listed(c[0])}
        for c in base:
            if "@" in c[0] and listed(c[0]) and not outcome[id(c)][0]:
                print("form not probed, its call fails: %s: %s" % (c[0], outcome[id(c)][1][:200]), file=sys.stderr)
        return sorted(merge_forms(rows, probed))
    finally:
        if prober.batches is not None:
            prober.batches.close()
        shutil.rmtree(work, ignore_errors=True)


def merge_forms(rows, probed):
    """The rows of an entry's forms (pseudo entries "ENTRY@LABEL", beside the sweep's call of the
    entry) as the entry's rows: a row every probed form of the entry shows as it is; one some of
    them show with "with LABEL, LABEL: " before its message (a "default" row's message as it is);
    an "unread" row only where every form shows it (a form that reads the parameter reads it); the
    rows of a parameter a form's tables fix not from that form."""
    forms = {}
    for entry in probed:
        forms.setdefault(real(entry), []).append(entry)
    taken = {(real(e), form_label(e)) for e in probed if "@" in e}
    found = {}
    for r in rows:
        entry = r[1]
        if r[2] in pinned(entry):
            continue
        if r[4] == "refused" and (real(entry), "%s %s" % (r[2], r[3])) in taken:
            continue  # the value's own form takes it
        found.setdefault((r[0], real(entry)) + tuple(r[2:5]), []).append((entry, r[5] if len(r) > 5 else ""))
    out = []
    for key, where in sorted(found.items()):
        mine = sorted({e for e, _ in where})
        every = forms.get(key[1], [key[1]])
        message = next((m for e, m in where if e == key[1]), where[0][1])
        if len(every) > 1 and set(mine) != set(every):
            if key[4] == "unread":
                continue
            if key[4] != "default":
                message = "with %s%s" % (form_labels(mine), ": " + message if message else "")
        out.append(key + (message,))
    return out


def untagged(message):
    """A row's message without the forms that show it ("with ALGORITHM 1, 3: " before it)."""
    if not message.startswith("with "):
        return message
    return message.split(": ", 1)[1] if ": " in message else ""


def form_labels(entries):
    """The labels of forms as one text, the values of one name together and in order ("ALGORITHM 1,
    3, 10; FUNCTION_NAME NBCTRAIN")."""
    values = {}
    for e in entries:
        name, _, value = (form_label(e) or "the entry sweep's call").rpartition(" ")
        values.setdefault(name, []).append(value)
    order = lambda v: (0, int(v), "") if re.fullmatch(r"-?[0-9]+", v) else (1, 0, v)
    return "; ".join(("%s %s" % (name, ", ".join(sorted(vs, key=order)))).strip() for name, vs in sorted(values.items()))


LARGEST = "2147483647"
STOP_SECONDS = 1.0  # the cancel comes after this; the call must then end within a second
# Double parameters that act as counts, sizes or limits (seconds, a size given as a double, a
# ratio multiplying a size), at these values in the pairs mode.
LARGE_DOUBLES = ("1e300", "1e18", "2147483647.0")
PAIR_CAP = 105  # pairs per entry in the pairs mode: every pair of the first 15 integer names


def parse_size(text):
    """Bytes of a size as zfncall's --memory-limit takes it (a number with K, M, G or T)."""
    m = re.fullmatch(r"([0-9.]+)([KMGT]?)", text.strip().upper())
    if not m:
        sys.exit("ZFN_STOP_SWEEP_MEMORY: a size is needed (e.g. 1G), not " + text)
    return int(float(m.group(1)) * 1024 ** " KMGT".index(m.group(2) or " "))


TIME = "/usr/bin/time"  # GNU time: the peak resident size of the call alone


def stop_call(argv, cwd, address_limit=None):
    """(exit code, standard output, standard error, wall seconds, peak resident bytes) of one call
    in a process of its own; exit code None when it was still running CALL_SECONDS after its start
    (then it is killed). The peak is GNU time's of the call (the kernel's count for a child of
    this process starts at this process's own size, which it shares until the call's program
    replaces it), else that count."""
    import resource
    import time
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err, \
            tempfile.NamedTemporaryFile("w+", suffix=".peak") as peak_file:
        def limits():
            if address_limit:
                resource.setrlimit(resource.RLIMIT_AS, (address_limit, address_limit))
        timed = [TIME, "-f", "%M", "-o", peak_file.name] if os.access(TIME, os.X_OK) else []
        start = time.monotonic()
        p = subprocess.Popen(timed + argv, cwd=cwd, stdout=out, stderr=err, start_new_session=True,
                             preexec_fn=limits,
                             env=dict(os.environ, ZFN_NOW_US="1710504000000000", ZFN_TODAY="2024-03-15"))
        code, usage = None, None
        while time.monotonic() - start < CALL_SECONDS:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                code = os.waitstatus_to_exitcode(status)
                break
            time.sleep(0.01)
        took = time.monotonic() - start
        if code is None:
            os.killpg(p.pid, signal.SIGKILL)
            _, _, usage = os.wait4(p.pid, 0)
        p.returncode = code if code is not None else -signal.SIGKILL  # reaped here, not by Popen
        out.seek(0)
        err.seek(0)
        peak = usage.ru_maxrss
        if timed:
            counted = [l for l in peak_file.read().split() if l.isdigit()]
            peak = int(counted[-1]) if counted else peak
        return code, out.read(), err.read(), took, peak * 1024


def stop_probes(entry, params, traced, tight, pairs_mode):
    """The probes of one entry: (label, parameter rows). One integer parameter at a time at 2^31-1;
    in the pairs mode instead every pair of its integer parameters at 2^31-1 together (documented
    ones first, and of them first those whose documented values hold 2^31-1; at most PAIR_CAP
    pairs: the pairs of the first names before any of a later one), one call with all of them at
    once (and one with all those open ones), and each double parameter at each of LARGE_DOUBLES."""
    integer = [p for p in params if p.get("dataType") == "Integer"]
    documented = [p.get("attributeName", "") for p in integer]
    ints = [n for n in documented + sorted(n for n, c in traced.items() if 1 in c and n not in documented)
            if re.fullmatch(r"[A-Z0-9_\-]+", n)]
    ints = list(dict.fromkeys(ints))
    # whose documented values hold 2^31-1 (an open range, or none given) before those refusing it
    bounded = {p.get("attributeName", "") for p in integer if edges(p) and LARGEST not in edges(p)[0] and
               not re.search(r"INF\s*[\])]$", p.get("validValues") or "")}
    ints.sort(key=lambda n: n in bounded)
    with_tight = lambda rows: rows + [t for t in tight if t[0] not in {r[0] for r in rows}]
    if not pairs_mode:
        return [(n, with_tight([(n, LARGEST, 1)])) for n in sorted(ints)]
    cap = max(1, int(os.environ.get("ZFN_STOP_SWEEP_PAIR_CAP", str(PAIR_CAP))))
    probes = [("%s+%s" % (ints[i], ints[j]), with_tight([(ints[i], LARGEST, 1), (ints[j], LARGEST, 1)]))
              for j in range(len(ints)) for i in range(j)][:cap]
    if len(ints) > 2:
        probes.append(("ALL(%d)" % len(ints), with_tight([(n, LARGEST, 1) for n in ints])))
        open_ones = [n for n in ints if n not in bounded]
        if 2 < len(open_ones) < len(ints):
            probes.append(("ALL-OPEN(%d)" % len(open_ones), with_tight([(n, LARGEST, 1) for n in open_ones])))
    doubles = [p.get("attributeName", "") for p in params if p.get("dataType") == "Double"]
    doubles += sorted(n for n, c in traced.items() if 2 in c and n not in doubles)
    for n in dict.fromkeys(d for d in doubles if re.fullmatch(r"[A-Z0-9_\-]+", d)):
        probes += [("%s=%s" % (n, v), with_tight([(n, v, 2)])) for v in LARGE_DOUBLES]
    return probes


def stop_sweep(zfncall, library, root, report):
    """--stop-sweep: every base call once per integer parameter it reads (the documented
    Integer parameters and the names the parameter reader's trace shows it looking up in
    INTARGS) with that parameter at 2^31-1, cancelled by `zfncall --timeout` after STOP_SECONDS.
    ZFN_STOP_SWEEP_PAIRS=1 calls instead every pair of those parameters at 2^31-1 together (at
    most ZFN_STOP_SWEEP_PAIR_CAP per entry, 105 by default: the documented ones whose documented
    values hold 2^31-1 first), all of them at once (and all those open ones at once), and each Double
    parameter (documented or looked up in DOUBLEARGS) at 1e300, 1e18 and 2147483647.0.
    A call that did not end within a second of the cancel is a row "late" (zfncall's "did not
    stop within" safety net, or a wall time over the timeout and the second); one that a signal
    ended is "crash". With ZFN_STOP_SWEEP_MEMORY=SIZE every call gets `--memory-limit SIZE` (and an
    address space of twice that and 3 GiB more, so that a call growing without bounds stops
    short of the machine's memory), and one whose peak resident size grew beyond SIZE over its base
    call's is a row "over": it took more than the host allows instead of refusing the size. The
    calls run ZFN_PROBE_JOBS side by side (2 by default; for a bound on the cores they take, run
    the sweep under taskset); a late call is called again alone, cancelled after STOP_SECONDS and
    after twice that, and stays "late" only when it is late then too ("busy" when it was late only
    beside the others). The report lists every probe
    (and each entry's base call under the same timeout, "(base)") with its verdict (ok, refused, cancelled, late, busy, crash, over), wall time, peak resident
    MiB and message. Exit 1 on a late, crashed or over call."""
    catalogue = load_catalogue(root)
    files, sweep = base_cases(root, catalogue)
    # ZFN_STOP_SWEEP_REPEAT=N: every input file's rows N times over (larger tables; a function
    # that wants distinct keys then refuses them)
    repeat = max(1, int(os.environ.get("ZFN_STOP_SWEEP_REPEAT", "1")))
    if repeat > 1:
        for name, text in files.items():
            lines = text.splitlines(keepends=True)
            files[name] = "".join(lines[:1] + lines[1:] * repeat)
    pairs_mode = os.environ.get("ZFN_STOP_SWEEP_PAIRS") == "1"
    memory = os.environ.get("ZFN_STOP_SWEEP_MEMORY")
    limit = parse_size(memory) if memory else None
    address_limit = 2 * limit + (3 << 30) if limit else None
    work, prober = start_prober(zfncall, library, files, "zfn-stop-")
    try:
        jobs = max(1, int(os.environ.get("ZFN_PROBE_JOBS", "2")))
        base = [(entry, args, runs, prober.argv(entry, args)) for entry, args, runs in sweep]
        traced_run = lambda case: prober.run(case[3], {"ZFN_TRACE": TRACE})
        outcome = {id(c): traced_run(c) for c in base if "--out " in c[1]}  # producers first, in order
        readers = [c for c in base if "--out " not in c[1]]
        with ThreadPoolExecutor(jobs) as pool:
            outcome.update(zip((id(c) for c in readers), pool.map(traced_run, readers)))
        probes, entries = [], set()
        # ZFN_STOP_SWEEP_ENTRIES=A,B: only these entries' probes (their base calls all run)
        chosen = set(filter(None, os.environ.get("ZFN_STOP_SWEEP_ENTRIES", "").split(",")))
        limited = lambda argv: argv[:-2] + ["--timeout", str(STOP_SECONDS)] + \
            (["--memory-limit", memory] if memory else []) + argv[-2:]
        for case in base:
            entry, args, runs, _ = case
            accepted, _, _, trace = outcome[id(case)]
            if not runs or not accepted or "=@p:" not in args or (chosen and entry not in chosen):
                continue
            params = (catalogue[entry].get("doc") or {}).get("parameters") or []
            # ZFN_STOP_SWEEP_TIGHT=1: the documented tolerances at 1e-300 beside it, so that an
            # iteration count is not cut short by convergence
            tight = [(p["attributeName"], "1e-300", 2) for p in params if p.get("dataType") == "Double" and
                     re.search(r"TOL|THRESHOLD|CRITERION|EPS|EXIT", p.get("attributeName", ""))] \
                if os.environ.get("ZFN_STOP_SWEEP_TIGHT") == "1" else []
            mine = stop_probes(entry, params, lookups(trace), tight, pairs_mode)
            if mine:
                entries.add(entry)
                # the base call under the same timeout: its own peak, against which a probe's
                # growth is measured (a row "(base)" of the report)
                probes.append((entry, "(base)", limited(prober.argv(entry, args, probe=True))))
            probes += [(entry, label, limited(prober.argv(entry, args, rows))) for label, rows in mine]

        def one(probe, seconds=STOP_SECONDS):
            entry, label, argv = probe
            if seconds != STOP_SECONDS:
                at = argv.index("--timeout")
                argv = argv[:at + 1] + [str(seconds)] + argv[at + 2:]
            code, out, err, took, peak = stop_call(argv, work, address_limit)
            errors = [l for l in out.splitlines() if "KIB error" in l]
            said = [l for l in err.strip().splitlines() if not TRACE_LINE.match(l)]
            message = errors[0] if errors else (said or [""])[0]
            if "did not stop within" in err or took > seconds + 1.0:
                verdict = "late"
            elif code is None or code < 0 or code >= 128:
                verdict = "crash"
            elif code == 0 and not errors:
                verdict = "ok"
            elif "cancel" in message.lower():
                verdict = "cancelled"
            else:
                verdict = "refused"
            return [entry, label, verdict, "%.2f" % took, "%d" % (peak >> 20), message[:160].replace("\t", " ")]

        with ThreadPoolExecutor(jobs) as pool:
            rows = list(pool.map(one, probes))
        # a late call again alone, cancelled after STOP_SECONDS and after twice that (the cancel
        # then comes in another part of the call): late beside the others only is the machine's
        # load ("busy")
        for i, r in enumerate(rows):
            if r[2] == "late" and all(one(probes[i], s)[2] != "late" for s in (STOP_SECONDS, 2 * STOP_SECONDS)):
                r[2] = "busy"
        base_peak = {r[0]: int(r[4]) for r in rows if r[1] == "(base)"}
        if limit:
            for r in rows:
                if r[1] != "(base)" and r[2] not in ("late", "crash") and \
                        (int(r[4]) - base_peak.get(r[0], 0)) << 20 > limit:
                    r[2] = "over"
    finally:
        if prober.batches is not None:
            prober.batches.close()
        shutil.rmtree(work, ignore_errors=True)
    finish_sweep(report, rows, ("late", "crash", "over"), "%d entries, %d probes" % (len(entries), len(rows)))


def finish_sweep(report, rows, bad_verdicts, what):
    """Writes a sweep's rows (entry, probe, verdict, ...) to the report, prints the count of each
    verdict and every row of a bad one, and exits 1 when there is such a row."""
    with open(report, "w", encoding="utf-8") as f:
        for r in rows:
            f.write("\t".join(r) + "\n")
    counts = {}
    for r in rows:
        counts[r[2]] = counts.get(r[2], 0) + 1
    print("%s: %s" % (what, ", ".join("%d %s" % (n, v) for v, n in sorted(counts.items()))))
    bad = [r for r in rows if r[2] in bad_verdicts]
    for r in bad:
        print("%s: %s" % (r[2], " ".join(r[:2]) + " (%s s) " % r[3] + " ".join(r[4:])))
    sys.exit(1 if bad else 0)


BUSINESS_SWEEP = "tests/business/ZfncallEntriesTest.cpp"
# 2^31-1; ten million, the longest schedule the finance and depreciation functions take, whose
# rows a lower memory limit does not hold; 0 and -1 (a count of none, and one turned unsigned)
STOP_VALUES = (LARGEST, "10000000", "0", "-1")


_DESCRIBED = {}
_DESCRIBED_LOCK = threading.Lock()


def describe_text(zfncall, library, entry):
    """zfncall describe's text of `entry` (its standard output), made once per program, library
    and entry: the probes ask for one entry's inputs again and again, and under the sanitizers
    each describe is a zfncall process of about a third of a second."""
    key = (zfncall, library, entry)
    with _DESCRIBED_LOCK:
        if key in _DESCRIBED:
            return _DESCRIBED[key]
    out = subprocess.run([zfncall, "describe", library, entry], capture_output=True, text=True).stdout
    with _DESCRIBED_LOCK:
        return _DESCRIBED.setdefault(key, out)


def business_parameters(zfncall, library, entry):
    """What describe lists of a business function's inputs: [(kind, name, type)], kind "column"
    (NAME, the name it is read by from --columns, and its type), "scalar" (an integer scalar) or
    "table" (an input table)."""
    out = describe_text(zfncall, library, entry)
    found = []
    for line in out.splitlines():
        m = re.match(r"  --in (\S+?)(?:/(\S+))?\s+input column ([^;]+); by the name (\S+) in --columns", line)
        if m:
            found.append(("column", m.group(4), m.group(3)))
            continue
        m = re.match(r"  --scalar (\S+)\s+scalar, integer", line)
        if m:
            found.append(("scalar", m.group(1), "INTEGER"))
            continue
        m = re.match(r"  --in (\S+)\s+input table", line)
        if m:
            found.append(("table", m.group(1), ""))
    return found


def csv_columns(text):
    """(header cells, rows) of a small CSV file without quoted cells."""
    lines = text.splitlines()
    return lines[0].split(","), [l.split(",") for l in lines[1:]]


def whole_cells(cells):
    """Whether the non-empty cells are all whole numbers (counts, codes, dates, periods)."""
    cells = [c for c in cells if c != ""]
    return bool(cells) and all(re.fullmatch(r"-?[0-9]+(\.0*)?", c) for c in cells)


def business_pairs(zfncall, library, files, entry, args):
    """The integer inputs of a business base call, each as (label, file, column index): an
    integer scalar (file None), an INTEGER column, and a DOUBLE column or a numeric column of an
    input table whose cells in the base call are all whole numbers (the business functions take
    their counts, periods and codes in DOUBLE columns)."""
    words_ = words(args)
    given, columns_files, scalars = {}, [], {}
    i = 0
    while i < len(words_):
        if words_[i] == "--columns":
            columns_files.append(words_[i + 1])
        elif words_[i] == "--scalar":
            name, value = words_[i + 1].split("=", 1)
            scalars[name] = value
        elif not words_[i].startswith("--"):
            name, path = words_[i].split("=", 1)
            given[name] = path
            i -= 1
        i += 2
    pairs = []
    for kind, name, typ in business_parameters(zfncall, library, entry):
        if kind == "scalar":
            if name in scalars:
                pairs.append((name, None, None))
            continue
        path = given.get(name)
        if path is None and kind == "column":
            path = next((f for f in columns_files if name in [h.split(":")[0] for h in csv_columns(files[f])[0]]), None)
        if path is None:
            continue
        header, rows = csv_columns(files[path])
        for k, h in enumerate(header):
            plain, _, declared = h.partition(":")
            if kind == "column" and plain != name and path not in given.values():
                continue
            cells = [r[k] for r in rows if k < len(r)]
            if declared == "VARCHAR" or not (typ == "INTEGER" or whole_cells(cells)):
                continue
            label = name if kind == "column" or len(header) == 1 else "%s.%s" % (name, plain)
            pairs.append((label, path, k))
            if kind == "column":
                break
    return pairs


def with_value(files, work, args, label, path, column, value, count, first_only=False):
    """The base call's arguments with one input at `value`: a scalar's value, or every cell of a
    column (in a copy of its file), with `first_only` its first cell only."""
    if path is None:
        return re.sub(r"(--scalar %s=)\S+" % re.escape(label), lambda m: m.group(1) + value, args)
    header, rows = csv_columns(files[path])
    copy = "stop_%d_%s" % (count, path)
    with open(os.path.join(work, copy), "w", encoding="utf-8") as f:
        f.write(",".join(header) + "\n")
        for k, r in enumerate(rows):
            r = list(r)
            if column < len(r) and r[column] != "" and (k == 0 or not first_only):
                r[column] = value
            f.write(",".join(r) + "\n")
    return " ".join(copy if w == path else w.replace("=" + path, "=" + copy) for w in words(args))


def business_stop_sweep(zfncall, library, root, report):
    """--stop-sweep on the business library: every base call of tests/business's zfncall sweep once
    per integer input (integer scalars, INTEGER columns, and DOUBLE columns and input-table columns
    whose base cells are whole numbers: the counts, periods and codes) at each of STOP_VALUES (every
    cell of the column), under `zfncall --timeout` and `--memory-limit` (ZFN_STOP_SWEEP_MEMORY,
    default 1G) in a process whose address space is bounded at 4 GiB beyond it. The business
    functions read no parameter table, so no reader's trace adds names. Verdicts: ok, refused,
    cancelled, late and busy (as the analytics sweep: a late call is called again alone, cancelled
    after STOP_SECONDS and after twice that, and stays late only when it is late then too), crash (ended by a signal), memory (its peak resident
    memory beyond the limit, or the process's own allocation failure: memory taken without the
    up-front check). ZFN_STOP_SWEEP_REPEAT=N repeats the rows of every input file of more than one
    row N times (the one-cell inputs stay one cell). Exit 1 on a late, crash or memory row."""
    from concurrent.futures import ThreadPoolExecutor as Pool
    files, sweep = read_sweep(os.path.join(root, BUSINESS_SWEEP))
    repeat = max(1, int(os.environ.get("ZFN_STOP_SWEEP_REPEAT", "1")))
    if repeat > 1:
        for name, text in files.items():
            lines = text.splitlines(keepends=True)
            if len(lines) > 2:
                files[name] = "".join(lines[:1] + lines[1:] * repeat)
    memory = os.environ.get("ZFN_STOP_SWEEP_MEMORY", "1G")
    limit_bytes = parse_size(memory)
    work, prober = start_prober(zfncall, library, files, "zfn-stop-doq-")
    prober.batches = None
    try:
        jobs = max(1, int(os.environ.get("ZFN_PROBE_JOBS", "2")))
        count = 0
        pairs = []
        for entry, args, runs in sweep:
            code, _, err, _, _ = stop_call(prober.argv(entry, args), work, limit_bytes + (4 << 30))
            if code != 0:
                print("base call fails: %s %s" % (entry, err.strip()[:200]))
                continue
            for label, path, column in business_pairs(zfncall, library, files, entry, args):
                # a column of several cells also with its first cell alone at the value (the
                # first cell of CONFIG or PARAM is a count or a code of its own)
                cells = 0 if path is None else sum(1 for r in csv_columns(files[path])[1]
                                                   if column < len(r) and r[column] != "")
                for first_only in (False, True) if cells > 1 else (False,):
                    for value in STOP_VALUES:
                        count += 1
                        call = prober.argv(entry, with_value(files, work, args, label, path, column, value, count,
                                                             first_only))
                        pairs.append((entry, label + ("[1]" if first_only else ""), value,
                                      call[:-2] + ["--timeout", str(STOP_SECONDS), "--memory-limit", memory] +
                                      call[-2:]))

        def one(pair, seconds=STOP_SECONDS):
            entry, label, value, argv = pair
            if seconds != STOP_SECONDS:
                argv = list(argv)
                argv[argv.index("--timeout") + 1] = str(seconds)
            code, out, err, took, peak = stop_call(argv, work, limit_bytes + (4 << 30))
            said = [l for l in err.strip().splitlines() if not TRACE_LINE.match(l)]
            message = (said or [""])[0]
            if code is not None and (code < 0 or code >= 128):
                verdict = "crash"
                message = "signal %d %s" % (-code if code < 0 else code - 128, message)
            elif "did not stop within" in err or (code != 0 and took > seconds + 1.0):
                # (a success may take longer: zfncall writes its outputs after the call)
                verdict = "late"
            elif peak > limit_bytes + (256 << 20) or "bad_alloc" in err or \
                    "std::bad_alloc" in out or "cannot allocate" in err.lower():
                verdict = "memory"
            elif code == 0:
                verdict = "ok"
            elif "cancel" in message.lower():
                verdict = "cancelled"
            else:
                verdict = "refused"
            return entry, "%s=%s" % (label, value), verdict, "%.2f" % took, "%d MiB %s" % (
                peak >> 20, message[:160].replace("\t", " "))

        with Pool(jobs) as pool:
            rows = list(pool.map(one, pairs))
        # a late call again alone, cancelled after STOP_SECONDS and after twice that (as the
        # analytics sweep): late beside the others only is the machine's load, "busy"
        for i, r in enumerate(rows):
            if r[2] == "late" and all(one(pairs[i], s)[2] != "late" for s in (STOP_SECONDS, 2 * STOP_SECONDS)):
                rows[i] = (r[0], r[1], "busy", r[3], r[4])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    finish_sweep(report, rows, ("late", "crash", "memory"),
                 "%d entries, %d (entry, parameter=value) pairs" % (len({r[0] for r in rows}), len(rows)))


def business_patterns(zfncall, library, root):
    """--patterns on the business library: every output of tests/business's sweep calls whose
    pattern describe shows as "1 or more columns" called with two columns (and, as the control, with
    one under the same names): a second column refused contradicts describe unless a note of
    data/notes.tsv on that output says so. Exit 1 on such a contradiction."""
    files, sweep = read_sweep(os.path.join(root, BUSINESS_SWEEP))
    noted = {(r[1], r[2]) for r in (l.rstrip("\n").split("\t") for l in
                                    open(os.path.join(root, "tools/zfncall/data/notes.tsv"), encoding="utf-8")
                                    if not l.startswith("#") and l.strip()) if r[0] == "zfndoq"}
    work, prober = start_prober(zfncall, library, files, "zfn-patterns-doq-")
    found, checked = [], 0
    try:
        for entry, args, runs in sweep:
            if not runs:
                continue
            out = describe_text(zfncall, library, entry)
            for m in re.finditer(r"\n  --out (\S+)\s+output table\n      \"([^\"]*)\+\": 1 or more columns (\w+)", out):
                table, kind = m.group(1), {"INTEGER": "INTEGER", "DOUBLE": "DOUBLE"}.get(m.group(3))
                if kind is None or re.search(r"(^| )--layout %s=" % re.escape(table), args):
                    continue
                base = [w for w in words(args)]
                one = prober.argv(entry, " ".join(base), probe=True)[:-2] + \
                    ["--layout", "%s=C1 %s" % (table, kind), "--out", table + "=-"]
                two = one[:-4] + ["--layout", "%s=C1 %s, C2 %s" % (table, kind, kind), "--out", table + "=-"]
                if not prober.run(one + ["--quiet"])[0]:
                    continue  # the output takes no such column: nothing to compare
                checked += 1
                ok, message, _, _ = prober.run(two + ["--quiet"])
                if not ok and (entry, table) not in noted:
                    found.append("%s %s: a second column is refused (%s), describe shows 1 or more columns" %
                                 (entry, table, message[:160]))
    finally:
        if prober.batches is not None:
            prober.batches.close()
        shutil.rmtree(work, ignore_errors=True)
    print("%d outputs of one or more columns called with two" % checked)
    for f in found:
        print(f)
    sys.exit(1 if found or not checked else 0)


SHOWN_REFUSALS_HEADER = """# The values describe shows as valid (an end of a range, a member of a set, the default) that the
# sweep case of the entry refuses with that one row added, and describe does not tell under the
# parameter (probe_parameters.py --shown-edges, which tests/tools keeps true: a value refused that is
# not here fails it, and so does a row here whose value now runs). Each is a claim still to be made
# true: by the code taking the value, or by describe showing the bound or condition that refuses it.
# Tab-separated: entry (a form "ENTRY@LABEL"), parameter, value, the refusal.
"""
# Refusals of the tables' shape or types (a value read for other tables than the case's)
DATA_SHAPE_REFUSAL = (r"Column size \d+ of table \S+ does not match expected size|Data types? of (input table|column) "
                      r"|is not a numeric column|XML Parsing error")
SHOWN_VALID = re.compile(r"(?:^|  )valid (\{[^}]*\}|[\[(][^\])]*[\])])")
SHOWN_DEFAULT = re.compile(r"(?:^|  )default (\S+)(?=  |$| \()")


def shown_header(line):
    """(name, type, valid, default, letters) of a parameter's header line as describe shows it ("  NAME
    Double  optional  valid [0,1]  default 0.5 (documented 1)"), None for a line of another kind or a
    parameter shown as not read; valid and default None where the line shows none; letters what the
    letters of its valid values stand for (", n the rows of DATA"), else ""."""
    fields = line.strip().split("  ")
    # (the type the function reads, "Double (documented Integer)")
    fields[1:2] = [fields[1].split(" (documented ")[0]] if len(fields) > 1 else []
    if len(fields) < 3 or fields[1] not in DOCUMENTED_COLUMN or "  not read" in line or "  never read" in line:
        return None
    valid, default = SHOWN_VALID.search(line), SHOWN_DEFAULT.search(line)
    letters = re.sub(r" \((documented [^)]*\)?|none documented)\)?$", "", line[valid.end():].split("  ")[0]) \
        if valid else ""
    return fields[0], fields[1], valid.group(1) if valid else None, \
        default.group(1) if default and not default.group(1).startswith("(") else None, letters


def shown_edges(kind, valid, default):
    """The values describe shows as valid that a call tries: both closed ends of a range in numbers (an
    end in letters, "[2,n]", is the call's data's and goes untried), every member of a set, the
    default; each as a row writes it."""
    out = []
    if valid and valid.startswith("{"):
        out += [x.strip() for x in valid[1:-1].split(",") if x.strip()]
    elif valid:
        lo, _, hi = valid[1:-1].partition(",")
        for end, closed in ((lo.strip(), valid[0] == "["), (hi.strip(), valid[-1] == "]")):
            try:
                x = float(end)
            except ValueError:
                continue
            # (an end near 2^31 is a bound of the type, which a call that loops to it would take hours to show)
            if closed and math.isfinite(x) and abs(x) < HUGE_END:
                out.append("%d" % x if kind == "Integer" and x == int(x) else repr(x) if kind == "Double" else end)
    if default is not None:
        d = default.rstrip(",;")
        if kind == "Integer" and re.fullmatch(r"-?\d+(\.0+)?", d):
            d = "%d" % float(d)
        elif kind == "Double":
            try:
                d = repr(float(d))
            except ValueError:
                d = None
        if d and d not in out:
            out.append(d)
    # (an Integer value that is no whole number, a Double one that is no number: no row gives it)
    if kind == "Integer":
        out = [v for v in out if re.fullmatch(r"-?\d+", v)]
    elif kind == "Double":
        out = [v for v in out if re.fullmatch(r"-?[0-9.]+(e-?[0-9]+)?", v)]
    return out


def worded_tries(t, work, uncalled, reads):
    """The calls of a bound in letters (`t` a try whose value is (type, valid, letters, the entry's
    header lines)): its closed ends as the call's values give them, the parameters it names at the
    case's rows or else at their defaults, the letters of the data ("n the rows of DATA") at the case's
    inputs; each parameter it names also gets its row at that value, so that the call shows the pair
    at its edge. Appends (entry, parameter, valid, why) to `uncalled` for a bound no call shows: an
    end the call's values cannot give, or one a 32-bit index sets (which would take hours to reach)."""
    entry, args, name, (kind, valid, letters, headers), column, _ = t
    params = [{"attributeName": h[0], "defaultValue": h[3] or ""} for h in headers.values()]
    # (a set of one value in letters, "{1-PERCENT_B-PERCENT_C}", is a range from it to it)
    text = "[%s,%s]" % (valid[1:-1], valid[1:-1]) if valid.startswith("{") else valid
    if valid.startswith("{") and "," in valid:
        uncalled.append((real(entry), name, valid, "a set of several values in letters"))
        return []
    worded = worded_range(text + letters, work, args, params, SHOWN_PHRASES)
    if worded is None:
        unset = [n for n in sorted(set(re.findall(r"[A-Z][A-Z0-9_]*[A-Z0-9]", valid)) - {"INF"})
                 if not call_value(args, params, n)]
        uncalled.append((real(entry), name, valid + letters, "%s has no default and the case gives it no row" %
                         " and ".join(unset) if unset else
                         "an end near 2^31, a bound of a 32-bit index, which a call would take hours to reach"
                         if re.search(r"21474836\d\d", letters) else "the call's inputs do not give its letters"))
        return []
    numeric = worded[0]
    if kind == "Integer":
        # (a bound of a count that is no whole number: the whole numbers inside it, "[0,9.6]" from 0 to 9)
        r = RANGE.fullmatch(numeric)
        if r and "INF" not in r.group(2) + r.group(3):
            lo, hi = float(r.group(2)), float(r.group(3))
            numeric = "%s%r,%r%s" % (r.group(1), float(math.ceil(lo)), float(math.floor(hi)), r.group(4))
            worded = (numeric, {(math.floor(at) if upper else math.ceil(at), upper): label
                                for (at, upper), label in worded[1].items()})
    values = shown_edges(kind, numeric, None)
    huge = [x for x in re.findall(r"-?[0-9.]+(?:e-?[0-9]+)?", worded[0]) if abs(float(x)) >= HUGE_END]
    if huge and not values:
        uncalled.append((real(entry), name, valid + letters, "its end %s is a bound of the 32-bit index" % huge[0]))
    if kind == "Integer" and not values and not huge:
        uncalled.append((real(entry), name, valid + letters, "its ends %s are no whole numbers" % worded[0]))
    beside = []
    for other in sorted(set(re.findall(r"[A-Z][A-Z0-9_]*[A-Z0-9]", valid)) - {"INF"}):
        h = headers.get(other)
        if h is None or call_value(args, [], other) or h[3] is None:
            continue
        at = shown_edges(h[1], None, h[3])
        if at:
            beside.append((other, at[0], reads.get((real(entry), other)) or DOCUMENTED_COLUMN[h[1]]))
    # (an end in numbers was called with the others: the ends in letters only)
    lettered = [at for (at, _), label in worded[1].items()]
    return [(entry, args, name, v, column, tuple(beside)) for v in values if float(v) in lettered]


def shown_edges_sweep(zfncall, library, root, report):
    """Every value describe shows as valid for a documented parameter of each entry of the sweep (both
    closed ends of every range, every member of every set, the default), in a call of the entry's sweep
    case with that one row added (the others at the sweep's values, as the case gives them), in the
    value column the function reads it from; and each closed end another parameter sets ("[0,ALPHA_MAX]")
    at that parameter's default, with its row too. A value refused where the case alone runs, and that
    describe does not tell (a note quoting the refusal, a code whose meaning names other tables, a
    parameter describe shows required there), is a claim the call contradicts: the exit code is 1 unless
    the file `report` lists exactly those (tab-separated: entry, parameter, value, message; ZFN_PROBE_WRITE=1
    writes it). The calls go through zfncall batch processes (one library load each)."""
    from described import described
    catalogue = load_catalogue(root)
    files, sweep = base_cases(root, catalogue)
    chosen = set(filter(None, os.environ.get("ZFN_PROBE_ENTRIES", "").split(",")))
    if chosen:
        mine = needed_producers(sweep, {e for e, _, _ in sweep if real(e) in chosen})
        sweep = [c for c in sweep if c[0] in mine]
    reads = {(r[1], r[2]): COLUMNS_BY_NAME.get(r[3]) for r in read_rows(os.path.join(root, "tools/zfncall/data/accepts.tsv"))
             if r[0] == "zfnkib" and r[4] == "reads"}
    texts = described(zfncall, library, [real(e) for e, _, _ in sweep])
    work, prober = start_prober(zfncall, library, files, "shown_edges_")
    try:
        # (a parameter a form of the entry fixes, with tables of its own for each value: ALGORITHM of the kept
        # models, FUNCTION_NAME of PSME, is tried in those forms, each value with the tables it reads)
        formed = {}
        for entry, _, _ in sweep:
            formed.setdefault(real(entry), set()).update(pinned(entry))
        tries = []
        for entry, args, runs in sweep:
            text = texts.get(real(entry)) or ""
            if not runs or "=@p:" not in args and "=@g:" not in args:
                continue
            block = text.split("\nParameters (rows of ", 1)[-1].split("\n\n", 1)[0] if "\nParameters (rows of " in text \
                else ""
            headers = {}
            for line in block.splitlines()[1:]:
                if not line.startswith("  ") or line.startswith("   "):
                    continue
                header = shown_header(line)
                if header is None or header[0].startswith("[") or header[0] in formed.get(real(entry), ()):
                    continue
                headers[header[0]] = header
            for name, kind, valid, default, letters in headers.values():
                column = reads.get((real(entry), name)) or DOCUMENTED_COLUMN[kind]
                for value in shown_edges(kind, valid, default):
                    tries.append((entry, args, name, value, column, ()))
                # a bound in letters: another parameter's ("[0,ALPHA_MAX]", "{1-PERCENT_B-PERCENT_C}"), or the
                # data's ("[2,n], n the rows of DATA"); its values are the call's, after the base calls
                if valid and re.search(r"[A-Za-z]", valid.replace("INF", "")) and kind in ("Integer", "Double"):
                    tries.append((entry, args, name, (kind, valid, letters, headers), column, None))
        # ZFN_PROBE_STRIDE=N: every N-th value only (a sanitized build, where each call takes several times longer)
        tries = tries[::max(1, int(os.environ.get("ZFN_PROBE_STRIDE", "1")))]
        # the sweep cases of the entries tried and those that write the files they read, in order: a case
        # that fails alone has no value of its own to try
        needed = needed_producers(sweep, {t[0] for t in tries})
        base = {}
        for entry, args, runs in sweep:
            if entry in needed:
                base[entry] = prober.run(prober.argv(entry, args))[0]
        tries = [t for t in tries if base.get(t[0])]
        # the bounds in letters with the call's values: each closed end, with a row of each parameter
        # that sets it at its default (where the case gives none), and the ones no call can show
        uncalled = []
        worded = [w for t in tries if t[5] is None for w in worded_tries(t, work, uncalled, reads)]
        tries = [t for t in tries if t[5] is not None] + worded
        jobs = int(os.environ.get("ZFN_PROBE_JOBS", "3"))

        def attempt(t):
            entry, args, name, value, column, beside = t
            ok, message, _, _ = prober.run(prober.argv(entry, args, list(beside) + [(name, value, column)]))
            return (entry, args, name, value + "".join(" with %s %s" % (b[0], b[1]) for b in beside), column), ok, \
                message
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            results = list(pool.map(attempt, tries))
    finally:
        if prober.batches is not None:
            prober.batches.close()
        shutil.rmtree(work, ignore_errors=True)
    # A refusal describe tells (a note of the description quotes the refusal's words, or the parameter's
    # notes name the value refused): the value's exception, set by the data or by another parameter, which
    # the header's bound or a note shows.
    def told(t, message):
        entry, _, name, value, _ = t
        text = texts.get(real(entry)) or ""
        lines = text.splitlines()
        notes = " ".join(l.strip() for l in lines if l.startswith("      "))
        words = message.split("]:", 1)[-1].strip().rstrip(".")
        if len(words) >= 12 and words[:40] in notes:
            return True
        # (a note's quote of the refusal with its names left out: "The search method ... does not support parameter")
        for quoted in [q for l in lines if l.startswith("      ") for q in re.findall(r'"([^"]{12,})"', l)]:
            if "..." in quoted and re.search(".*".join(re.escape(part.strip()) for part in quoted.split("...")), words):
                return True
        # (the value reads a parameter describe shows required there: "LEARNING_RATE  Double  required  if
        # TRAINING_STYLE in {1}"; the call runs once that row is given)
        wanted = missing_parameter(message)
        if wanted and any(l.startswith("  %s  " % wanted) and re.search(r"  required\b|Required with", l)
                          for l in lines):
            return True
        at = next((k for k, l in enumerate(lines) if l.startswith("  %s  " % name)), None)
        if at is None:
            return False
        # (a code whose meaning says the tables it reads, "1 the model is its PMML", "0 when it does not", refused
        # for the case's tables, which are another code's: the data the value admits is another)
        code_line = next((l for l in itertools.takewhile(lambda l: l.startswith("      "), lines[at + 1:])
                          if l.strip().startswith("Codes: ")), "") + " " + lines[at + 1]
        if re.search(DATA_SHAPE_REFUSAL, words) and re.search(r"(^|[:;,] )%s\b" % re.escape(value),
                                                               code_line.strip().replace("Codes: ", "")):
            return True
        under = " ".join(l.strip() for l in itertools.takewhile(lambda l: l.startswith("      "), lines[at + 1:]))
        return re.search(r"\b%s\b[^.]*\brefused" % re.escape(value), under) is not None
    timeouts = [t for t, ok, message in results if not ok and message == "timeout"]
    refused = [(t, message) for t, ok, message in results if not ok and message != "timeout" and not told(t, message)]
    explained = [(t, message) for t, ok, message in results if not ok and message != "timeout" and told(t, message)]
    parameters = {(t[0], t[2]) for t in tries}
    tries = [(t[0], t[1], t[2], t[3] + "".join(" with %s %s" % (b[0], b[1]) for b in t[5]), t[4]) for t in tries]
    found = {(t[0], t[2], t[3]): message.replace("\t", " ") for t, message in refused}
    if os.environ.get("ZFN_PROBE_WRITE") == "1":
        with open(report, "w", encoding="utf-8") as f:
            f.write(SHOWN_REFUSALS_HEADER)
            for key in sorted(found):
                f.write("\t".join(key) + "\t" + found[key] + "\n")
    print("%d entries, %d parameters, %d values tried (%d at a bound in letters, with the parameters it names at their "
          "defaults and the data's at the case's inputs); %d refused, %d of them told by describe's notes; %d "
          "timeouts; %d sweep cases that fail alone (not tried)" % (
              len({t[0] for t in tries}), len(parameters), len(tries), len(worded), len(refused) + len(explained),
              len(explained),
              len(timeouts), sum(1 for ok in base.values() if not ok)))
    for (entry, _, name, value, _) in timeouts:
        print("timeout: %s %s %s" % (entry, name, value))
    for entry, name, valid, why in uncalled:
        print("not called: %s %s %s: %s" % (entry, name, valid, why))
    # ZFN_PROBE_TOLD=1: also the refusals describe tells (a note, not the header, for most)
    for (entry, _, name, value, _), message in explained if os.environ.get("ZFN_PROBE_TOLD") == "1" else ():
        print("told: %s %s %s: %s" % (entry, name, value, message[:200]))
    for entry in sorted(e for e, ok in base.items() if not ok):
        print("fails alone: %s" % entry)
    if os.environ.get("ZFN_PROBE_WRITE") == "1":
        sys.exit(0)
    want = {tuple(r[:3]) for r in read_rows(report)} & {(t[0], t[2], t[3]) for t in tries}
    for key in sorted(set(found) - want):
        print("refused, not in %s: %s: %s" % (report, " ".join(key), found[key][:300]))
    for key in sorted(want - set(found)):
        print("no longer refused without a word (its row in %s goes): %s" % (report, " ".join(key)))
    sys.exit(0 if set(found) == want else 1)


def read_rows(path):
    rows = []
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            f = line.split("\t")
            rows.append(tuple(f + [""] * (6 - len(f))))
    return sorted(rows)


def main():
    argv = sys.argv[1:]
    shard = None
    if len(argv) == 7 and argv[5] == "--shard" and re.fullmatch(r"[0-9]+/[0-9]+", argv[6]):
        shard = tuple(int(x) for x in argv[6].split("/"))
        argv = argv[:5]
    if len(argv) == 5 and argv[3] == "--stop-sweep" and "zfndoq" in os.path.basename(argv[1]):
        business_stop_sweep(*[os.path.abspath(a) for i, a in enumerate(argv) if i != 3])
    if len(argv) == 5 and argv[3] == "--stop-sweep":
        stop_sweep(*[os.path.abspath(a) for i, a in enumerate(argv) if i != 3])
    if len(argv) == 5 and argv[3] == "--shown-edges":
        shown_edges_sweep(*[os.path.abspath(a) for i, a in enumerate(argv) if i != 3])
    if len(argv) == 4 and argv[3] == "--patterns":
        business_patterns(*[os.path.abspath(a) for a in argv[:3]])
    if len(argv) != 5 or argv[3] not in ("--write", "--check", "--check-rows") or \
            (shard is not None and (argv[3] == "--write" or not 1 <= shard[0] <= shard[1])):
        sys.exit(__doc__)
    zfncall, library, root, mode, path = [os.path.abspath(a) if i != 3 else a for i, a in enumerate(argv)]
    # (the business library's rows are probe_business.py's)
    others = [r for r in read_rows(path) if r[0] != "zfnkib"]
    listed = [r for r in read_rows(path) if r[0] == "zfnkib"]
    mine = None
    # ZFN_PROBE_SKIP=A,B: not these entries (a run beside this one checks them whole)
    skipped = set(filter(None, os.environ.get("ZFN_PROBE_SKIP", "").split(",")))
    if skipped and mode == "--write":
        sys.exit("ZFN_PROBE_SKIP: --write writes the rows of every entry")
    if shard is not None or skipped:
        catalogue = load_catalogue(root)
        sweep = [c for c in base_cases(root, catalogue)[1] if real(c[0]) not in skipped]  # with their forms
        left = [r for r in listed if r[1] not in skipped]
        # (the quick check calls an entry's rows alone: its base call and trace weigh as much as
        # about eight of them, a form's, which makes a state or trains for it, about sixteen,
        # measured part by part under the sanitizers)
        base, form = (8, 16) if mode == "--check-rows" else (1, 1)
        mine = shard_entries(sweep, left, shard, base, form) if shard is not None else \
            {c[0] for c in sweep} | {r[1] for r in left}
        listed = [r for r in listed if r[1] in mine]
    # ZFN_PROBE_ENTRIES=A,B: only these entries (with the base calls that write their files)
    chosen = set(filter(None, os.environ.get("ZFN_PROBE_ENTRIES", "").split(",")))
    if chosen and mode != "--write":
        mine = chosen if mine is None else mine & chosen
        listed = [r for r in listed if r[1] in mine]
    only = set(listed) if mode == "--check-rows" else None
    rows = probe(zfncall, library, root, only, mine)
    if mode == "--write":
        with open(path, "w", encoding="utf-8") as f:
            f.write(HEADER)
            for r in sorted(list(rows) + others):
                f.write("\t".join(r).rstrip("\t") + "\n")
        print("%d rows" % len(rows))
        return
    # Refusal messages may differ in their details (time stamps, numbers): the verdicts count.
    key = lambda r: r[:5]
    found, want = {key(r) for r in rows}, {key(r) for r in listed}
    if mode == "--check-rows":
        # The quick check calls only what shows the file's rows: each must still be so.
        found = {r for r in found if r in want}
    exit_with_differences(found, want, path)


def exit_with_differences(found, want, path):
    """Prints the rows the calls found that the data file `path` lacks and those it holds that the
    calls no longer show; exits 1 where there are any."""
    for r in sorted(found - want):
        print("not in %s: %s" % (path, "\t".join(r)))
    for r in sorted(want - found):
        print("no longer so: %s" % "\t".join(r))
    sys.exit(0 if found == want else 1)


if __name__ == "__main__":
    main()
