/*
 * Computes financial schedules and series over plain column arrays: account plans, present values
 * and rates of return, depreciation, leases, days outstanding, cash flows, rounding to a step, and
 * lag lookups. The account, depreciation, lease and days-outstanding functions run row by row,
 * append or fill output columns, and raise an error through badValue on the first input they
 * refuse. DayAxis supplies the day counts that netPresentValue and internalRate turn into
 * exponents. Rounding, cash flows and lag each have plain code beside vector code, chosen on each
 * call from an atomic level and the processor's abilities. For a lag, lagSourceRows first finds
 * the source rows and their bounds, and lagGather then reads the values through them.
 */
#include "kernels/doqFinanceKernels.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <immintrin.h>
#include <limits>

#include "access/doqCommon.h"

namespace businessFunctions {

namespace {

// Largest schedule a single input row may ask for.
constexpr double kMaxScheduleRows = 1e7;

// Being noreturn, it lets callers go on after a refused value without an else or a return.
[[noreturn]] void badValue(const std::string& col, const std::string& append) {
  DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE, {ErrArg("COL", col), ErrArg("APPEND", append)});
}

// Number of compounding steps of a period count: the smallest whole number
// not below n, 0 for n <= 0 and for a count that is not a number.
long long stepsOf(double n, const char* col) {
  // The negated compare also catches NaN, which would fail a plain n <= 0 test.
  if (!(n > 0)) return 0;
  // Tested before the cast below, so an infinite or huge count never reaches the conversion to an
  // integer. A count of 2.3 gives 3 steps, and exactly 1e7 is still accepted.
  if (n > kMaxScheduleRows) badValue(col, "Number of periods is too large");
  return static_cast<long long>(std::ceil(n));
}

// Balance after one period. A payment at the start (t = 1) earns the period's interest, one at the
// end does not: b = 100, p = 10, i = 0.1 gives 121 for t = 1 and 120 for t = 0.
double step(double b, double p, double i, int t) { return t == 1 ? (b + p) * (1 + i) : b + p + b * i; }

// Walks the k periods one by one, so the cost grows with k, but a rate of 0 needs no special case
// as it would in a closed formula. With k = 0 the result is pv.
double balanceAfter(double pv, double pay, double i, int t, long long k) {
  double b = pv;
  for (long long s = 0; s < k; ++s) b = step(b, pay, i, t);
  return b;
}

// NaN differs from both 0 and 1 and is refused here too, so the cast sees just those two values.
int timingOf(double v, const std::string& name) {
  if (v != 0.0 && v != 1.0) badValue(name, "Type should be in (0,1)");
  return static_cast<int>(v);
}

// Rate (per period, as a fraction) at which k steps from pv with payment pay
// reach fv; the bracket nearest the start guess is refined by bisection.
double solveRate(double pv, double fv, double pay, int t, long long k, double guess) {
  // Signed distance of the final balance from the target; solveRate looks for its zero. Each
  // evaluation walks k periods.
  auto f = [&](double i) { return balanceAfter(pv, pay, i, t, k) - fv; };
  // The tolerance is relative to fv but never below 1e-9 absolute, so a target of 0 can still be
  // met. A NaN distance fails the test and goes on to the grid.
  if (std::fabs(f(guess)) <= 1e-9 * std::max(1.0, std::fabs(fv))) return guess;
  // The points must stay in increasing order, since neighbours form the brackets. They are
  // fractions, so the search covers -99 % to 10000 %.
  static const double grid[] = {-0.99, -0.9, -0.75, -0.5, -0.3, -0.2, -0.1, -0.05, -0.02, -0.01, -0.001, 0.0,
                                0.001, 0.005, 0.01, 0.02, 0.03, 0.05, 0.075, 0.1, 0.15, 0.2, 0.3, 0.5, 0.75,
                                1.0,   1.5,   2.0,  3.0,  5.0,  10.0, 20.0, 50.0, 100.0};
  constexpr size_t G = sizeof(grid) / sizeof(grid[0]);
  double best = std::numeric_limits<double>::quiet_NaN();
  double bestDist = std::numeric_limits<double>::infinity();
  for (size_t g = 0; g + 1 < G; ++g) {
    double lo = grid[g], hi = grid[g + 1];
    double flo = f(lo), fhi = f(hi);
    // A bracket whose end overflows has no usable sign and is passed over.
    if (!std::isfinite(flo) || !std::isfinite(fhi)) continue;
    double root;
    if (flo == 0) {
      root = lo;
    } else if ((flo < 0) == (fhi < 0)) {
      // Without a change of sign bisection has nothing to close in on.
      continue;
    } else {
      // For rates of 8 and more neighbouring doubles lie further apart than 1e-15, so the width
      // test alone might never be met; the count of 200 ends the loop there.
      for (int it = 0; it < 200 && hi - lo > 1e-15; ++it) {
        double mid = 0.5 * (lo + hi);
        double fm = f(mid);
        if (fm == 0) {
          lo = hi = mid;
          break;
        }
        // Keeps the zero between lo and hi: f(lo) holds its starting sign and f(hi) the other one.
        if ((fm < 0) == (flo < 0)) {
          lo = mid;
          flo = fm;
        } else {
          hi = mid;
        }
      }
      root = 0.5 * (lo + hi);
    }
    // More than one bracket can hold a zero; the one closest to the guess wins, and at equal
    // distance the lower rate stays.
    double dist = std::fabs(root - guess);
    if (dist < bestDist) {
      bestDist = dist;
      best = root;
    }
  }
  // Still NaN when no bracket held a zero; accountCalculate turns that into an error.
  return best;
}

}  // namespace

