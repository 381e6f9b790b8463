// The optimization model: variables, linear constraints, at most one linear
// objective, their linear terms, and the container that creates, numbers and
// deletes them.
#pragma once

#include <cfloat>
#include <cstddef>
#include <map>
#include <new>
#include <ostream>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreIterator.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace VORPEX {

using CORE::CoreDouble;
using CORE::CoreInt;
using CORE::CoreSizeType;
using CORE::CoreString;

// Infinity of a bound: two units in the last place below the largest double.
inline constexpr double VORPEX_INFINITY = 1.7976931348623153e308;
// A value not yet known (objective value and bound before a solve).
inline constexpr double VORPEX_UNKNOWN = DBL_MAX;

inline bool isFiniteValue(double v) { return v > -DBL_MAX && v < VORPEX_INFINITY; }

// The solvers count a magnitude of 1e20 and more as infinite (SCIP's default
// "numerics/infinity"). A coefficient that large is no number they can take,
// nor is a lower bound or left side of 1e20 or more, or an upper bound or
// right side of -1e20 or less: it would leave no finite value. Upper bounds
// and right sides of 1e20 and more (lower ones of -1e20 and less) are
// unbounded sides to them. NaN passes none of the three.
inline constexpr double VORPEX_SOLVER_INFINITY = 1e20;
inline bool isSolverCoefficient(double k) { return k > -VORPEX_SOLVER_INFINITY && k < VORPEX_SOLVER_INFINITY; }
inline bool isSolverLowerSide(double v) { return v < VORPEX_SOLVER_INFINITY; }
inline bool isSolverUpperSide(double v) { return v > -VORPEX_SOLVER_INFINITY; }

class VorpexModel;
class VorpexVariable;
class VorpexIndicatorCondition {};
template <class Real, class Companion>
class VorpexPairedObject;

class VorpexObject {
public:
  CORE_MEMMGR_OPERATORS
  static void* operator new[](std::size_t size) { return ::CORE::CoreMemoryManager::getMemMgr()->occupy(size); }
  static void operator delete[](void* p, std::size_t size) { ::CORE::CoreMemoryManager::getMemMgr()->freeMem(p, size); }
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}

  virtual ~VorpexObject();
  virtual CoreString getClassName() const = 0;

  const CoreString& getName() const { return m_name ? m_name->text : emptyName(); }
  void setName(const CoreString& name);
  CoreSizeType getId() const { return m_id; }
  VorpexModel& getModel() const { return m_model; }

protected:
  VorpexObject(VorpexModel& model, const CoreString& name);

private:
  VorpexObject(const VorpexObject&);
  VorpexObject& operator=(const VorpexObject&);
  static const CoreString& emptyName();
  struct StoredName {
    CORE_MEMMGR_OPERATORS
    CoreString text;
  };

  // The name lives out of line and only when there is one: large models are
  // mostly built without names, and every byte of an object is written once
  // per object.
  StoredName* m_name = nullptr;
  CoreSizeType m_id;
  VorpexModel& m_model;
};

std::wostream& operator<<(std::wostream& os, const VorpexObject& object);

class VorpexVariable : public VorpexObject {
  friend class VorpexModel;

public:
  enum DomainType : int { Continuous = 0, Binary = 1, Integer = 2, SemiContinuous = 3, SemiInteger = 4 };

  CoreString getClassName() const override { return L"VorpexVariable"; }
  DomainType getDomainType() const { return m_domainType; }
  void setDomainType(DomainType t) { m_domainType = t; }
  double getLowerBnd() const { return m_lowerBound; }
  void setLowerBnd(double v) { m_lowerBound = v; }
  double getUpperBnd() const { return m_upperBound; }
  void setUpperBnd(double v) { m_upperBound = v; }
  double getPrimalValue() const { return m_primalValue; }
  void setPrimalValue(double v) { m_primalValue = v; }
  double getRCValue() const { return m_reducedCostValue; }
  void setRCValue(double v) { m_reducedCostValue = v; }
  bool isActive() const { return m_isActive; }
  void isActive(bool a) { m_isActive = a; }

protected:
  VorpexVariable(VorpexModel& model, DomainType type, double lb, double ub, const CoreString& name);
  ~VorpexVariable() override = default;

private:
  bool m_isActive = true;
  DomainType m_domainType;
  double m_lowerBound;
  double m_upperBound;
  double m_primalValue = 0.0;
  double m_reducedCostValue = 0.0;
};

using VorpexVariableVector = std::vector<VorpexVariable*>;
using CoreDoubleVector = std::vector<double>;

