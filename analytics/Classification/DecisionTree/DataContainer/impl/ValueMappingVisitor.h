// Recodes categorical and ordinal fields into integer code fields carrying a
// value mapping; codes follow the order of first appearance, nulls get the
// code equal to the number of distinct non-null values.
#pragma once

#include "../KIBDataContainer.h"

namespace ZFN_KIB {

class ValueMappingVisitor : public KIBDataContainerVisitor {
public:
  explicit ValueMappingVisitor(qtk::allocator& a) : m_alloc(&a) {}
  void visit(ContinuousField<int>*, void*) override {}
  void visit(ContinuousField<double>*, void*) override {}
  void visit(CategoricalField<int>* f, void* a) override;
  void visit(CategoricalField<std::string>* f, void* a) override;
  void visit(OrdinalField<int>* f, void* a) override;
  void visit(OrdinalField<std::string>* f, void* a) override;

private:
  template <class T>
  void mapField(FieldWrapper<T>* f, void* arg, bool ordinal);
  qtk::allocator* m_alloc;
};

}  // namespace ZFN_KIB
