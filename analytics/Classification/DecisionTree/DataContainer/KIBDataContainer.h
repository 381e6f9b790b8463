// The tree-learning data container: a named, ordered list of typed fields,
// one per input column, each holding the column's values, the positions of
// its null cells and, once recoded, the transformation back to the values.
// Work on fields is done by visitors (double dispatch through accept), in
// parallel host jobs when a thread count of 2 or more is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "services/kibPlaced.h"
#include "FieldTypes.h"
#include "Transformation.h"

namespace ZFN_KIB {

class DecisionTreePredicateBase;

template <class T>
class CategoricalField;
template <class T>
class OrdinalField;
template <class T>
class ContinuousField;

// The positions of a field's null cells, in the field's allocator.
using NullsIndexSet = std::set<std::uint32_t, std::less<std::uint32_t>, qtk::stl_allocator<std::uint32_t>>;
// Row positions (and a node's part of each row) of a container: made with
// the container's allocator where they follow its rows.
using RowList = qtk::vector<std::uint32_t>;

class DummyVisitor {
public:
  virtual ~DummyVisitor() = default;
};

class KIBDataContainerVisitor : public DummyVisitor {
public:
  virtual void visit(ContinuousField<int>* field, void* arg) = 0;
  virtual void visit(ContinuousField<double>* field, void* arg) = 0;
  virtual void visit(CategoricalField<int>* field, void* arg) = 0;
  virtual void visit(CategoricalField<std::string>* field, void* arg) = 0;
  virtual void visit(OrdinalField<int>* field, void* arg) = 0;
  virtual void visit(OrdinalField<std::string>* field, void* arg) = 0;
};

// A field lives in its allocator: made with `new (allocator) F(...)`.
class FieldBase : public KibPlaced {
public:
  FieldBase(const FieldDefinition& def, qtk::allocator& a) : m_def(def), m_alloc(&a) {}
  virtual ~FieldBase() { clear(); }
  FieldBase(const FieldBase&) = delete;
  FieldBase& operator=(const FieldBase&) = delete;

  const FieldDefinition& getDefinition() const noexcept { return m_def; }
  FieldDefinition& getDefinition() noexcept { return m_def; }
  qtk::allocator& getAllocator() const noexcept { return *m_alloc; }

  // The linked field, owned by this field (see KIBDataContainer swapping).
  FieldBase* getLinkedField() const noexcept { return m_linked; }
  void setLinkedField(FieldBase* f) {
    if (m_linked && m_linked != f) delete m_linked;
    m_linked = f;
  }
  FieldBase* releaseLinkedField() noexcept {
    FieldBase* f = m_linked;
    m_linked = nullptr;
    return f;
  }

  virtual std::size_t size() const { return 0; }
  virtual void accept(DummyVisitor*, void*) {}
  void clear() {
    delete m_linked;
    m_linked = nullptr;
  }
  virtual void resize(std::size_t) {}
  virtual void reserve(std::size_t) {}
  virtual bool isNull(std::uint32_t) const { return true; }
  virtual const NullsIndexSet* getNullsIndexSet() const { return nullptr; }
  virtual NullsIndexSet* getNullsIndexSet() { return nullptr; }
  virtual void clearData() {}
  virtual void slice(const RowList&, FieldBase*) {}
  // Moves every row r with partOfRow[r] < outs.size() to the end of
  // outs[partOfRow[r]] (counts[p] rows each, in row order); the other rows
  // stay, in their order.
  virtual void partition(const RowList& partOfRow, const std::vector<std::uint32_t>& counts,
                         const std::vector<FieldBase*>& outs) {
    (void)partOfRow;
    (void)counts;
    (void)outs;
  }
  // A field of the same kind without values; the null positions are copied
  // unless `withNulls` is false (a clone that receives rows next).
  virtual FieldBase* cloneWithOutData(bool withNulls = true) const {
    (void)withNulls;
    return nullptr;
  }
  // Appends the rows whose value the predicate accepts (test gives 1);
  // true when the predicate is an equality on a coded field.
  virtual bool filter(const DecisionTreePredicateBase* predicate, RowList& rows) const = 0;
  virtual int testAdaptor(std::uint32_t, const DecisionTreePredicateBase*) const { return -1; }
  virtual const TransformationBase* getTransformation() const { return nullptr; }
  virtual TransformationBase* getTransformation() { return nullptr; }
  virtual bool hasNulls() const { return true; }

protected:
  FieldDefinition m_def;
  FieldBase* m_linked = nullptr;
  qtk::allocator* m_alloc;
};

template <class T>
class FieldWrapper : public FieldBase {
public:
  FieldWrapper(const FieldDefinition& def, qtk::allocator& a)
      : FieldBase(def, a), m_values(makeSimpleVectorMem<T>(a)), m_nulls(NullsIndexSet::allocator_type(a)) {}

