#include "Utilities/EvaluationMeasures/AucCalculator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/EvaluationMeasures/EvaluationLabels.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using AucPositionMap = std::map<std::string, std::uint32_t>;

constexpr double kAucNaN = std::numeric_limits<double>::quiet_NaN();

// Ranks of the distinct labels of the first record in byte order.
AucPositionMap aucPositionMap(const std::vector<IDLabelProb>& records) {
  std::vector<std::string> labels = records.front().labels;
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  AucPositionMap map;
  for (std::uint32_t p = 0; p < labels.size(); ++p) map.emplace(labels[p], p);
  return map;
}

void aucCorresProb(const std::vector<IDLabelProb>& records, const AucPositionMap& map, std::vector<LabelProb>& pooled) {
  const std::size_t k = map.size();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const IDLabelProb& r = records[i];
    for (std::size_t j = 0; j < r.labels.size(); ++j) {
      const auto it = map.find(r.labels[j]);
      if (it == map.end()) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_EXCEPTION, "EXCEPT", "WRONG(UNKNOWN)");
      pooled[i * k + it->second].probability = r.probabilities[j];
    }
  }
}

// Up to `limit` distinct values of the column (stops early).
template <class T, class Read>
std::size_t aucCountDistinct(std::uint64_t n, std::size_t limit, Read read, std::vector<T>& seen) {
  for (std::uint64_t r = 0; r < n && seen.size() < limit; ++r) {
    T v = read(r);
    if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(std::move(v));
  }
  return seen.size();
}

// Base-10 integer of a text: leading blanks skipped, one sign, digits up to
// the first other character; no digits give 0.
std::int64_t aucLeadingInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

void AUC::checkData1(std::span<const LabelProb> pairs) {
  for (const LabelProb& p : pairs)
    if (static_cast<std::uint32_t>(p.label) > 1u)
      KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_BINARYLABEL, "ORIGINALLABEL", "original label must be binary");
}

void AUC::getROC(std::span<LabelProb> pairs, RocPoints& points, std::vector<double>& thresholds) {
  // NaN probabilities go last, each a run of its own.
  const auto firstNaN =
      std::partition(pairs.begin(), pairs.end(), [](const LabelProb& p) { return !std::isnan(p.probability); });
  std::sort(pairs.begin(), firstNaN,
            [](const LabelProb& a, const LabelProb& b) { return a.probability > b.probability; });
  points.push_back(RocPoint{0, 0});
  thresholds.push_back(0.0);
  if (pairs.empty()) return;
  std::uint64_t pos = 0, neg = 0;
  const std::size_t n = pairs.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    (pairs[i].label == 1 ? pos : neg) += 1;
    if (!(pairs[i].probability == pairs[i + 1].probability)) {
      thresholds.push_back(pairs[i].probability);
      points.push_back(RocPoint{pos, neg});
    }
  }
  (pairs[n - 1].label == 1 ? pos : neg) += 1;
  thresholds.push_back(pairs[n - 1].probability);
  points.push_back(RocPoint{pos, neg});
}

double AUC::calculateAUC(const RocPoints& points) {
  if (points.size() < 2) return kAucNaN;
  std::uint64_t s = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    s += (points[i + 1].negatives - points[i].negatives) * (points[i + 1].positives + points[i].positives);
  const RocPoint& last = points.back();
  return static_cast<double>(s) / static_cast<double>(2 * last.positives * last.negatives);
}

double AUC::getAUC(int, std::span<LabelProb> pairs) const {
  checkData1(pairs);
  if (pairs.empty()) return kAucNaN;
  RocPoints points;
  std::vector<double> thresholds;
  getROC(pairs, points, thresholds);
  return calculateAUC(points);
}

double AUC::getAUC(int threads, std::span<const std::string> trueLabels,
                   const std::vector<IDLabelProb>& records) const {
  if (records.empty() || trueLabels.empty()) return kAucNaN;
  if (records.size() != trueLabels.size())
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "original label vector wrong");
  const AucPositionMap map = aucPositionMap(records);
  const std::size_t k = map.size();
  std::vector<LabelProb> pooled(trueLabels.size() * k);
  for (std::size_t g = 0; g < trueLabels.size(); ++g) {
    const auto it = map.find(trueLabels[g]);
    if (it == map.end()) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "original label vector wrong");
    pooled[g * k + it->second].label = 1;
  }
  aucCorresProb(records, map, pooled);
  return getAUC(threads, pooled);
}

