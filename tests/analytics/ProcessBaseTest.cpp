// Driver base chain and the feature selectors.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>

#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "Utilities/ProcessBase/FeatureSelector.h"
#include "Utilities/ProcessBase/ProcessBase.h"
#include "services/kibDefines.h"

namespace process_base_test {

using namespace kibtest;
using ZFN_KIB::FeatureSelectionTables;
using ZFN_KIB::FeatureSelector;
using ZFN_KIB::FeatureSelectorForecast;

namespace {
std::vector<std::string> names(const KoltCommonObjects::InternalTable* t) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < t->getColumnCount(); ++i) {
    const auto& n = t->getColumn(i)->getName();
    out.emplace_back(n.data(), n.size());
  }
  return out;
}

// Reads the parameter table by position: column 0 is the name, column 1 the integer value. Rows of
// other parameters are skipped and the row order is kept, so a test sees both which CATEGORY_COL
// rows survived and their new numbers. v starts at -99 so that a row whose get writes nothing
// shows up as -99 and not as a plausible column position.
std::vector<int> categoryValues(const KoltCommonObjects::InternalTable* p) {
  std::vector<int> out;
  std::string n;
  for (std::uint64_t r = 0; r < p->size64(); ++r) {
    std::int32_t v = -99;
    if (p->getColumn(0)->get(r, n) && n == "CATEGORY_COL") {
      p->getColumn(1)->get(r, v);
      out.push_back(v);
    }
  }
  return out;
}

// Records what a run does: log holds the order of the steps and seen the input columns as execute
// found them. The selector works through featureSelectionTables(), and getInputTable and
// getControlTable read the same struct, so tables the selector replaces there are the ones the
// later steps get.
struct Driver : ZFN_KIB::ProcessBase {
  FeatureSelectionTables tables;
  std::set<unsigned> categorical;
  std::vector<std::string> log;
  std::vector<std::string> seen;
  // The chain is handed a raw pointer to this object, so the driver has to keep it alive for the
  // whole run.
  std::unique_ptr<FeatureSelector<Driver>> selector;
  bool failInExecute = false;

  struct Note : ZFN_KIB::Interceptor {
    Note(std::vector<std::string>& l, std::string t) : log(l), text(std::move(t)) {}
    void handle() override { log.push_back(text); }
    std::vector<std::string>& log;
    std::string text;
  };
  // Bound by reference to log, which is declared earlier and so outlives them. A copied Driver
  // would have notes that still write to the first one's log.
  Note a{log, "a"}, b{log, "b"}, post{log, "post"};

  FeatureSelectionTables& featureSelectionTables() { return tables; }
  KoltCommonObjects::InternalTable* getInputTable(int) override { return tables.input; }
  KoltCommonObjects::InternalTable* getControlTable() override { return tables.params; }
  void setupPreProcessChain() override {
    // Sits between two notes. It logs nothing itself, so a full run reads a, b, execute, post.
    selector = std::make_unique<FeatureSelector<Driver>>(this);
    appendInterceptor(&a);
    appendInterceptor(selector.get());
    appendInterceptor(&b);
  }
  void setupPostProcessChain() override { appendInterceptor(&post); }
  void execute() override {
    log.push_back("execute");
    seen = names(tables.input);
    // Thrown after the log entry, so a failed run still shows that execute was reached.
    if (failInExecute) throw std::runtime_error("x");
  }
};

// Positions are ID 0, A 1, B 2, D 3, Y 4; the CATEGORY_COL numbers in the tests count from 0 in
// this order. Y is last and serves as the dependent variable when no DEPENDENT_VARIABLE row is
// given.
TableHandle data5() {
  return makeTable("DATA", {Col{"ID", 73, {1, 2}}, Col{"A", 100, {1.0, 2.0}}, Col{"B", 83, {"x", "y"}},
                            Col{"D", 73, {3, 4}}, Col{"Y", 100, {0.0, 1.0}}});
}
}  // namespace

TEST(ProcessBase, ChainOrderAndSelectedFeatures) {
  auto data = data5();
  // The features are listed as B,A but come out as A, B: the selection keeps the table's order.
  // CATEGORY_COL 2 is B and 3 is D.
  auto params = makeParams({{"SELECTED_FEATURES", {}, {}, "B,A"},
                            {"HAS_ID", 1, {}, {}},
                            {"CATEGORY_COL", 2, {}, {}},
                            {"CATEGORY_COL", 3, {}, {}}});
  Driver d;
  d.tables.input = data.get();
  d.tables.params = params.get();
  d.tables.categorical = &d.categorical;
  d.run();
  EXPECT_EQ(d.log, (std::vector<std::string>{"a", "b", "execute", "post"}));
  EXPECT_EQ(d.seen, (std::vector<std::string>{"ID", "A", "B", "Y"}));
  // the caller's tables are unchanged
  EXPECT_EQ(names(data.get()), (std::vector<std::string>{"ID", "A", "B", "D", "Y"}));
  EXPECT_EQ(categoryValues(params.get()), (std::vector<int>{2, 3}));
  // the copy: B is at position 2 of (ID, A, B, Y); D is not selected, its row is gone
  ASSERT_NE(d.tables.params, params.get());
  EXPECT_EQ(categoryValues(d.tables.params), (std::vector<int>{2}));
  EXPECT_EQ(d.categorical, (std::set<unsigned>{1}));  // feature position without the id column

  // Shares the data and params of the first driver, which works because the selector left both
  // unchanged.
  Driver failing;
  failing.failInExecute = true;
  failing.tables.input = data.get();
  failing.tables.params = params.get();
  EXPECT_THROW(failing.run(), std::runtime_error);
  EXPECT_EQ(failing.log, (std::vector<std::string>{"a", "b", "execute"}));  // no post-processing
}

