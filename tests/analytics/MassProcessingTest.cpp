// Per-group execution with a small test driver: group order, shared and own
// parameters, placeholders, thread counts, failures as error rows, and the
// equality of per-group results with single-group runs.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include <ZFN/ZFNException.h>

#include "../support/JobCapture.h"
#include "MassProcessingFunctions/MassProcessingBase.h"
#include "frame/ZFNKIBException.h"
#include "dispatch/KIBMethodFrame.h"
#include "ServiceTestTables.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "zfnhost/TestHooks.h"

namespace mass_processing_test {

using namespace kibtest;
using KoltCommonObjects::InternalTable;
using ZFN_KIB::MassProcessingBase;

namespace {

// The single-group algorithm: result rows (sum of x, row count, value of the
// parameter "P" or -1). Parameter "MODE": 1 raises after one result row, 2
// throws a standard exception, 4 a framework exception; the driver returns
// false for MODE 3 before and for MODE 7 after writing two result rows.
void sumDriver(InternalTable* data, InternalTable* params, InternalTable* result) {
  ZFN_KIB::KibParameters<int> ip(params);
  ip.registerParameter("MODE", 0);
  ip.registerParameter("P", -1);
  double sum = 0;
  std::int32_t count = 0;
  for (std::uint64_t r = 0; r < data->size64(); ++r) {
    double x = 0;
    if (data->getColumnCount() > 0 && data->getColumn(0)->get(r, x)) {
      sum += x;
      ++count;
    }
  }
  result->getColumn(0)->set(0, sum);
  result->getColumn(1)->set(0, count);
  result->getColumn(2)->set(0, static_cast<std::int32_t>(ip["P"]));
  if (ip["MODE"] == 1) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", "GROUPDATA");
  if (ip["MODE"] == 2) throw std::runtime_error("standard failure");
  if (ip["MODE"] == 4) throw tulm::ZFNTech::ZFNException("framework failure");
}

class MassiveSumDriver : public MassProcessingBase {
public:
  MassiveSumDriver(qtk::allocator& a, InternalTable* err, std::vector<InternalTable*> inputs, unsigned parm,
                   InternalTable* result)
      : MassProcessingBase(a, err), m_inputs(std::move(inputs)), m_parm(parm), m_result(result) {}
  bool getInputTables(qtk::vector<InternalTable*>& in) override {
    for (InternalTable* t : m_inputs) in.push_back(t);
    return true;
  }
  bool getOutputTables(qtk::vector<InternalTable*>& out) override {
    out.push_back(m_result);
    return true;
  }
  unsigned getParmTableIndex() override { return m_parm; }
  bool wrapExecute(qtk::vector<InternalTable*>& in, qtk::vector<InternalTable*>& out) override {
    if (in.size() != m_inputs.size() || out.size() != 1) return false;
    {
      std::lock_guard<std::mutex> lock(m_seenMutex);
      std::string names;
      for (InternalTable* t : in)
        names += std::string(t->getName()) + "(" + std::to_string(t->size64()) + "," +
                 std::to_string(t->getColumnCount()) + ") ";
      m_seen[std::to_string(m_calls++)] = names;
      m_tables.push_back(names);
    }
    ZFN_KIB::KibParameters<int> ip(in[m_parm]);
    ip.registerParameter("MODE", 0);
    if (ip["MODE"] == 3) return false;
    if (ip["MODE"] == 7) {  // writes two result rows, then reports failure
      for (std::uint64_t r = 0; r < 2; ++r) {
        out[0]->getColumn(0)->set(r, 100.0 + static_cast<double>(r));
        out[0]->getColumn(1)->set(r, static_cast<std::int32_t>(r));
        out[0]->getColumn(2)->set(r, static_cast<std::int32_t>(-7));
      }
      return false;
    }
    if (ip["MODE"] == 5) {  // keeps its data table beyond the group
      InternalTable* data = in[m_parm == 0 ? 1 : 0];
      data->addReference();
      std::lock_guard<std::mutex> lock(m_seenMutex);
      m_kept.emplace_back(data, textAt(data, 0, 0));
    }
    sumDriver(in[m_parm == 0 ? 1 : 0], in[m_parm], out[0]);
    if (ip["MODE"] == 6) {  // keeps its result table beyond the group
      out[0]->addReference();
      std::lock_guard<std::mutex> lock(m_seenMutex);
      m_kept.emplace_back(out[0], textAt(out[0], 0, 0));
    }
    return true;
  }
  std::vector<std::string> m_tables;
  std::vector<std::pair<InternalTable*, std::string>> m_kept;  // (table, its first cell then)

private:
  std::vector<InternalTable*> m_inputs;
  unsigned m_parm;
  InternalTable* m_result;
  std::mutex m_seenMutex;
  std::map<std::string, std::string> m_seen;
  int m_calls = 0;
};

TableHandle resultTable() {
  return makeTable("RESULT", {{"GROUP", 83, {}}, {"SUM", 100, {}}, {"N", 73, {}}, {"P", 73, {}}});
}
TableHandle errorTable() {
  return makeTable("ErrorMsgTBL", {{"ID", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
}

TableHandle massParams(std::vector<std::pair<std::string, ParamRow>> rows) {
  Col g{"GROUP", 83, {}}, n{"NAME", 83, {}}, i{"I", 73, {}}, d{"D", 100, {}}, s{"S", 83, {}};
  for (auto& [group, r] : rows) {
    g.cells.push_back(group);
    n.cells.push_back(r.name);
    i.cells.push_back(r.i);
    d.cells.push_back(r.d);
    s.cells.push_back(r.s);
  }
  return makeTable("ARGS", {g, n, i, d, s});
}

struct MassRun {
  TableHandle result = resultTable();
  TableHandle errors = errorTable();
  unsigned threads = 0;
  unsigned jobs = 0;
  std::vector<std::string> groups;
  std::vector<std::string> tables;
};

MassRun runMassive(std::vector<InternalTable*> inputs, unsigned parm = 1) {
  MassRun run;
  ZFN_KIB::KIBSubAllocator sub("KIB_MASSIVE_TEST");
  MassiveSumDriver driver(sub.get(), run.errors.get(), std::move(inputs), parm, run.result.get());
  driver.execute();
  run.threads = driver.lastThreadCount();
  run.jobs = driver.lastJobCount();
  for (const auto& g : driver.groupIds()) run.groups.push_back(g.std_string());
  run.tables = driver.m_tables;
  return run;
}

std::string row(const InternalTable* t, std::uint64_t r) {
  std::string s;
  for (std::size_t c = 0; c < t->getColumnCount(); ++c) s += (c ? "|" : "") + textAt(t, c, r);
  return s;
}

}  // namespace

TEST(MassProcessing, ResultsEqualSingleGroupRunsInGroupOrder) {
  auto data = makeTable("DATA", {{"G", 83, {std::string("B"), std::string("A"), std::string("B"), std::string("C")}},
                                 {"X", 100, {1.5, 2.0, 2.5, 7.0}}});
  auto args = massParams({{"B", {"P", 5, {}, {}}}});
  std::vector<std::string> before;
  for (std::uint64_t k = 0; k < 4; ++k) before.push_back(row(data.get(), k));
  MassRun run = runMassive({data.get(), args.get()});
  ASSERT_EQ(run.result->size64(), 3u);
  // expected: sumDriver on each group's rows alone
  const std::map<std::string, std::pair<std::vector<double>, int>> groups = {
      {"A", {{2.0}, -1}}, {"B", {{1.5, 2.5}, 5}}, {"C", {{7.0}, -1}}};
  std::uint64_t r = 0;
  for (const auto& [id, g] : groups) {
    Col x{"X", 100, {}};
    for (double v : g.first) x.cells.push_back(v);
    auto single = makeTable("D", {x});
    auto p = makeParams(g.second == -1 ? std::vector<ParamRow>{} : std::vector<ParamRow>{{"P", g.second, {}, {}}});
    auto res = makeTable("R", {{"SUM", 100, {}}, {"N", 73, {}}, {"P", 73, {}}});
    sumDriver(single.get(), p.get(), res.get());
    EXPECT_EQ(row(run.result.get(), r), id + "|" + row(res.get(), 0));
    ++r;
  }
  EXPECT_EQ(run.errors->size64(), 0u);
  // the caller's inputs are only read: a second call on them gives the same rows
  ASSERT_EQ(data->size64(), 4u);
  for (std::uint64_t k = 0; k < 4; ++k) EXPECT_EQ(row(data.get(), k), before[k]);
  EXPECT_EQ(args->size64(), 1u);
  MassRun again = runMassive({data.get(), args.get()});
  ASSERT_EQ(again.result->size64(), 3u);
  for (std::uint64_t k = 0; k < 3; ++k) EXPECT_EQ(row(again.result.get(), k), row(run.result.get(), k));
  EXPECT_EQ(again.errors->size64(), 0u);
}

TEST(MassProcessing, GroupsOfTwoTablesAndPlaceholders) {
  auto d1 = makeTable("D1", {{"G", 83, {std::string("A"), std::string("B")}}, {"X", 100, {1.0, 2.0}}});
  auto args = massParams({});
  auto d2 = makeTable("D2", {{"G", 83, {std::string("B"), std::string("C")}}, {"Y", 100, {3.0, 4.0}}});
  MassRun run = runMassive({d1.get(), args.get(), d2.get()});
  EXPECT_EQ(run.groups, (std::vector<std::string>{"A", "B", "C"}));
  std::vector<std::string> sorted = run.tables;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"D1(1,1) ARGS(0,4) D2(1,1) ", "D1(1,1) ARGS(0,4) EMPTY(0,3) ",
                                              "EMPTY(0,3) ARGS(0,4) D2(1,1) "}));
}

TEST(MassProcessing, SharedAndOwnParameters) {
  const char* shared = "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID";
  auto data = makeTable(
      "DATA", {{"G", 83, {std::string("A"), std::string("B"), std::string("C")}}, {"X", 100, {1.0, 2.0, 3.0}}});
  auto args = massParams({{shared, {"P", 7, {}, {}}}, {"B", {"P", 2, {}, {}}}, {"Z", {"P", 99, {}, {}}}});
  MassRun run = runMassive({data.get(), args.get()});
  ASSERT_EQ(run.result->size64(), 3u);
  EXPECT_EQ(textAt(run.result.get(), 3, 0), "7");
  EXPECT_EQ(textAt(run.result.get(), 3, 1), "2");
  EXPECT_EQ(textAt(run.result.get(), 3, 2), "7");
  EXPECT_EQ(run.groups, (std::vector<std::string>{"A", "B", "C"}));  // Z is not run
}

// A cancelled call starts no further group and raises the cancel error
// instead of writing it as an error row of every group.
TEST(MassProcessing, ACancelledCallRaisesInsteadOfWritingErrorRows) {
  auto data = makeTable(
      "DATA", {{"G", 83, {std::string("B"), std::string("A"), std::string("C")}}, {"X", 100, {1.5, 2.0, 7.0}}});
  auto args = massParams({});
  TableHandle result = resultTable(), errors = errorTable();
  ZFN_KIB::KIBSubAllocator sub("KIB_MASSIVE_TEST");
  MassiveSumDriver driver(sub.get(), errors.get(), {data.get(), args.get()}, 1, result.get());
  zfnhost::test::setCancelFlag(true);
  int number = 0;
  try {
    driver.execute();
  } catch (const qtk::exception& e) {
    number = e.error_no();
  }
  zfnhost::test::setCancelFlag(false);
  EXPECT_EQ(number, 73001065);
  EXPECT_EQ(errors->size64(), 0u);
  EXPECT_EQ(result->size64(), 0u);
}

TEST(MassProcessing, IntegerGroupsLineUpWithTextParameters) {
  // ids 9 and 10: as texts "10" comes first, in the data and in the parameters
  auto data = makeTable("DATA", {{"G", 73, {9, 10, 9, 2}}, {"X", 100, {1.0, 2.0, 3.0, 4.0}}});
  auto args = massParams({{"9", {"P", 90, {}, {}}}, {"10", {"P", 100, {}, {}}}});
  MassRun run = runMassive({data.get(), args.get()});
  EXPECT_EQ(run.groups, (std::vector<std::string>{"10", "2", "9"}));
  EXPECT_EQ(row(run.result.get(), 0), "10|2|1|100");
  EXPECT_EQ(row(run.result.get(), 1), "2|4|1|-1");
  EXPECT_EQ(row(run.result.get(), 2), "9|4|2|90");
}

TEST(MassProcessing, FailedGroupsBecomeRowsAndKeepTheRowsTheyWrote) {
  // B raises after one result row, C is refused before any, E is refused
  // after two: each failure is an error row, and what B and E wrote stays in
  // the result table, with their ids, in group order (nothing is rolled back)
  auto data = makeTable(
      "DATA", {{"G", 83, {std::string("A"), std::string("B"), std::string("C"), std::string("D"), std::string("E")}},
               {"X", 100, {1.0, 2.0, 3.0, 4.0, 5.0}}});
  auto args = massParams({{"B", {"MODE", 1, {}, {}}}, {"C", {"MODE", 3, {}, {}}}, {"E", {"MODE", 7, {}, {}}}});
  MassRun run = runMassive({data.get(), args.get()});
  std::vector<std::string> results;
  for (std::uint64_t r = 0; r < run.result->size64(); ++r) results.push_back(row(run.result.get(), r));
  EXPECT_EQ(results, (std::vector<std::string>{"A|1|1|-1", "B|2|1|-1", "D|4|1|-1", "E|100|0|-7", "E|101|1|-7"}));
  ASSERT_EQ(run.errors->size64(), 3u);
  EXPECT_EQ(textAt(run.errors.get(), 0, 0), "B");
  EXPECT_EQ(textAt(run.errors.get(), 2, 0), "73001021");
  EXPECT_EQ(textAt(run.errors.get(), 3, 0), "KIB error[73001021]:Input table GROUPDATA is empty");
  EXPECT_FALSE(textAt(run.errors.get(), 1, 0).empty());
  EXPECT_EQ(row(run.errors.get(), 1).substr(0, 2), "C|");
  EXPECT_EQ(textAt(run.errors.get(), 2, 1), "73001050");
  EXPECT_EQ(textAt(run.errors.get(), 3, 1), "Internal Error: call wrapExecute failed.");
  EXPECT_EQ(row(run.errors.get(), 2).substr(0, 2), "E|");
  EXPECT_EQ(textAt(run.errors.get(), 2, 2), "73001050");
  EXPECT_EQ(textAt(run.errors.get(), 3, 2), "Internal Error: call wrapExecute failed.");
}

// Only host exceptions become a group's error row: a standard or framework
// exception of a group ends the call unchanged, with no row.
TEST(MassProcessing, ForeignExceptionsOfAGroupEndTheCallUnchanged) {
  struct Case {
    int mode;
    std::string text;
  };
  for (const Case& c : {Case{2, "std: standard failure"}, Case{4, "framework: framework failure"}}) {
    SCOPED_TRACE(c.text);
    auto data = makeTable("DATA", {{"G", 83, {std::string("A"), std::string("B")}}, {"X", 100, {1.0, 2.0}}});
    auto args = massParams({{"B", {"MODE", c.mode, {}, {}}}});
    TableHandle result = resultTable(), errors = errorTable();
    std::string caught = "none";
    try {
      ZFN_KIB::KIBSubAllocator sub("KIB_MASSIVE_TEST");
      MassiveSumDriver driver(sub.get(), errors.get(), {data.get(), args.get()}, 1, result.get());
      driver.execute();
    } catch (const tulm::ZFNTech::ZFNException& e) {
      caught = std::string("framework: ") + e.what();
    } catch (const std::runtime_error& e) {
      caught = std::string("std: ") + e.what();
    } catch (...) {
      caught = "other";
    }
    EXPECT_EQ(caught.substr(0, c.text.find(':')), c.text.substr(0, c.text.find(':')));
    EXPECT_NE(caught.find(c.text.substr(c.text.find(':') + 2)), std::string::npos) << caught;
    EXPECT_EQ(errors->size64(), 0u);
  }
}

TEST(MassProcessing, FailuresOfEveryKindInARowKeepTheirTextsAndTheirRows) {
  // one job: failed groups in a row keep their texts and the rows they wrote
  Col g{"G", 83, {}}, x{"X", 100, {}};
  std::vector<std::pair<std::string, ParamRow>> params{
      {"KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID", {"GROUP_THREAD_NUMBER", 1, {}, {}}}};
  const int modes[] = {1, 1, 1, 1, 0, 1, 3, 0};
  for (int k = 0; k < 8; ++k) {
    const std::string id = "G" + std::to_string(k);
    g.cells.push_back(id);
    x.cells.push_back(1.0 + k);
    params.push_back({id, {"MODE", modes[k], {}, {}}});
    params.push_back({id, {"GROUP_THREAD_NUMBER", 1, {}, {}}});
  }
  auto data = makeTable("DATA", {g, x});
  auto args = massParams(params);
  MassRun run = runMassive({data.get(), args.get()});
  EXPECT_EQ(run.jobs, 1u);
  std::vector<std::string> results;
  for (std::uint64_t r = 0; r < run.result->size64(); ++r) results.push_back(row(run.result.get(), r));
  EXPECT_EQ(results, (std::vector<std::string>{"G0|1|1|-1", "G1|2|1|-1", "G2|3|1|-1", "G3|4|1|-1", "G4|5|1|-1",
                                               "G5|6|1|-1", "G7|8|1|-1"}));
  std::vector<std::string> errors;
  for (std::uint64_t r = 0; r < run.errors->size64(); ++r)
    errors.push_back(textAt(run.errors.get(), 0, r) + "|" + textAt(run.errors.get(), 2, r) + "|" +
                     textAt(run.errors.get(), 3, r));
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "G0|73001021|KIB error[73001021]:Input table GROUPDATA is empty",
                        "G1|73001021|KIB error[73001021]:Input table GROUPDATA is empty",
                        "G2|73001021|KIB error[73001021]:Input table GROUPDATA is empty",
                        "G3|73001021|KIB error[73001021]:Input table GROUPDATA is empty",
                        "G5|73001021|KIB error[73001021]:Input table GROUPDATA is empty",
                        "G6|73001050|Internal Error: call wrapExecute failed.",
                    }));
}

