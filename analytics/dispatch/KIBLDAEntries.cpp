// Area methods of linear discriminant analysis: LDAFIT (and LDAFIT_ANY) fit
// the model tables, LDACLASSIFY (and _ANY) score rows with PRIOR and
// CLASSIFIER, LDAPROJECT (and _ANY) project rows with PROJECTION_MODEL.
#include "frame/KIBObj.h"

#include "Classification/LDA/LDAClassify.h"
#include "Classification/LDA/LDAFit.h"
#include "Classification/LDA/LDAProject.h"
#include "dispatch/KIBMethodFrame.h"

namespace {
// Names the allocator for the fit, the one LDA step here that runs with a named sub-allocator. The
// fit writes five tables, of which prior and classifier feed classification and the projection
// model feeds projection, so it has to run before either. Each _ANY entry calls its plain
// counterpart, which leaves one driver call per step to maintain.
constexpr const char* kLdaFitAllocator = "KIBLDAFITAllocator";
}  // namespace

// The five outputs reach the driver in signature order: basic information, the two tables for
// classification, then the two for projection.
void CKIB::LDAFIT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& basicInfo,
                  KIBTableHandle& prior, KIBTableHandle& classifier, KIBTableHandle& projectionInfo,
                  KIBTableHandle& projectionModel) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::LDA::KIBLDAFITPop>(kLdaFitAllocator, data.get(), params.get(),
                                                                 basicInfo.get(), prior.get(), classifier.get(),
                                                                 projectionInfo.get(), projectionModel.get());
}

// Only the name of the priors argument differs from LDAFIT; positions match, so the arguments pass
// straight through.
void CKIB::LDAFIT_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& basicInfo,
                      KIBTableHandle& priors, KIBTableHandle& classifier, KIBTableHandle& projectionInfo,
                      KIBTableHandle& projectionModel) const {
  LDAFIT(data, params, basicInfo, priors, classifier, projectionInfo, projectionModel);
}

// Needs prior and classifier from the same fit, since the two tables together describe one model.
void CKIB::LDACLASSIFY(const KIBTableHandle& data, const KIBTableHandle& prior, const KIBTableHandle& classifier,
                       const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::LDA::KIBLDACLASSIFYPop>(data.get(), prior.get(), classifier.get(), params.get(),
                                                         result.get());
}

// Delegates, so any change to LDACLASSIFY also changes this entry.
void CKIB::LDACLASSIFY_ANY(const KIBTableHandle& data, const KIBTableHandle& prior, const KIBTableHandle& classifier,
                           const KIBTableHandle& params, KIBTableHandle& result) const {
  LDACLASSIFY(data, prior, classifier, params, result);
}

// Takes a single model table, the projection model; the projection information table of the fit is
// not an input.
void CKIB::LDAPROJECT(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                      KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::LDA::KIBLDAPROJECTPop>(data.get(), model.get(), params.get(), result.get());
}

// Delegates to LDAPROJECT with the arguments in the same order.
void CKIB::LDAPROJECT_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                          KIBTableHandle& result) const {
  LDAPROJECT(data, model, params, result);
}
