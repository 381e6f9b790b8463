#!/usr/bin/python3
"""Every documented code of the coded parameters of tools/zfncall/data/codes.tsv has a meaning,
and describe shows it:

  describe_codes_test.py SOURCE_ROOT ZFNCALL LIBRARY

For every catalogue entry that documents one of the coded parameters: a row of codes.tsv whose
functions match the entry covers the parameter, each value of its documented set ("{0,1,2}")
has a meaning, and `zfncall describe` of the entry prints every meaning of the parameter. Each
row of codes.tsv matches at least one entry that documents its parameter. A note (code "-")
matches at least one entry the library builds, and describe of every such entry prints it.
"""
import json
import os
import re
import subprocess
import sys

# The parameters whose codes describe explains; those of ONLY_IN of the entries it names only.
CODED = {"HIDDEN_LAYER_ACTIVE_FUNC", "OUTPUT_LAYER_ACTIVE_FUNC", "WEIGHT_INIT", "KERNEL_TYPE", "DISTANCE_LEVEL",
         "INIT_TYPE", "INIT_MODE", "TYPE", "CLUSTER_METHOD", "DISTANCE_FUNC", "REGULARIZATION_TYPE", "TRAINING_STYLE",
         "METHOD"}
ONLY_IN = {"TYPE": r"SVMTRAIN.*", "METHOD": r"LOGISTICREGRESSION(_ANY|__OVERLOAD_2_3)?"}
NOTE = "-"


def main():
    root, zfncall, library = sys.argv[1:4]
    rows, notes = [], []
    with open(os.path.join(root, "tools", "zfncall", "data", "codes.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                row = line.split("\t")
                (notes if row[3] == NOTE else rows).append(row)
    catalogue = json.load(open(os.path.join(root, "analytics", "catalogue", "kib_catalogue.json"), encoding="utf-8"))
    failures, used, described = [], set(), 0
    shown_by = {}

    def describe(name):
        """describe's output of an entry, None for an entry the library does not build; one
        call per entry (each starts zfncall and loads the library)."""
        if name not in shown_by:
            r = subprocess.run([zfncall, "describe", library, name], capture_output=True, text=True)
            shown_by[name] = r.stdout if r.returncode == 0 else None
        return shown_by[name]

    for entry in catalogue:
        name = entry["name"]
        for p in (entry.get("doc") or {}).get("parameters") or []:
            parameter = p.get("attributeName", "")
            if parameter not in CODED or not re.fullmatch(ONLY_IN.get(parameter, ".*"), name):
                continue
            mine = [r for r in rows if r[0] == "zfnkib" and r[2] == parameter and re.fullmatch(r[1], name)]
            used.update(id(r) for r in mine)
            if not mine:
                failures.append("%s %s: no meanings in codes.tsv" % (name, parameter))
                continue
            codes = {r[3] for r in mine}
            m = re.fullmatch(r"\{(.*)\}", (p.get("validValues") or "").strip())
            for value in (v.strip() for v in m.group(1).split(",")) if m else []:
                if value not in codes:
                    failures.append("%s %s: documented code %s has no meaning" % (name, parameter, value))
            out = describe(name)
            if out is None:
                continue  # an entry the library does not build
            described += 1
            text = " ".join(out.split())
            for row in mine:
                if "%s %s" % (row[3], " ".join(row[4].split())) not in text:
                    failures.append("%s %s: describe does not show code %s" % (name, parameter, row[3]))
    for r in rows:
        if id(r) not in used:
            failures.append("codes.tsv: %s %s %s matches no entry that documents it" % (r[1], r[2], r[3]))
    for note in notes:
        shown = 0
        for entry in catalogue:
            if note[0] != "zfnkib" or not re.fullmatch(note[1], entry["name"]):
                continue
            out = describe(entry["name"])
            if out is None:
                continue
            shown += 1
            if " ".join(note[4].split()) not in " ".join(out.split()):
                failures.append("%s: describe does not show the note on %s" % (entry["name"], note[2]))
        if not shown:
            failures.append("codes.tsv: the note on %s of %s matches no entry" % (note[2], note[1]))
    print("%d entries described" % described)
    for f in failures:
        print(f)
    sys.exit(1 if failures or described < 20 else 0)


if __name__ == "__main__":
    main()
