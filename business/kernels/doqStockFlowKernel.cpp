/*
 * Projects stock row by row, then measures how long each closing stock lasts. stockFlow takes the
 * history rows from the actual figures, averages the last rows for use beyond the data, and plans
 * the remaining rows, where an opening is the closing before it and calculateSupplyandClosing
 * settles the supply. The cover pass reads sales ahead of its row, so it runs after all rows are
 * projected. stockFlowRound is a separate step over the finished columns.
 */
#include "kernels/doqStockFlowKernel.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "Diagnose/Profiler.h"
#include "access/doqCommon.h"

namespace businessFunctions {

namespace {

[[noreturn]] void bad(const std::string& col, const std::string& append) {
  DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE, {ErrArg("COL", col), ErrArg("APPEND", append)});
}

YMD dateParts(const std::string& t, const char* col) {
  if (t.size() < 8) DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_DATE_FORMAT, {ErrArg("COL", col), ErrArg("FORMAT", "YYYYMMDD")});
  return splitDateText(t, col, 8);
}

// Largest number of steps a target or cover loop walks beyond the last row
// before it is evaluated in closed form.
constexpr long long kMaxWalk = 1000000;

}  // namespace

// Months count as 30 days and years as 360: 20240131 to 20240201 gives 1 - 31 + 30 = 0. Equal
// dates give 0; a negative count raises an error.
int calculate_Time(const std::string& early, const std::string& late) {
  const YMD a = dateParts(early, "time_early");
  const YMD b = dateParts(late, "time_late");
  IsLegal(a.year, a.month, a.day);
  IsLegal(b.year, b.month, b.day);
  const long long days = (b.day - a.day) + 360LL * (b.year - a.year) + 30LL * (b.month - a.month);
  if (days < 0) DOQ_RAISE(ERR_DOQ_SF_INVALID_TIME);
  return static_cast<int>(days);
}

// With q 0 the wanted supply D is held against Min and Max as given; otherwise all three are first
// moved to multiples of q. A Max of 0 means no upper limit.
void calculateSupplyandClosing(double D, double T, double O, double S, double W, double Min, double Max, double q,
                               double& P, double& E) {
  if (q == 0) {
    if (D < Min) {
      P = Min;
      E = ((O + Min) - S) - W;
    } else if (Max != 0 && D > Max) {
      P = Max;
      E = ((O + Max) - S) - W;
    } else {
      // stockFlow forms D as S + T + W - O, so supplying exactly D closes at T; no recomputation
      // is needed.
      P = D;
      E = T;
    }
    return;
  }
  auto trunc32 = [](double x) {
    const double t = std::trunc(x);
    return t > 2147483647.0 ? 2147483647.0 : t < -2147483648.0 ? -2147483648.0 : t;
  };
  // With q 12, 30 gives t = 2, and as 24 < 30 the result is 36. A negative x comes back unchanged,
  // because truncation toward zero leaves t * q at or above it.
  auto up = [&](double x) {
    const double t = trunc32(x / q);
    return t * q < x ? (t + 1) * q : x;
  };
  auto down = [&](double x) {
    const double t = trunc32(x / q);
    return t * q < x ? t * q : x;
  };
  const double d = up(D), mn = up(Min);
  double mx = down(Max);
  // Rounding inward can make the limits cross: with q 10, Min 12 and Max 18 become 20 and 10, so
  // mx is raised to 20.
  if (mx != 0 && mn > mx) mx = mn;
  if (d < mn)
    P = mn;
  else if (mx != 0 && d > mx)
    P = mx;
  else
    P = d;
  E = ((O + P) - S) - W;
}

