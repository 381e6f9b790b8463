#!/usr/bin/python3
"""Writes PartitionSamplingFixtures.inc: the rows that PARTITION and SAMPLING
choose for fixed seeds, for PartitionSamplingTest.cpp.

The generator is numpy's MT19937 (the standard recurrence and tempering),
started from the host's seeding: x = ((s >> 32) ^ s) | 1, word i = 69069 *
word i-1 mod 2^32, position 624 (so the first draw regenerates the state). The
shuffle, the partition's strata and largest-remainder quotas and the nine
sampling methods are written here from their descriptions:
  shuffle: for i = 1 .. k-1, j = (u mod 2147483647) mod (i + 1), swap;
  partition: strata by first appearance, one seed per stratum (u mod
    2147483647) from the master generator; quotas of T = floor(n * sum) rows
    (rounding forgiven) by whole parts (taken whatever the caps, from a
    32-bit total that wraps) and extra units, each below its cap, in
    decreasing order of the fractional parts; each stratum gives
    ceil(m * sum) rows;
  sampling: u = 2^32 - 1 counts as 0; with replacement u mod N, without a
    pool with swaps, systematic start u mod floor(N / n), strata by codes of
    first appearance (first chosen column fastest), largest remainders.
Run: /usr/bin/python3 PartitionSamplingFixtures.py > PartitionSamplingFixtures.inc
"""
import math

import numpy as np

from HostRandomKit import HostMT

SLACK = 1e-9


def shuffle(a, g):
    for i in range(1, len(a)):
        j = (g.u() % 2147483647) % (i + 1)
        a[i], a[j] = a[j], a[i]


def whole(x):
    return 0 if x <= 0 else int(math.floor(x + SLACK * max(1.0, x)))


def ceil_part(x):
    return 0 if x <= 0 else max(0, int(math.ceil(x - SLACK * max(1.0, x))))


def remainder_order(r):
    if r[2] > r[0] and r[2] > r[1] and r[0] == r[1]:
        return [2, 1, 0]
    return sorted(range(3), key=lambda i: -r[i])  # stable: ties in set order


def apportion(acc, caps, base, total, f):
    counts = [0, 0, 0]
    rem = [0.0, 0.0, 0.0]
    for i in range(3):
        x = base * f[i]
        w = whole(x)
        rem[i] = max(0.0, x - w)
        counts[i] = w
        acc[i] += w
        total = (total - w) & 0xFFFFFFFF
    for i in remainder_order(rem):
        if total != 0 and acc[i] < caps[i]:
            counts[i] += 1
            acc[i] += 1
            total -= 1
    return counts


def partition(n, f, seed, strata_values=None):
    s = (0.0 + f[0] + f[1]) + f[2]
    T = min(n, whole(n * s))
    if strata_values is None:
        rows = list(range(n))
        shuffle(rows, HostMT(seed))
        strata = [rows]
    else:
        order, strata = {}, []
        for r, v in enumerate(strata_values):
            if v not in order:
                order[v] = len(strata)
                strata.append([])
            strata[order[v]].append(r)
        master = HostMT(seed)
        seeds = [master.u() % 2147483647 for _ in strata]
        for st, sd in zip(strata, seeds):
            shuffle(st, HostMT(sd))
    quota = apportion([0, 0, 0], [T, T, T], n, T, f)
    acc = [0, 0, 0]
    sets = [[], [], []]
    for st in strata:
        m = len(st)
        c = apportion(acc, quota, m, min(m, ceil_part(m * s)), f)
        k = 0
        for i in range(3):
            sets[i] += st[k:k + c[i]]
            k += c[i]
    return [(r, i + 1) for i in range(3) for r in sets[i]]


def draw(g):
    u = g.u()
    return 0 if u == 0xFFFFFFFF else u


def simple(N, n, g, repl):
    if repl:
        return [draw(g) % N for _ in range(n)]
    pool = list(range(N))
    out = []
    for i in range(n):
        p = draw(g) % (N - i)
        out.append(pool[p])
        pool[p], pool[N - 1 - i] = pool[N - 1 - i], pool[p]
    return out


