#!/usr/bin/python3
# Expected values of the ALS factor-model and ALS-imputation tests
# (AlsModelTest.cpp, MissingAlsImputationTest.cpp): an independent numpy 1.24
# implementation of the same alternating-least-squares updates. The initial
# factors come from numpy's MT19937 bit generator with the standard 32-bit
# seeding (np.random.MT19937._legacy_seeding), the stream of std::mt19937;
# each draw is (g1 + g2 * 2^32) / 2^64 scaled to [0, 2). The row systems are
# solved with numpy.linalg.solve (explicit and implicit) or by the same
# conjugate-gradient steps.
import numpy as np


def draws(seed, count):
    bg = np.random.MT19937(0)
    bg._legacy_seeding(seed)
    raw = [int(v) for v in bg.random_raw(2 * count)]
    return [(raw[2 * t] + (raw[2 * t + 1] << 32)) / 2.0**64 * 2.0 for t in range(count)]


class Als:
    def __init__(self, m, n, cells, k, lam, seed, iters, implicit=False, alpha=1.0, solver=0, cg_max=3,
                 cg_thr=1e-8, exit_thr=0.0, exit_interval=5):
        self.m, self.n, self.k, self.lam = m, n, k, lam
        self.implicit, self.alpha, self.solver, self.cg_max, self.cg_thr = implicit, alpha, solver, cg_max, cg_thr
        self.rows = [[(i, r) for (u, i, r) in cells if u == uu] for uu in range(m)]
        self.cols = [[(u, r) for (u, i, r) in cells if i == ii] for ii in range(n)]
        self.nnz = len(cells)
        V = np.zeros((k, n))
        for i in range(n):
            c = self.cols[i]
            V[0, i] = sum(r for _, r in c) / (len(c) if c else 1)
        d = draws(seed, n * (k - 1)) if k > 1 else []
        t = 0
        for i in range(n):
            for f in range(1, k):
                V[f, i] = d[t]
                t += 1
        if k > 1:
            s = 0.01 / (k - 1)
            for i in range(n):
                for f in range(1, k):
                    V[f, i] = V[0, i] * s * V[f, i]
        self.V, self.U = V, np.zeros((k, m))
        self.costs, self.rmses, self.iteration = [], [], 0
        while self.iteration < iters:
            j = self.iteration
            if exit_thr > 0 and j != 0 and j % exit_interval == 0:
                self.cost()
                if len(self.costs) >= 2:
                    prev, last = self.costs[-2], self.costs[-1]
                    if not ((prev - last) / prev > exit_thr):
                        return
            G = self.V @ self.V.T
            for u in range(m):
                self.update(self.U, u, self.rows[u], self.V, G)
            G = self.U @ self.U.T
            for i in range(n):
                self.update(self.V, i, self.cols[i], self.U, G)
            self.iteration += 1
        self.cost()

    def update(self, X, col, ratings, other, G):
        if not ratings:
            return
        k, lam, a = self.k, self.lam, self.alpha
        W = np.array([other[:, j] for j, _ in ratings]).T
        r = np.array([float(v) for _, v in ratings])
        if self.solver == 0:
            if not self.implicit:
                A = len(ratings) * lam * np.eye(k) + W @ W.T
                b = W @ r
            else:
                d = a * np.abs(r)
                A = G + lam * np.eye(k) + W @ np.diag(d) @ W.T
                b = W @ (d + 1.0)
            X[:, col] = np.linalg.solve(A, b)
            return
        x = X[:, col].copy()
        w = a * np.abs(r) if self.implicit else np.ones(len(r))
        b = W @ ((1.0 + a * np.abs(r)) if self.implicit else r)
        mu = lam if self.implicit else len(ratings) * lam
        Amul = lambda v: mu * v + (G @ v if self.implicit else 0.0) + W @ (w * (W.T @ v))
        res = b - Amul(x)
        rho = res @ res
        tau = self.cg_thr**2 * (b @ b)
        if rho <= tau:
            return
        p = res.copy()
        for _ in range(self.cg_max):
            Ap = Amul(p)
            step = rho / (p @ Ap)
            x = x + step * p
            res = res - step * Ap
            rn = res @ res
            if rn < tau:
                break
            p = res + (rn / rho) * p
            rho = rn
        X[:, col] = x

    def cost(self):
        P = self.U.T @ self.V
        s = 0.0
        for u in range(self.m):
            for i, r in self.rows[u]:
                x = P[u, i]
                if not self.implicit:
                    s += (r - x) ** 2
                else:
                    p = 1.0 if r > 0 else 0.0
                    s += (1 + self.alpha * abs(r)) * (p - x) ** 2 - x * x
        if not self.implicit:
            rmse = np.sqrt(s / self.nnz)
            reg = sum(len(self.rows[u]) * self.U[:, u] @ self.U[:, u] for u in range(self.m)) + \
                sum(len(self.cols[i]) * self.V[:, i] @ self.V[:, i] for i in range(self.n))
            N = self.nnz
        else:
            s += np.sum((self.U @ self.U.T) * (self.V @ self.V.T).T)
            rmse = np.sqrt(abs(s) / (self.m * self.n))
            reg = np.sum(self.U**2) + np.sum(self.V**2)
            N = self.m * self.n
        c = rmse**2 + reg * (self.lam / N)
        self.costs.append(c)
        self.rmses.append(rmse)
        return c