double AUC::getAUC(const InternalTable* labelTable, const InternalTable* predicted, const InternalTable* parameters,
                   int, RocPoints& points, std::vector<double>& thresholds) const {
  const ColumnBase* labels = labelTable->getColumn(1);
  const std::uint64_t n = labelTable->getColumn(0)->size64();
  std::size_t distinct = 0;
  if (ModelEvaluation::labelKind(labels) == ModelEvaluation::LabelKind::Text) {
    std::vector<std::string> seen;
    distinct = aucCountDistinct<std::string>(
        n, 3,
        [&](std::uint64_t r) {
          std::string s;
          labels->get(r, s);
          return s;
        },
        seen);
  } else {
    std::vector<std::int64_t> seen;
    distinct = aucCountDistinct<std::int64_t>(
        n, 3,
        [&](std::uint64_t r) {
          std::int64_t v = 0;
          labels->get(r, v);
          return v;
        },
        seen);
  }
  if (distinct <= 1)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND",
              "Only one class present in original label, ROC AUC is not defined in that case");
  if (predicted == nullptr) {
    if (distinct > 2)
      KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "label number is > 2, please use multi class version");
    return binaryTable(labelTable, parameters, points, thresholds);
  }
  return pooledTables(labelTable, predicted, points, thresholds);
}

double AUC::binaryTable(const InternalTable* data, const InternalTable* parameters, RocPoints& points,
                        std::vector<double>& thresholds) const {
  const ColumnBase* labels = data->getColumn(1);
  const std::uint64_t n = data->getColumn(0)->size64();
  std::vector<LabelProb> pairs(n);
  const bool text = ModelEvaluation::labelKind(labels) == ModelEvaluation::LabelKind::Text;
  std::vector<std::int64_t> ints;
  bool plain = false;
  if (!text) {
    ints = ModelEvaluation::readIntegers(labels, n);
    plain = std::all_of(ints.begin(), ints.end(), [](std::int64_t v) { return v == 0 || v == 1; });
  }
  if (!plain) {
    KibParameters<qtk::basic_string<char>> reader(parameters);
    if (!reader.checkItem("POSITIVE_LABEL"))
      KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "The value of positive label is empty");
    qtk::basic_string<char> value;
    try {
      getStringArgValue(value, "POSITIVE_LABEL", parameters);
    } catch (...) {
      value.clear();
    }
    const std::string positive(value.data(), value.size());
    bool any = false;
    if (text) {
      std::string s;
      for (std::uint64_t r = 0; r < n; ++r) {
        s.clear();
        labels->get(r, s);
        pairs[r].label = s == positive ? 1 : 0;
        any = any || pairs[r].label == 1;
      }
    } else {
      const std::int64_t p = aucLeadingInteger(positive);
      for (std::uint64_t r = 0; r < n; ++r) {
        pairs[r].label = ints[r] == p ? 1 : 0;
        any = any || pairs[r].label == 1;
      }
    }
    if (!any) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "The value of positive label is incorrect");
  } else {
    for (std::uint64_t r = 0; r < n; ++r) pairs[r].label = static_cast<std::int32_t>(ints[r]);
  }
  const std::vector<double> probabilities = ModelEvaluation::readDoubles(data->getColumn(2), n);
  for (std::uint64_t r = 0; r < n; ++r) pairs[r].probability = probabilities[r];
  checkData1(pairs);
  RocPoints own;
  std::vector<double> ownThresholds;
  getROC(pairs, own, ownThresholds);
  points.insert(points.end(), own.begin(), own.end());
  thresholds.insert(thresholds.end(), ownThresholds.begin(), ownThresholds.end());
  return calculateAUC(own);
}