// For each input row, solves the unknown that kind names (0 payment, 1 rate, 2 number of periods,
// 3 present value, 4 future value) and then appends one output row per period. The column being
// solved for is not read, so it may be empty.
std::vector<std::vector<double>> accountCalculate(int kind, const AccountInputs& in) {
  if (kind < 0 || kind > 4) {
    DOQ_TRACE(TRACE_ACCOUNTCALCULATE, 3, "method is not in (0, 1, 2, 3, 4)");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  // Kind 0 writes 5 columns, kind 2 writes 7 and the others 6; the row loop further down relies on
  // these positions.
  const size_t ncols = kind == 0 ? 5 : kind == 2 ? 7 : 6;
  std::vector<std::vector<double>> out(ncols);
  // Kind 2 has no periods column to count, so its rows are taken from the rates.
  const size_t rows = kind == 2 ? in.rate.size() : in.periods.size();
  for (size_t r = 0; r < rows; ++r) {
    const double tv = in.type[r];
    // Rates come in as percent and are used as fractions: 5 becomes 0.05.
    const double i = kind == 1 ? 0.0 : in.rate[r] / 100.0;
    const double n = kind == 2 ? 0.0 : in.periods[r];
    double pay = kind == 0 ? 0.0 : in.payment[r];
    double pv = kind == 3 ? 0.0 : in.present[r];
    const double fv = kind == 4 ? 0.0 : in.future[r];
    double solved = 0, rateSolved = 0, nSolved = n;
    // While K stays 0 the input row writes no output rows.
    long long K = 0;
    int t = 0;
    switch (kind) {
      case 0: {  // payment
        t = timingOf(tv, in.typeName);
        K = stepsOf(n, "PERIODS");
        // Growth over the K whole steps, so that the payment fits the schedule written below even
        // for a fractional period count. With pv = 0, fv = 331, i = 0.1 and K = 3, F is 1.331 and
        // the payment 331 * 0.1 / 0.331 = 100. A rate of 0 makes F - 1 zero and has its own
        // branch.
        const double F = std::pow(1 + i, static_cast<double>(K));
        if (K == 0)
          pay = 0;
        else if (i == 0)
          pay = (fv - pv) / static_cast<double>(K);
        else
          pay = (fv - pv * F) * i / (F - 1) / (t == 1 ? 1 + i : 1);
        solved = pay;
        break;
      }
      case 3: {  // present value
        t = timingOf(tv, in.typeName);
        K = stepsOf(n, "PERIODS");
        // The payment formula solved for pv. With K = 0, F is 1 and pv comes out as fv.
        const double F = std::pow(1 + i, static_cast<double>(K));
        if (i == 0)
          pv = fv - pay * static_cast<double>(K);
        else
          pv = (fv - (t == 1 ? 1 + i : 1.0) * pay * (F - 1) / i) / F;
        solved = pv;
        break;
      }
      case 4: {  // future value
        K = stepsOf(n, "PERIODS");
        // Without periods the type is not checked, and solved stays 0 with no row to show it.
        if (K > 0) {
          t = timingOf(tv, in.typeName);
          // Uses the same step as the schedule, so the solved value agrees with the last closing
          // balance up to rounding.
          solved = balanceAfter(pv, pay, i, t, K);
        }
        break;
      }
      case 2: {  // number of periods
        double N = 0;
        if (i == 0) {
          // Without interest the count is a plain division and may be fractional: from 0 to 100
          // with payments of 30 is 3.33 periods, written as 4 rows. A payment of 0 works just when
          // the target is already met.
          N = pay == 0 ? (pv == fv ? 0.0 : std::numeric_limits<double>::infinity()) : std::fabs(pv - fv) / pay;
          if (!std::isfinite(N)) badValue("PAYMENT", "The future value is never reached");
          // More lenient than timingOf: a type other than 1 counts as 0, as timing makes no
          // difference without interest.
          t = (tv == 1.0) ? 1 : 0;
        } else {
          t = timingOf(tv, in.typeName);
          // A start at or above the target leaves N at 0, and so writes no rows.
          if (pv < fv) {
            double b = pv;
            long long c = 0;
            // Counts the steps until the balance reaches the target. The limit inside ends the
            // walk when the balance shrinks or stands still, and the finite test when it
            // overflows.
            while (b < fv) {
              b = step(b, pay, i, t);
              if (++c > static_cast<long long>(kMaxScheduleRows) || !std::isfinite(b))
                badValue("PAYMENT", "The future value is never reached");
            }
            N = static_cast<double>(c);
          }
        }
        nSolved = N;
        solved = N;
        // Rounds a fractional count up, while nSolved keeps the fraction for the remaining-periods
        // column.
        K = stepsOf(N, "PERIODS");
        break;
      }
      case 1: {  // rate
        t = timingOf(tv, in.typeName);
        K = stepsOf(n, "PERIODS");
        // Growth per period if there were no payments, as a start for the search: pv = 100, fv =
        // 121, n = 2 gives 1.1. For a negative pv the change is measured against its absolute
        // value: from -100 to 50 is a ratio of 2.5.
        double g = 0;
        if (K > 0 && pv > 0)
          g = std::pow(fv / pv, 1.0 / n);
        else if (K > 0 && pv != 0)
          g = std::pow(((fv - pv) + std::fabs(pv)) / std::fabs(pv), 1.0 / n);
        // Falls back to 10 % when the growth is not a positive finite number.
        double guess = std::isfinite(g) && g > 0 ? g - 1 : 0.1;
        double d = balanceAfter(pv, pay, guess, t, K);
        double rate = guess;
        // A guess that lands within 0.1 of the target is taken unrefined. The test is negated so
        // that a NaN distance goes to the solver. With no steps the solver has nothing to vary,
        // hence NaN and the error.
        if (!(std::fabs(d - fv) <= 0.1)) {
          rate = K > 0 ? solveRate(pv, fv, pay, t, K, guess) : std::numeric_limits<double>::quiet_NaN();
          if (!std::isfinite(rate)) badValue("RATE", "No interest rate reaches the future value");
        }
        rateSolved = rate * 100.0;
        solved = rateSolved;
        break;
      }
    }
    // Kind 1 has no input rate, so its rows use the solved one, brought back from percent to a
    // fraction.
    const double iUse = kind == 1 ? rateSolved / 100.0 : i;
    double opening = pv;
    if (kind == 3) opening = solved;
    // Earlier input rows have already filled the columns; this is where the present one begins.
    const size_t base = out[0].size();
    for (long long j = 0; j < K; ++j) {
      // Each period opens with the closing balance of the row before. That column is 4 for kind 2,
      // 2 for kind 0 and 3 otherwise, and must follow the push order below.
      if (j > 0) opening = out[ncols == 7 ? 4 : (kind == 0 ? 2 : 3)][base + j - 1];
      // With payments at the start the payment earns the period's interest.
      const double interest = t == 1 ? (opening + pay) * iUse : opening * iUse;
      const double closing = opening + pay + interest;
      // Counts down from the unrounded period count: 3.33 gives 3.33, 2.33, 1.33, 0.33.
      const double remaining = nSolved - static_cast<double>(j);
      switch (kind) {
        case 0:
          out[0].push_back(solved), out[1].push_back(opening), out[2].push_back(closing), out[3].push_back(interest),
              out[4].push_back(remaining);
          break;
        case 2:
          // Column 1 gets a 0 for now, because the balance finally reached is not known until the
          // last period.
          out[0].push_back(solved), out[1].push_back(0), out[2].push_back(pay), out[3].push_back(opening),
              out[4].push_back(closing), out[5].push_back(interest), out[6].push_back(remaining);
          break;
        default:
          out[0].push_back(solved), out[1].push_back(pay), out[2].push_back(opening), out[3].push_back(closing),
              out[4].push_back(interest), out[5].push_back(remaining);
      }
    }
    // Fills column 1 with the last closing balance, which can lie above the target, as the
    // schedule runs in whole periods. Starting at base leaves the rows of earlier inputs alone.
    if (kind == 2 && K > 0)
      for (size_t q = base; q < out[1].size(); ++q) out[1][q] = out[4].back();
  }
  return out;
}

// ---- day axis -------------------------------------------------------------

static const double kDaysMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Accepts the range from 1 up to but not including 5 and cuts the fraction, so 4.9 is 4. NaN fails
// the test.
int convert2Flag(double value, const std::string& flagColumn) {
  if (!(value >= 1 && value < 5)) badValue(flagColumn, "flag type is not in (1,2,3,4)");
  return static_cast<int>(value);
}

// Reads the day and month digits from their fixed places; the separators and the year are not
// looked at. A missing date arrives as an empty string and fails the length test.
static void payDateParts(const std::string& text, const std::string& col, int& dd, int& mm) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() < 5 || !digit(text[0]) || !digit(text[1]) || !digit(text[3]) || !digit(text[4]))
    badValue(col, "Pay date should be in the format DD.MM.YYYY");
  dd = (text[0] - '0') * 10 + (text[1] - '0');
  mm = (text[3] - '0') * 10 + (text[4] - '0');
  if (mm < 1 || mm > 12) DOQ_RAISE(ERR_DOQ_COMM_MONTH_OUT_OF_RANGE);
}

