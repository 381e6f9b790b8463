// Area under the ROC curve and the ROC points of a scoring classifier, over
// (label, probability) pairs, over per-sample records of class probabilities
// (pooled one-versus-rest items: a micro-averaged AUC) and over host tables
// (one table of ID, 0/1 or positive label, probability; or a label table and
// a table of one probability row per (ID, class)).
//
// ROC points are (positives, negatives) counts at or above a threshold: the
// origin first, then one point at the end of every run of equal
// probabilities (exact doubles; a NaN differs from everything and sorts
// last). The area is the trapezoid rule on them, so a run holding positives
// and negatives counts half; all items of one label give NaN, and so does an
// empty list.
//
// AucMeasure is the searches' form (decision trees, logistic regression):
// scores within 1e-10 form one run, no positives give 0 and no negatives 1.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// The named node of the library allocator that the AUC entries work in; the
// other callers of the calculator (score objects, searches) hold it around
// each call as well, so that the allocator tree shows every AUC computation.
inline constexpr const char* kAucAllocatorName = "KIBAUCAllocator";

// One binary item: label 1 positive, 0 negative.
struct LabelProb {
  std::int32_t label = 0;
  double probability = 0.0;
};

// One sample with its predicted classes (labels and probabilities parallel).
struct IDLabelProb {
  std::string id;
  std::vector<std::string> labels;
  std::vector<double> probabilities;
};

struct RocPoint {
  std::uint64_t positives = 0;
  std::uint64_t negatives = 0;
};
// ROC points and their thresholds, in the allocator they are made with (the
// host's default one unless given).
using RocPoints = qtk::vector<RocPoint>;
using RocThresholds = qtk::vector<double>;

class AUC {
public:
  // Area of the pairs (sorted in place); raises WRONG_BINARYLABEL for a
  // label other than 0 and 1. The ROC points are made in `working` (the
  // caller's "KIBAUCAllocator" node).
  double getAUC(int threads, std::span<LabelProb> pairs,
                qtk::allocator& working = qtk::allocator::adaptor_allocator()) const;
  // Pooled area of the records against their true labels (one per record):
  // the classes are the first record's labels in byte order. The class
  // ranks, the pooled items and the points are made in `working`.
  double getAUC(int threads, std::span<const std::string> trueLabels, const std::vector<IDLabelProb>& records,
                qtk::allocator& working = qtk::allocator::adaptor_allocator()) const;
  // The same area for records that all list `classes` in that order, record
  // r's probability of class c at r x classes.size() + c (no records built).
  double getAUC(int threads, std::span<const std::string> trueLabels, std::span<const std::string> classes,
                std::span<const double> probabilities, qtk::allocator& working) const;
  // Table form: predicted absent for the single table (ID, label,
  // probability), else the two-table form. Appends the ROC points and their
  // thresholds (the first 0.0) only when every check has passed. Neither
  // table is changed. Every working list of the call (the tables' IDs,
  // labels and probabilities, the items and the points) is made in the
  // allocator of `points`: the caller's named node.
  double getAUC(const KoltCommonObjects::InternalTable* labelTable, const KoltCommonObjects::InternalTable* predicted,
                const KoltCommonObjects::InternalTable* parameters, int threads, RocPoints& points,
                RocThresholds& thresholds) const;

  // Sorts the pairs by descending probability and appends the points.
  static void getROC(std::span<LabelProb> pairs, RocPoints& points, RocThresholds& thresholds);
  static double calculateAUC(const RocPoints& points);
  static void checkData1(std::span<const LabelProb> pairs);

private:
  double binaryTable(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* parameters,
                     RocPoints& points, RocThresholds& thresholds) const;
  double pooledTables(const KoltCommonObjects::InternalTable* labels, const KoltCommonObjects::InternalTable* predicted,
                      RocPoints& points, RocThresholds& thresholds) const;
};

// Trapezoid area over items added in descending score order, with weights;
// scores closer than the tolerance form one run.
class TrapezoidArea {
public:
  explicit TrapezoidArea(double tolerance) : m_tolerance(tolerance) {}
  void add(double score, double positive, double negative) {
    if (!(std::fabs(score - m_group) < m_tolerance)) {
      m_area += (m_neg - m_neg0) * 0.5 * (m_pos + m_pos0);
      m_pos0 = m_pos;
      m_neg0 = m_neg;
      m_group = score;
    }
    m_pos += positive;
    m_neg += negative;
  }
  // Area below the curve of positives over negatives (not normalised).
  double area() const { return m_area + (m_neg - m_neg0) * 0.5 * (m_pos + m_pos0); }
  double positives() const { return m_pos; }
  double negatives() const { return m_neg; }

private:
  double m_tolerance;
  double m_group = 0.0;
  double m_area = 0, m_pos = 0, m_neg = 0, m_pos0 = 0, m_neg0 = 0;
};

namespace CV {
struct AucMeasure {
  // (score, positive) pairs; sorted by descending score unless `sorted`.
  double binary(std::vector<std::pair<double, bool>>& pairs, bool sorted) const;
  // One-against-one areas of every ordered class pair, averaged:
  // probabilities row-major (one column per class), classes the true ones.
  double pairwise(const std::vector<double>& probabilities, const std::vector<std::uint64_t>& classes) const;
};
}  // namespace CV

}  // namespace ZFN_KIB
