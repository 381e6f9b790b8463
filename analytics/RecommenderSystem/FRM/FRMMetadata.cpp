/*
 * Holds the numbering behind the model's columns and converts it to and from its stored form. That
 * form has two parts which belong together: a JSON document with counts, means, names and
 * settings, and a flat list of texts whose positions are the feature numbers. writeDocument and
 * mapTexts produce them, and read takes both and checks one against the other before it fills the
 * maps. Models that store column positions instead of names get their names later, from the
 * prediction tables, through processNames.
 */
#include "RecommenderSystem/FRM/FRMMetadata.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include <json/json.h>

#include <KoltCommonObjects/InternalTable.h>

#include "RecommenderSystem/FRM/FRMModelParameter.h"
#include "Utilities/Kits/JsonRead.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void frmFail(const std::string& text) { frmFail(text, TRACE_KIB_FRM); }

// Callers carry on without a return after this call, so they rely on the raise to leave the
// function. The trace has to come first for the same reason.
void frmFail(const std::string& text, const Diagnose::TraceTopic& topic) {
  KIB_TRACE(topic, 1) << text;
  KIB_RAISE(ERR_KIB_FRM_EXCEPTION, "EXCEPT", text);
}

std::string frmTableName(const KoltCommonObjects::InternalTable* t) {
  return std::string(t->getName().data(), t->getName().size());
}

namespace {

std::uint64_t categorySum(const FRMMetadata::CategoryMaps& maps) {
  std::uint64_t s = 0;
  for (const auto& m : maps) s += m.size();
  return s;
}

// Adds b to a; the model error when the sum leaves 64 bits.
std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b) {
  // Compares against the remaining room instead of adding first, so the test itself cannot wrap.
  if (a > std::numeric_limits<std::uint64_t>::max() - b) frmFail("model metadata counts are out of range");
  return a + b;
}

}  // namespace

// Numerical features are counted by their means, not their names, so the result also holds while a
// model has no names yet. With 3 users, 2 items, 1 mean and category maps of 4 and 2 entries, it
// is 3 + 2 + 1 + 6 = 12.
std::uint64_t FRMMetadata::getNumRFeature() const {
  return userIndex.size() + itemIndex.size() + interactionNumericalMean.size() + categorySum(interactionCategoryIndex);
}
std::uint64_t FRMMetadata::getNumUFeature() const { return userNumericalMean.size() + categorySum(userCategoryIndex); }
std::uint64_t FRMMetadata::getNumVFeature() const { return itemNumericalMean.size() + categorySum(itemCategoryIndex); }

void FRMMetadata::writeNumericalMean(const Means& means, Json::Value& doc, const char* key) {
  Json::Value a(Json::arrayValue);
  for (double m : means) a.append(Json::Value(m));
  doc[key] = a;
}

void FRMMetadata::writeCategoricalNum(const CategoryMaps& maps, Json::Value& doc, const char* key) {
  Json::Value a(Json::arrayValue);
  for (const auto& m : maps) a.append(Json::Value(static_cast<Json::UInt64>(m.size())));
  doc[key] = a;
}

// Each name goes to the slot of its index, since walking the map need not follow index order. This
// requires indexes 0 to size - 1 without gaps; readNames gets them back from the array positions.
void FRMMetadata::writeNames(const NameMap& names, Json::Value& doc, const char* key) {
  Json::Value a(Json::arrayValue);
  a.resize(static_cast<Json::ArrayIndex>(names.size()));
  for (const auto& [name, index] : names) a[static_cast<Json::ArrayIndex>(index)] = Json::Value(name);
  doc[key] = a;
}

void FRMMetadata::readNumericalMean(const Json::Value& array, Means& out) {
  out.resize(array.size());
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) out[i] = array[i].asDouble();
}

void FRMMetadata::readCategoricalNum(const Json::Value& array, Counts& out) {
  out.resize(array.size());
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) out[i] = array[i].asUInt64();
}

// A repeated name keeps its first index and leaves the map shorter than the array; read later
// compares the size of the map with the number of means or category counts.
void FRMMetadata::readNames(const Json::Value& array, NameMap& names) {
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) names.emplace(array[i].asString(), static_cast<std::int32_t>(i));
}