// Splits a period at its pay date into the days before and after. A quarter or year is added up
// from kDaysMonth, where February has 28 days, while a month uses the row's own day count.
static void payDateSplit(const DayAxis& ax, size_t row, double& before, double& after) {
  const double D = ax.days[row];
  int dd = 0, mm = 0;
  payDateParts(row < ax.payDate.size() ? ax.payDate[row] : std::string(), ax.payDateName, dd, mm);
  // Tells the kind of period from how often it fits in a year: 30 days gives 12, a month; 91 gives
  // 4, a quarter. A length of 0 gives 0 and ends in the error, without a division.
  const double q = D != 0 ? std::trunc(365.0 / D) : 0;
  if (q >= 10 && q <= 14) {
    before = dd;
    after = D - dd;
  } else if (q >= 3 && q <= 5) {
    // First month of the quarter: May (5) gives 4. For 15.05 the days before are 15 + 30 = 45 and
    // those after (31 - 15) + 30 = 46.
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

// Days from the start of the period to its payment. Flag 1 pays at the start, 2 in the middle, 3
// at the end, and any other on the pay date.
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

// Days from the payment to the end of the period, the counterpart of before(): for flags 1 to 3
// the two add up to the period's days. A change to the flags must be made in both.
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

// Days between the payments of rows p and j, with p below j: the rest of p, the whole periods
// between, and the first part of j. Three 30-day periods paid in the middle give 15 + 30 + 15 = 60
// for rows 0 and 2.
double DayAxis::between(size_t p, size_t j) const {
  double t = after(p);
  for (size_t k = p + 1; k < j; ++k) t += days[k];
  return t + before(j);
}

// For each row, the sum of its own value and the later ones discounted to that row's payment day
// at that row's rate. The axis must cover as many rows as values.
std::vector<double> netPresentValue(const std::vector<double>& rate, const std::vector<double>& values,
                                    const DayAxis& axis) {
  const size_t n = values.size();
  std::vector<double> before(n), after(n), prefix(n + 1, 0.0), out(n);
  for (size_t k = 0; k < n; ++k) {
    before[k] = axis.before(k);
    after[k] = axis.after(k);
    // Running sum of days, so that the distance between two rows takes one subtraction instead of
    // the loop in DayAxis::between.
    prefix[k + 1] = prefix[k] + axis.days[k];
  }
  for (size_t p = 0; p < n; ++p) {
    double s = values[p];
    const double base = 1 + rate[p];
    for (size_t j = p + 1; j < n; ++j) {
      // The prefix difference is the days of rows p + 1 to j - 1, and 0 for the next row.
      const double t = after[p] + (prefix[j] - prefix[p + 1]) + before[j];
      s += values[j] / std::pow(base, t / 365.0);
    }
    out[p] = s;
  }
  return out;
}

// Newton's method on the discount factor x = 1 / (1 + rate), which makes the present value a sum
// of powers of x. Rows from up to but not including to take part, discounted to the payment of row
// ref.
double internalRate(const std::vector<double>& values, const DayAxis& axis, size_t from, size_t to, size_t ref,
                    double estimate) {
  // Exponents in years. Rows up to ref keep 0 and so count at full value.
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
    // Terms with exponent 0 are constant and add nothing to the slope.
    for (size_t j = from; j < to; ++j)
      if (e[j] != 0) s += values[j] * e[j] * std::pow(x, e[j] - 1);
    return s;
  };
  // An estimate of 0 means none was given and starts at 10 %; one of -1 would divide by zero and
  // does the same.
  double x = (estimate == 0 || !std::isfinite(1 / (1 + estimate))) ? 1 / 1.1 : 1 / (1 + estimate);
  for (long it = 0; it < 1000000; ++it) {
    const double d = df(x);
    // A flat or overflowing slope gives no usable next point, so the search ends in the error
    // below.
    if (d == 0 || !std::isfinite(d)) break;
    const double xn = x - f(x) / d;
    // x has to stay positive: fractional powers of a negative number are NaN, and 0 matches no
    // rate.
    if (!std::isfinite(xn) || xn <= 0) break;
    // Either a small move of x or a small present value ends the search; then the factor is turned
    // back into a rate.
    if (std::fabs(xn - x) < 0.0001 || std::fabs(f(xn)) < 0.0001) return 1 / xn - 1;
    x = xn;
  }
  DOQ_TRACE(TRACE_DOQINTERNALRATE, 3, "No appropriate value!");
  DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
}

// ---- depreciation ---------------------------------------------------------

static int wholeOf(double v) {
  // Casting a double outside the int range is undefined, so such values are clamped first. NaN and
  // both infinities give the smallest int, which then fails the callers' tests for 0 or 1 and for
  // a life of at least 1.
  if (!std::isfinite(v)) return std::numeric_limits<int>::min();
  if (v > 2147483647.0) return std::numeric_limits<int>::max();
  if (v < -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Appends (index, amount) rows by one of three methods: 0 straight line, 1 sum of the years'
// digits, 2 declining balance. Method 0 writes one row per input row; the others write a whole
// schedule for each input row, labelled with its row number. Rows appended before an error stay in
// the vectors.
void depreciation(int method, const DepreciationInputs& in, std::vector<double>& index, std::vector<double>& amount) {
  const size_t n = in.asset.size();
  auto emit = [&](double idx, double v) {
    index.push_back(idx);
    amount.push_back(v);
  };
  if (method == 0) {
    DOQ_TRACE(TRACE_DOQDEPRECIATION, 3, "Information: DOQDepreciationPop::execute_SLDepreciation starts.");
    if (n == 0) return;
    // One life, from the first row, holds for all the rows of this method.
    const int L = in.lifeOrRate.empty() ? 0 : wholeOf(in.lifeOrRate[0]);
    if (L < 1) badValue("LIFE", "Life should be positive");
    double A = 0, d = 0, T = 0;
    bool started = false;
    for (size_t i = 0; i < n; ++i) {
      // A non-zero asset starts a new write-off, and the rows of 0 after it continue it. An asset
      // of 1200 over 5 years gives 240 a row, or 20 with indicator 1.
      if (in.asset[i] != 0) {
        A = in.asset[i];
        d = (1.0 / L) * A;
        const int ind = wholeOf(in.indicator[i]);
        if (ind == 1)
          d /= 12;
        else if (ind != 0)
          badValue("INDICATOR", "Indicator should be in (0,1)");
        T = 0;
        started = true;
      }
      // Rows ahead of the first asset still get an output row, so the output lines up with the
      // input.
      if (!started) {
        emit(static_cast<double>(i), 0);
        continue;
      }
      // T is the amount written off including this row. While it is within A the full step is
      // written; the step that passes A writes just what is left, which also absorbs rounding in
      // the sum; later rows write 0.
      T += d;
      double v;
      if (T <= A)
        v = d;
      else if (T - A < d)
        v = A - (T - d);
      else
        v = 0;
      emit(static_cast<double>(i), v);
    }
  } else if (method == 1) {
    DOQ_TRACE(TRACE_DOQDEPRECIATION, 3, "Information: DOQDepreciationPop::execute_SOYDepreciation starts.");
    for (size_t r = 0; r < n; ++r) {
      const double A = in.asset[r];
      const double L = in.lifeOrRate[r];
      // Negated so that NaN is refused as well.
      if (!(L >= 0)) badValue("LIFE", "Life should be positive");
      if (L > kMaxScheduleRows) badValue("LIFE", "Life is too large");
      const long long N = static_cast<long long>(std::ceil(L));
      // Sum of L, L - 1, and so on over N terms, so the amounts add up to A. A life of 2.5 has N =
      // 3 and D = 6 - 1.5 = 4.5, which is 2.5 + 1.5 + 0.5. A life of 0 gives D = 0, but then the
      // loop does not run.
      const double D = static_cast<double>(N * (N + 1) / 2) + (L - static_cast<double>(N)) * static_cast<double>(N);
      for (long long k = 0; k < N; ++k) emit(static_cast<double>(r), (L - static_cast<double>(k)) / D * A);
    }
  } else if (method == 2) {
    DOQ_TRACE(TRACE_DOQDEPRECIATION, 3, "Information: DOQDBDepreciationPop::execute_DBDepreciation starts.");
    for (size_t r = 0; r < n; ++r) {
      const double A = in.asset[r];
      if (A < 0) badValue(in.assetName, "Value should be positive");
      // Comes ahead of the other checks, so the rest of such a row is not checked and it writes
      // nothing.
      if (A == 0 || std::isnan(A)) continue;
      const int ind = wholeOf(in.indicator[r]);
      if (ind != 0 && ind != 1) badValue("INDICATOR", "Indicator should be in (0,1)");
      const int type = wholeOf(in.assetType[r]);
      if (type != 0 && type != 1) badValue("VALUETYPE", "Value type should be in (0,1)");
      const double rate = in.lifeOrRate[r];
      if (!(rate > 0)) badValue("RATE", "Rate should be positive");
      const int P = wholeOf(in.periods[r]);
      if (P > kMaxScheduleRows) badValue("PERIODS", "Number of periods is too large");
      // S is the amount written off so far, so A - S is what the next step works on.
      double S = 0;
      if (type == 1 && ind == 0) badValue("INDICATOR", "Indicator can't be period when year method is year");
      // Here the rate fits the step and applies directly: 1000 at 0.2 gives 200, 160, 128.
      if (ind == 0 || type == 1) {
        for (int k = 0; k < P; ++k) {
          const double amt = (A - S) * rate;
          emit(static_cast<double>(r), amt);
          S += amt;
        }
      } else {
        // Yearly steps spread over months: exactly P monthly rows.
        for (int left = P; left > 0; left -= 12) {
          // The year's amount comes from the balance at its start and is spread evenly: 1200 at
          // 0.2 gives twelve rows of 20, then rows of 16. With P = 14 the second year writes 2
          // rows.
          const double yearly = (A - S) * rate;
          for (int m = 0; m < std::min(12, left); ++m) emit(static_cast<double>(r), yearly / 12);
          S += yearly;
        }
      }
    }
  } else {
    badValue("METHOD", "Method should be in (0,1,2)");
  }
}

// ---- lease ----------------------------------------------------------------

static double annuity(double B, double V, double r, int m) {
  // The payment that brings balance B down to V in m periods at rate r. With no periods left the
  // whole difference is due.
  if (m <= 0) return B - V;
  if (r == 0) return (B - V) / m;  // zero-rate annuity
  // B = 1000, V = 0, r = 0.1, m = 2 gives f = 1.21 and a payment of 576.19. The result is for
  // payments at the end of a period; callers divide by 1 + r for payments at the start.
  const double f = std::pow(1 + r, m);
  return (B * r * f - V * r) / (f - 1);
}

// Walks the rows of one lease. A row with an advance adds an entry to adv, a row without one
// continues the newest entry, and older entries then move on by one period in an inner loop.
// Method 1 adds a column of accrued interest and can leave interest uncompounded between rows.
std::vector<std::vector<double>> lease(int method, const LeaseInputs& in) {
  if (method != 0 && method != 1) DOQ_RAISE(ERR_DOQ_LEASE_INVALID_METHOD);
  const size_t n = in.rate.size();
  const bool var = method == 1;
  const size_t ncols = var ? 11 : 10;
  std::vector<std::vector<double>> out(ncols, std::vector<double>(n, 0.0));
  // Column positions.
  const size_t OPEN = 0, ADJ = 1, INT = 2, ACC = 3;
  // Method 1 has the accrued interest at 3, which moves the payment and all later columns one to
  // the right.
  const size_t PAY = var ? 4 : 3, RED = PAY + 1, CAP = PAY + 2, RPO = PAY + 3, CLO = PAY + 4, PREM = PAY + 5,
               CRES = PAY + 6;
  // State of one advance: its payment, the payments left after the present row, the balance, the
  // rate, the timing (1 at the start of a period) and the residual value.
  struct Adv {
    double pay;
    int left;
    double bal;
    double rate;
    int timing;
    double resid;
  };
  std::vector<Adv> adv;
  // Closing balances as rounded for output; the next row opens from them, so the printed balances
  // carry on without gaps.
  std::vector<double> closing(n, 0.0);
  // Both carry over between rows: w is the timing of the newest advance, g the recalculation flag
  // last read from a row without an advance.
  int w = 0, g = 0;
  // Interest accrued but not yet added to the balance, used by method 1.
  double a = 0;
  size_t written = 0;
  for (size_t i = 0; i < n; ++i) {
    const double q = in.redemption[i], x = in.advance[i], r = in.rate[i];
    const int k = var ? wholeOf(in.compound[i]) : 0;
    double o = 0, B = 0;
    size_t j = 0;
    if (x == 0) {
      // This also refuses a first row without an advance, so the closing[i - 1] reads below have a
      // row before them.
      if (adv.empty()) badValue("ADVANCE", "The first row of a schedule must bring an advance");
      j = adv.size() - 1;
      // The newest advance is paid off, so the schedule ends here; the rows not reached are cut
      // off at the end.
      if (adv[j].left <= 0) break;
      o = closing[i - 1];
      out[OPEN][i] = roundDouble(o);
      B = adv[j].bal;
      if (var) g = wholeOf(in.recalculate[i]);
      // Method 0 recomputes the payment on each row, so a changed rate takes effect at once;
      // method 1 does so just when g is 1.
      if (!var || g == 1) adv[j].pay = annuity(B, adv[j].resid, r, adv[j].left) / (w == 1 ? 1 + r : 1);
      const double P = adv[j].pay, L = closing[i - 1];
      double bal;
      if (w == 0)
        bal = (var && i > 0) ? r * L + (B - P) : (1 + r) * B - P;
      else
        bal = (var && i > 0) ? r * (L - P) + (B - P) : (1 + r) * (B - P);
      adv[j].bal = bal;
      adv[j].rate = r;
      adv[j].left -= 1;
      // The redeemed share q shrinks everything still to come alike: q = 0.25 leaves 75 % of the
      // payment, residual and balance.
      if (q != 0) {
        B *= (1 - q);
        adv[j].pay *= (1 - q);
        adv[j].resid *= (1 - q);
        adv[j].bal *= (1 - q);
      }
    } else {
      double V = in.residual[i];
      int m = wholeOf(in.periods[i]);
      if (m == 0) {
        if (adv.empty()) badValue("PERIODS", "The first advance needs a number of periods");
        // With 0 periods the new advance takes the count the previous one has left, so both end on
        // the same row.
        m = adv.back().left;
      }
      const double wv = in.whenToPay[i];
      if (wv != 0 && wv != 1)
        badValue(in.whenToPayName,
                 "When to pay should be 0(at the end of period), 1(at the start of period).");
      w = static_cast<int>(wv);
      // Worked out on the full advance and scaled by 1 - q below, together with the balance and
      // the residual.
      double pay = annuity(x, V, r, m) / (w == 1 ? 1 + r : 1);
      o = i == 0 ? x : closing[i - 1] + x;
      out[OPEN][i] = roundDouble(o);
      B = x;
      if (q != 0) {
        B = x * (1 - q);
        pay *= (1 - q);
        V *= (1 - q);
      }
      // The present row is the first payment, hence m - 1 left. The balance stored is the one
      // after this row: paid at the end it earns interest before the payment, paid at the start
      // after it.
      adv.push_back({pay, m - 1, w == 0 ? r * B + (B - pay) : (1 + r) * (B - pay), r, w, V});
      j = adv.size() - 1;
    }
    // P and R begin with the newest advance; the loop below adds the older ones to give the row's
    // totals.
    double P = adv[j].pay, R = adv[j].resid;
    // A payment at the start lowers the balance before interest is taken.
    if (w == 1) B -= P;
    double I = r * B;
    double RP = 0;
    for (size_t t = 0; t < j; ++t) {
      Adv& ad = adv[t];
      // Fully paid advances stay in the vector but no longer count.
      if (ad.left == 0) continue;
      ad.left -= 1;
      // left has already been lowered, so + 1 counts this row's payment again.
      if (var && g == 1) ad.pay = annuity(ad.bal, ad.resid, r, ad.left + 1) / (ad.timing == 1 ? 1 + r : 1);
      if (q != 0) {
        ad.pay *= (1 - q);
        ad.resid *= (1 - q);
        ad.bal *= (1 - q);
      }
      // Collects the residuals of older advances that end on this row.
      if (ad.left == 0) RP += ad.resid;
      R += ad.resid;
      P += ad.pay;
      // An older advance keeps the rate stored with it, not the one of the present row.
      const double s = ad.rate, p = ad.pay;
      if (ad.timing == 1) {
        I += (ad.bal - p) * s;
        ad.bal = (s + 1) * (ad.bal - p);
      } else {
        I += ad.bal * s;
        ad.bal = ad.bal * (s + 1) - p;
      }
    }
    const double d = q != 0 ? o * (1 - q) : o;
    out[RED][i] = roundDouble(q * o);
    out[ADJ][i] = roundDouble(d);
    // In method 1 the interest of later rows is set further down, from the whole lease's balance.
    if (!var || i == 0) out[INT][i] = roundDouble(I);
    out[RPO][i] = 0;
    // When the newest advance ends, the total residual R falls due, in place of the part collected
    // in RP.
    if (adv[j].left == 0) {
      out[RPO][i] = roundDouble(R);
      RP = R;
    } else if (RP != 0) {
      out[RPO][i] = roundDouble(RP);
    }
    double cl = roundDouble(d - P + I - RP);
    if (!var) {
      out[CLO][i] = cl;
    } else {
      if (i == 0) out[ACC][0] = 0;
      if (i > 0) {
        const double L = closing[i - 1];
        // The balance this row works on: the last closing plus the advance, less the redeemed
        // share.
        const double b = q != 0 ? (L + x) * (1 - q) : L + x;
        if (g == 1) {
          // Payments left after this row; with this one there are mp + 1. The payment is then the
          // annuity formula on the whole balance, with accrued interest a included.
          const int mp = adv[j].left;
          if (r == 0) {
            P = mp + 1 > 0 ? (b + a - R) / (mp + 1) : b + a - R;
          } else {
            const double f = std::pow(1 + r, mp + 1);
            P = ((b + a) * r * f - R * r) / (f - 1);
          }
          if (w == 1) P /= (1 + r);
        }
        I = w == 1 ? (b - P) * r : b * r;
        out[INT][i] = roundDouble(I);
      }
      // Without compounding the interest is left out of the closing balance and gathers in a,
      // shown as accrued on the next row. Otherwise the row's interest and all of a go into the
      // balance and a starts again at 0.
      if (k == 0) {
        a += I;
        if (i + 1 < n) out[ACC][i + 1] = roundDouble(a);
        cl = roundDouble(d - P - RP);
      } else {
        cl = roundDouble(d + I + a - P - RP);
        a = 0;
        if (i + 1 < n) out[ACC][i + 1] = 0;
      }
      // The last row keeps its computed closing balance.
      out[CLO][i] = cl;
    }
    out[PAY][i] = roundDouble(P);
    // The part of the payment that is not interest, so it repays capital.
    out[CAP][i] = roundDouble(P - I);
    out[PREM][i] = roundDouble(adv[j].left);
    out[CRES][i] = roundDouble(R);
    closing[i] = cl;
    written = i + 1;
  }
  // Cuts the columns to the rows done when the loop ended early.
  for (auto& c : out) c.resize(written);
  return out;
}

// ---- days outstanding ------------------------------------------------------

std::vector<std::vector<double>> daysOutstanding(const DebtInputs& in) {
  const size_t n = std::max(in.invoice.size(), in.level.size());
  std::vector<std::vector<double>> out(3, std::vector<double>(n));
  // Modes 1 and 2 divide by the day counts, so each must be above 0; the negated test refuses NaN
  // too. Mode 0 does not use them.
  if (in.mode != 0)
    for (double d : in.days)
      if (!(d > 0)) badValue(in.daysName, "Days should be greater than 0");
  // The balance before the first row; afterwards each row's closing balance takes its place.
  double o = in.prime;
  for (size_t i = 0; i < n; ++i) {
    double r = 0;
    if (in.mode == 0) {
      double L = in.level[i];
      if (L < 0 || L > 12) badValue(in.levelName, "Level should be in [1,12]");
      size_t j = i;
      // The level is a number of periods going back from row i: 2.5 at row 3 takes rows 3 and 2
      // whole and half of row 1. At row 0 the rest of the level is applied to the first invoice.
      while (L > 0) {
        const double v = in.invoice[j];
        if (L > 1 && j > 0) {
          r += v;
          --j;
          L -= 1;
        } else {
          r += L * v;
          L = 0;
        }
      }
    } else if (in.mode == 1) {
      double L = in.level[i];
      size_t j = i;
      // The level is in days here: with 30-day periods, 45 takes the row's invoice and half of the
      // one before.
      while (L > 0) {
        const double v = in.invoice[j], d = in.days[j];
        if (j == 0 || L <= d) {
          r += (L / d) * v;
          L = 0;
        } else {
          r += v;
          --j;
          L -= d;
        }
      }
    } else {
      const std::string& t = in.duration[i];
      // The text is a start and an end parted by a comma, each as period.day. Without a comma one
      // part serves as both; without a dot the same number is read as period and day.
      const size_t comma = t.find(',');
      const std::string sp = comma == std::string::npos ? t : t.substr(0, comma);
      const std::string ep = comma == std::string::npos ? t : t.substr(comma + 1);
      auto split = [](const std::string& part, long& per, long& day) {
        const size_t dot = part.find('.');
        per = parseIntPrefix(dot == std::string::npos ? part : part.substr(0, dot));
        day = parseIntPrefix(dot == std::string::npos ? part : part.substr(dot + 1));
      };
      long s = 0, a = 0, e = 0, b = 0;
      split(sp, s, a);
      split(ep, e, b);
      const long nn = static_cast<long>(n);
      if (s < 0) {
        r = (-s - a / in.days[0]) * in.invoice[0];
        s = 0;
      }
      if (e >= nn) {
        r += (b / in.days[n - 1] + static_cast<double>(e - nn + 1)) * in.invoice[n - 1];
        e = nn - 1;
      }
      for (long p = s; p <= e; ++p) {
        // The start period counts from day a on, that day included: a = 11 of 30 days takes 20/30.
        // The end period counts up to day b, and periods between count whole.
        if (p == s && a != 1)
          r += (in.days[p] - a + 1) * in.invoice[p] / in.days[p];
        else if (p == e)
          r += b * in.invoice[p] / in.days[p];
        else
          r += in.invoice[p];
      }
    }
    out[0][i] = o;
    out[1][i] = r;
    // What left the balance during the period: opening plus invoice less closing.
    out[2][i] = in.invoice[i] + o - r;
    o = r;
  }
  return out;
}

// The reference value of one period, with a single power: method 0 discounts, others compound. At
// a rate of 0.1 and k = 2, 100 grows to 121 and 121 discounts to 100. CashFlowSeries::fill falls
// back to it wherever its shortcut could round differently.
double cashFlowValue(int method, double prime, double rate, long long k) {
  const double f = std::pow(1 + rate, static_cast<double>(k));
  return roundDouble(method == 0 ? prime / f : prime * f);
}

namespace {

// Rows [0, n - n % 4) of roundBlock with AVX; see there.
__attribute__((target("avx"))) size_t roundBlockAvx(const double* v, const double* p, const double* w, double* out,
                                                    size_t n, StepScale& scale) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  // -0.0 has just the sign bit set, so andnot with it gives the absolute value.
  const __m256d sign = _mm256_set1_pd(-0.0);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d vv = _mm256_loadu_pd(v + i), pp = _mm256_loadu_pd(p + i), ww = _mm256_loadu_pd(w + i);
    const __m256d ap = _mm256_andnot_pd(sign, pp);
    // Works on magnitudes: q is the number of steps in the value, k its whole part and f the rest.
    // The sign comes back at the end.
    const __m256d q = _mm256_div_pd(_mm256_andnot_pd(sign, vv), ap);
    const __m256d k = _mm256_round_pd(q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256d f = _mm256_sub_pd(q, k);
    const __m256d nearStep = _mm256_mul_pd(q, _mm256_set1_pd(0x1p-51));
    // Ordinary rows only; the step compare also rules out 0, NaN and
    // infinite steps (the cached step is finite and positive).
    __m256d ok = _mm256_and_pd(_mm256_set1_pd(scale.valid ? 1.0 : 0.0), one);
    ok = _mm256_cmp_pd(ok, one, _CMP_EQ_OQ);
    // Limits the group to the step held in scale; a row with another step goes through
    // roundToStep.
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(ap, _mm256_set1_pd(scale.step), _CMP_EQ_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(vv, zero, _CMP_NEQ_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(q, _mm256_set1_pd(1e34), _CMP_LE_OQ));
    // Values smaller than one step, and exact multiples of it, are left to the row-by-row code.
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(k, one, _CMP_GE_OQ));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(f, zero, _CMP_NEQ_OQ));
    // A quotient this close to a whole number may have landed on its side through the rounding of
    // the division, so these rows go to roundToStep.
    const __m256d lowRisk =
        _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(0.1), _CMP_LT_OQ), _mm256_cmp_pd(f, nearStep, _CMP_LE_OQ));
    const __m256d highRisk = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(0.9), _CMP_GT_OQ),
                                           _mm256_cmp_pd(_mm256_sub_pd(one, f), nearStep, _CMP_LE_OQ));
    ok = _mm256_andnot_pd(_mm256_or_pd(lowRisk, highRisk), ok);
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(ww, ww, _CMP_ORD_Q));
    // One unusual row sends its group of four to the row-by-row code; the next group is tried in
    // vectors again.
    if (_mm256_movemask_pd(ok) != 0xF) {
      for (size_t j = i; j < i + 4; ++j) out[j] = roundToStep(v[j], p[j], w[j], scale);
      continue;
    }
    // Method: outside [0, 4] is 0, otherwise its whole part.
    const __m256d inRange =
        _mm256_and_pd(_mm256_cmp_pd(ww, zero, _CMP_GE_OQ), _mm256_cmp_pd(ww, _mm256_set1_pd(4.0), _CMP_LE_OQ));
    const __m256d code = _mm256_and_pd(inRange, _mm256_round_pd(ww, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    const __m256d positive = _mm256_cmp_pd(vv, zero, _CMP_GT_OQ);
    const __m256d half = _mm256_cmp_pd(f, _mm256_set1_pd(0.5), _CMP_GE_OQ);
    // Whether the magnitude goes up one step: code 0 from a half on, 1 for positive values, 2 for
    // negative ones, 3 in every case, 4 in none. So 1 rounds toward plus infinity and 2 toward
    // minus infinity.
    __m256d up = _mm256_and_pd(_mm256_cmp_pd(code, zero, _CMP_EQ_OQ), half);
    up = _mm256_or_pd(up, _mm256_and_pd(_mm256_cmp_pd(code, one, _CMP_EQ_OQ), positive));
    up = _mm256_or_pd(up, _mm256_andnot_pd(positive, _mm256_cmp_pd(code, _mm256_set1_pd(2.0), _CMP_EQ_OQ)));
    up = _mm256_or_pd(up, _mm256_cmp_pd(code, _mm256_set1_pd(3.0), _CMP_EQ_OQ));
    const __m256d a = _mm256_add_pd(k, _mm256_and_pd(up, one));
    const __m256d F = _mm256_xor_pd(_mm256_set1_pd(scale.F), _mm256_andnot_pd(positive, sign));
    // Multiplying by the whole number F and dividing once by d avoids the error of a step such as
    // 0.05: 7 steps are 5 * 7 / 100 = 0.35.
    _mm256_storeu_pd(out + i, _mm256_div_pd(_mm256_mul_pd(F, a), _mm256_set1_pd(scale.d)));
  }
  return i;
}

