// The host profiler sections of the analytics entries: each call runs inside
// its section while profiling is switched on, also when it fails on its
// tables (most calls here do), and records nothing while profiling is off.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <Diagnose/Profiler.h>
#include <zfnhost/TestHooks.h>

#include "ServiceTestTables.h"
#include "frame/KIBObj.h"

namespace profiler_sections_test {

using kibtest::makeTable;
using kibtest::TableHandle;

namespace {

// label has to match the section's text in the report exactly, including the final period that
// some of them carry. call takes the table by non-const reference because it is passed on as the
// output arguments as well.
struct Case {
  const char* label;
  std::function<void(const CKIB&, TableHandle&)> call;
};

// A table without columns: every entry refuses it.
TableHandle bare() { return makeTable("BARE", {}); }

std::vector<Case> cases() {
  return {
      {"Profiling Binning function", [](const CKIB& k, TableHandle& t) { k.BINNING(t, t, t); }},
      {"Profiling ScalingRange function", [](const CKIB& k, TableHandle& t) { k.SCALINGRANGE(t, t, t); }},
      // the feature selection runs before the training: a call that gets past it
      {"Profiling LogisticRegression function",
       [](const CKIB& k, TableHandle&) {
         // Built inside the lambda because the test makes the call twice, once with profiling on
         // and once with it off; the second call thus gets empty output tables again.
         TableHandle data = makeTable("DATA", {{"X", 100, {1.0, 2.0, 3.0, 4.0}}, {"Y", 73, {0, 1, 0, 1}}});
         TableHandle params = kibtest::makeParams({});
         TableHandle coef = makeTable(
             "COEF", {{"VARIABLE_NAME", 83, {}}, {"COEFFICIENT", 100, {}}, {"Z_SCORE", 100, {}}, {"P_VALUE", 100, {}}});
         TableHandle pmml = makeTable("PMML", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
         k.LOGISTICREGRESSION(data, params, coef, pmml);
       }},
      {"Profiling LogisticRegressionForecast function",
       [](const CKIB& k, TableHandle& t) { k.FORECASTWITHLOGISTICR(t, t, t, t); }},
      {"Profiling ZFN_KIB Logistic Regression Multiple Class Testing function",
       [](const CKIB& k, TableHandle& t) { k.LRMCTE(t, t, t, t); }},
      {"Profiling KIBForecastAccuracyMeasures Function.",
       [](const CKIB& k, TableHandle& t) { k.ACCURACYMEASURES(t, t, t); }},
      {"Profiling ForecastSmoothing function", [](const CKIB& k, TableHandle& t) { k.FORECASTSMOOTHING(t, t, t, t); }},
      {"Profiling multipleForecastSmoothing function",
       [](const CKIB& k, TableHandle& t) { k.MULTIPLEFORECASTSMOOTHING(t, t, t, t); }},
      {"Profiling Croston function", [](const CKIB& k, TableHandle& t) { k.CROSTON(t, t, t, t); }},
      {"Profiling LDA estimate function", [](const CKIB& k, TableHandle& t) { k.LDAESTIMATE(t, t, t, t, t, t, t); }},
      {"Profiling LDA inference function", [](const CKIB& k, TableHandle& t) { k.LDAINFERENCE(t, t, t, t, t, t); }},
      {"Profiling DistributionFit function.", [](const CKIB& k, TableHandle& t) { k.DISTRFIT(t, t, t, t); }},
      {"Profiling Model Evaluation and Parameter Selection function",
       [](const CKIB& k, TableHandle& t) { k.PSME(t, t, t, t, t, t); }},
  };
}

// The blank after count=1 matters: without it a section entered 10 or 12 times would match as
// well. A match therefore means that the section ran exactly once.
bool recorded(const std::string& report, const std::string& label) {
  return report.find(label + ": count=1 ") != std::string::npos;
}

}  // namespace

TEST(ProfilerSections, EveryEntryRunsInItsSection) {
  const std::vector<Case> all = cases();
  // Has to change together with the list in cases(); it catches an entry that was dropped by
  // accident.
  ASSERT_EQ(all.size(), 13u);
  CKIB kib;
  for (const Case& c : all) {
    TableHandle t = bare();
    zfnhost::test::setProfilerEnabled(true);
    // Clears what earlier cases recorded, so that the count of 1 belongs to this call alone.
    Diagnose::Profiler::reset();
    // The error itself is of no interest here. The section must be recorded even when it is left
    // by an exception, so the report is read after the catch.
    try {
      c.call(kib, t);
    } catch (...) {
    }
    const std::string report = Diagnose::Profiler::report();
    EXPECT_TRUE(recorded(report, c.label)) << c.label << "\n" << report;
    // profiling off: nothing is recorded
    zfnhost::test::setProfilerEnabled(false);
    // Removes the record of the first call; otherwise the report could not be empty after the
    // second one.
    Diagnose::Profiler::reset();
    try {
      c.call(kib, t);
    } catch (...) {
    }
    EXPECT_EQ(Diagnose::Profiler::report(), "") << c.label;
  }
}

}  // namespace profiler_sections_test
