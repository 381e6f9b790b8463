#include "kernels/doqNetPresentValueKernel.h"

#include "access/doqCommon.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "frame/doqAllocators.h"

#include "frame/doqDefines.h"
#include "kernels/doqKernelCommon.h"

namespace businessFunctions {

static const double kDaysMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int convert2Flag(double value, const std::string& flagColumn) {
  if (!(value >= 1 && value < 5)) badValue(flagColumn, "flag type is not in (1,2,3,4)");
  return static_cast<int>(value);
}

static void payDateParts(const std::string& text, const std::string& col, int& dd, int& mm) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() < 5 || !digit(text[0]) || !digit(text[1]) || !digit(text[3]) || !digit(text[4]))
    badValue(col, "Pay date should be in the format DD.MM.YYYY");
  dd = (text[0] - '0') * 10 + (text[1] - '0');
  mm = (text[3] - '0') * 10 + (text[4] - '0');
  if (mm < 1 || mm > 12) DOQ_RAISE(ERR_DOQ_COMM_MONTH_OUT_OF_RANGE);
}

static void payDateSplit(const DayAxis& ax, size_t row, double& before, double& after) {
  const double D = ax.days[row];
  int dd = 0, mm = 0;
  payDateParts(row < ax.payDate.size() ? ax.payDate[row] : std::string(), ax.payDateName, dd, mm);
  const double q = D != 0 ? std::trunc(365.0 / D) : 0;
  if (q >= 10 && q <= 14) {
    before = dd;
    after = D - dd;
  } else if (q >= 3 && q <= 5) {
    const int first = ((mm - 1) / 3) * 3 + 1;
    before = dd;
    for (int m = first; m < mm; ++m) before += kDaysMonth[m - 1];
    after = kDaysMonth[mm - 1] - dd;
    for (int m = mm + 1; m <= first + 2; ++m) after += kDaysMonth[m - 1];
  } else if (D == 365) {
    before = dd;
    for (int m = 1; m < mm; ++m) before += kDaysMonth[m - 1];
    after = kDaysMonth[mm - 1] - dd;
    for (int m = mm + 1; m <= 12; ++m) after += kDaysMonth[m - 1];
  } else {
    badValue("DAYS", "A pay date needs a period of a month, a quarter or a year");
  }
}

double DayAxis::before(size_t row) const {
  switch (flag[row]) {
    case 1:
      return 0;
    case 2:
      return days[row] / 2;
    case 3:
      return days[row];
    default: {
      double b = 0, a = 0;
      payDateSplit(*this, row, b, a);
      return b;
    }
  }
}

double DayAxis::after(size_t row) const {
  switch (flag[row]) {
    case 1:
      return days[row];
    case 2:
      return days[row] / 2;
    case 3:
      return 0;
    default: {
      double b = 0, a = 0;
      payDateSplit(*this, row, b, a);
      return a;
    }
  }
}

double DayAxis::between(size_t p, size_t j) const {
  double t = after(p);
  for (size_t k = p + 1; k < j; ++k) t += days[k];
  return t + before(j);
}

namespace {

// The discount factor 1 / (1 + r)^(days / 365) for one base 1 + r, the
// factors of the last exponents remembered: the day counts of a series
// mostly repeat (a month's 28 to 31 days, the same payment point in every
// period).
class Discount {
public:
  explicit Discount(double base) : m_base(base) {}
  double operator()(double days) {
    uint64_t bits = 0;
    std::memcpy(&bits, &days, sizeof bits);
    const size_t slot = static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
    if (!m_used[slot] || m_days[slot] != bits) {
      m_used[slot] = true;
      m_days[slot] = bits;
      m_factor[slot] = 1 / std::pow(m_base, days / 365.0);
    }
    return m_factor[slot];
  }

private:
  static constexpr int kSlotBits = 8;
  double m_base;
  bool m_used[1 << kSlotBits] = {};
  uint64_t m_days[1 << kSlotBits] = {};
  double m_factor[1 << kSlotBits] = {};
};

// The rows grouped by their discount base 1 + RATE (every NaN one group):
// the group of each row and the first row of each group.
struct BaseGroups {
  DOQVector<uint32_t> of;
  DOQVector<size_t> first;
  DOQVector<double> base;
};

BaseGroups groupByBase(const DOQVector<double>& rate, size_t n) {
  BaseGroups g;
  g.of.resize(n);
  DOQUnorderedMap<uint64_t, uint32_t> index;
  uint64_t lastKey = 0;
  for (size_t p = 0; p < n; ++p) {
    const double base = std::isnan(rate[p]) ? std::numeric_limits<double>::quiet_NaN() : 1 + rate[p];
    uint64_t key = 0;
    std::memcpy(&key, &base, sizeof key);
    if (p > 0 && key == lastKey) {
      g.of[p] = g.of[p - 1];
      continue;
    }
    lastKey = key;
    auto [it, added] = index.emplace(key, static_cast<uint32_t>(g.first.size()));
    if (added) {
      g.first.push_back(p);
      g.base.push_back(base);
    }
    g.of[p] = it->second;
  }
  return g;
}

}  // namespace

