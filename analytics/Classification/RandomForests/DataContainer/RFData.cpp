/*
 * Loads table columns into typed fields, turns categorical cells into integer codes and fills null
 * feature cells from the rows that share the cell's group. The order is copyField, then codeField
 * for categorical fields, then groupRows over the coded target, then fillNulls. Null flags survive
 * the filling, so they keep telling which cells were empty in the source. Fills that may need a
 * random number are kept off the jobs, so the generator is used in a fixed order.
 */
#include "Classification/RandomForests/DataContainer/RFData.h"

#include <algorithm>
#include <sstream>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/PMML/Pmml.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {
namespace rf {

// Resets the field before loading, so a field can be loaded again. The numbers returned by
// getDataTypeOfColumn are cast directly and have to match RFDataType.
void copyField(const KoltCommonObjects::InternalTable* table, std::size_t column, RFFieldKind kind, RFField& field) {
  const KoltCommonObjects::ColumnBase* c = table->getColumn(column);
  const std::uint64_t n = table->size64();
  field.name.assign(c->getName().data(), c->getName().size());
  field.id = static_cast<std::int32_t>(column);
  field.kind = kind;
  field.dataType = static_cast<RFDataType>(getDataTypeOfColumn(c));
  field.values.assign(n, 0.0);
  field.nulls.assign(n, 0);
  field.nullCount = 0;
  field.categories.clear();
  for (std::uint64_t r = 0; r < n; ++r) {
    if (c->isNull(r)) {
      field.nulls[r] = 1;
      ++field.nullCount;
      continue;
    }
    if (kind != RFFieldKind::Continuous) continue;
    double v = 0.0;
    c->get(r, v);
    field.values[r] = v;
  }
}

namespace {
// What a category takes beside its text: the codes' node and bucket, and its
// place in the field's list with the list's room to grow.
constexpr long double kCategoryBytes = 176.0L;
}  // namespace

// Needs copyField first, as the row count, null flags and data type come from the field. Cells
// "b", "a", null, "b" give categories {b, a} and values 0, 1, 0, 0. The null row's 0 looks like
// code 0, so the flag must be checked before the code is used.
void codeField(const KoltCommonObjects::InternalTable* table, std::size_t column, RFField& field) {
  if (!field.categorical()) return;
  const KoltCommonObjects::ColumnBase* c = table->getColumn(column);
  const std::uint64_t n = field.values.size();
  field.categories.clear();
  qtk::allocator& a = field.values.get_allocator().get_allocator();
  qtk_adp::hash_map<qtk::string, int> codes{qtk::stl_allocator<std::pair<const qtk::string, int>>(a)};
  qtk::string key{qtk::stl_allocator<char>(a)};
  std::string text;
  // a category's node and bucket in the codes and its text there and in the
  // field's list, asked for as the categories are found
  KibDistinctValuesRequest ask(a, "the categories of column " + field.name, n);
  for (std::uint64_t r = 0; r < n; ++r) {
    if (field.nulls[r]) continue;
    if (field.dataType == RFDataType::String) {
      c->get(r, text);
    } else {
      std::int64_t v = 0;
      c->get(r, v);
      text = std::to_string(v);
    }
    key.assign(text);
    auto it = codes.find(key);
    if (it == codes.end()) {
      // Room is asked for before the insert. A new text of 10 characters asks for 176 + 2 * 10 =
      // 196 bytes, the text being held in both the index and the list. The list's size before the
      // push is the new code, which keeps code k at position k.
      ask.adding(field.categories.size(), kCategoryBytes + 2.0L * static_cast<long double>(key.size()));
      it = codes.emplace(key, static_cast<int>(field.categories.size())).first;
      field.categories.push_back(key);
    }
    field.values[r] = it->second;
  }
}

// With two or more threads visit runs concurrently, so it may change only what belongs to its own
// field.
void visitFields(std::uint32_t threads, std::uint32_t fields, qtk::allocator& allocator,
                 const std::function<void(std::uint32_t)>& visit) {
  if (threads < 2) {
    for (std::uint32_t i = 0; i < fields; ++i) visit(i);
    return;
  }
  kibRunItems(KibJobTexts{"KIB_KIBDataContainer_Accept", "KIB_KIBDataContainer_Accept", ""}, threads, fields, allocator,
              visit);
}

std::string numberText(double v) {
  std::ostringstream os;
  os << PmmlNum{v};
  return os.str();
}

RFGroups groupRows(const RFData& data, qtk::allocator& allocator) {
  RFGroups groups{qtk::stl_allocator<std::pair<const std::uint32_t, qtk::vector<std::uint32_t>>>(allocator)};
  // Finds or makes the group of a key; a new group's row list is created in the given allocator.
  // Target codes 0, 1, 0 give group 0 with rows 0 and 2, and group 1 with row 1.
  const auto group = [&](std::uint32_t key) -> qtk::vector<std::uint32_t>& {
    return groups.try_emplace(key, qtk::stl_allocator<std::uint32_t>(allocator)).first->second;
  };
  if (!data.classification()) {
    auto& all = group(1);
    all.resize(data.rows);
    for (std::uint32_t r = 0; r < data.rows; ++r) all[r] = r;
    return groups;
  }
  for (std::uint32_t r = 0; r < data.rows; ++r) group(static_cast<std::uint32_t>(data.target.code(r))).push_back(r);
  return groups;
}

// Takes its own copy because nth_element reorders it, and needs at least one value. For {1, 8, 3,
// 4} the upper middle is 4, the largest value before it is 3, and the mean 3.5 becomes 3 for an
// integer field; the cast cuts toward zero, so -3.5 becomes -3.
double medianFill(qtk::vector<double> values, bool integerField) {
  const std::size_t m = values.size();
  const std::size_t half = m / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end(), lessNanLast);
  const double upper = values[half];
  if (m % 2 == 1) return upper;
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), lessNanLast);
  const double mean = (lower + upper) / 2.0;
  return integerField ? static_cast<double>(static_cast<std::int64_t>(mean)) : mean;
}

