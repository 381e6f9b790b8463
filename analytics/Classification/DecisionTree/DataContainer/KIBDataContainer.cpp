/*
 * Moves rows between fields and between containers, and runs visitors over the fields, either in
 * the calling thread or in jobs that share a counter. A container owns its field pointers, and a
 * field owns the one linked to it. Slice and partition first turn each target into an empty clone,
 * so that the field at an index has the same type on both sides, and then move values and null
 * positions field by field. The recoding methods visit first and then let swapDerived exchange
 * each field for the one linked to it.
 */
#include "KIBDataContainer.h"

#include <atomic>
#include <memory>
#include <ostream>

#include <Execution/JobExecutor.h>

#include "impl/DataSliceVisitor.h"
#include "impl/ValueMappingVisitor.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibJobs.h"

namespace ZFN_KIB {

// ---- fields ---------------------------------------------------------------

template <class T>
void FieldWrapper<T>::slice(const RowList& rows, FieldBase* outBase) {
  // `rows` must be ascending, distinct and below the value count. One pass moves the listed values
  // out and closes the gaps: {a, b, c, d, e} with rows {1, 3} gives {b, d} to the target and
  // leaves {a, c, e}. An empty list returns before the target is even resized.
  if (rows.empty() || !outBase || outBase->getDefinition().dataType != m_def.dataType) return;
  const std::size_t k = rows.size();
  outBase->resize(k);
  auto* out = dynamic_cast<FieldWrapper<T>*>(outBase);
  if (!out) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "0 != pWrapperField");
  qtk::vector<T>& v = values();
  qtk::vector<T>& o = out->values();
  const std::size_t n = v.size();
  // Values before the first listed row stay where they are, so reading and writing both start
  // there. The write position never passes the read position, so no unread value is overwritten.
  std::size_t w = rows[0];
  std::size_t j = 0;
  for (std::size_t p = rows[0]; p < n; ++p) {
    if (j < k && p == rows[j]) {
      o[j] = std::move(v[p]);
      ++j;
      if (j == k) {
        for (std::size_t q = p + 1; q < n; ++q) v[w++] = std::move(v[q]);
        break;
      }
    } else {
      if (w != p) v[w] = std::move(v[p]);
      ++w;
    }
  }
  v.resize(n - k);
  if (!m_nulls.empty()) {
    NullsIndexSet kept(m_nulls.get_allocator()), moved(m_nulls.get_allocator());
    // A null on a listed row takes that row's index in the list; any other null moves down by the
    // number of listed rows before it. With rows {1, 3}, null 3 becomes null 1 of the target and
    // null 4 becomes null 2 here. Both sets are filled in ascending order, which makes the
    // insertion hint at the end correct.
    std::size_t sel = 0;  // selected rows below the current null
    for (std::uint32_t r : m_nulls) {
      while (sel < k && rows[sel] < r) ++sel;
      if (sel < k && rows[sel] == r)
        moved.insert(moved.end(), static_cast<std::uint32_t>(sel));
      else
        kept.insert(kept.end(), static_cast<std::uint32_t>(r - sel));
    }
    m_nulls.swap(kept);
    out->m_nulls.swap(moved);
  }
}

// Distributes the rows over all targets in one pass. With two targets and parts {1, 2, 0, 1},
// values {a, b, c, d} give {c} to target 0 and {a, d} to target 1, while b stays, since 2 is no
// target.
template <class T>
void FieldWrapper<T>::partition(const RowList& partOfRow, const std::vector<std::uint32_t>& counts,
                                const std::vector<FieldBase*>& outsBase) {
  const std::size_t parts = outsBase.size();
  std::vector<FieldWrapper<T>*> outs(parts, nullptr);
  // All targets are checked and sized before the first value moves, so a mismatch raises while
  // this field is still whole. counts[p] must be the exact number of rows of part p, because the
  // fill below does not grow the target.
  for (std::size_t p = 0; p < parts; ++p) {
    outs[p] = dynamic_cast<FieldWrapper<T>*>(outsBase[p]);
    if (!outs[p] || outsBase[p]->getDefinition().dataType != m_def.dataType)
      KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "0 != pWrapperField");
    outs[p]->resize(counts[p]);
  }
  qtk::vector<T>& v = values();
  const std::size_t n = v.size();
  std::vector<std::uint32_t> filled(parts, 0);
  NullsIndexSet kept(m_nulls.get_allocator());
  // The null iterator advances together with the row, which spares a set lookup for each row.
  auto null = m_nulls.begin();
  std::size_t w = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const bool isNull = null != m_nulls.end() && *null == r;
    if (isNull) ++null;
    const std::uint32_t p = r < partOfRow.size() ? partOfRow[r] : static_cast<std::uint32_t>(parts);
    if (p < parts) {
      const std::uint32_t j = filled[p]++;
      outs[p]->values()[j] = std::move(v[r]);
      // Null positions are added to those the target has, so a target must start without any.
      if (isNull) outs[p]->m_nulls.insert(outs[p]->m_nulls.end(), j);
    } else {
      // Until the first row leaves, both positions are equal; the test avoids moving a string onto
      // itself, which would leave its content unspecified.
      if (w != r) v[w] = std::move(v[r]);
      if (isNull) kept.insert(kept.end(), static_cast<std::uint32_t>(w));
      ++w;
    }
  }
  // null positions past the values keep their distance to the end
  for (; null != m_nulls.end(); ++null) kept.insert(kept.end(), static_cast<std::uint32_t>(*null - (n - w)));
  v.resize(w);
  m_nulls.swap(kept);
}

