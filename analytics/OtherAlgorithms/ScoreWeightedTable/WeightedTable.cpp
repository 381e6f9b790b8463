/*
 * Turns attribute values into weighted score contributions through key-to-weight maps.
 * makeKey2Weight() picks the mapper; its user then calls getData() to hold the attribute's values
 * and CreateMapFun() to build the map, both before run(). run() only reads that state and changes
 * only values[begin, end), so disjoint ranges of one mapper can be worked on at the same time. A
 * read that fails is traced and raised, never replaced by a default.
 */
#include "OtherAlgorithms/ScoreWeightedTable/WeightedTable.h"

#include <algorithm>
#include <type_traits>

#include <qtk/string.h>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltUtils/BitVector.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

void weightedTableReadFailed(const KoltCommonObjects::ColumnBase& column, std::uint64_t row) {
  // The trace counts rows from one: index 0 is reported as row 1.
  KIB_TRACE(TRACE_KIB_WEIGHTEDTABLE, 1) << "Column " << column.getName() << ":get row " << row + 1 << " not success";
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Data reading failed. Check trace for details.");
}

namespace {

qtk::string weightedText(const KoltCommonObjects::ColumnBase& c, std::uint64_t r, qtk::allocator& a) {
  qtk::string v{qtk::stl_allocator<char>(a)};
  if (!c.get(r, v)) weightedTableReadFailed(c, r);
  return v;
}

// Keys and attribute values pass through the same narrowing, so equal doubles still match as
// floats. Distinct doubles can fall together: 16777217 becomes 16777216.
float weightedFloat(const KoltCommonObjects::ColumnBase& c, std::uint64_t r) {
  double v = 0.0;
  if (!c.get(r, v)) weightedTableReadFailed(c, r);
  return static_cast<float>(v);
}

std::int32_t weightedInt(const KoltCommonObjects::ColumnBase& c, std::uint64_t r) {
  std::int32_t v = 0;
  if (!c.get(r, v)) weightedTableReadFailed(c, r);
  return v;
}

// One bulk read of rows [0, rows); `step` (the reading step and "Column ")
// begins the trace of a failed read.
template <class T>
using WeightedList = std::vector<T, qtk::stl_allocator<T>>;

WeightedList<std::int32_t> weightedIntColumn(const KoltCommonObjects::ColumnBase& c, std::uint64_t rows,
                                             const char* step, qtk::allocator& a) {
  WeightedList<std::int32_t> v(rows, 0, qtk::stl_allocator<std::int32_t>(a));
  KoltUtils::BitVector nulls;
  // With no rows the read is skipped and the empty list is returned.
  if (rows > 0 && !c.getNative(0, rows, v.data(), sizeof(std::int32_t), nulls)) {
    KIB_TRACE(TRACE_KIB_WEIGHTEDTABLE, 1) << step << c.getName() << " getNative"
                                          << " not success";
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Data reading failed. Check trace for details.");
  }
  // A single null rejects the whole column, so callers get a list in which every entry is a real
  // value.
  for (std::uint64_t r = 0; r < rows; ++r)
    if (nulls.test(r)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", c.getName());
  return v;
}

float weightedAdd(float score, float weight, float mapped) {
  // The named float rounds the product before the sum. Multiplying in double instead would change
  // the low digits of the scores.
  const float term = weight * mapped;
  return static_cast<float>(static_cast<double>(score) + static_cast<double>(term));
}

template <class Key>
class DiscreteMap : public Key2WeightBase {
public:
  explicit DiscreteMap(qtk::allocator& a)
      : m_map(qtk::stl_allocator<std::pair<const Key, float>>(a)), m_data(qtk::stl_allocator<Key>(a)), m_allocator(a) {}
  void getData(const KoltCommonObjects::ColumnBase& column) override {
    const std::uint64_t n = column.size64();
    // A second call replaces the held values instead of appending, which keeps index r equal to
    // the data row.
    m_data.clear();
    m_data.reserve(n);
    for (std::uint64_t r = 0; r < n; ++r) m_data.push_back(read(column, r));
  }
  void CreateMapFun(std::uint64_t rows, const KoltCommonObjects::ColumnBase& keys,
                    const KoltCommonObjects::ColumnBase& values) override {
    for (std::uint64_t i = 0; i < rows; ++i) {
      Key k = read(keys, i);
      const float v = weightedFloat(values, i);
      // emplace() does not overwrite: rows (5, 0.2) and (5, 0.9) leave 5 mapped to 0.2. The map is
      // not cleared beforehand, so entries of an earlier call would also win.
      m_map.emplace(std::move(k), v);
    }
  }
  void run(float* values, std::uint64_t begin, std::uint64_t end, float weight) const override {
    for (std::uint64_t r = begin; r < end; ++r) {
      // The match is exact, for floats too; there is no tolerance after the narrowing.
      const auto it = m_map.find(m_data[r]);
      values[r] = weightedAdd(values[r], weight, it == m_map.end() ? 0.0f : it->second);
    }
  }

protected:
  Key read(const KoltCommonObjects::ColumnBase& c, std::uint64_t r) const {
    if constexpr (std::is_same_v<Key, qtk::string>)
      return weightedText(c, r, m_allocator);
    else if constexpr (std::is_same_v<Key, std::int32_t>)
      return weightedInt(c, r);
    else
      return weightedFloat(c, r);
  }
  std::map<Key, float, std::less<Key>, qtk::stl_allocator<std::pair<const Key, float>>> m_map;
  WeightedList<Key> m_data;
  qtk::allocator& m_allocator;
};

// Integers take the bulk read for the attribute's values, so a null there raises the null-value
// error with the column's name. The map keys still go through read() one by one.
class IntDiscrete2Weight final : public DiscreteMap<std::int32_t> {
public:
  using DiscreteMap<std::int32_t>::DiscreteMap;
  void getData(const KoltCommonObjects::ColumnBase& column) override {
    m_data = weightedIntColumn(column, column.size64(), "CreateKey2Weight: Column ", m_allocator);
  }
};

// A step function over sorted boundaries: m_bounds finds the interval and the inherited m_map
// gives its value. Members of the base need this-> because the base depends on Key.
template <class Key>
class ContinuousMap final : public DiscreteMap<Key> {
public:
  explicit ContinuousMap(qtk::allocator& a) : DiscreteMap<Key>(a), m_bounds(qtk::stl_allocator<Key>(a)) {}
  void getData(const KoltCommonObjects::ColumnBase& column) override {
    if constexpr (std::is_same_v<Key, std::int32_t>)
      this->m_data = weightedIntColumn(column, column.size64(), "CreateKey2Weight: Column ", this->m_allocator);
    else
      DiscreteMap<Key>::getData(column);
  }
  void CreateMapFun(std::uint64_t rows, const KoltCommonObjects::ColumnBase& keys,
                    const KoltCommonObjects::ColumnBase& values) override {
    // The map and the boundaries must come from the same rows of the same column, since run()
    // dereferences the lookup of a boundary without testing it.
    DiscreteMap<Key>::CreateMapFun(rows, keys, values);
    if constexpr (std::is_same_v<Key, std::int32_t>) {
      m_bounds = weightedIntColumn(keys, rows, "CreateMapFun: Column ", this->m_allocator);
    } else {
      m_bounds.resize(rows);
      for (std::uint64_t i = 0; i < rows; ++i) m_bounds[i] = this->read(keys, i);
    }
    // upper_bound() in run() needs ascending order. Repeated keys may stay: in 10, 10, 20 the
    // value 10 lands past both tens, and one step back is a 10 again.
    std::sort(m_bounds.begin(), m_bounds.end());
  }
  void run(float* values, std::uint64_t begin, std::uint64_t end, float weight) const override {
    for (std::uint64_t r = begin; r < end; ++r) {
      const Key x = this->m_data[r];
      // the largest boundary at or below x
      const auto it = std::upper_bound(m_bounds.begin(), m_bounds.end(), x);
      float mapped = 0.0f;
      // With boundaries 0, 10, 20: 15 finds 20 and steps back to 10, 10 itself also gives 10, 25
      // finds the end and steps back to 20, and -1 finds the beginning and keeps 0.
      if (it != m_bounds.begin()) mapped = this->m_map.find(*(it - 1))->second;
      values[r] = weightedAdd(values[r], weight, mapped);
    }
  }

private:
  WeightedList<Key> m_bounds;
};

}  // namespace

KibInPtr<Key2WeightBase> makeKey2Weight(int discreteFlag, int typeCode, qtk::allocator& a) {
  const bool text = typeCode == 67 || typeCode == 83 || typeCode == 86;
  const bool integer = typeCode == 73;
  const bool number = typeCode == 70 || typeCode == 77 || typeCode == 100;
  // A flag of 2 acts like 1, and -1 like 0. Texts are handled only in this branch, so a text code
  // with flag 0 falls through to null, which the caller has to test.
  if (discreteFlag >= 1) {
    if (text) return kibMakeIn<DiscreteMap<qtk::string>>(a, a);
    if (integer) return kibMakeIn<IntDiscrete2Weight>(a, a);
    if (number) return kibMakeIn<DiscreteMap<float>>(a, a);
    return nullptr;
  }
  if (integer) return kibMakeIn<ContinuousMap<std::int32_t>>(a, a);
  if (number) return kibMakeIn<ContinuousMap<float>>(a, a);
  return nullptr;
}

}  // namespace ZFN_KIB
