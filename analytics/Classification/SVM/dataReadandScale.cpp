/*
 * Converts table columns into the numeric `document` the trainers read, then optionally rescales
 * its values in place. categoryText supplies the category keys, so counting a value and later
 * placing its matrix entry must both go through it. Loading comes before scaling: scaleFeatures
 * works on the dense matrix loadFeatureData has filled, scaleLabels on the vector loadLabelData
 * has filled. Scaling overwrites the loaded numbers and keeps no raw copy, so anything that needs
 * unscaled rows has to read them first.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/dataReadandScale.h"

#include <cmath>
#include <limits>
#include <set>
#include <sstream>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <qtk/allocator.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace SVM {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

std::int64_t parseQueryId(const std::string& whole) {
  const std::string text = whole.substr(0, 100);
  // The size test demands at least one character after the prefix, so a bare "qid:" gives 0, the
  // same result as "qid:0".
  if (text.size() < 5 || text.compare(0, 4, "qid:") != 0) return 0;
  const std::string digits = text.substr(4);
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  std::uint64_t v = 0;
  constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (char c : digits) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v * 10 + d cannot pass the signed maximum 9223372036854775807.
    // With v = 922337203685477580 a next digit 7 is accepted, while 8 lowers the bound to
    // 922337203685477579 and raises.
    if (v > (limit - d) / 10)
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "the query id " + whole + " does not fit into 64 bits");
    v = v * 10 + d;
  }
  return static_cast<std::int64_t>(v);
}

std::string categoryText(const ColumnBase* column, std::uint64_t row) {
  if (column->getValueType() == KoltTypes::TYPE_STRING) {
    std::string s;
    column->get(row, s);
    return s;
  }
  if (column->getValueType() == KoltTypes::TYPE_INT) {
    std::int64_t v = 0;
    column->get(row, v);
    return std::to_string(v);
  }
  double v = 0;
  column->get(row, v);
  std::ostringstream s;
  s << v;
  return s.str();
}

namespace {
// What a category of the feature load takes beside its text.
constexpr long double kCategoryBytes = 224.0L;
}  // namespace

// Works in two passes, because the sparse width is known only once every categorical column's
// distinct values are counted. The first pass numbers the values of each column, the second writes
// the cells.
void DataReadScale::loadFeatureData(const InternalTable* table, std::size_t first, const std::vector<bool>& categorical,
                                    double weight, std::vector<std::map<std::string, std::uint32_t>>& valueMaps) {
  const std::uint64_t r = table->size64();
  std::size_t d = 0;
  for (bool c : categorical) d += c ? 0 : 1;
  const std::size_t blocks = categorical.size() - d;
  doc.categorical_count = static_cast<std::int32_t>(blocks);
  valueMaps.assign(blocks, {});
  std::vector<std::vector<std::string>> values(blocks);
  // A text column of millions of distinct values takes seconds to index.
  KibCancelCounter poll(std::uint64_t{1} << 16);
  std::size_t e = 0, b = 0;
  for (std::size_t k = 0; k < categorical.size(); ++k) {
    if (!categorical[k]) continue;
    const ColumnBase* col = table->getColumn(first + k);
    // held outside the allocator tree: a value's node in the set and in the
    // map and its place in the list (its text three times where long),
    // asked of the host's limit as the values are found
    KibDistinctValuesRequest ask(
        qtk::allocator::global_allocator(),
        "the categories of column " + std::string(col->getName().data(), col->getName().size()), r);
    std::set<std::string> distinct;
    for (std::uint64_t i = 0; i < r; ++i) {
      poll.add(1);
      std::string text = categoryText(col, i);
      // A repeated value leaves here, so memory is asked for once per distinct value, and before
      // the insert that uses it.
      if (distinct.find(text) != distinct.end()) continue;
      ask.adding(distinct.size(), kCategoryBytes + 3.0L * static_cast<long double>(text.size()));
      distinct.insert(std::move(text));
    }
    // The set's order fixes the ordinals from 0 in ascending text order, so integer categories 9
    // and 10 are numbered "10" = 0, "9" = 1.
    values[b].assign(distinct.begin(), distinct.end());
    std::uint32_t ordinal = 0;
    for (const auto& v : values[b]) {
      poll.add(1);
      valueMaps[b][v] = ordinal++;
    }
    e += values[b].size();
    ++b;
  }
  // A part without columns also gets no rows; rowCount() then takes the count from the other part.
  doc.data.rowDense.resize(d > 0 ? static_cast<Eigen::Index>(r) : 0, static_cast<Eigen::Index>(d));
  doc.data.rowSparse.resize(e > 0 ? static_cast<Eigen::Index>(r) : 0, static_cast<Eigen::Index>(e));
  // Each row receives exactly one entry per categorical column, so this reservation holds all the
  // inserts below.
  if (e > 0)
    doc.data.rowSparse.reserve(Eigen::VectorXi::Constant(static_cast<Eigen::Index>(r), static_cast<int>(blocks)));
  std::size_t dc = 0, offset = 0;
  b = 0;
  for (std::size_t k = 0; k < categorical.size(); ++k) {
    const ColumnBase* col = table->getColumn(first + k);
    const std::string name(col->getName().data(), col->getName().size());
    if (!categorical[k]) {
      continuousNames.push_back(name);
      for (std::uint64_t i = 0; i < r; ++i) {
        poll.add(1);
        double v = 0;
        col->get(i, v);
        doc.data.rowDense(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(dc)) = v;
      }
      ++dc;
      continue;
    }
    categoricalNames.push_back(name);
    for (std::uint64_t i = 0; i < r; ++i) {
      poll.add(1);
      // `offset` is the number of sparse columns used by earlier categorical columns. If the first
      // has values a, b and the second x, y, z, then y lands in column 2 + 1 = 3. The lookup finds
      // its key because the first pass saw the same cells.
      doc.data.rowSparse.insert(static_cast<Eigen::Index>(i),
                                static_cast<Eigen::Index>(offset + valueMaps[b].at(categoryText(col, i)))) = weight;
    }
    offset += values[b].size();
    ++b;
  }
  if (e > 0) doc.data.rowSparse.makeCompressed();
}

// Text labels "b", "a", "b" become 1, 2, 1, while label_names holds "a", "b" in text order, so a
// code is not an index into label_names. Numeric labels leave labelMap untouched, and the training
// driver takes an empty map to mean non-literal labels.
void DataReadScale::loadLabelData(const ColumnBase* label, std::int32_t svmType,
                                  std::map<std::string, std::int32_t>& labelMap) {
  const std::uint64_t r = label->size64();
  doc.labels.assign(r, 0.0);
  const bool text = label->getValueType() == KoltTypes::TYPE_STRING;
  if (svmType == SVM_CLASSIFICATION) {
    std::set<std::string> distinct;
    for (std::uint64_t i = 0; i < r; ++i) distinct.insert(categoryText(label, i));
    doc.label_names.assign(distinct.begin(), distinct.end());
  }
  for (std::uint64_t i = 0; i < r; ++i) {
    if (text) {
      std::string s;
      label->get(i, s);
      auto it = labelMap.find(s);
      // Entries already in the caller's map keep their codes; a new text gets the current size
      // plus one.
      if (it == labelMap.end()) it = labelMap.emplace(s, static_cast<std::int32_t>(labelMap.size()) + 1).first;
      doc.labels[i] = it->second;
    } else {
      label->get(i, doc.labels[i]);
    }
  }
}

// The text is kept beside the number because differing texts without a valid id all parse to 0.
void DataReadScale::loadQueryId(const ColumnBase* queryIds) {
  const std::uint64_t r = queryIds->size64();
  doc.query_ids.resize(r);
  doc.query_texts.resize(r);
  for (std::uint64_t i = 0; i < r; ++i) {
    const std::string text = categoryText(queryIds, i);
    doc.query_ids[i] = parseQueryId(text);
    doc.query_texts[i] = text;
  }
}

// Statistics are appended for every dense column, even one left unscaled, so position c in each
// list belongs to dense column c.
void DataReadScale::scaleFeatures(std::int32_t mode, Json::Value& info) {
  auto& X = doc.data.rowDense;
  if (X.rows() == 0 || X.cols() == 0 || (mode != 1 && mode != 2)) return;
  const auto r = static_cast<double>(X.rows());
  for (Eigen::Index c = 0; c < X.cols(); ++c) {
    auto col = X.col(c);
    if (mode == 1) {
      const double m = col.sum() / r;
      // Sample deviation, with divisor r - 1: values 1, 2, 3 give m = 2 and s = 1, and become -1,
      // 0, 1. A constant column has s = 0 and keeps its values.
      const double s = std::sqrt((col.array() - m).square().sum()) / std::sqrt(r - 1);
      info["means"].append(m);
      info["deviations"].append(s);
      if (s > 0) col = (col.array() - m) / s;
    } else {
      const double M = col.maxCoeff(), N = col.minCoeff();
      info["maximums"].append(M);
      info["minimums"].append(N);
      // Values 2, 4, 6 become -1, 0, 1. A range under 1e-8 is left alone, which avoids dividing by
      // zero or nearly zero.
      if (std::fabs(M - N) >= 1e-8) col = ((col.array() - N) / (M - N)) * 2.0 - 1.0;
    }
  }
}

// Labels 2, 4, 6 give mean 4 and deviation 2, and become -1, 0, 1; multiplying by the deviation
// and adding the mean restores them. Equal labels have deviation 0 and stay as loaded.
void DataReadScale::scaleLabels(Json::Value& info) {
  const auto n = static_cast<double>(doc.labels.size());
  double mean = 0;
  for (double y : doc.labels) mean += y;
  mean /= n;
  double ss = 0;
  for (double y : doc.labels) ss += (y - mean) * (y - mean);
  const double dev = std::sqrt(ss) / std::sqrt(n - 1);
  if (dev > 0)
    for (double& y : doc.labels) y = (y - mean) / dev;
  info["Ymeans"] = mean;
  info["Ydeviation"] = dev;
}

}  // namespace SVM
}  // namespace ZFN_KIB
