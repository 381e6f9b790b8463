/*
 * Turns a table into the dense column-major matrix of doubles that a mixture model works on: one
 * matrix column per numeric table column, then a block per categorical column with one matrix
 * column per category. The layout is held in name-to-index maps, which either prepareTrain builds
 * from a table or preparePredict restores from model JSON; process then fills a matrix from them
 * without changing them. writeToJson saves the same maps, so that training and prediction agree on
 * what each matrix column means.
 */
#include "ClusterAnalysis/GMM/GMMDataProcessor.h"
#include "services/kibCancel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/ColumnDictBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>
#include <json/json.h>

#include "ClusterAnalysis/GMM/GMM.h"
#include "Utilities/Kits/JsonRead.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// One table column that the encoding uses: the ID column (NULL test only), a
// numeric column (its matrix column) or a categorical one (its block).
struct GmmColumnPlan {
  std::size_t position;
  enum Kind { ID, NUMERIC, CATEGORICAL } kind;
  // For NUMERIC this is the matrix column itself; for CATEGORICAL it is the index into
  // m_categoricalMaps, whose first matrix column has to be worked out from the sizes of the blocks
  // before it. The ID entry does not use it.
  std::int32_t ordinal;
};

// A column shorter than the table is reported as if it held nulls, since the rows it lacks have no
// value to encode.
void gmmCheckNulls(const InternalTable* table, const ColumnBase* col, std::uint64_t rows) {
  if (col->size64() < rows || col->hasNulls())
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", col->getName(), "TAB", table->getName());
}

// Inverts a map into a list. The indices must be exactly 0 to size - 1, because they address a
// vector of that size.
std::vector<std::string> gmmNamesByIndex(const GMMDataProcessor::NameMap& map) {
  std::vector<std::string> names(map.size());
  for (const auto& [name, index] : map) names[static_cast<std::size_t>(index)] = name;
  return names;
}

// A JSON array of strings without repeats (a missing member is empty).
void gmmCheckNameArray(const Json::Value* v, const char* what) {
  if (v == nullptr) return;
  if (!v->isArray()) gmmRaise(std::string("\"") + what + "\" of the model is not an array.");
  std::unordered_set<std::string> seen;
  for (const Json::Value& e : *v) {
    if (!e.isString()) gmmRaise(std::string("\"") + what + "\" of the model holds a value that is not a string.");
    // A repeat has to be refused here: readMapFromJson would drop the second entry yet still count
    // its position, so the indices would have a gap and the highest one would lie beyond the map's
    // size.
    if (!seen.insert(e.asString()).second)
      gmmRaise(std::string("\"") + what + "\" of the model names \"" + e.asString() + "\" twice.");
  }
}

}  // namespace

// The name maps and their key texts draw on this allocator, and only its address is kept, so it
// must outlive the processor.
GMMDataProcessor::GMMDataProcessor(qtk::allocator& allocator)
    : m_allocator(&allocator),
      m_numericalName(NameMap::allocator_type(allocator)),
      m_categoricalName(NameMap::allocator_type(allocator)),
      m_categoricalMaps(NameMaps::allocator_type(allocator)) {}

GMMDataProcessor::GMMDataProcessor() : GMMDataProcessor(getGlobalKIBAllocator()) {}

qtk::string GMMDataProcessor::key(std::string_view text) const { return textKey(text, *m_allocator); }

