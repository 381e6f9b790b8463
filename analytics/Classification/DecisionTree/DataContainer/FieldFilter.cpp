// Row filtering of fields with split predicates, and the field summary.
#include "KIBDataContainer.h"

#include "Classification/DecisionTree/Model/DcFieldsInformation.h"
#include "Classification/DecisionTree/Model/DecisionTreePredicate.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

template <class T>
bool CategoricalField<T>::filter(const DecisionTreePredicateBase* predicate, RowList& rows) const {
  // The branch is chosen at compile time: comparing a text with an integer code would not compile,
  // so the loops below exist for integer fields only. A text field has to be mapped to codes
  // before it is filtered.
  if constexpr (std::is_same_v<T, std::string>) {
    (void)predicate;
    (void)rows;
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Wrong filter is used");
  } else {
    if (!this->m_values) return false;
    const qtk::vector<int>& v = this->values();
    const std::size_t n = v.size();
    // An equality is recognised once and then compared directly, without a call to test for each
    // row. With codes {2, 0, 2, 1} and m_code 2, rows 0 and 2 are appended. The result is true
    // even when no row matches, so it does not tell whether anything was found.
    if (auto* eq = dynamic_cast<const DecisionTreeEqualSimplePredicate*>(predicate)) {
      const int code = eq->m_code;
      for (std::size_t p = 0; p < n; ++p)
        if (v[p] == code) rows.push_back(static_cast<std::uint32_t>(p));
      return true;
    }
    for (std::size_t p = 0; p < n; ++p)
      if (predicate->test(v[p]) == 1) rows.push_back(static_cast<std::uint32_t>(p));
    return false;
  }
}

// Judges a single row, which must be below size() as it is not checked here. A text field answers
// -1, as the base class does, where filter raises.
template <class T>
int CategoricalField<T>::testAdaptor(std::uint32_t row, const DecisionTreePredicateBase* predicate) const {
  if constexpr (std::is_same_v<T, std::string>) {
    (void)row;
    (void)predicate;
    return -1;
  } else {
    return predicate->test(this->values()[row]);
  }
}

template <class T>
bool ContinuousField<T>::filter(const DecisionTreePredicateBase* predicate, RowList& rows) const {
  const qtk::vector<T>& v = this->values();
  const std::size_t n = v.size();
  // Makes room for the case that all n rows are accepted, on top of what the list already holds: 3
  // entries and 5 values give room for 8, so the loop never reallocates.
  if (rows.capacity() < rows.size() + n) rows.reserve(rows.size() + n);
  for (std::size_t p = 0; p < n; ++p)
    if (predicate->test(static_cast<double>(v[p])) == 1) rows.push_back(static_cast<std::uint32_t>(p));
  return false;
}

template <class T>
int ContinuousField<T>::testAdaptor(std::uint32_t row, const DecisionTreePredicateBase* predicate) const {
  return predicate->test(static_cast<double>(this->values()[row]));
}

// The bodies above are visible in this source only, so each type in use has to be instantiated
// here or linking fails. OrdinalField inherits both methods from CategoricalField and needs no
// lines of its own.
template bool CategoricalField<int>::filter(const DecisionTreePredicateBase*, RowList&) const;
template bool CategoricalField<std::string>::filter(const DecisionTreePredicateBase*, RowList&) const;
template int CategoricalField<int>::testAdaptor(std::uint32_t, const DecisionTreePredicateBase*) const;
template int CategoricalField<std::string>::testAdaptor(std::uint32_t, const DecisionTreePredicateBase*) const;
template bool ContinuousField<int>::filter(const DecisionTreePredicateBase*, RowList&) const;
template bool ContinuousField<double>::filter(const DecisionTreePredicateBase*, RowList&) const;
template int ContinuousField<int>::testAdaptor(std::uint32_t, const DecisionTreePredicateBase*) const;
template int ContinuousField<double>::testAdaptor(std::uint32_t, const DecisionTreePredicateBase*) const;

void DcFieldsInformation::create(const KIBDataContainer& container) {
  qtk::allocator& a = container.getAllocator();
  useAllocator(a);
  for (std::size_t i = 0; i < container.size(); ++i) {
    const FieldBase* f = container.field(i);
    const std::int32_t id = static_cast<std::int32_t>(f->getDefinition().id);
    const TransformationBase* t = f->getTransformation();
    if (t) {
      const std::string& name = t->definition() ? t->definition()->name : f->getDefinition().name;
      const std::uint32_t e = getDistinct(t);
      const bool continuous = t->definition() && t->definition()->opType == FieldTypes::CONTINUOUS;
      // A continuous field lists one text fewer than its count, so 5 gives 4; the test for 0 keeps
      // the unsigned subtraction from wrapping. The entry appended below still carries the full
      // count.
      const std::uint32_t count = continuous ? (e > 0 ? e - 1 : 0) : e;
      KibInPtr<ValueList> values = kibMakeIn<ValueList>(a, qtk::stl_allocator<std::string>(a));
      values->reserve(count);
      for (std::uint32_t c = 0; c < count; ++c) {
        std::string s;
        t->get(static_cast<int>(c), s);
        values->push_back(std::move(s));
      }
      append(id, name, continuous, std::move(values), {f->hasNulls(), static_cast<std::int32_t>(e)});
    } else {
      append(id, f->getDefinition().name, true, nullptr, {f->hasNulls(), 2});
    }
  }
}

}  // namespace ZFN_KIB
