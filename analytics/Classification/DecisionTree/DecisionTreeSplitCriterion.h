// Split criteria: choose, for one node, the best split over all attribute
// fields (the container's last field is the target) and tell whether it is
// good enough. C4.5 (gain ratio), CHAID (p-value after merging) and CART
// (Gini / squared error, with surrogate splits for null split values).
#pragma once

#include <cstdint>
#include <vector>

#include "Classification/DecisionTree/DcTreeAlgorithm.h"
#include "Classification/DecisionTree/DecisionTreeSplitInfo.h"

namespace ZFN_KIB {

class DecisionTreeSplitCriterionBase {
public:
  explicit DecisionTreeSplitCriterionBase(std::int32_t code,
                                          qtk::allocator& alloc = qtk::allocator::adaptor_allocator())
      : m_code(code), m_alloc(&alloc) {}
  virtual ~DecisionTreeSplitCriterionBase() = default;
  virtual DECISIONTREE_SPLIT_INFO calcOptimizationField(KIBDataContainer& rows, int threads) = 0;
  virtual bool isStopSplit(double threshold, double score) const = 0;
  std::int32_t code() const noexcept { return m_code; }
  // Where the searches' split records lie.
  qtk::allocator& allocator() const noexcept { return *m_alloc; }

protected:
  std::int32_t m_code;
  qtk::allocator* m_alloc;
};

class C45Criterion : public DecisionTreeSplitCriterionBase {
public:
  C45Criterion(const std::vector<std::uint32_t>& totals, const std::vector<double>& priors,
               qtk::allocator& alloc = qtk::allocator::adaptor_allocator())
      : DecisionTreeSplitCriterionBase(DT::splitCriterionOf(DT::DcTreeAlgorithm::C45), alloc),
        m_totals(totals),
        m_priors(priors) {}
  DECISIONTREE_SPLIT_INFO calcOptimizationField(KIBDataContainer& rows, int threads) override;
  bool isStopSplit(double threshold, double score) const override { return threshold > score; }

private:
  const std::vector<std::uint32_t>& m_totals;
  const std::vector<double>& m_priors;
};

class CHAIDCriterion : public DecisionTreeSplitCriterionBase {
public:
  CHAIDCriterion(int maxBranch, int useSurrogate, double splitThreshold, double mergeThreshold,
                 qtk::allocator& alloc = qtk::allocator::adaptor_allocator())
      : DecisionTreeSplitCriterionBase(DT::splitCriterionOf(DT::DcTreeAlgorithm::CHAID), alloc),
        m_maxBranch(maxBranch),
        m_useSurrogate(useSurrogate),
        m_splitThreshold(splitThreshold),
        m_mergeThreshold(mergeThreshold) {}
  DECISIONTREE_SPLIT_INFO calcOptimizationField(KIBDataContainer& rows, int threads) override;
  // Stops unless the p-value is below the threshold (a NaN p-value stops).
  bool isStopSplit(double threshold, double score) const override { return !(score < threshold); }

private:
  int m_maxBranch;
  int m_useSurrogate;
  double m_splitThreshold;
  double m_mergeThreshold;
};

class DecisionTreeGINICriterion : public DecisionTreeSplitCriterionBase {
public:
  DecisionTreeGINICriterion(int maxBranch, int useSurrogate, double splitThreshold, double mergeThreshold,
                            const std::vector<std::uint32_t>& totals, const std::vector<double>& priors,
                            qtk::allocator& alloc = qtk::allocator::adaptor_allocator())
      : DecisionTreeSplitCriterionBase(DT::splitCriterionOf(DT::DcTreeAlgorithm::CART), alloc),
        m_maxBranch(maxBranch),
        m_useSurrogate(useSurrogate),
        m_splitThreshold(splitThreshold),
        m_mergeThreshold(mergeThreshold),
        m_totals(totals),
        m_priors(priors) {}
  DECISIONTREE_SPLIT_INFO calcOptimizationField(KIBDataContainer& rows, int threads) override;
  bool isStopSplit(double threshold, double score) const override { return threshold > score; }

  // Regression agreements -> predictive measures of association.
  static void adjustSurrogates(const RowList& left, const RowList& right, SplitResults& r);
  // Attaches every surrogate with a measure of at least 2.22e-14, best first.
  static void combineSplitInfo(DECISIONTREE_SPLIT_INFO& best, SplitResults& records);

private:
  // The best split of the attribute fields by Gini (classification) or
  // squared error (regression); an empty record when none splits.
  DECISIONTREE_SPLIT_INFO bestPrimarySplit(KIBDataContainer& rows, const std::vector<KIBDataContainer::Pair>& pairs,
                                           int threads) const;
  // The surrogates of `best`, a split of `split`, attached to its predicates.
  void attachSurrogates(KIBDataContainer& rows, const std::vector<KIBDataContainer::Pair>& pairs, int threads,
                        FieldBase& split, DECISIONTREE_SPLIT_INFO& best) const;

  int m_maxBranch;
  int m_useSurrogate;
  double m_splitThreshold;
  double m_mergeThreshold;
  const std::vector<std::uint32_t>& m_totals;
  const std::vector<double>& m_priors;
};

// Target helpers: the last field as an integer class-code field, or null.
CategoricalField<int>* targetCodes(KIBDataContainer& rows);

}  // namespace ZFN_KIB