// Turns the next `count` texts into a map with indexes local to the block: with offset 5 and count
// 3, texts 5, 6 and 7 get 0, 1 and 2, and offset becomes 8. There is no bounds check here; read
// compares the total size before the first call.
void FRMMetadata::readMap(const Texts& column, std::uint64_t& offset, std::uint64_t count, NameMap& map) {
  for (std::uint64_t i = 0; i < count; ++i) map.emplace(column[offset + i], static_cast<std::int32_t>(i));
  offset += count;
}

// Only type 73 depends on the list: 70, 77 and 100 stay numerical even when listed, and 83 is
// categorical without being listed. A null result makes the callers skip the column without an
// error. Training and processNames share this rule, so a column lands in the same kind of block in
// both.
FRMMetadata::NameMap* FRMMetadata::mapForType(int type, bool listedCategorical, NameMap& numerical,
                                              NameMap& categorical) {
  switch (type) {
    case 70:
    case 77:
    case 100:
      return &numerical;
    case 73:
      return listedCategorical ? &categorical : &numerical;
    case 83:
      return &categorical;
    default:
      return nullptr;
  }
}

void FRMMetadata::insertColumnName(const KoltCommonObjects::ColumnBase& column, std::int32_t position,
                                   const Positions& categoricalPositions, NameMap& numerical, NameMap& categorical) {
  const std::string name(column.getName().data(), column.getName().size());
  const bool listed =
      std::find(categoricalPositions.begin(), categoricalPositions.end(), position) != categoricalPositions.end();
  NameMap* target = mapForType(column.getValueType(), listed, numerical, categorical);
  if (!target) return;
  target->emplace(name, static_cast<std::int32_t>(target->size()));
}

// The keys must match those in read, which takes back the version, counts, means, names, bias and
// factor_num; the remaining settings are not read there. The six name arrays are written even when
// empty, because read accepts names only if all six keys are present.
std::string FRMMetadata::writeDocument(std::uint64_t validSampleNum, const FRMModelParameter& p,
                                       double trainedBias) const {
  Json::Value doc(Json::objectValue);
  doc["validSampleNum"] = static_cast<Json::UInt64>(validSampleNum);
  doc["metadataVersion"] = metadataVersion;
  doc["userNum"] = static_cast<Json::UInt64>(userIndex.size());
  doc["itemNum"] = static_cast<Json::UInt64>(itemIndex.size());
  writeNumericalMean(interactionNumericalMean, doc, "interactionNumericalMean");
  writeNumericalMean(userNumericalMean, doc, "userNumericalMean");
  writeNumericalMean(itemNumericalMean, doc, "itemNumericalMean");
  writeCategoricalNum(interactionCategoryIndex, doc, "interactionCategoricalNum");
  writeCategoricalNum(userCategoryIndex, doc, "userCategoricalNum");
  writeCategoricalNum(itemCategoryIndex, doc, "itemCategoricalNum");
  writeNames(interactionNumericalName, doc, "interactionNumericalName");
  writeNames(userNumericalName, doc, "userNumericalName");
  writeNames(itemNumericalName, doc, "itemNumericalName");
  writeNames(interactionCategoricalName, doc, "interactionCategoricalName");
  writeNames(userCategoricalName, doc, "userCategoricalName");
  writeNames(itemCategoricalName, doc, "itemCategoricalName");
  static const char* const methods[] = {"SGD", "MOMENTUM", "NAG", "ADAGRAD"};
  // The clamp keeps the index inside the table; a method of 5 would be stored as the last entry.
  doc["method"] = methods[std::clamp(p.method, 0, 3)];
  doc["factor_num"] = p.factorNumber;
  doc["sigma"] = p.initialization;
  doc["eta"] = p.learningRate;
  doc["lambda_w"] = p.linearRegularization;
  doc["lambda_v"] = p.regularization;
  doc["max_iteration"] = static_cast<Json::UInt64>(p.maxIteration);
  doc["sgd_exit_threshold"] = p.sgdExitThreshold;
  doc["sgd_exit_interval"] = static_cast<Json::UInt64>(p.sgdExitInterval);
  doc["seed"] = static_cast<Json::UInt64>(p.seed);
  if (p.method == 1 || p.method == 2) doc["momentum"] = p.momentum;
  doc["bias"] = trainedBias;
  return ModelTextWriter::writeCompactJson(doc);
}

