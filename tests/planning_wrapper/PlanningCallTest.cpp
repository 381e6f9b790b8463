// Planning calls through the loader and the stand-in kernels: rows and
// return codes, the CALL texts, the user switch and its refusals, the
// executors' checks, and the kernel library cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PlanningTestSupport.h"
#include "qtk/exception.h"
#include "zfnhost/TestHooks.h"

namespace planning_call_test {

using planning_test_support::Call;
using planning_test_support::kOwner;
using planning_test_support::kSchema;
using planning_test_support::kUser;
using planning_test_support::PlanningTest;
using planning_test_support::tableFor;

namespace {

// A NULL cell comes back as the word "NULL", so a comparison with an expected text fails with a
// readable message.
std::string text(const KoltCommonObjects::InternalTable* t, size_t col, uint64_t row) {
  std::string s;
  if (!t->getColumn(col)->get(row, s)) return "NULL";
  return s;
}

// The switch log of one switched call: there and back again.
std::vector<std::string> switchedCall() {
  // The schema goes first in both directions; the way back is not the mirror image of the way
  // there. Tests compare the whole list, so order counts as well as content.
  return {std::string("schema ") + kSchema + " -> " + kOwner, std::string("user ") + kUser + " -> " + kOwner,
          std::string("schema ") + kOwner + " -> " + kSchema, std::string("user ") + kOwner + " -> " + kUser};
}

// The trace lines `run` writes with the plug-in's topic at `level`.
template <class Run>
std::string traceOf(int level, Run run) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run side by side from writing into one another's
  // trace.
  const fs::path file = fs::temp_directory_path() / ("zfn_planning_trace_" + std::to_string(::getpid()));
  zfnhost::test::setTraceFile(file.string());
  zfnhost::test::setTraceConfig("ZAMOXI_WRAPPER:" + std::to_string(level));
  run();
  // The topic goes back to level 0 and the trace file is given up before the file is read, so
  // nothing more is written while its text is collected.
  zfnhost::test::setTraceConfig("ZAMOXI_WRAPPER:0");
  zfnhost::test::setTraceFile("");
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  fs::remove(file);
  return all.str();
}

}  // namespace

// The test package runs as the caller: the switch log stays empty, and the statement is logged
// under the application's schema and user instead of the owner's.
TEST_F(PlanningTest, TestIntegerCopyCopiesRowsWithoutSwitching) {
  auto c = call("TEST_INTEGER_COPY", {}, 5);
  ASSERT_TRUE(c->outcome.ok()) << c->outcome.message;
  const auto* out = c->table("OutputTable");
  ASSERT_EQ(out->size64(), 5u);
  int32_t v = -1;
  // The default integer cells hold their row number, so row 4 must read 4. Starting from -1 keeps
  // an unwritten variable from passing as a value.
  ASSERT_TRUE(out->getColumn(0)->get(4, v));
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(connection->switchLog().empty());
  EXPECT_EQ(zfnhost::test::planningStatementLog(),
            std::vector<std::string>{std::string("CALL ZFN_WRAPPER_TEST_EXECUTE_FOR_MORVANE(?) as ") + kSchema + "/" +
                                     kUser});
}

// Long integer columns, read row after row across the blocks the input view
// fetches at once: every value arrives in order, and a NULL cell fails its
// read at its own row wherever it falls in a block.
TEST_F(PlanningTest, TestIntegerCopyKeepsLongColumnsAndFailsAtTheirNulls) {
  struct Case {
    uint64_t rows;
    int64_t nullRow;  // -1: none
  };
  // The row counts lie around the block size of 1024 and its multiples. The NULLs fall on the
  // first two rows, on both sides of the first block border (1023 and 1024), just after it, and on
  // the last row.
  const Case cases[] = {{1, -1},   {2, -1},   {1023, -1},   {1024, -1},   {1025, -1},   {2049, -1},  {5000, -1},
                        {3000, 0}, {3000, 1}, {3000, 1023}, {3000, 1024}, {3000, 1025}, {3000, 2999}};
  const auto& in = entry("TEST_INTEGER_COPY").parameters[entry("TEST_INTEGER_COPY").findParameter("InputTable")];
  for (const auto& cs : cases) {
    SCOPED_TRACE(std::to_string(cs.rows) + " rows, NULL at " + std::to_string(cs.nullRow));
    auto* t = tableFor(in, cs.rows);
    auto* col = t->getColumn(0);
    // Values differ from row to row and from the row number, so a shifted or repeated block shows
    // up: row 0 holds -50000, row 1 holds 7919 - 50000 = -42081, and row 13 wraps to 2944 - 50000
    // = -47056.
    for (uint64_t r = 0; r < cs.rows; ++r) col->set(r, static_cast<int32_t>(r * 7919 % 100003) - 50000);
    if (cs.nullRow >= 0) col->setNull(static_cast<uint64_t>(cs.nullRow));
    auto c = call("TEST_INTEGER_COPY", {{"InputTable", t}}, cs.rows);
    if (cs.nullRow >= 0) {
      ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
      EXPECT_NE(c->outcome.message.find("readFromCol for Int4Type: rowIndex = " + std::to_string(cs.nullRow) +
                                        ", colNo = 0, colName = INTEGER_NUMBER"),
                std::string::npos)
          << c->outcome.message;
      // Rows copied before the failure stay in the output: with the NULL at row 1023 it holds
      // exactly 1023 rows, so reading a block ahead must not fail early or lose the rows before
      // the NULL.
      EXPECT_EQ(c->table("OutputTable")->size64(), static_cast<uint64_t>(cs.nullRow));
      continue;
    }
    ASSERT_TRUE(c->outcome.ok()) << c->outcome.message;
    const auto* out = c->table("OutputTable")->getColumn(0);
    // The column's own size is checked before its cells, so a short output fails here once and not
    // at each missing row.
    ASSERT_EQ(out->size64(), cs.rows);
    for (uint64_t r = 0; r < cs.rows; ++r) {
      int32_t v = 0;
      ASSERT_TRUE(out->get(r, v)) << r;
      ASSERT_EQ(v, static_cast<int32_t>(r * 7919 % 100003) - 50000) << r;
    }
  }
}