// The field's own type selects the visit overload. DummyVisitor declares no visit, hence the cast,
// and a visitor outside the KIBDataContainerVisitor family raises.
template <class T>
void CategoricalField<T>::accept(DummyVisitor* v, void* arg) {
  auto* kv = dynamic_cast<KIBDataContainerVisitor*>(v);
  if (!kv) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Fail create visitor.");
  kv->visit(this, arg);
}
// Without this override an ordinal field would inherit the categorical accept and be visited as a
// categorical one.
template <class T>
void OrdinalField<T>::accept(DummyVisitor* v, void* arg) {
  auto* kv = dynamic_cast<KIBDataContainerVisitor*>(v);
  if (!kv) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Fail create visitor.");
  kv->visit(this, arg);
}
template <class T>
void ContinuousField<T>::accept(DummyVisitor* v, void* arg) {
  auto* kv = dynamic_cast<KIBDataContainerVisitor*>(v);
  if (!kv) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Fail create visitor.");
  kv->visit(this, arg);
}

template class FieldWrapper<int>;
template class FieldWrapper<double>;
template class FieldWrapper<std::string>;
template class CategoricalField<int>;
template class CategoricalField<std::string>;
template class OrdinalField<int>;
template class OrdinalField<std::string>;
template class ContinuousField<int>;
template class ContinuousField<double>;

namespace {
// Checks the definition again, so a creator registered under another pair's key yields no field
// instead of one whose type contradicts its definition.
template <class F>
FieldBase* createExact(const FieldDefinition& d, qtk::allocator& a, std::int32_t op, std::int32_t dt) {
  if (d.opType != op || d.dataType != dt) return nullptr;
  return new (a) F(d, a);
}
}  // namespace

FieldBase* createIntContinuousField(const FieldDefinition& d, qtk::allocator& a) {
  return createExact<ContinuousField<int>>(d, a, FieldTypes::CONTINUOUS, FieldTypes::INTEGER);
}
FieldBase* createDoubleContinuousField(const FieldDefinition& d, qtk::allocator& a) {
  return createExact<ContinuousField<double>>(d, a, FieldTypes::CONTINUOUS, FieldTypes::DOUBLE);
}
FieldBase* createStringCategoricalField(const FieldDefinition& d, qtk::allocator& a) {
  return createExact<CategoricalField<std::string>>(d, a, FieldTypes::CATEGORICAL, FieldTypes::STRING);
}
FieldBase* createIntCategoricalField(const FieldDefinition& d, qtk::allocator& a) {
  return createExact<CategoricalField<int>>(d, a, FieldTypes::CATEGORICAL, FieldTypes::INTEGER);
}
FieldBase* createIntOrdinalField(const FieldDefinition& d, qtk::allocator& a) {
  return createExact<OrdinalField<int>>(d, a, FieldTypes::ORDINAL, FieldTypes::INTEGER);
}
FieldBase* createStringOrdinalField(const FieldDefinition& d, qtk::allocator& a) {
  return createExact<OrdinalField<std::string>>(d, a, FieldTypes::ORDINAL, FieldTypes::STRING);
}

// ---- container --------------------------------------------------------------

KIBDataContainer::KIBDataContainer(std::string name, qtk::allocator& a)
    : m_name(std::move(name)),
      m_fields(qtk::stl_allocator<FieldBase*>(a)),
      m_alloc(&a),
      m_creators(Creators::allocator_type(a)) {
  registerCreateFun(FieldTypes::CONTINUOUS, FieldTypes::INTEGER, createIntContinuousField);
  registerCreateFun(FieldTypes::CONTINUOUS, FieldTypes::DOUBLE, createDoubleContinuousField);
  registerCreateFun(FieldTypes::CATEGORICAL, FieldTypes::STRING, createStringCategoricalField);
  registerCreateFun(FieldTypes::CATEGORICAL, FieldTypes::INTEGER, createIntCategoricalField);
  registerCreateFun(FieldTypes::ORDINAL, FieldTypes::INTEGER, createIntOrdinalField);
  registerCreateFun(FieldTypes::ORDINAL, FieldTypes::STRING, createStringOrdinalField);
}

