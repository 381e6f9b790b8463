// The stored FFM model: META (ROW_INDEX, META_VALUE: a compact, ASCII-only
// JSON document cut into 5000-byte rows) with "Version", "Control",
// "Column" and "Cat"; COEFF (COEFF_INDEX, FEATURE, FIELD, K, COEFFICIENT):
// constants, linear weights, latent values in that order; STATS of the run.
// The reader rebuilds the model for prediction and refuses documents whose
// counts or categories disagree with each other or with COEFF.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "RecommenderSystem/FFM/FFMCoding.h"
#include "RecommenderSystem/FFM/FFMSolver.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace ffm {

inline constexpr std::size_t kMetaPiece = 5000;

std::string metaText(const LArgs& args, const std::vector<ColumnInfo>& columns);
void writeMeta(KoltCommonObjects::InternalTable* meta, const std::string& text);
void writeCoeff(KoltCommonObjects::InternalTable* coeff, const LArgs& args, const std::vector<ColumnInfo>& columns,
                const Coeffs& w);
void writeStats(KoltCommonObjects::InternalTable* stats, const LArgs& args, const std::vector<ColumnInfo>& columns,
                const SGD& solver);

// A model read back for prediction.
struct StoredModel {
  StoredModel() = default;
  // The coefficients are taken from allocator.
  explicit StoredModel(qtk::allocator& allocator) : w(allocator) {}
  LArgs args;
  std::vector<ColumnInfo> columns;  // nField fields, then the response
  std::vector<std::size_t> base;    // feature base of every field
  Coeffs w;
  std::vector<std::string> responseCategories;  // index order; empty for a numeric response
};

// Reads META and COEFF (neither is changed); ERR_KIB_COMM_READ_MODEL_FAIL
// (MOD = META's name) for a text that is no model or disagrees with COEFF.
void readModel(const KoltCommonObjects::InternalTable* meta, const KoltCommonObjects::InternalTable* coeff,
               StoredModel& out);

}  // namespace ffm
}  // namespace ZFN_KIB
