/*
 * Turns a copy of the data table and the parameters into one fitted model table, settling one
 * quantity after another because each bounds the next. The seasonal period is given or detected,
 * the unit-root tests then pick the differencing orders, and the length left after differencing
 * caps the ARMA orders. Those limits, a start order and the training data go to searchARIMA, whose
 * winner is completed with the column information and written out. Parameters are registered just
 * before they are read, since many ranges and defaults depend on results computed earlier in the
 * same run.
 */
#include "TimeSeries/ARIMA/Auto/KIBAutoARIMADriverPop.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/StatisticTables/StatTableIO.h"
#include "TimeSeries/ARIMA/ARIMAFit.h"
#include "TimeSeries/ARIMA/ARIMARead.h"
#include "TimeSeries/ARIMA/Auto/ARMAInitStates.h"
#include "TimeSeries/ARIMA/Auto/AutoARIMASearch.h"
#include "TimeSeries/ARIMA/Auto/UnitRootTests.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/TimeSeriesKit/Decomposer.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace {

// A significance level accepted within 1e-7 of one of the candidates.
template <std::size_t N>
class AutoArimaLevelChecker : public ParameterChecker<double> {
public:
  explicit AutoArimaLevelChecker(const double (&levels)[N]) : m_levels(levels) {}
  bool validate(const double& v) const override {
    for (double l : m_levels)
      if (std::fabs(v - l) < 1e-7) return true;
    return false;
  }

private:
  // A reference, not a copy: the array passed in has to outlive the checker, as the
  // namespace-scope arrays below do.
  const double (&m_levels)[N];
};

// UnitRootTests looks the chosen level up again in tables of its own with the same values. A level
// added here alone would pass this check and then raise there.
constexpr double kAutoKPSSLevels[] = {0.01, 0.025, 0.05, 0.1};
constexpr double kAutoCHLevels[] = {0.01, 0.025, 0.05, 0.1, 0.2};

}  // namespace

