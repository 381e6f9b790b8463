# ranger's training on the data file of analytics_forest_bench: TREES trees,
# mtry 4, max.depth DEPTH, num.threads THREADS, classification, no importance.
# The settings that match RANDOMFORESTTRAIN's are spelled out: bootstrap with
# replacement of as many rows as the data has (SAMPLE_FRACTION 1), nodes of
# one row not split (NODE_SIZE 1), Gini splits, out-of-bag error computed
# (CALCULATE_OOB 1) and the forest kept (ours writes its model table).
# Arguments: FILE ROWS COLS THREADS TREES DEPTH. Prints "rf-train: <ms> ms".
suppressPackageStartupMessages(library(ranger))
a <- commandArgs(trailingOnly = TRUE)
n <- as.integer(a[2]); p <- as.integer(a[3])
raw <- readBin(a[1], "double", n * (p + 1))
X <- matrix(raw[1:(n * p)], nrow = n, byrow = TRUE)
colnames(X) <- paste0("X", seq_len(p) - 1)
y <- factor(raw[(n * p + 1):(n * (p + 1))])
t <- system.time(ranger(x = X, y = y, num.trees = as.integer(a[5]), mtry = 4, max.depth = as.integer(a[6]),
                        replace = TRUE, sample.fraction = 1, min.node.size = 1, splitrule = "gini",
                        importance = "none", oob.error = TRUE, write.forest = TRUE, save.memory = FALSE,
                        num.threads = as.integer(a[4]), seed = 1, classification = TRUE, verbose = FALSE))
cat(sprintf("rf-train: %.1f ms\n", 1000 * t[["elapsed"]]))
