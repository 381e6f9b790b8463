// Shared pieces of the zfncall commands: exit codes, the usage error, loading
// a plug-in, finding an entry by name and naming the closest candidates.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "zfnhost/PluginLoader.h"

namespace zfncall {

constexpr int kExitOk = 0;
constexpr int kExitFunctionError = 1;
constexpr int kExitUsage = 2;

// An error that ends the program with exit code 2 and its message.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::unique_ptr<zfnhost::Plugin> loadPlugin(const std::string& lib);

// The name zfncall's data tables (tools/zfncall/data/*.tsv) know a plug-in by
// ("zfnkib", "zfndoq", ...), found by the class id the plug-in reports
// through IntrospectZFN, whatever its file is called (a copy, a link, a
// versioned name); empty for a plug-in zfncall does not know.
std::string libraryKey(const zfnhost::Plugin& p);
// The class id in its registry form, "{6C955CA5-5233-45DB-A685-8BC1D82C95FF}".
std::string classIdText(const ZFNID& id);

// The entry named `fn`: the exact name, else the only name equal without
// regard to case. An unknown name is a UsageError that lists the closest
// names.
const zfnhost::CatalogueEntry& findEntry(const zfnhost::Plugin& p, const std::string& lib, const std::string& fn);

// Whether the whole of `name` matches the regular expression `pattern`, a
// function pattern of one of zfncall's data tables (a string that lives as
// long as the program): each pattern is compiled once.
bool matchesPattern(const char* pattern, const std::string& name);

// Edit distance of two texts, letters compared without regard to case.
size_t editDistance(const std::string& a, const std::string& b);
// Up to `max` candidates closest to `name` (those that begin with it first,
// then smallest edit distance first, ties in the candidates' order).
std::vector<std::string> closestNames(const std::string& name, const std::vector<std::string>& candidates, size_t max);
// "A, B or C".
std::string joinOr(const std::vector<std::string>& names);

// The short name of a column parameter "NAME/PARAMETER" (the part after the
// last "/"), else the whole name.
std::string shortName(const std::string& name);

// The input table that carries an entry's control parameters: the table the
// documentation lists them for, else the only input table whose column rows
// are the parameter-table pattern ("SIDS", or with a leading group column);
// -1 when there is none.
int parameterTableIndex(const zfnhost::CatalogueEntry& e);
// True for a table of the host's parameter-table form: NAME, INTARGS,
// DOUBLEARGS and STRINGARGS, after a group column in the per-group form.
bool hasParameterTableColumns(const zfnhost::Parameter& table);
// CSV header of a parameter table with this pattern, e.g.
// "NAME,INTARGS,DOUBLEARGS,STRINGARGS" (with "GROUP_ID," first for the
// per-group form).
std::string parameterTableHeader(const zfnhost::Parameter& table);

}  // namespace zfncall
