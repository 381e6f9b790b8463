/*
 * Saves a trained CRF as one JSON text cut into table rows, and rebuilds the metadata, settings
 * and weights from such rows. Saving goes through writeModelText and then writeModelRows; loading
 * goes through joinModelRows and then readModelText. The two directions share the member names and
 * the rule that a text's place in its array is its number, so a change on one side needs the same
 * change on the other. Loading checks kinds, sizes and ranges as it goes and raises an error at
 * the first mismatch.
 */
#include "Classification/CRF/CRFModelText.h"

#include <limits>
#include <map>

#include <json/json.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "Utilities/Kits/JsonRead.h"
#include "Utilities/Kits/ModelTextWriter.h"

namespace ZFN_KIB {
namespace CRF {

using KoltCommonObjects::InternalTable;

namespace {

constexpr unsigned kModelPiece = 1073741822u;

// Traces the reason and raises it as the invalid-model error. It must not return: callers go on to
// use the value they have just tested without an else branch.
[[noreturn]] void invalidModel(const std::string& why) {
  KIB_TRACE(TRACE_KIB_CRF, 1) << "CRF model: " << why;
  KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL, "", " (" + why + ")");
}

// An absent member reads as 0, so a setting missing from the text counts as off or zero. A
// fraction, a JSON true or a number outside the int range is refused.
std::int32_t readInt(const Json::Value& root, const char* key) {
  const Json::Value* v = jsonMember(root, key);
  if (v == nullptr) return 0;
  if (!v->isInt()) invalidModel(std::string("\"") + key + "\" is not an integer");
  return v->asInt();
}

// Only 1 switches on; any other integer reads as off.
bool readSwitch(const Json::Value& root, const char* key) { return readInt(root, key) == 1; }

std::string readText(const Json::Value& root, const char* key) {
  const Json::Value* v = jsonMember(root, key);
  if (v == nullptr) return {};
  if (!v->isString()) invalidModel(std::string("\"") + key + "\" is not a text");
  return v->asString();
}

// The inner array of [[text, ...]] (an array inside an array), every entry a
// text; null when the member, its array or the inner array is absent.
const Json::Value* nestedTexts(const Json::Value& root, const char* key) {
  const Json::Value* v = jsonMember(root, key);
  if (v == nullptr) return nullptr;
  if (!v->isArray()) invalidModel(std::string("\"") + key + "\" is not an array");
  if (v->empty()) return nullptr;
  // Only the first entry of the outer array is looked at.
  const Json::Value& inner = (*v)[0u];
  if (inner.isNull()) return nullptr;
  if (!inner.isArray()) invalidModel(std::string("\"") + key + "\" does not hold an array of texts");
  // Checking all kinds here lets the callers read the entries as texts without testing them again.
  for (const Json::Value& t : inner)
    if (!t.isString()) invalidModel(std::string("\"") + key + "\" holds a value that is not a text");
  // Points into root, so it is valid only while that document lives unchanged.
  return &inner;
}

// The text of a JSON text value, read in place.
std::string_view textOf(const Json::Value& v) {
  const char* begin = nullptr;
  const char* end = nullptr;
  // Taking begin and end keeps a text with a zero byte at its full length. The view borrows the
  // JSON value's own storage.
  if (!v.getString(&begin, &end) || begin == nullptr) return {};
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// The texts of [[text, ...]].
std::vector<std::string> readNestedTexts(const Json::Value& root, const char* key) {
  std::vector<std::string> out;
  const Json::Value* inner = nestedTexts(root, key);
  if (inner == nullptr) return out;
  out.reserve(inner->size());
  for (const Json::Value& t : *inner) out.push_back(t.asString());
  return out;
}

// Here an absent member is an error, unlike in the readers above. For the edge clique of 3 labels,
// count is 9, arity is 2 and each number must be below 3. Assignments are kept in the order of the
// text.
std::vector<Assignment> readAssignments(const Json::Value& root, const char* key, std::size_t count, std::size_t arity,
                                        std::uint64_t classCount) {
  std::vector<Assignment> out;
  const Json::Value* v = jsonMember(root, key);
  const std::string name = std::string("\"") + key + "\"";
  if (v == nullptr || !v->isArray() || v->size() != count)
    invalidModel(name + " does not hold " + std::to_string(count) + " label assignments");
  for (const Json::Value& a : *v) {
    if (!a.isArray() || a.size() != arity) invalidModel(name + " holds an assignment of another size");
    Assignment labels;
    for (const Json::Value& x : a) {
      // isUInt64 also turns away negative numbers and fractions, so the comparison works on a
      // valid unsigned value.
      if (!x.isUInt64() || x.asUInt64() >= classCount) invalidModel(name + " holds a label number out of range");
      labels.push_back(x.asUInt64());
    }
    out.push_back(std::move(labels));
  }
  return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The length test comes first because the subtraction would wrap for a text shorter than the
  // suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// Needs meta as training left it, and weights as one flat vector with the features' blocks in
// number order. From data it takes only the known lower-case words.
std::string writeModelText(const CRFData& data, const CRFMeta& meta, const CRFArgs& args,
                           std::span<const double> weights) {
  Json::Value root(Json::objectValue);
  if (!data.knownLCWords.empty()) {
    Json::Value words(Json::arrayValue);
    for (const std::string& w : data.knownLCWords) words.append(w);
    // append turns the new, still null member into an array, which produces the outer array that
    // nestedTexts expects.
    root["knownLCWord"].append(words);
  }
  root["windowSize"] = Json::UInt64(meta.windowSize);
  root["wordForm"] = args.wordForm;
  root["usePrev"] = args.usePrev ? 1 : 0;
  root["useNext"] = args.useNext ? 1 : 0;
  root["useWord"] = args.useWord ? 1 : 0;
  root["useClassFeature"] = args.useClassFeature ? 1 : 0;
  root["useNGram"] = args.useNGram ? 1 : 0;
  root["noMidNGram"] = args.noMidNGram ? 1 : 0;
  root["maxNGramLength"] = args.maxNGramLength;
  root["useTypeSeqs"] = args.useTypeSeqs ? 1 : 0;
  root["usePrevSequences"] = args.usePrevSequences ? 1 : 0;
  root["defaultSymbol"] = args.defaultSymbol;
  root["useSequences"] = args.useSequences ? 1 : 0;
  root["useDisjunctive"] = args.useDisjunctive ? 1 : 0;
  root["disJunctionWidth"] = args.disJunctionWidth;
  root["useTypeSeqs2"] = args.useTypeSeqs2 ? 1 : 0;
  root["useTypeySeqs"] = args.useTypeySeqs ? 1 : 0;
  root["frequences"] = args.frequences;

  Json::Value classes(Json::arrayValue);
  // Sized beforehand because the hash map yields its entries in no useful order and each is placed
  // by its number. The range test in the loop keeps a stray number from growing the array.
  classes.resize(static_cast<Json::ArrayIndex>(meta.classCount));
  for (const auto& [text, number] : meta.classIndex)
    if (number < meta.classCount) classes[static_cast<Json::ArrayIndex>(number)] = text;
  root["classIndex"].append(classes);
  Json::Value features(Json::arrayValue);
  features.resize(static_cast<Json::ArrayIndex>(meta.featureCount));
  for (const auto& [text, number] : meta.featureIndex)
    if (number < meta.featureCount)
      features[static_cast<Json::ArrayIndex>(number)] = Json::Value(text.data(), text.data() + text.size());
  root["featureIndex"].append(features);

  Json::Value nodeLabel(Json::arrayValue), edgeLabel(Json::arrayValue);
  for (std::size_t q = 0; q < meta.cliqueLabels.size() && q < 2; ++q) {
    for (const Assignment& a : meta.cliqueLabels[q]) {
      Json::Value labels(Json::arrayValue);
      for (const std::uint64_t x : a) labels.append(Json::UInt64(x));
      (q == NODE_CLIQUE ? nodeLabel : edgeLabel).append(labels);
    }
  }
  root["nodeLabel"] = nodeLabel;
  root["edgeLabel"] = edgeLabel;

  // convertX: the flat vector cut into one block per feature.
  std::uint64_t o = 0;
  // o is the start of feature f's block. With 3 labels, a node feature followed by an edge feature
  // takes weights 0 to 2 and then 3 to 11, leaving o at 12.
  for (std::uint64_t f = 0; f < meta.featureCount; ++f) {
    const std::uint64_t length = meta.assignmentCount(meta.featureClique[f]);
    Json::Value block(Json::arrayValue);
    // Tested before the block is read, so a vector that is too short raises an error instead of
    // being read past its end.
    if (o + length > weights.size())
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("CRF: fewer weights than the features need"));
    for (std::uint64_t k = 0; k < length; ++k) block.append(weights[o + k]);
    o += length;
    // The member first comes into being with this append; the reader therefore takes its absence
    // as zero blocks.
    root["weights"].append(block);
  }
  return ModelTextWriter::writeCompactJson(root);
}

// Does nothing for a null table or one with fewer than two columns, and an empty text writes no
// row.
void writeModelRows(const std::string& text, InternalTable* model) {
  if (model == nullptr || model->getColumnCount() < 2) return;
  qtk::string piece;
  std::int32_t row = 0;
  for (std::size_t offset = 0; offset < text.size(); ++row) {
    const unsigned used = splitStringBlock(text, piece, static_cast<unsigned>(offset), kModelPiece);
    model->getColumn(0)->set(static_cast<std::uint64_t>(row), row);
    model->getColumn(1)->set(static_cast<std::uint64_t>(row), std::string_view(piece.data(), piece.size()));
    // Advances by the bytes actually taken, which can be fewer than the limit when a cut would
    // split a character.
    offset += used;
  }
}

// The map puts rows into index order, whatever order the table returns them in. For rows with
// indexes 1, 0, 1 the text is row 1 followed by row 0; row 2 is ignored because emplace keeps the
// first entry. A null table or one with fewer than two columns gives an empty text.
ModelText joinModelRows(const InternalTable* model, qtk::allocator& allocator) {
  std::map<std::int32_t, std::uint64_t> order;
  ModelText text{qtk::stl_allocator<char>(allocator)};
  if (model == nullptr || model->getColumnCount() < 2) return text;
  for (std::uint64_t r = 0; r < model->size64(); ++r) {
    std::int32_t index = 0;
    if (!model->getColumn(0)->get(r, index)) KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL, "", " (ROW_INDEX unreadable)");
    order.emplace(index, r);
  }
  std::string piece;
  for (const auto& [index, r] : order) {
    piece.clear();
    model->getColumn(1)->get(r, piece);
    text += piece;
  }
  return text;
}

// Fills all four outputs as it reads. An error after the parse leaves them partly filled, so the
// caller must not use them then.
void readModelText(std::string_view text, CRFMeta& meta, CRFArgs& args, Weights& weights, Offsets& offset) {
  Json::Value root;
  if (!ModelTextWriter::parseJson(text, root)) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "parse json model failed.");
  if (!root.isObject()) invalidModel("the model text is not a JSON object");
  args = CRFArgs();
  // Clears anything from an earlier model while staying on the same allocator.
  meta = CRFMeta(meta.allocator());
  // These settings must be the ones used in training: they decide which feature strings a token
  // produces, and a string spelled differently finds no number in the index.
  args.frequences = readInt(root, "frequences");
  args.wordForm = readInt(root, "wordForm");
  args.useWord = readSwitch(root, "useWord");
  args.usePrev = readSwitch(root, "usePrev");
  args.useNext = readSwitch(root, "useNext");
  args.useClassFeature = readSwitch(root, "useClassFeature");
  args.useNGram = readSwitch(root, "useNGram");
  args.noMidNGram = readSwitch(root, "noMidNGram");
  args.maxNGramLength = readInt(root, "maxNGramLength");
  args.useTypeSeqs = readSwitch(root, "useTypeSeqs");
  args.useDisjunctive = readSwitch(root, "useDisjunctive");
  args.disJunctionWidth = readInt(root, "disJunctionWidth");
  args.useTypeSeqs2 = readSwitch(root, "useTypeSeqs2");
  args.useTypeySeqs = readSwitch(root, "useTypeySeqs");
  args.useSequences = readSwitch(root, "useSequences");
  args.usePrevSequences = readSwitch(root, "usePrevSequences");
  args.defaultSymbol = readText(root, "defaultSymbol");
  meta.defaultSymbol = args.defaultSymbol;
  const std::int32_t window = readInt(root, "windowSize");
  // The edge clique covers exactly the previous and the current label. An absent member reads as 0
  // and is refused here as well.
  if (window != 2) invalidModel("\"windowSize\" is not 2");
  meta.windowSize = 2;

