#!/usr/bin/python3
# Expected values of the factorized regression tests (FRMTest.cpp), from an
# independent numpy implementation:
#  - scores of a stored model (metadata document, MAP rows, weights, factors
#    drawn here) on prediction rows with numerical, multi-valued categorical,
#    side and unknown features, by y = b + w.x + 1/2 (|V'x|^2 - sum V^2 x^2);
#  - one training epoch of each update rule (SGD, momentum, Nesterov,
#    AdaGrad) from the same initial values: MT19937 (numpy's bit generator,
#    standard 32-bit seeding) with polar normals, and the row shuffle of the
#    host's MT19937 with the 69069 seeding.
# Writes FRMNumpyFixtures.inc next to this script; records the numpy version.
import json
import os
import numpy as np


def fmt(v):
    return repr(float(v))


# ---- scoring -------------------------------------------------------------
users = ["u1", "u2", "u3"]            # string ids, index by byte order
items = ["10", "9"]                   # integer ids 10 and 9: "10" < "9"
tags = ["a", "b", "c"]                # interaction categorical TAGS
cities = ["p", "q"]                   # user categorical CITY
means = {"X": 0.5, "AGE": 30.0, "PRICE": 2.0}
nR = len(users) + len(items) + 1 + len(tags)
nU = 1 + len(cities)
nV = 1
K = 3
rng = np.random.default_rng(20261219)
W = np.round(rng.normal(0, 0.5, nR + nU + nV), 6)
V = np.round(rng.normal(0, 0.5, (nR + nU + nV, K)), 6)
BIAS = 3.5
doc = {
    "validSampleNum": 12, "metadataVersion": 1, "userNum": 3, "itemNum": 2,
    "interactionNumericalMean": [0.5], "userNumericalMean": [30.0], "itemNumericalMean": [2.0],
    "interactionCategoricalNum": [3], "userCategoricalNum": [2], "itemCategoricalNum": [],
    "interactionNumericalName": ["X"], "userNumericalName": ["AGE"], "itemNumericalName": ["PRICE"],
    "interactionCategoricalName": ["TAGS"], "userCategoricalName": ["CITY"], "itemCategoricalName": [],
    "method": "SGD", "factor_num": K, "sigma": 0.01, "eta": 0, "lambda_w": 1e-10, "lambda_v": 1e-8,
    "max_iteration": 50, "sgd_exit_threshold": 1e-5, "sgd_exit_interval": 5, "seed": 1, "bias": BIAS,
}
MAP = users + items + ["X"] + tags + ["AGE"] + cities + ["PRICE"]
# prediction rows: ID, USER, ITEM, X, TAGS (None = NULL)
DATA = [
    (1, "u1", 10, 0.25, "a"),
    (2, "u2", 9, None, "a,b,a"),
    (3, "u3", 10, 1.5, "c,"),
    (4, "u9", 9, -2.0, "d"),
    (5, "u1", 11, 0.0, None),
    (6, None, 10, 3.0, ",b"),
    (7, "u2", 9, 0.75, "b,c,d"),
]
USER_INFO = [("u1", 25.0, "p"), ("u2", None, "q,p"), ("u9", 41.0, "q")]
ITEM_INFO = [(10, 1.0), (9, 4.5)]


def pieces(text):
    out, start = [], 0
    while start < len(text):
        p = text.find(",", start)
        if p < 0:
            break
        if p != start:
            out.append(text[start:p])
        start = p + 1
    out.append(text[start:])
    return out


def side_row(table, key):
    for r in table:
        if r[0] == key:
            return r
    return None


