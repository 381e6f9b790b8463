// Multiway split searches over integer-coded fields: C4.5 (one branch per
// category present, gain ratio as score) and CHAID (categories merged while
// merging makes the class association more significant, chi-squared p-value
// as score).
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "Classification/DecisionTree/DecisionTreeSplitInfo.h"
#include "services/kibPreProcess.h"

namespace ZFN_KIB {

class C45SplitVisitor : public KIBDataContainerVisitor {
public:
  C45SplitVisitor(double entropy, double weightedTotal, const int* target, std::vector<std::uint32_t> totals,
                  std::vector<double> priors, SplitResults* results)
      : m_entropy(entropy),
        m_total(weightedTotal),
        m_target(target),
        m_totals(std::move(totals)),
        m_priors(std::move(priors)),
        m_results(results) {}
  void visit(ContinuousField<int>*, void*) override;
  void visit(ContinuousField<double>*, void*) override;
  void visit(CategoricalField<int>* f, void* a) override;
  void visit(CategoricalField<std::string>*, void*) override;
  void visit(OrdinalField<int>* f, void* a) override { visit(static_cast<CategoricalField<int>*>(f), a); }
  void visit(OrdinalField<std::string>*, void*) override;

private:
  double m_entropy;
  double m_total;
  const int* m_target;
  std::vector<std::uint32_t> m_totals;
  std::vector<double> m_priors;
  SplitResults* m_results;
};

// log2 as the trees compute it: ln(x) * kLog2Factor.
inline double dtLog2(double x) { return std::log(x) * kLog2Factor; }

namespace CHAID {
// Sum of (O - E)^2 / E over the cells with |E| >= 1e-7.
double calcChiSquaredValue(const std::vector<double>& O, const std::vector<double>& E);
}  // namespace CHAID

class CHAIDSplitVisitor : public KIBDataContainerVisitor {
public:
  CHAIDSplitVisitor(int maxBranch, double mergeThreshold, const int* target,
                    const std::vector<std::uint32_t>* classCounts, SplitResults* results)
      : m_maxBranch(maxBranch), m_merge(mergeThreshold), m_target(target), m_counts(classCounts), m_results(results) {}
  void visit(ContinuousField<int>*, void*) override;
  void visit(ContinuousField<double>*, void*) override;
  void visit(CategoricalField<int>* f, void* a) override { search(f, a, false); }
  void visit(CategoricalField<std::string>*, void*) override;
  void visit(OrdinalField<int>* f, void* a) override { search(f, a, true); }
  void visit(OrdinalField<std::string>*, void*) override;

private:
  void search(FieldWrapper<int>* f, void* a, bool ordinal);
  int m_maxBranch;
  double m_merge;
  const int* m_target;
  const std::vector<std::uint32_t>* m_counts;
  SplitResults* m_results;
};

}  // namespace ZFN_KIB