struct VorpexMonom {
  VorpexMonom() = default;
  VorpexMonom(double c, VorpexVariable& v) : coefficient(c), pVar(&v) {}
  double coefficient = 0.0;
  VorpexVariable* pVar = nullptr;
};
// The terms come from the engine memory manager like the objects holding them.
using VorpexMonomVector = std::vector<VorpexMonom, CORE::CoreAllocator<VorpexMonom>>;

class VorpexLinearExpression : public VorpexObject {
public:
  // A row built term by term starts with room for four terms.
  void addMonom(double coefficient, VorpexVariable& var) {
    if (m_monoms.capacity() == 0) m_monoms.reserve(4);
    m_monoms.emplace_back(coefficient, var);
  }
  void addMonom(VorpexVariable& var) { addMonom(1.0, var); }
  // Appends the term when the row has room for it without growing (nothing
  // can fail then); false, and nothing appended, when it has none.
  bool addMonomInPlace(double coefficient, VorpexVariable& var) noexcept {
    if (m_monoms.size() == m_monoms.capacity()) return false;
    m_monoms.emplace_back(coefficient, var);
    return true;
  }
  void add(const VorpexMonom& m) { m_monoms.push_back(m); }
  void removeMonomes() { m_monoms.clear(); }
  void removeMonomes(const VorpexVariable& var);
  void removeMonomes(const VorpexVariableVector& vars);
  CoreSizeType getNbOfMonoms() const { return m_monoms.size(); }
  const VorpexMonomVector& getMonoms() const { return m_monoms; }
  // The terms in insertion order (the expression must outlive the iterator).
  using MonomIterator = CORE::STL2CoreIteratorAdaptor<VorpexMonomVector>;
  operator MonomIterator() const { return MonomIterator(m_monoms); }
  void changeCoefficients(const VorpexMonomVector& monoms);
  void changeCoefficients(const VorpexVariableVector& vars, const CoreDoubleVector& coefficients);

protected:
  VorpexLinearExpression(VorpexModel& model, CoreSizeType nbTerms, const CoreString& name);
  ~VorpexLinearExpression() override = default;

private:
  void applyCoefficients(const std::map<VorpexVariable*, double>& wanted);
  VorpexMonomVector m_monoms;
};

class VorpexLinearConstraint : public VorpexLinearExpression {
  friend class VorpexModel;
  friend struct VorpexIndicatorConditionAccess;

public:
  enum Sense : int { leq = 0, geq = 1, equal = 2 };

  // The attached indicator conditions in insertion order, each yielded as the
  // condition itself (the constraint must outlive the iterator).
  class IndicatorConditionIterator {
  public:
    explicit IndicatorConditionIterator(const std::vector<VorpexIndicatorCondition*>& list) : m_list(&list) {}
    bool ok() const { return m_pos < m_list->size(); }
    void operator++() {
      if (ok()) ++m_pos;
    }
    VorpexIndicatorCondition& operator*() const { return *(*m_list)[m_pos]; }
    void reset() { m_pos = 0; }

  private:
    const std::vector<VorpexIndicatorCondition*>* m_list;
    std::size_t m_pos = 0;
  };

  CoreString getClassName() const override { return L"VorpexLinearConstraint"; }
  Sense getSense() const { return m_sense; }
  void setSense(Sense s) { m_sense = s; }
  double getRhs() const { return m_rhs; }
  void setRhs(double v) { m_rhs = v; }
  double getDualValue() const { return m_dualValue; }
  void setDualValue(double v) { m_dualValue = v; }
  double getSlackValue() const { return m_slackValue; }
  void setSlackValue(double v) { m_slackValue = v; }
  bool isActive() const { return m_isActive; }
  void isActive(bool a) { m_isActive = a; }
  CoreSizeType getNbOfIndicatorConditions() const { return conditions().size(); }
  bool has(const VorpexIndicatorCondition& c) const;
  using VorpexLinearExpression::add;  // terms; conditions attach through the private overload
  operator IndicatorConditionIterator() const { return IndicatorConditionIterator(conditions()); }

protected:
  VorpexLinearConstraint(VorpexModel& model, CoreSizeType nbTerms, Sense sense, double rhs, const CoreString& name);
  ~VorpexLinearConstraint() override;

private:
  using ConditionList = std::vector<VorpexIndicatorCondition*>;
  struct StoredConditions {
    CORE_MEMMGR_OPERATORS
    ConditionList list;
  };
  // Attaching appends (the same condition may be attached twice); removing
  // drops the first attachment and keeps the order of the others, and ignores
  // a condition that is not attached.
  void add(VorpexIndicatorCondition& c);
  void remove(VorpexIndicatorCondition& c);
  const ConditionList& conditions() const;

