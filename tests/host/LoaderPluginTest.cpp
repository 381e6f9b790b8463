// The plug-in loader through dlopen and the exported protocol, on the test
// plug-in: catalogue, lookup, and the ownership of cells across a call.
#include <gtest/gtest.h>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "ZFN/ZFNBase.h"
#include "qtk/string.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/TableIO.h"

namespace loader_plugin_test {

using namespace zfnhost;
using KoltCommonObjects::InternalTable;

namespace {

// A table from CSV text (one reference for the caller).
InternalTable* csvTable(const char* name, const char* text, const Parameter* param = nullptr) {
  return readCsvTable(name, *CsvText::fromString(text, name), param);
}

// Column `index` of a CSV text as a column of `type` (one reference for the
// caller).
KoltCommonObjects::ColumnBase* csvColumn(const char* text, size_t index, const char* name, ColumnType type) {
  auto csv = CsvText::fromString(text, "xy");
  std::vector<CsvColumnPlan> plans(csvHeader(*csv).size());
  for (auto& p : plans) p.mode = CsvColumnPlan::Mode::Skip;
  plans[index] = {CsvColumnPlan::Mode::Fixed, name, type, {}};
  return readCsvColumns(*csv, plans)[index];
}

std::string cellText(const InternalTable* t, size_t col, uint64_t row) {
  std::string s;
  if (!t->getColumn(col)->get(row, s)) return "NULL";
  return s;
}

class LoaderPlugin : public ::testing::Test {
protected:
  void SetUp() override { plugin = Plugin::load(ZFN_TEST_PLUGIN); }
  std::unique_ptr<Plugin> plugin;
};

}  // namespace

TEST_F(LoaderPlugin, ReadsIdentityAndCatalogue) {
  EXPECT_EQ(plugin->buildVersion(), "test-plugin-1");
  EXPECT_EQ(plugin->pluginType(), 1);
  ASSERT_NE(plugin->zfnBase(), nullptr);
  EXPECT_NE(plugin->zfnBase()->m_zfnStateServices, nullptr);  // filled by the host
  const auto& cat = plugin->catalogue();
  ASSERT_EQ(cat.size(), 3u);
  EXPECT_EQ(cat[0].name, "ROW_SUMS");
  EXPECT_EQ(cat[2].index, 3);
  EXPECT_EQ(cat[0].paramRowCount, 8);
  EXPECT_EQ(cat[0].inputTableCount(), 2u);
  EXPECT_EQ(cat[0].outputTableCount(), 1u);
  EXPECT_EQ(cat[0].parameters[2].columns[1].text, "SUM");
  EXPECT_EQ(cat[2].columnCount(), 2u);
  EXPECT_EQ(cat[2].scalarCount(), 1u);
  EXPECT_EQ(cat[2].parameters[0].name, "VALUE/X");
  EXPECT_EQ(cat[0].properties.front(),
            std::make_pair(std::string("PARALLEL_BY_PARTITION_ENABLED_INTAB1"), std::string("DATA")));
  EXPECT_TRUE(cat[2].properties.empty());

  EXPECT_EQ(plugin->find("DIVIDE"), &cat[2]);
  EXPECT_EQ(plugin->find("divide"), nullptr);  // names compare exactly
  EXPECT_EQ(plugin->find("NO_SUCH"), nullptr);
  CallArgs args;
  CallOutcome r = plugin->call("NO_SUCH", args);
  EXPECT_EQ(r.status, CallOutcome::Status::NotFound);
  EXPECT_EQ(plugin->executionCount("NO_SUCH"), 0u);
}

TEST(LoaderLoad, RefusesWhatIsNotAPlugin) {
  try {
    Plugin::load("/nonexistent/libnothing.so");
    FAIL();
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot load /nonexistent/libnothing.so"), std::string::npos);
  }
  try {
    Plugin::load("libm.so.6");  // a library without the protocol's exports
    FAIL();
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("export CreateZFNClassFactory is missing"), std::string::npos) << e.what();
  }
}

