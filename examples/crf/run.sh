#!/usr/bin/env bash
# Conditional random fields through the command-line host: a linear-chain CRF
# trained on labelled sentences (persons and places), its JSON model and
# training statistics, labels for new sentences from the model table and
# from a model kept in a state (algorithm 26). Argument: the build folder.
#   examples/crf/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Train: one JSON model row, the statistics (objective, iterations, status, counts, history).
run CRF_ANY --in DATA=sentences.csv --in PARAMETERS=params_train.csv --out MODEL="$OUT/model.csv" \
    --out STATISTIC="$OUT/stats.csv" --out OPTIMAL="$OUT/optimal.csv"
head -7 "$OUT/stats.csv"
grep -q '^numSentence,8$' "$OUT/stats.csv"
grep -q 'classIndex' "$OUT/model.csv"
# Label new sentences (rows given in reverse order) from the model table.
run CRF_PREDICT_ANY --in DATA=new_sentences.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/labels.csv"
cat "$OUT/labels.csv"
tail -n +2 "$OUT/labels.csv" | cmp - expected_labels.csv
# The same model kept in a state, in one multi-call run where the state lives.
printf 'NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nALGORITHM,26,,\n' > "$OUT/create.csv"
cat > "$OUT/kept.calls" <<CALLS
call $LIB CREATE_KIB_MODEL_STATE --in MODEL=$OUT/model.csv --in PARAMETERS=$OUT/create.csv --out STATE=$OUT/state.csv
call $LIB PREDICT_WITH_KIB_MODEL_STATE --in DATA=new_sentences.csv --in STATE=$OUT/state.csv --in PARAMETERS=params_predict.csv --out RESULT=$OUT/kept.csv
call $LIB DELETE_KIB_MODEL_STATE --in STATE=$OUT/state.csv --in PARAMETERS=$OUT/create.csv --out MESSAGE=$OUT/deleted.csv
CALLS
echo "== run kept.calls"
"$Z" run --quiet "$OUT/kept.calls"
cmp "$OUT/labels.csv" "$OUT/kept.csv"
echo "crf example: ok"
