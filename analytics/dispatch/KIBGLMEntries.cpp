// Area methods of the generalized-linear-model and Cox entries: estimation
// (GLMESTIMATE; GLM_ANY with the progress indicator "KIB_GLM"), prediction
// from the model tables (GLMPREDICT, GLMPREDICT_ANY), Cox estimation
// (COXPHESTIMATE, COXPH_ANY) and Cox prediction (COXPHPREDICT without a
// statistics table, COXPHPREDICT_ANY with one).
#include "frame/KIBObj.h"
#include "Regression/GLM/Cox/KIBCoxEstimateDriverPop.h"
#include "Regression/GLM/Cox/KIBCoxPredictDriverPop.h"
#include "Regression/GLM/KIBGLMEstimateDriverPop.h"
#include "Regression/GLM/KIBGLMPredictDriverPop.h"
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNProgressIndicator.h>

#include "services/kibCommonFunction.h"
#include "dispatch/KIBMethodFrame.h"

// Connects the GLM and Cox entries to four drivers, one for estimation and one for prediction in
// each family. The plain and _ANY entries of a family share a driver, so a change to its argument
// order touches both. Estimation produces the coefficient and covariance tables that the
// prediction entries take back as inputs, along with a model or statistics table where the entry
// has one. The prediction drivers run with a named sub-allocator, and GLM_ANY builds its driver by
// hand because it also passes a progress indicator.
void CKIB::GLMESTIMATE(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                       KIBTableHandle& coeff, KIBTableHandle& vcov, KIBTableHandle& fitted) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBGLMEstimateDriverPop>(data.get(), params.get(), model.get(), coeff.get(),
                                                          vcov.get(), fitted.get());
}

// Fills the same six table slots as GLMESTIMATE, with stats in the place of model, and adds the
// progress indicator as a seventh argument.
void CKIB::GLM_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                   KIBTableHandle& coeff, KIBTableHandle& vcov, KIBTableHandle& fitted) const {
  ZFN_KIB::kibRunGuarded([&] {
    // Created inside the guarded call, so a failure here is handled like one in the driver. It is
    // declared before the driver, which holds only a raw pointer from it, and so is destroyed
    // after the driver.
    auto progress = ZFN_KIB::kibHostProgressIndicator(this, "KIB_GLM", params.get());
    ZFN_KIB::KIBGLMEstimateDriverPop driver(data.get(), params.get(), stats.get(), coeff.get(), vcov.get(),
                                            fitted.get(), progress.get());
    driver.execute();
  });
}

// The parameters follow the three model tables, unlike in estimation, where they come second; the
// driver takes the tables in this same order.
void CKIB::GLMPREDICT(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& coeff,
                      const KIBTableHandle& vcov, const KIBTableHandle& params, KIBTableHandle& prediction) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBGLMPredictDriverPop>(
      "KIBGLMPredictAllocator", data.get(), model.get(), coeff.get(), vcov.get(), params.get(), prediction.get());
}

// Differs from GLMPREDICT only in names: stats fills the slot that model has there, and the
// allocator name is the same.
void CKIB::GLMPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& stats, const KIBTableHandle& coeff,
                          const KIBTableHandle& vcov, const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBGLMPredictDriverPop>(
      "KIBGLMPredictAllocator", data.get(), stats.get(), coeff.get(), vcov.get(), params.get(), result.get());
}

// Adds the hazard table between covariance and fitted values, so the Cox output list is not
// interchangeable with the GLM one.
void CKIB::COXPHESTIMATE(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                         KIBTableHandle& coeff, KIBTableHandle& vcov, KIBTableHandle& hazard,
                         KIBTableHandle& fitted) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBCoxEstimateDriverPop>(data.get(), params.get(), model.get(), coeff.get(),
                                                          vcov.get(), hazard.get(), fitted.get());
}

// stats lands in the slot that COXPHESTIMATE calls model; the other outputs match one for one.
void CKIB::COXPH_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                     KIBTableHandle& coeff, KIBTableHandle& vcov, KIBTableHandle& hazard,
                     KIBTableHandle& fitted) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBCoxEstimateDriverPop>(data.get(), params.get(), stats.get(), coeff.get(),
                                                          vcov.get(), hazard.get(), fitted.get());
}

// This form has no statistics input, so the driver can only learn of its absence through the null
// second argument.
void CKIB::COXPHPREDICT(const KIBTableHandle& data, const KIBTableHandle& coeff, const KIBTableHandle& vcov,
                        const KIBTableHandle& params, KIBTableHandle& prediction) const {
  // The nullptr holds the place of the statistics table. Dropping it would shift coeff, vcov and
  // the rest one slot to the left.
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBCoxPredictDriverPop>(
      "KIBCoxPredictAllocator", data.get(), nullptr, coeff.get(), vcov.get(), params.get(), prediction.get());
}

// Fills the second slot with the real statistics table; the other five arguments are the same as
// in COXPHPREDICT.
void CKIB::COXPHPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& stats, const KIBTableHandle& coeff,
                            const KIBTableHandle& vcov, const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBCoxPredictDriverPop>(
      "KIBCoxPredictAllocator", data.get(), stats.get(), coeff.get(), vcov.get(), params.get(), result.get());
}
