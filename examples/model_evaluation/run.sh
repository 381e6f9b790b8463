#!/usr/bin/env bash
# Scoring classifiers and comparing regressions through the command-line
# host: the AUC and ROC points of one scored table (checked against
# scikit-learn when it is installed), the pooled AUC of three classes, a
# confusion matrix with its classification report, and three regression
# candidates (linear regression, a CART tree and boosted trees) trained on
# one partition.
# Argument: the build folder (default: build).
#   examples/model_evaluation/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Area and ROC points (with thresholds) of 40 scored rows, "yes" positive.
run ROC_AUC_ANY --in DATA=scores.csv --in PARAMETERS=params_auc.csv --out AUC="$OUT/auc.csv" --out ROC="$OUT/roc.csv"
cat "$OUT/auc.csv"
head -5 "$OUT/roc.csv"
if /usr/bin/python3 -c 'import sklearn' 2>/dev/null; then
  /usr/bin/python3 - scores.csv "$OUT/auc.csv" "$OUT/roc.csv" <<'PY'
import sys
import numpy as np
from sklearn.metrics import roc_auc_score, roc_curve
d = np.genfromtxt(sys.argv[1], delimiter=",", skip_header=1, dtype=None, encoding=None)
y = np.array([r[1] == "yes" for r in d], dtype=int)
p = np.array([r[2] for r in d])
auc = float(open(sys.argv[2]).read().splitlines()[1].split(",")[1])
roc = np.genfromtxt(sys.argv[3], delimiter=",", skip_header=1)
fpr, tpr, _ = roc_curve(y, p, drop_intermediate=False)
print("AUC %.15f, scikit-learn %.15f" % (auc, roc_auc_score(y, p)))
assert abs(auc - roc_auc_score(y, p)) < 1e-12
assert np.allclose(roc[:, 1], fpr) and np.allclose(roc[:, 2], tpr)
PY
fi
# Three classes: one probability row per (ID, class), pooled one-versus-rest.
run MULTICLASS_AUC_ANY --in DATA1=animals.csv --in DATA2=animal_probabilities.csv --in PARAMETERS=params_none.csv \
    --out AUC="$OUT/auc3.csv" --out ROC="$OUT/roc3.csv"
cat "$OUT/auc3.csv"
# Confusion matrix (one row per pair of classes) and the report.
run CONFUSIONMATRIX_ANY --in DATA=predictions.csv --in PARAMETERS=params_none.csv \
    --out CONFUSION_MATRIX="$OUT/cm.csv" --out CLASSIFICATION_REPORT="$OUT/report.csv"
cat "$OUT/cm.csv" "$OUT/report.csv"
# Three candidates on one 70 / 30 partition (seed 7): statistics per candidate.
run MODEL_COMPARISON_REGRESSION_ANY --in DATA=houses.csv --in CONFIG=config.csv --in PARAMETERS=params_comparison.csv \
    --out MODEL="$OUT/models.csv" --out PREDICT="$OUT/predict.csv" --out TRAINING_STATISTICS="$OUT/train.csv" \
    --out TESTING_STATISTICS="$OUT/test.csv" --out PARTITION="$OUT/partition.csv" --out MESSAGE="$OUT/message.csv"
cat "$OUT/test.csv"
test "$(grep -c '^linear,' "$OUT/test.csv")" = 5
test "$(grep -c '^tree,' "$OUT/test.csv")" = 5
test "$(grep -c '^boosted,' "$OUT/test.csv")" = 5
test "$(tail -n +2 "$OUT/message.csv" | wc -l)" = 0
# The library's self-description: six tables, the same by either entry.
run ALGORITHMINTERFACEFIXED --out category="$OUT/category.csv" --out function="$OUT/function.csv" \
    --out tableType="$OUT/tabletype.csv" --out funTableType="$OUT/funtabletype.csv" --out argsRow="$OUT/args.csv" \
    --out tableColumn="$OUT/columns.csv"
test "$(tail -n +2 "$OUT/function.csv" | wc -l)" = 107
grep -q '^2,binning,binning,Preprocesses the data.,0,BINNING,,$' "$OUT/function.csv"
test "$(tail -n +2 "$OUT/args.csv" | wc -l)" = 196