// A text appended to the integer column after a long run of integers fails
// with "setSuccess" behind every integer: the column holds them all in order
// and then the NULL cell of the refused value.
TEST_F(PlanningTest, TestIntegerCopyRefusesATextAfterItsIntegers) {
  ::setenv("ZFN_STANDIN_KERNEL", "unequal", 1);
  // The counts cover a single integer, a run that ends inside a block, and a run of 4096. With
  // 1500 integers the column must have 1501 cells, the refused text being the NULL at index 1500.
  for (uint64_t rows : {uint64_t(1), uint64_t(1500), uint64_t(4096)}) {
    SCOPED_TRACE(rows);
    auto c = call("TEST_INTEGER_COPY", {}, rows);
    ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
    EXPECT_NE(c->outcome.message.find("appendToColDoWork: colNo = 0, colName = INTEGER_NUMBER, val = 'extra'"),
              std::string::npos)
        << c->outcome.message;
    EXPECT_NE(c->outcome.message.find("setSuccess"), std::string::npos) << c->outcome.message;
    const auto* out = c->table("OutputTable")->getColumn(0);
    ASSERT_EQ(out->size64(), rows + 1);
    for (uint64_t r = 0; r < rows; ++r) {
      int32_t v = -1;
      ASSERT_TRUE(out->get(r, v)) << r;
      ASSERT_EQ(v, static_cast<int32_t>(r)) << r;  // tableFor's integers: the row number
    }
    EXPECT_TRUE(out->isNull(rows));
  }
}

// One host table as both the input and the output of the copy: every row the
// kernel appends changes the column its input view reads, so each read sees
// the column as it is at that moment (never a block fetched before the
// appends), and the table ends as its rows followed by their copies.
TEST_F(PlanningTest, TestIntegerCopyIntoItsOwnInputReadsTheChangedColumn) {
  const auto& in = entry("TEST_INTEGER_COPY").parameters[entry("TEST_INTEGER_COPY").findParameter("InputTable")];
  for (uint64_t rows : {uint64_t(1), uint64_t(1023), uint64_t(1025), uint64_t(3000)}) {
    SCOPED_TRACE(rows);
    auto* t = tableFor(in, rows);
    auto* col = t->getColumn(0);
    for (uint64_t r = 0; r < rows; ++r) col->set(r, static_cast<int32_t>(r * 31 % 1009) - 500);
    // The table goes into two argument slots, each holding a reference of its own, so the one from
    // tableFor is not enough.
    t->addReference();
    auto c = call("TEST_INTEGER_COPY", {{"InputTable", t}, {"OutputTable", t}}, rows);
    ASSERT_TRUE(c->outcome.ok()) << c->outcome.message;
    // Twice the rows and no more: the copy has to stop at the original row count although the
    // table it reads grows with each append.
    ASSERT_EQ(t->size64(), 2 * rows);
    for (uint64_t r = 0; r < 2 * rows; ++r) {
      int32_t v = 0;
      ASSERT_TRUE(col->get(r, v)) << r;
      // The modulo maps the second half back onto the first. With 1023 rows, row 1500 must equal
      // row 477: 477 * 31 = 14787, which leaves 661 modulo 1009, so the value is 161.
      ASSERT_EQ(v, static_cast<int32_t>(r % rows * 31 % 1009) - 500) << r;
    }
  }
}

TEST_F(PlanningTest, EchoRunsAsTheOwnerAndSwitchesBack) {
  auto c = call("ECHO", {}, 3);
  ASSERT_TRUE(c->outcome.ok()) << c->outcome.message;
  const auto* out = c->table("OutputTable");
  ASSERT_EQ(out->size64(), 3u);
  // Default text cells are "V" and the row number, so the third row reads "V2".
  EXPECT_EQ(text(out, 0, 2), "V2");
  EXPECT_EQ(connection->switchLog(), switchedCall());
  expectRestored();
  // The log records the schema and user in force when the statement ran. Both are the owner here,
  // which shows that the switch was complete before the call.
  EXPECT_EQ(zfnhost::test::planningStatementLog(),
            std::vector<std::string>{std::string("CALL BAS_EXECUTE_FOR_MORVANE(?) as ") + kOwner + "/" + kOwner});
}

