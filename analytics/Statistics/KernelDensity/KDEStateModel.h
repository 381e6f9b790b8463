// The density model kept in host state (algorithm id 25): PredictStateModel
// holds one adapter, trained once by process() from the fitting table;
// PredictWithStateModel predicts with it (STAT_INFO is read from the
// predicting call, the thread count was fixed when the state was made).
#pragma once

#include "StateEnabledFunctions/AdapterStateModel.h"
#include "Statistics/KernelDensity/ModelInternalTableAdapter.h"

namespace ZFN_KIB {
namespace KDE {

inline constexpr int kKdeStateAlgorithm = 25;

inline constexpr AdapterStateTexts kKdeStateTexts{kKdeStateAlgorithm, &TRACE_KIB_KDE, "KDE",
                                                  "no fitting table for the density model",
                                                  "predict with state: scoring or result table missing"};

using PredictStateModel = AdapterStateModel<ModelInternalTableAdapter, kKdeStateTexts>;
// Raises "predict with state: wrong model type" for a model of another
// algorithm, and the adapter's error for a model never trained.
using PredictWithStateModel = AdapterStatePredictor<ModelInternalTableAdapter, kKdeStateTexts>;

}  // namespace KDE
}  // namespace ZFN_KIB
