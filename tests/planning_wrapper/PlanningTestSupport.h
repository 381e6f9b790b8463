// Shared set-up of the planning wrapper tests: the plug-in loaded through the
// real loader, the stand-in kernels' directory, the planning fixture (owner
// schema PLANDATA, user APPUSER allowed to act as it) and calls of catalogue
// entries with tables made from the catalogue's layouts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "norq/Connection.h"
#include "zfnhost/PlanningFixture.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/TableIO.h"

namespace planning_test_support {

inline constexpr const char* kOwner = "PLANDATA";
inline constexpr const char* kUser = "APPUSER";
inline constexpr const char* kSchema = "APPSCHEMA";

// Host column type of a catalogue column row.
inline zfnhost::ColumnType columnTypeOf(const zfnhost::ParamRow& r) {
  return zfnhost::explicitColumnType(r.valueType, r.sqlType, r.size);
}

// A new table with the parameter's columns and `rows` rows; text columns get
// "V<row>", integer columns the row number, other columns stay NULL.
inline KoltCommonObjects::InternalTable* tableFor(const zfnhost::Parameter& p, uint64_t rows) {
  zfnhost::Layout layout;
  for (const auto& c : p.columns) layout.push_back({c.text, columnTypeOf(c)});
  KoltCommonObjects::InternalTable* t = zfnhost::createTable(p.name, layout);
  for (size_t c = 0; c < t->getColumnCount(); ++c) {
    KoltCommonObjects::ColumnBase* col = t->getColumn(c);
    col->resize(rows);
    for (uint64_t r = 0; r < rows; ++r) {
      if (layout[c].type.code == zfnhost::kCodeString)
        col->set(r, "V" + std::to_string(r));
      else if (layout[c].type.code == zfnhost::kCodeInt)
        col->set(r, static_cast<int32_t>(r));
    }
  }
  return t;
}

// One call of an entry: the cells in parameter order.
struct Call {
  zfnhost::CallArgs args;
  std::map<std::string, size_t> cell;  // parameter name -> cell
  zfnhost::CallOutcome outcome;
  KoltCommonObjects::InternalTable* table(const std::string& name) const { return args.table(cell.at(name)); }
  int32_t scalar(const std::string& name) const { return args.intValue(cell.at(name)); }
};

class PlanningTest : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("ZFN_STANDIN_KERNEL", "", 1);
    zfnhost::test::setKernelDirectory(ZFN_KERNEL_PATH);
    zfnhost::test::setPlanningOwnerSchemas({kOwner});
    zfnhost::test::clearPlanningGrants();
    zfnhost::test::grantPlanningOwner(kUser, kOwner);
    zfnhost::test::clearPlanningStatementLog();
    plugin = zfnhost::Plugin::load(ZFNZAMOXI_LIBRARY_PATH);
    connection = &zfnhost::test::usePlanningConnection(nextConnectionId++, kSchema, kUser);
  }
  void TearDown() override {
    plugin.reset();
    zfnhost::test::dropPlanningConnection();
    zfnhost::test::setPlanningOwnerSchemas({});
  }

  const zfnhost::CatalogueEntry& entry(const std::string& name) const { return *plugin->find(name); }

  // Calls `name` with fresh tables (IS_ tables with one row, other inputs
  // with `rows` rows) unless `given` names a table; `ints` gives scalar
  // inputs. The call takes over the references of the given tables.
  std::unique_ptr<Call> call(const std::string& name,
                             std::map<std::string, KoltCommonObjects::InternalTable*> given = {}, uint64_t rows = 2,
                             int32_t scalarIn = 1) {
    auto c = std::make_unique<Call>();
    for (const auto& p : entry(name).parameters) {
      if (p.table) {
        auto it = given.find(p.name);
        KoltCommonObjects::InternalTable* t = nullptr;
        if (it != given.end())
          t = it->second;
        else if (!p.input)
          t = tableFor(p, 0);
        else
          t = tableFor(p, p.name.rfind("IS_", 0) == 0 ? 1 : (p.name.rfind("ET_", 0) == 0 ? 0 : rows));
        c->cell[p.name] = c->args.addTable(t);
      } else if (!p.input) {
        c->cell[p.name.substr(0, p.name.find('/'))] = c->args.addIntOut(-1);
      } else {
        c->cell[p.name] = c->args.addInt(scalarIn);
      }
    }
    c->outcome = plugin->call(name, c->args);
    return c;
  }

  // The connection's schema and user are back to the caller's.
  void expectRestored() const {
    EXPECT_EQ(connection->getSchemaName(), kSchema);
    EXPECT_EQ(connection->getUserName(), kUser);
  }

  std::unique_ptr<zfnhost::Plugin> plugin;
  norq::Connection* connection = nullptr;
  static inline int32_t nextConnectionId = 100;
};

}  // namespace planning_test_support
