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

bool optimumCertified(const LpData& lp, const double* x, const double* y, double tolerance) {
  std::vector<double> reduced(lp.obj);
  double costScale = 1.0, primal = 0.0;
  for (int j = 0; j < lp.n; ++j) {
    costScale = std::max(costScale, std::fabs(lp.obj[std::size_t(j)]));
    primal += lp.obj[std::size_t(j)] * x[j];
  }
  const double allowed = tolerance * costScale;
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
  for (int i = 0; i < lp.m && ok; ++i) {
    if (!std::isfinite(y[i])) return false;
    double activity = 0.0;
    for (CoinBigIndex k = lp.starts[std::size_t(i)]; k < lp.starts[std::size_t(i) + 1]; ++k) {
      reduced[std::size_t(lp.index[std::size_t(k)])] -= lp.elements[std::size_t(k)] * y[i];
      activity += lp.elements[std::size_t(k)] * x[lp.index[std::size_t(k)]];
    }
    dual += sideTerm(y[i], lp.rowLo[std::size_t(i)], lp.rowUp[std::size_t(i)], allowed, ok);
    explained += violation(y[i], activity, lp.rowLo[std::size_t(i)], lp.rowUp[std::size_t(i)]);
  }
  for (int j = 0; j < lp.n && ok; ++j) {
    const double d = reduced[std::size_t(j)];
    dual += sideTerm(d, lp.colLo[std::size_t(j)], lp.colUp[std::size_t(j)], allowed, ok);
    explained += violation(d, x[j], lp.colLo[std::size_t(j)], lp.colUp[std::size_t(j)]);
  }
  const double gap = primal - dual, slack = tolerance * std::max({1.0, std::fabs(primal), std::fabs(dual)});
  return ok && gap <= slack && gap >= -(slack + explained);
}

bool infeasibilityCertified(const LpData& lp, const double* ray, double tolerance) {
  double norm = 0.0;
  for (int i = 0; i < lp.m; ++i) {
    if (!std::isfinite(ray[i])) return false;
    norm = std::max(norm, std::fabs(ray[i]));
  }
  if (norm == 0.0) return false;
  constexpr double kNoise = 1e-9;  // multipliers this small (relative) count as 0
  // For multipliers y: y'Ax >= (sum over rows of y times the side its sign
  // selects) for every point meeting the rows, and y'Ax <= (the most that
  // A'y allows within the column bounds); the first above the second by more
  // than the tolerance proves that no point meets them. Clp's sign convention
  // varies, so both signs are tried.
  for (const double sign : {1.0, -1.0}) {
    std::vector<double> g(std::size_t(lp.n), 0.0);
    bool ok = true;
    double need = 0.0, most = 0.0, scale = 1.0;
    for (int i = 0; i < lp.m && ok; ++i) {
      const double y = sign * ray[i] / norm;
      for (CoinBigIndex k = lp.starts[std::size_t(i)]; k < lp.starts[std::size_t(i) + 1]; ++k)
        g[std::size_t(lp.index[std::size_t(k)])] += lp.elements[std::size_t(k)] * y;
      const double side = y > kNoise ? lp.rowLo[std::size_t(i)] : y < -kNoise ? lp.rowUp[std::size_t(i)] : 0.0;
      if (std::fabs(side) >= kCoinInfinity) ok = false;
      const double term = std::fabs(y) > kNoise ? y * side : 0.0;
      need += term;
      scale = std::max(scale, std::fabs(term));
    }
    for (int j = 0; j < lp.n && ok; ++j) {
      const double gj = g[std::size_t(j)];
      const double bound = gj > kNoise ? lp.colUp[std::size_t(j)] : gj < -kNoise ? lp.colLo[std::size_t(j)] : 0.0;
      if (std::fabs(bound) >= kCoinInfinity) ok = false;
      const double term = std::fabs(gj) > kNoise ? gj * bound : 0.0;
      most += term;
      scale = std::max(scale, std::fabs(term));
    }
    if (ok && need - most > tolerance * scale) return true;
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
  double gain = 0.0, costScale = 1.0;
  for (int j = 0; j < lp.n; ++j) {
    const double rj = r[j] / norm;
    if ((lp.colLo[std::size_t(j)] > -kCoinInfinity && rj < -tolerance) ||
        (lp.colUp[std::size_t(j)] < kCoinInfinity && rj > tolerance))
      return false;
    gain += lp.obj[std::size_t(j)] * rj;
    costScale = std::max(costScale, std::fabs(lp.obj[std::size_t(j)]));
  }
  if (!(gain < -tolerance * costScale)) return false;
  for (int i = 0; i < lp.m; ++i) {
    double change = 0.0, scale = 1.0;
    for (CoinBigIndex k = lp.starts[std::size_t(i)]; k < lp.starts[std::size_t(i) + 1]; ++k) {
      const double term = lp.elements[std::size_t(k)] * r[lp.index[std::size_t(k)]] / norm;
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

}  // namespace scip_compat