  Sense m_sense;
  bool m_isActive = true;
  double m_rhs;
  double m_dualValue = 0.0;
  double m_slackValue = 0.0;
  // The attached conditions, made on the first attachment (most constraints
  // have none).
  StoredConditions* m_indicatorConditions = nullptr;
};

class VorpexObjective : public VorpexLinearExpression {
  friend class VorpexModel;

public:
  enum Sense : int { Maximize = 0, Minimize = 1 };

  CoreString getClassName() const override { return L"VorpexObjective"; }
  Sense getSense() const { return m_sense; }
  void setSense(Sense s) { m_sense = s; }
  double getValue() const { return m_value; }
  void setValue(double v) { m_value = v; }
  double getBound() const { return m_bound; }
  void setBound(double v) { m_bound = v; }

protected:
  VorpexObjective(VorpexModel& model, Sense sense, const CoreString& name);
  ~VorpexObjective() override = default;

private:
  Sense m_sense;
  double m_value = VORPEX_UNKNOWN;
  double m_bound = VORPEX_UNKNOWN;
};

// Table indexed by object id.
template <class T>
class VorpexObjectMap {
public:
  T& operator[](const VorpexObject& o) {
    if (o.getId() >= m_mapping.size()) m_mapping.resize(o.getId() + 1);
    return m_mapping[o.getId()];
  }
  const T& operator[](const VorpexObject& o) const {
    if (o.getId() >= m_mapping.size()) m_mapping.resize(o.getId() + 1);
    return m_mapping[o.getId()];
  }
  void reserve(CoreSizeType n) {
    if (m_mapping.size() < n) m_mapping.resize(n);
  }
  void clear() { m_mapping.clear(); }

private:
  mutable std::vector<T> m_mapping;
};

class VorpexModel {
public:
  CORE_MEMMGR_OPERATORS

  enum ObjectType : int { OBJ_VARIABLE = 0, OBJ_LINCSTR = 1, OBJ_OBJECTIVE = 2 };
  struct ModelObject {
    CORE_MEMMGR_OPERATORS
    VorpexObject& vorpexObject;
    ObjectType type;
    CoreSizeType position;
  };

  // Iterator over the objects of one type.
  template <class T>
  class ObjectIterator {
  public:
    ObjectIterator(const std::vector<ModelObject*>* list) : m_list(list) {}
    bool ok() const { return m_list && m_pos < m_list->size(); }
    T& operator*() const { return static_cast<T&>((*m_list)[m_pos]->vorpexObject); }
    T* operator->() const { return &**this; }
    ObjectIterator& operator++() {
      ++m_pos;
      return *this;
    }

  private:
    const std::vector<ModelObject*>* m_list;
    CoreSizeType m_pos = 0;
  };
  using VariableIterator = ObjectIterator<VorpexVariable>;
  using LinearConstraintIterator = ObjectIterator<VorpexLinearConstraint>;
  using ObjectiveIterator = ObjectIterator<VorpexObjective>;

  template <class Base>
  class ActiveIterator {
  public:
    ActiveIterator(Base it) : m_it(it) { seekNext(); }
    bool ok() const { return m_it.ok(); }
    auto& operator*() const { return *m_it; }
    auto* operator->() const { return &*m_it; }
    ActiveIterator& operator++() {
      ++m_it;
      seekNext();
      return *this;
    }

  private:
    void seekNext() {
      while (m_it.ok() && !(*m_it).isActive()) ++m_it;
    }
    Base m_it;
  };
  using ActiveVariableIterator = ActiveIterator<VariableIterator>;
  using ActiveLinearConstraintIterator = ActiveIterator<LinearConstraintIterator>;

  explicit VorpexModel(const CoreString& name);
  ~VorpexModel();

  const CoreString& getName() const { return m_name; }
  void setName(const CoreString& n) { m_name = n; }
  CoreSizeType getMaxId() const { return m_maxId; }
  bool isRelaxed() const { return m_isRelaxed; }
  void relax() { m_isRelaxed = true; }
  void unrelax() { m_isRelaxed = false; }
  double getFeasibilityTolerance() const { return m_feasibilityTolerance; }
  void setFeasibilityTolerance(double v) { m_feasibilityTolerance = v; }
  double getIntegralityTolerance() const { return m_integralityTolerance; }
  void setIntegralityTolerance(double v) { m_integralityTolerance = v; }
  double getOptimalityTolerance() const { return m_optimalityTolerance; }
  void setOptimalityTolerance(double v) { m_optimalityTolerance = v; }