def sampling(method, N, n, seed, columns=None):
    g = HostMT(seed)
    if method == 6:
        k = N // n
        start = draw(g) % k
        return [start + i * k for i in range(n)]
    if method in (4, 5):
        return simple(N, n, g, method == 4)
    repl = method == 7
    if not columns:
        return simple(N, n, g, repl)
    codes = []
    for col in columns:
        seen = {}
        codes.append([seen.setdefault(v, len(seen)) for v in col])
    keys = sorted({tuple(c[r] for c in reversed(codes)) for r in range(N)})
    strata = {k: [] for k in keys}
    for r in range(N):
        strata[tuple(c[r] for c in reversed(codes))].append(r)
    strata = [strata[k] for k in keys]
    ratio = n / N
    q = [int(len(s) * ratio) for s in strata]
    rem = [len(s) * ratio - qi for s, qi in zip(strata, q)]
    for _ in range(n - sum(q)):
        b = max(range(len(rem)), key=lambda i: (rem[i], -i))
        q[b] += 1
        rem[b] = 0.0
    out = []
    for s, qi in zip(strata, q):
        s = list(s)
        for t in range(qi):
            if repl:
                out.append(s[draw(g) % len(s)])
            else:
                p = draw(g) % (len(s) - t)
                out.append(s[p])
                s[p], s[len(s) - 1 - t] = s[len(s) - 1 - t], s[p]
    return out


def ints(v):
    return "{" + ", ".join(str(int(x)) for x in v) + "}"


out = ["// generated by PartitionSamplingFixtures.py: numpy %s MT19937 with the host's seeding" % np.__version__]
w = out.append
CAT = ["a", "b", "a", "c", "b", "b", "a", "c", "c", "a", "b", "a", "a", "c", "b", "b", "a", "a", "c", "b", "a",
       "b", "c", "a", "a"]
w("#ifdef PS_PARTITION_CASES")
for name, n, f, seed, strata in (
        ("random, default fractions", 10, (0.8, 0.1, 0.1), 7, None),
        ("random, 0.7 0.2 0.1 assigns every row", 10, (0.7, 0.2, 0.1), 3, None),
        ("random, 0.1 0.2 0.7 (sum above 1 by rounding)", 10, (0.1, 0.2, 0.7), 3, None),
        ("random, 1000 rows", 1000, (0.6, 0.3, 0.1), 12345, None),
        ("stratified, three values", 25, (0.6, 0.2, 0.2), 11, CAT),
        ("stratified, 0.2 0 0 on strata 3 2 5", 10, (0.2, 0.0, 0.0), 5,
         ["x", "y", "x", "z", "y", "z", "z", "z", "x", "z"])):
    res = partition(n, f, seed, strata)
    w('{"%s", %d, {%r, %r, %r}, %d, %s, %s, %s},' % (name, n, f[0], f[1], f[2], seed, "true" if strata else "false",
                                                    "{" + ", ".join('"%s"' % v for v in (strata or [])) + "}",
                                                    ints([r for r, _ in res] + [s for _, s in res])))
w("#endif")

N = 30
CAT30 = [CAT[i % 25] for i in range(N)]
G30 = [1 + (i * 7) % 3 % 2 for i in range(N)]
w("#ifdef PS_SAMPLING_DATA")
w("const std::vector<const char*> kSamplingCat = {%s};" % ", ".join('"%s"' % v for v in CAT30))
w("const std::vector<int> kSamplingGroup = %s;" % ints(G30))
w("#endif")
w("#ifdef PS_SAMPLING_CASES")
for name, method, n, seed, cols in (
        ("with replacement", 4, 10, 9, []),
        ("without replacement, every row", 5, 30, 9, []),
        ("without replacement", 5, 12, 2024, []),
        ("systematic", 6, 7, 4, []),
        ("stratified with replacement, no columns", 7, 5, 77, []),
        ("stratified with replacement by text", 7, 12, 21, [2]),
        ("stratified without replacement by text", 8, 12, 21, [2]),
        ("stratified without replacement by text and integer", 8, 17, 5, [2, 3])):
    data = {2: CAT30, 3: G30}
    rows = sampling(method, N, n, seed, [data[c] for c in cols])
    w('{"%s", %d, %d, %d, %s, %s},' % (name, method, n, seed, ints(cols), ints(rows)))
w("#endif")
print("\n".join(out))
