// Nearest-neighbour rows in memory: every row is a pair (its continuous
// values, its categorical codes) pointing into two row-major blocks.
// loadAttrData loads the attribute columns of any view (training or query);
// DataLoader<F> loads a training view (dependent first, then the attributes)
// with the dependent as class codes and names (classification) or doubles
// (regression).
//
// A column is continuous when it is a double column, or an integer column
// not flagged categorical; every other column is categorical: a flagged
// integer column by its value, any other column (text, decimal, ...) by a
// dictionary code given in order of first appearance. A query load seeded
// with the training dictionaries keeps the training codes; unseen texts get
// codes from the training size on. The dictionaries, their texts and the
// class names and texts read live in the loader's allocator.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/string.h>

#include "services/DataTableView.h"

namespace ZFN_KIB {
namespace KNN {

enum Functionality : int { CLASSIFICATION = 0, REGRESSION = 1 };

using Row = std::pair<const double*, const int*>;
// A text column's codes by text, and the dictionaries by view column.
using Dictionary = std::map<qtk::string, std::int64_t, std::less<qtk::string>,
                            qtk::stl_allocator<std::pair<const qtk::string, std::int64_t>>>;
using Dictionaries = std::map<std::uint64_t, Dictionary, std::less<std::uint64_t>,
                              qtk::stl_allocator<std::pair<const std::uint64_t, Dictionary>>>;

// True when view column j loads as a continuous attribute.
bool loadsContinuous(int valueType, bool categoricalFlag);

// The loaded rows live in the loader's allocator. The row pointers point
// into the arrays, so an AttrData is moved (never copied or assigned).
template <class T>
using KnnVector = std::vector<T, qtk::stl_allocator<T>>;

struct AttrData {
  explicit AttrData(qtk::allocator& a)
      : continuous(a), categorical(a), dictionaries(qtk::stl_allocator<Dictionaries::value_type>(a)), rows(a) {}
  AttrData(AttrData&&) noexcept = default;
  AttrData(const AttrData&) = delete;
  AttrData& operator=(const AttrData&) = delete;
  AttrData& operator=(AttrData&&) = delete;
  std::uint64_t numContinuous = 0;
  std::uint64_t numCategorical = 0;
  KnnVector<double> continuous;
  KnnVector<int> categorical;
  Dictionaries dictionaries;
  KnnVector<Row> rows;
};

// The view's columns are exactly the attributes; flags[j] belongs to view
// column j; seed dictionaries (of a training load) are copied, never changed.
// The memory of the blocks and rows is asked of the allocator first.
AttrData loadAttrData(const Utility::DataTableViewBase& view, const std::vector<std::uint8_t>& flags,
                      const Dictionaries* seed, qtk::allocator& allocator);

// The loaded training data lives in the loader's allocator, the object and
// its arrays.
struct TrainingData {
  TrainingData(AttrData&& a, qtk::allocator& allocator)
      : attributes(std::move(a)), classCodes(allocator), classNames(allocator), values(allocator) {}
  AttrData attributes;
  KnnVector<int> classCodes;          // classification
  KnnVector<qtk::string> classNames;  // classification with a text class column
  bool namedClasses = false;
  KnnVector<double> values;  // regression
};

// View column 0 is the dependent; flags are the view's, dependent first.
// The memory of the rows is asked of the allocator before it is taken.
qtk::smart_ptr<TrainingData> loadTrainingData(const Utility::DataTableViewBase& view,
                                              const std::vector<std::uint8_t>& flags, Functionality functionality,
                                              qtk::allocator& allocator);

}  // namespace KNN
}  // namespace ZFN_KIB