// With t(p, j) the days between the payments of rows p < j,
//   NPV(p) = VALUES[p] + A(p),  A(p) = sum over j > p of VALUES[j] / b^(t(p, j) / 365),
// b = 1 + RATE[p]. The days between payments add up from row to row:
//   t(p, j) = t(p, p + 1) + rest(p + 1) + t(p + 1, j),
// rest(k) being the part of row k's period neither before nor after its
// payment (0 unless a pay date leaves part of its period out), so for one b
//   A(p) = (VALUES[p + 1] + A(p + 1) / b^(rest(p + 1) / 365)) / b^(t(p, p + 1) / 365),
// (each division a product with the factor's reciprocal)
// one pass from the last row back to the first row of that rate. The work
// grows with the rows times the number of distinct rates.
DOQVector<double> netPresentValue(const DOQVector<double>& rate, const DOQVector<double>& values, const DayAxis& axis) {
  const size_t n = values.size();
  DOQVector<double> step(n, 0.0), rest(n, 0.0), out(n);
  double after = 0;
  for (size_t k = 0; k < n; ++k) {
    const double before = axis.before(k);
    if (k > 0) step[k - 1] = after + before;  // t(k - 1, k)
    after = axis.after(k);
    // Flags 1 to 3 split the whole period (also one of infinite length).
    if (axis.flag[k] == 4) rest[k] = axis.days[k] - before - after;
  }
  const BaseGroups groups = groupByBase(rate, n);
  for (uint32_t g = 0; g < groups.first.size(); ++g) {
    pollCancel();  // each rate group goes back over the rows
    Discount discount(groups.base[g]);
    const size_t first = groups.first[g];
    double later = 0;  // A(p)
    for (size_t p = n - 1;; --p) {
      if (groups.of[p] == g) out[p] = p + 1 < n ? values[p] + later : values[p];
      if (p == first) break;
      const double inner = p + 1 < n ? values[p] + later * discount(rest[p]) : values[p];
      later = inner * discount(step[p - 1]);  // A(p - 1)
    }
  }
  return out;
}

double internalRate(const DOQVector<double>& values, const DayAxis& axis, size_t from, size_t to, size_t ref,
                    double estimate) {
  DOQVector<double> e(values.size(), 0.0);
  if (from < to) {
    const double a = axis.after(ref);
    double run = 0;
    for (size_t j = ref + 1; j < to; ++j) {
      e[j] = (a + run + axis.before(j)) / 365.0;
      run += axis.days[j];
    }
  }
  auto f = [&](double x) {
    double s = 0;
    for (size_t j = from; j < to; ++j) s += values[j] * std::pow(x, e[j]);
    return s;
  };
  auto df = [&](double x) {
    double s = 0;
    for (size_t j = from; j < to; ++j)
      if (e[j] != 0) s += values[j] * e[j] * std::pow(x, e[j] - 1);
    return s;
  };
  double x = (estimate == 0 || !std::isfinite(1 / (1 + estimate))) ? 1 / 1.1 : 1 / (1 + estimate);
  for (long it = 0; it < 1000000; ++it) {
    pollCancel();  // each step goes over the values
    const double d = df(x);
    // An infinite slope would end the steps at once (a step of 0) with a
    // factor that is no root: no rate either.
    if (d == 0 || !std::isfinite(d)) break;
    const double xn = x - f(x) / d;
    if (!std::isfinite(xn)) break;  // stays not a number to the last step
    // A step may pass through factors at or below 0 on the way to the root.
    // A root there is no discount factor (1 + rate would not be positive) and
    // finds no rate.
    if (std::fabs(xn - x) < 0.0001 || std::fabs(f(xn)) < 0.0001) {
      if (xn <= 0) break;
      return 1 / xn - 1;
    }
    x = xn;
  }
  DOQ_TRACE(TRACE_DOQINTERNALRATE, 3, "No appropriate value!");
  DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
}

}  // namespace businessFunctions
