/*
 * Keeps each evaluation in one block of eight-byte entries, with the single values in front and
 * the sums per priority behind them. The structure supplies the block's size, the type and weight
 * of each value and the fillers that produce it. computeSums folds the values into the sums, and
 * the comparators look at those sums alone. A structure has to be closed before evaluations are
 * built from it, because the last priority fixes the number of sums.
 */
#include "core_combinatorial/CoreCriterion.h"

#include <cwchar>

#include "core_common/CoreException.h"

namespace COREHelpers {

// Every filler is deleted here, so one filler object must not serve two criteria or be deleted by
// the caller.
CoreCriterionStructure::~CoreCriterionStructure() {
  delete m_defaultFiller;
  for (CriterionDescription& d : m_descs) delete d.filler;
}

CriterionIndex CoreCriterionStructure::addCriterion(const CoreChar* name, CoreCriterionPrioType prio,
                                                    CriterionTypes type, Weight w, CoreSingleCriterionFiller* filler) {
  m_descs.emplace_back(name, prio, type, w, filler);
  return m_descs.size() - 1;
}

CriterionIndex CoreCriterionStructure::addCriterion(const CriterionDescription& desc) {
  // The copy shares the filler pointer with desc, and the structure now owns it.
  m_descs.push_back(desc);
  return m_descs.size() - 1;
}

// Priorities need not be contiguous: with 0 and 2 in use the last is 2, and priority 1 gets a sum
// that stays 0.
void CoreCriterionStructure::close() {
  m_lastPrio = 0;
  for (const CriterionDescription& d : m_descs)
    if (d.prio > m_lastPrio) m_lastPrio = d.prio;
  m_closed = true;
}

CriterionIndex CoreCriterionStructure::getIndexOf(const CoreChar* name) const {
  if (!name) return CORE::CORESIZETYPE_UNDEFINED;
  for (std::size_t i = 0; i < m_descs.size(); ++i)
    if (m_descs[i].name == name) return i;
  return CORE::CORESIZETYPE_UNDEFINED;
}

namespace CriterionDetail {
CoreSizeType blockEntries(const CoreCriterionStructure& s) {
  const CoreSizeType n = s.getNrOfSingleCriterion();
  const CoreSizeType last = s.getLastPrio();
  // (n + last + 1) entries of 8 bytes must be addressable.
  constexpr CoreSizeType kMaxEntries = CORE::CORESIZETYPE_MAX / 8 / 2;
  // The first test guarantees that kMaxEntries - last cannot wrap. For three criteria and last
  // priority 1 the result is 5: entries 0 to 2 are values, 3 and 4 sums.
  if (last >= kMaxEntries || n >= kMaxEntries - last) throw CORE::CoreException(L"size overflow in CoreCriterion!");
  return n + last + 1;
}
}  // namespace CriterionDetail

CoreCriterion::CoreCriterion(const CoreCriterionStructure& structure)
    : m_struct(&structure),
      m_nValues(structure.getNrOfSingleCriterion()),
      m_block(std::size_t(CriterionDetail::blockEntries(structure))) {
  // The explicit double selects the double assignment; a plain 0 would be ambiguous between the
  // integer and double overloads.
  for (CoreSizeType p = m_nValues; p < m_block.size(); ++p) m_block[p] = CoreDoubleCriterionType(0);
}

CoreCriterion& CoreCriterion::operator=(const CoreCriterion& other) {
  // m_struct and m_nValues stay as they are, so the copied block only fits if both sides share a
  // structure.
  if (this != &other) m_block = other.m_block;
  return *this;
}

void CoreCriterion::clear() {
  for (CoreSizeType p = m_nValues; p < m_block.size(); ++p) m_block[p] = CoreDoubleCriterionType(0);
}

void CoreCriterion::fill(const void* global, const void* ind) {
  // Running first lets a single filler overwrite what the default filler stored. The arguments
  // swap places here, and since both are const void* the compiler would not notice a mix-up.
  if (CoreDefaultCriterionFiller* f = m_struct->getDefaultFiller()) f->fill(*this, ind, global);
  for (CriterionIndex i = 0; i < m_nValues; ++i)
    if (CoreSingleCriterionFiller* f = m_struct->getDescription(i).filler) f->fill(m_block[i], ind, global);
}

// Adds to the existing sums, so calling it twice without clear counts everything double. An
// integer 3 with weight 2 and a double 0.5 with weight 4, both at priority 0, give 6 + 2 = 8.
void CoreCriterion::computeSums() {
  for (CriterionIndex i = 0; i < m_nValues; ++i) {
    const auto& d = m_struct->getDescription(i);
    const CoreDouble v =
        d.type == DoubleCriterion ? m_block[i].getDouble() : static_cast<CoreDouble>(m_block[i].getInt());
    CriterionValue& sum = m_block[m_nValues + d.prio];
    sum = sum.getDouble() + v * d.weight;
  }
}

bool CoreCriterion::operator==(const CoreCriterion& other) const {
  if (this == &other) return true;
  // Bytes are compared, not numbers, so 0.0 and -0.0 count as different.
  return m_block.size() == other.m_block.size() &&
         std::memcmp(m_block.data(), other.m_block.data(), m_block.size() * sizeof(CriterionValue)) == 0;
}

std::wostream& operator<<(std::wostream& os, const CoreCriterion& c) {
  const CoreCriterionStructure& s = c.getCriterionStructure();
  for (CoreCriterionPrioType p = 0; p <= s.getLastPrio(); ++p) {
    os << L"\nPrio " << p << L": " << c.getSum(p);
    for (CriterionIndex i = 0; i < s.getNrOfSingleCriterion(); ++i) {
      const auto& d = s.getDescription(i);
      if (d.prio != p) continue;
      os << L"  " << d.name.c_str() << L": ";
      if (d.type == DoubleCriterion)
        os << c.getDouble(i);
      else
        os << c.getInt(i);
    }
  }
  return os;
}

bool CompareHierachical::operator()(const CoreCriterion& a, const CoreCriterion& b) const {
  const CoreCriterionPrioType last = a.getCriterionStructure().getLastPrio();
  for (CoreCriterionPrioType p = 0; p <= last; ++p) {
    const CoreDouble x = a.getSum(p), y = b.getSum(p);
    if (!(x == y)) return x < y;
  }
  return false;
}

// With epsilon 0.1 and a sum of 100 for a, 111 for b exceeds 110 and a wins, 105 is a tie that
// passes to the next priority, and 90 loses for a because 100 exceeds 99.
bool CompareHierachical::operator()(const CoreCriterion& a, const CoreCriterion& b, CoreDouble relativeEpsilon) const {
  const CoreDouble f = 1 + relativeEpsilon;
  const CoreCriterionPrioType last = a.getCriterionStructure().getLastPrio();
  for (CoreCriterionPrioType p = 0; p <= last; ++p) {
    const CoreDouble aSum = a.getSum(p), bSum = b.getSum(p);
    if (aSum > 0) {
      if (bSum > f * aSum) return true;
      if (aSum > f * bSum) return false;
    } else {
      // For sums of zero or below, the factor moves to the other side, as scaling a negative
      // number up makes it smaller. With -100 against -90 and epsilon 0.1, -99 exceeds -100 and a
      // wins.
      if (f * bSum > aSum) return true;
      if (f * aSum > bSum) return false;
    }
  }
  return false;
}

}  // namespace COREHelpers
