// The fold data of the ALS parameter search, read from views of the mapped
// rating table (column 0 user index, 1 item index, 2 rating of type RType):
// the training ratings as users x items sparse matrices (row-major and
// column-major, the same cells; ratings of different rows of one (user,
// item) pair summed in RType, a row drawn k times k cells of its own), the
// user and item indices of the rows to predict, and their
// ratings to compare. Rows with a missing cell are skipped in the training
// data. The index vectors and the comparison ratings are held by the
// loader's allocator (the search's); the loaded training data carry that
// allocator on to the models trained on them.
#pragma once

#include <cstdint>
#include <memory>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Utilities/FactorModel/ALSModel.h"

namespace ZFN_KIB {
namespace Utility {
class DataTableViewBase;
}

template <class RType>
class ALSDataLoader {
public:
  // The sizes of the user and item id maps.
  struct LoadArgs {
    std::int32_t users = 0;
    std::int32_t items = 0;
  };
  struct TrainData {
    explicit TrainData(qtk::allocator& a) : allocator(a) {}
    typename ALSModel<RType>::RowMajorMatrix rowMajor;
    typename ALSModel<RType>::ColMajorMatrix colMajor;
    qtk::allocator& allocator;
  };
  struct PredictData {
    explicit PredictData(qtk::allocator& a) : users(a), items(a), allocator(a) {}
    qtk::vector<std::int32_t> users;
    qtk::vector<std::int32_t> items;
    qtk::allocator& allocator;
  };
  using CompareData = qtk::vector<RType>;

  explicit ALSDataLoader(qtk::allocator& allocator) : m_allocator(allocator) {}

  std::unique_ptr<TrainData> loadTrainData(const Utility::DataTableViewBase& view, const LoadArgs& args) const;
  // Reads view columns 0 and 1.
  std::unique_ptr<PredictData> loadPredictData(const Utility::DataTableViewBase& view, const LoadArgs& args) const;
  // Reads view column 0 (the target view starts at the rating column).
  std::unique_ptr<CompareData> loadCompareData(const Utility::DataTableViewBase& view, const LoadArgs& args) const;

private:
  qtk::allocator& m_allocator;
};

extern template class ALSDataLoader<std::int32_t>;
extern template class ALSDataLoader<double>;

}  // namespace ZFN_KIB
