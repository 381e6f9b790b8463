/*
 * Walks the typed fields of a data container and fills, recodes or moves their cells, with one
 * visitor per job. Loading copies host table columns into fields, with or without recording nulls.
 * Value mapping gives a categorical field a linked field of integer codes, and null replacement
 * overwrites the null cells of number and code fields with extreme values. The void pointer of a
 * visit differs by visitor: a field position for slicing, a column index for loading, a flag for
 * mapping, and unused for null replacement, so the caller has to pair visitor and argument.
 */
#include "DataSliceVisitor.h"
#include "DupDataVisitor.h"
#include "ValueMappingVisitor.h"
#include "CARTNullReplaceVisitor.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <map>
#include <memory>
#include <type_traits>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltUtils/BitVector.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

// The argument is read as a 32-bit unsigned position. Cells go from field to field by position
// alone, so a target with fewer fields or an empty slot raises before this field is sliced.
void DataSliceVisitor::implVisit(FieldBase* f, void* arg) {
  const std::uint32_t p = *static_cast<const std::uint32_t*>(arg);
  if (p < m_target->size() && m_target->field(p)) {
    f->slice(*m_rows, m_target->field(p));
    return;
  }
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Cannot get the field, where position = " + std::to_string(p));
}

// ---- value mapping ------------------------------------------------------------

template <class T>
void ValueMappingVisitor::mapField(FieldWrapper<T>* f, void* arg, bool ordinal) {
  // The result is a linked integer field with one code per row. The values b, a, b, null become 0,
  // 1, 0, 2: the two distinct values take 0 and 1, and the null gets their count, 2.
  FieldDefinition d = f->getDefinition();
  d.name += "Derived";
  d.dataType = FieldTypes::INTEGER;
  FieldBase* created = ordinal ? createIntOrdinalField(d, *m_alloc) : createIntCategoricalField(d, *m_alloc);
  auto* r = ordinal ? static_cast<FieldWrapper<int>*>(dynamic_cast<OrdinalField<int>*>(created))
                    : static_cast<FieldWrapper<int>*>(dynamic_cast<CategoricalField<int>*>(created));
  // The factories return a FieldBase, so the casts check the concrete type. On a mismatch the
  // field is deleted before the raise, as nothing else holds it yet.
  if (!r) {
    delete created;
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null field");
  }
  // Linked before it is filled, so a cancel or a failed memory request further down leaves the new
  // field reachable from f.
  f->setLinkedField(r);
  const qtk::vector<T>& v = f->values();
  const std::size_t n = v.size();
  qtk::vector<int>& codes = r->values();
  codes.reserve(n);
  // the mapping, made while the codes are given (a value's code the next
  // one when it is new), in the container's allocator; millions of values
  // take seconds, so the rows poll the cancel
  auto m = std::make_unique<ValueMapping<T>>(*m_alloc);
  m->copyFieldDefinition(f->getDefinition());
  KibCancelCounter poll(std::uint64_t{1} << 16);
  int counter = 0;
  // the mapping's two nodes of a value (and a long text's bytes twice),
  // asked for before they are taken in steps as the values grow (as many
  // again as there are, at least 1,024, at most the rows)
  std::int64_t asked = 0;
  const auto ask = [&](const T& value) {
    // With 10,000 rows the first request covers 1,024 values, and the next ones bring the total to
    // 2,048 and then 4,096. As counter cannot exceed the rows already read, at least one value is
    // asked for.
    const std::int64_t more =
        std::min<std::int64_t>(std::max<std::int64_t>(counter, 1024), static_cast<std::int64_t>(n) - counter);
    long double bytes = std::is_same_v<T, std::string> ? 160.0L : 96.0L;
    if constexpr (std::is_same_v<T, std::string>) bytes += 2.0L * static_cast<long double>(value.size());
    kibRequireMemory(*m_alloc, bytes * static_cast<long double>(more),
                     "the value codes of column " + f->getDefinition().name + " (" + std::to_string(counter + more) +
                         " distinct values)");
    asked = counter + more;
  };
  const auto codeOf = [&](const T& value) {
    if (counter >= asked) ask(value);
    const int code = m->codeOrAdd(value, counter);
    // Codes already given are all below counter, so getting counter back means that the value is
    // new. The limit is tested before the increment, which would overflow.
    if (code == counter) {
      if (counter == INT_MAX) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "No value id");
      ++counter;
    }
    return code;
  };
  if (!f->hasNulls()) {
    for (std::size_t i = 0; i < n; ++i) {
      poll.add(1);
      codes.push_back(codeOf(v[i]));
    }
  } else {
    const NullsIndexSet& nulls = f->nulls();
    for (std::size_t i = 0; i < n; ++i) {
      poll.add(1);
      if (nulls.count(static_cast<std::uint32_t>(i))) {
        // A placeholder that keeps the codes aligned with the rows. The real null code is the
        // final number of distinct values, known after the last row.
        codes.push_back(0);
        continue;
      }
      codes.push_back(codeOf(v[i]));
    }
    for (std::uint32_t row : nulls)
      if (row < n) codes[row] = counter;
    r->nulls() = nulls;
  }
  // A null argument or a zero flag keeps the source values. Clearing has to come after the loops
  // above, which read them through v.
  if (arg && *static_cast<const int*>(arg) != 0) f->clearData();
  r->setTransformation(m.release());
}