bool avxAvailable() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}

// The fast rows of CashFlowSeries::fill, four at a time: x = scaled *
// factor[j] rounded half away from zero, sign kept. Groups with a value that
// the single power must decide are left to the caller: returns the number
// of leading rows done.
__attribute__((target("avx"))) size_t roundScaledAvx(double scaled, const double* factor, size_t n, double* out) {
  const __m256d sign = _mm256_set1_pd(-0.0), one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
  const __m256d s = _mm256_set1_pd(scaled);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = _mm256_mul_pd(s, _mm256_loadu_pd(factor + i));
    const __m256d ax = _mm256_andnot_pd(sign, x);
    const __m256d whole = _mm256_round_pd(ax, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d fraction = _mm256_sub_pd(ax, whole);
    const __m256d distance = _mm256_andnot_pd(sign, _mm256_sub_pd(fraction, half));
    // Below 2^50 and clearly away from a half; NaN fails both compares. A group that fails ends
    // the loop, and the caller sees from the count where to go on.
    const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(ax, _mm256_set1_pd(0x1p50), _CMP_LT_OQ),
                                     _mm256_cmp_pd(distance, _mm256_mul_pd(ax, _mm256_set1_pd(1e-12)), _CMP_GT_OQ));
    if (_mm256_movemask_pd(ok) != 0xF) break;
    const __m256d up = _mm256_and_pd(_mm256_cmp_pd(fraction, half, _CMP_GE_OQ), one);
    // Putting the sign bit back keeps the sign of a zero: -0.3 becomes -0.0.
    _mm256_storeu_pd(out + i, _mm256_or_pd(_mm256_add_pd(whole, up), _mm256_and_pd(sign, x)));
  }
  return i;
}

