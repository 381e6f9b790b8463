#!/usr/bin/env python3
"""Expected values of the statistics catalogue functions, computed with
scipy.stats / statsmodels on scikit-learn's bundled iris and diabetes data.
Writes StatScipyFixtures.inc (included by StatTestsTest.cpp):

    /usr/bin/python3 StatFixtures.py > StatScipyFixtures.inc
"""
import math
import numpy as np
import scipy
import scipy.stats as st
import sklearn
from sklearn.datasets import load_iris, load_diabetes

iris = load_iris()
X = iris.data
species = iris.target
dia = load_diabetes(scaled=False)
D = dia.data
NULL = float('nan')


def num(v):
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return 'kNull'
    return repr(float(v))


def vec(v):
    return '{' + ', '.join(num(x) for x in v) + '}'


cases = []


def case(name, fn, cols, ints, dbls, rows):
    cases.append((name, fn, cols, ints, dbls, rows))


def t_limits(t, se, mu, df, tt, conf):
    if tt == 0:
        q = st.t.ppf(1 - (1 - conf) * 0.5, df)
        return (t - q) * se + mu, (t + q) * se + mu
    q = st.t.ppf(conf, df)
    if tt == 1:
        return None, (t + q) * se + mu
    return (t - q) * se + mu, None


ALT = {0: 'two-sided', 1: 'less', 2: 'greater'}

# --- TTEST one sample: iris sepal length against 5.8
x = X[:, 0]
for tt in (0, 1, 2):
    r = st.ttest_1samp(x, 5.8, alternative=ALT[tt])
    se = x.std(ddof=1) / math.sqrt(len(x))
    lo, hi = t_limits(r.statistic, se, 5.8, len(x) - 1, tt, 0.9)
    case('ttest one sample iris sepal length tt=%d' % tt, 'TTEST', [list(x)],
         [('TEST_TYPE', tt)], [('MU', 5.8), ('CONF_LEVEL', 0.9)],
         [('t-value', r.statistic), ('degree of freedom', len(x) - 1), ('p-value', r.pvalue),
          ('_KIB_MEAN_C0_', x.mean()), ('confidence level', 0.9), ('lowerLimit', lo), ('upperLimit', hi)])

# --- TTEST paired: sepal length vs petal length (versicolor), MU 1.5
a, b = X[species == 1, 0], X[species == 1, 2]
d = a - b
r = st.ttest_1samp(d, 1.5)  # paired test of the differences = ttest_rel with MU
r2 = st.ttest_rel(a - 1.5, b)
assert abs(r.statistic - r2.statistic) < 1e-12
se = d.std(ddof=1) / math.sqrt(len(d))
lo, hi = t_limits(r.statistic, se, 1.5, len(d) - 1, 0, 0.95)
case('ttest paired iris versicolor MU=1.5', 'TTEST', [list(a), list(b)], [('PAIRED', 1)], [('MU', 1.5)],
     [('t-value', r.statistic), ('degree of freedom', len(d) - 1), ('p-value', r.pvalue),
      ('_KIB_MEAN_DIFFERENCES_', d.mean()), ('confidence level', 0.95), ('lowerLimit', lo), ('upperLimit', hi)])

# --- TTEST two samples: sepal width setosa vs versicolor (pooled and Welch)
a, b = X[species == 0, 1], X[species == 1, 1][:45]
for ve in (1, 0):
    r = st.ttest_ind(a, b, equal_var=bool(ve))
    v1, v2 = a.var(ddof=1) / len(a), b.var(ddof=1) / len(b)
    if ve:
        df = len(a) + len(b) - 2
        sp = math.sqrt(((len(a) - 1) * a.var(ddof=1) + (len(b) - 1) * b.var(ddof=1)) / df)
        se = sp * math.sqrt(1 / len(a) + 1 / len(b))
    else:
        se = math.sqrt(v1 + v2)
        df = (v1 + v2) ** 2 / (v1 ** 2 / (len(a) - 1) + v2 ** 2 / (len(b) - 1))
    lo, hi = t_limits(r.statistic, se, 0.0, df, 0, 0.95)
    case('ttest two samples iris sepal width var_equal=%d' % ve, 'TTEST',
         [list(a), list(b) + [None] * 5], [('VAR_EQUAL', ve)], [],
         [('t-value', r.statistic), ('degree of freedom', df), ('p-value', r.pvalue),
          ('_KIB_MEAN_C0_', a.mean()), ('_KIB_MEAN_C1_', b.mean()), ('confidence level', 0.95),
          ('lowerLimit', lo), ('upperLimit', hi)])

# --- VAREQUALTEST: diabetes BMI by sex (F test on the variance ratio)
a, b = D[D[:, 1] == 1, 2], D[D[:, 1] == 2, 2]
for tt in (0, 1, 2):
    F = a.var(ddof=1) / b.var(ddof=1)
    pu = st.f.sf(F, len(a) - 1, len(b) - 1)
    p = {0: (2 * pu if 2 * pu <= 1 else 2 - 2 * pu), 1: 1 - pu, 2: pu}[tt]
    case('varequal diabetes bmi by sex tt=%d' % tt, 'VAREQUALTEST', [list(a), list(b)], [('TEST_TYPE', tt)], [],
         [('F Value', F), ('numerator degree of freedom', len(a) - 1),
          ('denominator degree of freedom', len(b) - 1), ('p-value', p)])

