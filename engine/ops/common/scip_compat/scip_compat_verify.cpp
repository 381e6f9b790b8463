// Checks on the layer's own copy of the problem, independent of CBC and Clp:
// how far a point lies outside the rows and bounds, how a column that is in no
// row is settled, and rows of integer columns that no integer point can meet.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "scip_compat/scip_compat_internal.h"

namespace scip_compat {

namespace {

// How far value lies outside [lo, up], relative to the larger of 1, |value|
// and |side| (the sides at or beyond infinity are no sides).
double excess(double value, double lo, double up, double inf) {
  double side = 0.0;
  if (lo > -inf && value < lo)
    side = lo;
  else if (up < inf && value > up)
    side = up;
  else
    return 0.0;
  return std::fabs(value - side) / std::max({1.0, std::fabs(value), std::fabs(side)});
}

bool isIntegral(double a) { return std::fabs(a) < 9.0e15 && a == std::round(a); }

}  // namespace

double maxViolation(Scip& s, const double* x, bool integral) {
  const double inf = realParam(s, "numerics/infinity");
  double worst = 0.0;
  for (const SCIP_VAR* v : s.vars) {
    const double value = x[v->index];
    if (!std::isfinite(value)) return std::numeric_limits<double>::infinity();
    worst = std::max(worst, excess(value, v->lb, v->ub, inf));
    if (integral && v->type != SCIP_VARTYPE_CONTINUOUS) worst = std::max(worst, std::fabs(value - std::round(value)));
  }
  for (const SCIP_CONS* c : s.conss) {
    double activity = 0.0;
    for (std::size_t k = 0; k < c->vars.size(); ++k) activity += c->vals[k] * x[c->vars[k]->index];
    worst = std::max(worst, excess(activity, c->lhs, c->rhs, inf));
  }
  return worst;
}

EmptyColumn settleEmptyColumn(const SCIP_Var& v, double cost, double inf) {
  double lo = v.lb <= -inf ? -inf : v.lb, up = v.ub >= inf ? inf : v.ub;
  if (v.type != SCIP_VARTYPE_CONTINUOUS) {
    if (lo > -inf) lo = std::ceil(lo - 1e-9);
    if (up < inf) up = std::floor(up + 1e-9);
  }
  // Crossed bounds (or no integer value between them): no value is feasible,
  // the solve finds out.
  if (lo > up) return {EmptyColumn::Left, 0.0};
  const double nearZero = std::max(lo, std::min(up, 0.0));
  if (cost > 0.0) return lo > -inf ? EmptyColumn{EmptyColumn::Fixed, lo} : EmptyColumn{EmptyColumn::Ray, nearZero};
  if (cost < 0.0) return up < inf ? EmptyColumn{EmptyColumn::Fixed, up} : EmptyColumn{EmptyColumn::Ray, nearZero};
  return {EmptyColumn::Fixed, nearZero};
}

namespace {
constexpr double kCoinInfinity = std::numeric_limits<double>::max();

// The part of the dual objective that a multiplier contributes on the side
// its sign selects; a multiplier on an infinite side must be (nearly) 0.
double sideTerm(double multiplier, double lo, double up, double allowed, bool& ok) {
  if (multiplier > 0) {
    if (lo > -kCoinInfinity) return multiplier * lo;
    ok = ok && multiplier <= allowed;
  } else if (multiplier < 0) {
    if (up < kCoinInfinity) return multiplier * up;
    ok = ok && -multiplier <= allowed;
  }
  return 0.0;
}
}  // namespace

bool optimumCertified(const LpData& lp, const double* x, const double* y, double priceScale, double tolerance) {
  std::vector<double> reduced(lp.obj), priced(std::size_t(lp.n), 0.0);
  double primal = 0.0;
  for (int j = 0; j < lp.n; ++j) primal += lp.obj[std::size_t(j)] * x[j];
  bool ok = std::isfinite(primal);
  // c'x - (dual objective) is the sum of multiplier times distance to the
  // multiplier's side over rows and columns: never below 0 for a point that
  // meets its sides, and below 0 by at most what the point's (tolerated)
  // violations explain.
  double dual = 0.0, explained = 0.0;
  auto violation = [](double multiplier, double value, double lo, double up) {
    if (multiplier > 0 && value < lo) return multiplier * (lo - value);
    if (multiplier < 0 && value > up) return -multiplier * (value - up);
    return 0.0;
  };
  // A price of the wrong sign for an infinite side is taken as 0, and what it
  // did for its columns is judged there: a reduced cost of the wrong sign for
  // an infinite bound must be small beside the larger of its column's cost
  // and its terms of A'y. (Before, both were excused up to the tolerance times
  // the largest cost of all: with a cost of 1e19 on one column, a price of
  // -1e-7 on a row of 1e7 x3 >= ... gave a column of cost -1 without an upper
  // bound a reduced cost of 0, and an LP that improves without end was called
  // optimal.)
  for (int i = 0; i < lp.m; ++i) {
    double yi = y[i] * priceScale;  // the price for obj itself
    if (!std::isfinite(yi)) return false;
    if ((yi > 0 && lp.rowLo[std::size_t(i)] <= -kCoinInfinity) || (yi < 0 && lp.rowUp[std::size_t(i)] >= kCoinInfinity))
      yi = 0.0;
    double activity = 0.0;
    for (CoinBigIndex k = lp.starts[std::size_t(i)]; k < lp.starts[std::size_t(i) + 1]; ++k) {
      const std::size_t j = std::size_t(lp.index[std::size_t(k)]);
      const double a = lp.elements[std::size_t(k)];
      reduced[j] -= a * yi;
      priced[j] = std::max(priced[j], std::fabs(a * yi));
      activity += a * x[j];
    }
    dual += sideTerm(yi, lp.rowLo[std::size_t(i)], lp.rowUp[std::size_t(i)], 0.0, ok);
    explained += violation(yi, activity, lp.rowLo[std::size_t(i)], lp.rowUp[std::size_t(i)]);
  }
  for (int j = 0; j < lp.n && ok; ++j) {
    const double d = reduced[std::size_t(j)];
    const double columnScale = std::max({1.0, std::fabs(lp.obj[std::size_t(j)]), priced[std::size_t(j)]});
    dual += sideTerm(d, lp.colLo[std::size_t(j)], lp.colUp[std::size_t(j)], tolerance * columnScale, ok);
    explained += violation(d, x[j], lp.colLo[std::size_t(j)], lp.colUp[std::size_t(j)]);
  }
  // The point's tolerated violations may explain c'x below the dual objective,
  // but only within the tolerance of the objective itself: beyond it the
  // objective reported is not the LP's optimum (a column 2.3e-6 past its bound
  // of 5, with a reduced cost of 1e17, gave -6.4e7 where the optimum is
  // 2.27e11).
  const double gap = primal - dual, slack = tolerance * std::max({1.0, std::fabs(primal), std::fabs(dual)});
  return ok && gap <= slack && gap >= -(slack + std::min(explained, slack));
}

bool infeasibilityCertified(const LpData& lp, const double* ray, double tolerance) {
  double norm = 0.0;
  for (int i = 0; i < lp.m; ++i) {
    if (!std::isfinite(ray[i])) return false;
    norm = std::max(norm, std::fabs(ray[i]));
  }
  if (norm == 0.0) return false;
  constexpr double kNoise = 1e-9;  // a component of A'y this small (relative to its terms) counts as 0
  // For multipliers y: y'Ax >= (sum over rows of y times the side its sign
  // selects) for every point meeting the rows, and y'Ax <= (the most that
  // A'y allows within the column bounds); the first above the second by more
  // than the tolerance proves that no point meets them. Clp's sign convention
  // varies, so both signs are tried. Whatever multipliers pass this are a
  // proof, however they were found: the ray's small multipliers, which are
  // Clp's noise at its tolerances (a price of 3e-7 on a row with a free column
  // spoilt the proof that the row of price -1 made alone), are therefore also
  // tried at 0, below each of a few thresholds. A component of A'y counts as 0
  // when it is no more than what cancelling its terms leaves.
  std::vector<double> g(std::size_t(lp.n)), terms(std::size_t(lp.n));
  for (const double dropped : {1e-9, 1e-6, 1e-4}) {
    for (const double sign : {1.0, -1.0}) {
      std::fill(g.begin(), g.end(), 0.0);
      std::fill(terms.begin(), terms.end(), 0.0);
      bool ok = true;
      double need = 0.0, most = 0.0, scale = 1.0;
      for (int i = 0; i < lp.m && ok; ++i) {
        double y = sign * ray[i] / norm;
        if (std::fabs(y) <= dropped) y = 0.0;
        for (CoinBigIndex k = lp.starts[std::size_t(i)]; k < lp.starts[std::size_t(i) + 1]; ++k) {
          const std::size_t j = std::size_t(lp.index[std::size_t(k)]);
          g[j] += lp.elements[std::size_t(k)] * y;
          terms[j] = std::max(terms[j], std::fabs(lp.elements[std::size_t(k)] * y));
        }
        const double side = y > 0 ? lp.rowLo[std::size_t(i)] : y < 0 ? lp.rowUp[std::size_t(i)] : 0.0;
        if (std::fabs(side) >= kCoinInfinity) ok = false;
        const double term = y != 0.0 ? y * side : 0.0;
        need += term;
        scale = std::max(scale, std::fabs(term));
      }
      for (int j = 0; j < lp.n && ok; ++j) {
        double gj = g[std::size_t(j)];
        if (std::fabs(gj) <= kNoise * std::max(1.0, terms[std::size_t(j)])) gj = 0.0;
        const double bound = gj > 0 ? lp.colUp[std::size_t(j)] : gj < 0 ? lp.colLo[std::size_t(j)] : 0.0;
        if (std::fabs(bound) >= kCoinInfinity) ok = false;
        const double term = gj != 0.0 ? gj * bound : 0.0;
        most += term;
        scale = std::max(scale, std::fabs(term));
      }
      if (ok && need - most > tolerance * scale) return true;
    }
  }
  return false;
}

bool rayCertified(const LpData& lp, const double* r, double tolerance) {
  double norm = 0.0;
  for (int j = 0; j < lp.n; ++j) {
    if (!std::isfinite(r[j])) return false;
    norm = std::max(norm, std::fabs(r[j]));
  }
  if (norm == 0.0) return false;
  // A component towards a finite bound would leave it after a finite step:
  // noise is taken as 0 (and the rows are judged with it so), more refuses the
  // direction. Before, a component of 5e-10 towards the upper bound of a column
  // with a coefficient of 1e5 held up a row that the direction breaks, and a
  // bounded LP was called unbounded.
  std::vector<double> d(std::size_t(lp.n), 0.0);
  double gain = 0.0, gainScale = 0.0;
  for (int j = 0; j < lp.n; ++j) {
    double rj = r[j] / norm;
    if ((lp.colLo[std::size_t(j)] > -kCoinInfinity && rj < 0) || (lp.colUp[std::size_t(j)] < kCoinInfinity && rj > 0)) {
      if (std::fabs(rj) > tolerance) return false;
      rj = 0.0;
    }
    d[std::size_t(j)] = rj;
    const double term = lp.obj[std::size_t(j)] * rj;
    gain += term;
    gainScale = std::max(gainScale, std::fabs(term));
  }
  // The improvement must stand out of the cancellation of its own terms
  // (before: of the largest cost, which a cost of 1e15 on a column that the
  // direction leaves alone made impossible).
  if (!(gain < -tolerance * gainScale) || gainScale == 0.0) return false;
  for (int i = 0; i < lp.m; ++i) {
    double change = 0.0, scale = 0.0;
    for (CoinBigIndex k = lp.starts[std::size_t(i)]; k < lp.starts[std::size_t(i) + 1]; ++k) {
      const double term = lp.elements[std::size_t(k)] * d[std::size_t(lp.index[std::size_t(k)])];
      change += term;
      scale = std::max(scale, std::fabs(term));
    }
    if ((lp.rowLo[std::size_t(i)] > -kCoinInfinity && change < -tolerance * scale) ||
        (lp.rowUp[std::size_t(i)] < kCoinInfinity && change > tolerance * scale))
      return false;
  }
  return true;
}

bool hasNoIntegerPoint(Scip& s) {
  const double inf = realParam(s, "numerics/infinity");
  const double tol = realParam(s, "numerics/feastol");
  for (const SCIP_VAR* v : s.vars)
    if (v->type != SCIP_VARTYPE_CONTINUOUS && v->lb > -inf && v->ub < inf &&
        std::ceil(v->lb - tol) > std::floor(v->ub + tol))
      return true;
  for (const SCIP_CONS* c : s.conss) {
    long long g = 0;
    bool integerRow = !c->vars.empty();
    for (std::size_t k = 0; k < c->vars.size() && integerRow; ++k) {
      const double a = c->vals[k];
      integerRow = c->vars[k]->type != SCIP_VARTYPE_CONTINUOUS && isIntegral(a);
      if (integerRow && a != 0.0) g = std::gcd(g, (long long)std::fabs(a));
    }
    if (!integerRow || g <= 1) continue;
    // the activity is a multiple of g; is there one between the sides?
    const double gd = double(g);
    const double lowest = c->lhs > -inf ? std::ceil((c->lhs - tol * std::max(1.0, std::fabs(c->lhs))) / gd) : -inf;
    const double highest = c->rhs < inf ? std::floor((c->rhs + tol * std::max(1.0, std::fabs(c->rhs))) / gd) : inf;
    if (lowest > highest) return true;
  }
  return false;
}

double objectiveScaleOf(const std::vector<double>& obj) {
  double largest = 0.0;
  for (const double c : obj) largest = std::max(largest, std::fabs(c));
  if (!(largest > kLargestCostPassedOn) || !std::isfinite(largest)) return 1.0;
  int e = 0;
  std::frexp(largest / kLargestCostPassedOn, &e);  // the quotient lies in [2^(e-1), 2^e)
  return std::ldexp(1.0, e);
}

double integerToleranceOf(const Scip& s, const LpData& lp, double feastol, bool& held) {
  double t = feastol;
  for (int i = 0; i < lp.m; ++i) {
    double sum = 0.0;
    for (CoinBigIndex k = lp.starts[std::size_t(i)]; k < lp.starts[std::size_t(i) + 1]; ++k)
      if (s.vars[std::size_t(lp.index[std::size_t(k)])]->type != SCIP_VARTYPE_CONTINUOUS)
        sum += std::fabs(lp.elements[std::size_t(k)]);
    double scale = 1.0;
    if (lp.rowLo[std::size_t(i)] > -kCoinInfinity) scale = std::max(scale, std::fabs(lp.rowLo[std::size_t(i)]));
    if (lp.rowUp[std::size_t(i)] < kCoinInfinity) scale = std::max(scale, std::fabs(lp.rowUp[std::size_t(i)]));
    if (sum * t > feastol * scale) t = feastol * scale / sum;
  }
  held = t >= kSmallestIntegerTolerance;
  return std::max(t, kSmallestIntegerTolerance);
}

}  // namespace scip_compat