// The same eight at a time with AVX-512 (the same operations on each row,
// so the same bits). Bit operations use the vector operators, and the
// rounding its merge form: the plain intrinsics leave an undefined source
// that the compiler warns about.
__attribute__((target("avx512f"))) size_t roundScaledAvx512(double scaled, const double* factor, size_t n,
                                                            double* out) {
  const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL));
  const __m512d one = _mm512_set1_pd(1.0), half = _mm512_set1_pd(0.5);
  const __m512d limit = _mm512_set1_pd(0x1p50), tolerance = _mm512_set1_pd(1e-12);
  const __m512d s = _mm512_set1_pd(scaled);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d x = _mm512_mul_pd(s, _mm512_loadu_pd(factor + i));
    const __m512i xi = _mm512_castpd_si512(x);
    const __m512d ax = _mm512_castsi512_pd(xi & ~sign);
    const __m512d whole = _mm512_mask_roundscale_pd(ax, 0xFF, ax, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512d fraction = _mm512_sub_pd(ax, whole);
    const __m512d distance = _mm512_castsi512_pd(_mm512_castpd_si512(_mm512_sub_pd(fraction, half)) & ~sign);
    const __mmask8 ok = _mm512_cmp_pd_mask(ax, limit, _CMP_LT_OQ) &
                        _mm512_cmp_pd_mask(distance, _mm512_mul_pd(ax, tolerance), _CMP_GT_OQ);
    if (ok != 0xFF) break;
    const __mmask8 up = _mm512_cmp_pd_mask(fraction, half, _CMP_GE_OQ);
    const __m512d rounded = _mm512_mask_add_pd(whole, up, whole, one);
    _mm512_storeu_pd(out + i, _mm512_castsi512_pd(_mm512_castpd_si512(rounded) | (xi & sign)));
  }
  return i;
}

