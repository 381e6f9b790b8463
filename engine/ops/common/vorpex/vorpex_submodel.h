// Copies one component of a model (its variables, the active constraints
// that use them and their share of the objective) into an empty model.
#pragma once

#include <span>

#include "vorpex/vorpex_components.h"
#include "vorpex/vorpex_helpers.h"

namespace VORPEX {

class VorpexSubModelExtractor {
public:
  explicit VorpexSubModelExtractor(const VorpexModel& model);
  ~VorpexSubModelExtractor() = default;
  VorpexSubModelExtractor(const VorpexSubModelExtractor&) = delete;
  VorpexSubModelExtractor& operator=(const VorpexSubModelExtractor&) = delete;

  // Fills subModel (new and empty) and maps each of its objects to the source
  // object it was copied from. Calls for disjoint components may run at once.
  void extract(const VorpexVariableVector& vars, VorpexModel& subModel, SubModel2ModelMap& subModel2Model) const;
  // The same for a component of ComputeComponents.
  void extractComponent(const Component& vars, VorpexModel& subModel, SubModel2ModelMap& subModel2Model) const;
  const VorpexModel& getModel() const { return m_model; }

private:
  void extractRange(std::span<VorpexVariable* const> vars, VorpexModel& subModel,
                    SubModel2ModelMap& subModel2Model) const;

  const VorpexModel& m_model;
  VorpexObjectMap<VorpexLinearConstraintVector> m_var2Constraints;
  VorpexObjectMap<double> m_var2ObjectiveCoeff;
  mutable SubModel2ModelMap m_model2SubModel;
};

}  // namespace VORPEX
