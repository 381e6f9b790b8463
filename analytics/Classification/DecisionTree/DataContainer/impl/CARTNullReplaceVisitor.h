// Before a CART tree is grown: the stored value of every null cell of an
// attribute field becomes a sentinel (DBL_MAX, INT_MAX, code -1). The null-row
// set stays, and the split searches read it to tell nulls from real values.
#pragma once

#include "../KIBDataContainer.h"

namespace ZFN_KIB {

class CARTNullReplaceVisitor : public KIBDataContainerVisitor {
public:
  void visit(ContinuousField<int>* f, void*) override;
  void visit(ContinuousField<double>* f, void*) override;
  void visit(CategoricalField<int>* f, void*) override;
  void visit(CategoricalField<std::string>*, void*) override;
  void visit(OrdinalField<int>*, void*) override;
  void visit(OrdinalField<std::string>*, void*) override;
};

}  // namespace ZFN_KIB
