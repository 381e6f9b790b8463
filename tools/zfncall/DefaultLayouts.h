// The default layout of an output table whose meaning changes with its width:
// the fullest form its function fills, listed in data/layouts.tsv (library,
// function, output table, layout). A layout is "NAME TYPE" items as --layout
// takes them and "{TABLE.N}", "{TABLE.N-}" or "{TABLE.N-M}" items, which
// repeat columns N (to M, or to the last) of input TABLE with their names and
// types ("{TABLE.N-:DOUBLE}" with that type). Outputs not listed get the
// layout their catalogue rows give (zfnhost::deriveOutputLayout).
#pragma once

#include <map>
#include <optional>
#include <string>

#include "zfnhost/TableLayout.h"

namespace zfncall {

// "build/lib/libzfndoq.so" -> "zfndoq".
std::string libraryStem(const std::string& path);

// The listed layout of output `output` of `function`, expanded over the
// actual input layouts; nullopt when none is listed. A listed layout whose
// input is missing or too narrow is a UsageError naming the output.
std::optional<zfnhost::Layout> listedOutputLayout(const std::string& library, const std::string& function,
                                                  const std::string& output,
                                                  const std::map<std::string, zfnhost::Layout>& inputs);

// The listed layout's text, unexpanded (for describe); empty when none.
std::string listedOutputLayoutText(const std::string& library, const std::string& function, const std::string& output);

}  // namespace zfncall
