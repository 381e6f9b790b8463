#!/usr/bin/python3
"""Checks the structure of a forest model table written by zfncall: pieces of
at most 5000 bytes, the header first (TREE_INDEX -1), trees 0, 1, ... in
order, each document well-formed XML (xml.etree) with node ids 1, 2, 3, ...
in depth-first order. Argument: the model CSV."""
import csv
import sys
import xml.etree.ElementTree as ET

rows = list(csv.reader(open(sys.argv[1], encoding="utf-8")))[1:]
docs = {}
order = []
for i, (rid, tree, text) in enumerate(rows):
    assert int(rid) == i, "row ids run from 0"
    assert len(text.encode("utf-8")) <= 5000, "piece longer than 5000 bytes"
    t = int(tree)
    if t not in docs:
        order.append(t)
        docs[t] = ""
    docs[t] += text
assert order == list(range(-1, len(order) - 1)), order
ns = "{http://www.dmg.org/PMML-4_0}"
ET.fromstring(docs[-1])
for t in order[1:]:
    root = ET.fromstring(docs[t])
    ids = [int(n.get("id")) for n in root.iter(ns + "Node")]
    assert ids == list(range(1, len(ids) + 1)), ids
    model = root.find(ns + "TreeModel")
    assert int(model.get("nodes")) == len(ids)
print("model ok: %d trees" % (len(order) - 1))