  std::size_t size() const override { return m_values ? m_values->size() : 0; }
  void resize(std::size_t n) override { m_values->elements().resize(n); }
  void reserve(std::size_t n) override { m_values->reserve(n); }
  bool isNull(std::uint32_t row) const override { return m_nulls.count(row) != 0; }
  const NullsIndexSet* getNullsIndexSet() const override { return &m_nulls; }
  NullsIndexSet* getNullsIndexSet() override { return &m_nulls; }
  NullsIndexSet& nulls() noexcept { return m_nulls; }
  const NullsIndexSet& nulls() const noexcept { return m_nulls; }
  void clearData() override {
    if (m_values && m_values->reference_count() == 1) m_values->freeStorage();
  }
  void slice(const RowList& rows, FieldBase* out) override;
  void partition(const RowList& partOfRow, const std::vector<std::uint32_t>& counts,
                 const std::vector<FieldBase*>& outs) override;
  bool filter(const DecisionTreePredicateBase*, RowList&) const override { return false; }
  const TransformationBase* getTransformation() const override { return m_trans.get(); }
  TransformationBase* getTransformation() override { return m_trans.get(); }
  // Takes ownership of t.
  void setTransformation(TransformationBase* t) {
    if (m_trans.get() != t) m_trans.reset(t);
  }
  bool hasNulls() const override { return !m_nulls.empty(); }

  qtk::vector<T>& values() { return m_values->elements(); }
  const qtk::vector<T>& values() const { return m_values->elements(); }
  T* data() { return m_values->data(); }
  const T* data() const { return m_values->data(); }
  const SimpleVectorMemHandle<T>& storage() const noexcept { return m_values; }

protected:
  // A recoded field's transformation no longer changes: the clones of a
  // field (one per tree node) share it.
  template <class F>
  F* cloneAs(bool withNulls) const {
    F* f = new (*m_alloc) F(m_def, *m_alloc);
    try {
      if (withNulls) f->m_nulls = m_nulls;
      f->m_trans = m_trans;
    } catch (...) {
      delete f;
      throw;
    }
    return f;
  }

  SimpleVectorMemHandle<T> m_values;
  NullsIndexSet m_nulls;
  std::shared_ptr<TransformationBase> m_trans;
};

template <class T>
class CategoricalField : public FieldWrapper<T> {
public:
  using FieldWrapper<T>::FieldWrapper;
  void accept(DummyVisitor* v, void* arg) override;
  FieldBase* cloneWithOutData(bool withNulls = true) const override {
    return this->template cloneAs<CategoricalField<T>>(withNulls);
  }
  bool filter(const DecisionTreePredicateBase* predicate, RowList& rows) const override;
  int testAdaptor(std::uint32_t row, const DecisionTreePredicateBase* predicate) const override;
};

template <class T>
class OrdinalField : public CategoricalField<T> {
public:
  using CategoricalField<T>::CategoricalField;
  void accept(DummyVisitor* v, void* arg) override;
  FieldBase* cloneWithOutData(bool withNulls = true) const override {
    return this->template cloneAs<OrdinalField<T>>(withNulls);
  }
};

template <class T>
class ContinuousField : public FieldWrapper<T> {
public:
  using FieldWrapper<T>::FieldWrapper;
  void accept(DummyVisitor* v, void* arg) override;
  FieldBase* cloneWithOutData(bool withNulls = true) const override {
    return this->template cloneAs<ContinuousField<T>>(withNulls);
  }
  bool filter(const DecisionTreePredicateBase* predicate, RowList& rows) const override;
  int testAdaptor(std::uint32_t row, const DecisionTreePredicateBase* predicate) const override;
};

extern template class FieldWrapper<int>;
extern template class FieldWrapper<double>;
extern template class FieldWrapper<std::string>;
extern template class CategoricalField<int>;
extern template class CategoricalField<std::string>;
extern template class OrdinalField<int>;
extern template class OrdinalField<std::string>;
extern template class ContinuousField<int>;
extern template class ContinuousField<double>;

// Creators of the registry: a new field of the exact (kind, data type) pair, or none.
using FieldCreator = FieldBase* (*)(const FieldDefinition&, qtk::allocator&);
FieldBase* createIntContinuousField(const FieldDefinition& d, qtk::allocator& a);
FieldBase* createDoubleContinuousField(const FieldDefinition& d, qtk::allocator& a);
FieldBase* createStringCategoricalField(const FieldDefinition& d, qtk::allocator& a);
FieldBase* createIntCategoricalField(const FieldDefinition& d, qtk::allocator& a);
FieldBase* createIntOrdinalField(const FieldDefinition& d, qtk::allocator& a);
FieldBase* createStringOrdinalField(const FieldDefinition& d, qtk::allocator& a);

// A container made on the heap is made in its allocator (makeContainer).
class KIBDataContainer : public KibPlaced {
public:
  using Pair = std::pair<std::uint32_t, void*>;