bool avx512Available() {
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  return avx512;
}

// An upper limit, not a demand: 2 allows AVX-512, 1 allows AVX and 0 leaves plain code. The
// processor must support the choice as well.
std::atomic<int> g_cashFlowVectorLevel{2};

}  // namespace

// Relaxed order is enough, as no other data is published through the level.
void setCashFlowVectorLevel(int level) { g_cashFlowVectorLevel.store(level, std::memory_order_relaxed); }

CashFlowSeries::CashFlowSeries(int method, double prime, double rate, size_t periods)
    : m_method(method), m_prime(prime), m_rate(rate), m_base(1 + rate) {
  // Powers of a base that is zero, negative or not finite do not suit the table; fill then
  // computes each period by itself.
  m_fast = std::isfinite(m_base) && m_base > 0;
  m_low = m_high = 1;
  // The table is as long as the longest block (a power of two from kMinStep
  // to kMaxStep, and not much longer than the series) whose powers are all
  // normal numbers well inside the range.
  size_t want = kMinStep;
  while (want < kMaxStep && want < periods) want *= 2;
  double low = 1, high = 1;
  for (size_t j = 0; j < want && m_fast; ++j) {
    const double p = std::pow(m_base, static_cast<double>(j));
    // The bounds leave room for the product with a block's own power; NaN fails the test too.
    if (!(p > 0x1p-500 && p < 0x1p500)) {
      m_fast = j >= kMinStep;  // a shorter table of kMinStep or more holds
      break;
    }
    // For discounting the reciprocal is stored, so that fill multiplies in both methods. low and
    // high still track the power itself.
    m_factor[j] = method == 0 ? 1 / p : p;
    low = std::min(low, p);
    high = std::max(high, p);
    // The block length moves up just when a full doubling has been filled, and the bounds are
    // saved with it, so m_low and m_high cover exactly the m_step entries in use.
    if (j + 1 == m_step * 2 || j + 1 == kMinStep) {
      m_step = j + 1;
      m_low = low;
      m_high = high;
    }
  }
}

// Writes the values of periods k0 to k0 + n - 1. Each block takes one power for its first period
// and multiplies it by the table, instead of one power per period.
void CashFlowSeries::fill(long long k0, size_t n, double* out) const {
  // Discounting by a factor of at least 2^999 leaves less than a quarter of
  // a prime below 2^997: the value rounds to zero of the prime's sign.
  const bool vanishes = m_method == 0 && std::isfinite(m_prime) && std::fabs(m_prime) < 0x1p997;
  const double zero = std::copysign(0.0, m_prime);
  const int level = g_cashFlowVectorLevel.load(std::memory_order_relaxed);
  const bool wide = level >= 2 && avx512Available(), avx = level >= 1 && avxAvailable();
  for (size_t b = 0; b < n; b += m_step) {
    const size_t e = std::min(n, b + m_step);
    const long long kb = k0 + static_cast<long long>(b);
    const double head = m_fast ? std::pow(m_base, static_cast<double>(kb)) : 0.0;
    // A growing factor past 2^1000 at the block's first period (an overflow
    // included) stays past it for the whole block.
    if (m_fast && vanishes && m_base >= 1 && head >= 0x1p1000) {
      if (std::signbit(zero))
        std::fill(out + b, out + e, zero);
      else
        std::memset(out + b, 0, (e - b) * sizeof(double));  // +0.0 is all zero bits
      continue;
    }
    // Every factor of the block must be a normal number well inside the
    // range (no overflow or underflow of the single power either).
    if (!(m_fast && head > 0x1p-1000 && head < 0x1p1000 && head * m_high < 0x1p1000 && head * m_low > 0x1p-1000)) {
      // The block's powers may leave the normal range, so each period is computed alone.
      for (size_t i = b; i < e; ++i)
        out[i] = cashFlowValue(m_method, m_prime, m_rate, kb + static_cast<long long>(i - b));
      continue;
    }
    // Value of period kb + j: the prime scaled by the block's power and by
    // the table's j-th factor. Every step is a correctly rounded operation
    // on normal numbers and each power is within one unit in the last place,
    // so the value is within 1e-14 of itself of the single-power value (or
    // both are far below a quarter, of one sign). A value at least 1e-12 of
    // itself away from every half rounds alike from both.
    const double scaled = m_method == 0 ? m_prime / head : m_prime * head;
    // The vector code moves i past the rows it could do, and the inner loop takes up to 8 more,
    // among them the row that stopped it. Then vectors are tried again, so one hard row does not
    // slow the rest of the block. Tails shorter than a group end up here as well.
    for (size_t i = b; i < e;) {
      // Whole groups of rows in vector registers up to the first group that
      // holds a row the single power must decide; that group row by row.
      if (wide)
        i += roundScaledAvx512(scaled, m_factor + (i - b), e - i, out + i);
      else if (avx)
        i += roundScaledAvx(scaled, m_factor + (i - b), e - i, out + i);
      for (const size_t stop = std::min(e, i + 8); i < stop; ++i) {
        const double x = scaled * m_factor[i - b];
        const double ax = std::fabs(x);
        const double whole = std::trunc(ax);
        const double fraction = ax - whole;
        if (ax < 0x1p50 && std::fabs(fraction - 0.5) > ax * 1e-12) [[likely]] {
          // roundDouble(x): halves away from zero, the sign kept (-0 included).
          out[i] = std::copysign(fraction >= 0.5 ? whole + 1.0 : whole, x);
          continue;
        }
        // Too close to a half for the table's small error, or too large: the single power decides.
        out[i] = cashFlowValue(m_method, m_prime, m_rate, kb + static_cast<long long>(i - b));
      }
    }
  }
}