def fmt(v):
    return '%.17g' % v


# Ratings of AlsModelTest: 6 users x 5 items, user 5 and item 4 without ratings.
CELLS = [(0, 0, 5), (0, 1, 3), (0, 3, 1), (1, 0, 4), (1, 2, 1), (1, 3, 1), (2, 0, 1), (2, 1, 1),
         (2, 3, 5), (3, 1, 1), (3, 2, 5), (3, 3, 4), (4, 0, 2), (4, 2, 4), (4, 3, 3)]


def show(name, model):
    print(name, 'iter', model.iteration, 'cost', fmt(model.costs[-1]), 'rmse', fmt(model.rmses[-1]),
          'ncost', len(model.costs))
    print('  U', ', '.join(fmt(v) for v in model.U.T.ravel()))
    print('  V', ', '.join(fmt(v) for v in model.V.T.ravel()))


print('initial V (k 3, seed 42):', ', '.join(fmt(v) for v in Als(6, 5, CELLS, 3, 0.1, 42, 0).V.T.ravel()))
show('explicit cholesky k3 lam0.1 seed42 it5', Als(6, 5, CELLS, 3, 0.1, 42, 5))
show('explicit cg k3 lam0.1 seed42 it5', Als(6, 5, CELLS, 3, 0.1, 42, 5, solver=1))
show('implicit cholesky k2 lam0.05 alpha2 seed9 it4', Als(6, 5, CELLS, 2, 0.05, 9, 4, implicit=True, alpha=2.0))
show('implicit cg k2 lam0.05 alpha2 seed9 it4', Als(6, 5, CELLS, 2, 0.05, 9, 4, implicit=True, alpha=2.0, solver=1))
e = Als(6, 5, CELLS, 3, 0.1, 42, 40, exit_thr=1e-3, exit_interval=5)
print('exit threshold 1e-3 interval 5 max 40: iter', e.iteration, 'costs', len(e.costs))

# ALS imputation of MissingAlsImputationTest: columns A (ALS), B (MEAN),
# C (NONE), centred and scaled per column, factor 2, lambda 0.01, seed 5,
# 20 iterations; the imputed value is the prediction times the scale plus
# the mean.
nan = float('nan')
A = [1.0, 2.0, nan, 4.0, 5.0, nan, 7.0, 8.0]
B = [2.1, nan, 6.2, 8.0, 9.9, 12.1, 14.2, nan]
C = [0.5, 1.0, 1.4, nan, 2.6, 3.0, nan, 4.1]
Bm = np.nanmean(B)
Bf = [Bm if np.isnan(v) else v for v in B]
cols = [A, Bf, C]
cells, means, scales = [], [], []
for j, col in enumerate(cols):
    known = [v for v in col if not np.isnan(v)]
    mean = float(np.mean(known))
    sd = float(np.std(known, ddof=1))
    means.append(mean)
    scales.append(sd)
    for r, v in enumerate(col):
        if not np.isnan(v):
            cells.append((r, j, (v - mean) / sd))
imp = Als(8, 3, cells, 2, 0.01, 5, 20)
P = imp.U.T @ imp.V
print('imputation mean of B', fmt(Bm))
print('imputation A row 2', fmt(P[2, 0] * scales[0] + means[0]), 'row 5', fmt(P[5, 0] * scales[0] + means[0]))
print('imputation iter', imp.iteration, 'cost', imp.costs[-1], 'rmse', imp.rmses[-1])
# Without centring and scaling the raw values enter the matrix.
raw = [(r, j, v) for j, col in enumerate(cols) for r, v in enumerate(col) if not np.isnan(v)]
imp2 = Als(8, 3, raw, 2, 0.01, 5, 20)
P2 = imp2.U.T @ imp2.V
print('raw imputation A row 2', fmt(P2[2, 0]), 'row 5', fmt(P2[5, 0]))
