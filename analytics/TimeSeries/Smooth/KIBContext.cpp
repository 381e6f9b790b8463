/*
 * Turns the rows of a parameter table into one configured smoothing model. createSmoothFun reads
 * the settings common to the kinds, checks the horizon, then branches on the kind to read the
 * smoothing constants and build the model in the context's allocator. The model holds no
 * observations yet: the caller sets x and then runs init, calculate and forecast. A value out of
 * its range raises an error, while inconsistent constants give a null return.
 */
#include "TimeSeries/Smooth/KIBContext.h"

#include <cmath>
#include <sstream>
#include <string>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "TimeSeries/ForecastAccuracyMeasures/SeriesTables.h"
#include "TimeSeries/Smooth/BrownExpSmooth.h"
#include "TimeSeries/Smooth/ForecastConstants.h"
#include "TimeSeries/Smooth/HoltExpSmooth.h"
#include "TimeSeries/Smooth/SingleExpSmooth.h"
#include "TimeSeries/Smooth/TripleExpSmooth.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// Scans the name column for an exact match and passes over NULL names. It answers only whether the
// row exists, so that a missing start value can be told from one that was given.
bool hasParameterRow(const InternalTable* params, std::string_view name) {
  const ColumnBase* names = params->getColumn(0);
  for (std::uint64_t r = 0; r < names->size64(); ++r) {
    std::string text;
    if (names->isValid(r) && names->get(r, text) && text == name) return true;
  }
  return false;
}

// First double of a named row, or the absent marker.
// A start value that is not finite would make every fitted value and
// forecast NaN: refused as a value outside the parameter's range.
double finiteStart(double v, std::string_view name) {
  if (!std::isfinite(v)) {
    std::ostringstream text;  // as the parameter reader writes a refused value
    text << "[" << v << "]";
    kibParametersThrow(text.str(), name);
  }
  return v;
}

// The presence test comes first: an absent row returns the marker directly and does not go through
// the finite check, which is meant for values given by the user.
double firstDoubleOrAbsent(const InternalTable* params, std::string_view name) {
  if (!hasParameterRow(params, name)) return kSmoothAbsent;
  double v = 0;
  getFloatArgValue(v, name, params);
  return finiteStart(v, name);
}

// Zero is accepted as a constant only when zeroAllowed is set; one is outside the range in both
// cases.
double readConstant(const InternalTable* params, const char* name, double fallback, bool zeroAllowed) {
  KibParameters<double> dp(params);
  dp.registerParameter(name, fallback, new rangeChecker<double>(0.0, 1.0, zeroAllowed, false));
  return dp[name];
}

}  // namespace

bool KIBContext::getAdaptiveSmoothingParameter(const InternalTable* params, double& delta) {
  KibParameters<int> ip(params);
  ip.registerParameter("ADAPTIVE_METHOD", 0, new rangeChecker<int>(0, 1, true, true));
  KibParameters<double> dp(params);
  dp.registerParameter("DELTA", 0.2, new rangeChecker<double>(0.0, 1.0, false, false));
  // DELTA is read whether or not the adaptive method is on, so delta is overwritten even when the
  // function returns false. The caller has to put its default back in that case.
  delta = dp["DELTA"];
  return ip["ADAPTIVE_METHOD"] != 0;
}