TEST(MassProcessing, TablesKeptByADriverAreNotReused) {
  // one job: the groups after a group whose driver keeps its data or its
  // result table get tables of their own, and the kept table keeps its rows
  Col g{"G", 83, {}}, x{"X", 100, {}};
  std::vector<std::pair<std::string, ParamRow>> params;
  for (int k = 0; k < 6; ++k) {
    const std::string id = "G" + std::to_string(k);
    g.cells.push_back(id);
    x.cells.push_back(10.0 + k);
    params.push_back({id, {"GROUP_THREAD_NUMBER", 1, {}, {}}});
    params.push_back({id, {"MODE", k % 3 == 0 ? 5 : k % 3 == 1 ? 6 : 0, {}, {}}});
  }
  auto data = makeTable("DATA", {g, x});
  auto args = massParams(params);
  auto result = resultTable();
  auto errors = errorTable();
  {
    ZFN_KIB::KIBSubAllocator sub("KIB_MASSIVE_TEST");
    MassiveSumDriver driver(sub.get(), errors.get(), {data.get(), args.get()}, 1, result.get());
    driver.execute();
    // groups 0 and 3 keep their data tables, 1 and 4 their result tables
    ASSERT_EQ(driver.m_kept.size(), 4u);
    const char* firstCells[] = {"10", "11", "13", "14"};
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(driver.m_kept[k].second, firstCells[k]);
      EXPECT_EQ(textAt(driver.m_kept[k].first, 0, 0), driver.m_kept[k].second);
      EXPECT_EQ(driver.m_kept[k].first->size64(), 1u);
      driver.m_kept[k].first->release();
    }
  }
  ASSERT_EQ(result->size64(), 6u);
  for (std::uint64_t k = 0; k < 6; ++k) EXPECT_EQ(textAt(result.get(), 1, k), std::to_string(10 + k));
}

