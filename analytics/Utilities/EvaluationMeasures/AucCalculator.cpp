/*
 * Computes areas under ROC curves by reducing each input form to a flat list of binary items,
 * sorting it into cumulative counts per run of equal probability, and applying the trapezoid rule
 * to those counts. Multi-class input is pooled: each record gives one item per class, positive at
 * its true class. The classes come from the first record and must be collected and sealed before a
 * rank is asked for. The table forms build their curve in lists of their own and append it to the
 * caller's at the end. The search measures at the bottom take a separate path that tolerates tiny
 * score differences.
 */
#include "Utilities/EvaluationMeasures/AucCalculator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/EvaluationMeasures/EvaluationLabels.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

constexpr double kAucNaN = std::numeric_limits<double>::quiet_NaN();

// The distinct class texts of the first record in byte order (views of the
// caller's texts, which outlive it); a class's rank is its position.
class ClassRanks {
public:
  explicit ClassRanks(qtk::allocator& allocator) : m_classes(qtk::stl_allocator<std::string_view>(allocator)) {}
  void add(std::string_view label) { m_classes.push_back(label); }
  // Sorts the classes added and drops repeats; call once, after the last add.
  void seal() {
    // The binary search in of() relies on this order, and size() counts distinct classes only once
    // the repeats are gone. Labels b, a, b become a, b with ranks 0 and 1.
    std::sort(m_classes.begin(), m_classes.end());
    m_classes.erase(std::unique(m_classes.begin(), m_classes.end()), m_classes.end());
  }
  std::uint64_t size() const { return m_classes.size(); }
  // The class's rank; size() for a class the first record does not have.
  std::uint64_t of(std::string_view label) const {
    // lower_bound gives the first class not below the label, which may be a different class, hence
    // the equality test. size() is one past the last rank, so callers can recognise an unknown
    // class without a separate flag.
    const auto it = std::lower_bound(m_classes.begin(), m_classes.end(), label);
    return it != m_classes.end() && *it == label ? static_cast<std::uint64_t>(it - m_classes.begin()) : size();
  }

private:
  qtk::vector<std::string_view> m_classes;
};

// One predicted entry into the pooled items: its probability at its record's
// rank of its class (a later entry of the same class wins); a class the first
// record does not have is refused.
void aucPoolProbability(const ClassRanks& ranks, std::uint64_t record, std::string_view label, double probability,
                        std::span<LabelProb> pooled) {
  const std::uint64_t rank = ranks.of(label);
  if (rank == ranks.size()) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_EXCEPTION, "EXCEPT", "WRONG(UNKNOWN)");
  // Items lie record by record with one slot per class: with 3 classes, record 1 and rank 2 give
  // slot 5. Only the probability is written, so a label set earlier stays.
  pooled[record * ranks.size() + rank].probability = probability;
}

// Up to `limit` distinct values of the column (stops early).
template <class T, class Read>
std::size_t aucCountDistinct(std::uint64_t n, std::size_t limit, Read read, std::vector<T>& seen) {
  // The limit ends the scan once the answer is settled and keeps the linear search short: with a
  // limit of 3, a new value is compared with at most two others.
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
  // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and is refused just
  // like 2.
  for (const LabelProb& p : pairs)
    if (static_cast<std::uint32_t>(p.label) > 1u)
      KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_BINARYLABEL, "ORIGINALLABEL", "original label must be binary");
}

