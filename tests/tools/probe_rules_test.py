#!/usr/bin/python3
"""The rules by which tools/zfncall/probe_parameters.py turns calls into describe's claims, on
outcomes given here (no call is made):

  probe_rules_test.py

- "as X" (a value taken beside the valid ones is taken as the valid value X) is written only where
  every input shows it, at least two: the value gives X's outputs and no other valid value's, the
  valid values give different outputs there, and for a double a value between it and X gives
  other outputs than X's. One input alone supports no claim, nor outputs the input cannot tell
  apart: EXIT_THRESHOLD 0 of a clustering that settles before its threshold matters gives the
  outputs of 1e-6, and of 5e-7 too.
- Names a function makes of each column of an input table ("HUMIDITY_BIN_",
  "OUTLOOKDerived_BIN_", ...) are listed as the template "[column name]_BIN_", never as the
  columns of one sample table; names made of some columns only stay as they are.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "zfncall"))
from probe_parameters import column_templates, taken_as_claim  # noqa: E402


# the value between -0.01 and 0.1 that the rule calls, as the probe writes it
MID = repr((-0.01 + 0.1) / 2)


def outcomes(*inputs):
    """given(k, v) over a list of {value text: outputs} per input (a value missing: refused)."""
    return lambda k, v: inputs[k].get(v)


def main():
    failures = []
    # (what, value, candidates, outcomes per input, continuous, expected claim)
    cases = [
        ("a clustering that settles: 0, 5e-7 and 1e-6 alike on both inputs", "0.0", ["1e-6", "1.0"],
         [{"0.0": "A", "1e-6": "A", "5e-07": "A", "1.0": "B"}, {"0.0": "C", "1e-6": "C", "5e-07": "C", "1.0": "D"}],
         True, ""),
        ("one input alone, however it tells the values apart", "0.0", ["1e-6", "1.0"],
         [{"0.0": "A", "1e-6": "A", "5e-07": "E", "1.0": "B"}], True, ""),
        ("a mapping both inputs show, the value between telling X apart", "-0.01", ["0.1", "0.5"],
         [{"-0.01": "A", "0.1": "A", MID: "E", "0.5": "B"}, {"-0.01": "C", "0.1": "C", MID: "F", "0.5": "D"}],
         True, "as 0.1"),
        ("the inputs disagree on X", "7", ["1", "2", "3"],
         [{"7": "A", "1": "B", "2": "A", "3": "C"}, {"7": "D", "1": "D", "2": "E", "3": "F"}], False, ""),
        ("a code both inputs map to 2", "7", ["1", "2", "3"],
         [{"7": "A", "1": "B", "2": "A", "3": "C"}, {"7": "D", "1": "E", "2": "D", "3": "F"}], False, "as 2"),
        ("two valid values alike: the data cannot tell which", "7", ["1", "2", "3"],
         [{"7": "A", "1": "A", "2": "A", "3": "C"}, {"7": "D", "1": "E", "2": "D", "3": "F"}], False, ""),
        ("one candidate only: nothing tells the valid values apart", "-2", ["-1"],
         [{"-2": "A", "-1": "A"}, {"-2": "B", "-1": "B"}], False, ""),
        ("the value refused on the second input", "7", ["1", "2"],
         [{"7": "A", "1": "B", "2": "A"}, {"1": "E", "2": "D"}], False, ""),
    ]
    for what, value, candidates, inputs, continuous, want in cases:
        got = taken_as_claim(value, candidates, outcomes(*inputs), len(inputs), continuous)
        if got != want:
            failures.append("as X, %s: %r, expected %r" % (what, got, want))

    golf = ["ID", "OUTLOOK", "TEMP", "HUMIDITY", "WINDY", "CLASS"]
    traced = {name: {1} for name in ("ID_BIN_", "OUTLOOKDerived_BIN_", "TEMP_BIN_", "HUMIDITY_BIN_", "WINDY_BIN_",
                                     "CLASSDerived_BIN_", "MAX_DEPTH")}
    got = column_templates(traced, [golf])
    if sorted(got) != ["MAX_DEPTH", "[column name]_BIN_"]:
        failures.append("a name for every column of the data: %s" % sorted(got))
    # (a ratings table's USER and ITEM: names of two of its three columns are the function's own)
    ratings = {"USER_CATEGORY_COL": {1}, "ITEM_CATEGORY_COL": {1}}
    got = column_templates(ratings, [["USER", "ITEM", "RATING"]])
    if sorted(got) != ["ITEM_CATEGORY_COL", "USER_CATEGORY_COL"]:
        failures.append("names of some columns only: %s" % sorted(got))

    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
