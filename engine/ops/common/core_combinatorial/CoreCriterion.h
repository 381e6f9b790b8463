// Weighted hierarchical criteria: single criteria with a name, a priority, a
// weight and a value type are described once (CoreCriterionStructure); an
// evaluation (CoreCriterion) holds one value per single criterion and one
// weighted sum per priority; CompareHierachical compares two evaluations
// priority by priority, priority 0 first, the smaller sum being better.
// Values come from caller-supplied fillers.
//
// Usage: add the single criteria, close the structure, then per candidate
// clear, fill, computeSums and compare. The structure must not change while
// evaluations made under it exist.
#pragma once

#include <cstring>
#include <ostream>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace COREHelpers {

using CORE::CoreChar;
using CORE::CoreDouble;
using CORE::CoreSizeType;
using CoreIntCriterionType = CORE::CoreInt64;
using CoreDoubleCriterionType = CORE::CoreDouble;
using CoreCriterionPrioType = CORE::CoreSizeType;
using CriterionIndex = CORE::CoreSizeType;
using Weight = CoreDoubleCriterionType;

enum CriterionTypes { IntCriterion = 0, DoubleCriterion = 1 };

// Eight bytes holding an integer or a double; the structure knows which.
class CriterionValue {
public:
  CriterionValue() { m_intValue = 0; }
  explicit CriterionValue(CriterionTypes t) {
    if (t == DoubleCriterion)
      m_doubleValue = 0.0;
    else
      m_intValue = 0;
  }
  // Copies move the eight bytes, whichever member they hold.
  CriterionValue(const CriterionValue&) = default;
  CriterionValue& operator=(const CriterionValue&) = default;
  CriterionValue& operator=(CoreIntCriterionType v) {
    m_intValue = v;
    return *this;
  }
  CriterionValue& operator=(CoreDoubleCriterionType v) {
    m_doubleValue = v;
    return *this;
  }
  CoreIntCriterionType getInt() const {
    CoreIntCriterionType v;
    std::memcpy(&v, this, sizeof(v));
    return v;
  }
  CoreDoubleCriterionType getDouble() const {
    CoreDoubleCriterionType v;
    std::memcpy(&v, this, sizeof(v));
    return v;
  }
  explicit operator CoreIntCriterionType() const { return getInt(); }
  explicit operator CoreDoubleCriterionType() const { return getDouble(); }

private:
  union {
    CoreIntCriterionType m_intValue;
    CoreDoubleCriterionType m_doubleValue;
  };
};
static_assert(sizeof(CriterionValue) == 8);

class CoreCriterion;

// Fills a whole evaluation; called first by CoreCriterion::fill.
class CoreDefaultCriterionFiller {
public:
  virtual ~CoreDefaultCriterionFiller() = default;
  virtual void fill(CoreCriterion& criterion, const void* ind, const void* global) = 0;
};

// Fills the value of one single criterion.
class CoreSingleCriterionFiller {
public:
  virtual ~CoreSingleCriterionFiller() = default;
  virtual void fill(CriterionValue& value, const void* ind, const void* global) = 0;
};

class CoreCriterionStructure {
public:
  CORE_MEMMGR_OPERATORS

  struct CriterionDescription {
    CriterionDescription() = default;
    CriterionDescription(const CoreChar* n, CoreCriterionPrioType p, CriterionTypes t, Weight w,
                         CoreSingleCriterionFiller* f)
        : name(n ? n : L""), prio(p), weight(w), type(t), filler(f) {}
    void setName(const CoreChar* n) { name = n ? n : L""; }

    CORE::CoreString name;
    CoreCriterionPrioType prio = CORE::CORESIZETYPE_UNDEFINED;
    Weight weight = 1.7976931348623157e308;
    CriterionTypes type = IntCriterion;
    CoreSingleCriterionFiller* filler = nullptr;  // owned by the structure
  };
  using DescVector = std::vector<CriterionDescription, CORE::CoreAllocator<CriterionDescription>>;

  // Takes over the default filler (may be null).
  explicit CoreCriterionStructure(CoreDefaultCriterionFiller* filler = nullptr) : m_defaultFiller(filler) {}
  ~CoreCriterionStructure();
  CoreCriterionStructure(const CoreCriterionStructure&) = delete;
  CoreCriterionStructure& operator=(const CoreCriterionStructure&) = delete;

