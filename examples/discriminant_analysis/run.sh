#!/usr/bin/env bash
# Linear discriminant analysis through the command-line host: a fit with an ID
# column and the integer label in the middle (DEPENDENT_VARIABLE), its
# projection tables, the classes and scores of new rows (best class and every
# class), their projection onto both discriminants, and the diagonal
# regularisation. Argument: the build folder (default: build).
#   examples/discriminant_analysis/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
FIT_LAYOUTS=(--layout BASIC_INFO="NAME VARCHAR(100), VALUE INTEGER"
             --layout PRIOR="GRADE INTEGER, PRIOR DOUBLE"
             --layout CLASSIFIER="GRADE INTEGER, COEFF_SEPAL DOUBLE, COEFF_PETAL DOUBLE, COEFF_WIDTH DOUBLE, INTERCEPT DOUBLE"
             --layout PROJECTION_INFO="DISCRIMINANT_ID VARCHAR(100), VAR DOUBLE, VAR_PROP DOUBLE, CUM_VAR_PROP DOUBLE"
             --layout PROJECTION_MODEL="DISCRIMINANT_ID VARCHAR(100), SEPAL DOUBLE, PETAL DOUBLE, WIDTH DOUBLE")
# Three classes (10, 9, -1), rows in the class order of the label texts: 9, -1, 10.
run LDAFIT --in DATA=data.csv --in PARAMETERS=params_fit.csv "${FIT_LAYOUTS[@]}" \
    --out BASIC_INFO="$OUT/basic.csv" --out PRIOR="$OUT/prior.csv" --out CLASSIFIER="$OUT/classifier.csv" \
    --out PROJECTION_INFO="$OUT/info.csv" --out PROJECTION_MODEL="$OUT/model.csv"
cat "$OUT/basic.csv" "$OUT/prior.csv" "$OUT/classifier.csv" "$OUT/info.csv" "$OUT/model.csv"
grep -q '^CLASS_NUM,3$' "$OUT/basic.csv"
test "$(sed -n 2p "$OUT/prior.csv" | cut -d, -f1)" = 9
test "$(sed -n 3p "$OUT/prior.csv" | cut -d, -f1)" = -1
grep -q '^OVERALL_MEAN,' "$OUT/model.csv"
# The best class per row, then every class with its score.
run LDACLASSIFY --in DATA=query.csv --in PRIOR="$OUT/prior.csv" --in CLASSIFIER="$OUT/classifier.csv" \
    --in PARAMETERS=params_empty.csv --layout RESULT="ID INTEGER, GRADE INTEGER, SCORE DOUBLE" --out RESULT="$OUT/classes.csv"
cat "$OUT/classes.csv"
grep -q '^1,10,' "$OUT/classes.csv"
grep -q '^2,9,' "$OUT/classes.csv"
grep -q '^3,-1,' "$OUT/classes.csv"
run LDACLASSIFY --in DATA=query.csv --in PRIOR="$OUT/prior.csv" --in CLASSIFIER="$OUT/classifier.csv" \
    --in PARAMETERS=params_verbose.csv --layout RESULT="ID INTEGER, GRADE INTEGER, SCORE DOUBLE" --out RESULT="$OUT/scores.csv"
test "$(tail -n +2 "$OUT/scores.csv" | wc -l)" = 12
# Both discriminants of every row.
run LDAPROJECT --in DATA=query.csv --in PROJECTION_MODEL="$OUT/model.csv" --in PARAMETERS=params_project.csv \
    --layout RESULT="ID INTEGER, DISCRIMINANT_1 DOUBLE, DISCRIMINANT_2 DOUBLE" --out RESULT="$OUT/projected.csv"
cat "$OUT/projected.csv"
test "$(tail -n +2 "$OUT/projected.csv" | wc -l)" = 4
# The diagonal of the pooled covariance only (REGULARIZATION_TYPE 1), no projection.
run LDAFIT --in DATA=data.csv --in PARAMETERS=params_fit_diagonal.csv "${FIT_LAYOUTS[@]}" \
    --out BASIC_INFO="$OUT/basic1.csv" --out PRIOR="$OUT/prior1.csv" --out CLASSIFIER="$OUT/classifier1.csv" \
    --out PROJECTION_INFO="$OUT/info1.csv" --out PROJECTION_MODEL="$OUT/model1.csv"
cat "$OUT/classifier1.csv"
cmp "$OUT/prior.csv" "$OUT/prior1.csv"
test "$(tail -n +2 "$OUT/info1.csv" | wc -l)" = 0
echo "discriminant analysis example: ok"