// The plug-in's allocator holds what a call keeps: the saved schema and
// user of the switch (long names show in its bytes), the library's name in
// the library cache, the blocks the input views read integer columns in and
// the text they hand the kernel. The plug-in is loaded afresh with the
// allocator report on, so the report has its node.
TEST_F(PlanningTest, CallsKeepTheirWorkInThePluginAllocator) {
  // Returns the peak bytes of the plug-in's allocator node for one call, made with a freshly
  // loaded plug-in and a new connection. Later runs can thus be compared with the first, whose
  // short names serve as the baseline.
  auto peakOf = [&](const std::string& schema, const std::string& user, const char* function = "ECHO",
                    uint64_t rows = 3, const std::string& text = "") {
    // The order matters: the old plug-in and connection go first, so that their frees stay out of
    // the report, then the log is cleared and switched on, and only then is the plug-in loaded.
    plugin.reset();
    zfnhost::test::dropPlanningConnection();
    zfnhost::test::clearAllocatorLog();
    zfnhost::test::setAllocatorLogEnabled(true);
    plugin = zfnhost::Plugin::load(ZFNZAMOXI_LIBRARY_PATH);
    // ECHO switches to the owner, so the user of each run, including the 4000-letter one, needs
    // its own grant.
    zfnhost::test::grantPlanningOwner(user, kOwner);
    connection = &zfnhost::test::usePlanningConnection(nextConnectionId++, schema, user);
    std::map<std::string, KoltCommonObjects::InternalTable*> given;
    // Without a text the call builds its default tables; with one, the first column of the input
    // is filled with it in each row.
    if (!text.empty()) {
      const auto& in = entry(function).parameters[entry(function).findParameter("InputTable")];
      KoltCommonObjects::InternalTable* t = tableFor(in, rows);
      for (uint64_t r = 0; r < rows; ++r) t->getColumn(0)->set(r, text);
      given["InputTable"] = t;
    }
    auto c = call(function, given, rows);
    EXPECT_TRUE(c->outcome.ok()) << c->outcome.message;
    // Reading back the full names shows that the saved copies were not cut short, which a peak in
    // bytes alone could not tell.
    EXPECT_EQ(connection->getSchemaName(), schema);
    EXPECT_EQ(connection->getUserName(), user);
    // The call's tables are released while the log is still on, and the report is read after that.
    c.reset();
    zfnhost::test::setAllocatorLogEnabled(false);
    // Stays 0 if the report has no node of that name; the ASSERT_GT after the first run catches
    // this, as the comparisons below would mean little with a baseline of 0.
    uint64_t peak = 0;
    for (const auto& a : zfnhost::test::allocatorReport())
      if (a.name == "ZFN_ZAMOXI_WRAPPER") peak = a.peakBytes;
    zfnhost::test::clearAllocatorLog();
    return peak;
  };
  const uint64_t shortNames = peakOf(kSchema, kUser);
  ASSERT_GT(shortNames, 0u);
  const std::string longSchema(4000, 'S'), longUser(4000, 'U');
  const uint64_t longNames = peakOf(longSchema, longUser);
  // The margin is 8000 - 64 = 7936 bytes. Keeping just one of the two long names would add about
  // 4000 and fail.
  EXPECT_GE(longNames, shortNames + 2 * 4000 - 2 * 32);
  // 3000 integer rows are read in blocks of 1024
  EXPECT_GE(peakOf(kSchema, kUser, "TEST_INTEGER_COPY", 3000), 1024 * sizeof(int32_t));
  // the text a view hands the kernel
  EXPECT_GE(peakOf(kSchema, kUser, "ECHO", 3, std::string(5000, 'T')), shortNames + 5000);
}

TEST_F(PlanningTest, ViewsKeepTheirPromisesToTheKernel) {
  ::setenv("ZFN_STANDIN_KERNEL", "selfcheck", 1);
  // The views are tested from inside the kernel, so the outcome and the row count are what this
  // side can see of it.
  auto c = call("ECHO", {}, 6);
  ASSERT_TRUE(c->outcome.ok()) << c->outcome.message;
  EXPECT_EQ(c->table("OutputTable")->size64(), 6u);
}

TEST_F(PlanningTest, EmptyInputTablesReachTheKernel) {
  // One function that switches the user and one that does not, so both ways to the kernel are
  // tried with no rows.
  for (const char* fn : {"ECHO", "TEST_INTEGER_COPY"}) {
    auto c = call(fn, {}, 0);
    ASSERT_TRUE(c->outcome.ok()) << fn << ": " << c->outcome.message;
    EXPECT_EQ(c->table("OutputTable")->size64(), 0u);
  }
}

TEST_F(PlanningTest, ApsComVersionGetReturnsScalarsAndRows) {
  ::setenv("ZFN_STANDIN_KERNEL", "rc=40", 1);
  auto c = call("APS_COM_VERSION_GET", {}, 1, 1);
  ASSERT_TRUE(c->outcome.ok()) << c->outcome.message;
  // The script makes the first scalar 40 and the following ones count up to 45. As the six values
  // differ, two outputs written to each other's slots would be noticed.
  int k = 40;
  for (const char* name :
       {"EV_RC", "EV_RELEASE_NO", "EV_BUILD_NO", "EV_PATCH_LEVEL", "EV_CHANGE_LIST_NO", "EV_RELEASE_BUILD_PATCH"})
    EXPECT_EQ(c->scalar(name), k++) << name;
  EXPECT_EQ(c->table("ET_RC")->size64(), 1u);
  EXPECT_EQ(text(c->table("ET_RC"), 0, 0), "V0");  // SIMVERSION of IS_COM_PARAMS
  EXPECT_EQ(c->table("ET_VERSION")->size64(), 1u);
  expectRestored();
}