KIBDataContainer::~KIBDataContainer() { clear(); }

void KIBDataContainer::registerCreateFun(std::int32_t opType, std::int32_t dataType, FieldCreator f) {
  // The key joins both codes, so continuous (2) and double (3) give 203; data type codes must stay
  // below 100 to keep keys distinct. emplace keeps an existing entry, so registering a pair a
  // second time changes nothing.
  m_creators.emplace(opType * 100 + dataType, f);
}

// Returns null when the pair has no creator, as for an ordinal double. The returned pointer is
// borrowed: the container deletes the field.
FieldBase* KIBDataContainer::createAppend(const FieldDefinition& def) {
  auto it = m_creators.find(def.opType * 100 + def.dataType);
  if (it == m_creators.end()) return nullptr;
  FieldBase* f = it->second(def, *m_alloc);
  if (!f) return nullptr;
  try {
    // Growing the list can throw, and at that point nothing else owns the new field.
    m_fields.push_back(f);
  } catch (...) {
    delete f;
    throw;
  }
  return f;
}

FieldBase* KIBDataContainer::getFieldByID(std::uint32_t id) const noexcept {
  for (FieldBase* f : m_fields)
    if (f->getDefinition().id == id) return f;
  return nullptr;
}

// The old field passes to the caller and f to the container. With an index out of range nothing
// changes, and f remains the caller's.
FieldBase* KIBDataContainer::swap(std::size_t index, FieldBase* f) {
  if (index >= m_fields.size()) return nullptr;
  FieldBase* old = m_fields[index];
  m_fields[index] = f;
  return old;
}

FieldBase* KIBDataContainer::remove(std::size_t index) {
  if (index >= m_fields.size()) return nullptr;
  FieldBase* f = m_fields[index];
  m_fields.erase(m_fields.begin() + static_cast<std::ptrdiff_t>(index));
  return f;
}

void KIBDataContainer::clear() {
  for (FieldBase* f : m_fields) delete f;
  m_fields.clear();
}

namespace {
struct WorkCounter {
  std::size_t first = 0;
  std::size_t end = 0;
  std::atomic<std::size_t> next{0};
};

class DataConVisitorJob : public Execution::JobNode {
public:
  DataConVisitorJob(qtk::allocator& a, KIBDataContainer* c, DummyVisitor* v,
                    const std::vector<KIBDataContainer::Pair>* pairs, WorkCounter* counter)
      : Execution::JobNode(a, 0), m_c(c), m_v(v), m_pairs(pairs), m_counter(counter) {}
  void run(Execution::Context&, Execution::JobObject&) override {
    for (;;) {
      // Each fetch_add hands out an index once, so no pair is visited twice. Every job ends by
      // drawing one index past the end: 5 pairs and 2 jobs leave the counter at 7.
      const std::size_t k = m_counter->next.fetch_add(1);
      if (m_counter->first + k >= m_counter->end) return;
      const auto& p = (*m_pairs)[m_counter->first + k];
      m_c->field(p.first)->accept(m_v, p.second);
    }
  }
  void getMethod(std::ostream& os) const override { os << "KIB_KIBDataContainer_Accept"; }

private:
  KIBDataContainer* m_c;
  DummyVisitor* m_v;
  const std::vector<KIBDataContainer::Pair>* m_pairs;
  WorkCounter* m_counter;
};
}  // namespace

// All positions are checked before the first visit, so a bad one raises with no field touched.
// From two threads on, the one visitor is used by several jobs at once and must allow for that.
void KIBDataContainer::accept(DummyVisitor* visitor, const std::vector<Pair>& pairs, int threads) {
  if (pairs.empty()) return;
  for (const auto& p : pairs)
    if (p.first >= m_fields.size())
      KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Cannot get the field, where position = " + std::to_string(p.first));
  if (threads < 2) {  // from two threads on, jobs visit the pairs, one lone pair included
    for (const auto& p : pairs) m_fields[p.first]->accept(visitor, p.second);
    return;
  }
  const std::size_t jobs = std::min<std::size_t>(pairs.size(), static_cast<std::size_t>(threads));
  // The jobs hold pointers to this local counter, to the pairs and to the visitor, so they must
  // have finished before this method returns.
  WorkCounter counter;
  counter.end = pairs.size();
  kibRunNamedJobs("KIB_KIBDataContainer_Accept", jobs, [&](std::size_t) {
    return qtk::refcounted_handle<DataConVisitorJob>(
        qtk::create_refcounted<DataConVisitorJob>(*m_alloc, this, visitor, &pairs, &counter));
  });
}