// Works out the step's scale afresh on each call. For many rows with the same step, roundBlock
// keeps it in a StepScale instead.
double roundToStep(double v, double p, double w) {
  StepScale cache;
  return roundToStep(v, p, w, cache);
}

namespace {

std::atomic<int> g_roundingVectorLevel{2};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// Rows [0, n - n % 8) of roundBlock with AVX-512: the operations of
// roundBlockAvx, eight rows side by side.
__attribute__((target("avx512f"))) size_t roundBlockAvx512(const double* v, const double* p, const double* w,
                                                             double* out, size_t n, StepScale& scale) {
  const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
  const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL));
  const __m512i absMask = _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFLL);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d vv = _mm512_loadu_pd(v + i), pp = _mm512_loadu_pd(p + i), ww = _mm512_loadu_pd(w + i);
    const __m512d ap = _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(pp), absMask));
    const __m512d av = _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(vv), absMask));
    const __m512d q = _mm512_div_pd(av, ap);
    const __m512d k = _mm512_roundscale_pd(q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512d f = _mm512_sub_pd(q, k);
    const __m512d nearStep = _mm512_mul_pd(q, _mm512_set1_pd(0x1p-51));
    // An empty cache clears the mask, so the group goes to roundToStep.
    __mmask8 ok = scale.valid ? 0xFF : 0;
    ok &= _mm512_cmp_pd_mask(ap, _mm512_set1_pd(scale.step), _CMP_EQ_OQ);
    ok &= _mm512_cmp_pd_mask(vv, zero, _CMP_NEQ_OQ);
    ok &= _mm512_cmp_pd_mask(q, _mm512_set1_pd(1e34), _CMP_LE_OQ);
    ok &= _mm512_cmp_pd_mask(k, one, _CMP_GE_OQ);
    ok &= _mm512_cmp_pd_mask(f, zero, _CMP_NEQ_OQ);
    const __mmask8 lowRisk =
        _mm512_cmp_pd_mask(f, _mm512_set1_pd(0.1), _CMP_LT_OQ) & _mm512_cmp_pd_mask(f, nearStep, _CMP_LE_OQ);
    const __mmask8 highRisk = _mm512_cmp_pd_mask(f, _mm512_set1_pd(0.9), _CMP_GT_OQ) &
                              _mm512_cmp_pd_mask(_mm512_sub_pd(one, f), nearStep, _CMP_LE_OQ);
    ok &= static_cast<__mmask8>(~(lowRisk | highRisk));
    ok &= _mm512_cmp_pd_mask(ww, ww, _CMP_ORD_Q);
    if (ok != 0xFF) {
      for (size_t j = i; j < i + 8; ++j) out[j] = roundToStep(v[j], p[j], w[j], scale);
      continue;
    }
    const __mmask8 inRange =
        _mm512_cmp_pd_mask(ww, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(ww, _mm512_set1_pd(4.0), _CMP_LE_OQ);
    // The zeroing mask gives code 0 to methods outside 0 to 4.
    const __m512d code = _mm512_maskz_roundscale_pd(inRange, ww, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __mmask8 positive = _mm512_cmp_pd_mask(vv, zero, _CMP_GT_OQ);
    const __mmask8 half = _mm512_cmp_pd_mask(f, _mm512_set1_pd(0.5), _CMP_GE_OQ);
    __mmask8 up = _mm512_cmp_pd_mask(code, zero, _CMP_EQ_OQ) & half;
    up |= _mm512_cmp_pd_mask(code, one, _CMP_EQ_OQ) & positive;
    up |= _mm512_cmp_pd_mask(code, _mm512_set1_pd(2.0), _CMP_EQ_OQ) & static_cast<__mmask8>(~positive);
    up |= _mm512_cmp_pd_mask(code, _mm512_set1_pd(3.0), _CMP_EQ_OQ);
    const __m512d a = _mm512_mask_add_pd(k, up, k, one);
    const __m512d Fpos = _mm512_set1_pd(scale.F);
    // Flips the sign of F for the negative rows, so the result takes the sign of the value.
    const __m512d F = _mm512_castsi512_pd(
        _mm512_mask_xor_epi64(_mm512_castpd_si512(Fpos), static_cast<__mmask8>(~positive), _mm512_castpd_si512(Fpos), sign));
    _mm512_storeu_pd(out + i, _mm512_div_pd(_mm512_mul_pd(F, a), _mm512_set1_pd(scale.d)));
  }
  return i;
}
#pragma GCC diagnostic pop

}  // namespace

void setRoundingVectorLevel(int level) { g_roundingVectorLevel.store(level, std::memory_order_relaxed); }

// Rounds each v to a multiple of its p by method w. The scale passed in is shared by all the rows,
// so runs of an equal step are the quickest case.
void roundBlock(const double* v, const double* p, const double* w, double* out, size_t n, StepScale& scale) {
  size_t i = 0;
  const int level = g_roundingVectorLevel.load(std::memory_order_relaxed);
  const bool wide = level >= 2 && avx512Available(), avx = level >= 1 && avxAvailable();
  if (wide || avx) {
    // The first row sets the cached step, so that ordinary groups follow.
    if (n > 0) out[0] = roundToStep(v[0], p[0], w[0], scale), i = 1;
    // AVX-512 takes groups of 8, AVX a group of 4 from what is left, and the last loop the
    // remaining rows.
    if (wide) i += roundBlockAvx512(v + i, p + i, w + i, out + i, n - i, scale);
    i += roundBlockAvx(v + i, p + i, w + i, out + i, n - i, scale);
  }
  for (; i < n; ++i) out[i] = roundToStep(v[i], p[i], w[i], scale);
}

// Raises the precision error for 0 and the method error otherwise. The first call does not return,
// so no else is needed.
void roundingBadValue(int which) {
  if (which == 0) badValue("PRECISION", "Precision should be a finite number");
  badValue("METHOD", "Method should be in (0,1,2,3,4)");
}

// Writes a step as F / d with F whole and d a power of ten: 0.05 is 5 / 100 and 0.25 is 25 / 100.
// The step must be above 0 and a number, since NaN never equals its floor and the last loop would
// not end.
void computeStepScale(double as, StepScale& scale) {
  double d = 1, F;
  if (as < 1) {
    double e = 1.0;
    // Raises d until the step times d is about 1 or more: 0.25 gives d = 10 and F = 2.5.
    while (e > as) {
      e *= 0.1;
      d *= 10;
    }
    F = as * d;
  } else {
    F = as;
  }
  // Moves the remaining decimals in front of the point: 2.5 / 10 becomes 25 / 100.
  while (F != std::floor(F)) {
    F *= 10;
    d *= 10;
  }
  scale = {true, as, F, d};
}

namespace {

// As with the other levels, but here 1 asks for AVX2, which has the gather instruction.
std::atomic<int> g_lagVectorLevel{2};

bool avx2Available() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// Truncation toward zero to 32 bits: a number outside the range, or NaN,
// gives INT32_MIN (the processor's own answer), which counts as outside.
inline int32_t truncate32(double x) { return _mm_cvttsd_si32(_mm_set_sd(x)); }

// The last valid source row: m - 1, or the largest 32-bit row.
inline int32_t lastRow(uint32_t m) {
  // With m = 0 the result is -1, so no row passes the range test.
  return m > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(m) - 1;
}

// For output row row0 + i, finds the row period[i] places back, or -1 outside 0 to m - 1. Row 5
// with a period of 2 reads row 3, and 1.5 gives 3.5, cut to 3. lo and hi receive the smallest and
// largest valid row.
void lagSourceRowsPlain(const double* period, size_t n, uint32_t row0, uint32_t m, int32_t* src, int32_t& lo,
                        int32_t& hi) {
  const int32_t last = lastRow(m);
  uint32_t ulo = UINT32_MAX;
  int32_t h = -1;
  for (size_t i = 0; i < n; ++i) {
    const int32_t s = truncate32(static_cast<double>(row0 + i) - period[i]);
    const int32_t r = (s >= 0 && s <= last) ? s : -1;
    src[i] = r;
    const uint32_t u = static_cast<uint32_t>(r);  // -1 is the largest
    ulo = u < ulo ? u : ulo;
    h = r > h ? r : h;
  }
  // Without a valid row both bounds are -1.
  lo = h < 0 ? -1 : static_cast<int32_t>(ulo);
  hi = h;
}

// values[0] holds source row base, so base must not be above the smallest valid row in src. Where
// src is -1 the pad is taken and values is not read, so it may then be null.
void lagGatherPlain(const int32_t* src, const double* pad, const double* values, uint32_t base, size_t n,
                    double* out) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t s = src[i];
    out[i] = s >= 0 ? values[static_cast<uint32_t>(s) - base] : pad[i];
  }
}

