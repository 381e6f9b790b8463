// The SQL stand-in: the registry of partitioned tables, the identifier rule,
// the one statement shape a callable statement accepts, temporary tables,
// and the partition-runner slots that fillZFNBase installs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EAPI/EAPI.h"
#include "Execution/Context.h"
#include "KoltAPI/KoltAPI.h"
#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "System/Environment.h"
#include "ZFN/ZFNBase.h"
#include "qtk/exception.h"
#include "zfnhost/SqlRegistry.h"

namespace sql_stand_in_test {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Drives the in-memory SQL layer from table registration to statement checks and partition-run
// calls. The keyed helper builds a two-column table with the given keys in K and the row number in
// V, and prepareError turns a refused statement into its message. Tables live in one process-wide
// registry, which the fixture empties after each test so that names can be used again. Registry
// lookups answer with an empty result or false, statements and table operations raise
// qtk::exception, and the partition-run slots return a nonzero code with an error text.
zfnhost::TableRef keyed(const std::vector<std::string>& keys) {
  zfnhost::TableRef t;
  t.adopt(InternalTable::create("T"));
  ColumnBase* k = ColumnBase::create("K", KoltTypes::TypeDefinition(83, 0));
  ColumnBase* v = ColumnBase::create("V", KoltTypes::TypeDefinition(73, 0));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    k->set(i, keys[i]);
    v->set(i, static_cast<std::int32_t>(i));
  }
  t->addColumnNoAddRef(k);
  t->addColumnNoAddRef(v);
  t->resize(keys.size());
  return t;
}

std::string prepareError(const std::string& text) {
  Execution::Context& c = Execution::Context::createSelf();
  EAPI::ConnectionHandle conn = EAPI::DriverManager::getInstance().getConnection(18, c);
  try {
    conn.prepareCall(c, text);
  } catch (const qtk::exception& e) {
    return e.what();
  }
  return "<none>";
}

struct SqlStandIn : ::testing::Test {
  void TearDown() override { zfnhost::SqlRegistry::instance().clearTables(); }
};

}  // namespace

TEST_F(SqlStandIn, RegistrySplitsByColumnInFirstAppearanceOrder) {
  auto& reg = zfnhost::SqlRegistry::instance();
  auto t = keyed({"b", "a", "b", "c", "a"});
  // Column 0 is K. The keys b, a, b, c, a give the partitions b (rows 0 and 2), a (rows 1 and 4)
  // and c (row 3), in that order.
  reg.registerPartitioned("S", "T", t.get(), 0);
  auto found = reg.find("S", "T");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->partitions.size(), 3u);
  EXPECT_EQ(found->partitions[0]->size64(), 2u);
  // Partition 2 is c, the only key that occurs once.
  EXPECT_EQ(found->partitions[2]->size64(), 1u);
  zfnhost::TableRef whole;
  whole.adopt(found->whole());
  EXPECT_EQ(whole->size64(), 5u);
  // Names are case-sensitive.
  EXPECT_FALSE(reg.find("s", "T"));
  EXPECT_TRUE(reg.dropTable("S", "T"));
  // Dropping a table that is gone returns false and does not throw.
  EXPECT_FALSE(reg.dropTable("S", "T"));
}

TEST_F(SqlStandIn, IdentifierRule) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
  };
  // A plain name must not start with a digit, while a quoted one may hold blanks. Inside quotes a
  // doubled quote stands for one, so "a""b" is read as a"b; a single quote ends the name, and
  // whatever follows makes the text invalid.
  const Case cases[] = {{"ABC_1", true, "ABC_1"},     {"_x$#", true, "_x$#"}, {"\"a b\"", true, "a b"},
                        {"\"a\"\"b\"", true, "a\"b"}, {"1AB", false, ""},     {"A B", false, ""},
                        {"\"a\"b\"", false, ""},      {"\"\"", false, ""},    {"T\"; DROP", false, ""},
                        {"\"x", false, ""},           {"", false, ""}};
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(zfnhost::parseSqlIdentifier(c.text, name), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(name, c.name);
    }
  }
}

