#!/usr/bin/python3
"""The hand-offs of tools/zfncall/data/pairs.tsv through zfncall, under the producer's names:

  table_pairs_test.py SOURCE_ROOT ZFNCALL LIBRARY

ALS_ANY's MODEL_MAP output goes to ALSPREDICT_ANY as `--in MODEL_MAP=` and predicts what
`--in MODEL=` predicts; DISTRFIT_ANY's NORMAL fit goes to DISTRPROB_ANY as
`--in DISTRIBUTION_PARAMETERS=` and to DISTRQUANTILE_ANY as `--in DISTRIBUTION_PARAMETER=`,
checked against scipy's normal distribution with the sample mean and standard deviation
(ddof 0: the maximum-likelihood fit, numpy); describe names the producer of each paired input.
"""
import csv
import os
import subprocess
import sys
import tempfile

try:
    import numpy
    from scipy import stats
except ImportError:  # an interpreter without Debian's numpy and scipy: run again under Debian's
    if os.path.realpath(sys.executable) == os.path.realpath("/usr/bin/python3"):
        raise
    os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)


def call(zfncall, library, *args):
    r = subprocess.run([zfncall, "call", library] + list(args), capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("zfncall call %s failed: %s" % (" ".join(args), r.stderr))


def rows(path):
    with open(path, encoding="utf-8") as f:
        return list(csv.reader(f))[1:]


def main():
    root, zfncall, library = sys.argv[1:4]
    examples = os.path.join(root, "examples")
    failures = []
    with tempfile.TemporaryDirectory() as out:
        o = lambda name: os.path.join(out, name)
        rec = os.path.join(examples, "recommender")
        call(zfncall, library, "ALS_ANY", "--in", "DATA=" + os.path.join(rec, "ratings.csv"),
             "--in", "PARAMETERS=" + os.path.join(rec, "params_als.csv"), "--out", "MODEL_METADATA=" + o("meta.csv"),
             "--out", "MODEL_MAP=" + o("map.csv"), "--out", "MODEL_FACTORS=" + o("factors.csv"))
        model = ["--in", "DATA=" + os.path.join(rec, "pairs.csv"), "--in", "MODEL_METADATA=" + o("meta.csv"),
                 "--in", "MODEL_FACTORS=" + o("factors.csv"),
                 "--in", "PARAMETERS=" + os.path.join(rec, "params_als_predict.csv")]
        call(zfncall, library, "ALSPREDICT_ANY", *model, "--in", "MODEL=" + o("map.csv"), "--out",
             "RESULT=" + o("by_model.csv"))
        call(zfncall, library, "ALSPREDICT_ANY", *model, "--in", "MODEL_MAP=" + o("map.csv"), "--out",
             "RESULT=" + o("by_map.csv"))
        if rows(o("by_model.csv")) != rows(o("by_map.csv")) or len(rows(o("by_map.csv"))) < 2:
            failures.append("ALSPREDICT_ANY: --in MODEL_MAP predicts otherwise than --in MODEL")

        sample = os.path.join(examples, "distributions", "repair_hours.csv")
        with open(o("fit_params.csv"), "w", encoding="utf-8") as f:
            f.write("NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nDISTRIBUTIONNAME,,,NORMAL\n")
        call(zfncall, library, "DISTRFIT_ANY", "--in", "DATA=" + sample, "--in", "PARAMETERS=" + o("fit_params.csv"),
             "--out", "RESULT=" + o("fit.csv"), "--out", "STATISTICS=" + o("fit_stats.csv"))
        x = numpy.array([float(r[0]) for r in rows(sample)])
        normal = stats.norm(x.mean(), x.std(ddof=0))
        with open(o("none.csv"), "w", encoding="utf-8") as f:
            f.write("NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n")
        # entry, the name it gets the fit under, its DATA column and values, scipy's function, tolerance
        # (the library's normal CDF agrees with scipy's to about 1e-7)
        cases = (("DISTRPROB_ANY", "DISTRIBUTION_PARAMETERS", "X", (2.5, 8.0, 14.25), normal.cdf, 1e-6),
                 ("DISTRQUANTILE_ANY", "DISTRIBUTION_PARAMETER", "P", (0.1, 0.5, 0.975), normal.ppf, 1e-8))
        for fn, alias, column, values, peer, tolerance in cases:
            with open(o("data.csv"), "w", encoding="utf-8") as f:
                f.write(column + ":DOUBLE\n" + "".join("%r\n" % v for v in values))
            call(zfncall, library, fn, "--in", "DATA=" + o("data.csv"), "--in", alias + "=" + o("fit.csv"),
                 "--in", "PARAMETERS=" + o("none.csv"), "--out", "RESULT=" + o("result.csv"))
            result = rows(o("result.csv"))
            if len(result) != len(values):
                failures.append("%s: %d rows for %d values" % (fn, len(result), len(values)))
            for r in result:
                if abs(float(r[1]) - peer(float(r[0]))) > tolerance:
                    failures.append("%s: %s gives %s, scipy %r" % (fn, r[0], r[1], peer(float(r[0]))))

    for fn, text in (("ALSPREDICT_ANY", "MODEL: the MODEL_MAP output of ALS_ANY"),
                     ("DISTRPROB_ANY", "DISTRIBUTION_PARAMETER: the RESULT output of DISTRFIT"),
                     ("DISTRQUANTILE_ANY", "DISTRIBUTION_PARAMETERS: the RESULT output of DISTRFIT")):
        r = subprocess.run([zfncall, "describe", library, fn], capture_output=True, text=True)
        if text not in r.stdout:
            failures.append("describe %s does not say \"%s\"" % (fn, text))
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