void FRMMetadata::writeMetadataTable(const std::string& text, KoltCommonObjects::InternalTable* table) {
  constexpr std::size_t piece = 5000;
  // Rounds up, so 12000 bytes give 3 rows of 5000, 5000 and 2000, and an empty text gives none.
  // Column 0 numbers the pieces, which allows them to be joined in order again.
  const std::size_t rows = (text.size() + piece - 1) / piece;
  table->resize(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    table->getColumn(0)->set(i, static_cast<std::int32_t>(i));
    table->getColumn(1)->set(i, std::string_view(text).substr(i * piece, piece));
  }
}

// The order of the blocks is a contract with read: users, items, then for interaction, user and
// item features the numerical names followed by the category maps. The list is sized from the
// means but filled from the names, so each block needs as many numerical names as means.
FRMMetadata::Texts FRMMetadata::mapTexts() const {
  Texts out(getNumRFeature() + getNumUFeature() + getNumVFeature(), std::string(),
            Texts::allocator_type(interactionNumericalName.get_allocator()));
  std::uint64_t offset = 0;
  KibCancelCounter poll(std::uint64_t{1} << 16);
  auto put = [&](const NameMap& m) {
    for (const auto& [name, index] : m) {
      poll.add(1);
      out[offset + static_cast<std::uint64_t>(index)] = name;
    }
    offset += m.size();
  };
  put(userIndex);
  put(itemIndex);
  put(interactionNumericalName);
  for (const auto& m : interactionCategoryIndex) put(m);
  put(userNumericalName);
  for (const auto& m : userCategoryIndex) put(m);
  put(itemNumericalName);
  for (const auto& m : itemCategoryIndex) put(m);
  return out;
}

// The user and item maps draw on separate node allocators, as processMetadataTrain fills them in
// two jobs that may run at the same time. Those two members must be constructed before the maps
// that refer to them and destroyed after them.
FRMMetadata::FRMMetadata(qtk::allocator& allocator)
    : m_userNodes(allocator),
      m_itemNodes(allocator),
      userIndex(NameMap::allocator_type(m_userNodes)),
      itemIndex(NameMap::allocator_type(m_itemNodes)),
      interactionNumericalName(NameMap::allocator_type(allocator)),
      userNumericalName(NameMap::allocator_type(allocator)),
      itemNumericalName(NameMap::allocator_type(allocator)),
      interactionNumericalMean(Means::allocator_type(allocator)),
      userNumericalMean(Means::allocator_type(allocator)),
      itemNumericalMean(Means::allocator_type(allocator)),
      interactionCategoricalName(NameMap::allocator_type(allocator)),
      userCategoricalName(NameMap::allocator_type(allocator)),
      itemCategoricalName(NameMap::allocator_type(allocator)),
      interactionCategoryIndex(CategoryMaps::allocator_type(allocator)),
      userCategoryIndex(CategoryMaps::allocator_type(allocator)),
      itemCategoryIndex(CategoryMaps::allocator_type(allocator)),
      interactionMaxnnz(Counts::allocator_type(allocator)),
      userMaxnnz(Counts::allocator_type(allocator)),
      itemMaxnnz(Counts::allocator_type(allocator)),
      interactionCategoricalNum(Counts::allocator_type(allocator)),
      userCategoricalNum(Counts::allocator_type(allocator)),
      itemCategoricalNum(Counts::allocator_type(allocator)),
      categoryCol(Positions::allocator_type(allocator)),
      userCategoryCol(Positions::allocator_type(allocator)),
      itemCategoryCol(Positions::allocator_type(allocator)) {}