namespace {

double rfCategoricalFill(const RFField& f, const qtk::vector<std::uint32_t>& rows, qtk::rng_48& generator) {
  const std::size_t k = f.categories.size();
  qtk::vector<std::uint64_t> counts(k, 0, f.values.get_allocator());
  bool any = false;
  for (std::uint32_t r : rows)
    if (!f.nulls[r]) {
      ++counts[static_cast<std::size_t>(f.code(r))];
      any = true;
    }
  // No row of the group has a value, so a code is drawn: with 3 categories a draw of 0.5 gives 1.5
  // and thus code 1.
  if (!any) return static_cast<double>(static_cast<std::int64_t>(generator.dRand() * static_cast<double>(k)));
  std::size_t best = 0;
  // The strict comparison keeps the smallest code on a tie: counts {2, 5, 5} give code 1.
  for (std::size_t c = 1; c < k; ++c)
    if (counts[c] > counts[best]) best = c;
  return static_cast<double>(best);
}

// The list `earlier` collects the medians of the groups handled before this one, in key order. A
// value borrowed from it for an empty group is not added again, so the list holds computed medians
// alone.
double rfContinuousFill(const RFField& f, const qtk::vector<std::uint32_t>& rows, qtk::vector<double>& earlier,
                        qtk::rng_48& generator) {
  qtk::vector<double> values(f.values.get_allocator());
  values.reserve(rows.size());
  for (std::uint32_t r : rows)
    if (!f.nulls[r]) values.push_back(f.values[r]);
  if (values.empty()) {
    if (earlier.empty()) return 0.0;
    const auto i = static_cast<std::size_t>(generator.dRand() * static_cast<double>(earlier.size()));
    return earlier[std::min(i, earlier.size() - 1)];
  }
  const double m = medianFill(std::move(values), f.dataType == RFDataType::Integer);
  earlier.push_back(m);
  return m;
}

}  // namespace

namespace {

// A group of the field without any non-null value: its fill value is drawn.
bool rfNeedsDraw(const RFField& f, const RFGroups& groups) {
  // May also pick fields that end up drawing nothing, such as one whose first group is empty and
  // has no earlier median. That costs parallel work but does not change the result.
  if (f.nullCount == 0) return false;
  for (const auto& group : groups) {
    bool any = false;
    for (std::uint32_t r : group.second)
      if (!f.nulls[r]) {
        any = true;
        break;
      }
    if (!any) return true;
  }
  return false;
}

void rfFillField(RFField& f, const RFData& data, const RFGroups& groups, qtk::rng_48& generator) {
  // Fills are stored by the position of the group, not by its key: with class codes 0 and 2,
  // fills[1] belongs to class 2. They are recorded even if the field has no nulls. The list stays
  // empty when there are no rows or all cells are null.
  f.fills.clear();
  if (data.rows == 0 || f.nullCount >= data.rows) return;
  qtk::allocator& a = f.values.get_allocator().get_allocator();
  qtk_adp::map<std::uint32_t, double> byGroup{qtk::stl_allocator<std::pair<const std::uint32_t, double>>(a)};
  qtk::vector<double> medians{qtk::stl_allocator<double>(a)};
  for (const auto& [key, rows] : groups) {
    const double v =
        f.categorical() ? rfCategoricalFill(f, rows, generator) : rfContinuousFill(f, rows, medians, generator);
    byGroup[key] = v;
    f.fills.push_back(v);
  }
  if (f.nullCount == 0) return;
  for (std::uint32_t r = 0; r < data.rows; ++r) {
    if (!f.nulls[r]) continue;
    // Has to form the same key as groupRows, whose single regression group is 1. The groups must
    // come from this data, since a missing key would quietly yield 0.
    const std::uint32_t key = data.classification() ? static_cast<std::uint32_t>(data.target.code(r)) : 1u;
    f.values[r] = byGroup[key];
  }
}

}  // namespace

void fillNulls(RFData& data, const RFGroups& groups, qtk::rng_48& generator, std::uint32_t threads,
               qtk::allocator* allocator) {
  const auto fields = static_cast<std::uint32_t>(data.features.size());
  if (threads < 2 || fields == 0) {
    for (RFField& f : data.features) rfFillField(f, data, groups, generator);
    return;
  }
  // The jobs fill the fields that need no draw (their generator is never
  // touched); the others follow on this thread in field order, drawing in
  // the one-thread order.
  std::vector<std::uint8_t> drawn(fields, 0);
  // Each job writes its own byte of `drawn`. Bytes allow this without a lock, whereas neighbouring
  // bits of a vector<bool> would share storage.
  visitFields(threads, fields, allocator ? *allocator : getGlobalKIBAllocator(), [&](std::uint32_t i) {
    RFField& f = data.features[i];
    if (rfNeedsDraw(f, groups))
      drawn[i] = 1;
    else
      rfFillField(f, data, groups, generator);
  });
  for (std::uint32_t i = 0; i < fields; ++i)
    if (drawn[i]) rfFillField(data.features[i], data, groups, generator);
}

}  // namespace rf
}  // namespace ZFN_KIB