TEST(MassProcessing, AnInputThatIsAlsoWrittenIsReadAsItWas) {
  // the result table is the data table too: the groups are its rows before
  // the call, and the appended results are not read again
  auto result = resultTable();
  result->resize(3);
  const char* groups[] = {"B", "A", "B"};
  for (std::uint64_t r = 0; r < 3; ++r) {
    result->getColumn(0)->set(r, std::string_view(groups[r]));
    result->getColumn(1)->set(r, 1.5 * static_cast<double>(r + 1));
    result->getColumn(2)->set(r, static_cast<std::int32_t>(r));
    result->getColumn(3)->set(r, static_cast<std::int32_t>(0));
  }
  auto args = massParams({{"KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID", {"GROUP_THREAD_NUMBER", 2, {}, {}}}});
  auto errors = errorTable();
  ZFN_KIB::KIBSubAllocator sub("KIB_MASSIVE_TEST");
  MassiveSumDriver driver(sub.get(), errors.get(), {result.get(), args.get()}, 1, result.get());
  driver.execute();
  ASSERT_EQ(result->size64(), 5u);
  EXPECT_EQ(row(result.get(), 3), "A|3|1|-1");
  EXPECT_EQ(row(result.get(), 4), "B|6|2|-1");
  EXPECT_EQ(errors->size64(), 0u);
}