__attribute__((target("avx2"))) void lagSourceRowsAvx2(const double* period, size_t n, uint32_t row0, uint32_t m,
                                                         int32_t* src, int32_t& lo, int32_t& hi) {
  const int32_t last = lastRow(m);
  const __m128i vlast = _mm_set1_epi32(last), zero = _mm_setzero_si128();
  // All ones is the largest unsigned and the smallest useful signed value, so one start serves
  // both the minimum and the maximum.
  __m128i vlo = _mm_set1_epi32(-1), vhi = _mm_set1_epi32(-1);
  const __m256d step = _mm256_set1_pd(4.0);
  // Row numbers of 32 bits are exact in a double, so adding 4 per group gathers no error.
  __m256d row = _mm256_setr_pd(row0, row0 + 1.0, row0 + 2.0, row0 + 3.0);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d diff = _mm256_sub_pd(row, _mm256_loadu_pd(period + i));
    row = _mm256_add_pd(row, step);
    const __m128i s = _mm256_cvttpd_epi32(diff);
    const __m128i bad = _mm_or_si128(_mm_cmpgt_epi32(zero, s), _mm_cmpgt_epi32(s, vlast));
    // The compare gives all ones for a bad row, and OR with that makes it -1.
    const __m128i r = _mm_or_si128(s, bad);  // -1 where outside
    _mm_storeu_si128(reinterpret_cast<__m128i*>(src + i), r);
    // The unsigned minimum sees -1 as the largest number and so passes over rows outside; the
    // signed maximum does the same with -1 as the smallest.
    vlo = _mm_min_epu32(vlo, r);
    vhi = _mm_max_epi32(vhi, r);
  }
  alignas(16) uint32_t l[4];
  alignas(16) int32_t h[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
  _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
  uint32_t ulo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
  int32_t hh = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
  // The last one to three rows run through the plain code, and their bounds count just when they
  // hold a valid row.
  if (i < n) {
    int32_t tlo, thi;
    lagSourceRowsPlain(period + i, n - i, row0 + static_cast<uint32_t>(i), m, src + i, tlo, thi);
    if (thi >= 0) {
      ulo = std::min(ulo, static_cast<uint32_t>(tlo));
      hh = std::max(hh, thi);
    }
  }
  lo = hh < 0 ? -1 : static_cast<int32_t>(ulo);
  hi = hh;
}

__attribute__((target("avx2"))) void lagGatherAvx2(const int32_t* src, const double* pad, const double* values,
                                                     uint32_t base, size_t n, double* out) {
  const __m128i vbase = _mm_set1_epi32(static_cast<int32_t>(base)), minus = _mm_set1_epi32(-1);
  size_t i = 0;
  // With null values no address may be formed from them; the plain code then does every row from
  // the pad.
  if (values != nullptr) {
    for (; i + 4 <= n; i += 4) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i take = _mm_cmpgt_epi32(s, minus);
      // Widening keeps the sign, so the mask covers the full 64 bits of each double.
      const __m256d mask = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(take));
      // Rows outside take the pad and read nothing.
      const __m128i at = _mm_and_si128(take, _mm_sub_epi32(s, vbase));
      // Lanes the mask leaves out keep the pad loaded as the first argument. The 8 is the size of
      // a double in bytes.
      const __m256d g = _mm256_mask_i32gather_pd(_mm256_loadu_pd(pad + i), values, at, mask, 8);
      _mm256_storeu_pd(out + i, g);
    }
  }
  lagGatherPlain(src + i, pad + i, values, base, n - i, out + i);
}

// GCC 12 warns about the undefined upper halves inside its own AVX-512
// conversion intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) void lagSourceRowsAvx512(const double* period, size_t n, uint32_t row0,
                                                              uint32_t m, int32_t* src, int32_t& lo, int32_t& hi) {
  const int32_t last = lastRow(m);
  const __m256i vlast = _mm256_set1_epi32(last), zero = _mm256_setzero_si256();
  __m512i vlo = _mm512_set1_epi64(-1), vhi = _mm512_set1_epi64(-1);  // 32-bit lanes in the low half
  const __m512d step = _mm512_set1_pd(8.0);
  __m512d row = _mm512_add_pd(_mm512_set1_pd(row0), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d diff = _mm512_sub_pd(row, _mm512_loadu_pd(period + i));
    row = _mm512_add_pd(row, step);
    const __m256i s = _mm512_cvttpd_epi32(diff);
    const __m512i s5 = _mm512_zextsi256_si512(s);
    const __mmask16 bad = _mm512_cmpgt_epi32_mask(_mm512_zextsi256_si512(zero), s5) |
                          _mm512_cmpgt_epi32_mask(s5, _mm512_zextsi256_si512(vlast));
    const __m512i r = _mm512_mask_mov_epi32(s5, bad, _mm512_set1_epi32(-1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(src + i), _mm512_castsi512_si256(r));
    vlo = _mm512_min_epu32(vlo, r);
    vhi = _mm512_max_epi32(vhi, r);
  }
  // The upper eight lanes hold zeros from the widening, not rows; counted in, they would pull the
  // lowest row down to 0.
  const __mmask16 low8 = 0xFF;
  uint32_t ulo = static_cast<uint32_t>(_mm512_mask_reduce_min_epu32(low8, vlo));
  int32_t hh = _mm512_mask_reduce_max_epi32(low8, vhi);
  if (i < n) {
    int32_t tlo, thi;
    lagSourceRowsPlain(period + i, n - i, row0 + static_cast<uint32_t>(i), m, src + i, tlo, thi);
    if (thi >= 0) {
      ulo = std::min(ulo, static_cast<uint32_t>(tlo));
      hh = std::max(hh, thi);
    }
  }
  lo = hh < 0 ? -1 : static_cast<int32_t>(ulo);
  hi = hh;
}

__attribute__((target("avx512f"))) void lagGatherAvx512(const int32_t* src, const double* pad, const double* values,
                                                          uint32_t base, size_t n, double* out) {
  const __m256i vbase = _mm256_set1_epi32(static_cast<int32_t>(base));
  size_t i = 0;
  if (values != nullptr) {
    for (; i + 8 <= n; i += 8) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      // The filled upper lanes hold 0 and would pass the compare, so they are masked away.
      const __mmask8 take =
          _mm512_cmpgt_epi32_mask(_mm512_zextsi256_si512(s), _mm512_set1_epi32(-1)) & static_cast<__mmask16>(0xFF);
      const __m256i at = _mm256_sub_epi32(s, vbase);
      const __m512d g = _mm512_mask_i32gather_pd(_mm512_loadu_pd(pad + i), take, at, values, 8);
      _mm512_storeu_pd(out + i, g);
    }
  }
  lagGatherPlain(src + i, pad + i, values, base, n - i, out + i);
}

#pragma GCC diagnostic pop

// Takes the highest level that both the setting and the processor allow: a setting of 2 without
// AVX-512 falls to AVX2, then to plain code.
int lagLevel() {
  const int want = g_lagVectorLevel.load(std::memory_order_relaxed);
  if (want >= 2 && avx512Available()) return 2;
  if (want >= 1 && avx2Available()) return 1;
  return 0;
}

}  // namespace

void setLagVectorLevel(int level) { g_lagVectorLevel.store(level, std::memory_order_relaxed); }

// The three variants give the same rows and bounds, so the level may change between this call and
// lagGather.
void lagSourceRows(const double* period, size_t n, uint32_t row0, uint32_t m, int32_t* src, int32_t& lo,
                   int32_t& hi) {
  switch (lagLevel()) {
    case 2:
      return lagSourceRowsAvx512(period, n, row0, m, src, lo, hi);
    case 1:
      return lagSourceRowsAvx2(period, n, row0, m, src, lo, hi);
    default:
      return lagSourceRowsPlain(period, n, row0, m, src, lo, hi);
  }
}

void lagGather(const int32_t* src, const double* pad, const double* values, uint32_t base, size_t n, double* out) {
  switch (lagLevel()) {
    case 2:
      return lagGatherAvx512(src, pad, values, base, n, out);
    case 1:
      return lagGatherAvx2(src, pad, values, base, n, out);
    default:
      return lagGatherPlain(src, pad, values, base, n, out);
  }
}

}  // namespace businessFunctions
