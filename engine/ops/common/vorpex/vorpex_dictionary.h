// Model toolkit: constraints from value descriptions, generated names of
// unnamed objects, a name-to-object dictionary for readers, removal of
// duplicate terms and a random perturbation of the objective.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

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
  // Under the object's name, or its id name when it has none; the first
  // object entered under a key keeps it.
  void add(VorpexObject& object);
  // The objective, the variables, then the constraints (inactive ones too).
  void add(const VorpexModel& model);
  VorpexObject* get(const CoreString& name) const;
  // The variable under the name; null when there is none or when the object
  // under it is not a variable (then `other` is set). The object itself is
  // not read.
  VorpexVariable* getVariable(const CoreString& name, bool& other) const;
  void clear();

private:
  // Readers look a name up per term of a file, at random among many names:
  // the keys sit in one open-addressed array (linear probing) of 32-byte
  // slots, a key of at most 8 ASCII characters in its slot, a longer one in a
  // second array of the keys' texts. A look-up of a short name reads one slot
  // (whether the object is a variable is kept beside it).
  struct alignas(32) Slot {
    std::uint64_t hash = 0;
    VorpexObject* object = nullptr;  // none: the slot is free
    std::uint32_t length = 0;
    std::uint32_t flags = 0;  // kInlined: `key` holds the characters, else the key's place in m_keys
    std::uint64_t key = 0;
  };
  static constexpr std::uint32_t kInlined = 1, kVariable = 2;
  static std::uint64_t hashOf(const CORE::CoreChar* text, std::size_t length);
  // The characters of a key of at most 8 ASCII characters as one word.
  static bool pack(const CORE::CoreChar* text, std::size_t length, std::uint64_t& word);
  std::size_t home(std::uint64_t hash) const { return std::size_t((hash * 0x9E3779B97F4A7C15ull) >> m_shift); }
  // The slot holding the key, or the free slot where it goes.
  std::size_t find(const CORE::CoreChar* text, std::size_t length, std::uint64_t hash) const;
  void grow();

  std::vector<Slot> m_slots;
  std::vector<CORE::CoreChar> m_keys;
  std::size_t m_count = 0;
  unsigned m_shift = 64;
};

// Drops terms without a variable and repeated terms (same variable, same
// coefficient); nothing is summed.
void removeDuplicateMonomes(VorpexLinearExpression& expression);
// Multiplies every non-zero coefficient by 1 + u, u uniform in
// [-deviationRatio, deviationRatio] from the generator state seed.
void mutateObjective(VorpexObjective& objective, double deviationRatio, unsigned int& seed);

}  // namespace VORPEX