// Checks and computation are interleaved, so a bad MAX_P, for example, is reported only after the
// period detection and the unit-root tests have run.
void KIBAutoARIMADriverPop::execute() {
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "KIBAutoARIMA::execute() begin";
  KIBSubAllocator sub("KIBAutoARIMAAllocator");
  qtk::allocator& alloc = sub.get();
  qtk::smartptr_handle<InternalTable> work;
  // Columns are arranged on the clone; m_data itself is used again only to label an error.
  work.adopt(m_data->clone());
  InternalTable* data = work.get();
  kib_arima::checkTableType(data, m_params, m_model, m_fitted);
  const std::uint32_t threads = impl_kib::readNumThreads(m_params, 1.0);
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  ip.registerParameter("OUTPUT_FITTED", 0, new rangeChecker<int>(0, 1, true, true));
  const bool outputFitted = ip["OUTPUT_FITTED"] == 1 && m_fitted != nullptr;
  const kib_arima::TrainingData training = kib_arima::getTrainingData(data, m_params, alloc);
  const std::size_t n = training.y.size();
  const int nInt = n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);

  ip.registerParameter("SEASONAL_PERIOD", -1, new ltChecker<int>(nInt, false));
  int period = ip["SEASONAL_PERIOD"];
  // Any negative value asks for detection, not just the default -1. The decomposer's settings must
  // be in place before identifySeasonality, which leaves its answer in dec.period. The upper limit
  // n / 2 demands two full cycles: 25 points allow periods up to 12.
  if (period < 0) {
    dp.registerParameter("SEASONALITY_CRITERION", 0.2, new rangeChecker<double>(0, 1, false, true));
    Decomposer dec(std::span<const double>(training.y.data(), n), alloc);
    dec.alpha = dp["SEASONALITY_CRITERION"];
    dec.minPeriod = 2;
    dec.maxPeriod = static_cast<std::uint32_t>(n / 2);
    dec.mode = DecomposeMode::AdditiveOnly;
    dec.threadCount = threads;
    dec.identifySeasonality();
    period = static_cast<int>(dec.period);
  }
  // Periods 0 and 1 both mean not seasonal and become 0, so the code below needs to test only one
  // form. A seasonal series needs s + 1 points, 13 for s = 12, so that one seasonal difference
  // still leaves a value.
  const std::uint32_t s = period >= 2 ? static_cast<std::uint32_t>(period) : 0;
  if ((s == 0 && n < 2) || (s > 0 && n < s + 1)) {
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Insufficent data with s = " << s;
    KIB_RAISE(ERR_KIB_ARIMA_INSUFFICIENT_DATA, "TAB", statio::tableLabel(m_data));
  }
  ip.registerParameter("D", -1, new ltChecker<int>(nInt, false));
  // n / s rounded up: 25 points with s = 12 give (25 + 11) / 12 = 3. Two seasonal differences take
  // 24 values and leave one, while three would need 36.
  const int seasonalLimit = s >= 2 ? static_cast<int>((n + s - 1) / s) : nInt;
  ip.registerParameter("SEASONAL_D", -1, new ltChecker<int>(seasonalLimit, false));
  kib_arima::UnitRootTests tests(training.y, training.X, alloc);
  tests.s = s;
  tests.requestedD = ip["D"];
  tests.requestedSeasonalD = ip["SEASONAL_D"];
  // The level and the maximum are registered only when the test will run, so with D given they are
  // neither read nor checked here.
  if (tests.requestedD < 0) {
    dp.registerParameter("KPSS_SIGNIFICANCE_LEVEL", 0.05, new AutoArimaLevelChecker<4>(kAutoKPSSLevels));
    ip.registerParameter("MAX_D", 2, new btChecker<int>(0, true));
    tests.kpssSignificance = dp["KPSS_SIGNIFICANCE_LEVEL"];
    tests.maxD = ip["MAX_D"];
  }
  if (tests.requestedSeasonalD < 0) {
    dp.registerParameter("CH_SIGNIFICANCE_LEVEL", 0.05, new AutoArimaLevelChecker<5>(kAutoCHLevels));
    ip.registerParameter("MAX_SEASONAL_D", 1, new btChecker<int>(0, true));
    tests.chSignificance = dp["CH_SIGNIFICANCE_LEVEL"];
    tests.maxSeasonalD = ip["MAX_SEASONAL_D"];
  }
  // The seasonal choice comes first because both calls difference the same working series in
  // place: the KPSS test has to see the series after its seasonal differences.
  const std::uint32_t D = tests.chooseSeasonalD();
  const std::uint32_t d = tests.chooseD();

  // Search limits, capped by the differenced length.
  kib_arima::AutoARIMALimits limits;
  // With n = 100, d = 1, s = 12 and D = 1 the loss is 13 and m is 87. The product is taken in
  // size_t, and m stops at 0 instead of wrapping.
  const std::size_t loss = d + static_cast<std::size_t>(s) * D;
  const std::size_t m = n > loss ? n - loss : 0;
  // Keeps an order strictly below the bound; a zero bound is handled apart because bound - 1 would
  // wrap. For m = 87 and s = 12 the seasonal bound is 7, so MAX_SEASONAL_P 9 becomes 6 and the
  // default 2 stays.
  auto capped = [](int v, std::size_t bound) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    return bound == 0 ? 0u : (u >= bound ? static_cast<std::uint32_t>(bound - 1) : u);
  };
  ip.registerParameter("MAX_P", 5, new btChecker<int>(0, true));
  ip.registerParameter("MAX_Q", 5, new btChecker<int>(0, true));
  limits.maxP = capped(ip["MAX_P"], m);
  limits.maxQ = capped(ip["MAX_Q"], m);
  limits.maxSeasonalP = limits.maxSeasonalQ = 0;
  if (s > 1) {
    ip.registerParameter("MAX_SEASONAL_P", 2, new btChecker<int>(0, true));
    ip.registerParameter("MAX_SEASONAL_Q", 2, new btChecker<int>(0, true));
    limits.maxSeasonalP = capped(ip["MAX_SEASONAL_P"], m / s);
    limits.maxSeasonalQ = capped(ip["MAX_SEASONAL_Q"], m / s);
  }
  ip.registerParameter("INFORMATION_CRITERION", 0, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("SEARCH_STRATEGY", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("ALLOW_LINEAR", 1, new rangeChecker<int>(0, 1, true, true));
  const char* initialNames[4] = {"INITIAL_P", "INITIAL_Q", "INITIAL_SEASONAL_P", "INITIAL_SEASONAL_Q"};
  const std::uint32_t initialMax[4] = {limits.maxP, limits.maxQ, limits.maxSeasonalP, limits.maxSeasonalQ};
  std::uint32_t initial[4] = {0, 0, 0, 0};
  bool initialFits = true;
  for (int i = 0; i < 4; ++i) {
    ip.registerParameter(initialNames[i], 0, new btChecker<int>(0, true));
    initial[i] = static_cast<std::uint32_t>(ip[initialNames[i]]);
    initialFits = initialFits && initial[i] <= initialMax[i];
  }
  // One order over its limit discards the whole initial model, not just that order: INITIAL_P 6
  // against a limit of 5 also resets q, P and Q to 0.
  if (!initialFits) initial[0] = initial[1] = initial[2] = initial[3] = 0;
  ip.registerParameter("GUESS_STATES", 1, new rangeChecker<int>(0, 1, true, true));
  const bool guessStates = ip["GUESS_STATES"] == 1;
  // The default budget is the number of orders within the limits: 5, 5, 2 and 2 give 6 * 6 * 3 * 3
  // = 324. It is multiplied as long long and then clipped, because the parameter is an int.
  const long long budget = static_cast<long long>(limits.maxP + 1) * (limits.maxQ + 1) * (limits.maxSeasonalP + 1) *
                           (limits.maxSeasonalQ + 1);
  ip.registerParameter("MAX_SEARCH_ITERATIONS", budget > 0x7fffffff ? 0x7fffffff : static_cast<int>(budget),
                       new btChecker<int>(0, true));
  ip.registerParameter("MAX_ORDER", 10, new btChecker<int>(0, false));
  // FORECAST_METHOD, read from ip further down, is not registered in this function, so this call
  // has to stay ahead of that read.
  ARIMACtrlArgs ctrl = kib_arima::getArguments(ip, dp);
  ctrl.threadNumber = threads;

  // The parameter's codes differ from the enum's values (0 is AICc here but AIC there), so a plain
  // cast would swap the two.
  const int ic = ip["INFORMATION_CRITERION"];
  limits.criterion = ic == 1   ? kib_arima::SearchCriterion::AIC
                     : ic == 2 ? kib_arima::SearchCriterion::BIC
                               : kib_arima::SearchCriterion::AICc;
  limits.stepwise = ip["SEARCH_STRATEGY"] == 1;
  limits.allowLinear = ip["ALLOW_LINEAR"] == 1;
  // A nonseasonal lag of s or more would overlap the seasonal terms, so p and q stay below the
  // period: with s = 4 a limit of 5 becomes 3.
  if (s >= 2) {
    limits.maxP = std::min(limits.maxP, s - 1);
    limits.maxQ = std::min(limits.maxQ, s - 1);
  }
  limits.initialP = initial[0];
  limits.initialQ = initial[1];
  limits.initialSeasonalP = initial[2];
  limits.initialSeasonalQ = initial[3];
  limits.maxSearchIterations = static_cast<std::uint32_t>(ip["MAX_SEARCH_ITERATIONS"]);
  limits.maxOrder = static_cast<std::uint32_t>(ip["MAX_ORDER"]);

  ARIMAInArgs in;
  in.d = d;
  in.D = D;
  in.s = s;
  in.forecastMethod = ip["FORECAST_METHOD"];
  in.autoSearch = true;
  in.y = training.y;
  in.X = training.X;
  // The start order of the stepwise search: (0, 0, 0, 0) for a constant
  // working series (or regression residual), (0, 0, 1, 0) for one that
  // repeats with the period; otherwise, with GUESS_STATES 1, guessed from the
  // working series' autocorrelations.
  {
    const ARIMAWorkingSeries working = differenceARIMA(in, true, alloc);
    std::uint32_t start[4] = {0, 0, 0, 0};
    if (working.constantKind >= 11 && working.constantKind <= 13) {
      start[2] = 1;
    } else if (working.constantKind == 0 && guessStates) {
      // Built after the s - 1 cap, so that the guess works under the same limits as the search.
      const kib_arima::ARMAGuessLimits gl{limits.maxP, limits.maxQ, limits.maxSeasonalP, limits.maxSeasonalQ};
      const std::uint64_t L = kib_arima::ARMAInitStates::largestLag(working.w.size(), s, gl);
      kib_arima::ARMAInitStates(working.w, working.dX, s, gl, threads, L, alloc).guess(start);
    }
    limits.startP = start[0];
    limits.startQ = start[1];
    limits.startSeasonalP = start[2];
    limits.startSeasonalQ = start[3];
  }
  std::optional<ARIMAFitResult> best = kib_arima::searchARIMA(in, ctrl, limits, alloc);
  if (!best) {
    KIB_TRACE(TRACE_KIB_ARIMA, 1) << "Auto-ARIMA: cannot identify ARIMA model.";
    KIB_RAISE(ERR_KIB_ARIMA_MODEL_NOT_FOUND);
  }
  // The search works on bare numbers; the regressor and excluded-column details have to be
  // attached before the model table is written.
  best->model.regressors = training.regressors;
  best->model.appendExcluded(training.excluded);
  arima_model::writeModelTable(best->model, m_model, alloc);
  if (outputFitted) kib_arima::writeFitted(training, best->residuals, best->model.differencingLoss(), m_fitted);
  KIB_TRACE(TRACE_KIB_ARIMA, 3) << "KIBAutoARIMADriverPop::execute() end ...";
}

}  // namespace ZFN_KIB