  // Appends a description (taking over its filler) and returns its index.
  CriterionIndex addCriterion(const CoreChar* name, CoreCriterionPrioType prio, CriterionTypes type, Weight w,
                              CoreSingleCriterionFiller* filler);
  CriterionIndex addCriterion(const CriterionDescription& desc);
  // The largest priority in use becomes the last one (0 without criteria).
  void close();

  // The first description of that exact name; CORESIZETYPE_UNDEFINED if none.
  CriterionIndex getIndexOf(const CoreChar* name) const;
  bool valid() const { return true; }

  const CriterionDescription& getDescription(CriterionIndex i) const { return m_descs[i]; }
  bool isClosed() const { return m_closed; }
  CoreDefaultCriterionFiller* getDefaultFiller() const { return m_defaultFiller; }
  CoreCriterionPrioType getLastPrio() const { return m_lastPrio; }
  CoreSizeType getNrOfSingleCriterion() const { return m_descs.size(); }

private:
  DescVector m_descs;
  bool m_closed = false;
  CoreCriterionPrioType m_lastPrio = 0;
  CoreDefaultCriterionFiller* m_defaultFiller;
};

class CoreCriterion {
public:
  CORE_MEMMGR_OPERATORS

  // Values 0, sums 0. Throws CoreException "size overflow in CoreCriterion!"
  // when the structure's last priority leaves no addressable block.
  explicit CoreCriterion(const CoreCriterionStructure& structure);
  CoreCriterion(const CoreCriterion& other) = default;
  // From an evaluation of the same structure: values and sums.
  CoreCriterion& operator=(const CoreCriterion& other);
  ~CoreCriterion() = default;

  // Every priority's sum to 0; values kept.
  void clear();
  // The default filler, then every single criterion's filler in index order;
  // both receive (ind, global).
  void fill(const void* global, const void* ind);
  // Adds value x weight of every single criterion to its priority's sum.
  void computeSums();
  // clear, fill, computeSums.
  void evaluate(const void* global, const void* ind) {
    clear();
    fill(global, ind);
    computeSums();
  }

  // Same object, or equal values and sums byte for byte.
  bool operator==(const CoreCriterion& other) const;
  bool operator!=(const CoreCriterion& other) const { return !(*this == other); }
  CoreSizeType getMemSize() const { return m_block.size() * sizeof(CriterionValue); }

  CoreDoubleCriterionType getSum(CoreCriterionPrioType p) const { return m_block[m_nValues + p].getDouble(); }
  CriterionValue& get(CriterionIndex i) { return m_block[i]; }
  const CriterionValue& get(CriterionIndex i) const { return m_block[i]; }
  // By name; the name must be one of the structure's.
  CriterionValue& get(const CoreChar* name) { return m_block[m_struct->getIndexOf(name)]; }
  CriterionValue& operator[](CriterionIndex i) { return m_block[i]; }
  CriterionValue& operator()(CriterionIndex i) { return m_block[i]; }
  CoreIntCriterionType getInt(CriterionIndex i) const { return m_block[i].getInt(); }
  CoreDoubleCriterionType getDouble(CriterionIndex i) const { return m_block[i].getDouble(); }
  const CoreCriterionStructure& getCriterionStructure() const { return *m_struct; }

private:
  const CoreCriterionStructure* m_struct;
  CoreSizeType m_nValues;
  // The values, then one sum per priority 0..last.
  std::vector<CriterionValue, CORE::CoreAllocator<CriterionValue>> m_block;
};

// "\nPrio p: sum" per priority, each followed by "  name: value" for the
// single criteria of that priority in index order.
std::wostream& operator<<(std::wostream& os, const CoreCriterion& c);

// True when a is better than b: the first priority whose sums differ
// decides, the smaller sum winning. With a relative epsilon, sums within that
// factor of each other count as equal.
struct CompareHierachical {
  bool operator()(const CoreCriterion& a, const CoreCriterion& b) const;
  bool operator()(const CoreCriterion& a, const CoreCriterion& b, CoreDouble relativeEpsilon) const;
};

}  // namespace COREHelpers
