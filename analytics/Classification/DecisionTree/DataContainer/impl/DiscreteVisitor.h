// Discretization of continuous fields before C4.5 and CHAID growing: each
// continuous field gets an integer ordinal replacement of interval codes with
// a DiscretizationInfo. Equal-frequency bins or minimum-description-length
// cuts driven by the label classes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../KIBDataContainer.h"

namespace ZFN_KIB {

class EqualFrequencyVisitor : public KIBDataContainerVisitor {
public:
  EqualFrequencyVisitor(std::vector<unsigned> bins, qtk::allocator& a) : m_bins(std::move(bins)), m_alloc(&a) {}
  void visit(ContinuousField<int>* f, void* a) override;
  void visit(ContinuousField<double>* f, void* a) override;
  void visit(CategoricalField<int>*, void*) override {}
  void visit(CategoricalField<std::string>*, void*) override {}
  void visit(OrdinalField<int>*, void*) override {}
  void visit(OrdinalField<std::string>*, void*) override {}

private:
  template <class T>
  void run(ContinuousField<T>* f, void* a);
  std::vector<unsigned> m_bins;
  qtk::allocator* m_alloc;
};

class MDLPCVisitor : public KIBDataContainerVisitor {
public:
  MDLPCVisitor(int numClasses, const int* labels, qtk::allocator& a)
      : m_classes(numClasses), m_labels(labels), m_alloc(&a) {}
  void visit(ContinuousField<int>* f, void* a) override;
  void visit(ContinuousField<double>* f, void* a) override;
  void visit(CategoricalField<int>*, void*) override {}
  void visit(CategoricalField<std::string>*, void*) override {}
  void visit(OrdinalField<int>*, void*) override {}
  void visit(OrdinalField<std::string>*, void*) override {}

private:
  template <class T>
  void run(ContinuousField<T>* f, void* a);
  int m_classes;
  const int* m_labels;
  qtk::allocator* m_alloc;
};

// Equal-frequency cut points of the n values (row order) for b bins, the
// discretizer's working memory from a.
std::vector<double> equalFrequencyCuts(const double* values, std::size_t n, unsigned bins, qtk::allocator& a);

// The visitor chosen by args["DISCRETIZATION_TYPE"] (0 MDLPC, 1 equal
// frequency with the bin counts args[<field name>_BIN_]); caller owns it.
DummyVisitor* createDiscreteVisitor(KIBDataContainer* container, const std::map<std::string, int*>& args,
                                    qtk::allocator& a);

}  // namespace ZFN_KIB