TEST_F(PlanningTest, EveryPlanningFunctionRunsOnTheStandInKernel) {
  ::setenv("ZFN_STANDIN_KERNEL", "rc=7", 1);
  for (const char* fn : {"APS_HELLO_WORLD", "MRP_ORDER_CREATE", "QJV_PEG_CAT_GET_ORDERS", "QJV_ORDER_GET_DATA",
                         "QJV_RESID_GET_ORDERS", "QJV_RESOURCE_GET", "QJV_CAPA_PROFILE_GET", "HELLO_WORLD"}) {
    SCOPED_TRACE(fn);
    auto c = call(fn);
    ASSERT_TRUE(c->outcome.ok()) << c->outcome.message;
    // The functions come in two shapes: those with return code outputs, and the greeting ones,
    // which have no EV_RC and deliver a single text in OutputTable.
    if (c->cell.count("EV_RC")) {
      EXPECT_EQ(c->scalar("EV_RC"), 7);
      EXPECT_EQ(c->table("ET_RC")->size64(), 1u);
    } else {
      EXPECT_EQ(text(c->table("OutputTable"), 0, 0), "Hello World");
    }
    expectRestored();
  }
  const auto log = zfnhost::test::planningStatementLog();
  // The log grows over the whole loop, so its front belongs to APS_HELLO_WORLD, the first function
  // in the list; moving another one to the front would change the expected procedure.
  EXPECT_EQ(log.front(), std::string("CALL APS_EXECUTE_FOR_MORVANE(?) as ") + kOwner + "/" + kOwner);
}

TEST_F(PlanningTest, EtAltModesRowsLandInTheGivenTable) {
  // Taken by position, so the name is asserted next: if the catalogue is reordered, the test stops
  // instead of filling some other table.
  const auto& p = entry("QJV_RESOURCE_GET").parameters[8];
  ASSERT_EQ(p.name, "ET_ALT_MODES");
  ASSERT_TRUE(p.input);  // the catalogue keeps its direction
  KoltCommonObjects::InternalTable* alt = tableFor(p, 0);
  alt->addReference();  // keep one for the test
  auto c = call("QJV_RESOURCE_GET", {{"ET_ALT_MODES", alt}});
  ASSERT_TRUE(c->outcome.ok()) << c->outcome.message;
  // The same pointer comes back, so the rows were written into the caller's table and no new one
  // was put in its place.
  EXPECT_EQ(c->table("ET_ALT_MODES"), alt);
  EXPECT_EQ(alt->size64(), 1u);
  EXPECT_EQ(text(alt, 0, 0), "ACT1");
  EXPECT_EQ(text(c->table("ET_RES"), 0, 0), "RES1");
  // Gives up the reference added above; the call object still holds its own until the end of the
  // test.
  zfnhost::releaseTable(alt);
}

