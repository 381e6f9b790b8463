// Helpers of the GLM, Cox and Kaplan-Meier tests: the output tables of the
// entries, the key/value statistics as numbers, columns as vectors, a
// relative comparison, and a table snapshot to show an input unchanged.
#pragma once

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"

namespace glmtest {

using kibtest::Cell;
using kibtest::Col;
using kibtest::TableHandle;

// |a - b| <= rel * max(|b|, floor): relative, with an absolute floor for
// values near 0 (tiny p-values).
inline ::testing::AssertionResult near(double a, double b, double rel, double floor = 1e-3) {
  if (std::fabs(a - b) <= rel * std::max(std::fabs(b), floor)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b << " (rel " << rel << ")";
}

// GLM_ANY / GLMESTIMATE outputs.
struct GlmOutputs {
  TableHandle stats = kibtest::makeTable("STATS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}});
  TableHandle coeff = kibtest::makeTable("COEFF", {{"VARIABLE_NAME", 83, {}},
                                                   {"COEFFICIENT", 100, {}},
                                                   {"SE", 100, {}},
                                                   {"SCORE", 100, {}},
                                                   {"PROBABILITY", 100, {}},
                                                   {"CI_LOWER", 100, {}},
                                                   {"CI_UPPER", 100, {}}});
  TableHandle vcov =
      kibtest::makeTable("VCOV", {{"VARIABLE_I", 83, {}}, {"VARIABLE_J", 83, {}}, {"COVARIANCE", 100, {}}});
  TableHandle fitted = kibtest::makeTable("FITTED", {{"ID", 73, {}}, {"PREDICTOR", 100, {}}, {"RESPONSE", 100, {}}});
};

inline std::map<std::string, std::string> keyValues(const TableHandle& t) {
  std::map<std::string, std::string> m;
  for (std::uint64_t r = 0; r < t->size64(); ++r) m[kibtest::textAt(t.get(), 0, r)] = kibtest::textAt(t.get(), 1, r);
  return m;
}

// A GLM_ANY call and its statistics as key/value texts.
struct GlmFit {
  GlmOutputs out;
  std::map<std::string, std::string> stats;
};

// A call of GLM_ANY or GLMESTIMATE (the same six tables) with the statistics
// read as key/value pairs.
template <class Entry>
GlmFit glmCall(Entry entry, TableHandle data, const std::vector<kibtest::ParamRow>& rows) {
  GlmFit f;
  CKIB kib;
  TableHandle params = kibtest::makeParams(rows);
  (kib.*entry)(data, params, f.out.stats, f.out.coeff, f.out.vcov, f.out.fitted);
  f.stats = keyValues(f.out.stats);
  return f;
}

inline GlmFit glmAny(TableHandle data, const std::vector<kibtest::ParamRow>& rows) {
  return glmCall(&CKIB::GLM_ANY, data, rows);
}

// The fixture case of that name.
template <class Case, std::size_t N>
const Case& caseNamed(const Case (&cases)[N], const std::string& name) {
  for (const Case& c : cases)
    if (name == c.name) return c;
  throw std::runtime_error("no fixture case " + name);
}

inline double number(const std::map<std::string, std::string>& kv, const std::string& key) {
  const auto it = kv.find(key);
  return it == kv.end() ? std::nan("") : std::stod(it->second);
}

inline std::vector<double> column(const TableHandle& t, std::size_t col) {
  std::vector<double> v;
  for (std::uint64_t r = 0; r < t->size64(); ++r) v.push_back(kibtest::doubleAt(t, col, r));
  return v;
}

// Every cell of a table as text (NULL as "<null>"), row by row.
inline std::vector<std::string> snapshot(const TableHandle& t) {
  std::vector<std::string> s;
  s.push_back(std::to_string(t->getColumnCount()) + "x" + std::to_string(t->size64()));
  for (std::uint64_t r = 0; r < t->size64(); ++r)
    for (std::size_t c = 0; c < t->getColumnCount(); ++c) s.push_back(kibtest::textAt(t.get(), c, r));
  return s;
}

// Table with ID 0 .. n-1, the response column(s) and covariates X1 .. Xp from
// column-major x.
inline TableHandle glmData(const std::vector<Col>& responses, const double* x, int n, int p) {
  std::vector<Col> cols;
  Col id{"ID", 73, {}};
  for (int i = 0; i < n; ++i) id.cells.push_back(i);
  cols.push_back(id);
  for (const Col& r : responses) cols.push_back(r);
  for (int j = 0; j < p; ++j) {
    Col c{"X" + std::to_string(j + 1), 100, {}};
    for (int i = 0; i < n; ++i) c.cells.push_back(x[j * n + i]);
    cols.push_back(c);
  }
  return kibtest::makeTable("DATA", cols);
}

inline Col doubles(const std::string& name, const double* v, int n) {
  Col c{name, 100, {}};
  for (int i = 0; i < n; ++i) c.cells.push_back(v[i]);
  return c;
}

inline Col ints(const std::string& name, const double* v, int n) {
  Col c{name, 73, {}};
  for (int i = 0; i < n; ++i) c.cells.push_back(static_cast<int>(v[i]));
  return c;
}

}  // namespace glmtest
