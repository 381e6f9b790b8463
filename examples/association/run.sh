#!/usr/bin/env bash
# Mines ten shopping baskets through the command-line host: Apriori rules
# with their PMML model (parsed back with python3's xml.etree), the same rule
# set by FP-growth, the top five rules by leverage (KORD), the pair rules of
# the lite Apriori, and the sequential patterns of five customers' purchases
# over time (SPM).
# Argument: the build folder (default: build).
#   examples/association/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
RULES="ANTECEDENT VARCHAR(100), CONSEQUENT VARCHAR(100), SUPPORT DOUBLE, CONFIDENCE DOUBLE, LIFT DOUBLE"
run APRIORIRULE --in DATA=baskets.csv --in PARAMETERS=params_apriori.csv --layout RESULT="$RULES" \
    --out RESULT="$OUT/apriori.csv" --out MODEL="$OUT/model.csv"
cat "$OUT/apriori.csv"
# beer => diapers: each of the 5 baskets with beer holds diapers.
grep -q '^beer,diapers,0.5,1,' "$OUT/apriori.csv"
# The PMML document parses and holds the rules of the rule table.
python3 - "$OUT/model.csv" "$OUT/apriori.csv" <<'PY'
import csv, sys, xml.etree.ElementTree as ET
rows = list(csv.reader(open(sys.argv[1])))[1:]
doc = "".join(r[1] for r in sorted(rows, key=lambda r: int(r[0])))
ns = {"p": "http://www.dmg.org/PMML-4_0"}
model = ET.fromstring(doc).find("p:AssociationModel", ns)
rules = model.findall("p:AssociationRule", ns)
table = list(csv.reader(open(sys.argv[2])))[1:]
assert len(rules) == len(table) == int(model.get("numberOfRules")), (len(rules), len(table))
print("PMML rules:", len(rules))
PY
run FPGROWTH --in DATA=baskets.csv --in PARAMETERS=params_fpgrowth.csv --layout RESULT="$RULES" \
    --out RESULT="$OUT/fpgrowth.csv"
# The same rules (items of a side sorted, since FP-growth orders them by support).
norm() {
  python3 -c '
import csv, sys
for r in list(csv.reader(open(sys.argv[1])))[1:]:
    print(",".join(["&".join(sorted(r[0].split("&"))), "&".join(sorted(r[1].split("&"))), "%.12g" % float(r[2]),
                    "%.12g" % float(r[3])]))' "$1" | sort
}
diff <(norm "$OUT/apriori.csv") <(norm "$OUT/fpgrowth.csv")
run KORD --in DATA=baskets.csv --in PARAMETERS=params_kord.csv \
    --layout ANTECEDENT="RULE_ID INTEGER, ANTECEDENT_RULE VARCHAR(100)" \
    --layout CONSEQUENT="RULE_ID INTEGER, CONSEQUENT_RULE VARCHAR(100)" \
    --out STATISTICS="$OUT/kord.csv" --out ANTECEDENT="$OUT/kord_ante.csv" --out CONSEQUENT="$OUT/kord_cons.csv"
cat "$OUT/kord_ante.csv" "$OUT/kord_cons.csv" "$OUT/kord.csv"
test "$(tail -n +2 "$OUT/kord.csv" | wc -l)" = 5
# Every rule holds its measure (leverage, the default) in column 6.
awk -F, 'NR > 1 && $5 != $6 { exit 1 }' "$OUT/kord.csv"
run LITEAPRIORIRULE --in DATA=baskets.csv --in PARAMETERS=params_lite.csv --layout RESULT="$RULES" \
    --out RESULT="$OUT/lite.csv"
cat "$OUT/lite.csv"
# The lite pair rules are Apriori's rules of one antecedent and one consequent item.
diff <(norm "$OUT/lite.csv") <(norm "$OUT/apriori.csv" | grep -v '&')
run SPM --in DATA=sequences.csv --in PARAMETERS=params_spm.csv \
    --layout RULES="PATTERN VARCHAR(200), SUPPORT DOUBLE, CONFIDENCE DOUBLE, LIFT DOUBLE" --out RULES="$OUT/spm.csv"
cat "$OUT/spm.csv"
# Three of five customers buy a tent and later boots.
grep -q '^"\?{tent},{boots}"\?,0.6,' "$OUT/spm.csv"
echo "association example: OK"