TEST(MassProcessing, OutputsAndErrorRowsDoNotDependOnTheJobCount) {
  // 40 integer groups (ids in text order: 10 before 9) of 1 to 7 rows, every
  // seventh failing inside the algorithm after a partial row (which is
  // kept) and every eleventh refused by the driver: at 1, 3 and 7 jobs the result rows and
  // the error rows (without time stamps) come out the same, in group order.
  auto run = [](int jobs) {
    Col g{"G", 73, {}}, x{"X", 100, {}};
    for (int i = 0; i < 40; ++i)
      for (int k = 0; k <= i % 7; ++k) {
        g.cells.push_back(39 - i);
        x.cells.push_back(0.5 * i + k);
      }
    auto data = makeTable("DATA", {g, x});
    std::vector<std::pair<std::string, ParamRow>> params{
        {"KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID", {"GROUP_THREAD_NUMBER", jobs, {}, {}}}};
    for (int i = 0; i < 40; ++i) {
      if (i % 7 == 3) params.push_back({std::to_string(i), {"MODE", 1, {}, {}}});
      if (i % 11 == 5) params.push_back({std::to_string(i), {"MODE", 3, {}, {}}});
      if (i % 4 == 0) params.push_back({std::to_string(i), {"P", i, {}, {}}});
    }
    auto args = massParams(params);
    MassRun r = runMassive({data.get(), args.get()});
    EXPECT_EQ(r.jobs, static_cast<unsigned>(jobs));
    std::vector<std::string> rows;
    for (std::uint64_t k = 0; k < r.result->size64(); ++k) rows.push_back(row(r.result.get(), k));
    for (std::uint64_t k = 0; k < r.errors->size64(); ++k)
      rows.push_back(textAt(r.errors.get(), 0, k) + "|" + textAt(r.errors.get(), 2, k) + "|" +
                     textAt(r.errors.get(), 3, k));
    return rows;
  };
  const std::vector<std::string> serial = run(1);
  // a result row per group but the three the driver refuses (5, 16, 27),
  // then an error row per failed group: those three and the six that fail
  // after their row (3, 10, 17, 24, 31, 38)
  ASSERT_EQ(serial.size(), 37u + 9u);
  EXPECT_EQ(serial[0].substr(0, 2), "0|");
  EXPECT_EQ(serial[1].substr(0, 2), "1|");
  EXPECT_EQ(serial[2].substr(0, 3), "10|");  // 10 failed after its row: the row is kept
  EXPECT_EQ(serial[37].substr(0, 12), "10|73001021|");
  EXPECT_EQ(serial.back().substr(0, 12), "5|73001050|I");  // error rows in group order
  EXPECT_EQ(run(3), serial);
  EXPECT_EQ(run(7), serial);
}

