// The encoding of a data table (ID column, then features) into the dense
// n x d column-major matrix of a Gaussian mixture: numeric columns first, in
// the order they were added, then one block of indicator columns per
// categorical column (one per category, the set position holding the
// categorical weight). Text columns (every text kind) are categorical,
// INTEGER columns when named as such; everything else is numeric.
//
// Training builds the encoding from the data (prepareTrain); the model keeps
// it as its "DataProcessor" object (writeToJson), which prediction restores
// (preparePredict, every member checked). process() fills the matrix in host
// jobs, one table column at a time, and refuses NULLs in the ID column and in
// every used column, a feature the encoding names but the table lacks, and a
// text column where a numeric feature is expected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/string.h>

#include "Utilities/Kits/TextKeyMap.h"

namespace Json {
class Value;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// The maps, their texts and the job objects live in the allocator the
// processor is made with (the calling driver's or the kept model's).
class GMMDataProcessor {
public:
  // Looked up by a text's bytes.
  using NameMap = TextKeyMap<std::int32_t>;
  using NameMaps = std::vector<NameMap, qtk::stl_allocator<NameMap>>;

  explicit GMMDataProcessor(qtk::allocator& allocator);
  // In the library allocator.
  GMMDataProcessor();

  // Scans the feature columns (positions 1 ...) in table order.
  void prepareTrain(const KoltCommonObjects::InternalTable* table, const std::vector<std::string>& excluded,
                    const std::vector<std::string>& categorical);
  // n = the table's rows, d = the encoded dimension; encoded = n x d
  // column-major, zero where no value is set.
  void process(const KoltCommonObjects::InternalTable* table, std::vector<double, qtk::stl_allocator<double>>& encoded,
               std::int32_t& n, std::int32_t& d, std::int32_t threadNumber) const;

  void writeToJson(Json::Value& value) const;
  void preparePredict(const Json::Value& value);

  // A map as a JSON array holding each name at its index, and back (the
  // first occurrence of a name keeps its index).
  static void writeMapToJson(const NameMap& map, Json::Value& value);
  static void readMapFromJson(NameMap& map, const Json::Value& value);

  void setCategoricalWeight(double weight) { m_weight = weight; }
  double categoricalWeight() const { return m_weight; }
  std::int32_t dimension() const { return m_d; }
  const NameMap& numericalNames() const { return m_numericalName; }
  const NameMap& categoricalNames() const { return m_categoricalName; }
  const NameMaps& categoricalMaps() const { return m_categoricalMaps; }

private:
  // A name or category as a key of this processor's maps.
  qtk::string key(std::string_view text) const;

  qtk::allocator* m_allocator;
  std::int32_t m_d = 0;
  NameMap m_numericalName;
  NameMap m_categoricalName;
  NameMaps m_categoricalMaps;
  double m_weight = 1.0;
};

}  // namespace ZFN_KIB