// Adds to the maps and to m_d without clearing them, so it expects a processor that has not been
// prepared yet.
void GMMDataProcessor::prepareTrain(const InternalTable* table, const std::vector<std::string>& excluded,
                                    const std::vector<std::string>& categorical) {
  const auto contains = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  // Column 0 is the ID column and never becomes a feature.
  for (std::size_t c = 1; c < table->getColumnCount(); ++c) {
    const ColumnBase* col = table->getColumn(c);
    const std::string name(col->getName());
    if (contains(excluded, name)) continue;
    // Columns are later found again by name alone, so two used columns with one name could not be
    // told apart. Excluded columns were skipped above and may repeat.
    if (m_numericalName.count(name) != 0 || m_categoricalName.count(name) != 0)
      gmmRaise("column name " + name + " occurs twice in table " + std::string(table->getName()) + ".");
    // only the string kind 83 and named integer columns are categorical; the
    // other text kinds count as numeric and are read as numbers
    const int type = col->getValueType();
    const bool isCategorical =
        type == KoltTypes::TYPE_STRING || (KoltTypes::isIntegerCode(type) && contains(categorical, name));
    if (!isCategorical) {
      // The size is read before the insertion, so the first numeric column gets 0, the next 1, and
      // so on.
      m_numericalName.emplace(key(name), static_cast<std::int32_t>(m_numericalName.size()));
      ++m_d;
      continue;
    }
    // This index and the push_back at the end of the loop body advance together, so the column's
    // ordinal is also the position of its category map.
    m_categoricalName.emplace(key(name), static_cast<std::int32_t>(m_categoricalName.size()));
    // the category texts in byte order, numbered in that order
    std::set<qtk::string, std::less<>, qtk::stl_allocator<qtk::string>> values{
        qtk::stl_allocator<qtk::string>(*m_allocator)};
    const KoltCommonObjects::ColumnDictBase* dict = ZFN_KIB::kibColumnDict(*col);
    std::string text;
    for (std::size_t id = 0; id < dict->size(); ++id)
      if (dict->getValue(static_cast<KoltCommonObjects::ColumnDictBase::ValueId>(id), text)) values.insert(key(text));
    NameMap codes{NameMap::allocator_type(*m_allocator)};
    // Iterating the ordered set makes the codes independent of the dictionary's own order: a
    // dictionary holding "b", "c", "a" gives a = 0, b = 1, c = 2.
    for (const qtk::string& v : values) codes.emplace(v, static_cast<std::int32_t>(codes.size()));
    // Each category takes a matrix column of its own: two numeric columns and one with three
    // categories make m_d 5.
    m_d += static_cast<std::int32_t>(codes.size());
    m_categoricalMaps.push_back(std::move(codes));
  }
}

