// SEASONALCOMPLEX: decomposition with model choice, working days, business
// cycles and overrides.
#include <cfloat>
#include <cmath>

#include "KoltCommonObjects/InternalTable.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqSeasonal.h"

namespace businessFunctions {

// Splits a history of N periods into a seasonal index and a trend, then recombines them into
// fitted values and a forecast of F periods. A six-digit method number picks the model and the
// routine for each step, most of them shared with DOQSeasonalSimple. Working days and business
// cycles are taken out of a copy of the history before the decomposition and put back in reverse
// order afterwards, so the two halves must change together. Parameters and inputs are checked
// first, and the output columns are written only after all computing is done.
void DOQSeasonalComplex::execute() {
  static FunctionArea area(Topic::TRACE_DOQSEASONALCOMPLEX, "Information: DOQSeasonalComplex::execute() begin",
                           "SeasonalSimpleAllocator", AllocatorMade::AtLoad);
  const CallMemory memory = openFunction(
      area, {{original, "d"}, {workingDays, "d"}, {cycle, "d"}, {override_, "d"}, {config, "d"}, {output, "dddd"}});
  if (host::size(config) != 3)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", static_cast<int>(host::size(config))), ErrArg("COL", host::name(config)),
               ErrArg("APPEND", "config size is wrong")});
  const int m = cellInt(config, 0);
  if (m < 100000 || m > 299999) DOQ_RAISE(ERR_DOQ_SC_INVALID_METHOD_CMBNTN);
  // The digits are read from the left. 143231 gives the multiplicative model, then d2 = 4
  // (TypicalYear), d3 = 3, d4 = 2 (working days), d5 = 3 (cycles over history and forecast) and d6
  // = 1 (trend method). A leading 2 selects the additive model.
  const bool mult = m / 100000 == 1;
  const int r5 = m % 100000;
  const int d2 = r5 / 10000, d3 = (r5 / 1000) % 10, d4 = (r5 / 100) % 10, d5 = (r5 / 10) % 10, d6 = r5 % 10;
  if (d2 < 1 || d2 > 4) DOQ_RAISE(ERR_DOQ_SC_INVALID_METHOD_2);
  if (d3 < 1 || d3 > 4) DOQ_RAISE(ERR_DOQ_SC_INVALID_METHOD_3);
  if (d4 < 1 || d4 > 3) DOQ_RAISE(ERR_DOQ_SC_INVALID_METHOD_4);
  if (d5 < 1 || d5 > 3) DOQ_RAISE(ERR_DOQ_SC_INVALID_METHOD_5);
  if (d6 < 1 || d6 > 4) DOQ_RAISE(ERR_DOQ_SC_INVALID_METHOD_6);
  const long p = cellInt(config, 1);
  if (p < 1)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(config)), ErrArg("APPEND", "periodsNum can't be smaller than 1.")});
  const long F = cellInt(config, 2);
  if (F < 1)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(config)), ErrArg("APPEND", "forecastPeriods can't be smaller than 1.")});
  if (host::size(override_) != static_cast<uint32_t>(F)) DOQ_RAISE(ERR_DOQ_SC_OVRD_SIZE_NOT_MATCH);
  {
    // the history and its working copy, the trend, its copy, the diagnostics
    // and the forecast, the four output columns, and the working days and
    // cycles where the method reads them: a double each per period
    const long double periods = static_cast<long double>(host::size(original)) + static_cast<long double>(F);
    // The ten are two for the history, two for the trend, one each for diagnostics and forecast,
    // and four for the output columns.
    const int perPeriod = 10 + (d4 == 2 ? 1 : 0) + (d5 == 2 || d5 == 3 ? 1 : 0);
    requireMemory(memory, periods * perPeriod * sizeof(double),
                  std::string(host::name(original)) + " of " + std::to_string(host::size(original)) +
                      " periods and a forecast of " + std::to_string(F) + " periods");
  }
  const Topic tp = Topic::TRACE_DOQSEASONALCOMPLEX;
  const DOQVector<double> ovr = readColumn(override_, static_cast<uint32_t>(F), tp, "overridecol->getNative failed.");
  // Pairs of forecast offset and replacement value, kept until the forecast is assembled. Only a
  // flag of exactly 1 creates a pair, and the value column is checked and read only if there is at
  // least one.
  DOQVector<std::pair<long, double>> overrides;
  bool anyOverride = false;
  for (double x : ovr) anyOverride = anyOverride || x == 1.0;
  if (anyOverride) {
    checkTypes({{overrideValue, "d"}});
    if (host::size(overrideValue) != static_cast<uint32_t>(F)) DOQ_RAISE(ERR_DOQ_SC_OVRD_SIZE_NOT_MATCH);
    for (long j = 0; j < F; ++j)
      if (ovr[j] == 1.0) overrides.emplace_back(j, cellDouble(overrideValue, static_cast<uint32_t>(j)));
  }
  const long N = host::size(original);
  const DOQVector<double> hist = readColumn(original, static_cast<uint32_t>(N), tp, "originalcol->getNative failed.");
  DOQVector<double> D;
  if (d4 == 3) DOQ_RAISE(ERR_DOQ_SC_INVALID_METHOD_4);
  if (d4 == 2) {
    if (host::size(workingDays) != static_cast<uint32_t>(N + F)) DOQ_RAISE(ERR_DOQ_SC_WKDYS_SIZE_NOT_MATCH);
    D = readColumn(workingDays, static_cast<uint32_t>(N + F), tp, "workingdayscol->getNative failed.");
    // The history is divided by these values, so zero is refused; written as a negated test, the
    // condition catches NaN too.
    for (double x : D)
      if (!(x > 0))
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                  {ErrArg("COL", host::name(workingDays)), ErrArg("APPEND", "the value of curDays is not correct.")});
  }
  DOQVector<double> C;
  if (d5 == 2 || d5 == 3) {
    const uint32_t rows = host::size(cycle);
    if (rows == 0)
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
                {ErrArg("SIZE", 0), ErrArg("COL", host::name(cycle)), ErrArg("APPEND", "cycle size is wrong")});
    const int K = cellInt(cycle, 0);
    if (K < 0)
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                {ErrArg("COL", host::name(cycle)), ErrArg("APPEND", "the value of cycle is not correct.")});
    // Row 0 holds the number of cycles K, followed by four rows per cycle: amplitude A, wave type
    // T, length L and shift S. K = 2 therefore needs 9 rows, and the second cycle sits in rows 5
    // to 8.
    if (rows != static_cast<uint32_t>(4 * K + 1)) DOQ_RAISE(ERR_DOQ_SC_CYCLE_SIZE_NOT_MATCH);
    const long U = d5 == 2 ? F : N + F;
    // Starts at the neutral element of the model, so K = 0 changes nothing. With d5 = 2 the vector
    // covers the forecast alone and entry 0 stands for period N; with d5 = 3 entry 0 is the first
    // history period.
    C.assign(U, mult ? 1.0 : 0.0);
    for (int c = 0; c < K; ++c) {
      pollCancel();
      const double A = cellDouble(cycle, 4 * c + 1);
      const int T = cellInt(cycle, 4 * c + 2);
      const double L = cellDouble(cycle, 4 * c + 3);
      const double S = cellDouble(cycle, 4 * c + 4);
      if (A < 0 || !(L > 0))
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                  {ErrArg("COL", host::name(cycle)), ErrArg("APPEND", "the value of amp or length is not correct.")});
      const double Sp = S / L;
      for (long e = 0; e < U; ++e) {
        const long period = d5 == 2 ? N + e : e;
        // The integer division is deliberate in effect: all p periods of one season share a wave
        // value. For p = 12, period 30 gives y = 2; with A = 0.5, L = 1 and S = 2 the sine adds 0
        // and the cosine adds 0.5.
        const double y = static_cast<double>(period / p);
        C[e] += T == 1 ? A * std::sin(y / L - Sp) : A * std::cos(y / L - Sp);
      }
    }
  }
  DOQ_TRACE(TRACE_DOQSEASONALCOMPLEX, 3, "Information: DOQSeasonalComplex::Multiplicative() begins");
  // Some history but less than one whole cycle would make the seasonal index
  // not a number; an empty history goes on and fails at the trend step.
  if (N > 0 && N < p)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE, {ErrArg("SIZE", static_cast<int>(N)), ErrArg("COL", host::name(original)),
                                              ErrArg("APPEND", "It should hold at least one whole cycle")});
  // A column that is not found stays null and is skipped when writing. The read-only test covers
  // all four before the first write, so a protected column cannot leave the others half updated.
  auto find = [&](const char* name) { return output->findColumn(name, true); };
  Col* trendCol = find("TREND");
  Col* calcCol = find("CALCULATED");
  Col* diagCol = find("DIAGNOTICS");
  Col* fcCol = find("FORECAST");
  for (Col* c : {trendCol, calcCol, diagCol, fcCol})
    if (c != nullptr && host::readOnly(c)) DOQ_RAISE(ERR_DOQ_COMM_COL_READ_ONLY, {ErrArg("COL", host::name(c))});
  // Only this copy is adjusted; hist stays as read because the forecast column begins with it.
  DOQVector<double> w = hist;
  if (d4 == 2) {
    double sum = 0;
    for (double x : D) sum += x;
    // Scales the days to add up to N over all N + F periods: with N = F = 12 and 20 days each, 20
    // * 12 / 480 = 0.5. The fitted values are later multiplied by these same scaled numbers, which
    // undoes the division here.
    for (double& x : D) x = x * N / sum;
    for (long i = 0; i < N; ++i) w[i] /= D[i];
  }
  if (d5 == 3)
    for (long i = 0; i < N; ++i) {
      if (mult)
        w[i] /= C[i];
      else
        w[i] -= C[i];
    }
  DOQVector<double> S;
  // Only TypicalYear is told which model applies; the other three routines work from the series
  // and cycle length alone.
  switch (d2) {
    case 1:
      DOQSeasonalSimple::MedialAverage(w, N, p, S);
      break;
    case 2:
      DOQSeasonalSimple::MovingAverage(w, N, p, S);
      break;
    case 3:
      DOQSeasonalSimple::AverageYear(w, N, p, S);
      break;
    default:
      DOQSeasonalSimple::TypicalYear(w, N, p, mult, S);
  }
  // Trend method 2 receives w without this seasonal adjustment. The diagnostics compare the trend
  // with w in whichever state it is left here.
  if (d6 != 2) {
    DOQ_TRACE(TRACE_DOQSEASONALCOMPLEX, 3, "Information: TRACE_DOQSEASONALCOMPLEX::AdjustOriginal begins.");
    DOQSeasonalSimple::AdjustOriginal(w, N, S, p, mult);
    DOQ_TRACE(TRACE_DOQSEASONALCOMPLEX, 3, "Information: TRACE_DOQSEASONALCOMPLEX::AdjustOriginal ends.");
  }
  DOQVector<double> trend;
  DOQ_TRACE(TRACE_DOQSEASONALCOMPLEX, 3, "Information: TRACE_DOQSEASONALCOMPLEX::Trend begins.");
  DOQSeasonalSimple::Trend(d6, w, N, F, trend, true);
  DOQ_TRACE(TRACE_DOQSEASONALCOMPLEX, 3, "Information: TRACE_DOQSEASONALCOMPLEX::Trend ends.");
  // Copied before the season, cycles and days are applied, so TREND shows the bare trend and
  // CALCULATED the recombined values.
  const DOQVector<double> trendOut = trend;
  // At least 8 rows, since rows 5 to 7 are filled even when N + F is smaller; the other rows stay
  // at -1.
  DOQVector<double> diag(static_cast<size_t>(std::max<long>(N + F, 8)), -1.0);
  {
    double mpe = 0, mape = 0, sq = 0;
    long cnt = 0;
    // A period with w = 0 has no relative error and is left out of both percentage means, but it
    // still counts in the root mean square. For w = 10, 0 and trend = 12, 2 the means are 0.2 / 1
    // = 0.2 and the root is sqrt(8 / 2) = 2.
    for (long i = 0; i < N; ++i) {
      sq += (trend[i] - w[i]) * (trend[i] - w[i]);
      if (w[i] != 0) {
        mpe += (trend[i] - w[i]) / w[i];
        mape += std::fabs((w[i] - trend[i]) / w[i]);
        ++cnt;
      }
    }
    diag[5] = cnt > 0 ? mpe / cnt : DBL_MAX;
    diag[6] = std::sqrt(sq / N);
    diag[7] = cnt > 0 ? mape / cnt : -1;
  }
  DOQ_TRACE(TRACE_DOQSEASONALCOMPLEX, 3, "Information: DOQSeasonalSimplePop::AdjustTrend begins.");
  DOQSeasonalSimple::AdjustTrend(trend, N, F, S, p, mult, true);
  DOQ_TRACE(TRACE_DOQSEASONALCOMPLEX, 3, "Information: DOQSeasonalSimplePop::AdjustTrend ends.");
  // C starts at the forecast here, hence C[k] beside trend[N + k]; for d5 = 3 both use the same
  // index.
  if (d5 == 2)
    for (long k = 0; k < F; ++k) trend[N + k] = mult ? trend[N + k] * C[k] : trend[N + k] + C[k];
  if (d5 == 3)
    for (long j = 0; j < N + F; ++j) trend[j] = mult ? trend[j] * C[j] : trend[j] + C[j];
  // Must follow the cycle step: the history was divided by D before C was removed, and in the
  // additive model (trend + C) * D differs from trend * D + C.
  if (d4 == 2)
    for (long j = 0; j < N + F; ++j) trend[j] *= D[j];
  DOQVector<double> fc;
  fc.reserve(static_cast<size_t>(N + F));
  fc.assign(hist.begin(), hist.end());
  for (long k = 0; k < F; ++k) fc.push_back(trend[N + k]);
  // Overrides come last and replace the computed forecast in this column only; CALCULATED keeps
  // the computed value.
  for (const auto& o : overrides) fc[N + o.first] = o.second;
  if (trendCol != nullptr) writeColumn(trendCol, trendOut);
  if (diagCol != nullptr) writeColumn(diagCol, diag);
  if (calcCol != nullptr) writeColumn(calcCol, trend);
  if (fcCol != nullptr) writeColumn(fcCol, fc);
}

}  // namespace businessFunctions
