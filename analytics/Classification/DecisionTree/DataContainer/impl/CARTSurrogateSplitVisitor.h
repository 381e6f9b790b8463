// CART surrogate searches: for every field other than the primary split's,
// the split that best reproduces the primary division of the node's rows
// (primary-left and primary-right row lists, sorted), scored by agreement.
#pragma once

#include <utility>
#include <vector>

#include "Classification/DecisionTree/DataContainer/impl/CARTVisitorBase.h"

namespace ZFN_KIB {

// Surrogate search for a categorical target, where agreement is measured in prior-adjusted class
// weight and not in rows.
class SurrogateSplitVisitor : public CartFieldVisitor<SurrogateSplitVisitor> {
public:
  // The target, the row lists and the results are kept as plain pointers, so they must outlive the
  // visitor. Totals and priors are indexed by class and must cover the same classes.
  SurrogateSplitVisitor(std::int32_t primaryId, std::vector<std::uint32_t> totals, std::vector<double> priors,
                        const int* target, const RowList* left, const RowList* right, SplitResults* results)
      : CartFieldVisitor("Surrogate"),
        m_primary(primaryId),
        m_totals(std::move(totals)),
        m_priors(std::move(priors)),
        m_target(target),
        m_left(left),
        m_right(right),
        m_results(results) {}
  using CartFieldVisitor::visit;
  void visit(CategoricalField<int>* f, void* a) override;

  double calcIntersectionProb(const std::vector<double>& counts) const;

private:
  // The base class calls the private `continuous` through a cast to this type, which needs
  // friendship.
  friend class CartFieldVisitor<SurrogateSplitVisitor>;
  template <class T>
  void continuous(ContinuousField<T>* f, void* a);
  // Field id of the primary split; visiting that field stores nothing.
  std::int32_t m_primary;
  std::vector<std::uint32_t> m_totals;
  std::vector<double> m_priors;
  const int* m_target;
  const RowList* m_left;
  const RowList* m_right;
  SplitResults* m_results;
};

// Counterpart for a continuous target. It takes no target values, because agreement depends only
// on which side each row went to.
class SurrogateRegSplitVisitor : public CartFieldVisitor<SurrogateRegSplitVisitor> {
public:
  SurrogateRegSplitVisitor(std::int32_t primaryId, const RowList* left, const RowList* right, SplitResults* results)
      : CartFieldVisitor("Surrogate"), m_primary(primaryId), m_left(left), m_right(right), m_results(results) {}
  using CartFieldVisitor::visit;
  void visit(CategoricalField<int>* f, void* a) override;

private:
  friend class CartFieldVisitor<SurrogateRegSplitVisitor>;
  template <class T>
  void continuous(ContinuousField<T>* f, void* a);
  std::int32_t m_primary;
  // Both lists must be in ascending order, as they are searched by bisection.
  const RowList* m_left;
  const RowList* m_right;
  SplitResults* m_results;
};

}  // namespace ZFN_KIB