  KIBDataContainer(std::string name, qtk::allocator& a);
  ~KIBDataContainer();
  KIBDataContainer(const KIBDataContainer&) = delete;
  KIBDataContainer& operator=(const KIBDataContainer&) = delete;

  const std::string& getName() const noexcept { return m_name; }
  qtk::allocator& getAllocator() const noexcept { return *m_alloc; }

  void registerCreateFun(std::int32_t opType, std::int32_t dataType, FieldCreator f);
  FieldBase* createAppend(const FieldDefinition& def);

  std::size_t size() const noexcept { return m_fields.size(); }
  FieldBase* field(std::size_t i) const noexcept { return m_fields[i]; }
  FieldBase* getFieldByID(std::uint32_t id) const noexcept;
  // Number of rows: the value count of the first field (0 without fields).
  std::size_t rowCount() const { return m_fields.empty() ? 0 : m_fields[0]->size(); }
  FieldBase* swap(std::size_t index, FieldBase* f);
  // Takes the field at index out of the container (the caller owns it).
  FieldBase* remove(std::size_t index);
  void clear();

  void accept(DummyVisitor* visitor, const std::vector<Pair>& pairs, int threads);
  // Moves the listed rows (ascending, distinct) into target, which becomes a
  // field-for-field clone of this container first.
  void slice(const RowList& rows, KIBDataContainer* target, int threads);
  // The same in one pass for many targets: every row r with partOfRow[r] <
  // targets.size() moves into targets[partOfRow[r]] (in row order), each
  // target first a field-for-field clone of this container; the other rows
  // stay.
  void partition(const RowList& partOfRow, const std::vector<KIBDataContainer*>& targets);
  void cloneWithOutData(const KIBDataContainer& source, bool withNulls = true);
  void mapCategorical2Integer(int threads);
  // Asks the container's allocator for `rows` rows of its fields before they
  // are loaded: each field's values (a text 32 bytes, an integer 4, a double
  // 8) and the codes a categorical field is mapped to (4 bytes); refused with
  // the memory error naming the rows and the columns.
  void requireRows(std::uint64_t rows) const;
  void discretization(DummyVisitor* visitor, int threads);

private:
  void swapDerived(std::int32_t opType);

  using Creators = std::map<std::int32_t, FieldCreator, std::less<std::int32_t>,
                            qtk::stl_allocator<std::pair<const std::int32_t, FieldCreator>>>;
  std::string m_name;
  qtk::vector<FieldBase*> m_fields;
  qtk::allocator* m_alloc;
  Creators m_creators;
};

// A container of the given name made in, and working in, the allocator.
inline std::unique_ptr<KIBDataContainer> makeContainer(std::string name, qtk::allocator& a) {
  return std::unique_ptr<KIBDataContainer>(new (a) KIBDataContainer(std::move(name), a));
}

}  // namespace ZFN_KIB
