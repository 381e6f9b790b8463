#pragma once
#include "DataPreProcessing/Pca/Pca.h"