// Shape errors of the executors: prolog (kernel not called) and epilog.
TEST_F(PlanningTest, ShapeChecksFailAsProcedureErrors) {
  // A null `table` means that the default tables are used, and `rows` then has no effect.
  // `expected` is a piece of the message, not the whole of it.
  struct Case {
    const char* fn;
    const char* table;
    uint64_t rows;
    const char* script;
    const char* expected;
  };
  // Messages are matched as they are produced: the table passed as IS_OPTIONS is reported as
  // IV_OPTIONS. Cases with a table fail on its row count, and those with a script fail on what the
  // kernel does with its columns.
  const Case cases[] = {
      {"APS_COM_VERSION_GET", "IS_COM_PARAMS", 2, "",
       "SingleRowInputItabWrapper: name = IS_COM_PARAMS: table should have exactly one row, however it contains 2 "
       "rows"},
      {"QJV_ORDER_GET_DATA", "IS_OPTIONS", 0, "",
       "name = IV_OPTIONS: table should have exactly one row, however it "
       "contains 0 rows"},
      {"MRP_ORDER_CREATE", "IS_CONTROL_PARAMETERS", 2, "", "name = IS_CONTROL_PARAMETERS"},
      {"APS_COM_VERSION_GET", nullptr, 0, "unequal", "ColPtrCache: name = ET_RC, checkItab"},
      {"ECHO", nullptr, 0, "missing", "colName = NO_SUCH_COLUMN: condition not fulfilled"},
      {"ECHO", nullptr, 0, "renamed", "findColPtr: colNo = 0, colName = NO_SUCH_COLUMN: condition not fulfilled"},
      {"ECHO", nullptr, 0, "rewritten", "findColPtr: colNo = 0, colName = CHAR10: condition not fulfilled"},
      {"ECHO", nullptr, 0, "readint", "readFromCol for Int4Type: rowIndex = 0, colNo = 1, colName = CHAR100"},
      {"MRP_ORDER_CREATE", nullptr, 0, "unequal", "ColPtrCache: name = ET_RC, checkItab"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(std::string(cs.fn) + " " + cs.expected);
    ::setenv("ZFN_STANDIN_KERNEL", cs.script, 1);
    std::map<std::string, KoltCommonObjects::InternalTable*> given;
    if (cs.table) given[cs.table] = tableFor(entry(cs.fn).parameters[entry(cs.fn).findParameter(cs.table)], cs.rows);
    auto c = call(cs.fn, given, 2);
    ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
    EXPECT_NE(c->outcome.message.find(cs.expected), std::string::npos) << c->outcome.message;
    // Checked apart from the expected piece, because this tail with the source file is common to
    // all the cases while the front differs.
    EXPECT_NE(c->outcome.message.find(": condition not fulfilled in file "), std::string::npos);
    expectRestored();
  }
}

TEST_F(PlanningTest, KernelErrorsPassAndTheSwitchIsUndone) {
  for (const char* script : {"throw", "terminate"}) {
    ::setenv("ZFN_STANDIN_KERNEL", script, 1);
    // Cleared in each round, since the comparison below expects the four entries of one switched
    // call and not those of both.
    connection->clearSwitchLog();
    auto c = call("ECHO");
    ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
    // The same four entries as after a successful call: a kernel that throws must not cut off the
    // way back.
    EXPECT_EQ(connection->switchLog(), switchedCall());
    expectRestored();
  }
}

TEST_F(PlanningTest, FailedUserSwitchSetsTheSchemaBack) {
  zfnhost::test::setUserSwitchFailure(true);
  auto c = call("ECHO");
  // Switched off right after the call and before the first ASSERT, which could leave the test with
  // the failure still set.
  zfnhost::test::setUserSwitchFailure(false);
  ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
  EXPECT_NE(c->outcome.message.find("user switch to PLANDATA refused"), std::string::npos) << c->outcome.message;
  // Two entries instead of four: the schema had already changed when the user switch failed, so
  // just the schema is set back, and there is no user entry in either direction.
  EXPECT_EQ(connection->switchLog(), (std::vector<std::string>{std::string("schema ") + kSchema + " -> " + kOwner,
                                                               std::string("schema ") + kOwner + " -> " + kSchema}));
  expectRestored();
  EXPECT_TRUE(zfnhost::test::planningStatementLog().empty());
  EXPECT_TRUE(call("ECHO")->outcome.ok());  // the connection's mutex was released
}

TEST_F(PlanningTest, UserWithoutGrantIsRefusedAndTheConnectionUntouched) {
  // With the owner name already cached, the second call does not depend on the lookup, so its
  // failure comes from the missing grant. It also shows that a grant is not remembered from an
  // earlier successful call.
  auto ok = call("ECHO");  // caches the owner name
  ASSERT_TRUE(ok->outcome.ok()) << ok->outcome.message;
  zfnhost::test::clearPlanningGrants();
  // Both logs still hold the entries of the successful call; without clearing them the emptiness
  // checks below would fail.
  connection->clearSwitchLog();
  zfnhost::test::clearPlanningStatementLog();
  auto c = call("ECHO");
  ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
  EXPECT_NE(c->outcome.message.find(std::string("user = ") + kUser + ", owner = " + kOwner), std::string::npos)
      << c->outcome.message;
  EXPECT_TRUE(connection->switchLog().empty());
  EXPECT_TRUE(zfnhost::test::planningStatementLog().empty());
  // The test package does not switch and needs no grant.
  EXPECT_TRUE(call("TEST_INTEGER_COPY")->outcome.ok());
}

TEST_F(PlanningTest, OwnerLookupFailures) {
  struct Case {
    std::vector<std::string> owners;
    const char* expected;
  };
  // No owner and two owners are both refused, as the condition is a count of exactly one. The
  // messages differ in "missing" and "not unique".
  const Case cases[] = {
      {{}, "UserSwitcher::getTdzxUser: /QZVYOQ/ORDKEY missing: libName = libQZVBAS"},
      {{"A", "B"}, "UserSwitcher::getTdzxUser: /QZVYOQ/ORDKEY not unique: libName = libQZVBAS"},
  };
  for (const auto& cs : cases) {
    zfnhost::test::setPlanningOwnerSchemas(cs.owners);
    const uint64_t before = zfnhost::test::planningOwnerQueryCount();
    auto c = call("ECHO");
    ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
    EXPECT_NE(c->outcome.message.find(cs.expected), std::string::npos) << c->outcome.message;
    EXPECT_NE(c->outcome.message.find("count == 1"), std::string::npos);
    EXPECT_TRUE(connection->switchLog().empty());
    // Nothing is cached: the next call queries again.
    call("ECHO");
    // Two failing calls must cost two queries. A count of before + 1 would mean that the failed
    // lookup had been remembered.
    EXPECT_EQ(zfnhost::test::planningOwnerQueryCount(), before + 2);
  }
  // A one-letter owner is accepted once granted, and then cached.
  zfnhost::test::setPlanningOwnerSchemas({"P"});
  zfnhost::test::grantPlanningOwner(kUser, "P");
  EXPECT_TRUE(call("ECHO")->outcome.ok());
  const uint64_t after = zfnhost::test::planningOwnerQueryCount();
  // Another function is called on purpose: the unchanged query count shows that the cached owner
  // serves more than the function that first looked it up.
  EXPECT_TRUE(call("HELLO_WORLD")->outcome.ok());
  EXPECT_EQ(zfnhost::test::planningOwnerQueryCount(), after);
}

TEST_F(PlanningTest, NullTablesAndPointersAreRefusedBeforeAnySql) {
  // A table slot without a table.
  const auto& e = entry("ECHO");
  // The arguments are built by hand here, because the fixture's call() supplies a table for a
  // parameter that is not given.
  zfnhost::CallArgs args;
  args.addTable(nullptr);
  args.addTable(tableFor(e.parameters[1], 0));
  auto r = plugin->call("ECHO", args);
  ASSERT_EQ(r.status, zfnhost::CallOutcome::Status::Failed);
  EXPECT_NE(r.message.find("InputTable"), std::string::npos) << r.message;
  // Null scalar output slots: the first null pointer in catalogue order.
  const auto& v = entry("APS_COM_VERSION_GET");
  // The cells mimic the wrapper's argument layout: for a table, the address of its pointer; for an
  // input scalar, the address of the value; for an output scalar, the address of a pointer to the
  // value. The extra level is what lets an output slot be null.
  KoltCommonObjects::InternalTable* tables[10] = {};
  int* slots[10] = {};
  int values[10] = {};
  void* cells[10] = {};
  for (size_t i = 0; i < 10; ++i) {
    const auto& p = v.parameters[i];
    if (p.table) {
      tables[i] = tableFor(p, p.input ? 1 : 0);
      cells[i] = &tables[i];
    } else if (p.input) {
      cells[i] = &values[i];
    } else {
      // Two slots are null at once, so that the message can show which is found first:
      // EV_BUILD_NO, reported as pComBuild. The rfind from position 0 tests for a prefix.
      const bool nullSlot = p.name.rfind("EV_BUILD_NO", 0) == 0 || p.name.rfind("EV_CHANGE_LIST_NO", 0) == 0;
      slots[i] = nullSlot ? nullptr : &values[i];
      cells[i] = &slots[i];
    }
  }
  std::string message;
  // The wrapper is called directly and not through plugin->call, so the exception arrives here
  // itself and not as a failed outcome.
  try {
    plugin->wrapper("APS_COM_VERSION_GET")(plugin->area(), cells, 10);
  } catch (const qtk::exception& x) {
    message = x.what();
  }
  EXPECT_NE(message.find("APS_COM_VERSION_GET_Executor: condition not fulfilled in file "), std::string::npos)
      << message;
  // The 12 characters compared are ")", ":", a blank and the nine letters of pComBuild, so the
  // message must end with that name.
  EXPECT_EQ(message.substr(message.size() - 12), "): pComBuild");
  // These tables never went into a call object, so the test has to release them.
  for (auto* t : tables) zfnhost::releaseTable(t);
  EXPECT_TRUE(zfnhost::test::planningStatementLog().empty());
}

TEST_F(PlanningTest, PrologChecksInCatalogueOrder) {
  const auto& e = entry("MRP_ORDER_CREATE");
  // Both tables have a row count other than one (0 and 2), and the name in the message tells which
  // was checked first. The order within the braces has no influence, as the map sorts its keys by
  // name.
  auto c = call("MRP_ORDER_CREATE",
                {{"IS_GET_CHANGED_OPTIONS", tableFor(e.parameters[e.findParameter("IS_GET_CHANGED_OPTIONS")], 0)},
                 {"IS_CONTROL_PARAMETERS", tableFor(e.parameters[e.findParameter("IS_CONTROL_PARAMETERS")], 2)}});
  ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
  EXPECT_NE(c->outcome.message.find("name = IS_CONTROL_PARAMETERS"), std::string::npos) << c->outcome.message;
  EXPECT_EQ(c->table("ET_RC")->size64(), 0u);  // the kernel did not run
}

TEST_F(PlanningTest, LibraryWithoutTheFactorySymbolFails) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zfn_kernels_addr_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Another kernel library is copied under the expected file name: it exists and opens, so the
  // call gets as far as looking up the factory symbol. Overwriting allows for a copy left by an
  // aborted run.
  fs::copy_file(fs::path(ZFN_KERNEL_PATH) / "libzdbtdzxsqltestobj.so", dir / "libQZVBAS.so",
                fs::copy_options::overwrite_existing);
  zfnhost::test::setKernelDirectory(dir.string());
  auto c = call("ECHO");
  ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
  EXPECT_NE(c->outcome.message.find("PackageInfo::getIfcDoWork: libName = libQZVBAS, procName = "
                                    "BAS_EXECUTE_FOR_MORVANE: condition not fulfilled"),
            std::string::npos)
      << c->outcome.message;
  // The last 7 characters are ")", ":", a blank and "addr", the condition that failed.
  EXPECT_EQ(c->outcome.message.substr(c->outcome.message.size() - 7), "): addr");
  expectRestored();
  fs::remove_all(dir);
}

