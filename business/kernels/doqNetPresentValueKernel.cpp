#include "kernels/doqNetPresentValueKernel.h"

#include <cmath>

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

std::vector<double> netPresentValue(const std::vector<double>& rate, const std::vector<double>& values,
                                    const DayAxis& axis) {
  const size_t n = values.size();
  std::vector<double> before(n), after(n), prefix(n + 1, 0.0), out(n);
  for (size_t k = 0; k < n; ++k) {
    before[k] = axis.before(k);
    after[k] = axis.after(k);
    prefix[k + 1] = prefix[k] + axis.days[k];
  }
  for (size_t p = 0; p < n; ++p) {
    double s = values[p];
    const double base = 1 + rate[p];
    for (size_t j = p + 1; j < n; ++j) {
      const double t = after[p] + (prefix[j] - prefix[p + 1]) + before[j];
      s += values[j] / std::pow(base, t / 365.0);
    }
    out[p] = s;
  }
  return out;
}

double internalRate(const std::vector<double>& values, const DayAxis& axis, size_t from, size_t to, size_t ref,
                    double estimate) {
  std::vector<double> e(values.size(), 0.0);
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
    const double d = df(x);
    if (d == 0 || !std::isfinite(d)) break;
    const double xn = x - f(x) / d;
    if (!std::isfinite(xn) || xn <= 0) break;
    if (std::fabs(xn - x) < 0.0001 || std::fabs(f(xn)) < 0.0001) return 1 / xn - 1;
    x = xn;
  }
  DOQ_TRACE(TRACE_DOQINTERNALRATE, 3, "No appropriate value!");
  DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
}

}  // namespace businessFunctions
