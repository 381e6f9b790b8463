// Choice of the elastic-net settings of a multiple linear regression
// (LRREGRESSION_ANY with RESAMPLING_METHOD) by k-fold cross-validation or
// bootstrap with the shared search core: candidates of ENET_LAMBDA and
// ENET_ALPHA (a value, NAME_VALUES or NAME_RANGE), each scored by the root
// mean squared error of its fits on the training rows of every fold against
// the fold's evaluation rows. Without the elastic net the single candidate
// is the least-squares fit of ALG (its cross-validated error is reported).
//
// Every fold is coded from its own training rows (their reference levels;
// a column constant or of one level there is dropped or refused as in the
// normal training, the messages saying "In cross validation, "); its
// held-out rows are coded into the same columns, a level the training rows
// did not code counting as the reference. The caller's tables are only read.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include "Regression/LinearRegression/MLRArgument.h"
#include "Utilities/CrossValidation/CVCore.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB::MLR {

struct MLRColumnLayout;

// With a resampling method: the candidates of the search read from the
// parameter table (ALG; with the elastic net ENET_LAMBDA and ENET_ALPHA as a
// value, NAME_VALUES or NAME_RANGE, MAX_ITERATION and EXIT_THRESHOLD), so
// that a wrong search form is refused before the other settings are read,
// whether or not the call searches.
void mlrCheckSearchForms(const KoltCommonObjects::InternalTable* params, const MLR_ARGUMENT& argument,
                         const CV::SearchSettings& settings);

// True when the parameter table names a searched form (NAME_VALUES or
// NAME_RANGE) of ENET_LAMBDA or ENET_ALPHA under a search strategy.
bool mlrLambdaFromSearch(const KoltCommonObjects::InternalTable* params, const CV::SearchSettings& settings);

struct MLRSearchOutcome {
  bool timedOut = false;
  bool chosen = false;
  double lambda = 0.0;
  double alpha = 1.0;
};

// Runs the search on the rows of `table` (columns as in `layout`); writes the "timeout", TEST_ and EVAL_RESULTS_ rows to `statistics`
// and the chosen searched parameters to `optimal` (cleared first). The folds'
// data and fits are made in `allocator` (the driver's).
MLRSearchOutcome mlrSearchParameters(const KoltCommonObjects::InternalTable* table, const MLRColumnLayout& layout,
                                     const MLR_ARGUMENT& argument, const KoltCommonObjects::InternalTable* params,
                                     const CV::SearchSettings& settings, KoltCommonObjects::InternalTable* statistics,
                                     KoltCommonObjects::InternalTable* optimal, tulm::ZFNProgressIndicator* progress,
                                     qtk::allocator& allocator);

}  // namespace ZFN_KIB::MLR