// One entry of each kernel library: the owner's packages switch the user, the
// test package does not.
struct PackageCase {
  const char* function;
  const char* context;  // library and procedure as the error names them
  // Decides the expected switch log: the four entries of switchedCall(), or none at all.
  bool switched;
};
const PackageCase kPackageCases[] = {
    {"APS_HELLO_WORLD", "libName = libQZVYOQ, procName = APS_EXECUTE_FOR_MORVANE", true},
    {"ECHO", "libName = libQZVBAS, procName = BAS_EXECUTE_FOR_MORVANE", true},
    {"TEST_INTEGER_COPY", "libName = libzdbtdzxsqltestobj, procName = ZFN_WRAPPER_TEST_EXECUTE_FOR_MORVANE", false},
};

TEST_F(PlanningTest, NullKernelInterfaceFailsAndTheSwitchIsUndone) {
  for (const auto& cs : kPackageCases) {
    SCOPED_TRACE(cs.function);
    ::setenv("ZFN_STANDIN_KERNEL", "noifc", 1);
    // The loop calls each function twice, and the second call logs its switch as well, so the log
    // has to start empty for each case.
    connection->clearSwitchLog();
    auto c = call(cs.function);
    ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
    EXPECT_NE(c->outcome.message.find(std::string("PackageInfo::getIfcDoWork: ") + cs.context +
                                      ": condition not fulfilled in file "),
              std::string::npos)
        << c->outcome.message;
    // The condition appears as the compiler saw it: NULL is expanded to GCC's __null before the
    // text is made. The piece compared is 19 characters long.
    EXPECT_EQ(c->outcome.message.substr(c->outcome.message.size() - 19), "): ifcPtr != __null");
    EXPECT_EQ(connection->switchLog(), cs.switched ? switchedCall() : std::vector<std::string>{});
    expectRestored();
    // Nothing of the failure stays behind: the next call runs.
    ::setenv("ZFN_STANDIN_KERNEL", "", 1);
    // Repeating the same function shows that the failed interface look-up was not kept and that
    // the connection can be used again.
    auto again = call(cs.function);
    EXPECT_TRUE(again->outcome.ok()) << again->outcome.message;
  }
}