namespace {
// A data table of n groups 0 .. n - 1, one row of X = 1 each.
TableHandle oneRowGroups(int n) {
  Col g{"G", 73, {}}, x{"X", 100, {}};
  for (int i = 0; i < n; ++i) {
    g.cells.push_back(i);
    x.cells.push_back(1.0);
  }
  return makeTable("DATA", {g, x});
}
}  // namespace

TEST(MassProcessing, ThreadCounts) {
  {
    auto d = oneRowGroups(3);
    auto a = massParams({});
    MassRun run = runMassive({d.get(), a.get()});
    EXPECT_EQ(run.threads, 2u);
    EXPECT_EQ(run.jobs, 2u);
  }
  for (auto [value, expectedJobs] : std::vector<std::pair<int, unsigned>>{{4, 4}, {50, 10}}) {
    auto d = oneRowGroups(10);
    auto a = massParams({{"KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID", {"GROUP_THREAD_NUMBER", value, {}, {}}}});
    MassRun run = runMassive({d.get(), a.get()});
    EXPECT_EQ(run.jobs, expectedJobs) << value;
    EXPECT_EQ(run.result->size64(), 10u);
  }
  for (int negative : {-5, -2, std::numeric_limits<int>::min()}) {
    // a negative value other than -1 counts as a very large unsigned number: one job per group
    auto d = oneRowGroups(10);
    auto a = massParams({{"KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID", {"GROUP_THREAD_NUMBER", negative, {}, {}}}});
    MassRun run = runMassive({d.get(), a.get()});
    EXPECT_EQ(run.threads, static_cast<unsigned>(negative)) << negative;
    EXPECT_EQ(run.jobs, 10u) << negative;
    EXPECT_EQ(run.result->size64(), 10u);
    EXPECT_EQ(run.errors->size64(), 0u);
  }
  {
    // the first group in group order without the parameter, the second with 3
    auto d = oneRowGroups(10);
    auto a = massParams({{"1", {"GROUP_THREAD_NUMBER", 3, {}, {}}}});
    MassRun run = runMassive({d.get(), a.get()});
    EXPECT_EQ(run.threads, 3u);
  }
}

TEST(MassProcessing, BadThreadNumberIsAParameterErrorAndLeavesInputs) {
  for (int bad : {0}) {
    auto d = makeTable("DATA", {{"G", 83, {std::string("A")}}, {"X", 100, {1.0}}});
    auto a = massParams({{"A", {"GROUP_THREAD_NUMBER", bad, {}, {}}}});
    try {
      runMassive({d.get(), a.get()});
      FAIL() << bad;
    } catch (const qtk::exception& e) {
      EXPECT_EQ(e.error_no(), 73001043);
      EXPECT_EQ(ZFN_KIB::kibExceptionText(e), "KIB error[73001043]:Value [" + std::to_string(bad) +
                                                  "] of parameter GROUP_THREAD_NUMBER is invalid. ");
    }
    EXPECT_EQ(d->size64(), 1u);  // not consumed
    EXPECT_EQ(a->size64(), 1u);
  }
}

TEST(MassProcessing, ThreadNumberOfAParameterTableWithoutValueColumns) {
  // the thread count reads the first group's parameters: a table without an
  // integer column is refused as the reader refuses it
  auto d = makeTable("DATA", {{"G", 83, {std::string("A"), std::string("B")}}, {"X", 100, {1.0, 2.0}}});
  auto a = makeTable("ARGS", {{"GROUP", 83, {std::string("B")}}, {"NAME", 83, {std::string("P")}}});
  try {
    runMassive({d.get(), a.get()});
    FAIL();
  } catch (const qtk::exception& e) {
    EXPECT_EQ(e.error_no(), 73001040) << ZFN_KIB::kibExceptionText(e);
  }
}

TEST(MassProcessing, SplitFailureAndZeroGroups) {
  auto empty = makeTable("DATA", {{"G", 83, {}}, {"X", 100, {}}});
  auto a = massParams({{"A", {"P", 1, {}, {}}}});
  MassRun run = runMassive({empty.get(), a.get()});
  ASSERT_EQ(run.errors->size64(), 1u);
  EXPECT_EQ(textAt(run.errors.get(), 0, 0), "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID");
  // a data table without rows is refused as the plain forms refuse it, naming the table
  EXPECT_EQ(textAt(run.errors.get(), 2, 0), "73001021");
  EXPECT_EQ(textAt(run.errors.get(), 3, 0), "KIB error[73001021]:Input table DATA is empty");
  EXPECT_EQ(a->size64(), 1u);  // the caller's tables are untouched
  // only the parameter table: no group runs, nothing is written
  auto a2 = massParams({{"A", {"P", 1, {}, {}}}});
  MassRun none = runMassive({a2.get()}, 0);
  EXPECT_EQ(none.result->size64(), 0u);
  EXPECT_EQ(none.errors->size64(), 0u);
  EXPECT_EQ(none.jobs, 0u);
}