  VorpexVariable* createVariable(VorpexVariable::DomainType type, double lb, double ub, const CoreString& name);
  VorpexVariable* createVariable(VorpexVariable::DomainType type, double lb, const CoreString& name);
  VorpexVariable* createVariable(VorpexVariable::DomainType type, const CoreString& name);
  CoreSizeType getNbOfVariables() const { return listOf(OBJ_VARIABLE).size(); }

  VorpexLinearConstraint* createLinearConstraint(CoreInt nbNonZeros, VorpexLinearConstraint::Sense sense, double rhs,
                                                 const CoreString& name);
  CoreSizeType getNbOfLinearConstraints() const { return listOf(OBJ_LINCSTR).size(); }

  VorpexObjective* createObjective(VorpexObjective::Sense sense, const CoreString& name);
  VorpexObjective* getObjective() const;

  // Creates a variable (Real = VorpexVariable) or a linear constraint (Real =
  // VorpexLinearConstraint) together with a companion object of the caller in
  // the same block (see VorpexPairedObject): the engine object is constructed
  // as Real(model, realArgs...), then make(where, engineObject) constructs the
  // companion at where and answers it. Registered like createVariable and
  // createLinearConstraint register theirs.
  template <class Real, class Companion, class Make, class... RealArgs>
  VorpexPairedObject<Real, Companion>* createPaired(Make&& make, RealArgs&&... realArgs);

  operator VariableIterator() const { return VariableIterator(&listOf(OBJ_VARIABLE)); }
  operator LinearConstraintIterator() const { return LinearConstraintIterator(&listOf(OBJ_LINCSTR)); }
  operator ObjectiveIterator() const { return ObjectiveIterator(&listOf(OBJ_OBJECTIVE)); }
  VariableIterator variables() const { return *this; }
  LinearConstraintIterator constraints() const { return *this; }
  ActiveVariableIterator activeVariables() const { return ActiveVariableIterator(variables()); }
  ActiveLinearConstraintIterator activeConstraints() const { return ActiveLinearConstraintIterator(constraints()); }

  VorpexObject* get(CoreSizeType id) const;
  void destroy(VorpexObject& object);
  void clear();

  // Called by the object constructor.
  CoreSizeType createId() { return ++m_maxId; }

private:
  VorpexModel(const VorpexModel&);
  VorpexModel& operator=(const VorpexModel&);

  const std::vector<ModelObject*>& listOf(ObjectType t) const;
  template <class T>
  T* registerObject(T* object, ObjectType type);
  // Registers a constructed object; on failure deletes it and rethrows.
  void registerRecord(VorpexObject& object, ObjectType type);
  [[gnu::noinline]] void registerRecordGrowing(VorpexObject& object, ObjectType type);
  void remove(ModelObject& record);
  // Records are taken from chunks of the model's own and go back to a free
  // list: one memory-manager call per object fewer, and no size-class
  // rounding of each record.
  ModelObject* newRecord(VorpexObject& object, ObjectType type);
  void freeRecord(ModelObject* record) noexcept;
  void freeRecordChunks() noexcept;

  CoreString m_name;
  bool m_isRelaxed = false;
  CoreSizeType m_maxId = 0;
  std::map<ObjectType, std::vector<ModelObject*>> m_objects;
  // The three lists of m_objects, made with the model and kept for its life
  // (clear empties them): a creation reaches its list without a map look-up.
  std::vector<ModelObject*>* m_lists[3];
  std::vector<ModelObject*> m_id2Object;
  double m_feasibilityTolerance = 1e-6;
  double m_integralityTolerance = 1e-6;
  double m_optimalityTolerance = 1e-6;

  struct FreeRecord {
    FreeRecord* next;
  };
  union RecordSlot {
    FreeRecord free;
    alignas(ModelObject) unsigned char bytes[sizeof(ModelObject)];
  };
  static constexpr CoreSizeType kRecordsPerChunk = 4096;
  std::vector<RecordSlot*> m_recordChunks;
  // The slots of the newest chunk not handed out yet.
  RecordSlot* m_chunkNext = nullptr;
  RecordSlot* m_chunkEnd = nullptr;
  FreeRecord* m_freeRecords = nullptr;
};

