#!/usr/bin/python3
# Expected fill values of the imputation-column tests: scikit-learn 1.2
# SimpleImputer (mean, median, most_frequent, constant) over the non-null values.
import numpy as np
from sklearn.impute import SimpleImputer

x = np.array([[2.5], [np.nan], [7.25], [1.0], [np.nan], [4.0]])
for s in ("mean", "median"):
    print(s, SimpleImputer(strategy=s).fit(x).statistics_.tolist())
y = np.array([["b"], [None], ["a"], ["b"], ["c"], ["a"]], dtype=object)
print("most_frequent", SimpleImputer(strategy="most_frequent", missing_values=None).fit(y).statistics_.tolist())
z = np.array([[3], [np.nan], [9], [3], [9]], dtype=float)
print("int most_frequent", SimpleImputer(strategy="most_frequent").fit(z).statistics_.tolist())
print("constant", SimpleImputer(strategy="constant", fill_value=-1.5).fit_transform(x).ravel().tolist())
