/*
 * Fills coders with the values of table columns, one coder per column. transform() creates them in
 * an Attri2IntRep from a handle's column descriptions, gives ranged ones their cuts, and then
 * passes one visitor to each coder's acceptConvertor, in the calling thread or from parallel jobs.
 * Categorical and ranged columns end up as unsigned codes, unranged continuous ones as doubles.
 * The visit methods read the visitor's settings but change none, and write results to the coder
 * they are given, so jobs can share a visitor as long as no two work on the same coder.
 */
#include "Utilities/ColumnEncoding/ConvVisitor.h"

#include <atomic>
#include <map>
#include <ostream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/Parallel.h>

#include "Utilities/ColumnEncoding/ColsInfoHandle.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

Attri2IntVisitor::~Attri2IntVisitor() = default;

Attri2IntVisitor* Attri2IntVisitor::create(unsigned kind, const InternalTable* table, qtk::allocator& alloc) {
  switch (kind) {
    case 0:
      return kibNewIn<ConvVisitorUseMap>(alloc, table);
    case 101:
      return kibNewIn<ConvVisitorByOwnMap>(alloc, table);
    case 201:
      return kibNewIn<ConvVisitorUseMapNullCheck>(alloc, table);
    case 301:
      return kibNewIn<ConvVisitorByOwnMapNullCheck>(alloc, table);
    case 401:
      return kibNewIn<ConvVisitorUseMapNullHandle>(alloc, table);
    default:
      break;
  }
  // An unknown kind is traced and raised, not returned as null.
  KIB_TRACE(TRACE_KIB_PREPROCESS_DATA, 1) << "not support current visitor:\t" << kind;
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Not support current visitor. Check trace for details.");
}

// alloc must be the allocator that was passed to create().
void Attri2IntVisitor::destroy(Attri2IntVisitor* visitor, qtk::allocator& alloc) noexcept {
  kibDeleteIn(alloc, visitor);
}

namespace {

void traceNotNeeded(const _Attri2IntBase* coder) {
  KIB_TRACE(TRACE_KIB_PREPROCESS_DATA, 3)
      << "do not need this feature:\t" << coder->getAttributeName() << " to classify new records.";
}

// These overloads differ in the type of out, so the walkers below can call readValue without
// knowing how a column is read.
inline void readValue(const ColumnBase* col, std::uint32_t row, int& out) {
  std::int32_t v = 0;
  col->get(row, v);
  out = v;
}
inline void readValue(const ColumnBase* col, std::uint32_t row, qtk::string& out) {
  out.clear();
  col->get(row, out);
}
// Integer columns treated as continuous are read through this overload too.
inline void readValue(const ColumnBase* col, std::uint32_t row, double& out) {
  out = 0.0;
  col->get(row, out);
}

}  // namespace

