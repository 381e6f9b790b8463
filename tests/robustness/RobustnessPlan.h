// What the sweep knows of one catalogue entry, read from its signature alone:
// the role of every parameter (data, parameter or model table, output table,
// column, scalar), a well-formed baseline layout for each table, and the
// entry's documented integer parameters. Nothing here names an entry: a new
// entry is planned the day it is in the catalogue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zfnhost/Catalogue.h"
#include "zfnhost/TableLayout.h"

namespace robustness {

enum class Role {
  DataTable,       // an input table of data
  ParameterTable,  // the input table holding the documented parameters
  ModelTable,      // an input table holding a model text (its name says MODEL)
  OutputTable,
  Column,  // a single input column (business functions)
  IntScalar,
  TextScalar,
};

struct ParamPlan {
  Role role = Role::DataTable;
  const zfnhost::Parameter* param = nullptr;
  // Tables: the baseline layout; columns: the one column.
  zfnhost::Layout layout;
  // Tables: the kinds allowed at each baseline column ("I", "D", "S", ...).
  std::vector<std::vector<std::string>> kinds;
  // Input tables: one more column still fits the pattern.
  bool growable = false;
  bool isInput() const { return role != Role::OutputTable && role != Role::IntScalar && role != Role::TextScalar; }
  bool isTable() const {
    return role == Role::DataTable || role == Role::ParameterTable || role == Role::ModelTable ||
           role == Role::OutputTable;
  }
};

// A parameter the documentation says a call must give, with a value taken
// from its valid values (the first of a set, a point inside a range) or its
// default; the baseline calls carry these rows.
struct RequiredParameter {
  enum class Type { Integer, Double, Text } type = Type::Integer;
  std::string name;
  std::int32_t intValue = 0;
  double doubleValue = 0;
  std::string text;
};

struct EntryPlan {
  const zfnhost::CatalogueEntry* entry = nullptr;
  std::vector<ParamPlan> params;  // in call order, one per catalogue parameter
  // Index into params of the parameter table, or npos.
  std::size_t parameterTable = static_cast<std::size_t>(-1);
  // Documented parameters by type, names as the documentation gives them
  // (names that cannot be a parameter row, like "[name of target value]",
  // are left out).
  std::vector<std::string> intParameters;
  std::vector<std::string> doubleParameters;
  std::vector<std::string> textParameters;
  std::vector<RequiredParameter> requiredParameters;
  // From the documentation: the entries that read this entry's models
  // ("mappingFunction") and the indexes into params of the outputs that hold
  // them ("modelTable" names matched to output tables).
  std::vector<std::string> scorers;
  std::vector<std::size_t> modelOutputs;
  bool readsModel() const;
  // Indexes into params of the model tables.
  std::vector<std::size_t> modelInputs() const;
  bool hasParameterTable() const { return parameterTable != static_cast<std::size_t>(-1); }
};

// The plan of an entry. Never throws for an odd signature: a table whose
// rows give no layout gets one text column.
EntryPlan planEntry(const zfnhost::CatalogueEntry& e);

// The entries a documentation name of a model reader stands for: the entry
// of that name, else those whose name extends it ("CLUSTERASSIGN" for
// CLUSTERASSIGNMENT, "CLUSTERASSIGN_ANY" for CLUSTERASSIGNMENT_ANY).
std::vector<std::string> resolveScorers(const std::vector<std::string>& docNames,
                                        const std::vector<zfnhost::CatalogueEntry>& catalogue);

// A value inside "validValues" ("{1,2,3}", "[0,1)", "(0,+INF)", ...) or else
// `defaultValue`; false when neither gives one.
bool requiredValue(const std::string& validValues, const std::string& defaultValue, RequiredParameter& p);

// The output layouts for these input layouts (by table name): an output
// whose rows name an input group takes its columns, any other its smallest
// layout.
void deriveOutputs(EntryPlan& plan, const std::map<std::string, zfnhost::Layout>& inputs);

// Baseline layout of a table parameter with `extra` more columns in its
// repeated group (when it has one).
zfnhost::Layout baselineLayout(const zfnhost::Parameter& table, std::size_t extra,
                               std::vector<std::vector<std::string>>* kinds = nullptr);

}  // namespace robustness
