// Moves a list of rows of every visited field into the field at the same
// position of a target container (the container's slice operation).
#pragma once

#include "../KIBDataContainer.h"

namespace ZFN_KIB {

class DataSliceVisitor : public KIBDataContainerVisitor {
public:
  DataSliceVisitor(KIBDataContainer* target, const RowList* rows) : m_target(target), m_rows(rows) {}
  void visit(ContinuousField<int>* f, void* a) override { implVisit(f, a); }
  void visit(ContinuousField<double>* f, void* a) override { implVisit(f, a); }
  void visit(CategoricalField<int>* f, void* a) override { implVisit(f, a); }
  void visit(CategoricalField<std::string>* f, void* a) override { implVisit(f, a); }
  void visit(OrdinalField<int>* f, void* a) override { implVisit(f, a); }
  void visit(OrdinalField<std::string>* f, void* a) override { implVisit(f, a); }

private:
  void implVisit(FieldBase* f, void* arg);
  KIBDataContainer* m_target;
  const RowList* m_rows;
};

}  // namespace ZFN_KIB
