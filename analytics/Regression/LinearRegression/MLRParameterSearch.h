// Choice of the elastic-net settings of a multiple linear regression
// (LRREGRESSION_ANY with RESAMPLING_METHOD) by k-fold cross-validation or
// bootstrap with the shared search core: candidates of ENET_LAMBDA and
// ENET_ALPHA (a value, NAME_VALUES or NAME_RANGE), each scored by the root
// mean squared error of its fits on the training rows of every fold against
// the fold's evaluation rows. Without the elastic net the single candidate
// is the least-squares fit of ALG (its cross-validated error is reported).
//
// The folds are cut from the rows of the design matrix coded on the whole
// data (a level no training row of a fold holds gets coefficient 0 there);
// each fold's dense columns are standardised on its training rows as the
// full training does. The caller's parameter table is only read.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include "Regression/LinearRegression/MLRArgument.h"
#include "Utilities/CrossValidation/CVCore.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB::MLR {

class MLRTrainData;

// True when the parameter table names a searched form (NAME_VALUES or
// NAME_RANGE) of ENET_LAMBDA or ENET_ALPHA under a search strategy.
bool mlrLambdaFromSearch(const KoltCommonObjects::InternalTable* params, const CV::SearchSettings& settings);

struct MLRSearchOutcome {
  bool timedOut = false;
  bool chosen = false;
  double lambda = 0.0;
  double alpha = 1.0;
};

// Runs the search on the loaded (not yet standardised, unselected) training
// data of `table` (one row per table row); writes the "timeout", TEST_ and EVAL_RESULTS_ rows to `statistics`
// and the chosen searched parameters to `optimal` (cleared first).
MLRSearchOutcome mlrSearchParameters(const KoltCommonObjects::InternalTable* table, const MLRTrainData& data,
                                     const MLR_ARGUMENT& argument, const KoltCommonObjects::InternalTable* params,
                                     const CV::SearchSettings& settings, KoltCommonObjects::InternalTable* statistics,
                                     KoltCommonObjects::InternalTable* optimal, tulm::ZFNProgressIndicator* progress);

}  // namespace ZFN_KIB::MLR
