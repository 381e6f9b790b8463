// The data of logistic-regression training and of its parameter search, and
// the loader that reads them from a table view whose last column is the label.
//
// Design matrix: column 0 the intercept (ones), then the continuous feature
// columns (the dense part), then one indicator column per level of every
// categorical column (the sparse part), categorical column after categorical
// column, levels in byte order of their text (integers by their decimal text,
// so "10" comes before "2"). Training data leave out the first level of each
// column (the reference); prediction data keep every level present.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <qtk/containers.h>

#include "Classification/LogisticRegression/LogROptions.h"
#include "Utilities/Matrix/DSMatrix.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace Utility {
class DataTableViewBase;
}

namespace LOGR {

struct LogRTrainData {
  explicit LogRTrainData(qtk::allocator& a)
      : labels(qtk::stl_allocator<double>(a)),
        features(a),
        means(qtk::stl_allocator<double>(a)),
        scales(qtk::stl_allocator<double>(a)),
        allocator(&a) {}
  // The labels as the solvers read them.
  Eigen::Map<const Eigen::VectorXd> labelVector() const {
    return {labels.data(), static_cast<Eigen::Index>(labels.size())};
  }
  qtk::vector<double> labels;  // 0/1 (-1/+1 for the proximal-gradient method)
  dense_sparse_matrix::DSMatrix features;
  qtk::vector<double> means;   // one per design column (STANDARDIZE 1)
  qtk::vector<double> scales;  // 0: the column was not scaled
  // Per categorical column: the level texts that own a column, in column order.
  std::vector<std::vector<std::string>> categoryNames;
  // Per categorical column: every level text in order (the reference first).
  std::vector<std::vector<std::string>> categoryLevels;
  std::vector<std::uint32_t> categoryOffsets;
  std::vector<std::uint32_t> levelCounts;  // per feature column: 0 continuous, else the level count
  qtk::allocator* allocator;
  std::int32_t denseColumnCount = 1;
  std::int32_t categoricalColumnCount = 0;
};

struct LogRPredictData {
  explicit LogRPredictData(qtk::allocator& a) : allocator(&a), features(a) {}
  qtk::allocator* allocator;
  dense_sparse_matrix::DSMatrix features;
  std::vector<std::vector<std::string>> categoryNames;
  std::vector<std::map<std::string, std::vector<std::uint32_t>>> categoryRows;
  std::int32_t denseColumnCount = 1;
};

struct LogRCompareData {
  Eigen::VectorXd labels;  // 0/1
  std::vector<std::string> labelTexts;
};

class LogRDataLoader {
public:
  struct Args {
    const LogROptions* options = nullptr;
    const std::vector<std::string>* classMap = nullptr;   // empty, or CLASS_MAP0 and CLASS_MAP1
    const std::vector<bool>* categoricalFlags = nullptr;  // per feature column
    bool readByRows = false;
    qtk::allocator* allocator = nullptr;  // where the search's folds are loaded (the driver's)
  };

  explicit LogRDataLoader(qtk::allocator& allocator) : m_allocator(allocator) {}

  std::unique_ptr<LogRTrainData> loadTrainData(const Utility::DataTableViewBase* view, const Args* args) const;
  std::unique_ptr<LogRPredictData> loadPredictData(const Utility::DataTableViewBase* view, const Args* args) const;
  std::unique_ptr<LogRCompareData> loadCompareData(const Utility::DataTableViewBase* view, const Args* args) const;

private:
  qtk::allocator& m_allocator;
};

// The level text of one cell of a categorical column: the text of a string
// cell, the decimal text of an integer cell.
std::string levelText(const Utility::DataTableViewBase* view, std::uint64_t col, std::uint64_t row);

// The levels of a categorical column over rows 0 .. n-1, in byte order of
// their texts (levelText), each with its rows in order. Held outside the
// allocator tree: asked of `allocator` as the levels are found, with the
// loader's lists of their names, naming the column.
using LevelRows = std::map<std::string, std::vector<std::uint32_t>>;
LevelRows collectLevels(const Utility::DataTableViewBase* view, std::uint64_t col, std::uint64_t n,
                        const qtk::allocator& allocator);

// The levels of a categorical column from its dictionary (every row of the
// table behind the view, which must map its rows one to one): each
// distinct value's text, in the same order as collectLevels, with the
// dictionary's list of its rows.
using DictLevels = std::vector<std::pair<std::string, const std::vector<std::uint32_t>*>>;
DictLevels dictionaryLevels(const Utility::DataTableViewBase* view, std::uint64_t col, const qtk::allocator& allocator);

// Column col of rows 0 .. n-1 as doubles (integer cells converted); byRows
// reads cell by cell instead of in one block; the block of an integer
// column is read through a buffer in `allocator` when given.
void readDenseColumn(const Utility::DataTableViewBase* view, std::uint64_t col, std::uint64_t n, bool byRows,
                     Eigen::Ref<Eigen::VectorXd> out, qtk::allocator* allocator = nullptr);

// The categorical marks of the feature columns (all columns but the last) of
// a training table: integer columns named in CATEGORICAL_VARIABLE, or else
// those whose index (minus 1 with hasId) a CATEGORY_COL row gives (a NULL
// value raises ERR_KIB_PREPROCESS_PARAM_INVALID), and every text column.
// declared (when given) receives the integer columns marked by the two
// parameters alone.
std::vector<bool> categoricalMarks(const KoltCommonObjects::InternalTable* data,
                                   const KoltCommonObjects::InternalTable* params, bool hasId,
                                   std::vector<bool>* declared = nullptr);

}  // namespace LOGR
}  // namespace ZFN_KIB
