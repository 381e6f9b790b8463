#!/usr/bin/python3
# Expected values of the scaling tests: scikit-learn 1.2 MinMaxScaler and
# StandardScaler (rescaled to ddof=1), numpy means/medians, scipy 1.10
# median_abs_deviation.
import numpy as np
from scipy.stats import median_abs_deviation
from sklearn.preprocessing import MinMaxScaler, StandardScaler

X = np.array([[3.0, -1.5], [7.0, 2.5], [1.0, 0.25], [9.0, 4.0], [5.0, -3.0]])
print("minmax(-1,2)", MinMaxScaler(feature_range=(-1, 2)).fit_transform(X).tolist())
n = X.shape[0]
std = StandardScaler().fit_transform(X) * np.sqrt((n - 1) / n)  # ddof=1
print("standard ddof1", std.tolist())
print("mean", X.mean(axis=0).tolist(), "sd", X.std(axis=0, ddof=1).tolist())
aad = np.abs(X - X.mean(axis=0)).mean(axis=0)
print("aad", aad.tolist(), "meanmad", ((X - X.mean(axis=0)) / aad).tolist())
med = np.median(X, axis=0)
mad = median_abs_deviation(X, axis=0)
print("median", med.tolist(), "mad", mad.tolist(), "medmad", ((X - med) / mad).tolist())
