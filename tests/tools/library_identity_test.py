#!/usr/bin/python3
"""zfncall knows a plug-in by what it reports, not by its file's name:

  library_identity_test.py SOURCE_ROOT ZFNCALL KIB DOQ WRAPPER OTHER

Each plug-in (the analytics, business and planning-wrapper libraries) is copied under another
name, linked under a versioned one and copied again under a name of another library. describe of
every entry (of the analytics library's 381 a sample: every tenth, and those zfncall's data fill
most) of the copy, the link and the other-named copy is describe of the original (its path
aside): the same notes, codes, defaults and output layouts. A k-means call of the analytics
copies (whose CENTER_POINTS takes its layout from zfncall's data) and a moving average of the
business copies give the original's outputs. A plug-in zfncall does not know (OTHER) is named as
such in one line of its describe.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "zfncall"))
from described import described as described_texts  # noqa: E402


# Entries of the analytics library whose describe or call zfncall's data change: notes, codes,
# defaults, required parameters, taken columns and output layouts.
SAMPLED = {"KMEANS", "NBCTRAIN_ANY", "WHITENOISETEST_ANY", "KNN_ANY", "PCA", "HCAGGLOMERATE", "SVMTRAIN_ANY",
           "CONDITIONINDEX", "LOGISTICREGRESSION_ANY", "HGBT_ANY", "SAMPLING"}


def run(zfncall, *args):
    return subprocess.run([zfncall, *args], capture_output=True, text=True)


def entries(zfncall, library):
    listed = run(zfncall, "list", library)
    return [l.split()[1] for l in listed.stdout.splitlines() if re.match(r"\d+\s+\S+\s+\d+\s+\d+$", l)]


def main():
    root, zfncall, kib, doq, wrapper, other = sys.argv[1:7]
    failures = []
    work = tempfile.mkdtemp(prefix="zfncall-identity-")
    try:
        names = {}
        for library, alias in ((kib, "kib.so"), (doq, "doq.so"), (wrapper, "planning.so")):
            copy = os.path.join(work, alias)
            shutil.copy(library, copy)
            link = os.path.join(work, os.path.basename(library) + ".1")
            os.symlink(os.path.abspath(library), link)
            # a copy under the name of another of the libraries
            swapped = os.path.join(work, "swapped", os.path.basename(kib if library != kib else doq))
            os.makedirs(os.path.dirname(swapped), exist_ok=True)
            if os.path.exists(swapped):
                os.remove(swapped)
            shutil.copy(library, swapped)
            names[library] = [copy, link]
            listed = entries(zfncall, library)
            if not listed:
                failures.append("%s: no entries listed" % library)
            # of a large catalogue every tenth entry, and those whose describe zfncall's data fill most
            if len(listed) > 100:
                listed = [e for k, e in enumerate(listed) if k % 10 == 0 or e in SAMPLED]
            originals = described_texts(zfncall, library, listed)
            shown_by = {other_name: described_texts(zfncall, other_name, listed) for other_name in (copy, link, swapped)}
            for entry in listed:
                original = originals[entry]
                for other_name in (copy, link, swapped):
                    shown = shown_by[other_name][entry]
                    if shown is None or shown.replace(other_name, library) != original:
                        failures.append("%s %s: describe of %s differs from the original's" %
                                        (os.path.basename(library), entry, other_name))
                        break
                else:
                    continue
                break  # one entry named per library is enough
            os.remove(swapped)
        # calls whose outputs take their layouts from zfncall's data
        kmeans = os.path.join(root, "examples", "kmeans")
        tables = os.path.join(root, "examples", "business", "tables")
        calls = [
            (kib, ["KMEANS", "--in", "DATA=" + os.path.join(kmeans, "group1.csv"), "--in",
                   "PARAMETERS=" + os.path.join(kmeans, "params_group1.csv"), "--print-all"]),
            (doq, ["MOVINGAVERAGEANDSUM"] + [
                "--in=%s=%s" % (n, os.path.join(tables, f)) for n, f in (
                    ("ORIGINAL", "sales.csv"), ("AVERAGESTYLE", "style_trailing.csv"),
                    ("AVERAGEMETHOD", "method_repeat.csv"), ("PRIME", "prime.csv"),
                    ("AVERAGEPERIODS", "periods3.csv"), ("WEIGHTINGS", "weights.csv"))]),
        ]
        for library, args in calls:
            original = run(zfncall, "call", library, *args)
            if original.returncode != 0:
                failures.append("%s %s: the original's call failed: %s" % (library, args[0], original.stderr))
                continue
            for other_name in names[library]:
                r = run(zfncall, "call", other_name, *args)
                if (r.returncode, r.stdout, r.stderr) != (0, original.stdout, original.stderr):
                    failures.append("%s %s through %s: exit %d, %s" % (os.path.basename(library), args[0], other_name,
                                                                      r.returncode, r.stderr.strip()))
        # a plug-in zfncall does not know: named so, in one line
        listed = entries(zfncall, other)
        d = run(zfncall, "describe", other, listed[0]) if listed else None
        said = [l for l in (d.stdout.splitlines() if d else []) if "a plug-in zfncall does not know" in l]
        if len(said) != 1:
            failures.append("%s: describe does not say in one line that zfncall does not know it:\n%s" %
                            (other, d.stdout if d else "(no entries)"))
        for library in (kib, doq, wrapper):
            d = run(zfncall, "describe", library, entries(zfncall, library)[0])
            if "a plug-in zfncall does not know" in d.stdout:
                failures.append("%s: describe calls it unknown" % library)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