def encode(row):
    x = np.zeros(nR + nU + nV)
    _, u, i, xv, t = row
    if u in users:
        x[users.index(u)] = 1.0
    if i is not None and str(i) in items:
        x[3 + items.index(str(i))] = 1.0
    x[5] = means["X"] if xv is None else xv
    if t is not None:
        known = sorted({tags.index(p) for p in pieces(t) if p in tags})
        for k in known:
            x[6 + k] = 1.0 / len(known)
    # user side row: its own when listed, else the mean row (new users too)
    ur = side_row(USER_INFO, u) if u is not None else None
    if ur is None:
        x[nR] = means["AGE"]
    else:
        x[nR] = means["AGE"] if ur[1] is None else ur[1]
        known = sorted({cities.index(p) for p in pieces(ur[2]) if p in cities})
        for k in known:
            x[nR + 1 + k] = 1.0 / len(known)
    ir = side_row(ITEM_INFO, i)
    x[nR + nU] = means["PRICE"] if ir is None else ir[1]
    return x


def score(x):
    s = V.T @ x
    return BIAS + W @ x + 0.5 * (s @ s - np.sum((V ** 2) * (x[:, None] ** 2)))


SCORES = [score(encode(r)) for r in DATA]

# ---- one training epoch --------------------------------------------------
class HostMT:
    """The host's rng_mt: MT19937 twist/tempering, state word 0 = seed | 1, next = prev * 69069."""
    def __init__(self, seed):
        key = np.zeros(624, dtype=np.uint32)
        x = (seed | 1) & 0xFFFFFFFF
        for k in range(624):
            key[k] = x
            x = (x * 69069) & 0xFFFFFFFF
        self.bg = np.random.MT19937(0)
        self.bg.state = {"bit_generator": "MT19937", "state": {"key": key, "pos": 624}}

    def next(self):
        return int(self.bg.random_raw())


class Normal:
    def __init__(self, seed, sigma):
        self.bg = np.random.MT19937(0)
        self.bg._legacy_seeding(seed)
        self.sigma, self.saved = sigma, None

    def canon(self):
        a, b = (int(v) for v in self.bg.random_raw(2))
        return (a + b * 2.0 ** 32) / 2.0 ** 64

    def __call__(self):
        if self.saved is not None:
            v, self.saved = self.saved, None
            return v * self.sigma
        while True:
            x = 2.0 * self.canon() - 1.0
            y = 2.0 * self.canon() - 1.0
            r = x * x + y * y
            if not (r > 1.0 or r == 0.0):
                break
        f = np.sqrt(-2.0 * np.log(r) / r)
        self.saved = x * f
        return y * f * self.sigma


# training rows: USER (int), ITEM (text), Z (double), rating
TRAIN = [(1, "a", 0.5, 4.0), (2, "b", -1.0, 2.0), (1, "b", 2.0, 3.5), (3, "a", 0.0, 1.0),
         (2, "a", 1.5, 5.0), (3, "b", -0.5, 2.5), (1, "a", 1.0, 4.5), (2, "b", 0.25, 3.0)]
T_USERS = sorted({str(r[0]) for r in TRAIN})
T_ITEMS = sorted({r[1] for r in TRAIN})
TK, T_SEED, T_SIGMA, T_ETA, LW, LV, MU, EPS = 2, 5, 0.1, 0.05, 0.01, 0.02, 0.9, 1.0
T_N = len(T_USERS) + len(T_ITEMS) + 1


def t_rows():
    out = []
    for u, i, z, y in TRAIN:
        out.append(([T_USERS.index(str(u)), len(T_USERS) + T_ITEMS.index(i), len(T_USERS) + len(T_ITEMS)],
                    [1.0, 1.0, z], y))
    return out


