#!/usr/bin/python3
"""Recomputes an LDA result in numpy from the tables LDAESTIMATE or LDAINFERENCE
wrote: the counts of the best sample from its word-topic assignment, then
theta = (n_dk + alpha) / (N_d + K alpha), phi = (n_kw + beta) / (n_k + V beta)
(estimation; inference takes the model's phi), and the log-likelihood
sum over tokens of ln(sum_k theta[d, k] phi[k, w]). Compares them with the
tables (1e-12) and the LOG_LIKELIHOOD the call reported (1e-10 relative).

  check_lda.py estimate DICTIONARY TOPIC_WORD DOC_TOPIC GENERAL_INFO ASSIGNMENT
  check_lda.py infer DICTIONARY TOPIC_WORD DOC_TOPIC GENERAL_INFO_OUT ASSIGNMENT MODEL_GENERAL_INFO
"""
import csv
import sys

import numpy as np


def rows(path):
    with open(path, newline="") as f:
        r = csv.reader(f)
        next(r)
        return [row for row in r]


def info(path):
    out = {}
    for name, i, d, s in rows(path):
        out[name] = float(i) if i != "" else (float(d) if d != "" else s)
    return out


mode = sys.argv[1]
dictionary, topic_word, doc_topic, gi, assignment = (rows(p) if k != 3 else info(p)
                                                     for k, p in enumerate(sys.argv[2:7]))
params = info(sys.argv[7]) if mode == "infer" else gi
K, V = int(params["TOPICS"]), len(dictionary)
alpha, beta = params["ALPHA"], params["BETA"]
phi_table = np.zeros((K, V))
for t, w, p in topic_word:
    phi_table[int(t), int(w)] = float(p)
docs = []
theta_table = {}
for d, k, p in doc_topic:
    if d not in theta_table:
        docs.append(d)
        theta_table[d] = np.zeros(K)
    theta_table[d][int(k)] = float(p)
ndk = {d: np.zeros(K) for d in docs}
nkw = np.zeros((K, V))
for d, w, k in assignment:
    ndk[d][int(k)] += 1
    nkw[int(k), int(w)] += 1
worst = 0.0
for d in docs:
    theta = (ndk[d] + alpha) / (ndk[d].sum() + K * alpha)
    worst = max(worst, np.abs(theta - theta_table[d]).max())
if mode == "estimate":
    phi = (nkw + beta) / (nkw.sum(1, keepdims=True) + V * beta)
    worst = max(worst, np.abs(phi - phi_table).max())
assert worst < 1e-12, "theta or phi differ from the counts by %g" % worst
ll = sum(np.log(theta_table[d] @ phi_table[:, int(w)]) for d, w, _ in assignment)
reported = gi["LOG_LIKELIHOOD"]
assert abs(ll - reported) <= 1e-10 * abs(ll), (ll, reported)
print("check_lda: %d documents, %d tokens: theta%s from the counts within %.1g; log-likelihood %.12g "
      "(numpy %.12g)" % (len(docs), len(assignment), " and phi" if mode == "estimate" else "", worst, reported, ll))