TEST(MassProcessing, EntryFrameTranslatesCallFailures) {
  auto d = makeTable("DATA", {{"G", 83, {std::string("A")}}, {"X", 100, {1.0}}});
  auto a = massParams({{"A", {"GROUP_THREAD_NUMBER", 0, {}, {}}}});
  auto result = resultTable();
  auto errors = errorTable();
  try {
    ZFN_KIB::kibRunMassive<MassiveSumDriver>("KIB_MASSIVE_TEST", errors.get(),
                                             std::vector<InternalTable*>{d.get(), a.get()}, 1u, result.get());
    FAIL();
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    EXPECT_STREQ(e.what(), "KIB error[73001043]:Value [0] of parameter GROUP_THREAD_NUMBER is invalid. ");
  }
  auto ok = massParams({});
  ZFN_KIB::kibRunMassive<MassiveSumDriver>("KIB_MASSIVE_TEST", errors.get(),
                                           std::vector<InternalTable*>{d.get(), ok.get()}, 1u, result.get());
  EXPECT_EQ(row(result.get(), 0), "A|1|1|-1");
}

namespace {

// Result cells of every kind, as a group's algorithm writes them and as the
// caller's tables must hold them: group k's row r (of n), NULL where the
// pattern says so, at and around the 64-row words of the NULL marks.
struct BlockCell {
  static bool intNull(int k, int r) { return (k + r) % 3 == 0; }
  static std::int32_t intValue(int k, int r) { return k * 1000 + r; }
  static bool doubleNull(int r, int n) { return r == 0 || r == n - 1 || r == 63 || r == 64; }
  static double doubleValue(int k, int r) { return k + r / 8.0; }
  static bool bigNull(int r) { return r % 64 == 63; }
  static std::int64_t bigValue(int k, int r) { return (std::int64_t(k) << 33) | r; }
  static bool textNull(int r) { return r % 5 == 3; }
  static std::string textValue(int k, int r) {  // every seventh longer than a short string
    return std::to_string(k) + "-" + std::to_string(r) + (r % 7 == 0 ? std::string(40, 'x') : "");
  }
};

// Inputs: one data row per group (K: group number, N: rows to write, F: 1
// raises after writing, 2 refuses, 3 writes its texts into a text column of
// its own). Outputs: BLOCKS (N rows, every kind) and
// SUMMARY (one row: N and the sum of the integer cells).
class MassiveBlockDriver : public MassProcessingBase {
public:
  MassiveBlockDriver(qtk::allocator& a, InternalTable* err, InternalTable* data, InternalTable* params,
                     InternalTable* blocks, InternalTable* summary)
      : MassProcessingBase(a, err), m_data(data), m_params(params), m_blocks(blocks), m_summary(summary) {}
  bool getInputTables(qtk::vector<InternalTable*>& in) override {
    in.push_back(m_data);
    in.push_back(m_params);
    return true;
  }
  bool getOutputTables(qtk::vector<InternalTable*>& out) override {
    out.push_back(m_blocks);
    out.push_back(m_summary);
    return true;
  }
  bool wrapExecute(qtk::vector<InternalTable*>& in, qtk::vector<InternalTable*>& out) override {
    std::int32_t k = 0, n = 0, f = 0;
    in[0]->getColumn(0)->get(0, k);
    in[0]->getColumn(1)->get(0, n);
    in[0]->getColumn(2)->get(0, f);
    if (f == 2) return false;
    InternalTable* b = out[0];
    if (f == 3) {  // its texts in a text column of its own, whatever the result table's
      b->removeColumn(3);
      b->addColumnNoAddRef(KoltCommonObjects::ColumnBase::create("T", KoltTypes::TypeDefinition(83)));
    }
    b->resize(static_cast<std::uint64_t>(n));
    std::int64_t sum = 0;
    for (int r = 0; r < n; ++r) {
      if (!BlockCell::intNull(k, r)) {
        b->getColumn(0)->set(r, BlockCell::intValue(k, r));
        sum += BlockCell::intValue(k, r);
      }
      if (!BlockCell::doubleNull(r, n)) b->getColumn(1)->set(r, BlockCell::doubleValue(k, r));
      if (!BlockCell::bigNull(r)) b->getColumn(2)->set(r, BlockCell::bigValue(k, r));
      if (!BlockCell::textNull(r)) b->getColumn(3)->set(r, std::string_view(BlockCell::textValue(k, r)));
    }
    if (f == 1) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", "GROUPDATA");
    out[1]->getColumn(0)->set(0, n);
    out[1]->getColumn(1)->set(0, static_cast<double>(sum));
    return true;
  }

private:
  InternalTable *m_data, *m_params, *m_blocks, *m_summary;
};

struct BlockGroup {
  int rows;
  int fail;
};

// Every group's blocks and error rows, run at `jobs` jobs; the caller's
// result tables hold `before` rows already. `textKind` is the type of the
// BLOCKS text column.
struct BlockRun {
  TableHandle blocks, summary, errors;
};
BlockRun runBlocks(const std::vector<BlockGroup>& groups, int jobs, std::uint64_t before, int textKind = 83) {
  Col g{"G", 83, {}}, k{"K", 73, {}}, n{"N", 73, {}}, f{"F", 73, {}};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string id = std::string(i < 10 ? "G0" : "G") + std::to_string(i);
    g.cells.push_back(id);
    k.cells.push_back(static_cast<int>(i));
    n.cells.push_back(groups[i].rows);
    f.cells.push_back(groups[i].fail);
  }
  auto data = makeTable("DATA", {g, k, n, f});
  auto args = massParams({{"KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID", {"GROUP_THREAD_NUMBER", jobs, {}, {}}}});
  BlockRun run;
  run.blocks = makeTable("BLOCKS", {{"G", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"B", 240, {}}, {"T", textKind, {}}});
  run.summary = makeTable("SUMMARY", {{"G", 83, {}}, {"N", 73, {}}, {"SUM", 100, {}}});
  run.errors = errorTable();
  run.blocks->resize(before);
  for (std::uint64_t r = 0; r < before; ++r) run.blocks->getColumn(1)->set(r, static_cast<std::int32_t>(-1));
  ZFN_KIB::KIBSubAllocator sub("KIB_MASSIVE_TEST");
  MassiveBlockDriver driver(sub.get(), run.errors.get(), data.get(), args.get(), run.blocks.get(), run.summary.get());
  driver.execute();
  return run;
}

}  // namespace