void GMMDataProcessor::process(const InternalTable* table, std::vector<double, qtk::stl_allocator<double>>& encoded,
                               std::int32_t& n, std::int32_t& d, std::int32_t threadNumber) const {
  const std::uint64_t rows = table->size64();
  if (rows > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    gmmRaise("table " + std::string(table->getName()) + " has too many rows.");
  // The table's columns that the encoding names, by name; a name the table
  // lacks leaves its matrix columns at 0. The host reads no text column as
  // numbers.
  std::vector<GmmColumnPlan> plan{{0, GmmColumnPlan::ID, 0}};
  // Returns 0 for a name that is not found, which cannot be mistaken for a hit because the search
  // starts behind the ID column.
  const auto locate = [&](std::string_view name) {
    for (std::size_t pos = 1; pos < table->getColumnCount(); ++pos)
      if (table->getColumn(pos)->getName() == name) return pos;
    return std::size_t{0};
  };
  for (const auto& [name, ordinal] : m_numericalName) {
    const std::size_t pos = locate(name);
    if (pos == 0) continue;
    if (KoltTypes::isTextCode(table->getColumn(pos)->getValueType()))
      gmmRaise("column " + std::string(name) + " of table " + std::string(table->getName()) +
               " cannot be read as numbers.");
    plan.push_back({pos, GmmColumnPlan::NUMERIC, ordinal});
  }
  for (const auto& [name, ordinal] : m_categoricalName)
    if (const std::size_t pos = locate(name); pos != 0) plan.push_back({pos, GmmColumnPlan::CATEGORICAL, ordinal});
  // Puts the columns in table order, so a lone job meets them, and raises for the first bad one,
  // in that order.
  std::sort(plan.begin(), plan.end(),
            [](const GmmColumnPlan& a, const GmmColumnPlan& b) { return a.position < b.position; });

  // Computed in long double so that the product cannot wrap around as an integer would; 1,000,000
  // rows by 50 columns come to 400,000,000 bytes.
  const long double bytes = static_cast<long double>(rows) * static_cast<long double>(m_d) * 8.0L;
  kibRequireMemory(encoded.get_allocator().get_allocator(), bytes,
                   "the encoded data of " + std::to_string(rows) + " x " + std::to_string(m_d) + " values");
  n = static_cast<std::int32_t>(rows);
  d = m_d;
  // The zeros are part of the result: categorical columns write only the cells of matching rows,
  // and a model column that the table lacks is not written at all.
  encoded.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(m_d), 0.0);
  std::vector<std::int32_t> offsets(m_categoricalMaps.size());
  std::int32_t offset = static_cast<std::int32_t>(m_numericalName.size());
  // The blocks follow the numeric columns in ordinal order. With 2 numeric columns and category
  // maps of sizes 3 and 4, the offsets are 2 and 5 and d is 9.
  for (std::size_t q = 0; q < m_categoricalMaps.size(); ++q) {
    offsets[q] = offset;
    offset += static_cast<std::int32_t>(m_categoricalMaps[q].size());
  }
  double* out = encoded.data();
  // Runs concurrently for different plan entries. No lock is needed on the matrix, as each entry
  // writes only to its own matrix columns.
  const auto work = [&](const GmmColumnPlan& p) {
    const ColumnBase* col = table->getColumn(p.position);
    gmmCheckNulls(table, col, rows);
    if (p.kind == GmmColumnPlan::NUMERIC) {
      // Filled by getNative but not looked at, since the check above has already raised for a
      // column with nulls.
      KoltUtils::BitVector nulls;
      if (!col->getNative(0, rows, out + static_cast<std::size_t>(p.ordinal) * rows, 8, nulls))
        gmmRaise("column " + std::string(col->getName()) + " cannot be read as numbers.");
    } else if (p.kind == GmmColumnPlan::CATEGORICAL) {
      const KoltCommonObjects::ColumnDictBase* dict = ZFN_KIB::kibColumnDict(*col);
      const NameMap& codes = m_categoricalMaps[static_cast<std::size_t>(p.ordinal)];
      const std::size_t first = static_cast<std::size_t>(offsets[static_cast<std::size_t>(p.ordinal)]);
      // Walks the model's categories rather than the table's, so a text unknown to the model
      // leaves its row at 0 throughout the block.
      for (const auto& [text, code] : codes) {
        const std::vector<std::uint32_t>* hits = nullptr;
        if (dict->find(text, &hits) == KoltCommonObjects::ColumnDictBase::none || hits == nullptr) continue;
        // Start of the category's matrix column: with 100 rows, a block starting at column 2 and
        // code 1, this is column 3, which begins at cell 300.
        double* target = out + (first + static_cast<std::size_t>(code)) * rows;
        for (const std::uint32_t r : *hits) target[r] = m_weight;
      }
    }
  };
  // threadNumber jobs (a lone one too) take the columns one at a time from
  // a shared dispenser.
  const auto jobs = static_cast<std::uint64_t>(std::max(1, threadNumber));
  std::atomic<std::uint64_t> next{0};
  constexpr const char* kJob = "ZFN_KIB::GMMDataProcessor::ProcessDataJob";
  runRanges(jobs, jobs, RangeJobTexts{kJob, fixedDetails(kJob), nullptr, m_allocator},
            [&](std::uint64_t, std::uint64_t, std::uint64_t) {
              // The range handed to the job is ignored; fetch_add gives each plan entry to exactly
              // one job. With more jobs than columns, the surplus ones draw a number past the end
              // and finish at once.
              for (std::uint64_t i = next.fetch_add(1); i < plan.size(); i = next.fetch_add(1))
                work(plan[static_cast<std::size_t>(i)]);
            });
}

// A name's place in the array is its index, so no numbers are stored and readMapFromJson gets the
// same indices back.
void GMMDataProcessor::writeMapToJson(const NameMap& map, Json::Value& value) {
  value = Json::Value(Json::arrayValue);
  for (const std::string& name : gmmNamesByIndex(map)) value.append(name);
}