TEST_F(LoaderPlugin, CountMismatchIsRefusedAndCountedOnce) {
  InternalTable* data = csvTable("DATA", "ID,A\n1,2\n");
  InternalTable* out = csvTable("RESULT", "ID,SUM\n");
  data->addReference();  // ours, to watch the counts
  out->addReference();
  for (int extra : {-1, +1}) {
    CallArgs args;
    args.addTable(data);
    data->addReference();
    args.addTable(out);
    out->addReference();
    if (extra > 0) {  // four cells against three parameters
      args.addTable(nullptr);
      args.addTable(nullptr);
    }
    const uint64_t before = plugin->executionCount("ROW_SUMS");
    CallOutcome r = plugin->call("ROW_SUMS", args);
    EXPECT_EQ(r.status, CallOutcome::Status::Refused);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(plugin->executionCount("ROW_SUMS"), before + 1);
    EXPECT_EQ(args.table(0), data);
    EXPECT_EQ(args.table(1), out);
    EXPECT_EQ(data->getReferenceCount(), 3);  // ours, the first owner's, the cell's
    EXPECT_EQ(out->getReferenceCount(), 3);
  }
  EXPECT_EQ(data->getReferenceCount(), 2);
  data->release();
  data->release();
  out->release();
  out->release();
}

TEST_F(LoaderPlugin, OutputFilledInPlaceKeepsItsReference) {
  CallArgs args;
  InternalTable* data = csvTable("DATA", "ID,A,B\nx,1,2.5\ny,,\nz,3,0.1\n");
  InternalTable* params = csvTable("PARAMETERS", "NAME,I,D,S\nSCALE,,2,\n", &plugin->find("ROW_SUMS")->parameters[1]);
  InternalTable* out = createTable("RESULT", {{"ID", {kCodeString, 0, 0}}, {"SUM", {kCodeDouble, 0, 0}}});
  args.addTable(data);
  args.addTable(params);
  args.addTable(out);
  out->addReference();
  data->addReference();
  CallOutcome r = plugin->call("ROW_SUMS", args);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(plugin->executionCount("ROW_SUMS"), 1u);
  EXPECT_EQ(args.table(2), out);
  EXPECT_EQ(out->getReferenceCount(), 2);
  EXPECT_EQ(data->getReferenceCount(), 2);
  ASSERT_EQ(out->size(), 3u);
  double sum = 0;
  ASSERT_TRUE(out->getColumn(1)->get(0, sum));
  EXPECT_DOUBLE_EQ(sum, 7.0);
  EXPECT_EQ(cellText(out, 1, 1), "NULL");  // all values NULL
  EXPECT_EQ(cellText(out, 0, 2), "z");
  out->release();
  data->release();
}

TEST_F(LoaderPlugin, NewOutputTableReplacesTheOldOne) {
  CallArgs args;
  InternalTable* data = csvTable("DATA", "ID,A\n1,1.5\n2,\n");
  InternalTable* params = csvTable("PARAMETERS", "NAME:VARCHAR,I:INTEGER,D:DOUBLE,S:VARCHAR\nFACTOR,,3,\n");
  InternalTable* old = createTable("RESULT", {});
  args.addTable(data);
  args.addTable(params);
  args.addTable(old);
  old->addReference();
  CallOutcome r = plugin->call("SCALED_COPY", args);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(old->getReferenceCount(), 1);  // lost the cell's reference, ours remains
  InternalTable* fresh = args.table(2);
  ASSERT_NE(fresh, old);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->getReferenceCount(), 1);  // the cell's
  EXPECT_EQ(tableLayout(fresh).size(), 2u);
  EXPECT_EQ(std::string(fresh->getColumn(1)->getName()), "SCALED_A");
  double v = 0;
  ASSERT_TRUE(fresh->getColumn(1)->get(0, v));
  EXPECT_DOUBLE_EQ(v, 4.5);
  EXPECT_EQ(cellText(fresh, 1, 1), "NULL");
  old->release();
}

TEST_F(LoaderPlugin, ColumnsAndIntegerCells) {
  const char* csv = "X,Y\n1,2\n3,\n";
  auto* x = csvColumn(csv, 0, "X", {kCodeDouble, 0, 0});
  auto* y = csvColumn(csv, 1, "Y", {kCodeDouble, 0, 0});
  x->addReference();
  CallArgs args;
  args.addColumn(x);
  args.addColumn(y);
  args.addInt(10);
  args.addTable(nullptr);  // an output cell without a table
  CallOutcome r = plugin->call("DIVIDE", args);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(x->getReferenceCount(), 2);
  InternalTable* out = args.table(3);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->getReferenceCount(), 1);
  EXPECT_EQ(cellText(out, 0, 0), "10.5");
  EXPECT_EQ(cellText(out, 0, 1), "NULL");
  x->release();
}

