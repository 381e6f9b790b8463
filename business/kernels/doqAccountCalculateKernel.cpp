#include "kernels/doqAccountCalculateKernel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "access/doqCommon.h"
#include "frame/doqDefines.h"
#include "kernels/doqKernelCommon.h"

namespace businessFunctions {

namespace {

// Largest count of periods NUMBERPERIODS steps through before it takes the
// future value for one that is never reached.
constexpr double kMaxCountedPeriods = 1e7;

// Number of compounding steps of a period count: the smallest whole number
// not below n, 0 for n <= 0 and for a count that is not a number. The
// counts of a schedule are checked before (ScheduleRows): the steps fit a
// host column.
long long stepsOf(double n) { return n > 0 ? static_cast<long long>(std::ceil(n)) : 0; }

double step(double b, double p, double i, int t) { return t == 1 ? (b + p) * (1 + i) : b + p + b * i; }

double balanceAfter(double pv, double pay, double i, int t, long long k) {
  double b = pv;
  for (long long s = 0; s < k; ++s) {
    pollCancelEvery(static_cast<uint64_t>(s));
    b = step(b, pay, i, t);
  }
  return b;
}

bool isTiming(double v) { return v == 0.0 || v == 1.0; }

// Rate in percent at which k steps from pv with payment pay come within 0.1
// of fv, by the multiplicative search: start at the rate of growth from pv to
// fv over n periods; raise a rate that is too low by 10 % (by 50 % while the
// balance is 10 or more away), lower one that is too high by 5 % (halve it
// while 10 or more away), a rate of 0 becomes 50. False for a row the search
// does not settle: one that needs all 200 adjustments (most ordinary loans
// end so), one that ends at -100 % or below, or whose balance runs out of range into a value that is not a
// number while the row's values are finite; its last rate says nothing of the
// row's rate. pv must not be 0 (the start divides by it).
bool searchRate(double pv, double fv, double pay, int t, double n, long long k, double& rate) {
  constexpr double kTolerance = 0.1;
  constexpr int kAdjustments = 200;
  const double g = pv > 0 ? std::pow(fv / pv, 1.0 / n) : std::pow(((fv - pv) + std::fabs(pv)) / std::fabs(pv), 1.0 / n);
  rate = (g - 1) * 100;
  auto balance = [&](double r) { return k > 0 ? balanceAfter(pv, pay, r / 100, t, k) : pv; };
  double d = balance(rate);
  int made = 0;
  // A balance that is not a number is never farther than the tolerance.
  while (std::fabs(d - fv) > kTolerance && made < kAdjustments) {
    const double off = std::fabs(d - fv);
    if (rate == 0)
      rate = 50;
    else if ((pv > 0 && d <= fv) || (pv <= 0 && d >= fv))
      rate *= off < 10 ? 1.1 : 1.5;
    else
      rate = off < 10 ? rate / 1.05 : rate * 0.5;
    d = balance(rate);
    ++made;
  }
  const bool finite = std::isfinite(pv) && std::isfinite(fv) && std::isfinite(pay);
  // A rate of -100 % or below takes every balance to nothing in one step (a
  // loan paid at the start of each period reaches 0 so at once): no rate of
  // the row, which the root finder then gives.
  if (finite && rate <= -100) return false;
  return made < kAdjustments && (std::fabs(d - fv) <= kTolerance || !finite);
}

// Rate (per period, as a fraction) at which k steps from pv with payment pay
// reach fv; the bracket nearest the start guess is refined by bisection.
double solveRate(double pv, double fv, double pay, int t, long long k, double guess) {
  auto f = [&](double i) { return balanceAfter(pv, pay, i, t, k) - fv; };
  if (std::fabs(f(guess)) <= 1e-9 * std::max(1.0, std::fabs(fv))) return guess;
  static const double grid[] = {-0.99, -0.9,  -0.75, -0.5, -0.3, -0.2, -0.1,  -0.05, -0.02, -0.01, -0.001, 0.0,
                                0.001, 0.005, 0.01,  0.02, 0.03, 0.05, 0.075, 0.1,   0.15,  0.2,   0.3,    0.5,
                                0.75,  1.0,   1.5,   2.0,  3.0,  5.0,  10.0,  20.0,  50.0,  100.0};
  constexpr size_t G = sizeof(grid) / sizeof(grid[0]);
  double best = std::numeric_limits<double>::quiet_NaN();
  double bestDist = std::numeric_limits<double>::infinity();
  for (size_t g = 0; g + 1 < G; ++g) {
    double lo = grid[g], hi = grid[g + 1];
    double flo = f(lo), fhi = f(hi);
    if (!std::isfinite(flo) || !std::isfinite(fhi)) continue;
    double root;
    if (flo == 0) {
      root = lo;
    } else if ((flo < 0) == (fhi < 0)) {
      continue;
    } else {
      for (int it = 0; it < 200 && hi - lo > 1e-15; ++it) {
        double mid = 0.5 * (lo + hi);
        double fm = f(mid);
        if (fm == 0) {
          lo = hi = mid;
          break;
        }
        if ((fm < 0) == (flo < 0)) {
          lo = mid;
          flo = fm;
        } else {
          hi = mid;
        }
      }
      root = 0.5 * (lo + hi);
    }
    double dist = std::fabs(root - guess);
    if (dist < bestDist) {
      bestDist = dist;
      best = root;
    }
  }
  return best;
}

// Rate in percent at which k steps from pv with payment pay reach fv, by the
// bracketing root finder: for a row that starts from a present value of 0,
// where the search has no start, and for one the search does not settle. 0
// when the balance at rate 0 is already within 0.1 of fv (or there are no
// steps), not a number for a value that is not finite; refused where no rate
// reaches fv.
double rateByRoot(double pv, double fv, double pay, int t, long long k) {
  if (!std::isfinite(pv) || !std::isfinite(fv) || !std::isfinite(pay))
    return std::numeric_limits<double>::quiet_NaN();  // no rate meets a value that is not finite
  if (k == 0 || std::fabs(balanceAfter(pv, pay, 0, t, k) - fv) <= 0.1) return 0;
  const double rate = solveRate(pv, fv, pay, t, k, 0.1);
  if (!std::isfinite(rate)) badValue("RATE", "No interest rate reaches the future value");
  return rate * 100.0;
}

}  // namespace

namespace {

// The period count of input row r (NUMBERPERIODS: the count solved), after
// the row's checks in the order the row is computed: false for a row that is
// refused, or with `raise` the row's error. A given count must be a finite
// number of 0 or more: it sizes the row's schedule.
bool countOf(int kind, const AccountInputs& in, size_t r, bool raise, double& count) {
  auto refuse = [raise](const std::string& name, const std::string& why) {
    if (raise) badValue(name, why);
    return false;
  };
  const double tv = in.type[r];
  if (kind != 2) {
    const double n = in.periods[r];
    auto valueText = [&](const char* why) {
      return "The value " + numberText(n) + " in input row " + std::to_string(r + 1) + why;
    };
    if (!std::isfinite(n)) return refuse(in.periodsName, valueText(" is not a finite number"));
    if (n < 0) return refuse(in.periodsName, valueText(" is below zero"));
    // FUTURE reads the timing at a row's first step only.
    if ((kind != 4 || n > 0) && !isTiming(tv)) return refuse(in.typeName, "Type should be in (0,1)");
    count = n;
    return true;
  }
  const double i = in.rate[r] / 100.0, pay = in.payment[r], pv = in.present[r], fv = in.future[r];
  if (i == 0) {
    const double N = pay == 0 ? (pv == fv ? 0.0 : std::numeric_limits<double>::infinity()) : std::fabs(pv - fv) / pay;
    if (std::isinf(N)) return refuse("PAYMENT", "The future value is never reached");
    // A count from a value that is not a number sizes no schedule.
    if (std::isnan(N))
      return refuse(std::isnan(pv)   ? in.presentName
                    : std::isnan(fv) ? in.futureName
                                     : in.paymentName,
                    "The number of periods of input row " + std::to_string(r + 1) + " is not a number");
    count = N;
    return true;
  }
  if (!isTiming(tv)) return refuse(in.typeName, "Type should be in (0,1)");
  const int t = static_cast<int>(tv);
  long long c = 0;
  if (!(pv >= fv)) {
    // Steps until the balance is no longer below the future value; a value
    // that is not a number ends the count after one step.
    double b = pv;
    do {
      pollCancelEvery(static_cast<uint64_t>(c));
      b = step(b, pay, i, t);
      if (++c > static_cast<long long>(kMaxCountedPeriods) || b == -std::numeric_limits<double>::infinity())
        return refuse("PAYMENT", "The future value is never reached");
    } while (b < fv);
  }
  count = static_cast<double>(c);
  return true;
}

}  // namespace

void accountCalculate(int kind, const AccountInputs& in, DOQVector<DOQVector<double>>& out) {
  if (kind < 0 || kind > 4) {
    DOQ_TRACE(TRACE_ACCOUNTCALCULATE, 3, "method is not in (0, 1, 2, 3, 4)");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  const size_t ncols = kind == 0 ? 5 : kind == 2 ? 7 : 6;
  out.assign(ncols, DOQVector<double>());
  const size_t rows = kind == 2 ? in.rate.size() : in.periods.size();
  // A rate, payment, present or future value that is NaN or infinite is
  // computed on into its row's results. The schedules are counted first, up
  // to the first input row that is refused, and their rows asked for before
  // any is taken: a schedule starts at the whole part of the sum of the
  // period counts of the rows before it, so after a fractional count the next
  // schedule takes the place of the last row of the one before.
  DOQVector<double> counts;
  counts.reserve(rows);
  ScheduleRows schedule(in.alloc, ncols);
  long double outputRows = 0;
  double periodsBefore = 0;
  for (double c = 0; counts.size() < rows && countOf(kind, in, counts.size(), false, c);) {
    const long double steps = c > 0 ? std::ceil(static_cast<long double>(c)) : 0;
    schedule.add(steps, "PERIODS", c, counts.size());
    outputRows = std::max(outputRows, std::trunc(static_cast<long double>(periodsBefore)) + steps);
    periodsBefore += std::max(c, 0.0);  // a solved count below zero moves nothing
    counts.push_back(c);
  }
  schedule.ask();
  for (DOQVector<double>& column : out) column.reserve(static_cast<size_t>(outputRows));
  periodsBefore = 0;
  for (size_t r = 0; r < rows; ++r) {
    if (r == counts.size()) {
      double unused = 0;
      countOf(kind, in, r, true, unused);  // raises the refused row's error
      DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
    }
    const double tv = in.type[r];
    const double i = kind == 1 ? 0.0 : in.rate[r] / 100.0;
    const double nSolved = counts[r];
    double pay = kind == 0 ? 0.0 : in.payment[r];
    double pv = kind == 3 ? 0.0 : in.present[r];
    const double fv = kind == 4 ? 0.0 : in.future[r];
    const long long K = stepsOf(nSolved);
    // The timing is checked (countOf); NUMBERPERIODS at rate 0 takes any
    // value as 0 but 1, FUTURE reads none without a step.
    const int t = (kind == 2 && i == 0) ? (tv == 1.0 ? 1 : 0) : (kind == 4 && K == 0) ? 0 : static_cast<int>(tv);
    double solved = 0, rateSolved = 0;
    switch (kind) {
      case 0: {  // payment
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
        const double F = std::pow(1 + i, static_cast<double>(K));
        if (i == 0)
          pv = fv - pay * static_cast<double>(K);
        else
          pv = (fv - (t == 1 ? 1 + i : 1.0) * pay * (F - 1) / i) / F;
        solved = pv;
        break;
      }
      case 4:  // future value
        if (K > 0) solved = balanceAfter(pv, pay, i, t, K);
        break;
      case 2:  // number of periods
        solved = nSolved;
        break;
      case 1:  // rate
        if (pv == 0 || !searchRate(pv, fv, pay, t, nSolved, K, rateSolved)) rateSolved = rateByRoot(pv, fv, pay, t, K);
        solved = rateSolved;
        break;
    }
    const double iUse = kind == 1 ? rateSolved / 100.0 : i;
    double opening = pv;
    if (kind == 3) opening = solved;
    // The rows of this schedule: from the whole part of the counts before on.
    const size_t base = static_cast<size_t>(periodsBefore);
    const size_t end = base + static_cast<size_t>(K);
    if (out[0].size() < end)
      for (DOQVector<double>& c : out) c.resize(end);
    const size_t closingCol = kind == 2 ? 4 : (kind == 0 ? 2 : 3);
    for (long long j = 0; j < K; ++j) {
      pollCancelEvery(static_cast<uint64_t>(j));
      const size_t at = base + static_cast<size_t>(j);
      if (j > 0) opening = out[closingCol][at - 1];
      // With payments at the start the payment earns the period's interest.
      const double interest = t == 1 ? (opening + pay) * iUse : opening * iUse;
      const double closing = opening + pay + interest;
      const double remaining = nSolved - static_cast<double>(j);
      switch (kind) {
        case 0:
          out[0][at] = solved, out[1][at] = opening, out[2][at] = closing, out[3][at] = interest,
          out[4][at] = remaining;
          break;
        case 2:
          out[0][at] = solved, out[1][at] = 0, out[2][at] = pay, out[3][at] = opening, out[4][at] = closing,
          out[5][at] = interest, out[6][at] = remaining;
          break;
        default:
          out[0][at] = solved, out[1][at] = pay, out[2][at] = opening, out[3][at] = closing, out[4][at] = interest,
          out[5][at] = remaining;
      }
    }
    if (kind == 2 && K > 0)
      for (size_t q = base; q < end; ++q) out[1][q] = out[4][end - 1];
    periodsBefore += std::max(nSolved, 0.0);
  }
}

}  // namespace businessFunctions
