"""Helpers of the fixture generators that ask R: run an R snippet and read the
values it emits ("@name v1 v2 ..." lines, NA read as NaN), and write C++
arrays (NaN as NAN)."""
import subprocess

import numpy as np

# R function emit(name, values): one "@name" line with 17 significant digits.
R_EMIT = ('emit <- function(k, v) cat("@", k, " ", paste(sprintf("%.17g", as.numeric(v)), collapse=" "), "\\n",'
          ' sep="")\n')


def r_run(code):
    res = subprocess.run(["Rscript", "--vanilla", "-e", code], capture_output=True, text=True, check=True)
    vals = {}
    for line in res.stdout.splitlines():
        parts = line.split()
        if parts and parts[0].startswith("@"):
            vals[parts[0][1:]] = np.array([np.nan if v == "NA" else float(v) for v in parts[1:]])
    return vals


def r_version(*packages):
    code = 'cat(R.version.string%s)' % "".join(
        ', "%s", as.character(packageVersion("%s"))' % (p, p) for p in packages)
    return subprocess.run(["Rscript", "--vanilla", "-e", code], capture_output=True, text=True,
                          check=True).stdout.strip()


def c_array(name, vals, typ="double"):
    vals = np.asarray(vals, dtype=float).ravel()
    body = ", ".join((repr(float(v)) if np.isfinite(v) else "NAN") if typ == "double" else str(int(v)) for v in vals)
    return "static const %s %s[] = {%s};" % (typ, name, body)
