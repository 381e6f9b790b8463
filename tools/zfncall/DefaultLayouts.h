// The default layout of an output table whose meaning changes with its width:
// the fullest form its function fills, listed in data/layouts.tsv (library,
// function, output table, layout, and optionally the parameter value it is
// for). A layout is "NAME TYPE" items as --layout takes them and "{TABLE.N}",
// "{TABLE.N-}" or "{TABLE.N-M}" items, which repeat columns N (to M, or to the
// last) of input TABLE with their names and types ("{TABLE.N-:DOUBLE}" with
// that type, "{TABLE.N-:NUMBERS DOUBLE}" its number columns only, the text
// ones as they are; "{TABLE.N-M=PRE_*}" named PRE_ and each column's name); N and M
// may be "L", the last column, or "L-k", the k-th before it. A row whose
// fifth field is "NAME=VALUE" holds when the call's parameter table gives
// parameter NAME that value, and is taken before the row without one. Outputs
// not listed get the layout their catalogue rows give
// (zfnhost::deriveOutputLayout). `library` is the plug-in's key (libraryKey).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zfnhost/TableLayout.h"

namespace zfncall {

// The value the call's parameter table gives a parameter (its first row's
// value, as text), nullopt when the table has no row of that name.
using ParameterValueOf = std::function<std::optional<std::string>(const std::string& name)>;

// Compiles the function patterns of the listed layouts' rows (matchesPattern
// keeps them), as compileFunctionPatterns does for describe's tables.
void compileLayoutPatterns();

// The listed layout of output `output` of `function` for the call's
// parameters, expanded over the actual input layouts; nullopt when none is
// listed. A listed layout whose input is missing or too narrow is a
// UsageError naming the output.
std::optional<zfnhost::Layout> listedOutputLayout(const std::string& library, const std::string& function,
                                                  const std::string& output,
                                                  const std::map<std::string, zfnhost::Layout>& inputs,
                                                  const ParameterValueOf& parameterValue);

// The names a "names: A, -, B" row of data/layouts.tsv gives the columns of an output laid
// out from its catalogue rows: column k gets the k-th name ("-" keeps the column's own,
// "{TABLE.N}" is the name of column N of input TABLE, whose type the column takes where its
// own cannot hold that column's values: text, or BIGINT in an INTEGER column; "{TABLE.N:[IS]}"
// also where that column's type is one of the bracket's kinds; "{TABLE.N=NAME}" that type under
// the name NAME). The listed layouts of listedOutputLayout take the names too.
void nameListedColumns(const std::string& library, const std::string& function, const std::string& output,
                       const std::map<std::string, zfnhost::Layout>& inputs, const ParameterValueOf& parameterValue,
                       zfnhost::Layout& layout);

// The listed layouts' texts, unexpanded (for describe): (condition, layout)
// pairs, the one without a condition ("") first; empty when none is listed.
std::vector<std::pair<std::string, std::string>> listedOutputLayoutTexts(const std::string& library,
                                                                         const std::string& function,
                                                                         const std::string& output);

}  // namespace zfncall