TEST(MassProcessing, ResultsOfEveryKindAppendInGroupOrderAtAnyJobCount) {
  // groups of 0, 1, 63, 64 and 65 rows in different orders, so that blocks
  // start and end inside and at the edges of the 64-row NULL-mark words,
  // with failing groups (raised after writing, refused) between them
  const std::vector<BlockGroup> groups = {{0, 0},  {1, 0},   {63, 0}, {64, 0}, {65, 0}, {5, 1},   {65, 0},
                                          {64, 0}, {63, 0},  {1, 0},  {0, 0},  {64, 2}, {128, 0}, {2, 0},
                                          {63, 1}, {130, 0}, {64, 0}, {1, 0},  {0, 2},  {65, 0}};
  const std::uint64_t before = 3;  // rows the result table holds before the call
  for (int jobs : {1, 3, 7}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    BlockRun run = runBlocks(groups, jobs, before);
    const InternalTable* b = run.blocks.get();
    std::uint64_t at = 0;
    for (; at < before; ++at) EXPECT_EQ(row(b, at), "<null>|-1|<null>|<null>|<null>");
    std::uint64_t summaryRow = 0;
    std::vector<std::string> errorRows;
    for (std::size_t k = 0; k < groups.size(); ++k) {
      const std::string id = std::string(k < 10 ? "G0" : "G") + std::to_string(k);
      const int n = groups[k].rows;
      // a group that raises after writing its blocks keeps them (no summary
      // row: it failed before that); a refused group wrote nothing
      if (groups[k].fail) errorRows.push_back(id + "|" + (groups[k].fail == 1 ? "73001021" : "73001050"));
      if (groups[k].fail == 2) continue;
      const int kk = static_cast<int>(k);
      for (int r = 0; r < n; ++r, ++at) {
        SCOPED_TRACE("group " + id + " row " + std::to_string(r));
        ASSERT_LT(at, b->size64());
        std::string gid, text;
        std::int32_t i = 0;
        double d = 0;
        std::int64_t big = 0;
        EXPECT_TRUE(b->getColumn(0)->get(at, gid));
        EXPECT_EQ(gid, id);
        EXPECT_EQ(b->getColumn(1)->get(at, i), !BlockCell::intNull(kk, r));
        if (!BlockCell::intNull(kk, r)) {
          EXPECT_EQ(i, BlockCell::intValue(kk, r));
        }
        EXPECT_EQ(b->getColumn(2)->get(at, d), !BlockCell::doubleNull(r, n));
        if (!BlockCell::doubleNull(r, n)) {
          EXPECT_EQ(d, BlockCell::doubleValue(kk, r));
        }
        EXPECT_EQ(b->getColumn(3)->get(at, big), !BlockCell::bigNull(r));
        if (!BlockCell::bigNull(r)) {
          EXPECT_EQ(big, BlockCell::bigValue(kk, r));
        }
        EXPECT_EQ(b->getColumn(4)->get(at, text), !BlockCell::textNull(r));
        if (!BlockCell::textNull(r)) {
          EXPECT_EQ(text, BlockCell::textValue(kk, r));
        }
      }
      if (groups[k].fail) continue;
      double sum = 0;
      for (int r = 0; r < n; ++r)
        if (!BlockCell::intNull(kk, r)) sum += BlockCell::intValue(kk, r);
      ASSERT_LT(summaryRow, run.summary->size64());
      EXPECT_EQ(textAt(run.summary.get(), 0, summaryRow) + "|" + textAt(run.summary.get(), 1, summaryRow),
                id + "|" + std::to_string(n));
      EXPECT_EQ(doubleAt(run.summary, 2, summaryRow), sum);
      ++summaryRow;
    }
    EXPECT_EQ(b->size64(), at);
    EXPECT_EQ(run.summary->size64(), summaryRow);
    for (std::size_t c = 0; c < b->getColumnCount(); ++c) EXPECT_EQ(b->getColumn(c)->size64(), at);
    ASSERT_EQ(run.errors->size64(), errorRows.size());
    for (std::size_t e = 0; e < errorRows.size(); ++e)
      EXPECT_EQ(textAt(run.errors.get(), 0, e) + "|" + textAt(run.errors.get(), 2, e), errorRows[e]);
  }
}