void ValueMappingVisitor::visit(CategoricalField<int>* f, void* a) { mapField<int>(f, a, false); }
void ValueMappingVisitor::visit(CategoricalField<std::string>* f, void* a) { mapField<std::string>(f, a, false); }
void ValueMappingVisitor::visit(OrdinalField<int>* f, void* a) { mapField<int>(f, a, true); }
void ValueMappingVisitor::visit(OrdinalField<std::string>* f, void* a) { mapField<std::string>(f, a, true); }

// ---- loading from host tables --------------------------------------------------

namespace {
template <class T>
void dupAll(FieldWrapper<T>* f, const KoltCommonObjects::ColumnBase& col) {
  const std::size_t n = col.size();
  qtk::vector<T>& v = f->values();
  v.resize(n);
  // INTEGER into int and DOUBLE into double cells: one bulk copy.
  if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>) {
    const int code = std::is_same_v<T, int> ? KoltTypes::TYPE_INT : KoltTypes::TYPE_DOUBLE;
    KoltUtils::BitVector nulls;
    // The bulk copy needs a column without nulls whose type is exactly the cell type. If getNative
    // reports false, the loop below writes every cell again.
    if (n > 0 && !col.hasNulls() && col.getValueType() == code && col.getNative(0, n, v.data(), sizeof(T), nulls))
      return;
  }
  for (std::size_t i = 0; i < n; ++i) col.get(i, v[i]);
}

template <class T>
void dupChecked(FieldWrapper<T>* f, const KoltCommonObjects::ColumnBase& col, const std::uint64_t* listFirst,
                const std::uint64_t* listLast, std::uint64_t rangeFirst, std::uint64_t rangeLast) {
  // A non-empty list wins over a non-empty range, and both win over the whole column. An empty
  // list or range therefore does not mean zero rows but falls through to the next form.
  qtk::vector<T>& v = f->values();
  NullsIndexSet& nulls = f->nulls();
  // Nulls are recorded by destination position, not by table row: for a range starting at 100, a
  // null in row 101 is stored as 1. Positions arrive in ascending order, so the end is a fitting
  // insert hint. The null cell keeps the T{} set by assign.
  auto copyRow = [&](std::uint64_t r, std::size_t pos) {
    if (col.isValid(r))
      col.get(r, v[pos]);
    else
      nulls.insert(nulls.end(), static_cast<std::uint32_t>(pos));
  };
  if (listFirst && listFirst != listLast) {
    const std::size_t n = static_cast<std::size_t>(listLast - listFirst);
    v.assign(n, T{});
    for (std::size_t j = 0; j < n; ++j) copyRow(listFirst[j], j);
    return;
  }
  if (rangeFirst < rangeLast) {
    const std::size_t n = static_cast<std::size_t>(rangeLast - rangeFirst);
    v.assign(n, T{});
    for (std::uint64_t r = rangeFirst; r < rangeLast; ++r) copyRow(r, static_cast<std::size_t>(r - rangeFirst));
    return;
  }
  const std::size_t n = col.size();
  v.assign(n, T{});
  if (!col.hasNulls()) {
    for (std::size_t i = 0; i < n; ++i) col.get(i, v[i]);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) copyRow(i, i);
}