TEST(ProcessBase, PlainPathMovesTheDependentColumn) {
  auto data = data5();
  // B moves from position 2 to the end, so D and Y each shift down by one: CATEGORY_COL 3 (D)
  // becomes 2, while 1 (A) stays.
  auto params =
      makeParams({{"DEPENDENT_VARIABLE", {}, {}, "B"}, {"CATEGORY_COL", 1, {}, {}}, {"CATEGORY_COL", 3, {}, {}}});
  Driver d;
  d.tables.input = data.get();
  d.tables.params = params.get();
  d.run();
  EXPECT_EQ(d.seen, (std::vector<std::string>{"ID", "A", "D", "Y", "B"}));
  EXPECT_EQ(categoryValues(d.tables.params), (std::vector<int>{1, 2}));
  EXPECT_EQ(categoryValues(params.get()), (std::vector<int>{1, 3}));  // caller's table untouched
  EXPECT_EQ(names(data.get()), (std::vector<std::string>{"ID", "A", "B", "D", "Y"}));

  // no parameter table: nothing changes
  Driver none;
  none.tables.input = data.get();
  none.run();
  EXPECT_EQ(none.seen, names(data.get()));
}

TEST(ProcessBase, SelectorErrors) {
  // In "Q,Y" the unknown Q is reported before the clash over Y. "A, B" shows that blanks are not
  // trimmed: the name looked up is " B", hence the two spaces in the message.
  const struct {
    std::vector<ParamRow> rows;
    std::string message;
  } cases[] = {
      {{{"SELECTED_FEATURES", {}, {}, ","}}, "No feature is specified"},
      {{{"SELECTED_FEATURES", {}, {}, "Q,Y"}}, "Specified feature Q is not a column in table DATA"},
      {{{"SELECTED_FEATURES", {}, {}, "A,Y"}}, "Y is used as feature and depend variable at the same time"},
      {{{"SELECTED_FEATURES", {}, {}, "A, B"}}, "Specified feature  B is not a column in table DATA"},
      {{{"DEPENDENT_VARIABLE", {}, {}, "Z"}}, "Depend variable Z doesn't exist"},
      {{{"DEPENDENT_VARIABLE", {}, {}, "ID"}, {"HAS_ID", 1, {}, {}}},
       "ID column can not be set to the DEPENDENT_VARIABLE"},
      {{{"DEPENDENT_VARIABLE", {}, {}, "B"}, {"CATEGORY_COL", 2, {}, {}}},
       "DEPENDENT_VARIABLE cannot be set to CATEGORY VARIABLE."},
  };
  for (const auto& c : cases) {
    auto data = data5();
    auto params = makeParams(c.rows);
    Driver d;
    d.tables.input = data.get();
    d.tables.params = params.get();
    // Searches for the message inside the whole error text, so a prefix around it does not matter.
    EXPECT_NE(textOf([&] { d.run(); }).find(c.message), std::string::npos) << c.message;
  }
}

TEST(ProcessBase, ForecastKeepsModelColumns) {
  auto data =
      makeTable("SCORE", {Col{"ID", 73, {1}}, Col{"X1", 100, {1.0}}, Col{"X2", 100, {2.0}}, Col{"COLOR", 83, {"red"}}});
  auto model = makeTable(
      "COEF",
      {Col{"VARIABLE_NAME", 83, {"__KIB_INTERCEPT__", "X1", "COLOR__KIB_DELIMIT__red", "COLOR__KIB_DELIMIT__blue"}}});
  // Position 3 is COLOR, which the model knows through its COLOR__KIB_DELIMIT__ rows; it moves to
  // 2 once X2 is gone. Position 2 is X2, which has no model row, so its parameter row goes too.
  auto params = makeParams({{"CATEGORY_COL", 3, {}, {}}, {"CATEGORY_COL", 2, {}, {}}});
  // Not a ProcessBase: the forecast selector needs no more of its driver than
  // featureSelectionTables(), and handle() is called directly without a chain.
  struct FDriver {
    FeatureSelectionTables tables;
    FeatureSelectionTables& featureSelectionTables() { return tables; }
  } d;
  d.tables.input = data.get();
  d.tables.model = model.get();
  d.tables.params = params.get();
  FeatureSelectorForecast<FDriver> f(&d);
  f.handle();
  EXPECT_EQ(names(d.tables.input), (std::vector<std::string>{"ID", "X1", "COLOR"}));
  EXPECT_EQ(categoryValues(d.tables.params), (std::vector<int>{2}));
  EXPECT_EQ(categoryValues(params.get()), (std::vector<int>{3, 2}));

  // A model without rows names no columns. The selector then leaves the input pointer itself in
  // place and does not empty the table.
  auto empty = makeTable("COEF", {Col{"VARIABLE_NAME", 83, {}}});
  FDriver e;
  e.tables.input = data.get();
  e.tables.model = empty.get();
  FeatureSelectorForecast<FDriver> g(&e);
  g.handle();
  EXPECT_EQ(e.tables.input, data.get());
}

}  // namespace process_base_test
