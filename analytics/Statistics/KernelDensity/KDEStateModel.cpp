/*
 * Registers both make functions under 25, the value of kKdeStateAlgorithm.
 */
#include "Statistics/KernelDensity/KDEStateModel.h"

KIB_REGISTER_STATE_ALGORITHM(25, ZFN_KIB::KDE::PredictStateModel::make, ZFN_KIB::KDE::PredictWithStateModel::make);