void AUC::getROC(std::span<LabelProb> pairs, RocPoints& points, RocThresholds& thresholds) {
  // NaN probabilities go last, each a run of its own.
  const auto firstNaN =
      std::partition(pairs.begin(), pairs.end(), [](const LabelProb& p) { return !std::isnan(p.probability); });
  // The NaNs must be out of this range, because comparing them with > gives no consistent order
  // and std::sort requires one.
  std::sort(pairs.begin(), firstNaN,
            [](const LabelProb& a, const LabelProb& b) { return a.probability > b.probability; });
  // The origin is the left edge of the first trapezoid and is written even for an empty list. Its
  // threshold entry keeps both lists equally long.
  points.push_back(RocPoint{0, 0});
  thresholds.push_back(0.0);
  if (pairs.empty()) return;
  std::uint64_t pos = 0, neg = 0;
  const std::size_t n = pairs.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    (pairs[i].label == 1 ? pos : neg) += 1;
    // A point is written only where a run ends, so the order of items within a tie cannot change
    // the curve. The negated equality also ends a run at a NaN. Positive 0.9, positive 0.5 and
    // negative 0.5 give (0,0), (1,0), (2,1).
    if (!(pairs[i].probability == pairs[i + 1].probability)) {
      thresholds.push_back(pairs[i].probability);
      points.push_back(RocPoint{pos, neg});
    }
  }
  (pairs[n - 1].label == 1 ? pos : neg) += 1;
  // The loop compares each item with its successor, so the last item is counted and its run closed
  // here.
  thresholds.push_back(pairs[n - 1].probability);
  points.push_back(RocPoint{pos, neg});
}

// Adds up twice the trapezoid areas in whole numbers and divides once at the end. For (0,0),
// (1,0), (2,1) the sum is 0 + 1 * (2 + 1) = 3, and 3 / (2 * 2 * 1) = 0.75. With no positives or no
// negatives the division is 0 / 0, which gives the NaN.
double AUC::calculateAUC(const RocPoints& points) {
  if (points.size() < 2) return kAucNaN;
  std::uint64_t s = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    s += (points[i + 1].negatives - points[i].negatives) * (points[i + 1].positives + points[i].positives);
  const RocPoint& last = points.back();
  return static_cast<double>(s) / static_cast<double>(2 * last.positives * last.negatives);
}

double AUC::getAUC(int, std::span<LabelProb> pairs, qtk::allocator& working) const {
  // Checking comes before the sort in getROC, so a refused label leaves the caller's pairs in
  // their order.
  checkData1(pairs);
  if (pairs.empty()) return kAucNaN;
  RocPoints points{qtk::stl_allocator<RocPoint>(working)};
  RocThresholds thresholds{qtk::stl_allocator<double>(working)};
  getROC(pairs, points, thresholds);
  return calculateAUC(points);
}

namespace {

// The pooled area of the record operation: the classes ranked (`ranks`
// holds the first record's labels), one item per true label and class, the
// true class positive; `pool(pooled)` sets the items' probabilities.
template <class Pool>
double aucPooledArea(const AUC& auc, int threads, std::span<const std::string> trueLabels, ClassRanks& ranks,
                     qtk::allocator& working, Pool&& pool) {
  ranks.seal();
  const std::uint64_t k = ranks.size();
  // Three records over classes a, b, c make 9 items, 3 of them positive. Items start with label 0
  // and probability 0.0, so a class that a record does not list is pooled at 0.0.
  qtk::vector<LabelProb> pooled(trueLabels.size() * k, LabelProb{}, qtk::stl_allocator<LabelProb>(working));
  for (std::size_t g = 0; g < trueLabels.size(); ++g) {
    const std::uint64_t rank = ranks.of(trueLabels[g]);
    if (rank == k) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "original label vector wrong");
    pooled[g * k + rank].label = 1;
  }
  pool(std::span<LabelProb>(pooled));
  return auc.getAUC(threads, pooled, working);
}

}  // namespace

double AUC::getAUC(int threads, std::span<const std::string> trueLabels, const std::vector<IDLabelProb>& records,
                   qtk::allocator& working) const {
  // Empty input is answered before the sizes are compared, so no records with some labels gives
  // NaN, not an error.
  if (records.empty() || trueLabels.empty()) return kAucNaN;
  if (records.size() != trueLabels.size())
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "original label vector wrong");
  ClassRanks ranks(working);
  // Only the first record defines the classes. Later records may list them in another order, since
  // each probability is placed by rank, not by its position in the record.
  for (const std::string& label : records.front().labels) ranks.add(label);
  return aucPooledArea(*this, threads, trueLabels, ranks, working, [&](std::span<LabelProb> pooled) {
    for (std::size_t i = 0; i < records.size(); ++i)
      for (std::size_t j = 0; j < records[i].labels.size(); ++j)
        aucPoolProbability(ranks, i, records[i].labels[j], records[i].probabilities[j], pooled);
  });
}

