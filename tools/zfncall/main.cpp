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

#include "qtk/exception.h"
#include "zfnhost/Csv.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/SqlRegistry.h"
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
    size_t cols = e.columnCount(), scalars = e.scalarCount();
    if (cols || scalars) {
      std::cout << "  (";
      if (cols) std::cout << cols << (cols == 1 ? " column" : " columns");
      if (cols && scalars) std::cout << ", ";
      if (scalars) std::cout << scalars << (scalars == 1 ? " scalar" : " scalars");
      std::cout << ")";
    }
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
    if (p.column) {
      std::cout << "  column ";
      try {
        std::cout << columnTypeName(explicitColumnType(p.valueType, p.sqlType, p.size)) << "\n";
      } catch (const LayoutError&) {
        std::cout << "(value type " << p.valueType << ", SQL type " << p.sqlType << ")\n";
      }
      continue;
    }
    if (!p.table) {
      std::cout << "  scalar (" << (p.sqlType == ZFN_SQL_INT ? "integer" : "text");
      if (p.size) std::cout << ", length " << p.size;
      std::cout << ")\n";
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

// Owns the tables and columns made for a call until the cells take them.
struct ObjectGuard {
  std::vector<KoltCommonObjects::InternalTable*> tables;
  std::vector<KoltCommonObjects::ColumnBase*> columns;
  KoltCommonObjects::InternalTable* take(KoltCommonObjects::InternalTable* t) {
    tables.erase(std::find(tables.begin(), tables.end(), t));
    return t;
  }
  KoltCommonObjects::ColumnBase* take(KoltCommonObjects::ColumnBase* c) {
    columns.erase(std::find(columns.begin(), columns.end(), c));
    return c;
  }
  ~ObjectGuard() {
    for (auto* t : tables) releaseTable(t);
    for (auto* c : columns) releaseColumn(c);
  }
};

// The short name of a column parameter "NAME/PARAMETER" (the part after the
// last "/"), else the whole name.
std::string shortName(const std::string& name) {
  auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string kindName(const Parameter& p) {
  std::string dir = p.input ? "input" : "output";
  if (p.table) return dir + " table";
  if (p.column) return dir + " column";
  return "scalar";
}

// Index of the parameter a command-line name means: the exact name, or the
// short name of a column parameter when only one has it; -1 when none.
int resolveParameter(const CatalogueEntry& e, const std::string& name) {
  int idx = e.findParameter(name);
  if (idx >= 0) return idx;
  int found = -1;
  for (size_t i = 0; i < e.parameters.size(); ++i)
    if (e.parameters[i].column && shortName(e.parameters[i].name) == name) {
      if (found >= 0)
        throw UsageError("\"" + name + "\" names several columns of " + e.name +
                         "; use the full name (zfncall describe shows them)");
      found = static_cast<int>(i);
    }
  return found;
}

// Position of the column for parameter `p` in a CSV: the column named like
// its short or full name, else the only column.
size_t csvColumnFor(const CsvData& csv, const Parameter& p, const std::string& file, bool soleOk) {
  for (size_t c = 0; c < csv.header.size(); ++c) {
    std::string name;
    try {
      name = splitTypedHeader(csv.header[c]).first;
    } catch (const CsvError& x) {
      throw CsvError(file + " line 1: " + x.what());
    }
    if (name == shortName(p.name) || name == p.name) return c;
  }
  if (soleOk && csv.header.size() == 1) return 0;
  throw CsvError(file + ": no column " + shortName(p.name) + " for " + kindName(p) + " " + p.name);
}

int cmdCall(const std::string& lib, const std::string& fn, const std::vector<std::string>& ins,
            const std::string& columnsFile, const std::vector<std::string>& outs,
            const std::vector<std::string>& layouts, const std::vector<std::string>& scalars,
            const std::vector<std::string>& registered = {}) {
  auto plugin = loadPlugin(lib);
  for (const auto& s : registered) {
    auto [name, file] = splitAssignment(s, "--register");
    try {
      registerCsvTable(name, file);
    } catch (const CsvError& x) {
      throw UsageError("--register " + name + ": " + x.what());
    }
  }
  const CatalogueEntry& e = findEntry(*plugin, lib, fn);

  auto names = [&](auto pred) {
    std::string s;
    for (const auto& p : e.parameters)
      if (pred(p)) s += (s.empty() ? "" : ", ") + p.name;
    return s.empty() ? std::string("none") : s;
  };
  // NAME=VALUE options: each NAME a parameter that `accept` allows.
  auto collect = [&](const std::vector<std::string>& list, const char* option, auto accept,
                     const char* what) {
    std::map<size_t, std::string> m;
    for (const auto& s : list) {
      auto [name, value] = splitAssignment(s, option);
      int idx = resolveParameter(e, name);
      if (idx < 0 || !accept(e.parameters[idx]))
        throw UsageError(std::string(option) + " " + name + ": " + fn + " has no " + what +
                         " of that name (" + names(accept) + ")");
      if (!m.emplace(static_cast<size_t>(idx), value).second)
        throw UsageError(std::string(option) + " " + name + " is given twice");
    }
    return m;
  };
  auto isInput = [](const Parameter& p) { return p.input && (p.table || p.column); };
  auto isOutput = [](const Parameter& p) { return !p.input && p.table; };
  auto isTable = [](const Parameter& p) { return p.table; };
  auto isScalar = [](const Parameter& p) { return p.scalar(); };
  auto inFiles = collect(ins, "--in", isInput, "input table or column");
  auto outFiles = collect(outs, "--out", isOutput, "output table");
  auto layoutTexts = collect(layouts, "--layout", isTable, "table");
  auto scalarValues = collect(scalars, "--scalar", isScalar, "scalar parameter");

  // Every input must come from somewhere.
  std::string missing;
  size_t needed = 0;
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (!isInput(p)) continue;
    ++needed;
    if (!inFiles.count(i) && !(p.column && !columnsFile.empty()))
      missing += (missing.empty() ? "" : ", ") + p.name;
  }
  if (!missing.empty())
    throw UsageError(fn + " takes " + std::to_string(needed) + " inputs (" + names(isInput) +
                     "), " + std::to_string(inFiles.size()) + " given; missing --in for " +
                     missing);
  for (size_t i = 0; i < e.parameters.size(); ++i)
    if (e.parameters[i].scalar() && !scalarValues.count(i))
      throw UsageError(fn + " needs --scalar " + e.parameters[i].name + "=VALUE");

  std::map<size_t, Layout> userLayouts;
  for (const auto& [idx, text] : layoutTexts) {
    try {
      userLayouts[idx] = parseLayoutText(text);
    } catch (const LayoutError& x) {
      throw UsageError("--layout " + e.parameters[idx].name + ": " + x.what());
    }
  }

  ObjectGuard guard;
  std::map<size_t, KoltCommonObjects::InternalTable*> tables;
  std::map<size_t, KoltCommonObjects::ColumnBase*> columns;
  std::map<std::string, Layout> inputLayouts;
  std::map<std::string, CsvData> csvCache;
  auto readCsv = [&](const std::string& file) -> const CsvData& {
    auto it = csvCache.find(file);
    if (it == csvCache.end()) it = csvCache.emplace(file, readCsvFile(file)).first;
    return it->second;
  };

  // Inputs.
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (!isInput(p)) continue;
    try {
      if (p.table) {
        const std::string& file = inFiles[i];
        const CsvData& csv = readCsv(file);
        Layout layout;
        auto ul = userLayouts.find(i);
        if (ul != userLayouts.end()) {
          layout = ul->second;
          checkCsvAgainst(csv, layout, file);
        } else {
          layout = csvLayout(csv, &p, file);
        }
        auto* t = tableFromCsv(p.name, csv, layout, file);
        guard.tables.push_back(t);
        tables[i] = t;
        inputLayouts[p.name] = layout;
      } else {
        auto f = inFiles.find(i);
        const std::string& file = f != inFiles.end() ? f->second : columnsFile;
        const CsvData& csv = readCsv(file);
        size_t c = csvColumnFor(csv, p, file, f != inFiles.end());
        ColumnType type;
        try {
          type = explicitColumnType(p.valueType, p.sqlType, p.size);
        } catch (const LayoutError& x) {
          throw UsageError("input column " + p.name + ": " + x.what());
        }
        auto* col = columnFromCsv(csv, c, shortName(p.name), type, file);
        guard.columns.push_back(col);
        columns[i] = col;
      }
    } catch (const CsvError& x) {
      throw UsageError(kindName(p) + " " + p.name + ": " + x.what());
    }
  }
  // Output tables.
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (!isOutput(p)) continue;
    Layout layout;
    auto ul = userLayouts.find(i);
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
    tables[i] = t;
  }

  // The cells, in parameter order; each takes over the guard's reference.
  CallArgs args;
  std::map<size_t, size_t> outputCells;
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (p.table) {
      size_t k = args.addTable(guard.take(tables[i]));
      if (!p.input) outputCells[i] = k;
    } else if (p.column) {
      if (!p.input) throw UsageError(fn + ": output column parameters are not supported");
      args.addColumn(guard.take(columns[i]));
    } else if (p.sqlType == ZFN_SQL_INT) {
      int32_t v = 0;
      if (!parseInt32(scalarValues[i], v))
        throw UsageError("--scalar " + p.name + ": \"" + scalarValues[i] + "\" is not an integer");
      args.addInt(v);
    } else {
      args.addText(scalarValues[i]);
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
  for (const auto& [i, k] : outputCells) {
    const Parameter& p = e.parameters[i];
    auto* t = args.table(k);
    auto f = outFiles.find(i);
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
  std::string columnsFile;
  std::vector<std::string> ins, outs, layouts, scalars, registered;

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
      "may be typed as NAME:INTEGER, NAME:DOUBLE, NAME:VARCHAR or NAME:BIGINT (else the type is inferred from "
      "its cells and the catalogue's column types), an empty cell is NULL, \"\" is the empty "
      "text. Output tables get the layout their catalogue rows give (derived from the inputs) "
      "unless --layout declares one; each is written as CSV with typed headers (doubles with 17 significant "
      "digits, NULL as an empty cell) to its --out file, or printed after a line \"# NAME\".");
  call->add_option("LIB", lib, "Path of the plug-in library")->required();
  call->add_option("FUNCTION", fn, "Catalogue name of the function")->required();
  call->add_option("--in", ins,
                   "Input table or column: NAME=file.csv (NAME as in the catalogue; for a column "
                   "parameter \"NAME/PARAMETER\" also PARAMETER; a column is the file's column "
                   "of that name, or its only column)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call->add_option("--columns", columnsFile,
                   "CSV file whose columns supply every input column parameter not given with "
                   "--in, by name");
  call->add_option("--out", outs, "Output table: NAME=file.csv (else printed)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call->add_option("--layout", layouts,
                   "Layout of a table: NAME=\"COL TYPE, ...\" (INTEGER, DOUBLE, VARCHAR(n), "
                   "BIGINT, TIMESTAMP)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call->add_option("--scalar", scalars, "Scalar parameter: NAME=VALUE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call->add_option("--register", registered,
                   "Table that SQL calls and partition runs of the function can name: "
                   "SCHEMA.TABLE[:COLUMN]=file.csv (split into partitions by COLUMN's values)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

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
    if (call->parsed()) return cmdCall(lib, fn, ins, columnsFile, outs, layouts, scalars, registered);
  } catch (const UsageError& e) {
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  } catch (const qtk::exception& e) {
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  } catch (...) {
    std::cerr << "zfncall: unexpected error\n";
    return kExitUsage;
  }
  return kExitUsage;
}