TEST_F(PlanningTest, FailedPrepareRunsNothingAndTheSwitchIsUndone) {
  for (const auto& cs : kPackageCases) {
    SCOPED_TRACE(cs.function);
    connection->clearSwitchLog();
    zfnhost::test::clearPlanningStatementLog();
    zfnhost::test::setPrepareCallFailure(true);
    auto c = call(cs.function);
    // Reset before the assertions, so that one that ends the test does not leave later calls
    // failing.
    zfnhost::test::setPrepareCallFailure(false);
    ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
    // Cuts the procedure name out of the context: 11 is the length of "procName = ", so the ECHO
    // case gives BAS_EXECUTE_FOR_MORVANE.
    const std::string proc = std::string(cs.context).substr(std::string(cs.context).find("procName = ") + 11);
    EXPECT_NE(c->outcome.message.find("prepare of CALL " + proc + "(?) refused"), std::string::npos)
        << c->outcome.message;
    EXPECT_TRUE(zfnhost::test::planningStatementLog().empty());
    // The switch happens before the prepare, so for the owner's packages it is logged there and
    // back although no statement ran.
    EXPECT_EQ(connection->switchLog(), cs.switched ? switchedCall() : std::vector<std::string>{});
    expectRestored();
    // The connection's mutex was released: the next call on it runs.
    auto again = call(cs.function);
    EXPECT_TRUE(again->outcome.ok()) << again->outcome.message;
  }
}

TEST_F(PlanningTest, MissingKernelLibraryFailsUntilItAppears) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zfn_kernels_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The directory is still empty at this point, so the first call fails at the check that the
  // library file exists.
  zfnhost::test::setKernelDirectory(dir.string());
  auto c = call("ECHO");
  ASSERT_EQ(c->outcome.status, zfnhost::CallOutcome::Status::Failed);
  EXPECT_NE(c->outcome.message.find("System::SharedLibrary::exists(libName.c_str())"), std::string::npos)
      << c->outcome.message;
  expectRestored();
  fs::copy_file(fs::path(ZFN_KERNEL_PATH) / "libQZVBAS.so", dir / "libQZVBAS.so");
  // The same plug-in, not reloaded, finds the library now, so the earlier failure was not cached.
  EXPECT_TRUE(call("ECHO")->outcome.ok());
  // The library is still loaded, but on Linux its mapping outlives the deleted file.
  fs::remove_all(dir);
}

TEST_F(PlanningTest, TraceShowsTheSwitchAndTheMissingOwnerTable) {
  const std::string t = traceOf(3, [&] {
    EXPECT_TRUE(call("ECHO")->outcome.ok());
    // The first call has cached the owner, so emptying the list would have no effect without the
    // reload that follows.
    zfnhost::test::setPlanningOwnerSchemas({});
    plugin.reset();  // unloaded: a fresh owner cache after the next load
    plugin = zfnhost::Plugin::load(ZFNZAMOXI_LIBRARY_PATH);
    EXPECT_FALSE(call("ECHO")->outcome.ok());
  });
  // The pieces come from both calls: the switch details from the successful one, the "not found!"
  // line from the one without an owner. The names are written out here, so they must follow the
  // fixture's constants.
  for (const char* piece : {"useInternalConnectionWithAutocommit = 0", "switchUser = 1", "ConnectionId=",
                            "origSchema = APPSCHEMA", "origUser = APPUSER", "schema of /QZVYOQ/ORDKEY = 'PLANDATA'",
                            "TdzxUserName = PLANDATA", "tideStore related table /QZVYOQ/ORDKEY not found!",
                            "PackageInfoLibHandleManager::getLibHandleDoWork: successful"})
    EXPECT_NE(t.find(piece), std::string::npos) << piece;
}