  // the feature strings read in place from the document into the index
  const Json::Value* features = nestedTexts(root, "featureIndex");
  const std::size_t featureCount = features == nullptr ? 0 : features->size();
  // Dereferences features, which is null only when featureCount is 0, and then no k is asked for.
  // The views it returns point into root.
  const auto featureText = [&](std::size_t k) { return textOf((*features)[static_cast<Json::ArrayIndex>(k)]); };
  meta.featureIndex.reserve(featureCount);
  // The position k becomes the feature's number. A repeated string would leave one number without
  // an entry, so a failed insert ends the load.
  for (std::size_t k = 0; k < featureCount; ++k)
    if (!meta.featureIndex.emplace(meta.featureText(featureText(k)), k).second)
      invalidModel("a feature string repeats");
  meta.featureCount = featureCount;

  const std::vector<std::string> classes = readNestedTexts(root, "classIndex");
  if (classes.empty()) invalidModel("\"classIndex\" names no label");
  for (std::size_t k = 0; k < classes.size(); ++k) {
    if (!meta.classIndex.emplace(classes[k], k).second) invalidModel("a label text repeats");
    // The reverse map, from a label's number back to its text.
    meta.indexLabel.emplace(k, classes[k]);
  }
  if (meta.classIndex.count(meta.defaultSymbol) == 0) invalidModel("the background label is not a label");
  const std::uint64_t l = classes.size();
  // Checked before l * l is formed: 65535 squared is 4294836225, which still fits 32 unsigned
  // bits.
  if (l > 65535) invalidModel("too many labels");
  meta.classCount = l;
  meta.cliqueLabels.push_back(readAssignments(root, "nodeLabel", l, 1, l));
  meta.cliqueLabels.push_back(readAssignments(root, "edgeLabel", l * l, 2, l));

