/*
 * Keeps the objects of an optimisation model and edits the linear expressions among them. Every
 * object registered by registerRecordGrowing gets a small record that stands both in the list of
 * its type and in a table indexed by object id, and the two must always change together. Records
 * live in chunks with a free list, separate from the objects they refer to. Destroying an object
 * takes its record out of both places before object and record are released, while clear drops
 * everything at once.
 */
#include "vorpex/vorpex_model.h"

#include <cmath>
#include <set>
#include <stdexcept>

namespace VORPEX {

// ------------------------------------------------------------------ objects

VorpexObject::~VorpexObject() { delete m_name; }

// One static instance, so the returned reference stays valid after the call.
const CoreString& VorpexObject::emptyName() {
  static const CoreString empty;
  return empty;
}

// A null m_name means "no name", so an empty text frees the storage instead of keeping an empty
// string; existing storage is reused for a new name.
void VorpexObject::setName(const CoreString& name) {
  if (name.empty()) {
    delete m_name;
    m_name = nullptr;
  } else if (m_name) {
    m_name->text = name;
  } else {
    m_name = new StoredName{name};
  }
}

std::wostream& operator<<(std::wostream& os, const VorpexObject& object) {
  os << object.getClassName() << L' ' << object.getName() << L" (id:" << object.getId() << L')';
  return os;
}

// Drops each monomial of the variable, repeated ones included, and keeps the order of the rest.
// The result is built aside and swapped in, so a failed allocation leaves the expression as it
// was.
void VorpexLinearExpression::removeMonomes(const VorpexVariable& var) {
  VorpexMonomVector kept;
  kept.reserve(m_monoms.size());
  for (const VorpexMonom& m : m_monoms)
    if (m.pVar != &var) kept.push_back(m);
  m_monoms.swap(kept);
}

void VorpexLinearExpression::removeMonomes(const VorpexVariableVector& vars) {
  // A set makes the test per monomial logarithmic in the number of variables; duplicates in `vars`
  // do no harm.
  std::set<const VorpexVariable*> drop(vars.begin(), vars.end());
  VorpexMonomVector kept;
  kept.reserve(m_monoms.size());
  for (const VorpexMonom& m : m_monoms)
    if (!drop.count(m.pVar)) kept.push_back(m);
  m_monoms.swap(kept);
}

// Overwrites coefficients in place and appends variables that are not yet there. With 2x + 3y and
// the wanted values x=2, y=5, z=1 the result is 2x + 5y + 1z. A wanted 0 is stored as a
// coefficient of 0; the monomial is not removed.
void VorpexLinearExpression::applyCoefficients(const std::map<VorpexVariable*, double>& wantedIn) {
  std::map<VorpexVariable*, double> wanted = wantedIn;
  // An entry whose coefficient already matches stays in `wanted`. Without this set, x in the
  // example above would be appended a second time.
  std::set<VorpexVariable*> present;
  for (VorpexMonom& m : m_monoms) {
    present.insert(m.pVar);
    auto it = wanted.find(m.pVar);
    if (it == wanted.end()) continue;
    // NaN on either side counts as different.
    if (!(it->second == m.coefficient)) {
      m.coefficient = it->second;
      wanted.erase(it);
    }
  }
  for (const auto& [var, coefficient] : wanted)
    if (!present.count(var)) m_monoms.emplace_back(coefficient, *var);
}

// Monomials without a variable are skipped, and for a repeated variable the last coefficient
// counts.
void VorpexLinearExpression::changeCoefficients(const VorpexMonomVector& monoms) {
  std::map<VorpexVariable*, double> wanted;
  for (const VorpexMonom& m : monoms)
    if (m.pVar) wanted[m.pVar] = m.coefficient;
  applyCoefficients(wanted);
}

// Unlike the overload above, a null variable is an error here. Both checks finish before
// applyCoefficients runs, so a throw leaves the expression unchanged. Surplus coefficients are
// ignored.
void VorpexLinearExpression::changeCoefficients(const VorpexVariableVector& vars,
                                                const CoreDoubleVector& coefficients) {
  if (coefficients.size() < vars.size())
    throw std::invalid_argument("changeCoefficients: fewer coefficients than variables");
  std::map<VorpexVariable*, double> wanted;
  for (std::size_t i = 0; i < vars.size(); ++i) {
    if (!vars[i]) throw std::invalid_argument("changeCoefficients: null variable");
    wanted[vars[i]] = coefficients[i];
  }
  applyCoefficients(wanted);
}

VorpexLinearConstraint::~VorpexLinearConstraint() { delete m_indicatorConditions; }

// Constraints without conditions allocate no list; they share this empty one, so reading never has
// to create storage.
const VorpexLinearConstraint::ConditionList& VorpexLinearConstraint::conditions() const {
  static const ConditionList none;
  return m_indicatorConditions ? m_indicatorConditions->list : none;
}

// Compares addresses: an equal condition held in another object does not count.
bool VorpexLinearConstraint::has(const VorpexIndicatorCondition& c) const {
  for (const VorpexIndicatorCondition* p : conditions())
    if (p == &c) return true;
  return false;
}

// Creates the list on first use and does not look for duplicates; a condition added twice is
// listed twice.
void VorpexLinearConstraint::add(VorpexIndicatorCondition& c) {
  if (!m_indicatorConditions) m_indicatorConditions = new StoredConditions;
  m_indicatorConditions->list.push_back(&c);
}

// Erases the first occurrence only and does nothing if the condition is not listed. An emptied
// list stays allocated.
void VorpexLinearConstraint::remove(VorpexIndicatorCondition& c) {
  if (!m_indicatorConditions) return;
  ConditionList& list = m_indicatorConditions->list;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (*it == &c) {
      list.erase(it);
      return;
    }
}

VorpexObjective::VorpexObjective(VorpexModel& model, Sense sense, const CoreString& name)
    : VorpexLinearExpression(model, 0, name), m_sense(sense) {}

// ------------------------------------------------------------------ model

VorpexModel::VorpexModel(const CoreString& name) : m_name(name) {
  // Registration, removal and listOf all go through m_lists, so its pointers must be set before
  // the first object is created.
  for (ObjectType t : {OBJ_VARIABLE, OBJ_LINCSTR, OBJ_OBJECTIVE}) m_lists[t] = &m_objects[t];
}

VorpexModel::~VorpexModel() { clear(); }

const std::vector<VorpexModel::ModelObject*>& VorpexModel::listOf(ObjectType t) const { return *m_lists[t]; }

// Reuses the most recently freed slot if there is one, otherwise takes the next slot of the
// current chunk, and requests a new chunk only when that is used up.
VorpexModel::ModelObject* VorpexModel::newRecord(VorpexObject& object, ObjectType type) {
  void* slot;
  if (m_freeRecords) {
    slot = m_freeRecords;
    m_freeRecords = m_freeRecords->next;
  } else {
    if (m_chunkNext == m_chunkEnd) {
      // Room for the pointer is made before the chunk is requested, so the push_back below cannot
      // throw and lose the chunk. The capacity asked for grows 1, 3, 7 and so on.
      if (m_recordChunks.size() == m_recordChunks.capacity()) m_recordChunks.reserve(2 * m_recordChunks.size() + 1);
      RecordSlot* chunk =
          static_cast<RecordSlot*>(CORE::CoreMemoryManager::get().occupy(kRecordsPerChunk * sizeof(RecordSlot)));
      m_recordChunks.push_back(chunk);
      m_chunkNext = chunk;
      m_chunkEnd = chunk + kRecordsPerChunk;
    }
    slot = m_chunkNext++;
  }
  // The position -1 means "in no list" until registration sets it.
  return ::new (slot) ModelObject{object, type, CoreSizeType(-1)};
}

// The link of the free list is written into the record's own memory, so the record must not be
// read after this call.
void VorpexModel::freeRecord(ModelObject* record) noexcept {
  record->~ModelObject();
  m_freeRecords = ::new (static_cast<void*>(record)) FreeRecord{m_freeRecords};
}

// Invalidates all records at once without running their destructors. The free list points into the
// chunks and has to be dropped with them.
void VorpexModel::freeRecordChunks() noexcept {
  for (RecordSlot* chunk : m_recordChunks)
    CORE::CoreMemoryManager::release(chunk, kRecordsPerChunk * sizeof(RecordSlot));
  m_recordChunks.clear();
  m_chunkNext = m_chunkEnd = nullptr;
  m_freeRecords = nullptr;
}

// Takes over the object even on failure: whatever throws, the list entry is undone, the record is
// returned, the object is deleted and the exception goes on. The caller must not touch the object
// after a throw.
void VorpexModel::registerRecordGrowing(VorpexObject& object, ObjectType type) {
  ModelObject* record = nullptr;
  try {
    record = newRecord(object, type);
    std::vector<ModelObject*>& list = *m_lists[type];
    list.push_back(record);
    // The stored index lets remove find the entry without searching the list.
    record->position = list.size() - 1;
    const CoreSizeType id = object.getId();
    try {
      // Ids come in order: room grows by doubling, the slots up to the id only
      // are filled (the rest would be written twice).
      if (id >= m_id2Object.size()) {
        if (id >= m_id2Object.capacity()) m_id2Object.reserve(2 * id + 1);
        // Ids may leave gaps. With 4 slots and id 6, slots 4 and 5 are filled with null, so that
        // the push_back lands exactly on index 6.
        if (id > m_id2Object.size()) m_id2Object.resize(id, nullptr);
        m_id2Object.push_back(record);
      } else {
        m_id2Object[id] = record;
      }
    } catch (...) {
      list.pop_back();
      throw;
    }
  } catch (...) {
    if (record) freeRecord(record);
    delete &object;
    throw;
  }
}

template <class T>
T* VorpexModel::registerObject(T* object, ObjectType type) {
  registerRecord(*object, type);
  return object;
}

VorpexVariable* VorpexModel::createVariable(VorpexVariable::DomainType type, double lb, double ub,
                                            const CoreString& name) {
  return registerObject(new VorpexVariable(*this, type, lb, ub, name), OBJ_VARIABLE);
}

// The default upper bound depends on the type: 1 for a binary variable, infinity for the others.
VorpexVariable* VorpexModel::createVariable(VorpexVariable::DomainType type, double lb, const CoreString& name) {
  return createVariable(type, lb, type == VorpexVariable::Binary ? 1.0 : VORPEX_INFINITY, name);
}

VorpexVariable* VorpexModel::createVariable(VorpexVariable::DomainType type, const CoreString& name) {
  return createVariable(type, 0.0, name);
}

VorpexLinearConstraint* VorpexModel::createLinearConstraint(CoreInt nbNonZeros, VorpexLinearConstraint::Sense sense,
                                                            double rhs, const CoreString& name) {
  // Tested before the conversion to CoreSizeType, which would turn a negative count into a huge
  // one.
  if (nbNonZeros < 0) throw std::length_error("vector::reserve");
  return registerObject(new VorpexLinearConstraint(*this, CoreSizeType(nbNonZeros), sense, rhs, name), OBJ_LINCSTR);
}

VorpexObjective* VorpexModel::createObjective(VorpexObjective::Sense sense, const CoreString& name) {
  // A model has at most one objective. The old one is destroyed first, so pointers to it become
  // invalid, and if creating the new one throws, the model is left without any.
  if (VorpexObjective* old = getObjective()) destroy(*old);
  return registerObject(new VorpexObjective(*this, sense, name), OBJ_OBJECTIVE);
}

VorpexObjective* VorpexModel::getObjective() const {
  const auto& list = listOf(OBJ_OBJECTIVE);
  return list.empty() ? nullptr : static_cast<VorpexObjective*>(&list.front()->vorpexObject);
}

// Gives null for id 0, for ids beyond the table and for slots whose object has been removed.
VorpexObject* VorpexModel::get(CoreSizeType id) const {
  if (id == 0 || id >= m_id2Object.size() || !m_id2Object[id]) return nullptr;
  return &m_id2Object[id]->vorpexObject;
}

// Moves the last entry into the gap, which takes constant time but changes the order: removing b
// from a, b, c, d leaves a, d, c. Neither object nor record is freed here.
void VorpexModel::remove(ModelObject& record) {
  std::vector<ModelObject*>& list = *m_lists[record.type];
  ModelObject* last = list.back();
  list[record.position] = last;
  last->position = record.position;
  list.pop_back();
  // Must follow the update of `last`, which reads this position; when the record is itself the
  // last one, both are the same record.
  record.position = CoreSizeType(-1);
  m_id2Object[record.vorpexObject.getId()] = nullptr;
}

void VorpexModel::destroy(VorpexObject& object) {
  const CoreSizeType id = object.getId();
  // The address is compared as well as the id, so an object of another model with the same id is
  // left alone.
  if (id >= m_id2Object.size() || !m_id2Object[id] || &m_id2Object[id]->vorpexObject != &object) return;
  ModelObject* record = m_id2Object[id];
  remove(*record);
  // By now the object is out of the list and the table. The record is freed last because it
  // supplies the reference deleted here.
  delete &record->vorpexObject;
  freeRecord(record);
}

void VorpexModel::clear() {
  // The objects are reached through their records, so they have to be deleted before the chunks
  // are released.
  for (ObjectType t : {OBJ_VARIABLE, OBJ_LINCSTR, OBJ_OBJECTIVE})
    for (ModelObject* record : *m_lists[t]) delete &record->vorpexObject;
  freeRecordChunks();
  // Swapping with an empty vector also gives back the capacity, which clear() would keep. Until
  // then the lists hold pointers into released chunks.
  for (ObjectType t : {OBJ_VARIABLE, OBJ_LINCSTR, OBJ_OBJECTIVE}) std::vector<ModelObject*>().swap(*m_lists[t]);
  m_id2Object.clear();
  m_isRelaxed = false;
  m_maxId = 0;
}

}  // namespace VORPEX
