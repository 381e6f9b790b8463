// The column store of the second boosted-tree engine: per feature either
// category codes or doubles, the dependent as a number, the category maps,
// and the missing-value replacements; read from the training table (and
// written into the model header's "nclass" and "var") or from a predict
// table matched against a model header. Also the pre-sorted row lists of
// the exact split search.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <qtk/containers.h>

#include "Classification/GBT/GBTArgs.h"

namespace Json {
class Value;
}
namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {
namespace gbt {

inline bool isCategorical(char kind) { return kind == 'I' || kind == 'S'; }

struct Data {
  // training: the data table (dependent last, no ID); prediction: the
  // predict table (ID first)
  const KoltCommonObjects::InternalTable* table = nullptr;
  // the parameter table in training, null in prediction
  const KoltCommonObjects::InternalTable* paramTable = nullptr;
  std::vector<std::string> names;  // model columns, dependent last
  std::vector<char> types;         // 'i', 'd', 'I', 'S' per model column
  // The call's node the feature values are taken from (null: the host's
  // adaptor node).
  qtk::allocator* allocator = nullptr;
  std::vector<qtk::vector<std::int32_t>> catCodes;
  std::vector<qtk::vector<double>> contValues;
  Values y;
  std::vector<std::int32_t> intClassLabels;
  std::vector<std::string> strClassLabels;
  std::vector<std::pair<std::uint32_t, RowList>> expandedRows;
  std::uint32_t missingReplacement = 1;
  std::string modelName = "MODEL";  // prediction: the model table, named by a read-model error
  std::uint32_t nclass = 0;
  std::uint32_t nrows = 0;

  std::size_t features() const { return types.empty() ? 0 : types.size() - 1; }
  // Rows in the feature vectors (nrows plus rows appended for missing values).
  std::size_t storedRows() const;
  char dependentKind() const { return types.empty() ? 'd' : types.back(); }

  // Training when paramTable is set, otherwise prediction against `header`.
  void execute(Json::Value& header);
  // catCodes and contValues: `features` empty columns in the call's node.
  void makeFeatureColumns(std::size_t features);
};

// Text of a class code: the text label, or an integer label in decimal.
std::string classLabel(const Data& d, std::size_t code);

// The lists come from the allocator the set is made over.
struct Indices {
  explicit Indices(qtk::allocator& allocator)
      : rows(qtk::stl_allocator<std::uint32_t>(allocator)),
        features(qtk::stl_allocator<std::uint32_t>(allocator)),
        sorted(qtk::stl_allocator<RowList>(allocator)) {}

  RowList rows;
  RowList features;
  qtk::vector<RowList> sorted;  // per feature, rows ascending by value or code
};

// One ascending row list per feature, in min(threads, features) jobs; the
// lists and the sort's pairs in allocator.
qtk::vector<RowList> genSortedIndices(const Data& data, std::uint32_t threads, qtk::allocator& allocator);

// The master set of a training: all rows, all features, their sorted lists.
Indices makeIndices(const Data& data, std::uint32_t threads, qtk::allocator& allocator);

// The master set narrowed to the rows whose mask byte is 1, keeping every
// list's order; in the master set's allocator.
Indices subsetIndices(const Indices& master, const RowList& rows, std::size_t storedRows);

}  // namespace gbt
}  // namespace ZFN_KIB