const KoltCommonObjects::ColumnBase& columnOf(const KoltCommonObjects::InternalTable& t, void* arg) {
  // The index is a signed int here, so negative values are rejected before the cast to an unsigned
  // type could turn them into large ones.
  const int k = *static_cast<const int*>(arg);
  if (k < 0 || static_cast<std::size_t>(k) >= t.getColumnCount() || !t.getColumn(static_cast<std::size_t>(k)))
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Cannot get the column, where position = " + std::to_string(k));
  return *t.getColumn(static_cast<std::size_t>(k));
}
}  // namespace

void DupDataVisitor::visit(ContinuousField<int>* f, void* a) { dupAll(f, columnOf(*m_table, a)); }
void DupDataVisitor::visit(ContinuousField<double>* f, void* a) { dupAll(f, columnOf(*m_table, a)); }
void DupDataVisitor::visit(CategoricalField<int>* f, void* a) { dupAll(f, columnOf(*m_table, a)); }
void DupDataVisitor::visit(CategoricalField<std::string>* f, void* a) { dupAll(f, columnOf(*m_table, a)); }
// The cast selects the categorical overload. Without it the call would resolve to this same method
// and recurse without end.
void DupDataVisitor::visit(OrdinalField<int>* f, void* a) { visit(static_cast<CategoricalField<int>*>(f), a); }
void DupDataVisitor::visit(OrdinalField<std::string>* f, void* a) {
  visit(static_cast<CategoricalField<std::string>*>(f), a);
}

// The macro uses the parameter name a and the members directly, so it works just inside these
// visit methods.
#define KIB_DUP_CHECKED(F) dupChecked(F, columnOf(*m_table, a), m_listFirst, m_listLast, m_rangeFirst, m_rangeLast)
void DupDataNullCheckVisitor::visit(ContinuousField<int>* f, void* a) { KIB_DUP_CHECKED(f); }
void DupDataNullCheckVisitor::visit(ContinuousField<double>* f, void* a) { KIB_DUP_CHECKED(f); }
void DupDataNullCheckVisitor::visit(CategoricalField<int>* f, void* a) { KIB_DUP_CHECKED(f); }
void DupDataNullCheckVisitor::visit(CategoricalField<std::string>* f, void* a) { KIB_DUP_CHECKED(f); }
void DupDataNullCheckVisitor::visit(OrdinalField<int>* f, void* a) { visit(static_cast<CategoricalField<int>*>(f), a); }
void DupDataNullCheckVisitor::visit(OrdinalField<std::string>* f, void* a) {
  visit(static_cast<CategoricalField<std::string>*>(f), a);
}
#undef KIB_DUP_CHECKED

// ---- CART null sentinels ---------------------------------------------------------

void CARTNullReplaceVisitor::visit(ContinuousField<int>* f, void*) {
  // The largest int puts nulls above the other values in an ordering. The null set is kept, as it
  // alone tells a null from a real cell with that value.
  for (std::uint32_t r : f->nulls()) f->values()[r] = INT_MAX;
}
void CARTNullReplaceVisitor::visit(ContinuousField<double>* f, void*) {
  for (std::uint32_t r : f->nulls()) f->values()[r] = DBL_MAX;
}
void CARTNullReplaceVisitor::visit(CategoricalField<int>* f, void*) {
  // Value mapping gives codes from 0 on, so -1 cannot match one of them. It overwrites the null
  // code stored there.
  for (std::uint32_t r : f->nulls()) f->values()[r] = -1;
}
void CARTNullReplaceVisitor::visit(CategoricalField<std::string>*, void*) {
  // A text field raises even if it has no nulls, so it has to be recoded to integers before this
  // visitor runs.
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "CART-Null-Visitor: cannot support CategoricalField with string type.");
}
void CARTNullReplaceVisitor::visit(OrdinalField<int>*, void*) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "CART-Null-Visitor: cannot support OrdinalField with int type.");
}
void CARTNullReplaceVisitor::visit(OrdinalField<std::string>*, void*) {
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "CART-Null-Visitor: cannot support OrdinalField with string type.");
}

}  // namespace ZFN_KIB
