// Helpers of the association-rule tests: transaction tables from the
// fixture arrays, rule rows read back, and the comparison with the
// brute-force fixtures (1e-12 relative).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

#include "ServiceTestTables.h"

namespace kibtest {

// Builds transaction, rule and model tables for tests, then turns a filled rule table into plain
// rows and checks them against a fixture array. Rows are matched by position, so both sides must
// be in the same order; the less-than operator sorts by antecedent, then consequent, and ignores
// the measures.
struct RuleRow {
  std::string ante, cons;
  double support = 0, confidence = 0, lift = 0;
  bool operator<(const RuleRow& o) const { return std::tie(ante, cons) < std::tie(o.ante, o.cons); }
};

template <class T, class I>
TableHandle transactions(const T* ids, const I* items, std::size_t n, const char* name = "DATA") {
  // Any id or item type other than int gets code 83, so a long would be labelled like a string.
  Col t{"TRANSACTION_ID", std::is_same_v<T, int> ? 73 : 83, {}};
  Col i{"ITEM_ID", std::is_same_v<I, int> ? 73 : 83, {}};
  for (std::size_t r = 0; r < n; ++r) {
    t.cells.push_back(ids[r]);
    i.cells.push_back(items[r]);
  }
  return makeTable(name, {t, i});
}

inline TableHandle ruleTable(const char* name = "RESULT") {
  return makeTable(name, {{"ANTECEDENT", 83, {}},
                          {"CONSEQUENT", 83, {}},
                          {"SUPPORT", 100, {}},
                          {"CONFIDENCE", 100, {}},
                          {"LIFT", 100, {}}});
}

inline TableHandle modelTable() { return makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}}); }

// Reads by column position, so the order must stay that of ruleTable; column 0 sets the row count.
inline std::vector<RuleRow> ruleRows(const TableHandle& t) {
  std::vector<RuleRow> rows(t->getColumn(0)->size());
  for (std::size_t r = 0; r < rows.size(); ++r)
    rows[r] = {textAt(t.get(), 0, r), textAt(t.get(), 1, r), doubleAt(t, 2, r), doubleAt(t, 3, r), doubleAt(t, 4, r)};
  return rows;
}

// The tolerance is relative only above magnitude 1: expected 4 allows 4e-12, expected 0.25 allows
// 1e-12. A NaN on either side fails.
inline void expectClose(double expected, double actual, const std::string& what) {
  EXPECT_LE(std::fabs(expected - actual), 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

template <class Fx>
void expectRules(const Fx* fx, std::size_t n, const std::vector<RuleRow>& rows, const std::string& what) {
  // A size mismatch leaves this function before rows[r] can run past the end; the calling test
  // continues.
  ASSERT_EQ(rows.size(), n) << what;
  for (std::size_t r = 0; r < n; ++r) {
    EXPECT_EQ(rows[r].ante, fx[r].ante) << what << " row " << r;
    EXPECT_EQ(rows[r].cons, fx[r].cons) << what << " row " << r;
    expectClose(fx[r].support, rows[r].support, what + " support");
    expectClose(fx[r].confidence, rows[r].confidence, what + " confidence");
    expectClose(fx[r].lift, rows[r].lift, what + " lift");
  }
}

}  // namespace kibtest