void KIBDataContainer::cloneWithOutData(const KIBDataContainer& source, bool withNulls) {
  // Cloning from itself would otherwise delete the fields about to be read.
  if (&source == this) return;
  clear();
  m_name = source.m_name;
  m_creators = source.m_creators;
  m_fields.reserve(source.m_fields.size());
  for (FieldBase* f : source.m_fields) {
    // The smart pointer holds the clone until the list has taken it, so a throwing push_back does
    // not leak it.
    std::unique_ptr<FieldBase> c(f->cloneWithOutData(withNulls));
    m_fields.push_back(c.get());
    c.release();
  }
}

void KIBDataContainer::partition(const RowList& partOfRow, const std::vector<KIBDataContainer*>& targets) {
  std::vector<std::uint32_t> counts(targets.size(), 0);
  for (std::uint32_t p : partOfRow)
    if (p < counts.size()) ++counts[p];
  // The clones start without null positions because the fields' partition adds the moved ones to
  // whatever is there.
  for (KIBDataContainer* t : targets) t->cloneWithOutData(*this, false);
  std::vector<FieldBase*> outs(targets.size());
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    for (std::size_t p = 0; p < targets.size(); ++p) outs[p] = targets[p]->field(i);
    m_fields[i]->partition(partOfRow, counts, outs);
  }
}

void KIBDataContainer::slice(const RowList& rows, KIBDataContainer* target, int threads) {
  // the target's null positions come from the slice
  target->cloneWithOutData(*this, false);
  // Visitors get the address of each field's index; the list has its full size before any address
  // is taken, so the pointers stay valid.
  std::vector<std::uint32_t> pos(m_fields.size());
  std::vector<Pair> pairs(m_fields.size());
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    pos[i] = static_cast<std::uint32_t>(i);
    pairs[i] = Pair(static_cast<std::uint32_t>(i), &pos[i]);
  }
  DataSliceVisitor v(target, &rows);
  accept(&v, pairs, threads);
}

void KIBDataContainer::swapDerived(std::int32_t opType) {
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    FieldBase* f = m_fields[i];
    if (f->getDefinition().opType != opType) continue;
    // The link is released before it is reversed; otherwise the two fields would own, and delete,
    // each other. Afterwards the derived field stands in the container and owns the source field.
    FieldBase* r = f->releaseLinkedField();
    if (!r) continue;
    if (r != f) r->setLinkedField(f);
    m_fields[i] = r;
  }
}

// All fields are visited, but only categorical ones are exchanged afterwards; ordinal fields keep
// their place. All pairs point to the same flag, which concurrent visits therefore share.
void KIBDataContainer::mapCategorical2Integer(int threads) {
  int release = 1;
  std::vector<Pair> pairs(m_fields.size());
  for (std::size_t i = 0; i < m_fields.size(); ++i) pairs[i] = Pair(static_cast<std::uint32_t>(i), &release);
  ValueMappingVisitor v(*m_alloc);
  accept(&v, pairs, threads);
  swapDerived(FieldTypes::CATEGORICAL);
}

void KIBDataContainer::requireRows(std::uint64_t rows) const {
  // A double column and a categorical text column need 8 + 32 + 4 = 44 bytes a row. Summing in
  // floating point keeps a huge row count from wrapping the product to a small request.
  long double perRow = 0;
  for (const FieldBase* f : m_fields) {
    const FieldDefinition& d = f->getDefinition();
    perRow += d.dataType == FieldTypes::STRING   ? sizeof(std::string)
              : d.dataType == FieldTypes::DOUBLE ? sizeof(double)
                                                 : sizeof(int);
    if (d.opType != FieldTypes::CONTINUOUS) perRow += sizeof(int);
  }
  kibRequireMemory(
      *m_alloc, perRow * static_cast<long double>(rows),
      "the training data of " + std::to_string(rows) + " rows of " + std::to_string(m_fields.size()) + " columns");
}

void KIBDataContainer::discretization(DummyVisitor* visitor, int threads) {
  std::vector<std::uint32_t> pos(m_fields.size());
  std::vector<Pair> pairs(m_fields.size());
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    pos[i] = static_cast<std::uint32_t>(i);
    pairs[i] = Pair(static_cast<std::uint32_t>(i), &pos[i]);
  }
  accept(visitor, pairs, threads);
  // The exchange has to follow the visits, since it picks up the links they set; a continuous
  // field left without a link stays as it is.
  swapDerived(FieldTypes::CONTINUOUS);
}

}  // namespace ZFN_KIB
