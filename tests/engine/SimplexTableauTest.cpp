// The built-in sparse tableau simplex driven directly: pricing, the ratio
// test with its tie rules, the pivot step, both phases, the end of phase one,
// the degenerate-step fallback and the tableau trace. Expected values are
// derived by hand from the tableaus below; the optimum of the cycling example
// (-5/4 at x1 = x3 = 1) is scipy 1.10.1 linprog(method="highs")'s.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "SessionTestScope.h"
#include "vorpex_simplex/vorpex_simplex.h"

namespace simplex_tableau_test {

using namespace VORPEX;

namespace {

struct Tableau {
  vorpext_solver_simplex_target target, help;
  vorpext_solver_simplex_values values;
  vorpext_solver_simplex_variabl variables;
  vorpext_solver_simplex_lines lines;

  void column(vorpex_index j, double cost, bool basis = false, bool slack = false) {
    variables[j] = {j, 0.0, slack, false};
    target[j] = {j, cost, basis, false};
  }
  void helpColumn(vorpex_index j) { variables[j] = {j, 0.0, true, true}; }
  // The phase-one row, cell 0 included.
  void helpRow(std::initializer_list<std::pair<vorpex_index, double>> cells) {
    for (const auto& [j, v] : cells) help[j] = {j, v, false, false};
  }
  void line(vorpex_index i, double rhs, std::initializer_list<std::pair<vorpex_index, double>> entries) {
    vorpexs_solver_simplex_lines l;
    l.index_i = i;
    for (const auto& [j, v] : entries) l.t_columns[j] = {j, v};
    lines[i] = l;
    values[i] = {i, rhs, false};
  }
  void fill(VorpexSimplex& s) const {
    s.fill_target(target);
    s.fill_target_help(help);
    s.fill_values(values);
    s.fill_variables(variables);
    s.fill_lines(lines);
  }
};

struct SimplexTableau : ::testing::Test {
  SessionTestScope scope{L"simplex-tableau"};
};

double valueOf(const VorpexSimplex& s, vorpex_index j) { return s.get_variables().at(j).value; }

}  // namespace

TEST_F(SimplexTableau, SnappedSubtraction) {
  EXPECT_EQ(VorpexSimplex::snapped_subtract(1.0, 1.0 + 1e-12), 0.0);
  EXPECT_EQ(VorpexSimplex::snapped_subtract(0.0, 1e-10), 0.0);
  EXPECT_EQ(VorpexSimplex::snapped_subtract(0.0, 2.0), -2.0);
  EXPECT_EQ(VorpexSimplex::snapped_subtract(3.0, 1.0), 2.0);
  EXPECT_NE(VorpexSimplex::snapped_subtract(1.0, 1.0 - 1e-8), 0.0);
}

TEST_F(SimplexTableau, NoLinesAndANegativeCellIsUnbounded) {
  Tableau t;
  t.column(1, -1.0);
  t.target[0] = {0, 0.0, false, false};
  VorpexSimplex s;
  t.fill(s);
  EXPECT_FALSE(s.execute_simplex());
  EXPECT_EQ(s.get_outcome(), VorpexSimplex::Unbounded);
  EXPECT_EQ(s.get_step_numbers(), 1);
}

TEST_F(SimplexTableau, OptimalStartNeedsOnePass) {
  // min x1 + 2 x2, x1 + x2 + s3 = 4 (s3 basic): optimal at once.
  Tableau t;
  t.column(1, 1.0);
  t.column(2, 2.0);
  t.column(3, 0.0, true, true);
  t.target[0] = {0, 0.0, false, false};
  t.line(10, 4.0, {{1, 1.0}, {2, 1.0}, {3, 1.0}});
  VorpexSimplex s;
  t.fill(s);
  ASSERT_TRUE(s.execute_simplex());
  EXPECT_EQ(s.get_step_numbers(), 1);
  EXPECT_EQ(valueOf(s, 1), 0.0);
  EXPECT_EQ(valueOf(s, 2), 0.0);
  EXPECT_EQ(valueOf(s, 3), 4.0);
  EXPECT_EQ(s.get_target().at(0).value, 0.0);
}

TEST_F(SimplexTableau, PivotRulesAndTies) {
  Tableau t;
  t.column(1, -2.0);
  t.column(2, -2.0);
  t.column(3, 0.0, true, true);
  t.column(4, 0.0, true, true);
  t.column(5, 0.0, true, true);
  t.target[0] = {0, 0.0, false, false};
  t.line(10, 2.0, {{1, 1.0}, {3, 1.0}});
  t.line(11, 4.0, {{1, 2.0}, {4, 1.0}});
  t.line(12, 1e-12, {{2, 1.0}, {5, 1.0}});
  VorpexSimplex s;
  t.fill(s);
  vorpexs_solver_simplex_target column;
  s.find_pivot_colum(column);
  EXPECT_EQ(column.index_j, 1);  // equal cells: the lower column
  vorpexs_solver_simplex_values line;
  ASSERT_TRUE(s.find_pivot_line(column, line));
  EXPECT_EQ(line.index_i, 10);  // equal ratios 2 / 1 and 4 / 2: the earlier line
  // A later line within 1e-9 that carries help_flg wins the tie.
  Tableau u = t;
  u.values[11].value = 4.0 * (1 + 1e-12);
  u.values[11].help_flg = true;
  VorpexSimplex s2;
  u.fill(s2);
  ASSERT_TRUE(s2.find_pivot_line(column, line));
  EXPECT_EQ(line.index_i, 11);
  EXPECT_FALSE(s2.get_values().at(11).help_flg);  // cleared on the chosen line
  // A right-hand side of 1e-12 is stored as 0 and gives ratio 0.
  vorpexs_solver_simplex_target second = t.target[2];
  ASSERT_TRUE(s.find_pivot_line(second, line));
  EXPECT_EQ(line.index_i, 12);
  EXPECT_EQ(s.get_values().at(12).value, 0.0);
  // No positive entry: no line.
  Tableau w;
  w.column(1, -1.0);
  w.column(2, 0.0, true, true);
  w.line(10, 1.0, {{1, -1.0}, {2, 1.0}});
  VorpexSimplex s3;
  w.fill(s3);
  vorpexs_solver_simplex_target first = w.target[1];
  EXPECT_FALSE(s3.find_pivot_line(first, line));
}

TEST_F(SimplexTableau, PivotStepDividesAndSnaps) {
  Tableau t;
  t.column(1, -1.0);
  t.column(2, 0.0);
  t.column(3, 0.0, true, true);
  t.column(4, 0.0, true, true);
  t.target[0] = {0, 0.0, false, false};
  t.line(10, 8.0, {{1, 4.0}, {2, 4.0}, {3, 1.0}});
  t.line(11, 3.0, {{1, 1.0}, {2, 1.0 + 1e-12}, {4, 1.0}});
  VorpexSimplex s;
  t.fill(s);
  vorpexs_solver_simplex_target column = t.target[1];
  vorpexs_solver_simplex_values line = t.values[10];
  s.execute_pivot_step(column, line);
  ASSERT_TRUE(s.execute_simplex());
  // Line 10 after the pivot: x1 + x2 + s3/4 = 2; line 11 lost x2 (1 + 1e-12 - 1
  // is within a relative 1e-9 of 1) and x1.
  EXPECT_EQ(s.get_values().at(10).value, 2.0);
  EXPECT_EQ(s.get_values().at(11).value, 1.0);
  EXPECT_EQ(valueOf(s, 1), 2.0);
  EXPECT_EQ(s.get_target().at(0).value, 2.0);  // minus the minimum -2
  EXPECT_TRUE(s.get_target().at(1).basis);
  EXPECT_FALSE(s.get_target().at(3).basis);
}

TEST_F(SimplexTableau, PivotEntryBecomesExactlyOne) {
  Tableau t;
  t.column(1, -1.0);
  t.column(2, 0.0, true, true);
  t.line(10, 8.0, {{1, 4.0}, {2, 1.0}});
  VorpexSimplex s;
  t.fill(s);
  vorpexs_solver_simplex_target column = t.target[1];
  vorpexs_solver_simplex_values line = t.values[10];
  s.execute_pivot_step(column, line);
  ASSERT_TRUE(s.execute_simplex());
  EXPECT_EQ(s.get_values().at(10).value, 2.0);
  EXPECT_EQ(valueOf(s, 1), 2.0);
  EXPECT_EQ(valueOf(s, 2), 0.0);
}

TEST_F(SimplexTableau, TwoPhases) {
  // min x1 + x2 subject to x1 + x2 >= 2: slack 3 (-1), help column 4.
  Tableau t;
  t.column(1, 1.0);
  t.column(2, 1.0);
  t.column(3, 0.0, false, true);
  t.helpColumn(4);
  t.target[0] = {0, 0.0, false, false};
  t.line(10, 2.0, {{1, 1.0}, {2, 1.0}, {3, -1.0}, {4, 1.0}});
  t.helpRow({{1, -1.0}, {2, -1.0}, {3, 1.0}, {4, 0.0}, {0, -2.0}});
  VorpexSimplex s;
  t.fill(s);
  ASSERT_TRUE(s.execute_simplex());
  EXPECT_EQ(valueOf(s, 1), 2.0);
  EXPECT_EQ(valueOf(s, 2), 0.0);
  EXPECT_EQ(s.get_target().at(0).value, -2.0);
  EXPECT_EQ(s.get_step_numbers(), 3);  // two passes of phase one, one of phase two
}

TEST_F(SimplexTableau, PhaseOneResidualTolerance) {
  for (const auto& [residual, feasible] : {std::pair{-1e-9, true}, std::pair{-2e-9, false}}) {
    Tableau t;
    t.column(1, 1.0);
    t.helpColumn(2);
    t.line(10, -residual, {{1, 1.0}, {2, 1.0}});
    t.helpRow({{1, 0.0}, {2, 0.0}, {0, residual}});
    VorpexSimplex s;
    t.fill(s);
    EXPECT_EQ(s.execute_simplex(), feasible) << residual;
    EXPECT_EQ(s.get_outcome(), feasible ? VorpexSimplex::Optimal : VorpexSimplex::Infeasible);
  }
}

TEST_F(SimplexTableau, RepeatedLineIsDroppedAfterPhaseOne) {
  // min x1 + 2 x2 subject to x1 + x2 = 1 twice (help columns 3 and 4): after
  // phase one help column 4 stays basic at 0 in a line with no other entry.
  Tableau t;
  t.column(1, 1.0);
  t.column(2, 2.0);
  t.helpColumn(3);
  t.helpColumn(4);
  t.target[0] = {0, 0.0, false, false};
  t.line(10, 1.0, {{1, 1.0}, {2, 1.0}, {3, 1.0}});
  t.line(11, 1.0, {{1, 1.0}, {2, 1.0}, {4, 1.0}});
  t.helpRow({{1, -2.0}, {2, -2.0}, {3, 0.0}, {4, 0.0}, {0, -2.0}});
  VorpexSimplex s;
  t.fill(s);
  ASSERT_TRUE(s.execute_simplex());
  EXPECT_EQ(valueOf(s, 1), 1.0);
  EXPECT_EQ(valueOf(s, 2), 0.0);
  EXPECT_EQ(s.get_target().at(0).value, -1.0);
}

TEST_F(SimplexTableau, HelpColumnAtZeroIsPivotedOut) {
  // min -x2 subject to -x2 = 0 (help column 4) and x2 + x3 = 1 (x3 basic):
  // phase one ends at once with help column 4 basic at 0. Without pivoting
  // it out, phase two would raise x2 through line 11 and lift the help column
  // to 1 (x2 = 1 breaks the first row); the optimum is x2 = 0.
  Tableau t;
  t.column(2, -1.0);
  t.column(3, 0.0, true, true);
  t.helpColumn(4);
  t.target[0] = {0, 0.0, false, false};
  t.line(10, 0.0, {{2, -1.0}, {4, 1.0}});
  t.line(11, 1.0, {{2, 1.0}, {3, 1.0}});
  t.helpRow({{2, 1.0}, {4, 0.0}, {0, 0.0}});
  VorpexSimplex s;
  t.fill(s);
  ASSERT_TRUE(s.execute_simplex());
  EXPECT_EQ(valueOf(s, 2), 0.0);
  EXPECT_EQ(valueOf(s, 3), 1.0);
  EXPECT_EQ(s.get_target().at(0).value, 0.0);
}

TEST_F(SimplexTableau, CyclingExampleEnds) {
  // Most-negative pricing with the first line on ties cycles here through six
  // degenerate bases; the run ends only through the switch to Bland's rule.
  // min -3/4 x1 + 20 x2 - 1/2 x3 + 6 x4
  //   1/4 x1 -  8 x2 -     x3 + 9 x4 <= 0
  //   1/2 x1 - 12 x2 - 1/2 x3 + 3 x4 <= 0
  //                        x3        <= 1
  Tableau t;
  t.column(1, -0.75);
  t.column(2, 20.0);
  t.column(3, -0.5);
  t.column(4, 6.0);
  t.column(5, 0.0, true, true);
  t.column(6, 0.0, true, true);
  t.column(7, 0.0, true, true);
  t.target[0] = {0, 0.0, false, false};
  t.line(10, 0.0, {{1, 0.25}, {2, -8.0}, {3, -1.0}, {4, 9.0}, {5, 1.0}});
  t.line(11, 0.0, {{1, 0.5}, {2, -12.0}, {3, -0.5}, {4, 3.0}, {6, 1.0}});
  t.line(12, 1.0, {{3, 1.0}, {7, 1.0}});
  VorpexSimplex s;
  t.fill(s);
  ASSERT_TRUE(s.execute_simplex());
  EXPECT_NEAR(s.get_target().at(0).value, 1.25, 1e-12);
  EXPECT_NEAR(valueOf(s, 1), 1.0, 1e-12);
  EXPECT_NEAR(valueOf(s, 3), 1.0, 1e-12);
  EXPECT_LT(s.get_step_numbers(), 100);
}

TEST_F(SimplexTableau, IterationLimitAndStop) {
  Tableau t;
  for (vorpex_index j = 1; j <= 4; ++j) {
    t.column(j, -1.0);
    t.column(j + 4, 0.0, true, true);
    t.line(10 + j, 1.0, {{j, 1.0}, {j + 4, 1.0}});
  }
  t.target[0] = {0, 0.0, false, false};
  VorpexSimplex limited;
  t.fill(limited);
  limited.set_iteration_limit(2);
  EXPECT_FALSE(limited.execute_simplex());
  EXPECT_EQ(limited.get_outcome(), VorpexSimplex::IterationLimit);
  VorpexSimplex stopped;
  t.fill(stopped);
  int asked = 0;
  stopped.set_stop_check([&] { return ++asked == 2; }, 3);
  EXPECT_FALSE(stopped.execute_simplex());
  EXPECT_EQ(stopped.get_outcome(), VorpexSimplex::Stopped);
  EXPECT_EQ(asked, 2);  // before pivot 1 and before pivot 4
  VorpexSimplex free;
  t.fill(free);
  ASSERT_TRUE(free.execute_simplex());
  EXPECT_EQ(free.get_target().at(0).value, 4.0);
}

TEST_F(SimplexTableau, TraceOnlyAtDebug2) {
  Tableau t;
  t.column(1, -1.0);
  t.column(2, 0.0, true, true);
  t.target[0] = {0, 0.0, false, false};
  t.line(10, 3.0, {{1, 1.0}, {2, 1.0}});
  CORE::CoreMessageManager& m = scope.msgMgr();
  {
    m.setLevel(m, CORE::MSGMGR_DEBUG1_LEVEL);
    VorpexSimplex s;
    t.fill(s);
    MessageCapture capture(m);
    s.trace_tableau();
    EXPECT_TRUE(capture.entries.empty());
  }
  m.setLevel(m, CORE::MSGMGR_DEBUG2_LEVEL);
  VorpexSimplex s;
  t.fill(s);
  MessageCapture capture(m);
  s.trace_tableau();
  ASSERT_EQ(capture.entries.size(), 5u);
  EXPECT_NE(capture.entries[0].text.find("Iteration: 0"), std::string::npos);
  EXPECT_NE(capture.entries[1].text.find(";1;2;"), std::string::npos);
  EXPECT_NE(capture.entries[2].text.find(";;;;"), std::string::npos);  // no phase-one row
  EXPECT_NE(capture.entries[3].text.find(";-1;0;0;"), std::string::npos);
  EXPECT_NE(capture.entries[4].text.find("10;1;1;3; ;"), std::string::npos);
  capture.entries.clear();
  ASSERT_TRUE(s.execute_simplex());
  bool column = false, line = false;
  for (const auto& e : capture.entries) {
    column = column || e.text.find("Pivot-column;1") != std::string::npos;
    line = line || e.text.find("Pivot-line;10") != std::string::npos;
  }
  EXPECT_TRUE(column);
  EXPECT_TRUE(line);
  capture.entries.clear();
  trace_values(s.get_values(), 7);
  ASSERT_EQ(capture.entries.size(), 2u);
  EXPECT_NE(capture.entries[0].text.find("VALUES 7:"), std::string::npos);
  EXPECT_NE(capture.entries[1].text.find(" 10;       3;  "), std::string::npos);
  capture.entries.clear();
  trace_target(s.get_target(), 7);
  ASSERT_EQ(capture.entries.size(), 4u);
  EXPECT_NE(capture.entries[2].text.find("  1;       0; X;  "), std::string::npos);
  capture.entries.clear();
  trace_variables(s.get_variables(), 7);
  ASSERT_EQ(capture.entries.size(), 3u);
  EXPECT_NE(capture.entries[2].text.find("  2;       0; X;  "), std::string::npos);
  capture.entries.clear();
  vorpext_solver_simplex_lines lines = t.lines;
  trace_lines(lines, 7);
  ASSERT_EQ(capture.entries.size(), 4u);
  EXPECT_NE(capture.entries[1].text.find(" 10:"), std::string::npos);
  EXPECT_NE(capture.entries[2].text.find("  1;       1"), std::string::npos);
}

}  // namespace simplex_tableau_test
