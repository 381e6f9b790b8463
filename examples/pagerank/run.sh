#!/usr/bin/env bash
# PageRank and link prediction through the command-line host on a small web
# site of links between pages (one link repeated, a page without links
# leaving it), each checked in numpy: the ranks against the damped system,
# Katz scores against inv(I - beta A), Adamic/Adar against its sum.
# Argument: the build folder (default: build).
#   examples/pagerank/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
cd "$HERE"
# Ranks of the pages (damping 0.85); the repeated link news -> sport counts
# twice, so the ranks add up to 1. THRESHOLD (the mean change of a step that
# ends the iteration) is not in the catalogue's parameter list: --quiet.
run PAGERANK_ANY --in DATA=links.csv --in PARAMETERS=params_pagerank.csv --out RESULT="$OUT/ranks.csv" --quiet
cat "$OUT/ranks.csv"
"$PY" check_graph.py pagerank links.csv "$OUT/ranks.csv" 0.85
# Links the graph lacks (taken undirected), scored by Katz (beta 0.1) and by
# Adamic/Adar, the pairs at or above MIN_SCORE.
run LINKPREDICTION_ANY --in DATA=links.csv --in PARAMETERS=params_katz.csv --out RESULT="$OUT/katz.csv"
cat "$OUT/katz.csv"
"$PY" check_graph.py katz links.csv "$OUT/katz.csv" 0.1 0.01
run LINKPREDICTION --in DATA=links.csv --in PARAMETERS=params_adamic_adar.csv --out RESULT="$OUT/aa.csv"
cat "$OUT/aa.csv"
"$PY" check_graph.py adamic_adar links.csv "$OUT/aa.csv" 0.5