// Learning numbers the values as they appear; applying looks them up in the coding the coder
// already holds. Both append one code per row, so the coder should arrive with no codes.
template <class T>
void ConvVisitorImpl::visitCategorical(unsigned colIndex, DisAttri2Int<T>* coder) {
  const ColumnBase* col = m_table->getColumn(colIndex);
  const std::uint32_t rows = col ? col->size() : 0;
  auto& codes = coder->codes();
  qtk::allocator& a = coder->getAllocator();
  if (m_learn) {
    codes.reserve(rows);
    // Beyond holding the rows, the pointer serves as a flag: it is null unless nulls are being
    // checked.
    NullIndexSet* nulls = m_nulls == Nulls::Check ? coder->createNullIndexSet() : nullptr;
    std::map<T, unsigned, std::less<T>, qtk::stl_allocator<std::pair<const T, unsigned>>> local{
        qtk::stl_allocator<std::pair<const T, unsigned>>(a)};
    unsigned next = 0;
    T value{};
    for (std::uint32_t r = 0; r < rows; ++r) {
      // When nulls are ignored, validity isn't even asked for and the row is read like any other.
      // A checked null uses up no code number. A replaced null goes through the same lookup as
      // real values and shares their code: with m_nullInt 0, the rows 5, null, 0 become codes 0,
      // 1, 1.
      if (m_nulls != Nulls::Ignore && !col->isValid(r)) {
        if (nulls) {
          nulls->insert(r);
          codes.push_back(NULL_2_UINT);
          continue;
        }
        // The choice must be made at compile time, as assign() doesn't exist for int.
        if constexpr (std::is_same_v<T, int>)
          value = m_nullInt;
        else
          value.assign(m_nullString.data(), m_nullString.size());
      } else {
        readValue(col, r, value);
      }
      auto it = local.find(value);
      // Codes follow first appearance, not sort order: "b", "a", "b" gives 0, 1, 0. next grows
      // only when a new value is inserted.
      if (it == local.end()) it = local.emplace(value, next++).first;
      codes.push_back(it->second);
    }
    // The finished coding is stored in both directions, so that codes can be turned back into
    // values.
    for (const auto& [v, c] : local) {
      coder->valueToCode().emplace(v, c);
      coder->codeToValue().emplace(c, v);
    }
    coder->setConverted(true);
    return;
  }
  const auto& map = coder->valueToCode();
  // With no coding to apply, the coder is left without codes and setConverted isn't called.
  if (map.empty()) {
    traceNotNeeded(coder);
    return;
  }
  codes.reserve(rows);
  NullIndexSet* nulls = m_nulls == Nulls::Check ? coder->createNullIndexSet() : nullptr;
  T value{};
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (nulls && !col->isValid(r)) {
      nulls->insert(r);
      codes.push_back(NULL_2_UINT);
      continue;
    }
    readValue(col, r, value);
    const auto it = map.find(value);
    // With the coding 7 -> 0 and 9 -> 1, the rows 9, 4 become 1, 0. With null checking, the unseen
    // 4 becomes NULL_2_UINT instead and row 1 joins the null set.
    if (it != map.end()) {
      codes.push_back(it->second);
    } else if (nulls) {
      nulls->insert(r);
      codes.push_back(NULL_2_UINT);
    } else {
      codes.push_back(0u);
    }
  }
  coder->setConverted(true);
}

// A virtual method can't be a template, hence one forwarding override per value type.
void ConvVisitorImpl::visitDisAttri2Int(unsigned colIndex, DisAttri2Int<int>* coder) {
  visitCategorical(colIndex, coder);
}

void ConvVisitorImpl::visitDisAttri2Int(unsigned colIndex, DisAttri2Int<qtk::string>* coder) {
  visitCategorical(colIndex, coder);
}

// Regions are never learned here: the cuts have to be in the coder beforehand, as transform() sees
// to. m_learn decides what happens without cuts and how a checked null is coded.
void ConvVisitorImpl::visitContWithRange(unsigned colIndex, ContWithRange* coder) {
  const auto& regions = coder->regions();
  if (!m_learn && regions.empty()) {
    traceNotNeeded(coder);
    return;
  }
  const ColumnBase* col = m_table->getColumn(colIndex);
  const std::uint32_t rows = col ? col->size() : 0;
  auto& codes = coder->codes();
  codes.reserve(rows);
  NullIndexSet* nulls = m_nulls == Nulls::Check ? coder->createNullIndexSet() : nullptr;
  // Without cut points every value lies in the one region 0.
  auto region = [&](double v) -> unsigned {
    return regions.empty() ? 0u : static_cast<unsigned>(regions.getRegionNum(v));
  };
  double value = 0.0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (m_nulls != Nulls::Ignore && !col->isValid(r)) {
      if (nulls) {
        nulls->insert(r);
        // When applying, a null row gets an ordinary region number, that of NULL_2_DOUBLE, so the
        // null set is what tells it apart from a real value.
        codes.push_back(m_learn ? NULL_2_UINT : region(NULL_2_DOUBLE));
      } else {
        codes.push_back(region(m_nullDouble));
      }
      continue;
    }
    readValue(col, r, value);
    codes.push_back(region(value));
  }
  coder->setConverted(true);
}

