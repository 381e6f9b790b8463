/*
 * Builds constraints from term lists, finds model objects by name, and edits the terms of
 * expressions and objectives. The lookup is an open-addressing hash table: add grows it when
 * needed and fills it, while get and getVariable read it through the same probe routine, find.
 * Short ASCII keys sit in the slot itself, others in one shared character buffer. The table stores
 * bare object pointers and the key as it was at add time, so objects must outlive it and a later
 * rename is not noticed.
 */
#include "vorpex/vorpex_dictionary.h"

#include <set>
#include <string>

#include "core_common/CoreRandom.h"

namespace VORPEX {

// Terms with a zero coefficient or no variable are left out, so the constraint can have fewer
// terms than the spec, even none. A NaN coefficient passes the test, as NaN != 0.0 is true.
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

std::uint64_t VorpexObjectDictionary::hashOf(const CORE::CoreChar* text, std::size_t length) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the characters
  for (std::size_t i = 0; i < length; ++i) h = (h ^ std::uint64_t(std::uint32_t(text[i]))) * 0x100000001b3ull;
  return h;
}

// Puts up to 8 characters with codes 1 to 127 into one word, first character lowest: "ab" becomes
// 0x6261. On false, word may be partly filled and must not be used.
bool VorpexObjectDictionary::pack(const CORE::CoreChar* text, std::size_t length, std::uint64_t& word) {
  if (length > 8) return false;
  word = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] <= 0 || text[i] >= 128) return false;
    word |= std::uint64_t(text[i]) << (8 * i);
  }
  return true;
}

// Returns the slot holding the key or the empty slot where it belongs. The table must not be empty
// and needs at least one free slot, or the probe would not end for an absent key; the masking
// needs a power-of-two size.
std::size_t VorpexObjectDictionary::find(const CORE::CoreChar* text, std::size_t length, std::uint64_t hash) const {
  std::uint64_t word = 0;
  const bool inlined = pack(text, length, word);
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t i = home(hash);; i = (i + 1) & mask) {
    const Slot& s = m_slots[i];
    if (!s.object) return i;
    // Equal texts pack alike, so a differing inline flag already proves a different key. These
    // cheap tests come before the character comparison.
    if (s.hash != hash || s.length != length || ((s.flags & kInlined) != 0) != inlined) continue;
    if (inlined ? s.key == word : std::char_traits<CORE::CoreChar>::compare(m_keys.data() + s.key, text, length) == 0)
      return i;
  }
}

void VorpexObjectDictionary::grow() {
  // After the swap old holds the previous slots and m_slots the new empty ones, 64 at first and
  // then double.
  std::vector<Slot> old(m_slots.empty() ? 64 : 2 * m_slots.size());
  old.swap(m_slots);
  m_shift = 64;
  // Ends at 64 minus the base-2 logarithm of the slot count, 58 for 64 slots. It must be set
  // before home() is used below.
  for (std::size_t n = m_slots.size(); n > 1; n >>= 1) --m_shift;
  const std::size_t mask = m_slots.size() - 1;
  for (const Slot& s : old) {
    if (!s.object) continue;
    // The stored hash is enough to place an entry again; keys are already distinct, and offsets
    // into m_keys stay valid.
    std::size_t i = home(s.hash);
    while (m_slots[i].object) i = (i + 1) & mask;
    m_slots[i] = s;
  }
}

// The first object under a key keeps it; later ones are silently ignored. Unnamed objects are
// entered under their generated id name. Growth must come before find, since it moves every slot:
// 64 slots take 44 keys, and the next add doubles them.
void VorpexObjectDictionary::add(VorpexObject& object) {
  const CoreString generated = object.getName().empty() ? GenerateIdName(object) : CoreString();
  const CoreString& key = generated.empty() ? object.getName() : generated;
  // At most 7 of 10 slots taken: probe runs stay short.
  if (10 * (m_count + 1) > 7 * m_slots.size()) grow();
  const std::uint64_t hash = hashOf(key.data(), key.size());
  Slot& s = m_slots[find(key.data(), key.size(), hash)];
  if (s.object) return;
  s.hash = hash;
  s.object = &object;
  s.length = static_cast<std::uint32_t>(key.size());
  std::uint64_t word = 0;
  s.flags =
      (pack(key.data(), key.size(), word) ? kInlined : 0) | (dynamic_cast<VorpexVariable*>(&object) ? kVariable : 0);
  if (s.flags & kInlined) {
    s.key = word;
  } else {
    // The offset is taken before the characters are appended, so it marks where this key starts.
    s.key = m_keys.size();
    m_keys.insert(m_keys.end(), key.begin(), key.end());
  }
  ++m_count;
}

// The order decides name clashes: the objective wins over variables, and variables over
// constraints.
void VorpexObjectDictionary::add(const VorpexModel& model) {
  if (VorpexObjective* o = model.getObjective()) add(*o);
  for (auto it = model.variables(); it.ok(); ++it) add(*it);
  for (auto it = model.constraints(); it.ok(); ++it) add(*it);
}

VorpexObject* VorpexObjectDictionary::get(const CoreString& name) const {
  if (m_slots.empty()) return nullptr;
  return m_slots[find(name.data(), name.size(), hashOf(name.data(), name.size()))].object;
}

// Null with other false means the name is unknown; null with other true means it belongs to an
// object that is not a variable. The static_cast relies on kVariable, set in add by a
// dynamic_cast.
VorpexVariable* VorpexObjectDictionary::getVariable(const CoreString& name, bool& other) const {
  other = false;
  if (m_slots.empty()) return nullptr;
  const Slot& s = m_slots[find(name.data(), name.size(), hashOf(name.data(), name.size()))];
  if (!s.object) return nullptr;
  if (s.flags & kVariable) return static_cast<VorpexVariable*>(s.object);
  other = true;
  return nullptr;
}

void VorpexObjectDictionary::clear() {
  // The slot count is kept, so m_shift still fits it and refilling needs no growth up to the same
  // load.
  m_slots.assign(m_slots.size(), Slot());
  m_keys.clear();
  m_count = 0;
}

// Drops terms without variable and exact repeats of a variable and coefficient pair, without
// summing: 2x + 2x + 3x becomes 2x + 3x. NaN must stay out of the set, whose ordering it would
// break.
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

// Scales each nonzero coefficient by its own random factor around 1: with ratio 0.1, a 10 lands
// between 9 and 11. Skipped terms draw no random number. Changes are collected first, so the terms
// are not altered while the loop walks them.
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
