// Rows of an older-interface SVM table as a `document` (ID first, then the
// label in training, then a text query-id column for ranking, then the
// numeric features), the feature scaling with its block at the top of the
// parameter model table (row 0 the kind: 0 none, 1 mean and deviation, 2 to
// [-1, 1]; row 1 the feature count n; then n pairs), and the in-place sort
// of a model table by its 1-based id column.
//
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Classification/SVM/basicStruct.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace SVM {

class CdataReadandScale {
public:
  explicit CdataReadandScale(qtk::allocator& allocator) : doc(allocator) {}

  // noLabel 0 in training (column 1 is the label), 1 in prediction.
  void readData(const KoltCommonObjects::InternalTable* table, std::uint64_t rows, int noLabel);
  // mode 0: compute, write the block into `table`, scale; mode 1: read the
  // block from `table` (sorted by id) and scale with it.
  void scale_Normalize(int mode, KoltCommonObjects::InternalTable* table);
  void scale_Range(double lower, double upper, int mode, KoltCommonObjects::InternalTable* table);
  // The same mappings on other rows (the support vectors of a model).
  template <class Rows>
  void scaleRows(Rows& rows) const {
    for (auto& row : rows) scaleRow(row);
  }
  void scaleRow(std::span<double> row) const;

  // Row i holds id i + 1 afterwards. Ids must be 1 .. N, each once: any
  // other id is refused (ERR_KIB_FUNCTION_ERROR) instead of sorted.
  static void sortTablebyId(KoltCommonObjects::InternalTable* table);
  // Writes (1, 0), the block of no scaling.
  static void writeNoScaling(KoltCommonObjects::InternalTable* table);

  document doc;
  std::vector<double> rangeInfo;          // max0, min0, max1, min1, ...
  std::vector<double> normalizationInfo;  // mean0, sd0, mean1, sd1, ...

private:
  void readBlock(KoltCommonObjects::InternalTable* table, std::vector<double>& info);
  void writeBlock(KoltCommonObjects::InternalTable* table, int kind, const std::vector<double>& info);
};

// Puts the document's dense rows into its data matrix (the trainer's form).
void rowsToMatrix(document& doc);

}  // namespace SVM
}  // namespace ZFN_KIB