double AUC::getAUC(int threads, std::span<const std::string> trueLabels, std::span<const std::string> classes,
                   std::span<const double> probabilities, qtk::allocator& working) const {
  if (trueLabels.empty() || classes.empty()) return kAucNaN;
  const std::size_t width = classes.size();
  // This equality keeps the index i * width + j below inside the probabilities.
  if (probabilities.size() != trueLabels.size() * width)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "original label vector wrong");
  ClassRanks ranks(working);
  for (const std::string& label : classes) ranks.add(label);
  return aucPooledArea(*this, threads, trueLabels, ranks, working, [&](std::span<LabelProb> pooled) {
    for (std::size_t i = 0; i < trueLabels.size(); ++i)
      for (std::size_t j = 0; j < width; ++j)
        aucPoolProbability(ranks, i, classes[j], probabilities[i * width + j], pooled);
  });
}

double AUC::getAUC(const InternalTable* labelTable, const InternalTable* predicted, const InternalTable* parameters,
                   int, RocPoints& points, RocThresholds& thresholds) const {
  const ColumnBase* labels = labelTable->getColumn(1);
  const std::uint64_t n = labelTable->getColumn(0)->size64();
  std::size_t distinct = 0;
  if (ModelEvaluation::labelKind(labels) == ModelEvaluation::LabelKind::Text) {
    std::vector<std::string> seen;
    // Three is the smallest limit that tells one class, two classes and more than two apart.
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
    // A single probability per row can only rank one class against the other, so a third class is
    // refused here; the two-table form accepts it.
    if (distinct > 2)
      KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "label number is > 2, please use multi class version");
    return binaryTable(labelTable, parameters, points, thresholds);
  }
  return pooledTables(labelTable, predicted, points, thresholds);
}

double AUC::binaryTable(const InternalTable* data, const InternalTable* parameters, RocPoints& points,
                        RocThresholds& thresholds) const {
  qtk::allocator& working = points.get_allocator().get_allocator();
  const ColumnBase* labels = data->getColumn(1);
  const std::uint64_t n = data->getColumn(0)->size64();
  qtk::vector<LabelProb> pairs(n, LabelProb{}, qtk::stl_allocator<LabelProb>(working));
  const bool text = ModelEvaluation::labelKind(labels) == ModelEvaluation::LabelKind::Text;
  qtk::vector<std::int64_t> ints{qtk::stl_allocator<std::int64_t>(working)};
  bool plain = false;
  if (!text) {
    ints = ModelEvaluation::readIntegers(labels, n, working);
    // Integer labels that are all 0 or 1 are used as they stand, and POSITIVE_LABEL is then not
    // read. Text labels need the parameter even when they spell 0 and 1, because the flag stays
    // false for them.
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
      qtk::string s{qtk::stl_allocator<char>(working)};
      for (std::uint64_t r = 0; r < n; ++r) {
        s.clear();
        labels->get(r, s);
        pairs[r].label = std::string_view(s) == positive ? 1 : 0;
        any = any || pairs[r].label == 1;
      }
    } else {
      // The parameter arrives as text and is compared as a number: "2" makes the rows labelled 2
      // positive and the rest negative.
      const std::int64_t p = aucLeadingInteger(positive);
      for (std::uint64_t r = 0; r < n; ++r) {
        pairs[r].label = ints[r] == p ? 1 : 0;
        any = any || pairs[r].label == 1;
      }
    }
    // At most two distinct labels get this far, so a positive label that matches no row would
    // leave a single class and no defined area.
    if (!any) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "The value of positive label is incorrect");
  } else {
    for (std::uint64_t r = 0; r < n; ++r) pairs[r].label = static_cast<std::int32_t>(ints[r]);
  }
  {
    // The block frees the probabilities once they are copied into the pairs, before the curve is
    // built.
    const qtk::vector<double> probabilities = ModelEvaluation::readDoubles(data->getColumn(2), n, working);
    for (std::uint64_t r = 0; r < n; ++r) pairs[r].probability = probabilities[r];
  }
  checkData1(pairs);
  // calculateAUC reads a whole list from its origin on, so the curve is built apart from points
  // the caller may already hold and appended afterwards.
  RocPoints own{qtk::stl_allocator<RocPoint>(working)};
  RocThresholds ownThresholds{qtk::stl_allocator<double>(working)};
  getROC(pairs, own, ownThresholds);
  points.insert(points.end(), own.begin(), own.end());
  thresholds.insert(thresholds.end(), ownThresholds.begin(), ownThresholds.end());
  return calculateAUC(own);
}