TEST(MassProcessing, TheGroupJobsAreTheCallsOnlyJobs) {
  // min(threads, groups) jobs in the per-group context, a lone one included;
  // they append the results themselves: no other job of the call shows
  struct JobCase {
    int groups;
    int threadNumber;  // -1: not given
    std::size_t jobs;
  };
  for (const JobCase& c :
       {JobCase{1, -1, 1}, JobCase{3, -1, 2}, JobCase{10, 4, 4}, JobCase{10, 50, 10}, JobCase{7, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.groups) + " groups, GROUP_THREAD_NUMBER " + std::to_string(c.threadNumber));
    auto d = oneRowGroups(c.groups);
    auto a = c.threadNumber == -1 ? massParams({})
                                  : massParams({{"KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID",
                                                 {"GROUP_THREAD_NUMBER", c.threadNumber, {}, {}}}});
    MassRun run;
    const auto jobs = zfntest::jobsOf([&] { run = runMassive({d.get(), a.get()}); });
    EXPECT_EQ(run.result->size64(), static_cast<std::uint64_t>(c.groups));
    ASSERT_EQ(jobs.size(), c.jobs);
    for (const auto& j : jobs) {
      EXPECT_EQ(j.context, "KIB_MASS_PROCESSING_FUNCTIONS");
      EXPECT_EQ(j.method, "MassProcessingJobNode for MassProcessingFunctions.");
      EXPECT_EQ(j.details, "");
    }
  }
  // two result tables of many rows, and failing groups between them
  const std::vector<BlockGroup> blocks = {{65, 0}, {5, 1}, {130, 0}, {64, 2}, {1, 0}, {63, 0}, {128, 0}};
  for (int n : {1, 3}) {
    BlockRun run;
    const auto jobs = zfntest::jobsOf([&] { run = runBlocks(blocks, n, 0); });
    EXPECT_EQ(run.summary->size64(), 5u);
    ASSERT_EQ(jobs.size(), static_cast<std::size_t>(n));
    for (const auto& j : jobs) EXPECT_EQ(j.method, "MassProcessingJobNode for MassProcessingFunctions.");
  }
}

TEST(MassProcessing, AResultThatDoesNotFitItsTableFailsTheCall) {
  // the text column of BLOCKS is an integer column: the first group in group
  // order that writes texts (which read as no number) is named, at any job
  // count
  const std::vector<BlockGroup> groups = {{0, 0}, {2, 1}, {3, 3}, {70, 0}, {4, 3}, {1, 0}};
  for (int jobs : {1, 3}) {
    try {
      runBlocks(groups, jobs, 0, 73);
      ADD_FAILURE() << "no failure at " << jobs << " jobs";
    } catch (const qtk::exception& e) {
      EXPECT_NE(std::string(e.what()).find("the result of group G02 does not fit table BLOCKS"), std::string::npos)
          << e.what();
    }
  }
}

TEST(MassProcessing, TextGroupsKeepTheirOrderAndRows) {
  // runs of one id, ids that come back later, NULL ids (the empty text), ids
  // ordered by their bytes (a prefix first, 10 before 9)
  const std::vector<std::string> names = {"B", "AB", "A", "9", "10", "x", "G0001", "\xc3\xa9", "Z"};
  const std::uint64_t n = 30001;
  auto id = [&](std::uint64_t r) -> const std::string* {
    if (r % 1013 == 7) return nullptr;                       // NULL
    if (r < 8000) return &names[(r / 1000) % names.size()];  // runs
    return &names[(r * 7919 + r / 3) % names.size()];        // scattered
  };
  auto table = makeTable("DATA", {{"G", 83, {}}, {"X", 73, {}}});
  table->resize(n);
  for (std::uint64_t r = 0; r < n; ++r)
    if (const std::string* t = id(r)) table->getColumn(0)->set(r, std::string_view(*t));
  std::map<std::string, std::vector<std::uint32_t>> expected;  // id -> rows, in byte order of the ids
  for (std::uint64_t r = 0; r < n; ++r)
    expected[id(r) ? *id(r) : std::string()].push_back(static_cast<std::uint32_t>(r));
  ZFN_KIB::KIBSubAllocator sub("KIB_MASSIVE_TEST");
  ZFN_KIB::MassProcessingTabContainer c(sub.get(), table.get());
  // the splitting runs on the calling thread: no job
  bool split = false;
  EXPECT_TRUE(zfntest::jobsOf([&] { split = c.splitTable(); }).empty());
  ASSERT_TRUE(split);
  ASSERT_EQ(c.getNumGroups(), expected.size());
  std::size_t p = 0;
  for (const auto& [text, rows] : expected) {
    EXPECT_EQ(c.groupIds()[p], text);
    std::size_t count = 0;
    const std::uint32_t* got = c.partRows(p, count);
    EXPECT_EQ(std::vector<std::uint32_t>(got, got + count), rows) << text;
    ++p;
  }
}

// The call's node holds the group ids, the row lists and the groups'
// outcomes: 4,000 groups with ids of 40 characters over 20,000 rows. By
// hand, at least: the row list and the rows' parts while the data table is
// split (20,000 x 4 bytes each), the ids of the container and of the line-up
// (4,000 x 41 bytes each), the groups' parts (4,000 x 2 x 4 bytes).
TEST(MassProcessing, GroupIdsRowListsAndOutcomesLiveInTheCallsNode) {
  constexpr std::size_t groups = 4000, rows = 20000;
  Col g{"G", 83, {}}, x{"X", 100, {}};
  for (std::size_t r = 0; r < rows; ++r) {
    std::string id = "group-" + std::to_string(r % groups);
    id.resize(40, '.');
    g.cells.push_back(id);
    x.cells.push_back(static_cast<double>(r));
  }
  auto data = makeTable("DATA", {g, x});
  auto args = massParams({});
  MassRun run;
  const auto report = zfntest::allocatorReportOf([&] { run = runMassive({data.get(), args.get()}); });
  ASSERT_EQ(run.result->size64(), groups);
  EXPECT_EQ(run.errors->size64(), 0u);
  EXPECT_GE(zfntest::peakBytesOf(report, "KIB_MASSIVE_TEST"), 2 * rows * 4 + 2 * groups * 41 + groups * 2 * 4);
}

}  // namespace mass_processing_test
