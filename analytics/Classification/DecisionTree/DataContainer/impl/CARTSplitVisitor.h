// CART split searches: the best binary split of each visited field under the
// Gini criterion with class priors (categorical target) or the squared-error
// reduction (continuous target), written into the field's result slot.
// Null rows (by the field's null set) never count.
#pragma once

#include <utility>
#include <vector>

#include "Classification/DecisionTree/DataContainer/impl/CARTVisitorBase.h"

namespace ZFN_KIB {

class DecisionTreeGINIClassificationVisitor : public CartFieldVisitor<DecisionTreeGINIClassificationVisitor> {
public:
  DecisionTreeGINIClassificationVisitor(std::vector<std::uint32_t> totals, std::vector<double> priors,
                                        const int* target, SplitResults* results)
      : CartFieldVisitor("GINI-CfVisitor"),
        m_totals(std::move(totals)),
        m_priors(std::move(priors)),
        m_target(target),
        m_results(results) {}
  using CartFieldVisitor::visit;
  void visit(CategoricalField<int>* f, void* a) override;

  // (impurity, weighted size) of a class-count vector.
  template <class C>
  std::pair<double, double> calcGiniIndex(const C* counts) const;

private:
  friend class CartFieldVisitor<DecisionTreeGINIClassificationVisitor>;
  template <class T>
  void continuous(ContinuousField<T>* f, void* a);
  double impurityAfter(const double* a, const double* b, double S) const;

  std::vector<std::uint32_t> m_totals;
  std::vector<double> m_priors;
  const int* m_target;
  SplitResults* m_results;
};

// J x K matrix (code h, class j at h*K+j) -> class totals and code totals.
void calcNumEvClassValue(std::size_t J, std::size_t K, const double* matrix, double* classTotals,
                         double* categoryTotals);

template <class Y>
class DecisionTreeGINIRegressionVisitor : public CartFieldVisitor<DecisionTreeGINIRegressionVisitor<Y>> {
public:
  DecisionTreeGINIRegressionVisitor(std::size_t n, const Y* target, SplitResults* results)
      : CartFieldVisitor<DecisionTreeGINIRegressionVisitor<Y>>("GINI-RgVisitor"),
        m_n(n),
        m_target(target),
        m_results(results) {}
  using CartFieldVisitor<DecisionTreeGINIRegressionVisitor<Y>>::visit;
  void visit(CategoricalField<int>* f, void* a) override;

private:
  friend class CartFieldVisitor<DecisionTreeGINIRegressionVisitor<Y>>;
  template <class T>
  void continuous(ContinuousField<T>* f, void* a);
  std::size_t m_n;
  const Y* m_target;
  SplitResults* m_results;
};

extern template class DecisionTreeGINIRegressionVisitor<int>;
extern template class DecisionTreeGINIRegressionVisitor<double>;

// Predicates of a threshold split and of a split into two code groups.
void genContinuousPredcate(std::int32_t fieldId, double threshold, DECISIONTREE_SPLIT_INFO& rec);
void genCategoricalPredcate(std::int32_t fieldId, DECISIONTREE_SPLIT_INFO& rec, const std::vector<int>& groupA,
                            const std::vector<int>& groupB);

}  // namespace ZFN_KIB
