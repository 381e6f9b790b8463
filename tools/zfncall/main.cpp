// zfncall: the command-line host. Loads a plug-in through its exported
// protocol, lists and describes its catalogue, and calls a catalogue function
// on tables read from CSV files.
//
// Exit codes: 0 success; 1 the function reported an error (message on
// stderr); 2 usage, library or input-file errors.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zfnhost/Csv.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/TableIO.h"
#include "zfnhost/TableLayout.h"

using namespace zfnhost;

namespace {

constexpr int kExitFunctionError = 1;
constexpr int kExitUsage = 2;

// An error that ends the program with exit code 2 and its message.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::unique_ptr<Plugin> loadPlugin(const std::string& lib) {
  try {
    return Plugin::load(lib);
  } catch (const LoadError& e) {
    throw UsageError(e.what());
  }
}

const CatalogueEntry& findEntry(const Plugin& p, const std::string& lib, const std::string& fn) {
  const CatalogueEntry* e = p.find(fn);
  if (!e)
    throw UsageError("unknown function " + fn + " in " + lib + " (zfncall list " + lib +
                     " shows the catalogue)");
  return *e;
}

// "NAME=VALUE" -> (NAME, VALUE).
std::pair<std::string, std::string> splitAssignment(const std::string& s, const char* option) {
  auto eq = s.find('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError(std::string(option) + " \"" + s + "\": expected NAME=VALUE");
  return {s.substr(0, eq), s.substr(eq + 1)};
}

std::string columnRowText(const ParamRow& r) {
  if (r.typeCode == ZFN_TYPE_COLUMN) {
    try {
      return r.text + " " + columnTypeName(explicitColumnType(r.valueType, r.sqlType, r.size));
    } catch (const LayoutError&) {
      return r.text + " (value type " + std::to_string(r.valueType) + ", SQL type " +
             std::to_string(r.sqlType) + ")";
    }
  }
  if (r.typeCode == ZFN_TYPE_DERIVED) return "derived \"" + r.text + "\"";
  return "pattern \"" + r.text + "\"";
}

int cmdList(const std::string& lib) {
  auto plugin = loadPlugin(lib);
  size_t width = 4;
  for (const auto& e : plugin->catalogue()) width = std::max(width, e.name.size());
  std::cout << std::left << std::setw(6) << "INDEX" << std::setw(static_cast<int>(width) + 2)
            << "NAME" << std::setw(4) << "IN" << "OUT\n";
  for (const auto& e : plugin->catalogue()) {
    std::cout << std::left << std::setw(6) << e.index << std::setw(static_cast<int>(width) + 2)
              << e.name << std::setw(4) << e.inputTableCount() << e.outputTableCount();
    size_t scalars = e.parameters.size() - e.inputTableCount() - e.outputTableCount();
    if (scalars) std::cout << "  (" << scalars << " scalars)";
    std::cout << "\n";
  }
  std::cout << plugin->catalogue().size() << " functions in " << lib << " (build "
            << plugin->buildVersion() << ")\n";
  return 0;
}

int cmdDescribe(const std::string& lib, const std::string& fn, bool raw) {
  auto plugin = loadPlugin(lib);
  const CatalogueEntry& e = findEntry(*plugin, lib, fn);
  std::cout << e.name << "  (index " << e.index << " of " << lib << ")\n";
  if (!e.functionTag.empty()) std::cout << "tag: " << e.functionTag << "\n";
  std::cout << "\nParameters:\n";
  size_t pos = 0;
  for (const auto& p : e.parameters) {
    ++pos;
    std::cout << "  " << pos << ". " << (p.input ? "IN  " : "OUT ") << p.name;
    if (!p.table) {
      std::cout << "  scalar (SQL type " << p.sqlType << ", length " << p.size << ")\n";
      continue;
    }
    std::cout << "  table\n";
    for (const auto& c : p.columns) std::cout << "       " << columnRowText(c) << "\n";
  }

  // Properties other than the documentation pairs.
  const std::string docPrefix = e.name + ".";
  std::vector<std::pair<std::string, std::string>> plain;
  std::map<std::string, std::string> doc;
  for (const auto& [k, v] : e.properties) {
    if (k.rfind("_MACRO_.", 0) == 0) continue;
    if (k.rfind(docPrefix, 0) == 0)
      doc[k.substr(docPrefix.size())] = v;
    else
      plain.emplace_back(k, v);
  }
  if (!plain.empty()) {
    std::cout << "\nProperties:\n";
    for (const auto& [k, v] : plain) std::cout << "  " << k << " = " << v << "\n";
  }
  static const char* general[] = {"displayName", "description", "functionGroup", "isTrainFunction",
                                  "prerequisite", "mappingFunction", "modelTable"};
  bool header = false;
  for (const char* g : general) {
    auto it = doc.find(std::string("general.") + g);
    if (it == doc.end() || it->second == "null" || it->second.empty()) continue;
    if (!header) std::cout << "\nDocumentation:\n";
    header = true;
    std::cout << "  " << g << ": " << it->second << "\n";
  }
  auto params = documentedParameters(e);
  if (!params.empty()) {
    std::cout << "\nDocumented parameters (table " << params.front().table << "):\n";
    for (const auto& d : params) {
      std::map<std::string, std::string> items(d.items.begin(), d.items.end());
      auto val = [&](const char* k) {
        auto it = items.find(k);
        return it == items.end() || it->second == "null" ? std::string() : it->second;
      };
      std::cout << "  " << d.name;
      if (!val("dataType").empty()) std::cout << "  " << val("dataType");
      std::cout << (val("optional") == "No" ? "  required" : "  optional");
      if (!val("validValues").empty()) std::cout << "  valid " << val("validValues");
      if (!val("defaultValue").empty()) std::cout << "  default " << val("defaultValue");
      if (!val("dependentAttributeName").empty())
        std::cout << "  if " << val("dependentAttributeName") << " in "
                  << val("dependentAttributeValue");
      std::cout << "\n";
      if (!val("description").empty()) std::cout << "      " << val("description") << "\n";
      if (!val("dependencyDescription").empty())
        std::cout << "      " << val("dependencyDescription") << "\n";
    }
  }
  if (raw) {
    std::cout << "\nAll property pairs (" << e.properties.size() << "):\n";
    for (const auto& [k, v] : e.properties) std::cout << "  " << k << " = " << v << "\n";
  } else if (!doc.empty()) {
    std::cout << "\n(" << e.properties.size()
              << " property pairs; --raw prints them all)\n";
  }
  return 0;
}

// Owns the tables made for a call until the cells take them.
struct TableGuard {
  std::vector<KoltCommonObjects::InternalTable*> tables;
  ~TableGuard() {
    for (auto* t : tables) releaseTable(t);
  }
};

int cmdCall(const std::string& lib, const std::string& fn, const std::vector<std::string>& ins,
            const std::vector<std::string>& outs, const std::vector<std::string>& layouts,
            const std::vector<std::string>& scalars) {
  auto plugin = loadPlugin(lib);
  const CatalogueEntry& e = findEntry(*plugin, lib, fn);

  auto tableNames = [&](bool input) {
    std::string s;
    for (const auto& p : e.parameters)
      if (p.table && p.input == input) s += (s.empty() ? "" : ", ") + p.name;
    return s.empty() ? std::string("none") : s;
  };
  auto collect = [&](const std::vector<std::string>& list, const char* option, bool wantTable,
                     int wantInput /* 1 in, 0 out, -1 any */) {
    std::map<std::string, std::string> m;
    for (const auto& s : list) {
      auto [name, value] = splitAssignment(s, option);
      int idx = e.findParameter(name);
      bool ok = idx >= 0 && e.parameters[idx].table == wantTable &&
                (wantInput < 0 || e.parameters[idx].input == (wantInput == 1));
      if (!ok) {
        std::string what = wantTable ? (wantInput == 1   ? "input table"
                                        : wantInput == 0 ? "output table"
                                                         : "table")
                                     : "scalar parameter";
        std::string known = wantTable ? (wantInput == 1   ? tableNames(true)
                                         : wantInput == 0 ? tableNames(false)
                                                          : tableNames(true) + ", " + tableNames(false))
                                      : std::string("see zfncall describe");
        throw UsageError(std::string(option) + " " + name + ": " + fn + " has no " + what +
                         " of that name (" + known + ")");
      }
      if (!m.emplace(name, value).second)
        throw UsageError(std::string(option) + " " + name + " is given twice");
    }
    return m;
  };
  auto inFiles = collect(ins, "--in", true, 1);
  auto outFiles = collect(outs, "--out", true, 0);
  auto layoutTexts = collect(layouts, "--layout", true, -1);
  auto scalarValues = collect(scalars, "--scalar", false, 1);

  size_t inputs = e.inputTableCount();
  if (inFiles.size() != inputs) {
    std::string missing;
    for (const auto& p : e.parameters)
      if (p.table && p.input && !inFiles.count(p.name)) missing += (missing.empty() ? "" : ", ") + p.name;
    throw UsageError(fn + " takes " + std::to_string(inputs) + " input tables (" + tableNames(true) +
                     "), " + std::to_string(inFiles.size()) + " given; missing --in for " + missing);
  }
  for (const auto& p : e.parameters)
    if (!p.table && !scalarValues.count(p.name))
      throw UsageError(fn + " needs --scalar " + p.name + "=VALUE");

  std::map<std::string, Layout> userLayouts;
  for (const auto& [name, text] : layoutTexts) {
    try {
      userLayouts[name] = parseLayoutText(text);
    } catch (const LayoutError& x) {
      throw UsageError("--layout " + name + ": " + x.what());
    }
  }

  // Input tables.
  TableGuard guard;
  std::map<std::string, KoltCommonObjects::InternalTable*> made;
  std::map<std::string, Layout> inputLayouts;
  for (const auto& p : e.parameters) {
    if (!p.table || !p.input) continue;
    const std::string& file = inFiles[p.name];
    try {
      CsvData csv = readCsvFile(file);
      Layout layout;
      auto ul = userLayouts.find(p.name);
      if (ul != userLayouts.end()) {
        layout = ul->second;
        checkCsvAgainst(csv, layout, file);
      } else {
        layout = csvLayout(csv, &p, file);
      }
      auto* t = tableFromCsv(p.name, csv, layout, file);
      guard.tables.push_back(t);
      made[p.name] = t;
      inputLayouts[p.name] = layout;
    } catch (const CsvError& x) {
      throw UsageError(std::string("input table ") + p.name + ": " + x.what());
    }
  }
  // Output tables.
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (!p.table || p.input) continue;
    Layout layout;
    auto ul = userLayouts.find(p.name);
    if (ul != userLayouts.end()) {
      layout = ul->second;
    } else {
      try {
        layout = deriveOutputLayout(e, i, inputLayouts);
      } catch (const LayoutError& x) {
        throw UsageError(std::string(x.what()) + "; declare it with --layout " + p.name +
                         "=\"COL TYPE, ...\"");
      }
    }
    auto* t = createTable(p.name, layout);
    guard.tables.push_back(t);
    made[p.name] = t;
  }

  // The cells, in parameter order; each takes over the guard's reference.
  CallArgs args;
  std::vector<size_t> outputCells;
  for (const auto& p : e.parameters) {
    if (p.table) {
      auto* t = made[p.name];
      guard.tables.erase(std::find(guard.tables.begin(), guard.tables.end(), t));
      size_t k = args.addTable(t);
      if (!p.input) outputCells.push_back(k);
    } else if (p.sqlType == ZFN_SQL_INT) {
      int32_t v = 0;
      if (!parseInt32(scalarValues[p.name], v))
        throw UsageError("--scalar " + p.name + ": \"" + scalarValues[p.name] +
                         "\" is not an integer");
      args.addInt(v);
    } else {
      args.addText(scalarValues[p.name]);
    }
  }

  CallOutcome r = plugin->call(fn, args);
  if (r.status == CallOutcome::Status::NotFound || r.status == CallOutcome::Status::NoWrapper)
    throw UsageError(r.message);
  if (!r.ok()) {
    std::cerr << "zfncall: " << fn << " failed: " << r.message << "\n";
    return kExitFunctionError;
  }

  // Outputs: to their files, else to standard output.
  size_t o = 0;
  for (const auto& p : e.parameters) {
    if (!p.table || p.input) continue;
    auto* t = args.table(outputCells[o++]);
    auto f = outFiles.find(p.name);
    if (f != outFiles.end()) {
      std::ofstream out(f->second, std::ios::binary | std::ios::trunc);
      if (!out) throw UsageError("cannot write " + f->second);
      writeTableCsv(out, t);
      out.close();
      if (!out) throw UsageError("cannot write " + f->second);
    } else {
      std::cout << "# " << p.name << "\n";
      writeTableCsv(std::cout, t);
      std::cout << "\n";
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zfncall: loads a plug-in of the function framework, lists and describes its "
               "catalogue, and calls a function on CSV tables.\n"
               "Exit codes: 0 success, 1 the function reported an error, 2 usage or input errors."};
  app.require_subcommand(1);

  std::string lib, fn;
  bool raw = false;
  std::vector<std::string> ins, outs, layouts, scalars;

  auto* list = app.add_subcommand("list", "List the catalogue: index, name, input and output tables");
  list->add_option("LIB", lib, "Path of the plug-in library")->required();

  auto* describe = app.add_subcommand(
      "describe", "Describe one function: its tables with their columns, properties and "
                  "documented parameters");
  describe->add_option("LIB", lib, "Path of the plug-in library")->required();
  describe->add_option("FUNCTION", fn, "Catalogue name of the function")->required();
  describe->add_flag("--raw", raw, "Also print every property pair verbatim");

  auto* call = app.add_subcommand(
      "call",
      "Call a function. Input tables come from CSV files: the first row is the header, a column "
      "may be typed as NAME:INTEGER, NAME:DOUBLE or NAME:VARCHAR (else the type is inferred from "
      "its cells and the catalogue's column types), an empty cell is NULL, \"\" is the empty "
      "text. Output tables get the layout their catalogue rows give (derived from the inputs) "
      "unless --layout declares one; each is written as CSV with typed headers to its --out "
      "file, or printed.");
  call->add_option("LIB", lib, "Path of the plug-in library")->required();
  call->add_option("FUNCTION", fn, "Catalogue name of the function")->required();
  call->add_option("--in", ins, "Input table: NAME=file.csv (NAME as in the catalogue)");
  call->add_option("--out", outs, "Output table: NAME=file.csv (else printed)");
  call->add_option("--layout", layouts,
                   "Layout of a table: NAME=\"COL TYPE, ...\" (INTEGER, DOUBLE, VARCHAR(n), "
                   "BIGINT, TIMESTAMP)");
  call->add_option("--scalar", scalars, "Scalar parameter: NAME=VALUE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }

  try {
    if (list->parsed()) return cmdList(lib);
    if (describe->parsed()) return cmdDescribe(lib, fn, raw);
    if (call->parsed()) return cmdCall(lib, fn, ins, outs, layouts, scalars);
  } catch (const UsageError& e) {
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  }
  return kExitUsage;
}
