/*
 * Builds a smaller model in three passes: the listed variables, then the active rows reached
 * through them, then their objective terms. The order matters, because rows and objective look up
 * copied variables in a source-to-copy map that the first pass fills. This map is a mutable member
 * shared by successive calls, so a filled slot left behind would make the next call skip a row or
 * point into another sub-model. The per-variable tables of rows and objective coefficients are
 * filled once, at construction.
 */
#include "vorpex/vorpex_submodel.h"

#include <cmath>

namespace VORPEX {

VorpexSubModelExtractor::VorpexSubModelExtractor(const VorpexModel& model) : m_model(model) {
  fillMapVar2Constraints(model, m_var2Constraints);
  fillMapVar2ObjectiveCoeff(model, m_var2ObjectiveCoeff);
  m_var2Constraints.reserve(model.getMaxId() + 1);
  m_var2ObjectiveCoeff.reserve(model.getMaxId() + 1);
  m_model2SubModel.reserve(model.getMaxId() + 1);
}

void VorpexSubModelExtractor::extract(const VorpexVariableVector& vars, VorpexModel& subModel,
                                      SubModel2ModelMap& subModel2Model) const {
  extractRange(vars, subModel, subModel2Model);
}

void VorpexSubModelExtractor::extractComponent(const Component& vars, VorpexModel& subModel,
                                               SubModel2ModelMap& subModel2Model) const {
  extractRange(vars, subModel, subModel2Model);
}

void VorpexSubModelExtractor::extractRange(std::span<VorpexVariable* const> vars, VorpexModel& subModel,
                                           SubModel2ModelMap& subModel2Model) const {
  if (m_model.isRelaxed()) subModel.relax();
  subModel2Model.clear();
  // Every slot this call fills is emptied again, also when an exception leaves.
  std::vector<const VorpexObject*> touched;
  // Declared after the list, so it is destroyed first, while the entries it walks still exist.
  struct Cleaner {
    std::vector<const VorpexObject*>& touched;
    SubModel2ModelMap& map;
    ~Cleaner() {
      for (const VorpexObject* o : touched) map[*o] = nullptr;
    }
  } cleaner{touched, m_model2SubModel};

  for (VorpexVariable* v : vars) {
    VorpexVariable* c = subModel.createVariable(v->getDomainType(), v->getLowerBnd(), v->getUpperBnd(), v->getName());
    // Recorded before the slot is set: if push_back throws, no filled slot is missing from the
    // cleanup list.
    touched.push_back(v);
    subModel2Model[*c] = v;
    m_model2SubModel[*v] = c;
  }
  for (VorpexVariable* v : vars) {
    for (VorpexLinearConstraint* src : m_var2Constraints[*v]) {
      // A row is found once per variable in it; for x + y <= 5 the visit through y sees the slot
      // set through x and skips it.
      if (m_model2SubModel[*src] != nullptr || !src->isActive()) continue;
      VorpexLinearConstraint* c = subModel.createLinearConstraint(CoreInt(src->getNbOfMonoms()), src->getSense(),
                                                                  src->getRhs(), src->getName());
      touched.push_back(src);
      subModel2Model[*c] = src;
      m_model2SubModel[*src] = c;
      // An inactive variable holds its fixed value: its term moves to the
      // right-hand side, as in a solve of the whole model.
      double rhs = src->getRhs();
      // With y inactive at 2, the row 2x + 3y <= 10 becomes 2x <= 4. A term whose variable is
      // active but not listed is dropped, so the list must hold all active variables of the rows
      // it touches.
      for (const VorpexMonom& m : src->getMonoms()) {
        if (VorpexObject* copy = m_model2SubModel[*m.pVar])
          c->addMonom(m.coefficient, static_cast<VorpexVariable&>(*copy));
        else if (!m.pVar->isActive())
          rhs -= m.coefficient * m.pVar->getPrimalValue();
      }
      c->setRhs(rhs);
    }
  }
  if (VorpexObjective* srcObj = m_model.getObjective()) {
    VorpexObjective* obj = subModel.createObjective(srcObj->getSense(), srcObj->getName());
    subModel2Model[*obj] = srcObj;
    for (VorpexVariable* v : vars) {
      const double coeff = m_var2ObjectiveCoeff[*v];
      VorpexObject* copy = m_model2SubModel[*v];
      if (coeff != 0.0 && copy) obj->addMonom(coeff, static_cast<VorpexVariable&>(*copy));
    }
  }
}

}  // namespace VORPEX
