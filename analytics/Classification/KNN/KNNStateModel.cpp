/*
 * Registers both factories under id 10, the value of kKnnStateAlgorithm.
 */
#include "Classification/KNN/KNNStateModel.h"

KIB_REGISTER_STATE_ALGORITHM(10, ZFN_KIB::KNN::PredictStateModel::make, ZFN_KIB::KNN::PredictWithStateModel::make);