// Expects a freshly made object, since names, positions and maps are added to what is already
// there. When it raises an error, the object may be partly filled and should not be used.
void FRMMetadata::read(const std::string& document, const Texts& mapColumn) {
  Json::Value doc;
  {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    try {
      parsed = reader->parse(document.data(), document.data() + document.size(), &doc, &errors);
    } catch (const Json::Exception&) {  // nesting beyond the reader's limit
    }
    if (!parsed) frmFail("parse json failed");
  }
  // Valid JSON such as [1] gets this far, but looking up a key needs an object.
  if (!doc.isObject()) frmFail("parse json failed");
  FRMMetadata& m = *this;
  // The conversions throw when a value has the wrong type or range, for example a negative count;
  // that becomes a model error here.
  try {
    m.metadataVersion = doc["metadataVersion"].asInt();
    m.userNum = doc["userNum"].asUInt64();
    m.itemNum = doc["itemNum"].asUInt64();
    readNumericalMean(doc["interactionNumericalMean"], m.interactionNumericalMean);
    readNumericalMean(doc["userNumericalMean"], m.userNumericalMean);
    readNumericalMean(doc["itemNumericalMean"], m.itemNumericalMean);
    readCategoricalNum(doc["interactionCategoricalNum"], m.interactionCategoricalNum);
    readCategoricalNum(doc["userCategoricalNum"], m.userCategoricalNum);
    readCategoricalNum(doc["itemCategoricalNum"], m.itemCategoricalNum);
    const bool older =
        doc.isMember("category_col") || doc.isMember("user_category_col") || doc.isMember("item_category_col");
    static const char* const nameKeys[] = {"interactionNumericalName",   "userNumericalName",   "itemNumericalName",
                                           "interactionCategoricalName", "userCategoricalName", "itemCategoricalName"};
    if (older) {
      // Stored DATA positions do not count the ID column that prediction tables have in front, so
      // 2 becomes 3, while -1 is kept as it is. Side tables have no such column and are not
      // shifted. A missing key yields no positions.
      auto positions = [&](const char* key, Positions& out, bool shift) {
        const Json::Value& a = doc[key];
        for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
          const int v = a[i].asInt();
          out.push_back(shift && v != -1 ? v + 1 : v);
        }
      };
      positions("category_col", m.categoryCol, true);
      positions("user_category_col", m.userCategoryCol, false);
      positions("item_category_col", m.itemCategoryCol, false);
      m.hasNames = false;
    } else if (std::all_of(std::begin(nameKeys), std::end(nameKeys), [&](const char* k) { return doc.isMember(k); })) {
      readNames(doc["interactionNumericalName"], m.interactionNumericalName);
      readNames(doc["userNumericalName"], m.userNumericalName);
      readNames(doc["itemNumericalName"], m.itemNumericalName);
      readNames(doc["interactionCategoricalName"], m.interactionCategoricalName);
      readNames(doc["userCategoricalName"], m.userCategoricalName);
      readNames(doc["itemCategoricalName"], m.itemCategoricalName);
      m.hasNames = true;
    }
    m.bias = doc["bias"].asDouble();
    m.factorNum = doc["factor_num"].asInt();
  } catch (const Json::Exception& e) {
    frmFail(std::string("model metadata is invalid: ") + e.what());
  }
  if (m.factorNum < 0) frmFail("model metadata is invalid: factor_num " + std::to_string(m.factorNum));
  // A name index must address its mean or category block.
  if (m.hasNames && (m.interactionNumericalName.size() != m.interactionNumericalMean.size() ||
                     m.userNumericalName.size() != m.userNumericalMean.size() ||
                     m.itemNumericalName.size() != m.itemNumericalMean.size() ||
                     m.interactionCategoricalName.size() != m.interactionCategoricalNum.size() ||
                     m.userCategoricalName.size() != m.userCategoricalNum.size() ||
                     m.itemCategoricalName.size() != m.itemCategoricalNum.size()))
    frmFail("model metadata is invalid: column names disagree with the column counts");

  // Every addition is checked because a wrapped sum could equal the length of a short list, and
  // readMap would then run past its end. The total covers the same blocks that mapTexts writes.
  std::uint64_t t = checkedAdd(m.userNum, m.itemNum);
  t = checkedAdd(t, m.interactionNumericalMean.size());
  for (auto c : m.interactionCategoricalNum) t = checkedAdd(t, c);
  t = checkedAdd(t, m.userNumericalMean.size());
  for (auto c : m.userCategoricalNum) t = checkedAdd(t, c);
  t = checkedAdd(t, m.itemNumericalMean.size());
  for (auto c : m.itemCategoricalNum) t = checkedAdd(t, c);
  if (mapColumn.size() != t)
    frmFail("map column is inconsistent with the model metadata, column size: " + std::to_string(mapColumn.size()) +
            ", expected: " + std::to_string(t));

  std::uint64_t offset = 0;
  readMap(mapColumn, offset, m.userNum, m.userIndex);
  readMap(mapColumn, offset, m.itemNum, m.itemIndex);
  // The texts in these slots are the numerical names, which come from the document or from
  // processNames, so they are only stepped over. Without the step, every later category would be
  // read from the wrong place.
  offset += m.interactionNumericalMean.size();
  m.interactionCategoryIndex.resize(m.interactionCategoricalNum.size(), m.emptyMap());
  for (std::size_t i = 0; i < m.interactionCategoricalNum.size(); ++i)
    readMap(mapColumn, offset, m.interactionCategoricalNum[i], m.interactionCategoryIndex[i]);
  offset += m.userNumericalMean.size();
  m.userCategoryIndex.resize(m.userCategoricalNum.size(), m.emptyMap());
  for (std::size_t i = 0; i < m.userCategoricalNum.size(); ++i)
    readMap(mapColumn, offset, m.userCategoricalNum[i], m.userCategoryIndex[i]);
  offset += m.itemNumericalMean.size();
  m.itemCategoryIndex.resize(m.itemCategoricalNum.size(), m.emptyMap());
  for (std::size_t i = 0; i < m.itemCategoricalNum.size(); ++i)
    readMap(mapColumn, offset, m.itemCategoricalNum[i], m.itemCategoryIndex[i]);
  // The document does not store these counts, so the number of categories takes their place when
  // processData bounds the entries of a row.
  m.interactionMaxnnz = m.interactionCategoricalNum;
  m.userMaxnnz = m.userCategoricalNum;
  m.itemMaxnnz = m.itemCategoricalNum;
}

