// Helpers of the business tests: host columns and tables from vectors, output
// tables, and expectations on raised errors.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "KoltTypes/KoltTypes.h"
#include "frame/DOQHandles.h"
#include "frame/doqAllocators.h"
#include "qtk/exception.h"
#include "zfnhost/TestHooks.h"

namespace doqtest {

using businessFunctions::ColumnHandle;
using businessFunctions::TableHandle;
using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// The library's containers from plain ones and back (kernels take and give
// the library's vectors).
template <class T>
businessFunctions::DOQVector<T> doqVec(const std::vector<T>& v) {
  return businessFunctions::DOQVector<T>(v.begin(), v.end());
}
template <class T>
std::vector<T> plainVec(const businessFunctions::DOQVector<T>& v) {
  return std::vector<T>(v.begin(), v.end());
}

inline ColumnHandle dcol(const std::string& name, const std::vector<double>& v, int code = 100) {
  ColumnHandle h;
  h.adopt(ColumnBase::create(name, KoltTypes::TypeDefinition(code)));
  h->resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) h->set(i, v[i]);
  return h;
}

inline ColumnHandle icol(const std::string& name, const std::vector<int>& v) {
  ColumnHandle h;
  h.adopt(ColumnBase::create(name, KoltTypes::TypeDefinition(73)));
  h->resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) h->set(i, static_cast<int32_t>(v[i]));
  return h;
}

inline ColumnHandle scol(const std::string& name, const std::vector<std::string>& v) {
  ColumnHandle h;
  h.adopt(ColumnBase::create(name, KoltTypes::TypeDefinition(83, 0, 255)));
  h->resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) h->set(i, v[i]);
  return h;
}

inline TableHandle table(const std::string& name, const std::vector<ColumnHandle>& cols) {
  std::vector<ColumnBase*> raw;
  for (const auto& c : cols) raw.push_back(c.get());
  TableHandle t;
  t.adopt(InternalTable::create(name, raw));
  return t;
}

// An empty output table of double columns.
inline TableHandle outTable(const std::vector<std::string>& names, int code = 100) {
  std::vector<ColumnHandle> cols;
  for (const auto& n : names) {
    ColumnHandle h;
    h.adopt(ColumnBase::create(n, KoltTypes::TypeDefinition(code)));
    cols.push_back(h);
  }
  return table("result", cols);
}

inline std::vector<double> values(const TableHandle& t, size_t col) {
  std::vector<double> v;
  ColumnBase* c = t->getColumn(col);
  for (uint32_t i = 0; i < c->size(); ++i) {
    double x = 0;
    c->get(i, x);
    v.push_back(x);
  }
  return v;
}

inline std::vector<std::string> texts(const TableHandle& t, size_t col = 0) {
  std::vector<std::string> v;
  ColumnBase* c = t->getColumn(col);
  for (uint32_t i = 0; i < c->size(); ++i) {
    std::string s;
    c->get(i, s);
    v.push_back(s);
  }
  return v;
}

// Which rows of a column hold no value.
inline std::vector<bool> nulls(const TableHandle& t, size_t col) {
  std::vector<bool> v;
  ColumnBase* c = t->getColumn(col);
  for (uint32_t i = 0; i < c->size(); ++i) v.push_back(c->isNull(i));
  return v;
}

// Runs f and expects a host exception with the error number; returns its text.
inline std::string expectError(const std::function<void()>& f, int number) {
  try {
    f();
  } catch (const qtk::exception& e) {
    EXPECT_EQ(e.error_no(), number) << e.what();
    return e.what();
  }
  ADD_FAILURE() << "no error raised, expected " << number;
  return {};
}

inline void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "row " << i;
}

// Sets the host's core-count hint for the rest of the test.
inline void setCores(int n) {
  setenv("ZFN_CORES", std::to_string(n).c_str(), 1);
  zfnhost::test::reloadEnvironment();
}

}  // namespace doqtest