  if (const Json::Value* words = nestedTexts(root, "knownLCWord"))
    for (const Json::Value& w : *words) meta.knownLCWords.insert(w.asString());

  // One block per feature: L weights for a node feature, L x L for an edge one.
  const Json::Value* blocks = jsonMember(root, "weights");
  // A member that is no array gets the largest size value, which cannot equal the feature count,
  // so the next line reports it with the same error. Passing that line also means blocks is not
  // null whenever the loop below runs.
  const std::size_t blockCount = blocks == nullptr ? 0 : (blocks->isArray() ? blocks->size() : std::size_t(-1));
  if (blockCount != meta.featureCount) invalidModel("\"weights\" does not hold one array per feature");
  meta.featureClique.assign(meta.featureCount, NODE_CLIQUE);
  // One entry more than there are features: block f runs from offset[f] up to, but not including,
  // offset[f + 1], and the last entry is the total.
  offset.assign(meta.featureCount + 1, 0);
  weights.clear();
  for (std::uint64_t f = 0; f < meta.featureCount; ++f) {
    const Json::Value& block = (*blocks)[static_cast<Json::ArrayIndex>(f)];
    const bool edge = endsWith(featureText(f), "|Edge");
    const bool node = endsWith(featureText(f), "|Node");
    const std::size_t size = block.isArray() ? block.size() : 0;
    // The ending of the string fixes the size its block must have. Without a known ending either
    // size is accepted and decides the clique: with 3 labels, 3 weights mean node, 9 mean edge and
    // 5 are refused.
    if (!block.isArray() || (node && size != l) || (edge && size != l * l) ||
        (!node && !edge && size != l && size != l * l))
      invalidModel("the weights of feature " + std::to_string(f) + " do not match its clique");
    // With a single label both sizes are 1, so a string without an ending counts as a node
    // feature.
    meta.featureClique[f] = (edge || (!node && size == l * l && l != 1)) ? EDGE_CLIQUE : NODE_CLIQUE;
    for (const Json::Value& w : block) {
      if (!w.isNumeric()) invalidModel("a weight is not a number");
      weights.push_back(w.asDouble());
    }
    // With 3 labels, a node and then an edge feature give offsets 0, 3, 12.
    offset[f + 1] = weights.size();
  }
  meta.weightCount = weights.size();
}

}  // namespace CRF
}  // namespace ZFN_KIB
