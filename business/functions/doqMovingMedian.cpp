// MOVINGMEDIAN and LINEARAVERAGE.
#include <algorithm>
#include <cmath>
#include <string>

#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqPlanning.h"

namespace businessFunctions {

namespace {
// Window ends are worked out in exact whole numbers of rows, however far a
// LENGTH or OFFSET reaches: up to 2^120 rows as the value stands (so that a
// long window and a long shift cancel exactly), beyond that at 2^120, where
// every window reaches past both ends of any column.
using Rows = __int128;
constexpr double kRowsCap = 0x1p120;
Rows wholeRows(double x) {
  if (x >= kRowsCap) return Rows(1) << 120;
  if (x <= -kRowsCap) return -(Rows(1) << 120);
  return static_cast<Rows>(x);
}

// Ascending, a NaN after every number: an order in which a window's values
// have one sorted sequence, wherever its NaN rows stand.
bool beforeNanLast(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }
}  // namespace

double DOQMovingMedian::CalcMedian(const DOQVector<double>& v, const DOQVector<double>& exclude, long start, long end,
                                   bool useExclude, const std::string& excludeName) {
  DOQVector<double> buf;
  for (long r = start; r <= end; ++r) {
    if (useExclude && r < static_cast<long>(exclude.size())) {
      const double x = exclude[r];
      if (x == 1) continue;
      if (x != 0)
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                  {ErrArg("COL", excludeName), ErrArg("APPEND", "the value of excludecol should be 0 or 1.")});
    }
    buf.push_back(v[r]);
  }
  if (buf.empty()) return 0;
  std::sort(buf.begin(), buf.end(), beforeNanLast);
  const size_t n = buf.size();
  return n % 2 ? buf[n / 2] : (buf[n / 2 - 1] + buf[n / 2]) / 2;
}

void DOQMovingMedian::execute() {
  static FunctionArea area(Topic::TRACE_DOQMOVINGMEDIAN, "Information: DOQMovingMedian::execute() begin",
                           "MovingMedianAllocator");
  const CallMemory memory =
      openFunction(area, {{value, "d"}, {length, "d"}, {offset, "d"}, {exclude, "d"}, {output, "d"}});
  Col* out = writableColumn(output, 0);
  const Topic tp = Topic::TRACE_DOQMOVINGMEDIAN;
  const uint32_t L = host::size(length);
  const DOQVector<double> len = readColumn(length, L, tp, "The value of lengthcol is empty!");
  for (double l : len)
    if (!(std::floor(l) >= 0))
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                {ErrArg("COL", host::name(length)), ErrArg("APPEND", "Length value is invalid(smaller than zero).")});
  const uint32_t V = host::size(value), O = host::size(offset), X = host::size(exclude);
  auto zero = [](const Col* c) {
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE, {ErrArg("SIZE", 0), ErrArg("COL", host::name(c)),
                                              ErrArg("APPEND", "Sizes of input tables are zero. No calc is needed.")});
  };
  if (V == 0) zero(value);
  if (L == 0) zero(length);
  auto less = [](const Col* a, const Col* b) {
    DOQ_RAISE(ERR_DOQ_MVMD_COL_SIZE_LESS, {ErrArg("COL1", host::name(a)), ErrArg("COL2", host::name(b))});
  };
  if (L > V) less(value, length);
  if (O > L) less(length, offset);
  if (X > L) less(length, exclude);
  const DOQVector<double> v = readColumn(value, V, tp, "The value of valuecol is empty!");
  const DOQVector<double> off = readColumn(offset, O, tp, "The value of offsetcol is empty!");
  // A shift that is not a number places no window; a row of length 0 writes
  // 0 and never reads its shift.
  for (uint32_t i = 0; i < O; ++i)
    if (std::isnan(off[i]) && std::floor(len[i]) >= 1)
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                {ErrArg("COL", host::name(offset)), ErrArg("APPEND", "Row " + std::to_string(i) + " holds no number")});
  DOQVector<double> ex(X);
  for (uint32_t i = 0; i < X; ++i) ex[i] = cellInt(exclude, i);
  const std::string exName = host::name(exclude);
  const bool useEx = X > 0;
  const double first = v[0], last = v[V - 1];
  const Rows VV = V;
  auto med = [&](Rows a, Rows b) {
    return CalcMedian(v, ex, static_cast<long>(a), static_cast<long>(b), useEx, exName);
  };
  // Rows are written as they are computed: an EXCLUDE value that fails in a
  // window leaves the rows before it with their medians.
  DOQVector<double> r;
  r.reserve(L);
  const RowsKeptOnFailure keep(out, r);
  for (uint32_t i = 0; i < L; ++i) {
    pollCancel();  // a window may reach over every row, and is sorted
    const double o = i < O ? off[i] : 0.0;
    const Rows w = wholeRows(std::floor(len[i]));
    const Rows row = i;
    const Rows b = row - w / 2;
    double res;
    if (w == 0) {
      res = 0;
    } else if (w % 2 == 1) {
      const Rows d = wholeRows(std::trunc(o));
      Rows A = b + d, B = row + w / 2 + d;
      if (A < 0) A = 0;
      if (A >= VV) {
        res = 0;
      } else if (B < 0) {
        res = 0;
      } else {
        if (B >= VV) B = VV - 1;
        res = med(A, B);
      }
    } else {
      Rows k;
      int s;
      if (o < 0) {
        const Rows t = wholeRows(std::ceil(2 * o));
        k = t / 2;
        s = (t % 2 != 0) ? 1 : 0;
      } else if (o == std::floor(o)) {
        k = wholeRows(o);
        s = 0;
      } else if (o - std::floor(o) == 0.5) {
        k = wholeRows(std::trunc(o + 1));
        s = 1;
      } else {
        const Rows t = wholeRows(std::ceil(2 * o));
        k = t / 2;
        s = static_cast<int>(wholeRows(std::floor(2 * o)) % 2);
      }
      Rows A = b + k;
      if (A < 0) A = 0;
      if (A >= VV) {
        res = 0;
      } else if (A == VV - 1) {
        res = s == 0 ? last : last / 2;
      } else {
        Rows B = row + w / 2 + k - 1;
        if (B >= VV) B = VV - 1;
        if (B < 0) {
          res = (B == -1 && s == 0) ? first / 2 : 0;
        } else {
          const double m1 = med(A, B);
          if (s == 1)
            res = m1;
          else
            res = (m1 + med(std::max(Rows(0), b + k + 1), std::min(row + w / 2 + k, VV - 1))) / 2;
        }
      }
    }
    r.push_back(res);
  }
  writeColumn(out, r);
}

void DOQLinearAverage::execute() {
  static FunctionArea area(Topic::TRACE_DOQLINEARAVERAGE, "Information: DOQLinearAveragePop::execute() begin",
                           "LinearAverageAllocator");
  const CallMemory memory = openFunction(area, {{sales, "d"}, {output, "d"}});
  Col* out = writableColumn(output, 0);
  const uint32_t n = host::size(sales);
  const DOQVector<double> v = readColumn(sales, n, Topic::TRACE_DOQLINEARAVERAGE, "The value of salescol is empty!");
  DOQVector<double> r(n);
  if (n > 0) {
    double S = v[0];
    double W = 1;
    r[0] = withoutNegativeZero(roundDouble(v[0]));
    for (uint32_t k = 1; k < n; ++k) {
      S += (k + 1.0) * v[k];
      W += k + 1.0;
      r[k] = withoutNegativeZero(roundDouble(S / W));
    }
  }
  writeColumn(out, r);
}

}  // namespace businessFunctions