ExpSmooth* KIBContext::createSmoothFun() {
  // Drops the model of an earlier call first, so that a null return leaves none behind. A pointer
  // returned by that earlier call is invalid from here on.
  model.reset();
  KibParameters<int> ip(params);
  ip.registerParameter(FORECAST_KIB_STARTTIME, 1, new btChecker<int>(0, true));
  ip.registerParameter("EXPOST_FLAG", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("DAMPED", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("FORECAST_NUM", 0, new btChecker<int>(0, true));
  KibParameters<double> dp(params);
  dp.registerParameter("PHI", 0.1, new rangeChecker<double>(0.0, 1.0, false, false));
  dp.registerParameter("PREDICTION_CONFIDENCE_1", 0.8, new rangeChecker<double>(0.0, 1.0, false, false));
  dp.registerParameter("PREDICTION_CONFIDENCE_2", 0.95, new rangeChecker<double>(0.0, 1.0, false, false));
  // With start 1, 100 observations and FORECAST_NUM 12, the last time index checked below is 1 +
  // 100 + 12 - 1 = 112. The sum is formed in 64 bits, so it can exceed the int range before it is
  // checked.
  const std::uint64_t start = static_cast<std::uint64_t>(ip[FORECAST_KIB_STARTTIME]);
  // the last output step is written as the time index start + n + H - 1
  checkForecastHorizon(static_cast<std::int64_t>(start + observations) + ip["FORECAST_NUM"] - 1, observations,
                       ip["FORECAST_NUM"], "FORECAST_NUM");
  const std::uint32_t horizon = static_cast<std::uint32_t>(ip["FORECAST_NUM"]);
  const bool damped = ip["DAMPED"] != 0;
  const bool expost = ip["EXPOST_FLAG"] != 0;
  const double phi = dp["PHI"];
  // Both confidences and PHI are read before the switch, so they are looked up for kinds that do
  // not use them too.
  const double c1 = dp["PREDICTION_CONFIDENCE_1"], c2 = dp["PREDICTION_CONFIDENCE_2"];
  qtk::allocator& a = *allocator;

  switch (kind) {
    case SmoothKind::Single:
    case SmoothKind::Brown: {
      double alpha = readConstant(params, "ALPHA", 0.1, false);
      double delta = 0.2;
      const bool adaptive = getAdaptiveSmoothingParameter(params, delta);
      // Written as a negated condition so that a NaN, for which each comparison is false, is
      // refused as well.
      if (!(alpha > 0.0 && alpha < 1.0)) return nullptr;
      // ALPHA is read a second time because its default depends on the method: 0.1 without
      // adaption, 0.2 with it. A value in the table is used either way.
      if (adaptive)
        alpha = readConstant(params, "ALPHA", 0.2, false);
      else
        delta = 0.2;
      if (kind == SmoothKind::Single) {
        auto m = kibMakeIn<SingleExpSmooth>(a, a, start, horizon, alpha, 0.1, 0.1, c1, c2);
        m->adaptive = adaptive;
        m->delta = delta;
        model = std::move(m);
      } else {
        // Brown smoothing is built with zeros in place of the two confidences; the table's values
        // are not passed on.
        auto m = kibMakeIn<BrownExpSmooth>(a, a, start, horizon, alpha, 0.1, 0.1, 0.0, 0.0);
        m->adaptive = adaptive;
        m->delta = delta;
        model = std::move(m);
      }
      break;
    }
    case SmoothKind::Double: {
      const double alpha = readConstant(params, "ALPHA", 0.1, false);
      const double beta = readConstant(params, "BETA", 0.1, false);
      if (!(alpha > 0.0 && alpha < 1.0 && beta > 0.0 && beta < 1.0)) return nullptr;
      if (damped) {
        // The damped model is held by its own type until phi is set, then moved into the base
        // pointer.
        auto m = kibMakeIn<AddtiveDampedTrend>(a, a, start, horizon, alpha, beta, 0.1, c1, c2);
        m->phi = phi;
        model = std::move(m);
      } else {
        model = kibMakeIn<HoltExpSmooth>(a, a, start, horizon, alpha, beta, 0.1, c1, c2);
      }
      break;
    }
    case SmoothKind::Triple: {
      // Triple smoothing admits 0 for ALPHA and BETA, unlike the double kind; GAMMA still has to
      // be above 0.
      const double alpha = readConstant(params, "ALPHA", 0.1, true);
      const double beta = readConstant(params, "BETA", 0.1, true);
      KibParameters<int> sp(params);
      // The season may cover at most half of the series, so two full seasons are present: 24
      // observations allow a CYCLE of 2 to 12. The cap keeps the quotient within int.
      const int maxCycle = static_cast<int>(std::min<std::uint64_t>(observations / 2, 0x7fffffff));
      sp.registerParameter("CYCLE", 2, new rangeChecker<int>(1, maxCycle, false, true));
      sp.registerParameter("SEASONAL", 0, new rangeChecker<int>(0, 1, true, true));
      const int seasonal = sp["SEASONAL"];
      // SEASONAL has to be read before this line, since it chooses the default: 1 for the additive
      // season, 0 for the multiplicative one.
      sp.registerParameter("INITIAL_METHOD", seasonal != 0 ? 1 : 0, new rangeChecker<int>(0, 1, true, true));
      const double gamma = readConstant(params, "GAMMA", 0.1, false);
      const int cycle = sp["CYCLE"];
      if (!(alpha >= 0.0 && alpha < 1.0 && beta >= 0.0 && beta < 1.0 && gamma > 0.0 && gamma < 1.0 && cycle > 1))
        return nullptr;
      // Both variants end in the one pointer m, so the seasonal settings and start values below
      // are written once for the two.
      KibInPtr<TripleExpSmooth> m;
      if (damped) {
        auto d = kibMakeIn<AdditiveDampedSeasonal>(a, a, start, horizon, alpha, beta, gamma, c1, c2);
        d->phi = phi;
        m = std::move(d);
      } else {
        m = kibMakeIn<TripleExpSmooth>(a, a, start, horizon, alpha, beta, gamma, c1, c2);
      }
      m->cycle = static_cast<std::uint32_t>(cycle);
      m->additive = seasonal != 0;
      m->initialMethod = sp["INITIAL_METHOD"] != 0;
      // The level goes in before the trend. An absent level is still added as the marker, so the
      // trend keeps its place.
      m->addInitValue(firstDoubleOrAbsent(params, LEVEL_START));
      m->addInitValue(firstDoubleOrAbsent(params, TREND_START));
      const ColumnBase* names = params->getColumn(0);
      // SEASON_START may occur on many rows, one for each position in the season, so the whole
      // table is walked instead of stopping at the first match.
      for (std::uint64_t r = 0; r < names->size64(); ++r) {
        std::string text;
        if (!names->isValid(r) || !names->get(r, text) || text != SEASON_START) continue;
        // (its rows are read here, not by the parameter reader: their lookup is traced as the reader's)
        kibTraceParameterLookup(SEASON_START, 1, params);
        kibTraceParameterLookup(SEASON_START, 2, params);
        std::int32_t position = 0;
        double value = 0;
        // The position is in the integer column and the value in the double column; a NULL in
        // either raises an error before the cells are read.
        if (params->getColumn(1)->isNull(r) || params->getColumn(2)->isNull(r))
          KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", "NULL", "PARA", SEASON_START, "APPEND", "");
        params->getColumn(1)->get(r, position);
        params->getColumn(2)->get(r, value);
        // A negative position is skipped without an error, and its value is not checked. The cast
        // to unsigned below relies on this test.
        if (position < 0) continue;
        finiteStart(value, SEASON_START);
        m->seasonStart.emplace(static_cast<std::uint64_t>(position), value);
      }
      model = std::move(m);
      break;
    }
    default:
      return nullptr;
  }
  // Reached only with a model in place, because the branches that build none have already returned
  // null.
  model->expost = expost;
  return model.get();
}

}  // namespace ZFN_KIB
