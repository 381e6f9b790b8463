// CART split searches: the best binary split of each visited field under the
// Gini criterion with class priors (categorical target) or the squared-error
// reduction (continuous target), written into the field's result slot.
// Null rows (by the field's null set) never count.
#pragma once

#include <utility>
#include <vector>

#include "Classification/DecisionTree/DecisionTreeSplitInfo.h"

namespace ZFN_KIB {

class DecisionTreeGINIClassificationVisitor : public KIBDataContainerVisitor {
public:
    DecisionTreeGINIClassificationVisitor(std::vector<std::uint32_t> totals, std::vector<double> priors,
                                          const int* target, std::vector<DECISIONTREE_SPLIT_INFO>* results)
        : m_totals(std::move(totals)), m_priors(std::move(priors)), m_target(target), m_results(results)
    {
    }
    void visit(ContinuousField<int>* f, void* a) override { continuous(f, a); }
    void visit(ContinuousField<double>* f, void* a) override { continuous(f, a); }
    void visit(CategoricalField<int>* f, void* a) override;
    void visit(CategoricalField<std::string>*, void*) override;
    void visit(OrdinalField<int>*, void*) override;
    void visit(OrdinalField<std::string>*, void*) override;

    // (impurity, weighted size) of a class-count vector.
    template <class C> std::pair<double, double> calcGiniIndex(const C* counts) const;

private:
    template <class T> void continuous(ContinuousField<T>* f, void* a);
    double impurityAfter(const double* a, const double* b, double S) const;

    std::vector<std::uint32_t> m_totals;
    std::vector<double> m_priors;
    const int* m_target;
    std::vector<DECISIONTREE_SPLIT_INFO>* m_results;
};

// J x K matrix (code h, class j at h*K+j) -> class totals and code totals.
void calcNumEvClassValue(std::size_t J, std::size_t K, const std::vector<double>& matrix,
                         std::vector<double>& classTotals, std::vector<double>& categoryTotals);

template <class Y>
class DecisionTreeGINIRegressionVisitor : public KIBDataContainerVisitor {
public:
    DecisionTreeGINIRegressionVisitor(std::size_t n, const Y* target, std::vector<DECISIONTREE_SPLIT_INFO>* results)
        : m_n(n), m_target(target), m_results(results)
    {
    }
    void visit(ContinuousField<int>* f, void* a) override { continuous(f, a); }
    void visit(ContinuousField<double>* f, void* a) override { continuous(f, a); }
    void visit(CategoricalField<int>* f, void* a) override;
    void visit(CategoricalField<std::string>*, void*) override;
    void visit(OrdinalField<int>*, void*) override;
    void visit(OrdinalField<std::string>*, void*) override;

private:
    template <class T> void continuous(ContinuousField<T>* f, void* a);
    std::size_t m_n;
    const Y* m_target;
    std::vector<DECISIONTREE_SPLIT_INFO>* m_results;
};

extern template class DecisionTreeGINIRegressionVisitor<int>;
extern template class DecisionTreeGINIRegressionVisitor<double>;

// Predicates of a threshold split and of a split into two code groups.
void genContinuousPredcate(std::int32_t fieldId, double threshold, DECISIONTREE_SPLIT_INFO& rec);
void genCategoricalPredcate(std::int32_t fieldId, DECISIONTREE_SPLIT_INFO& rec, const std::vector<int>& groupA,
                            const std::vector<int>& groupB);

} // namespace ZFN_KIB
