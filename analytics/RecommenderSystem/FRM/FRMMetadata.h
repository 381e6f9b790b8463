// What a factorized regression model knows of its features: user and item
// indices, the numerical and categorical feature columns of the interaction
// (DATA), user and item blocks, their means and category indices. Stored as
// a JSON document over MODEL_METADATA rows and as the MAP column of MODEL,
// in the global feature order: users, items, interaction numerical columns,
// interaction categories, user numerical columns, user categories, item
// numerical columns, item categories.
#pragma once

#include <Diagnose/TraceTopic.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Utilities/PrefixTree/PrefixTreeArena.h"

namespace Json {
class Value;
}
namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

struct FRMModelParameter;

// The maps' entries and the per-column vectors live in the allocator the
// metadata is made with (the call's, or the kept model's); the object itself
// is made there too (qtk::make_smart).
class FRMMetadata {
public:
  // Looked up by a text's bytes (a piece of a cell is found without a copy);
  // the hash is the one of std::string.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  using NameMap = std::unordered_map<std::string, std::int32_t, TextHash, std::equal_to<>,
                                     qtk::stl_allocator<std::pair<const std::string, std::int32_t>>>;
  using Means = qtk::vector<double>;
  using CategoryMaps = qtk::vector<NameMap>;
  using Counts = qtk::vector<std::uint64_t>;
  using Positions = qtk::vector<std::int32_t>;
  using Texts = qtk::vector<std::string>;

  explicit FRMMetadata(qtk::allocator& allocator);
  FRMMetadata(const FRMMetadata&) = delete;
  FRMMetadata& operator=(const FRMMetadata&) = delete;
  // An empty map in the metadata's allocator.
  NameMap emptyMap() const { return NameMap(interactionNumericalName.get_allocator()); }

private:
  // the user and item indexes' nodes (millions of ids), each in an arena of
  // its own (the two are built by jobs of their own at once), returned at
  // once where a walk freeing them one by one took seconds after a cancel
  PrefixTreeArena m_userNodes, m_itemNodes;

public:
  NameMap userIndex, itemIndex;
  NameMap interactionNumericalName, userNumericalName, itemNumericalName;
  Means interactionNumericalMean, userNumericalMean, itemNumericalMean;
  NameMap interactionCategoricalName, userCategoricalName, itemCategoricalName;
  CategoryMaps interactionCategoryIndex, userCategoryIndex, itemCategoryIndex;
  Counts interactionMaxnnz, userMaxnnz, itemMaxnnz;
  std::uint64_t userNum = 0, itemNum = 0;
  Counts interactionCategoricalNum, userCategoricalNum, itemCategoricalNum;
  double bias = 0;
  std::int32_t factorNum = 0;
  bool hasNames = false;
  // Older documents: positions of the integer columns that are categorical
  // (DATA positions already shifted to the prediction layout).
  Positions categoryCol, userCategoryCol, itemCategoryCol;
  std::int32_t metadataVersion = 1;

  std::uint64_t getNumRFeature() const;
  std::uint64_t getNumUFeature() const;
  std::uint64_t getNumVFeature() const;

  // Completes the six name maps of an older model from the column names of
  // the prediction tables (DATA: ID, USER, ITEM, features); nothing when the
  // names are known. The maps change only when every table fits.
  void processNames(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* userInfo,
                    const KoltCommonObjects::InternalTable* itemInfo);

  // The document of a trained model (compact JSON text).
  std::string writeDocument(std::uint64_t validSampleNum, const FRMModelParameter& parameters,
                            double trainedBias) const;
  // MODEL_METADATA rows: pieces of at most 5000 bytes, ROW_INDEX from 0.
  static void writeMetadataTable(const std::string& text, KoltCommonObjects::InternalTable* table);
  // The MAP texts of the global feature order.
  Texts mapTexts() const;

  // Fills an empty metadata object with a stored model's metadata from its
  // document text and its MAP texts (MODEL rows in ID order); raises the
  // model error on a document or map that does not fit.
  void read(const std::string& document, const Texts& mapColumn);

  static void writeNumericalMean(const Means& means, Json::Value& doc, const char* key);
  static void writeCategoricalNum(const CategoryMaps& maps, Json::Value& doc, const char* key);
  static void writeNames(const NameMap& names, Json::Value& doc, const char* key);
  static void readNumericalMean(const Json::Value& array, Means& out);
  static void readCategoricalNum(const Json::Value& array, Counts& out);
  static void readNames(const Json::Value& array, NameMap& names);
  static void readMap(const Texts& column, std::uint64_t& offset, std::uint64_t count, NameMap& map);
  // By host type: 70, 77, 100 numerical; 73 categorical when the position
  // is listed, else numerical; 83 categorical; others none.
  // The map a feature column of host type `type` enters: numerical for 70,
  // 77, 100 and an integer not listed as categorical, categorical for a
  // listed integer and a text; none for other types.
  static NameMap* mapForType(int type, bool listedCategorical, NameMap& numerical, NameMap& categorical);
  static void insertColumnName(const KoltCommonObjects::ColumnBase& column, std::int32_t position,
                               const Positions& categoricalPositions, NameMap& numerical, NameMap& categorical);
};

// The table's name.
std::string frmTableName(const KoltCommonObjects::InternalTable* table);

// Raises ERR_KIB_FRM_EXCEPTION with the text (traced first at level 1, on
// TRACE_KIB_FRM or on the given topic).
[[noreturn]] void frmFail(const std::string& text);
[[noreturn]] void frmFail(const std::string& text, const Diagnose::TraceTopic& topic);

}  // namespace ZFN_KIB