TEST_F(PlanningTest, CellOperationsTraceAtLevelFourAndCopyTheSame) {
  // Declared outside the lambda so that the outcomes and tables can be checked after tracing is
  // off again.
  std::unique_ptr<Call> copy, echo;
  const std::string t = traceOf(4, [&] {
    copy = call("TEST_INTEGER_COPY", {}, 3);
    echo = call("ECHO", {}, 2);
  });
  ASSERT_TRUE(copy->outcome.ok()) << copy->outcome.message;
  ASSERT_TRUE(echo->outcome.ok()) << echo->outcome.message;
  const auto* out = copy->table("OutputTable");
  ASSERT_EQ(out->size64(), 3u);
  for (uint64_t r = 0; r < 3; ++r) {
    int32_t v = -1;
    ASSERT_TRUE(out->getColumn(0)->get(r, v));
    EXPECT_EQ(v, static_cast<int32_t>(r));
  }
  EXPECT_EQ(text(echo->table("OutputTable"), 0, 1), "V1");
  // Every read, append and column lookup opens its scope while tracing.
  auto count = [&](const std::string& what) {
    size_t n = 0;
    // Each search starts one character after the last hit, so all occurrences in the trace are
    // counted, including several on one line.
    for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
    return n;
  };
  // The bounds follow from the calls: 3 integer rows and 2 text rows need at least 5 reads and 5
  // appends, and a column look-up for each of these makes 10. They are lower bounds because a
  // scope can write more than one line.
  EXPECT_GE(count("readFromCol"), 5u);
  EXPECT_GE(count("appendToCol"), 5u);
  EXPECT_GE(count("findColPtr"), 10u);
}

// The look-up of a library already loaded traces under the full signature
// of getLibHandleDoWork, and the executor's scope names the executor of its
// package type.
TEST_F(PlanningTest, LoadedLibraryLookUpAndExecutorScopeTraceTheirOwnNames) {
  EXPECT_TRUE(call("ECHO")->outcome.ok());  // loads the kernel library
  // The second call finds the library already loaded, so the trace shows the look-up in the cache
  // and not the loading.
  const std::string t = traceOf(4, [&] { EXPECT_TRUE(call("ECHO")->outcome.ok()); });
  const std::string sig = "ZFNZAMOXIWrapper::PackageInfoLibHandleManager::getLibHandleDoWork(";
  EXPECT_NE(t.find("Enter System::SharedLibraryHandle " + sig), std::string::npos) << t;
  EXPECT_NE(t.find(": PackageInfoLibHandleManager::getLibHandleDoWork: libName = "), std::string::npos) << t;
  for (size_t at = t.find("PackageInfoLibHandleManager::getLibHandleDoWork: "); at != std::string::npos;
       at = t.find("PackageInfoLibHandleManager::getLibHandleDoWork: ", at + 1)) {
    const size_t line = t.rfind('\n', at);
    // Takes the line from its start up to the hit, so the full signature has to stand before the
    // message on that same line; finding it elsewhere in the trace would not count. The first line
    // has no line break before it and starts at 0.
    const std::string head = t.substr(line == std::string::npos ? 0 : line + 1, at - line);
    EXPECT_NE(head.find(sig), std::string::npos) << head;
  }
  // The checks for absence matter as much as the others: a scope opened under a shorter or a base
  // class name would still let the searches above succeed.
  EXPECT_EQ(t.find("getLibDoWork"), std::string::npos) << t;
  EXPECT_NE(t.find("ZFNZAMOXIWrapper::ZAMOXI_Executor<"), std::string::npos) << t;
  EXPECT_NE(t.find(">::execute(QuvexHandle&)"), std::string::npos) << t;
  EXPECT_EQ(t.find("ZamoxiExecutorBase::execute"), std::string::npos) << t;
}

// The kernel interface is taken inside the scope of getIfcDoWork, which
// names its package type, and the entries trace under the source file of
// their package's functions.
TEST_F(PlanningTest, InterfaceLookUpAndEntriesTraceUnderTheirOwnNames) {
  // One function from the owner's package and one from the test package, because the source file
  // names checked at the end differ by package.
  const std::string t = traceOf(4, [&] {
    EXPECT_TRUE(call("ECHO")->outcome.ok());
    EXPECT_TRUE(call("TEST_INTEGER_COPY", {}, 2)->outcome.ok());
  });
  EXPECT_NE(t.find("Enter typename P::Interface& ZFNZAMOXIWrapper::PackageInfo::getIfcDoWork() [with P = "
                   "ZFNZAMOXIWrapper::QZVBASPackageInfo"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("Exit typename P::Interface& ZFNZAMOXIWrapper::PackageInfo::getIfcDoWork()"), std::string::npos)
      << t;
  EXPECT_EQ(t.find("interfaceFactory"), std::string::npos) << t;
  // The colon after the file name ties the match to a source position in a trace line and not to
  // some other mention of the name.
  EXPECT_NE(t.find("api_qzvbas.cpp:"), std::string::npos) << t;
  EXPECT_NE(t.find("api_test.cpp:"), std::string::npos) << t;
  EXPECT_EQ(t.find("zamoxiExecutors_"), std::string::npos) << t;
}

}  // namespace planning_call_test