TEST_F(LoaderPlugin, ExceptionLeavesEveryCellAndReferenceAsItWas) {
  const char* csv = "X,Y\n1,2\n3,0\n";
  auto* x = csvColumn(csv, 0, "X", {kCodeDouble, 0, 0});
  auto* y = csvColumn(csv, 1, "Y", {kCodeDouble, 0, 0});
  InternalTable* out = createTable("RESULT", {{"QUOTIENT", {kCodeDouble, 0, 0}}});
  CallArgs args;
  args.addColumn(x);
  args.addColumn(y);
  args.addInt(0);
  args.addTable(out);
  x->addReference();
  out->addReference();
  CallOutcome r = plugin->call("DIVIDE", args);
  EXPECT_EQ(r.status, CallOutcome::Status::Failed);
  EXPECT_EQ(r.kind, "framework");
  EXPECT_EQ(r.message, "division by zero in row 2");
  EXPECT_EQ(args.table(3), out);
  EXPECT_EQ(x->getReferenceCount(), 2);
  EXPECT_EQ(y->getReferenceCount(), 1);
  EXPECT_EQ(out->getReferenceCount(), 2);
  EXPECT_EQ(out->size(), 0u);
  x->release();
  out->release();
}

TEST_F(LoaderPlugin, EveryKindOfExceptionBecomesAFailedCall) {
  struct Case {
    int offset;
    const char* kind;
    const char* message;
  } cases[] = {{-1, "qtk", "offset -1 refused"},
               {-2, "std", "offset -2 refused"},
               {-3, "unknown", "the function raised an exception of an unknown type"}};
  const char* csv = "X,Y\n1,2\n";
  for (const auto& c : cases) {
    CallArgs args;
    args.addColumn(csvColumn(csv, 0, "X", {kCodeDouble, 0, 0}));
    args.addColumn(csvColumn(csv, 1, "Y", {kCodeDouble, 0, 0}));
    args.addInt(c.offset);
    args.addTable(nullptr);
    CallOutcome r = plugin->call("DIVIDE", args);
    EXPECT_EQ(r.status, CallOutcome::Status::Failed);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(args.table(3), nullptr);
  }
}

TEST(LoaderCells, ArgumentArrayPointsAtTheCells) {
  CallArgs args;
  args.addInt(7);
  args.addIntOut(3);
  args.addText("schema");
  void** argv = args.argv();
  EXPECT_EQ(*static_cast<int*>(argv[0]), 7);
  int* slot = *static_cast<int**>(argv[1]);  // the cell holds a pointer to the host's slot
  *slot = 11;
  EXPECT_EQ(args.intValue(1), 11);
  EXPECT_EQ(**static_cast<qtk::string**>(argv[2]), std::string("schema"));
}

TEST_F(LoaderPlugin, TwoLoadsOfOneLibraryCountApart) {
  auto second = Plugin::load(ZFN_TEST_PLUGIN);
  EXPECT_NE(second->area(), plugin->area());
  CallArgs args;
  second->call("DIVIDE", args);
  EXPECT_EQ(second->executionCount("DIVIDE"), 1u);
  EXPECT_EQ(plugin->executionCount("DIVIDE"), 0u);
  second.reset();  // the first one keeps counting
  plugin->call("DIVIDE", args);
  EXPECT_EQ(plugin->executionCount("DIVIDE"), 1u);
}

TEST_F(LoaderPlugin, CallbackCanBeSwitchedOff) {
  plugin->setExecutionCountCallback(nullptr);
  CallArgs args;
  EXPECT_EQ(plugin->call("DIVIDE", args).status, CallOutcome::Status::Refused);
  EXPECT_EQ(plugin->executionCount("DIVIDE"), 0u);
  plugin->restoreExecutionCounting();
  EXPECT_EQ(plugin->call("DIVIDE", args).status, CallOutcome::Status::Refused);
  EXPECT_EQ(plugin->executionCount("DIVIDE"), 1u);
}

// A handle kept by a static object made before the first load is released
// at exit, after every function-local static of the host layer made by that
// load: it still unregisters without touching freed memory (the sanitizers
// check the exit of this suite's process).
std::unique_ptr<Plugin> g_keptUntilExit;

TEST(LoaderStaticHandle, OutlivesTheHostsRegistries) {
  g_keptUntilExit = Plugin::load(ZFN_TEST_PLUGIN);
  ASSERT_NE(g_keptUntilExit->zfnBase(), nullptr);
}

}  // namespace loader_plugin_test
