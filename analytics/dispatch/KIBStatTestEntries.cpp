// Area methods of the hypothesis tests: the plain and the _ANY entry of each
// run the same driver over the call's tables.
#include "frame/KIBObj.h"
#include "Statistics/Tests/StatTestDrivers.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

// Each test entry unwraps its table handles and makes a single kibRunDriver call, so checks and
// computation lie in the driver classes. The argument lists differ by test: most pass data, params
// and outputs, but the variance test has two data tables and the goodness-of-fit test has no
// parameters.
void CKIB::TTEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBTTestPop>(data.get(), params.get(), result.get());
}

void CKIB::TTEST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBTTestPop>(data.get(), params.get(), result.get());
}

// The two samples arrive as separate tables, which moves params to third place; x must stay before
// y to keep the samples in the driver's order.
void CKIB::VAREQUALTEST(const KIBTableHandle& x, const KIBTableHandle& y, const KIBTableHandle& params,
                        KIBTableHandle& stats) const {
  kibRunDriver<KIBVarEqualTestPop>(x.get(), y.get(), params.get(), stats.get());
}

void CKIB::VAREQUALTEST_ANY(const KIBTableHandle& x, const KIBTableHandle& y, const KIBTableHandle& params,
                            KIBTableHandle& stats) const {
  kibRunDriver<KIBVarEqualTestPop>(x.get(), y.get(), params.get(), stats.get());
}

// The only test here without a parameter table, so result directly follows data.
void CKIB::CHISQTESTFIT(const KIBTableHandle& data, KIBTableHandle& result, KIBTableHandle& stats) const {
  kibRunDriver<KIBChisqTestFitPop>(data.get(), result.get(), stats.get());
}

void CKIB::CHISQTESTFIT_ANY(const KIBTableHandle& data, KIBTableHandle& result, KIBTableHandle& stats) const {
  kibRunDriver<KIBChisqTestFitPop>(data.get(), result.get(), stats.get());
}

void CKIB::CHISQTESTIND(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& expected,
                        KIBTableHandle& stats) const {
  // The expected table comes first among the outputs and the test statistics second.
  kibRunDriver<KIBChisqTestIndPop>(data.get(), params.get(), expected.get(), stats.get());
}

void CKIB::CHISQTESTIND_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& expected,
                            KIBTableHandle& stats) const {
  kibRunDriver<KIBChisqTestIndPop>(data.get(), params.get(), expected.get(), stats.get());
}

// One data table and one result table, the same shape as the t-test, so only the driver type tells
// the calls apart.
void CKIB::SIGNTEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBSignTestPop>(data.get(), params.get(), result.get());
}

void CKIB::SIGNTEST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBSignTestPop>(data.get(), params.get(), result.get());
}

void CKIB::WILCOXTEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBWilcoxTest>(data.get(), params.get(), result.get());
}

// The driver type is the same as in WILCOXTEST; changing it in one entry alone would make the two
// forms differ.
void CKIB::WILCOXTEST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBWilcoxTest>(data.get(), params.get(), result.get());
}