// There is no coding to learn or apply, so m_learn plays no part; values go to native() as
// doubles.
void ConvVisitorImpl::visitContWORange(unsigned colIndex, ContWORange* coder) {
  const ColumnBase* col = m_table->getColumn(colIndex);
  const std::uint32_t rows = col ? col->size() : 0;
  auto& native = coder->native();
  native.reserve(rows);
  NullIndexSet* nulls = m_nulls == Nulls::Check ? coder->createNullIndexSet() : nullptr;
  // A double column without NULLs is copied as it is stored.
  if (col && rows > 0 && native.empty() && col->getValueType() == KoltTypes::TYPE_DOUBLE && !col->hasNulls()) {
    native.elements().resize(rows);
    KoltUtils::BitVector none;
    if (col->getNative(0, rows, native.data(), sizeof(double), none)) {
      coder->setConverted(false);
      return;
    }
    // The loop below appends, so the resized elements have to go first; otherwise 3 rows would
    // leave 6 values.
    native.elements().clear();
  }
  double value = 0.0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (m_nulls != Nulls::Ignore && !col->isValid(r)) {
      if (nulls) {
        nulls->insert(r);
        // The placeholder keeps native aligned with the rows, so entry r still belongs to row r.
        native.push_back(NULL_2_DOUBLE);
      } else {
        native.push_back(m_nullDouble);
      }
      continue;
    }
    readValue(col, r, value);
    native.push_back(value);
  }
  coder->setConverted(false);
}

// ---- representation -----------------------------------------------------------

Attri2IntRep::~Attri2IntRep() {
  // The representation owns its coders, so pointers obtained from create() or coders() end with
  // it.
  for (_Attri2IntBase* c : m_coders) kibDeleteIn(*m_alloc, c);
}

_Attri2IntBase* Attri2IntRep::create(unsigned colIndex, SimpleAttributeType type, const qtk::string& name) {
  const std::string_view n(name.data(), name.size());
  _Attri2IntBase* c = nullptr;
  switch (type) {
    case DISCRETE_INT:
      c = kibNewIn<DisAttri2Int<int>>(*m_alloc, colIndex, n, type, *m_alloc);
      break;
    case DISCRETE_STRING:
      c = kibNewIn<DisAttri2Int<qtk::string>>(*m_alloc, colIndex, n, type, *m_alloc);
      break;
    case CONT_DOUBLE_RANGE:
    case CONT_INT_RANGE:
      c = kibNewIn<ContWithRange>(*m_alloc, colIndex, n, type, *m_alloc);
      break;
    case CONT_DOUBLE_NORANGE:
    case CONT_INT_NORANGE:
      c = kibNewIn<ContWORange>(*m_alloc, colIndex, n, type, *m_alloc);
      break;
    default:
      convUInt2AttributeType(static_cast<unsigned>(type));  // raises
      return nullptr;
  }
  // Until push_back succeeds nothing else owns the coder, so a failed allocation must free it
  // here.
  try {
    // Requests double the capacity: 1, 2, 4, 8 and so on, so adding many columns doesn't
    // reallocate each time.
    if (m_coders.size() == m_coders.capacity())
      m_coders.reserve(m_coders.size() + std::max<std::size_t>(m_coders.size(), 1));
    m_coders.push_back(c);
  } catch (...) {
    kibDeleteIn(*m_alloc, c);
    throw;
  }
  return c;
}

namespace {

// One instance is shared by all jobs of a run. end is exclusive.
struct TaskRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::atomic<std::size_t> cursor{0};
};

// The pointers are borrowed. The range is a local of acceptConvertor, so no job may still be
// running when that method returns.
class ParallelTransJob : public KoltUtils::Parallel::JobBase {
public:
  ParallelTransJob(Attri2IntRep* rep, Attri2IntVisitor* visitor, TaskRange* range)
      : m_rep(rep), m_visitor(visitor), m_range(range) {}
  ~ParallelTransJob() override = default;
  int run() override {
    for (;;) {
      // Each index goes to exactly one job, so a coder is never filled by two threads, and a job
      // with short columns simply takes more. Relaxed order is enough because the counter
      // publishes no other data. Each job overshoots once: 5 coders and 2 jobs leave the cursor at
      // 7.
      const std::size_t i = m_range->cursor.fetch_add(1, std::memory_order_relaxed);
      if (i >= m_range->end) break;
      (*m_rep)[i]->acceptConvertor(m_visitor);
    }
    return finished;
  }
  void getMethod(std::ostream& os) const override { os << "ParallelTransJob"; }

private:
  Attri2IntRep* m_rep;
  Attri2IntVisitor* m_visitor;
  TaskRange* m_range;
};

}  // namespace

