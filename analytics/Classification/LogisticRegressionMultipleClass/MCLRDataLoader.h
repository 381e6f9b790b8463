// Reads a table view (feature columns, class column last) into the records
// of multi-class logistic regression: training data (design matrix, class
// numbers, names, levels, standardization), the design matrix of rows to
// predict, and the class numbers of rows to compare. Categorical levels
// follow the binary family's rule (LOGR::collectLevels: byte order of the
// level texts, integers by their decimal text, so "10" precedes "9").
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <memory>
#include <vector>

#include "Classification/LogisticRegressionMultipleClass/MCLRRecords.h"

namespace ZFN_KIB {
namespace Utility {
class DataTableViewBase;
}

namespace mclr {

class MCLRDataLoader {
public:
  struct Args {
    const MCLRArgs* args = nullptr;
    const std::vector<bool>* categorical = nullptr;  // per feature column
    CvtLabel2Int* coder = nullptr;                   // the search's coder (compare data)
    bool search = false;
  };

  explicit MCLRDataLoader(qtk::allocator& allocator) : m_allocator(allocator) {}

  // Inside the search the record's label maps are copied into args->coder.
  std::unique_ptr<MCLRTrainData> loadTrainData(const Utility::DataTableViewBase* view, const Args* args) const;
  // The view holds the feature columns only (the search drops the class column).
  std::unique_ptr<MCLRPredictData> loadPredictData(const Utility::DataTableViewBase* view, const Args* args) const;
  // A label the coder does not know gets the next free number past its own
  // (counted within the call; the coder is not changed).
  std::unique_ptr<MCLRCompareData> loadCompareData(const Utility::DataTableViewBase* view, const Args* args) const;

private:
  qtk::allocator& m_allocator;
};

}  // namespace mclr
}  // namespace ZFN_KIB
