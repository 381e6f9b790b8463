#!/usr/bin/env bash
# LDA topics through the command-line host: a model of two topics estimated
# from twelve short documents (sport and law), its tables checked in numpy
# against the sampler's formulas, topics inferred for new documents from the
# model tables and from the model kept in host state (the same answer).
# Argument: the build folder (default: build).
#   examples/lda/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
cd "$HERE"
# Estimation: the model tables (dictionary, topic-word distribution, general
# information), the topics of each document, the top words of each topic and
# the word-topic assignment of the best sample.
run LDAESTIMATE__OVERLOAD_2_6 --in DATA=documents.csv --in PARAMETERS=params_estimate.csv \
    --out DICTIONARY="$OUT/dict.csv" --out TOPIC_WORD_DISTRIBUTION="$OUT/tw.csv" \
    --out DOCUMENT_TOPIC_DISTRIBUTION="$OUT/dt.csv" --out GENERAL_INFORMATION="$OUT/gi.csv" \
    --out TOPIC_TOP_WORDS="$OUT/top.csv" --out WORD_TOPIC_ASSIGNMENT="$OUT/wa.csv"
cat "$OUT/top.csv"
grep LOG_LIKELIHOOD "$OUT/gi.csv"
"$PY" check_lda.py estimate "$OUT/dict.csv" "$OUT/tw.csv" "$OUT/dt.csv" "$OUT/gi.csv" "$OUT/wa.csv"
# Inference with the model tables: words outside the dictionary are dropped
# (document d has none: 0.5 for each topic); the output general information
# adds DOCUMENTS, VOCABULARY_SIZE, LOG_LIKELIHOOD and PERPLEXITY.
run LDAINFERENCE__OVERLOAD_5_3 --in DATA=new_documents.csv --in PARAMETERS=params_infer.csv \
    --in TOPIC_WORD_DISTRIBUTION="$OUT/tw.csv" --in DICTIONARY="$OUT/dict.csv" --in GENERAL_INFORMATION="$OUT/gi.csv" \
    --out DOCUMENT_TOPIC_DISTRIBUTION="$OUT/new_dt.csv" --out OUTPUT_GENERAL_INFORMATION="$OUT/new_gi.csv" \
    --out WORD_TOPIC_ASSIGNMENT="$OUT/new_wa.csv"
cat "$OUT/new_dt.csv"
grep -q '^d,0,0.5$' "$OUT/new_dt.csv"
grep PERPLEXITY "$OUT/new_gi.csv"
"$PY" check_lda.py infer "$OUT/dict.csv" "$OUT/tw.csv" "$OUT/new_dt.csv" "$OUT/new_gi.csv" "$OUT/new_wa.csv" \
    "$OUT/gi.csv"
# The kept model: LDAINFERENCE_ANY with a STATE_ID makes the state from the
# model tables and infers with it, the same topics as the model-table path.
run LDAINFERENCE_ANY --in DATA=new_documents.csv --in TOPIC_WORD_DISTRIBUTION="$OUT/tw.csv" \
    --in DICTIONARY="$OUT/dict.csv" --in CV_PARAMETERS="$OUT/gi.csv" --in PARAMETERS=params_kept.csv \
    --out DOCUMENT_TOPIC_DISTRIBUTION="$OUT/kept_dt.csv" --out WORD_TOPIC_ASSIGNMENT="$OUT/kept_wa.csv" \
    --out STATISTICS="$OUT/kept_st.csv"
diff <(tail -n +2 "$OUT/new_dt.csv") <(tail -n +2 "$OUT/kept_dt.csv")
cat "$OUT/kept_st.csv"