// Relies on gmmCheckNameArray having passed the array: an entry that is not a string would be
// skipped while its position still counts.
void GMMDataProcessor::readMapFromJson(NameMap& map, const Json::Value& value) {
  if (!value.isArray()) return;
  for (Json::ArrayIndex i = 0; i < value.size(); ++i)
    if (value[i].isString())
      map.emplace(qtk::string(std::string_view(value[i].asString()), qtk::stl_allocator<char>(map.get_allocator())),
                  static_cast<std::int32_t>(i));
}

void GMMDataProcessor::writeToJson(Json::Value& value) const {
  writeMapToJson(m_numericalName, value["numericalName"]);
  writeMapToJson(m_categoricalName, value["categoricalName"]);
  Json::Value maps(Json::arrayValue);
  for (const NameMap& m : m_categoricalMaps) {
    Json::Value a;
    writeMapToJson(m, a);
    maps.append(a);
  }
  value["categoricalMaps"] = maps;
  value["categoricalWeight"] = m_weight;
}

// Checks the document before touching any member, so a malformed one raises with the previous
// state intact. Only the test of the total column count comes after the members have been
// replaced.
void GMMDataProcessor::preparePredict(const Json::Value& value) {
  if (!value.isObject()) gmmRaise("the model has no \"DataProcessor\" object.");
  const Json::Value* numerical = jsonMember(value, "numericalName");
  const Json::Value* categorical = jsonMember(value, "categoricalName");
  const Json::Value* maps = jsonMember(value, "categoricalMaps");
  const Json::Value* weight = jsonMember(value, "categoricalWeight");
  gmmCheckNameArray(numerical, "numericalName");
  gmmCheckNameArray(categorical, "categoricalName");
  const Json::ArrayIndex q = categorical != nullptr ? categorical->size() : 0;
  if (maps != nullptr && !maps->isArray()) gmmRaise("\"categoricalMaps\" of the model is not an array.");
  // Missing maps count as zero lists, which is accepted only when there are no categorical columns
  // either. The loop below can therefore dereference maps whenever it runs.
  if ((maps != nullptr ? maps->size() : 0) != q)
    gmmRaise("\"categoricalMaps\" of the model does not have one list of categories per categorical column.");
  for (Json::ArrayIndex i = 0; i < q; ++i) gmmCheckNameArray(&(*maps)[i], "categoricalMaps");
  if (weight != nullptr && !(weight->isNumeric() && std::isfinite(weight->asDouble())))
    gmmRaise("\"categoricalWeight\" of the model is not a number.");
  // Each list is already free of repeats, so only a name present in both lists remains to be
  // found. The entries are known to be strings by now.
  if (numerical != nullptr)
    for (const Json::Value& e : *numerical)
      if (categorical != nullptr)
        for (const Json::Value& c : *categorical)
          if (c.asString() == e.asString()) gmmRaise("the model names column " + e.asString() + " twice.");
  m_numericalName.clear();
  m_categoricalName.clear();
  if (numerical != nullptr) readMapFromJson(m_numericalName, *numerical);
  if (categorical != nullptr) readMapFromJson(m_categoricalName, *categorical);
  m_categoricalMaps.assign(q, NameMap(NameMap::allocator_type(*m_allocator)));
  for (Json::ArrayIndex i = 0; i < q; ++i) readMapFromJson(m_categoricalMaps[i], (*maps)[i]);
  // Without a stored weight the categorical blocks stay at 0 and only the numeric columns carry
  // values.
  m_weight = weight != nullptr ? weight->asDouble() : 0.0;
  // Summed in 64 bits so that the limit is tested on the true total before it is narrowed to m_d.
  std::int64_t d = static_cast<std::int64_t>(m_numericalName.size());
  for (const NameMap& m : m_categoricalMaps) d += static_cast<std::int64_t>(m.size());
  if (d > std::numeric_limits<std::int32_t>::max()) gmmRaise("the model has too many encoded columns.");
  m_d = static_cast<std::int32_t>(d);
}

}  // namespace ZFN_KIB