// A model variable or linear constraint with a companion object of the caller
// (the C interface's wrapper) in the same memory-manager block, right behind
// it. The companion's address alone leads to the engine object, without a
// memory read: on large models a read of a separately allocated wrapper per
// term is a cache miss. The engine model owns the block: destroying the engine
// object ends the companion too. Created by VorpexModel::createPaired.
template <class Real, class Companion>
class VorpexPairedObject final : public Real {
  friend class VorpexModel;

public:
  static void* operator new(std::size_t) { return ::CORE::CoreMemoryManager::get().occupy(blockSize()); }
  static void operator delete(void* p, std::size_t) { ::CORE::CoreMemoryManager::release(p, blockSize()); }

  Companion& companion() { return *std::launder(reinterpret_cast<Companion*>(companionSpace())); }
  // The engine object of a companion made by createPaired.
  static Real& ofCompanion(Companion& c) {
    return *std::launder(reinterpret_cast<VorpexPairedObject*>(reinterpret_cast<char*>(&c) - companionOffset()));
  }

private:
  template <class Make, class... RealArgs>
  VorpexPairedObject(VorpexModel& model, Make& make, RealArgs&&... realArgs)
      : Real(model, std::forward<RealArgs>(realArgs)...) {
    make(companionSpace(), static_cast<Real*>(this));
  }
  ~VorpexPairedObject() override { companion().~Companion(); }

  static constexpr std::size_t companionOffset() {
    return (sizeof(VorpexPairedObject) + alignof(Companion) - 1) / alignof(Companion) * alignof(Companion);
  }
  static constexpr std::size_t blockSize() { return companionOffset() + sizeof(Companion); }
  void* companionSpace() { return reinterpret_cast<char*>(this) + companionOffset(); }
};

// The constructors of the objects are inline: a model build creates millions
// of them, and the creation calls get one straight path.
inline VorpexObject::VorpexObject(VorpexModel& model, const CoreString& name)
    : m_name(name.empty() ? nullptr : new StoredName{name}), m_id(model.createId()), m_model(model) {}

inline VorpexVariable::VorpexVariable(VorpexModel& model, DomainType type, double lb, double ub, const CoreString& name)
    : VorpexObject(model, name), m_domainType(type), m_lowerBound(lb), m_upperBound(ub) {}

inline VorpexLinearExpression::VorpexLinearExpression(VorpexModel& model, CoreSizeType nbTerms, const CoreString& name)
    : VorpexObject(model, name) {
  if (nbTerms > m_monoms.max_size()) throw std::length_error("vector::reserve");
  m_monoms.reserve(nbTerms);
}

inline VorpexLinearConstraint::VorpexLinearConstraint(VorpexModel& model, CoreSizeType nbTerms, Sense sense, double rhs,
                                                      const CoreString& name)
    : VorpexLinearExpression(model, nbTerms, name), m_sense(sense), m_rhs(rhs) {}

[[gnu::always_inline]] inline void VorpexModel::registerRecord(VorpexObject& object, ObjectType type) {
  // The common case of a build: no freed records, room in the newest chunk of
  // records, in the type's list and in the id table, and the id next in line.
  // Nothing can fail then; the general path handles the rest.
  std::vector<ModelObject*>& list = *m_lists[type];
  const CoreSizeType id = object.getId();
  if (!m_freeRecords && m_chunkNext != m_chunkEnd && list.size() < list.capacity() && id == m_id2Object.size() &&
      id < m_id2Object.capacity()) {
    ModelObject* record = ::new (static_cast<void*>(m_chunkNext++)) ModelObject{object, type, list.size()};
    list.push_back(record);
    m_id2Object.push_back(record);
    return;
  }
  registerRecordGrowing(object, type);
}

template <class Real, class Companion, class Make, class... RealArgs>
[[gnu::always_inline]] inline VorpexPairedObject<Real, Companion>* VorpexModel::createPaired(Make&& make,
                                                                                             RealArgs&&... realArgs) {
  static_assert(std::is_same_v<Real, VorpexVariable> || std::is_same_v<Real, VorpexLinearConstraint>,
                "a variable or a linear constraint");
  static_assert(alignof(Real) <= 8 && alignof(Companion) <= 8, "memory-manager blocks are aligned to 8 bytes");
  constexpr ObjectType type = std::is_same_v<Real, VorpexVariable> ? OBJ_VARIABLE : OBJ_LINCSTR;
  auto* object = new VorpexPairedObject<Real, Companion>(*this, make, std::forward<RealArgs>(realArgs)...);
  registerRecord(*object, type);
  return object;
}

}  // namespace VORPEX