// The two-table form over positions instead of records: record i is the
// i-th ID in sorted order, its entries the predicted rows of that ID in
// table order, and the class ranks those of record 0.
double AUC::pooledTables(const InternalTable* labelTable, const InternalTable* predicted, RocPoints& points,
                         RocThresholds& thresholds) const {
  using Texts = qtk::vector<qtk::string>;
  using Positions = qtk::vector<std::uint64_t>;
  qtk::allocator& working = points.get_allocator().get_allocator();
  const std::uint64_t n = labelTable->getColumn(0)->size64();
  const std::uint64_t m = predicted->getColumn(0)->size64();
  // The IDs' texts and their order for both tables, each predicted row's
  // record, class text and probability, the pooled scores and their curve:
  // asked for before they are taken.
  kibRequireMemory(
      working, 48.0L * static_cast<long double>(n) + 128.0L * static_cast<long double>(m),
      "the pooled curve of " + std::to_string(n) + " labelled rows and " + std::to_string(m) + " predicted rows");
  const Texts labelIds = ModelEvaluation::labelTexts(labelTable->getColumn(0), n, working);
  const Texts predictedIds = ModelEvaluation::labelTexts(predicted->getColumn(0), m, working);
  // Positions of `texts` in the texts' byte order.
  const auto sortedPositions = [&](const Texts& texts) {
    // Sorting positions rather than texts leaves each text at its table row, so later loops can
    // still look it up by row number.
    Positions order(texts.size(), 0, qtk::stl_allocator<std::uint64_t>(working));
    for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) { return texts[a] < texts[b]; });
    return order;
  };
  // the label table's IDs sorted (repeats kept) against the distinct predicted IDs
  const Positions ids = sortedPositions(labelIds);
  Positions distinctPredicted = sortedPositions(predictedIds);
  distinctPredicted.erase(
      std::unique(distinctPredicted.begin(), distinctPredicted.end(),
                  [&](std::uint64_t a, std::uint64_t b) { return predictedIds[a] == predictedIds[b]; }),
      distinctPredicted.end());
  // Repeats are dropped on the predicted side only, so a repeated ID in the label table fails too:
  // a, a, b does not equal a, b. Past this check each sorted position stands for one distinct ID.
  if (!std::equal(ids.begin(), ids.end(), distinctPredicted.begin(), distinctPredicted.end(),
                  [&](std::uint64_t a, std::uint64_t b) { return labelIds[a] == predictedIds[b]; }))
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUTID, "TAB", predicted->getName());
  // The search has no not-found case: it relies on the check above, which proved that both tables
  // hold the same IDs.
  const auto indexOf = [&](const qtk::string& id) {
    return static_cast<std::uint64_t>(
        std::lower_bound(ids.begin(), ids.end(), id,
                         [&](std::uint64_t p, const qtk::string& v) { return labelIds[p] < v; }) -
        ids.begin());
  };

  const std::uint64_t records = ids.size();
  Positions recordOf(m, 0, qtk::stl_allocator<std::uint64_t>(working));
  Positions entries(records, 0, qtk::stl_allocator<std::uint64_t>(working));
  for (std::uint64_t r = 0; r < m; ++r) {
    recordOf[r] = indexOf(predictedIds[r]);
    ++entries[recordOf[r]];
  }
  // Every ID must have as many predicted rows as record 0. The count alone does not compare
  // classes; a class unknown to record 0 is refused when its probability is placed.
  for (const std::uint64_t count : entries)
    if (count != entries.front()) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_PREDICTLABEL, "TAB", predicted->getName());

  const Texts classes = ModelEvaluation::labelTexts(predicted->getColumn(1), m, working);
  ClassRanks ranks(working);
  // Record 0 is the ID that sorts first by bytes, not the first table row: of "9" and "10" it is
  // "10".
  for (std::uint64_t r = 0; r < m; ++r)
    if (recordOf[r] == 0) ranks.add(classes[r]);
  ranks.seal();
  const std::uint64_t k = ranks.size();

  qtk::vector<LabelProb> pooled(records * k, LabelProb{}, qtk::stl_allocator<LabelProb>(working));
  const ColumnBase* truth = labelTable->getColumn(1);
  qtk::string label{qtk::stl_allocator<char>(working)};
  for (std::uint64_t r = 0; r < n; ++r) {
    ModelEvaluation::labelText(truth, r, label);
    const std::uint64_t rank = ranks.of(label);
    if (rank == k) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT_ORIGINALLABEL, "TAB", labelTable->getName());
    // The label table's row order is free, so the row is mapped to its record through its ID
    // before the slot is computed.
    pooled[indexOf(labelIds[r]) * k + rank].label = 1;
  }
  {
    const qtk::vector<double> probabilities = ModelEvaluation::readDoubles(predicted->getColumn(2), m, working);
    for (std::uint64_t r = 0; r < m; ++r) aucPoolProbability(ranks, recordOf[r], classes[r], probabilities[r], pooled);
  }
  RocPoints own{qtk::stl_allocator<RocPoint>(working)};
  RocThresholds ownThresholds{qtk::stl_allocator<double>(working)};
  getROC(pooled, own, ownThresholds);
  points.insert(points.end(), own.begin(), own.end());
  thresholds.insert(thresholds.end(), ownThresholds.begin(), ownThresholds.end());
  return calculateAUC(own);
}

