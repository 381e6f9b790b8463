// The built plug-in through the host's loader: the catalogue as the host
// reads it, and the wrappers' count check, execution counting and exception
// path with real host tables.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "KoltCommonObjects/InternalTable.h"
#include "ZFN/ZFNException.h"
#include "zfnhost/PluginLoader.h"

namespace wrapper_loader_test {

using KoltCommonObjects::InternalTable;

namespace {

zfnhost::Plugin& plugin() {
  static std::unique_ptr<zfnhost::Plugin> p = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  return *p;
}

// Tables for the cells, with one extra reference held by the test so that
// counts stay observable after the cells let go.
struct Tables {
  std::vector<InternalTable*> held;
  InternalTable* make(const std::string& name) {
    InternalTable* t = InternalTable::create(name);  // the test's reference
    held.push_back(t);
    t->addReference();  // handed to the cell
    return t;
  }
  std::vector<int> counts() const {
    std::vector<int> out;
    for (InternalTable* t : held) out.push_back(t->getReferenceCount());
    return out;
  }
  ~Tables() {
    for (InternalTable* t : held) t->releaseImp();
  }
};

// Calls the wrapper directly so that its exception reaches the test as is.
// Returns the wrapper's result, or -1 when it threw the framework's exception.
int callRaw(const std::string& name, zfnhost::CallArgs& args, std::string* message) {
  ZFNWrapperFn fn = plugin().wrapper(name);
  EXPECT_NE(fn, nullptr) << name;
  try {
    return fn(plugin().area(), args.argv(), static_cast<int32_t>(args.size()));
  } catch (const tulm::ZFNTech::ZFNBaseException2& e) {
    *message = e.what();
    return -1;
  }
}

}  // namespace

TEST(WrapperLoader, LoadsWithTheWholeCatalogue) {
  const auto& cat = plugin().catalogue();
  ASSERT_EQ(cat.size(), 381u);
  EXPECT_EQ(cat.front().name, "ABC");
  EXPECT_EQ(cat.back().name, "LOGISTIC_REGRESSION_WORKER");
  EXPECT_EQ(plugin().buildVersion(), "2000451575639312");
  EXPECT_EQ(plugin().pluginType(), 1);
  size_t rows = 0;
  for (const auto& e : cat) {
    rows += e.rows.size();
    EXPECT_EQ(e.properties.size(), e.propertyCount);
    EXPECT_NE(plugin().wrapper(e.name), nullptr) << e.name;
  }
  EXPECT_EQ(rows, 4442u);
  ASSERT_NE(plugin().find("DOUBLESMOOTH"), nullptr);
  EXPECT_EQ(plugin().find("doublesmooth"), nullptr);
}

TEST(WrapperLoader, WrongCountIsRefusedAndCountedOnce) {
  Tables t;
  for (int extra : {-1, +1}) {
    zfnhost::CallArgs args;
    args.addTable(t.make("DATA"));
    args.addTable(t.make("PARAMETERS"));
    args.addTable(t.make("RESULT"));
    if (extra > 0) args.addTable(t.make("EXTRA"));
    std::vector<InternalTable*> before;
    for (size_t k = 0; k < args.size(); ++k) before.push_back(args.table(k));
    const auto counts = t.counts();
    const uint64_t calls = plugin().executionCount("ABC");
    // One below: the wrapper sees a count of 2 over the same cells.
    ZFNWrapperFn fn = plugin().wrapper("ABC");
    const int32_t count = extra < 0 ? 2 : 4;
    EXPECT_EQ(fn(plugin().area(), args.argv(), count), 1);
    EXPECT_EQ(plugin().executionCount("ABC"), calls + 1);
    for (size_t k = 0; k < args.size(); ++k) EXPECT_EQ(args.table(k), before[k]);
    EXPECT_EQ(t.counts(), counts);
  }
}

TEST(WrapperLoader, ExceptionPassesWithReferencesRestored) {
  Tables t;
  zfnhost::CallArgs args;
  args.addTable(t.make("DATA"));
  args.addTable(t.make("PARAMETERS"));
  args.addTable(t.make("RESULT"));
  const auto counts = t.counts();
  const uint64_t calls = plugin().executionCount("ABC");
  std::string message;
  // Empty tables without columns: whatever the entry's state of
  // implementation, the call fails with the library's exception.
  EXPECT_EQ(callRaw("ABC", args, &message), -1);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(plugin().executionCount("ABC"), calls + 1);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(args.table(k), t.held[k]);
  EXPECT_EQ(t.counts(), counts);
}

TEST(WrapperLoader, ScaleOutTakesEightArguments) {
  Tables t;
  zfnhost::CallArgs args;
  for (const char* s : {"S", "PARTITIONS", "S", "DATA", "S", "PARAMS"}) args.addText(s);
  args.addTable(t.make("RESULT"));
  args.addTable(t.make("STATISTIC"));
  const auto counts = t.counts();
  std::string message;
  ZFNWrapperFn fn = plugin().wrapper("LOGISTIC_REGRESSION_SCALEOUT");
  EXPECT_EQ(fn(plugin().area(), args.argv(), 6), 1);
  EXPECT_EQ(fn(plugin().area(), args.argv(), 2), 1);
  const int rc = callRaw("LOGISTIC_REGRESSION_SCALEOUT", args, &message);
  if (rc == -1) {
    // Not built, or the named tables do not exist: cells as they were.
    EXPECT_EQ(args.table(6), t.held[0]);
    EXPECT_EQ(args.table(7), t.held[1]);
    EXPECT_EQ(t.counts(), counts);
  } else {
    EXPECT_EQ(rc, 0);
    EXPECT_NE(args.table(6), nullptr);
    EXPECT_NE(args.table(7), nullptr);
  }
  EXPECT_EQ(plugin().executionCount("LOGISTIC_REGRESSION_SCALEOUT"), 3u);
}

TEST(WrapperLoader, AlgorithmInterfaceTakesSixOutputs) {
  Tables t;
  zfnhost::CallArgs args;
  for (const char* n : {"category", "function", "tableType", "funTableType", "argsRow", "tableColumn"})
    args.addTable(t.make(n));
  EXPECT_EQ(plugin().wrapper("ALGORITHMINTERFACE")(plugin().area(), args.argv(), 7), 1);
  const auto counts = t.counts();
  std::string message;
  const int rc = callRaw("ALGORITHMINTERFACE", args, &message);
  if (rc == -1) {
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(args.table(k), t.held[k]);
    EXPECT_EQ(t.counts(), counts);
  } else {
    EXPECT_EQ(rc, 0);
    for (size_t k = 0; k < 6; ++k) EXPECT_NE(args.table(k), nullptr) << k;
  }
}

}  // namespace wrapper_loader_test
