// The ALS model tables: MODEL_METADATA (the JSON text in ROW_INDEX order,
// 5000 characters a row), MODEL_MAP (ID, MAP: users 0 .. nUser-1, then items),
// MODEL_FACTORS (FACTOR_ID, FACTOR: k x u + f for users, k x nUser + k x i + f
// for items) and ITERATION_INFORMATION (ITERATION, COST, RMSE as texts).
// Writers fill empty output tables in index order; readers place every row
// by its key, so stored row order does not matter.
#pragma once

#include <string>
#include <vector>

#include "Utilities/EigenCommon/EigenCommon.h"

#include <Eigen/Dense>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Utilities/FactorModel/ALSModel.h"
#include "Utilities/FactorModel/ALSModelParameter.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

inline constexpr std::size_t kALSMetadataPiece = 5000;

struct ALSMetadataCounts {
  int sampleNumber = 0;       // rows of DATA before null rows were dropped
  int validSampleNumber = 0;  // stored (user, item) cells of the rating matrix
  int userNumber = 0;
  int itemNumber = 0;
};

// The metadata JSON text (compact, keys sorted, "%#.16g" doubles, final line feed).
std::string alsMetadataText(const ALSMetadataCounts& counts, const ALSModelParameter& param);
void writeALSModelMetadataTable(KoltCommonObjects::InternalTable* table, const std::string& text);
void writeALSModelMapTable(KoltCommonObjects::InternalTable* table, const qtk::vector<qtk::string>& users,
                           const qtk::vector<qtk::string>& items);
void writeALSModelFactorsTable(KoltCommonObjects::InternalTable* table, const ALSFactorMatrix& U,
                               const ALSFactorMatrix& V);
void writeALSIterInfoTable(KoltCommonObjects::InternalTable* table, int exitInterval, int iterationCount,
                           const qtk::vector<double>& costs, const qtk::vector<double>& rmses);

// Which reader asks: the prediction entry (ERR_KIB_ALSPREDICT_ERROR on
// TRACE_KIB_ALSPREDICT) or the kept model (ERR_KIB_ALS_STATEMODEL_ERROR on
// TRACE_KIB_CREATE_KIB_MODEL_STATE).
enum class ALSReader { Predict, StateModel };

struct ALSModelSizes {
  int nUser = 0;
  int nItem = 0;
  int nFactor = 0;
};

// Assembles MODEL_METADATA by ROW_INDEX and reads the three counts (a missing
// member reads 0). A ROW_INDEX outside 0 .. rows-1, twice the same ROW_INDEX
// or a text that is no JSON object raise the reader's error.
ALSModelSizes readALSMetadata(const KoltCommonObjects::InternalTable* metadata, ALSReader reader);

// Sizes the model's U (k x nUser) and V (k x nItem) and fills them from MODEL_FACTORS
// (ERR_KIB_ALS_MODEL_ERROR for bad counts, a row count other than
// k x (nUser + nItem), and a FACTOR_ID that is negative, too large or
// repeated, so that every element is set exactly once).
void readALSFactorTable(const KoltCommonObjects::InternalTable* factors, int nUser, int nItem, int nFactor,
                        ALSModel<int>& model);

}  // namespace ZFN_KIB
