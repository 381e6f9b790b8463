// The JSON model text of a trained CRF (one object in the compact 17-digit
// form; switches as integers 0 / 1): the template settings, "defaultSymbol",
// "windowSize", "classIndex" and "featureIndex" (each one array inside an
// array, entry i the text of number i), "nodeLabel" ([k]) and "edgeLabel"
// ([k mod L, k div L]), "weights" (one array per feature: L numbers for a
// node feature, L x L for an edge feature; absent without features) and
// "knownLCWord" (when not empty). Stored in ROW_INDEX / MODEL_CONTENT rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Classification/CRF/CRFArgs.h"
#include "Classification/CRF/CRFCliqueSet.h"
#include "Classification/CRF/CRFData.h"
#include "Classification/CRF/CRFMeta.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace CRF {

// A model's text and its flat weights, in an allocator of the call.
using ModelText = std::basic_string<char, std::char_traits<char>, qtk::stl_allocator<char>>;
using Weights = std::vector<double, qtk::stl_allocator<double>>;

std::string writeModelText(const CRFData& data, const CRFMeta& meta, const CRFArgs& args,
                           std::span<const double> weights);
// Rows 0, 1, ... of at most 1073741822 bytes each, cut at UTF-8 characters.
void writeModelRows(const std::string& text, KoltCommonObjects::InternalTable* model);

// The text of the model rows in ascending ROW_INDEX order (the first row of a
// repeated index counts).
// The text is made in `allocator`.
ModelText joinModelRows(const KoltCommonObjects::InternalTable* model, qtk::allocator& allocator);

// Rebuilds metadata, settings and flat weights (blocks at `offset`) from a
// model text. A text that is no JSON: "parse json model failed."; members of
// the wrong kind or sizes that disagree: the invalid-model error.
void readModelText(std::string_view text, CRFMeta& meta, CRFArgs& args, Weights& weights, Offsets& offset);

}  // namespace CRF
}  // namespace ZFN_KIB
