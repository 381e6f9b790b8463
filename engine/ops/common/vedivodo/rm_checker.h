// Declarative checks of the store's contents: tables that exist or not, are
// empty or not; columns that exist or not; and value checks over every row
// of a table, optionally left-joined with further tables and restricted by a
// where clause. A check that is not met writes one error message and returns
// false; a check that cannot be carried out throws CORE::CoreException.
//
//   ValuesCheck check(L"ORDERS");
//   check.join(L"ID", L"ITEMS", L"ORDER_ID")
//        .where(greater(col<CoreInt>(L"QTY", L"ITEMS"), lit<CoreInt>(0)))
//        .require(isNotNull(col<CoreString>(L"NAME", L"ITEMS")));
//   bool ok = check.check();
#pragma once

#include "vedivodo/rm_checker_impl.h"

namespace RMChecker {

using impl::ColumnCheck;
using impl::TableCheck;
using impl::ValuesCheck;

// Operands and predicates for value checks and where clauses.
template <class T>
std::shared_ptr<impl::Evaluable<T>> col(const CORE::CoreString& column,
                                        const CORE::CoreString& table = CORE::CoreString()) {
  return std::make_shared<impl::ColumnOperand<T>>(column, table);
}
template <class T>
std::shared_ptr<impl::Evaluable<T>> lit(const T& value) {
  return std::make_shared<impl::Literal<T>>(value);
}
template <class T>
impl::BoolExpr equal(std::shared_ptr<impl::Evaluable<T>> a, std::shared_ptr<impl::Evaluable<T>> b) {
  return std::make_shared<impl::Comparison<T>>(impl::Comparison<T>::EQ, a, b);
}
template <class T>
impl::BoolExpr notEqual(std::shared_ptr<impl::Evaluable<T>> a, std::shared_ptr<impl::Evaluable<T>> b) {
  return std::make_shared<impl::Comparison<T>>(impl::Comparison<T>::NE, a, b);
}
template <class T>
impl::BoolExpr less(std::shared_ptr<impl::Evaluable<T>> a, std::shared_ptr<impl::Evaluable<T>> b) {
  return std::make_shared<impl::Comparison<T>>(impl::Comparison<T>::LT, a, b);
}
template <class T>
impl::BoolExpr greater(std::shared_ptr<impl::Evaluable<T>> a, std::shared_ptr<impl::Evaluable<T>> b) {
  return std::make_shared<impl::Comparison<T>>(impl::Comparison<T>::GT, a, b);
}
template <class T>
impl::BoolExpr isNull(std::shared_ptr<impl::Evaluable<T>> a) {
  return std::make_shared<impl::NullTest<T>>(a, true);
}
template <class T>
impl::BoolExpr isNotNull(std::shared_ptr<impl::Evaluable<T>> a) {
  return std::make_shared<impl::NullTest<T>>(a, false);
}
inline impl::BoolExpr both(impl::BoolExpr a, impl::BoolExpr b) { return std::make_shared<impl::Logical>(true, a, b); }
inline impl::BoolExpr either(impl::BoolExpr a, impl::BoolExpr b) {
  return std::make_shared<impl::Logical>(false, a, b);
}

}  // namespace RMChecker