TEST_F(SqlStandIn, OnlyTheFixedCallShapeIsPrepared) {
  const char* hint = " WITH HINT(PARALLEL_BY_PARAMETER_PARTITIONS(p1))";
  // Each entry breaks the fixed shape in its own way and names the message it must cause. The two
  // DROP names differ in one point: with a doubled quote the text is a single odd identifier and
  // fails only at the lookup, whereas without an opening quote the name ends after T and the
  // parser wants a comma.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"SELECT * FROM S.T", "expected CALL"},
      {std::string("CALL OTHER.P(S.T, ?)") + hint, "only procedures of _SYS_ZFN"},
      {std::string("CALL _SYS_ZFN.P(S.T, ?)"), "expected WITH"},
      {std::string("CALL _SYS_ZFN.P(S.T, ?)") + hint + "; DROP TABLE S.T", "unexpected text"},
      {std::string("CALL _SYS_ZFN.P(S.\"T\"\"; DROP\", ?)") + hint, "does not exist"},
      {std::string("CALL _SYS_ZFN.P(S.T\"; DROP, ?)") + hint, "expected ','"},
      {std::string("CALL _SYS_ZFN.P(S.1T, ?)") + hint, "invalid identifier"},
      {std::string("CALL _SYS_ZFN.P(?, S.T)") + hint, "before the result placeholder"},
      {std::string("CALL _SYS_ZFN.P(S.T)") + hint, "one result placeholder"},
      {std::string("CALL _SYS_ZFN.NO_SUCH(S.T, ?)") + hint, "does not exist"},
  };
  for (const auto& [text, why] : refused)
    EXPECT_NE(prepareError(text).find(why), std::string::npos) << text << " -> " << prepareError(text);
}

TEST_F(SqlStandIn, TemporaryTablesAndProgramName) {
  auto t = keyed({"a"});
  KoltAPI::KoltApiTempTableCreateBase create("S", "TMP", "");
  create.setInternalTable(t.get());
  create.setCommunicationMethod(0);
  create.create();
  EXPECT_TRUE(zfnhost::SqlRegistry::instance().find("S", "TMP"));
  // The name is now taken, so a second create must fail.
  EXPECT_THROW(create.create(), qtk::exception);
  KoltAPI::KoltApiAdmin admin;
  admin.setIndexName("S", "TMP");
  admin.deleteIndex(false, true, false, false);
  EXPECT_FALSE(zfnhost::SqlRegistry::instance().find("S", "TMP"));
  // The table is already gone. With the second argument false that is an error, with true, as in
  // the next call, it is accepted.
  EXPECT_THROW(admin.deleteIndex(false, false, false, false), qtk::exception);
  admin.deleteIndex(false, true, false, false);
  EXPECT_NE(System::Environment::getExecutable(true), "zdbindexserver");
}

TEST_F(SqlStandIn, PartitionRunnerSlotsAreInstalled) {
  ZFNBase base;
  zfnhost::fillZFNBase(&base);
  ASSERT_NE(base.AssignRunId, nullptr);
  std::string a, b, error;
  EXPECT_EQ(base.AssignRunId(a), 0);
  EXPECT_EQ(base.AssignRunId(b), 0);
  // Run ids must differ even when no run was started in between.
  EXPECT_NE(a, b);
  int partition = -1;
  // The id was assigned but no run was started with it, so there is no partition to report.
  EXPECT_NE(base.GetPartitionId(a.c_str(), partition, error), 0);
  EXPECT_FALSE(error.empty());
  zfnhost::TableRef out;
  out.adopt(InternalTable::create("OUT"));
  // Cleared before each call, so that the next check cannot match an older message.
  error.clear();
  EXPECT_NE(base.RunPartitionStep(a.c_str(), nullptr, 0, out.get(), error), 0);
  EXPECT_NE(error.find("does not exist"), std::string::npos);
  error.clear();
  EXPECT_NE(base.StartPartitionRun("ZFNKIB", "W", "S", "NONE", "S", "C", a.c_str(), nullptr, 0, out.get(), error), 0);
  EXPECT_NE(error.find("does not exist"), std::string::npos);
}

}  // namespace sql_stand_in_test
