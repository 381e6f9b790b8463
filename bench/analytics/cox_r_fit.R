# Peer of analytics_glm_bench cox: R survival::coxph(ties = "efron") on the
# rows the benchmark wrote (column-major doubles X, then times, then status).
# Prints "fit seconds S" for the fit. Arguments: data file, rows, columns.
suppressMessages(library(survival))
a <- commandArgs(trailingOnly = TRUE)
n <- as.integer(a[2]); p <- as.integer(a[3])
raw <- readBin(a[1], "double", n = n * p + 2 * n)
X <- matrix(raw[1:(n * p)], nrow = n)
tm <- raw[n * p + (1:n)]
st <- raw[n * p + n + (1:n)]
t0 <- proc.time()[["elapsed"]]
f <- coxph(Surv(tm, st) ~ X, ties = "efron")
dt <- proc.time()[["elapsed"]] - t0
cat(sprintf("survival %s coxph (efron): %d iterations, loglik %.6f\n", as.character(packageVersion("survival")),
            f$iter, f$loglik[2]))
cat(sprintf("fit seconds %.6f\n", dt))