double AUC::pooledTables(const InternalTable* labelTable, const InternalTable* predicted, RocPoints& points,
                         std::vector<double>& thresholds) const {
  const std::uint64_t n = labelTable->getColumn(0)->size64();
  const std::uint64_t m = predicted->getColumn(0)->size64();
  const std::vector<std::string> labelIds = ModelEvaluation::labelTexts(labelTable->getColumn(0), n);
  const std::vector<std::string> predictedIds = ModelEvaluation::labelTexts(predicted->getColumn(0), m);
  std::vector<std::string> ids = labelIds;
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> distinctPredicted = predictedIds;
  std::sort(distinctPredicted.begin(), distinctPredicted.end());
  distinctPredicted.erase(std::unique(distinctPredicted.begin(), distinctPredicted.end()), distinctPredicted.end());
  if (ids != distinctPredicted) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUTID, "TAB", predicted->getName());
  auto indexOf = [&](const std::string& id) {
    return static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
  };

  std::vector<IDLabelProb> records(ids.size());
  const std::vector<std::string> classes = ModelEvaluation::labelTexts(predicted->getColumn(1), m);
  const std::vector<double> probabilities = ModelEvaluation::readDoubles(predicted->getColumn(2), m);
  for (std::uint64_t r = 0; r < m; ++r) {
    IDLabelProb& rec = records[indexOf(predictedIds[r])];
    rec.id = predictedIds[r];
    rec.labels.push_back(classes[r]);
    rec.probabilities.push_back(probabilities[r]);
  }
  for (const IDLabelProb& rec : records)
    if (rec.labels.size() != records.front().labels.size())
      KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_PREDICTLABEL, "TAB", predicted->getName());

  const AucPositionMap map = aucPositionMap(records);
  const std::size_t k = map.size();
  std::vector<LabelProb> pooled(records.size() * k);
  const ColumnBase* truth = labelTable->getColumn(1);
  for (std::uint64_t r = 0; r < n; ++r) {
    const auto it = map.find(ModelEvaluation::labelText(truth, r));
    if (it == map.end()) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT_ORIGINALLABEL, "TAB", labelTable->getName());
    pooled[indexOf(labelIds[r]) * k + it->second].label = 1;
  }
  aucCorresProb(records, map, pooled);
  RocPoints own;
  std::vector<double> ownThresholds;
  getROC(pooled, own, ownThresholds);
  points.insert(points.end(), own.begin(), own.end());
  thresholds.insert(thresholds.end(), ownThresholds.begin(), ownThresholds.end());
  return calculateAUC(own);
}

namespace CV {

double AucMeasure::binary(std::vector<std::pair<double, bool>>& pairs, bool sorted) const {
  if (pairs.empty()) return 0;
  if (!sorted) std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  TrapezoidArea area(1e-10);
  for (const auto& p : pairs) area.add(p.first, p.second ? 1.0 : 0.0, p.second ? 0.0 : 1.0);
  if (area.positives() == 0) return 0;
  if (area.negatives() == 0) return 1;
  return area.area() / (area.negatives() * area.positives());
}

double AucMeasure::pairwise(const std::vector<double>& probabilities, const std::vector<std::uint64_t>& classes) const {
  if (probabilities.empty() || classes.empty()) return 0;
  const std::size_t rows = classes.size();
  const std::size_t K = probabilities.size() / rows;
  if (K == 0) return 0;
  double sum = 0;
  for (std::size_t s = 0; s < K; ++s) {
    std::vector<std::pair<double, std::uint64_t>> order(rows);
    for (std::size_t i = 0; i < rows; ++i) order[i] = {probabilities[i * K + s], classes[i]};
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return a.first > b.first || (a.first == b.first && a.second > b.second);
    });
    for (std::size_t t = 0; t < K; ++t) {
      if (t == s) continue;
      std::vector<std::pair<double, bool>> pairs;
      for (const auto& o : order)
        if (o.second == s || o.second == t) pairs.emplace_back(o.first, o.second == s);
      sum += binary(pairs, true);
    }
  }
  return sum / static_cast<double>(K * (K - 1));
}

}  // namespace CV
}  // namespace ZFN_KIB