void stockFlow(const StockFlowInputs& in, DOQVector<DOQVector<double>>& out) {
  const long n = static_cast<long>(in.time.size());
  out.assign(6, DOQVector<double>());
  for (DOQVector<double>& column : out) column.reserve(static_cast<size_t>(n));
  auto& OPEN = out[0];
  auto& CLOSE = out[1];
  auto& COVER = out[2];
  auto& WASTE = out[3];
  auto& SALES = out[4];
  auto& SUPPLY = out[5];
  const int kind = in.coverKind;
  // the projection of the rows, then their actual cover, each timed on its own
  std::optional<Diagnose::ProfilerSection> projection;
  projection.emplace("Calculate Closing Opening SupplyOutLook SalesOutLook Wastage ");
  // History rows.
  for (long i = 0; i <= in.offset && i < n; ++i) {
    const double AC = in.actualClosing[i];
    if (AC < 0) bad(in.actualClosingName, "actual closingValue must be bigger than 0");
    CLOSE.push_back(AC);
    const double AS = in.actualSales[i];
    if (AS < 0) bad(in.actualSalesName, "actual salesValue must be bigger than 0");
    SALES.push_back(AS);
    SUPPLY.push_back(in.actualSupply[i]);
    const double O = i == 0 ? in.prime : CLOSE[i - 1];
    OPEN.push_back(O);
    const double r = in.wastageRate[i];
    if (r > 100 || r < 0) bad(in.wastageName, "wastageRate must between 0 and 100");
    WASTE.push_back(O >= 0 ? r * O / 100 : 0);
  }
  // End averages over the last N rows.
  const long N = in.endMethod;
  if (N < 1) bad(in.endMethodName, "n_Periods must be bigger than 0");
  // Day lengths are differences to the row before, so with kind 0 the first row has none and must
  // stay outside the averaged rows.
  if (N > n || (kind == 0 && N >= n)) bad(in.endMethodName, "n_Periods must be smaller than the number of periods");
  double sumS = 0;
  long long sumL = 0, sumD = 0;
  for (long j = n - N; j < n; ++j) {
    if (in.forecastSales[j] < 0) bad(in.forecastSalesName, "forecastSales must be no less than 0");
    sumS += in.forecastSales[j];
    if (kind == 2) sumL += static_cast<long long>(in.periodLength[j]);
    if (kind == 0) sumD += calculate_Time(in.time[j - 1], in.time[j]);
  }
  const double AS = sumS / static_cast<double>(N);
  const long long AL = sumL / N;
  const long long AD = sumD / N;
  const long fsRows = static_cast<long>(in.forecastSales.size());
  // Length of period j in the periods and days rules.
  auto lengthOf = [&](long j) -> long long {
    if (kind == 2) {
      const double l = in.periodLength[j];
      if (l < 0) bad(in.periodLengthName, "periodLengthValue must bigger than 0");
      return static_cast<long long>(l);
    }
    return calculate_Time(in.time[j - 1], in.time[j]);
  };
  const long lenRows = kind == 2 ? std::min<long>(static_cast<long>(in.periodLength.size()), fsRows) : n;
  // Sales expected after row i until the cover k is reached. For kind 1, k counts rows; otherwise
  // it is a length that the periods add up to.
  auto target = [&](long i, long long k) -> double {
    if (kind == 1) {
      if (k < 0) bad(in.forecastCoverName, "coverPeriod must be no less than 0");
      double T = 0;
      long long j = i + 1;
      for (; j <= i + k && j < fsRows; ++j) {
        if (in.forecastSales[j] < 0) bad(in.forecastSalesName, "forecastSalesValue must bigger than 0");
        T += in.forecastSales[j];
      }
      // j stands at the first row not summed. With 10 rows, i = 7 and k = 5, rows 8 and 9 are
      // summed and 12 - 10 + 1 = 3 averages follow.
      if (j <= i + k) T += AS * static_cast<double>(i + k - j + 1);
      return T;
    }
    if (k < 0) bad(in.forecastCoverName, "coverPeriod must be no less than 0");
    if (k == 0) return 0;
    double T = 0;
    long long L = 0;
    long j = i + 1;
    // A period reached only in part counts in full: a cover of 45 over periods of 30 takes the
    // sales of two.
    while (L < k) {
      if (j < lenRows) {
        const double v = in.forecastSales[j];
        if (v < 0) bad(in.forecastSalesName, "forecastSalesValue must bigger than 0");
        const long long l = lengthOf(j);
        T += v;
        L += l;
        ++j;
      } else {
        // Beyond the rows every period has the average length and sales; a
        // length average of 0 or less never reaches the cover.
        const long long step = kind == 2 ? AL : AD;
        if (step <= 0) break;
        // Division rounded up: 50 left at a step of 30 gives 79 / 30 = 2 steps.
        const long long steps = (k - L + step - 1) / step;
        T += AS * static_cast<double>(steps);
        L += steps * step;
      }
    }
    return T;
  };
  // Planned rows.
  for (long i = std::max<long>(in.offset + 1, 0); i < n; ++i) {
    pollCancel();  // the target reads ahead up to the last row
    const double O = i == 0 ? in.prime : CLOSE[i - 1];
    OPEN.push_back(O);
    const double r = in.wastageRate[i];
    if (r > 100 || r < 0) bad(in.wastageName, "wastageRate must between 0 and 100");
    const double W = O >= 0 ? r * O / 100 : 0;
    WASTE.push_back(W);
    const long long k = static_cast<long long>(in.forecastCover[i]);
    const double T = target(i, k);
    const double S = in.forecastSales[i];
    if (S < 0) bad(in.forecastSalesName, "forecastSales must be no less than 0");
    const double D = ((S + T) + W) - O;
    double P = 0, E = 0;
    calculateSupplyandClosing(D, T, O, S, W, in.minSupply[i], in.maxSupply[i], in.batch ? in.batchQuantity[i] : 0, P,
                              E);
    // Outlook method 1 sells only what is there: with O 100, W 5, P 20 and S 150, E is -35, so the
    // row closes at 0 and sells 115. The next row then opens at 0.
    const bool cut = in.outlookMethod == 1 && E < 0;
    CLOSE.push_back(cut ? 0 : E);
    SUPPLY.push_back(P);
    SALES.push_back(cut ? (O - W) + P : S);
  }
  projection.reset();
  // Actual cover of every row.
  Diagnose::ProfilerSection coverSection("Calculate ActualCover ");
  for (long i = 0; i < n; ++i) {
    pollCancel();  // the cover reads ahead up to the last row, then walks
    const double E = CLOSE[i];
    long long cover = 0;
    if (E > 0) {
      double sum = 0;
      long j = i + 1;
      for (;;) {
        if (j < n) {
          sum += SALES[j];
          // A period the stock cannot fully serve is not counted: a closing of 100 against sales
          // of 40, 50 and 30 covers two periods, as the third sum is 120.
          if (sum > E) break;
          cover += kind == 1 ? 1 : kind == 2 ? static_cast<long long>(in.periodLength[j]) : lengthOf(j);
          if (sum == E) break;
          ++j;
          continue;
        }
        // Beyond the rows: average sales per step, average length per step.
        const long long u = kind == 1 ? 1 : kind == 2 ? AL : AD;
        if (!(AS > 0)) break;  // the stock is never used up
        long long steps = 0;
        while (steps < kMaxWalk) {
          sum += AS;
          if (sum > E) break;
          ++steps;
          if (sum == E) break;
        }
        // At the walk limit the whole periods still covered come from one division; a walk that
        // ended there with sum == E adds 0.
        if (steps == kMaxWalk) steps += static_cast<long long>(std::floor((E - sum) / AS));
        cover += steps * u;
        break;
      }
    }
    COVER.push_back(static_cast<double>(static_cast<int>(cover)));
  }
}

