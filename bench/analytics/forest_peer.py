#!/usr/bin/python3
"""Peers of analytics_forest_bench on the same data file.

  forest_peer.py gen FILE ROWS COLS            writes the data (numpy seed 7)
  forest_peer.py MODE FILE ROWS COLS THREADS TREES DEPTH

MODE rf-score: scikit-learn RandomForestClassifier (TREES trees, max_features
4, max_depth DEPTH) trained untimed (kept in FILE.rf-TREES-DEPTH.pkl for later
runs), then predict timed (n_jobs = THREADS).
MODE gbdt-train / gbdt-predict: xgboost exact method, binary:logistic, eta
0.3, lambda 1, max_depth DEPTH + 1 (our trees split down to depth DEPTH,
xgboost's to max_depth - 1), nthread = THREADS; the DMatrix is built inside
the timed part (ours turns its table into a column store inside its call).
MODE hgbt-train: xgboost exact (environment HGBT_TREE_METHOD: another, e.g.
approx), binary:logistic, eta 0.3, lambda 1, max_depth DEPTH (HGBT_ANY's
MAX_DEPTH bounds the height as xgboost's does), nthread = THREADS.
Prints "MODE: <ms> ms"."""
import sys
import time

import numpy as np


def load(path, n, p):
    raw = np.fromfile(path, dtype=np.float64, count=n * (p + 1))
    return raw[: n * p].reshape(n, p), raw[n * p:].astype(np.int32)


def main():
    mode, path, n, p = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    if mode == "gen":
        rng = np.random.default_rng(7)
        X = rng.normal(size=(n, p))
        s = X[:, 0] + X[:, 1] * X[:, 2] - 0.5 * X[:, 3] + 0.3 * X[:, 4] ** 2 + rng.normal(scale=0.5, size=n)
        y = (s > 0.3).astype(np.float64)
        np.concatenate([X.ravel(), y]).tofile(path)
        return
    threads, trees, depth = int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
    X, y = load(path, n, p)
    if mode == "rf-score":
        import os
        import pickle
        from sklearn.ensemble import RandomForestClassifier
        cache = "%s.rf-%d-%d.pkl" % (path, trees, depth)
        if os.path.exists(cache):
            with open(cache, "rb") as f:
                clf = pickle.load(f)
        else:
            clf = RandomForestClassifier(n_estimators=trees, max_features=4, max_depth=depth, n_jobs=threads,
                                         random_state=1).fit(X, y)
            with open(cache + ".tmp", "wb") as f:
                pickle.dump(clf, f, protocol=pickle.HIGHEST_PROTOCOL)
            os.replace(cache + ".tmp", cache)
        clf.set_params(n_jobs=threads)
        t0 = time.perf_counter()
        pred = clf.predict(X)
        ms = (time.perf_counter() - t0) * 1e3
        assert pred.shape[0] == n
    elif mode in ("gbdt-train", "gbdt-predict", "gbdt-fit", "gbdt-predict-saved"):
        import xgboost as xgb
        if mode == "gbdt-predict-saved":
            bst = xgb.Booster(model_file=sys.argv[8])
            bst.set_param({"nthread": threads})
        else:
            prm = {"tree_method": "exact", "objective": "binary:logistic", "eta": 0.3, "lambda": 1.0,
                   "max_depth": depth + 1, "nthread": threads, "base_score": 0.5}
            t0 = time.perf_counter()
            bst = xgb.train(prm, xgb.DMatrix(X, label=y, nthread=threads), num_boost_round=trees)
            ms = (time.perf_counter() - t0) * 1e3
            if mode == "gbdt-fit":
                bst.save_model(sys.argv[8])
        if mode in ("gbdt-predict", "gbdt-predict-saved"):
            t0 = time.perf_counter()
            pred = bst.predict(xgb.DMatrix(X, nthread=threads))
            ms = (time.perf_counter() - t0) * 1e3
            assert pred.shape[0] == n
    elif mode == "hgbt-train":
        import os
        import xgboost as xgb
        prm = {"tree_method": os.environ.get("HGBT_TREE_METHOD", "exact"), "objective": "binary:logistic",
               "eta": 0.3, "lambda": 1.0, "max_depth": depth, "nthread": threads, "base_score": 0.5}
        t0 = time.perf_counter()
        xgb.train(prm, xgb.DMatrix(X, label=y, nthread=threads), num_boost_round=trees)
        ms = (time.perf_counter() - t0) * 1e3
    else:
        sys.exit("unknown mode " + mode)
    print("%s: %.1f ms" % (mode, ms))


main()
