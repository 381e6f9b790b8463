#include "vorpex/vorpex_dictionary.h"

#include <set>
#include <string>

#include "core_common/CoreRandom.h"

namespace VORPEX {

VorpexLinearConstraint* CreateLinearConstraint(VorpexModel& model, const VorpexLinearConstraintSpec& spec) {
  VorpexLinearConstraint* c = model.createLinearConstraint(CoreInt(spec.lhs.size()), spec.sense, spec.rhs, L"");
  for (const VorpexMonom& m : spec.lhs)
    if (m.coefficient != 0.0 && m.pVar) c->addMonom(m.coefficient, *m.pVar);
  return c;
}

void CreateLinearConstraints(VorpexModel& model, const std::list<VorpexLinearConstraintSpec>& specs) {
  for (const VorpexLinearConstraintSpec& s : specs) CreateLinearConstraint(model, s);
}

CoreString GenerateIdName(const VorpexObject& object) {
  const std::wstring text = L"id" + std::to_wstring(object.getId());
  return CoreString(text.begin(), text.end());
}

void VorpexObjectDictionary::add(VorpexObject& object) {
  m_dictionary.emplace(object.getName().empty() ? GenerateIdName(object) : object.getName(), &object);
}

void VorpexObjectDictionary::add(const VorpexModel& model) {
  if (VorpexObjective* o = model.getObjective()) add(*o);
  for (auto it = model.variables(); it.ok(); ++it) add(*it);
  for (auto it = model.constraints(); it.ok(); ++it) add(*it);
}

VorpexObject* VorpexObjectDictionary::get(const CoreString& name) const {
  auto it = m_dictionary.find(name);
  return it == m_dictionary.end() ? nullptr : it->second;
}

void removeDuplicateMonomes(VorpexLinearExpression& e) {
  std::set<std::pair<const VorpexVariable*, double>> seen;
  VorpexMonomVector kept;
  bool dropped = false;
  for (const VorpexMonom& m : e.getMonoms()) {
    // Coefficients are compared exactly; a NaN never equals an earlier one.
    if (!m.pVar || (m.coefficient == m.coefficient && !seen.insert({m.pVar, m.coefficient}).second)) {
      dropped = true;
      continue;
    }
    kept.push_back(m);
  }
  if (!dropped) return;
  e.removeMonomes();
  for (const VorpexMonom& m : kept) e.add(m);
}

void mutateObjective(VorpexObjective& objective, double deviationRatio, unsigned int& seed) {
  VorpexVariableVector vars;
  CoreDoubleVector values;
  for (const VorpexMonom& m : objective.getMonoms()) {
    if (!m.pVar || m.coefficient == 0.0) continue;
    const double u = CORE::CoreUniformRandom(-deviationRatio, deviationRatio, seed);
    vars.push_back(m.pVar);
    values.push_back(m.coefficient * (1.0 + u));
  }
  if (!vars.empty()) objective.changeCoefficients(vars, values);
}

}  // namespace VORPEX