def epoch(method):
    normal = Normal(T_SEED, T_SIGMA)
    w = np.array([normal() for _ in range(T_N)])
    Vm = np.array([[normal() for _ in range(TK)] for _ in range(T_N)])
    a = np.full(T_N, EPS if method == 3 else 0.0)
    A = np.full((T_N, TK), EPS if method == 3 else 0.0)
    rows = t_rows()
    bias = sum(r[2] for r in rows) / len(rows)
    order = list(range(len(rows)))
    mt = HostMT(T_SEED)
    for p in range(1, len(order)):
        j = mt.next() % (p + 1)
        order[p], order[j] = order[j], order[p]
    eta = T_ETA * (1.0 ** -0.75) if method != 3 else T_ETA
    sse = 0.0
    for r in order:
        idx, val, y = rows[r]
        if method == 2:
            wl, Vl = w - MU * a, Vm - MU * A
        else:
            wl, Vl = w, Vm
        s = np.zeros(TK)
        q = 0.0
        yhat = bias
        for j, x in zip(idx, val):
            yhat += wl[j] * x
            t = Vl[j] * x
            q += t @ t
            s += t
        yhat += 0.5 * (s @ s - q)
        e = yhat - y
        g = 2 * e
        sse += e * e
        for j, x in zip(idx, val):
            if method == 0:
                w[j] = w[j] - eta * (2 * LW * w[j] + g * x)
                Vm[j] = Vm[j] - eta * (g * x * (s - x * Vm[j]) + 2 * LV * Vm[j])
            elif method == 1:
                a[j] = MU * a[j] + eta * (2 * LW * w[j] + g * x)
                w[j] = w[j] - a[j]
                A[j] = MU * A[j] + eta * (g * x * (s - x * Vm[j]) + 2 * LV * Vm[j])
                Vm[j] = Vm[j] - A[j]
            elif method == 2:
                a0 = a[j]
                a[j] = MU * a0 + eta * (g * x + 2 * LW * (w[j] - MU * a0))
                w[j] = w[j] - a[j]
                Vt = Vm[j] - MU * A[j]
                A[j] = MU * A[j] + eta * (g * x * (s - x * Vt) + 2 * LV * Vt)
                Vm[j] = Vm[j] - A[j]
            else:
                d = 2 * LW * w[j] + g * x
                a[j] = a[j] + d * d
                w[j] = w[j] - eta * d / np.sqrt(a[j])
                G = g * x * (s - x * Vm[j]) + 2 * LV * Vm[j]
                A[j] = A[j] + G * G
                Vm[j] = Vm[j] - eta * G / np.sqrt(A[j])
    n = len(rows)
    cost = (sse + LW * (w @ w) + LV * np.sum(Vm * Vm)) / n
    return w, Vm, np.sqrt(sse / n), cost, bias


lines = ["// Generated by FRMFixtures.py with numpy %s; do not edit." % np.__version__, "namespace frm_fixtures {", ""]
lines.append("inline const char* const kDocument = %s;" % json.dumps(json.dumps(doc, separators=(",", ":"))))
lines.append("inline const std::vector<std::string> kMap = {%s};" % ", ".join(json.dumps(m) for m in MAP))
lines.append("inline const std::vector<double> kWeights = {%s};" % ", ".join(fmt(v) for v in W))
lines.append("inline const std::vector<double> kFactors = {%s};" % ", ".join(fmt(v) for v in V.reshape(-1)))
lines.append("inline const std::vector<double> kScores = {%s};" % ", ".join(fmt(v) for v in SCORES))
lines.append("")
lines.append("struct Epoch {\n  std::vector<double> weights, factors;\n  double rmse, cost, bias;\n};")
lines.append("// One epoch of METHOD 0 .. 3 (SEED %d, INITIALIZATION %g, LEARNING_RATE %g, LINEAR_REGULARIZATION %g,"
             % (T_SEED, T_SIGMA, T_ETA, LW))
lines.append("// REGULARIZATION %g, MOMENTUM %g, EPSILON %g, FACTOR_NUMBER %d)." % (LV, MU, EPS, TK))
lines.append("inline const std::vector<Epoch> kEpochs = {")
for m in range(4):
    w, Vm, rmse, cost, bias = epoch(m)
    lines.append("    {{%s},\n     {%s},\n     %s, %s, %s}," % (", ".join(fmt(v) for v in w), ", ".join(fmt(v) for v in Vm.reshape(-1)),
                                                        fmt(rmse), fmt(cost), fmt(bias)))
lines.append("};")
lines.append("")
lines.append("}  // namespace frm_fixtures")
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "FRMNumpyFixtures.inc")
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
