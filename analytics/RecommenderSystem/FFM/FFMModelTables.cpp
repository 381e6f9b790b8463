/*
 * Stores a trained model in tables and loads it again: the description as JSON text cut into rows,
 * the coefficients as one row each, plus a table of training statistics that is only written.
 * Writer and reader share one coefficient order (constants, linear, then latent by feature, field
 * and factor) and one feature numbering, which follows column order and then category order. A
 * change to either order has to be made on both sides. readModel checks the description first,
 * since the expected number of coefficient rows follows from it.
 */
#include "RecommenderSystem/FFM/FFMModelTables.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>

#include <json/json.h>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/Kits/JsonRead.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibLateRelease.h"

namespace ZFN_KIB {
namespace ffm {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// A value that is neither classification nor ranking is named regression.
const char* ffmTaskName(int task) {
  return task == TASK_CLASSIFICATION ? "classification" : task == TASK_RANKING ? "ranking" : "regression";
}

// Only the map that belongs to the data type counts, so a numeric column never has categories, and
// a category column without values is treated like one that has none.
bool ffmHasCategories(const ColumnInfo& c) {
  return (c.dataType == CODE_CATEGORICAL_INT && !c.intCategories.empty()) ||
         (c.dataType == CODE_STRING && !c.stringCategories.empty());
}

// The rows of a model table, polling the cancel as tens of millions of
// coefficient rows are made.
void ffmResizeColumns(InternalTable* table, std::uint64_t rows) {
  for (std::size_t c = 0; c < table->getColumnCount(); ++c) kibResizeColumn(*table->getColumn(c), rows);
}

// A model text from this size on comes from a document of about a million
// values or more, which the library's releasing thread frees.
constexpr std::size_t kTextOfALargeDocument = std::size_t{4} << 20;

}  // namespace

// The position of a value in its "Cat" list is its category index, and readModel numbers the
// categories from that position again. Counts are stored as 32-bit unsigned numbers, so they have
// to fit that range.
std::string metaText(const LArgs& args, const std::vector<ColumnInfo>& columns) {
  // Built in place in one document that a cancel while it is built or
  // written, or a document of millions of categories, leaves to the
  // library's releasing thread: freed here, its values one by one kept the
  // call a second past its cancel.
  auto doc = std::make_unique<Json::Value>(Json::objectValue);
  std::string text;
  try {
    Json::Value& root = *doc;
    root["Version"] = "1.8.4";
    Json::Value& control = root["Control"];
    control["Normalise"] = args.normalise;
    control["IncludeConstant"] = args.includeConstant;
    control["IncludeLinear"] = args.includeLinear;
    control["Task"] = args.task;
    control["nC"] = static_cast<Json::UInt>(args.nC);
    control["nFeature"] = static_cast<Json::UInt>(args.nFeature);
    control["nField"] = static_cast<Json::UInt>(args.nField);
    control["nK"] = static_cast<Json::UInt>(args.nK);
    control["Delimiter"] = args.delimiter;
    // These references stay valid while further members are added to root, because JsonCpp keeps
    // object members in a map whose nodes do not move.
    Json::Value& names = root["Column"]["Name"];
    Json::Value& types = root["Column"]["DataType"];
    names = Json::Value(Json::arrayValue);
    types = Json::Value(Json::arrayValue);
    Json::Value* cat = nullptr;  // made with the first column of categories
    KibCancelCounter poll(std::uint64_t{1} << 16);
    for (const ColumnInfo& c : columns) {
      names.append(c.name);
      types.append(static_cast<int>(c.dataType));
      // The column gets no list at all, which readModel takes as a column without categories.
      if (!ffmHasCategories(c)) continue;
      if (cat == nullptr) cat = &(root["Cat"] = Json::Value(Json::objectValue));
      Json::Value& list = (*cat)[c.name] = Json::Value(Json::arrayValue);
      if (c.dataType == CODE_CATEGORICAL_INT) {
        // Turns the value-to-index map round, so the indices must run from 0 to size - 1 without
        // gaps. For example {5: 1, 9: 0} is written as [9, 5], not in the map's ascending order.
        std::vector<int> values(c.intCategories.size());
        for (const auto& [v, index] : c.intCategories) values[index] = v;
        for (int v : values) {
          poll.add(1);
          list.append(v);
        }
      } else {
        for (const std::string& s : c.categoryTexts) {
          poll.add(1);
          list.append(s);
        }
      }
    }
    text = ModelTextWriter::writeCompactJson(root);
  } catch (...) {
    kibReleaseLater(std::move(doc));
    throw;
  }
  if (text.size() >= kTextOfALargeDocument) kibReleaseLater(std::move(doc));
  return text;
}

void writeMeta(InternalTable* meta, const std::string& text) {
  // Rounds up: a text of 2 * kMetaPiece + 1 bytes takes three rows, the last holding one byte, and
  // an empty text takes none.
  const std::size_t rows = (text.size() + kMetaPiece - 1) / kMetaPiece;
  ffmResizeColumns(meta, rows);
  for (std::size_t r = 0; r < rows; ++r) {
    // readModel sorts by this number before it joins the pieces, so the text survives a table that
    // returns its rows in another order.
    meta->getColumn(0)->set(r, static_cast<std::int32_t>(r));
    meta->getColumn(1)->set(r, std::string_view(text).substr(r * kMetaPiece, kMetaPiece));
  }
}

// Columns 0 to 4 hold the row index, feature text, field name, factor number and value. The
// response is the last entry of columns and gives no features; its category texts only name the
// ranking thresholds.
void writeCoeff(InternalTable* coeff, const LArgs& args, const std::vector<ColumnInfo>& columns, const Coeffs& w) {
  const std::size_t nField = args.nField;
  const ColumnInfo& response = columns.back();
  // the rows written one by one (tens of millions for millions of features:
  // no list of them first), polling the cancel as they go
  const std::size_t constants = args.task == TASK_RANKING ? w.nC : args.includeConstant ? 1 : 0;
  // Counted from categoryTexts because eachFeature below walks the same lists; the number of rows
  // made and the number put must agree. Integer category columns therefore need their texts filled
  // in as well.
  std::size_t features = 0;
  for (std::size_t k = 0; k < nField; ++k)
    features += columns[k].dataType == CODE_CATEGORICAL_INT || columns[k].dataType == CODE_STRING
                    ? columns[k].categoryTexts.size()
                    : 1;
  const std::size_t linear = args.includeLinear ? features : 0;
  // With a constant, linear terms, 3 features, 2 fields and nK = 4 this makes 1 + 3 + 3 * 2 * 4 =
  // 28 rows.
  ffmResizeColumns(coeff, constants + linear + features * nField * w.nK);
  KibCancelCounter poll(std::uint64_t{1} << 16);
  std::size_t r = 0;
  // Appends one coefficient at row r. Constants and linear terms pass no field, which leaves
  // columns 2 and 3 unset and the given k unused.
  const auto put = [&](const std::string& feature, const std::string* field, int k, double value) {
    poll.add(1);
    coeff->getColumn(0)->set(r, static_cast<std::int32_t>(r));
    coeff->getColumn(1)->set(r, feature);
    if (field != nullptr) {
      coeff->getColumn(2)->set(r, *field);
      coeff->getColumn(3)->set(r, static_cast<std::int32_t>(k));
    }
    coeff->getColumn(4)->set(r, value);
    ++r;
  };
  if (args.task == TASK_RANKING) {
    // Threshold u lies between categories u and u + 1, so nC thresholds need nC + 1 texts: low,
    // mid and high give "c:low|mid" and "c:mid|high".
    for (std::size_t u = 0; u < w.nC; ++u)
      put("c:" + response.categoryTexts[u] + "|" + response.categoryTexts[u + 1], nullptr, -1, w.constants[u]);
  } else if (args.includeConstant) {
    put("c", nullptr, -1, w.constants[0]);
  }
  // Feature texts of a field column in index order.
  const auto eachFeature = [&](std::size_t k, auto&& each) {
    const ColumnInfo& c = columns[k];
    // One buffer serves all categories of the column, so the callback must use the text during the
    // call and not keep a reference to it.
    std::string text;
    if (c.dataType == CODE_CATEGORICAL_INT || c.dataType == CODE_STRING) {
      for (const std::string& t : c.categoryTexts) {
        text.assign(c.name).append(":").append(t);
        each(text);
      }
    } else {
      // A numeric column is a single feature, named with nothing after the colon.
      each(c.name + ":");
    }
  };
  if (args.includeLinear) {
    // j runs on across the fields, because the features of one field directly follow those of the
    // field before.
    std::size_t j = 0;
    for (std::size_t k = 0; k < nField; ++k)
      eachFeature(k, [&](const std::string& t) { put(t, nullptr, -1, w.linear[j++]); });
  }
  // The loop nesting makes pos equal to (j * nField + f) * nK + k, the layout score() reads. With
  // nField = 2 and nK = 4, feature 1, field 1, factor 2 is at (1 * 2 + 1) * 4 + 2 = 14.
  std::size_t pos = 0;
  for (std::size_t c1 = 0; c1 < nField; ++c1)
    eachFeature(c1, [&](const std::string& t) {
      for (std::size_t c2 = 0; c2 < nField; ++c2)
        for (std::size_t k = 0; k < w.nK; ++k) put(t, &columns[c2].name, static_cast<int>(k), w.latent[pos++]);
    });
}

void writeStats(InternalTable* stats, const LArgs& args, const std::vector<ColumnInfo>& columns, const SGD& solver) {
  std::uint64_t row = 0;
  // Grows both columns by one row, writes the name and returns the value column. It reads row by
  // reference while the callers raise it in the argument list; since C++17 name(...) is evaluated
  // before those arguments, so name and value land in the same row.
  auto name = [&](const char* n) {
    stats->getColumn(0)->resize(row + 1);
    stats->getColumn(1)->resize(row + 1);
    stats->getColumn(0)->set(row, n);
    return stats->getColumn(1);
  };
  name("task")->set(row++, ffmTaskName(args.task));
  name("feature_num")->set(row++, static_cast<std::int64_t>(args.nFeature));
  name("field_num")->set(row++, static_cast<std::int64_t>(args.nField));
  name("k_num")->set(row++, static_cast<std::int64_t>(args.nK));
  const ColumnInfo& response = columns.back();
  // The row appears only for a response with categories, joined in index order.
  if (ffmHasCategories(response)) {
    std::string joined;
    for (std::size_t i = 0; i < response.categoryTexts.size(); ++i)
      joined += (i ? ", " : "") + response.categoryTexts[i];
    name("category")->set(row++, joined);
  }
  name("iter")->set(row++, static_cast<std::int64_t>(solver.iteration()));
  name("tr-loss")->set(row++, solver.getLoss(0));
  // Loss 1 is reported only when the training share is below one; the default ratio, slightly
  // above one, gives no such row.
  if (args.trainRatio < 0.99999999) name("va-loss")->set(row++, solver.getLoss(1));
  if (args.retrain) name("f-loss")->set(row++, solver.getLoss(2));
}

namespace {

// The reason goes to the trace only, while the raised error carries just the table name. It does
// not return, so callers go on to use the checked pointers without an else branch.
[[noreturn]] void ffmBadModel(const InternalTable* meta, const std::string& why) {
  const std::string name(meta->getName().data(), meta->getName().size());
  KIB_TRACE(TRACE_KIB_FFM, 1) << "Read model " << name << " fails: " << why;
  KIB_RAISE(ERR_KIB_COMM_READ_MODEL_FAIL, "MOD", name);
}

// Accepts whole numbers from 0 to 4294967295; limits that depend on the task are tested by the
// caller.
std::size_t ffmCountOf(const Json::Value& control, const char* key, const InternalTable* meta) {
  const Json::Value* v = jsonMember(control, key);
  if (v == nullptr || !v->isIntegral() || v->asLargestInt() < 0 || v->asLargestInt() > 0xFFFFFFFFLL)
    ffmBadModel(meta, std::string("Control.") + key + " is missing or no count");
  return static_cast<std::size_t>(v->asLargestUInt());
}

// The member has to be a JSON boolean; a number such as 1 is rejected.
bool ffmBoolOf(const Json::Value& control, const char* key, const InternalTable* meta) {
  const Json::Value* v = jsonMember(control, key);
  if (v == nullptr || !v->isBool()) ffmBadModel(meta, std::string("Control.") + key + " is missing");
  return v->asBool();
}

}  // namespace

void readModel(const InternalTable* meta, const InternalTable* coeff, StoredModel& out) {
  // META in ROW_INDEX order (the table itself stays as it is).
  std::vector<std::pair<std::int64_t, std::string>> pieces;
  std::string piece;
  for (std::uint64_t r = 0; r < meta->size64(); ++r) {
    std::int64_t at = 0;
    // A piece with a null index sorts to the end, while a row with a null text is left out. Pieces
    // with equal indices keep their table order through the stable sort.
    if (!meta->getColumn(0)->get(r, at)) at = std::numeric_limits<std::int64_t>::max();
    if (!meta->getColumn(1)->get(r, piece)) continue;
    pieces.emplace_back(at, piece);
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& p : pieces) text += p.second;
  Json::Value root;
  if (!ModelTextWriter::parseJson(text, root) || !root.isObject()) ffmBadModel(meta, "no JSON object");
  const Json::Value* control = jsonMember(root, "Control");
  if (control == nullptr || !control->isObject()) ffmBadModel(meta, "no Control");
  LArgs& a = out.args;
  a.normalise = ffmBoolOf(*control, "Normalise", meta);
  a.includeConstant = ffmBoolOf(*control, "IncludeConstant", meta);
  a.includeLinear = ffmBoolOf(*control, "IncludeLinear", meta);
  const Json::Value* task = jsonMember(*control, "Task");
  if (task == nullptr || !task->isInt() || task->asInt() < 1 || task->asInt() > 3) ffmBadModel(meta, "bad Task");
  a.task = task->asInt();
  a.nC = ffmCountOf(*control, "nC", meta);
  a.nFeature = ffmCountOf(*control, "nFeature", meta);
  a.nField = ffmCountOf(*control, "nField", meta);
  a.nK = ffmCountOf(*control, "nK", meta);
  const Json::Value* delimiter = jsonMember(*control, "Delimiter");
  // A missing delimiter, or one that is not a string, falls back to the comma, which is also the
  // default in LArgs.
  a.delimiter = (delimiter != nullptr && delimiter->isString()) ? delimiter->asString() : std::string(",");
  // Only ranking has several constants, its thresholds; the other tasks must state exactly 1, even
  // when the constant is switched off.
  if (a.nC < 1 || (a.task != TASK_RANKING && a.nC != 1)) ffmBadModel(meta, "bad nC");
  if (a.task == TASK_RANKING && !a.includeConstant) ffmBadModel(meta, "a ranking model keeps its thresholds");
  const Json::Value* column = jsonMember(root, "Column");
  const Json::Value* names = column ? jsonMember(*column, "Name") : nullptr;
  const Json::Value* types = column ? jsonMember(*column, "DataType") : nullptr;
  // One more than nField, because the response follows the fields.
  if (names == nullptr || types == nullptr || !names->isArray() || !types->isArray() || names->size() != a.nField + 1 ||
      types->size() != a.nField + 1)
    ffmBadModel(meta, "Column arrays do not hold nField + 1 columns");
  const Json::Value* cats = jsonMember(root, "Cat");
  out.columns.assign(a.nField + 1, ColumnInfo());
  out.base.assign(a.nField, 0);
  std::size_t nFeature = 0;
  for (Json::ArrayIndex c = 0; c <= a.nField; ++c) {
    ColumnInfo& info = out.columns[c];
    if (!(*names)[c].isString() || !(*types)[c].isInt()) ffmBadModel(meta, "bad Column entry");
    info.name = (*names)[c].asString();
    const int code = (*types)[c].asInt();
    if (code != CODE_NUMERIC_INT && code != CODE_STRING && code != CODE_DOUBLE && code != CODE_CATEGORICAL_INT)
      ffmBadModel(meta, "bad DataType");
    info.dataType = static_cast<std::int8_t>(code);
    const Json::Value* list = cats ? jsonMember(*cats, info.name.c_str()) : nullptr;
    // A list given for a numeric column is ignored.
    if (list != nullptr && (code == CODE_STRING || code == CODE_CATEGORICAL_INT)) {
      if (!list->isArray()) ffmBadModel(meta, "bad Cat entry");
      for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        const Json::Value& v = (*list)[i];
        if (code == CODE_CATEGORICAL_INT) {
          // emplace reports a value already present, so a duplicate is rejected; otherwise two
          // positions would share one category and the feature count would no longer match the
          // list.
          if (!v.isInt() || !info.intCategories.emplace(v.asInt(), i).second) ffmBadModel(meta, "bad Cat value");
          info.categoryTexts.push_back(std::to_string(v.asInt()));
        } else {
          if (!v.isString() || !info.stringCategories.emplace(v.asString(), i).second)
            ffmBadModel(meta, "bad Cat value");
          info.categoryTexts.push_back(v.asString());
        }
      }
    }
    if (c < a.nField) {
      // base is the index of the field's first feature. A text field with 3 categories, a numeric
      // one and one with 2 categories get bases 0, 3 and 4, with 6 features in total.
      out.base[c] = nFeature;
      nFeature += info.featureCount();
    }
  }
  if (nFeature != a.nFeature) ffmBadModel(meta, "nFeature disagrees with the columns");
  out.responseCategories = out.columns.back().categoryTexts;
  if (a.task == TASK_RANKING && out.responseCategories.size() != a.nC + 1)
    ffmBadModel(meta, "ranking categories disagree with nC");
  // A classification response may come without categories, but if it lists them there must be two.
  if (a.task == TASK_CLASSIFICATION && !out.responseCategories.empty() && out.responseCategories.size() != 2)
    ffmBadModel(meta, "classification needs two categories");
  // COEFF in COEFF_INDEX order.
  const std::uint64_t rows = coeff->size64();
  // These sizes mirror the row count in writeCoeff. The exact match with the table is what lets
  // the cursor p below run through values without a bounds check.
  const std::size_t nConst = a.includeConstant ? a.nC : 0;
  const std::size_t nLinear = a.includeLinear ? a.nFeature : 0;
  const std::size_t nLatent = a.nFeature * a.nField * a.nK;
  if (rows != nConst + nLinear + nLatent) ffmBadModel(meta, "COEFF does not hold the model's coefficient count");
  std::vector<std::pair<std::int64_t, double>> values(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::int64_t at = 0;
    double v = 0;
    if (!coeff->getColumn(0)->get(r, at) || !coeff->getColumn(4)->get(r, v)) ffmBadModel(meta, "COEFF holds a null");
    values[r] = {at, v};
  }
  // The index serves only to order the rows; its values may have gaps or start at another number.
  std::stable_sort(values.begin(), values.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  Coeffs& w = out.w;
  w.nC = a.nC;
  w.nFeature = a.nFeature;
  w.nField = a.nField;
  w.nK = a.nK;
  std::size_t p = 0;
  if (a.includeConstant) {
    w.constants.resize(a.nC);
    for (double& v : w.constants) v = values[p++].second;
  } else {
    // One zero stays in place because the classification and regression objectives read c[0] in
    // any case.
    w.constants.assign(1, 0.0);
  }
  // Without linear terms the vector stays empty, which score() takes as the sign to skip that sum.
  w.linear.resize(nLinear);
  for (double& v : w.linear) v = values[p++].second;
  w.latent.resize(nLatent);
  for (double& v : w.latent) v = values[p++].second;
}

}  // namespace ffm
}  // namespace ZFN_KIB