// Rounds each value, then moves the rows with the largest rounding errors by 1 until the gap g to
// the unrounded total is used up. Four values of 1.25, each rounded to 1, leave g = 1, so one
// becomes 2.
void Preserv_SUM(DOQVector<double>& col) {
  const size_t r = col.size();
  DOQVector<double> q(r), e(r);
  double Sv = 0;
  long long Sq = 0;
  for (size_t i = 0; i < r; ++i) {
    q[i] = roundDouble(col[i]);
    e[i] = col[i] - q[i];
    Sv += col[i];
    Sq = static_cast<long long>(static_cast<double>(Sq) + q[i]);
  }
  const double g = Sv - static_cast<double>(Sq);
  if (g != 0 && r > 0) {
    struct Slot {
      size_t row;
      double key;
      bool candidate;
    };
    // Candidates have keys above 0 and unused slots keep key 0, so after the ascending sort the
    // candidates stand together at the end.
    DOQVector<Slot> slots(r, {0, 0.0, false});
    size_t c = 0;
    for (size_t i = 0; i < r; ++i) {
      if (g > 0 && e[i] > 0) slots[c++] = {i, e[i], true};
      if (g < 0 && e[i] < 0) slots[c++] = {i, -e[i], true};
    }
    // Selection sort, largest key last. The strict comparison decides which of several equal keys
    // moves, so another sort could adjust different rows.
    for (size_t p = r - 1; p >= 1; --p) {
      pollCancelEvery(p, 16);
      size_t b = p;
      for (size_t j = p; j-- > 0;)
        if (slots[j].key > slots[b].key) b = j;
      if (b != p) std::swap(slots[b], slots[p]);
    }
    double remaining = std::fabs(g);
    for (size_t p = r; p-- > 0 && remaining > 0 && slots[p].candidate;) {
      q[slots[p].row] += g > 0 ? 1 : -1;
      remaining -= 1;
    }
  }
  col = q;
}

// Carries the rounding error from row to row through the two running sums. Three values of 1.25,
// each rounded to 1, give gaps of 0.25, 0.5 and 0.75; only at the third does adding 1 bring the
// sums closer, so it becomes 2.
double Preserv_Round(double v, double& rawSum, double& roundedSum) {
  rawSum += v;
  double q = roundDouble(v);
  roundedSum += q;
  const double g = rawSum - roundedSum;
  if (q > v && std::fabs(g + 1) < std::fabs(g)) {
    q -= 1;
    roundedSum -= 1;
  } else if (q <= v && std::fabs(g - 1) < std::fabs(g)) {
    q += 1;
    roundedSum += 1;
  }
  return q;
}

// Column 2, the cover, is left out because stockFlow already stores whole numbers there. Method 0
// changes nothing.
void stockFlowRound(int method, DOQVector<DOQVector<double>>& cols) {
  for (size_t c : {0, 1, 3, 4, 5}) {
    DOQVector<double>& col = cols[c];
    if (method == 1) {
      for (double& v : col) v = roundDouble(v);
    } else if (method == 2) {
      Preserv_SUM(col);
    } else if (method == 3) {
      // The running sums restart for each column, so no error carries over between columns.
      double rv = 0, rq = 0;
      for (double& v : col) v = Preserv_Round(v, rv, rq);
    }
  }
}

}  // namespace businessFunctions