// Applies to models stored with positions; with names present it returns at once. Column counts
// must match exactly: 2 means, 1 category map and the 3 fixed columns ID, USER and ITEM require a
// DATA table of 6 columns. The maps are built aside and moved in after all checks, so a failure
// leaves the names as they were.
void FRMMetadata::processNames(const KoltCommonObjects::InternalTable* data,
                               const KoltCommonObjects::InternalTable* userInfo,
                               const KoltCommonObjects::InternalTable* itemInfo) {
  if (hasNames) return;
  NameMap rn = emptyMap(), rc = emptyMap(), un = emptyMap(), uc = emptyMap(), vn = emptyMap(), vc = emptyMap();
  auto fill = [&](const KoltCommonObjects::InternalTable* t, std::size_t fixed, std::size_t first, const Means& means,
                  const CategoryMaps& cats, const Positions& positions, NameMap& num, NameMap& cat) {
    const std::size_t expected = means.size() + cats.size() + fixed;
    const std::size_t have = t ? t->getColumnCount() : 0;
    const std::string name = t ? frmTableName(t) : std::string();
    auto fail = [&] {
      frmFail("table " + name + " is inconsistent with the model, number of column: " + std::to_string(have) +
              ", expected: " + std::to_string(expected));
    };
    if (have != expected) fail();
    for (std::size_t i = first; i < have; ++i)
      insertColumnName(*t->getColumn(i), static_cast<std::int32_t>(i), positions, num, cat);
    // The column count alone is not enough: a column of another type lands in the other map or in
    // none, and a repeated name adds nothing.
    if (num.size() != means.size() || cat.size() != cats.size()) fail();
  };
  fill(data, 3, 3, interactionNumericalMean, interactionCategoryIndex, categoryCol, rn, rc);
  // A side table is looked at only if the model has features for it. If it does and the table is
  // null, 0 columns are compared with at least 2 expected, which raises the error.
  if (getNumUFeature() != 0) fill(userInfo, 1, 1, userNumericalMean, userCategoryIndex, userCategoryCol, un, uc);
  if (getNumVFeature() != 0) fill(itemInfo, 1, 1, itemNumericalMean, itemCategoryIndex, itemCategoryCol, vn, vc);
  interactionNumericalName = std::move(rn);
  interactionCategoricalName = std::move(rc);
  userNumericalName = std::move(un);
  userCategoricalName = std::move(uc);
  itemNumericalName = std::move(vn);
  itemCategoricalName = std::move(vc);
  hasNames = true;
}

}  // namespace ZFN_KIB