namespace CV {

double AucMeasure::binary(std::vector<std::pair<double, bool>>& pairs, bool sorted) const {
  if (pairs.empty()) return 0;
  if (!sorted) std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // A run is anchored at its first score, not at the previous one, so a chain of tiny steps cannot
  // stretch a run beyond the tolerance.
  TrapezoidArea area(1e-10);
  for (const auto& p : pairs) area.add(p.first, p.second ? 1.0 : 0.0, p.second ? 0.0 : 1.0);
  // Both tests guard the division below, which scales the raw area by the number of positive and
  // negative pairs. For a non-empty list without positives, the result is 0 whatever the
  // negatives.
  if (area.positives() == 0) return 0;
  if (area.negatives() == 0) return 1;
  return area.area() / (area.negatives() * area.positives());
}

double AucMeasure::pairwise(const std::vector<double>& probabilities, const std::vector<std::uint64_t>& classes) const {
  if (probabilities.empty() || classes.empty()) return 0;
  const std::size_t rows = classes.size();
  // The column count follows from the sizes: 12 probabilities for 4 rows mean 3 classes. True
  // classes are compared with column numbers, so they are expected as 0 to K - 1.
  const std::size_t K = probabilities.size() / rows;
  if (K == 0) return 0;
  double sum = 0;
  for (std::size_t s = 0; s < K; ++s) {
    std::vector<std::pair<double, std::uint64_t>> order(rows);
    for (std::size_t i = 0; i < rows; ++i) order[i] = {probabilities[i * K + s], classes[i]};
    // One sort per scoring class s serves every opponent t. Ties put the higher class number first
    // only to fix the order; equal scores fall into one run anyway.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return a.first > b.first || (a.first == b.first && a.second > b.second);
    });
    for (std::size_t t = 0; t < K; ++t) {
      if (t == s) continue;
      std::vector<std::pair<double, bool>> pairs;
      // Filtering keeps the descending order, which is why binary is called with sorted set to
      // true. Rows of other classes take no part in this pair.
      for (const auto& o : order)
        if (o.second == s || o.second == t) pairs.emplace_back(o.first, o.second == s);
      sum += binary(pairs, true);
    }
  }
  // Pairs are ordered, since s against t uses the scores of s and t against s those of t: 3
  // classes give 6 areas to average.
  return sum / static_cast<double>(K * (K - 1));
}

}  // namespace CV
}  // namespace ZFN_KIB
