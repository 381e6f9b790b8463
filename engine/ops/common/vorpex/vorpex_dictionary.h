// Model toolkit: constraints from value descriptions, generated names of
// unnamed objects, a name-to-object dictionary for readers, removal of
// duplicate terms and a random perturbation of the objective.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <string_view>
#include <unordered_map>

#include "vorpex/vorpex_model.h"

namespace VORPEX {

struct VorpexLinearConstraintSpec {
  VorpexMonomVector lhs;
  VorpexLinearConstraint::Sense sense = VorpexLinearConstraint::leq;
  double rhs = 0.0;
};

VorpexLinearConstraint* CreateLinearConstraint(VorpexModel& model, const VorpexLinearConstraintSpec& spec);
void CreateLinearConstraints(VorpexModel& model, const std::list<VorpexLinearConstraintSpec>& specs);
// "id" followed by the object's id.
CoreString GenerateIdName(const VorpexObject& object);

class VorpexObjectDictionary {
public:
  // Readers look a name up per term of a file: hashed keys, one key compare
  // per look-up (an ordered tree of many names took a chain of compares,
  // each through the key's text on the heap). Nothing walks the keys in order.
  struct NameHash {
    std::size_t operator()(const CoreString& name) const noexcept {
      return std::hash<std::wstring_view>{}(std::wstring_view(name.data(), name.size()));
    }
  };
  using Dictionary = std::unordered_map<CoreString, VorpexObject*, NameHash>;
  // Under the object's name, or its id name when it has none; the first
  // object entered under a key keeps it.
  void add(VorpexObject& object);
  // The objective, the variables, then the constraints (inactive ones too).
  void add(const VorpexModel& model);
  VorpexObject* get(const CoreString& name) const;
  void clear() { m_dictionary.clear(); }

private:
  Dictionary m_dictionary;
};

// Drops terms without a variable and repeated terms (same variable, same
// coefficient); nothing is summed.
void removeDuplicateMonomes(VorpexLinearExpression& expression);
// Multiplies every non-zero coefficient by 1 + u, u uniform in
// [-deviationRatio, deviationRatio] from the generator state seed.
void mutateObjective(VorpexObjective& objective, double deviationRatio, unsigned int& seed);

}  // namespace VORPEX