# --- CHISQTESTFIT: iris petal length classes against proportions
counts = np.histogram(X[:, 2], bins=[0, 2, 4, 5, 8])[0]
props = [0.3, 0.2, 0.25, 0.25]
r = st.chisquare(counts, np.array(props) * counts.sum())
case('chisq fit iris petal length bins', 'CHISQTESTFIT', [list(counts), props], [], [],
     [('Chi-squared Value', r.statistic), ('degree of freedom', len(counts) - 1), ('p-value', r.pvalue)])
# a category with nothing observed and nothing expected leaves the dof of the
# p-value; the "degree of freedom" row still counts every category
obs = list(counts) + [0]
r = st.chisquare(counts, np.array(props) * counts.sum())
case('chisq fit empty category', 'CHISQTESTFIT', [obs, props + [0.0]], [], [],
     [('Chi-squared Value', r.statistic), ('degree of freedom', len(obs) - 1), ('p-value', r.pvalue)])

# --- CHISQTESTIND: species x sepal length class (3 x 3), and a 2 x 2 with Yates
sl = np.digitize(X[:, 0], [5.5, 6.5])
tab = np.array([[np.sum((species == s) & (sl == c)) for c in range(3)] for s in range(3)], dtype=float)
chi, p, dof, exp = st.chi2_contingency(tab, correction=False)
case('chisq ind iris species x sepal length', 'CHISQTESTIND', [list(tab[:, j]) for j in range(3)], [], [],
     [('Chi-squared Value', chi), ('degree of freedom', dof), ('p-value', p)])
sex = D[:, 1] == 2
high = D[:, 2] > np.median(D[:, 2])
tab2 = np.array([[np.sum(sex & high), np.sum(sex & ~high)], [np.sum(~sex & high), np.sum(~sex & ~high)]], dtype=float)
for corr in (0, 1):
    chi, p, dof, exp = st.chi2_contingency(tab2, correction=bool(corr))
    case('chisq ind diabetes sex x bmi corr=%d' % corr, 'CHISQTESTIND', [list(tab2[:, j]) for j in range(2)],
         [('CORRECTION_TYPE', corr)], [],
         [('Chi-squared Value', chi), ('degree of freedom', dof), ('p-value', p)])

# --- SIGNTEST: normal approximation with continuity correction (scipy.stats.norm)
x = D[:, 2]
m0 = 26.0
N = np.sum(np.abs(x - m0) > 1e-18)
L = np.sum(x - m0 > 1e-18)
dd = L - N / 2
up = st.norm.sf((2 * dd - 1) / math.sqrt(N))
lowp = st.norm.cdf((2 * dd + 1) / math.sqrt(N))
n = len(x)
z = st.norm.ppf(0.5 + 0.95 / 2)
k = int(max(0, min(math.floor((n - z * math.sqrt(n)) / 2), (n - 1) // 2)))
s = np.sort(x)
case('sign test diabetes bmi M0=26', 'SIGNTEST', [list(x)], [], [('M0', m0)],
     [('total number', n), ('number smaller than m0', N - L), ('number larger than m0', L),
      ('estimated median', np.median(x)), ('CI for estimated median, lower bound', s[k]),
      ('CI for estimated median, upper bound', s[n - 1 - k]), ('sign test p-value', 2 * min(up, lowp))])

# --- WILCOXTEST: scipy.stats.wilcoxon (normal approximation, continuity and tie corrections)
for (label, cols, mu) in (('one sample iris sepal width MU=3', [list(X[:, 1])], 3.0),
                          ('paired iris setosa sepal length vs 2*sepal width', [list(X[:50, 0]), list(2 * X[:50, 1])], 0.0)):
    dv = (np.array(cols[0]) - mu) if len(cols) == 1 else np.array(cols[0]) - np.array(cols[1])
    dv = dv[np.abs(dv) > 1e-18]
    ranks = st.rankdata(np.abs(dv))
    W = ranks[dv > 0].sum()
    for tt in (0, 1, 2):
        r = st.wilcoxon(dv, correction=True, mode='approx', alternative=ALT[tt])
        case('wilcoxon %s tt=%d' % (label, tt), 'WILCOXTEST', cols, [('TEST_TYPE', tt)], [('MU', mu)] if mu else [],
             [('statistic', W), ('p-value', r.pvalue)])

print('// generated by StatFixtures.py: expected values from scipy %s (scipy.stats ttest_1samp, ttest_rel,'
      % scipy.__version__)
print('// ttest_ind, f.sf, chisquare, chi2_contingency, norm, wilcoxon, rankdata) on scikit-learn %s iris and'
      % sklearn.__version__)
print('// diabetes (unscaled) data')
for name, fn, cols, ints, dbls, rows in cases:
    print('{%s, %s, {%s}, {%s}, {%s}, {%s}},' % (
        '"' + name + '"', '"' + fn + '"',
        ', '.join(vec(c) for c in cols),
        ', '.join('{"%s", %d}' % p for p in ints),
        ', '.join('{"%s", %r}' % p for p in dbls),
        ', '.join('{"%s", %s}' % (nm, num(v)) for nm, v in rows)))