void Attri2IntRep::acceptConvertor(Attri2IntVisitor* visitor, int threadNumber) {
  const std::size_t n = m_coders.size();
  const std::size_t threads = threadNumber > 0 ? static_cast<std::size_t>(threadNumber) : 1;
  // A job beyond the number of coders would find nothing to do: 8 threads and 3 columns give 3
  // jobs. A threadNumber of 0 or less counts as 1.
  const std::size_t jobs = std::min(threads, n);
  m_lastJobs = static_cast<unsigned>(jobs);
  if (jobs == 0) return;
  TaskRange range;
  range.begin = 0;
  range.end = n;
  KoltUtils::Parallel::Context ctx(3);
  for (std::size_t j = 0; j < jobs; ++j) {
    auto* job = new ParallelTransJob(this, visitor, &range);
    KOLT_PARALLEL_PUSH(ctx, job);
    job->release();
  }
  ctx.runThrows(4);
}

void transform(int first, int last, int threadNumber, FetchColsInfoBase* handle, Attri2IntVisitor* visitor,
               Attri2IntRep* rep) {
  // The handle must have been fetched with the same range, since entries are taken from position
  // 0. The smaller of the range and the list sets the number of coders.
  const auto& infos = handle->infos();
  const int count = last - first;
  for (int i = 0; i < count && static_cast<std::size_t>(i) < infos.size(); ++i) {
    const SimpleColumnInfo& d = infos[static_cast<std::size_t>(i)];
    _Attri2IntBase* c = rep->create(d.index, d.type, d.name);
    if (d.type == CONT_DOUBLE_RANGE || d.type == CONT_INT_RANGE) {
      auto* ranged = dynamic_cast<ContWithRange*>(c);
      if (!ranged) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Dynamic cast failed. Check trace for details.");
      // The cuts must be in place before conversion starts, because region numbers are worked out
      // then.
      ranged->regions().cuts().assign(d.cuts.begin(), d.cuts.end());
      // Sorted again because infos() hands out a modifiable list, so the order may have changed
      // since the fetch.
      ranged->regions().sort();
    }
  }
  // Either branch converts all coders in rep, not just the new ones. Start with an empty rep, or
  // coders from an earlier call get their rows appended a second time.
  if (threadNumber > 1) {
    rep->acceptConvertor(visitor, threadNumber);
  } else {
    for (_Attri2IntBase* c : rep->coders()) c->acceptConvertor(visitor);
  }
}

// On failure both objects are destroyed and the error passes on. On success just the visitor goes
// and the caller owns the result; alloc must outlive it, as its destructor frees the coders
// through that allocator.
Attri2IntRep* transform(int first, int last, int threadNumber, FetchColsInfoBase* handle, qtk::allocator& alloc,
                        const InternalTable* table, unsigned visitorKind) {
  Attri2IntRep* rep = kibNewIn<Attri2IntRep>(alloc, alloc);
  Attri2IntVisitor* visitor = nullptr;
  try {
    visitor = Attri2IntVisitor::create(visitorKind, table, alloc);
    transform(first, last, threadNumber, handle, visitor, rep);
  } catch (...) {
    Attri2IntVisitor::destroy(visitor, alloc);
    destroyAttri2IntRep(rep, alloc);
    throw;
  }
  Attri2IntVisitor::destroy(visitor, alloc);
  return rep;
}

void destroyAttri2IntRep(Attri2IntRep* rep, qtk::allocator& alloc) noexcept { kibDeleteIn(alloc, rep); }

}  // namespace ZFN_KIB
