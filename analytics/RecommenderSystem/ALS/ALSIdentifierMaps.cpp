/*
 * Fills two text-to-index maps from the stored map table, then answers for a whole column at once
 * which dense index each identifier has. load has to run before lookup, since empty maps give -1
 * for each row. Both sides meet on text: load keys on the stored text, and lookup turns each cell
 * into text through alsIdentifierText, so an integer cell 42 finds a stored "42".
 */
#include "RecommenderSystem/ALS/ALSIdentifierMaps.h"

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// A null column pointer or a row past the end gives false just as a null cell does, so lookup
// needs no checks of its own.
bool alsIdentifierText(const ColumnBase* column, std::uint64_t row, std::string& out) {
  if (column == nullptr || row >= column->size64() || column->isNull(row)) return false;
  if (column->getValueType() == KoltTypes::TYPE_INT) {
    std::int32_t v = 0;
    if (!column->get(row, v)) return false;
    out = std::to_string(v);
    return true;
  }
  return column->get(row, out);
}

namespace {
[[noreturn]] void alsRaisePreprocess(const std::string& text) {
  KIB_TRACE(TRACE_KIB_ALSPREDICT, 1) << text;
  KIB_RAISE(ERR_KIB_ALS_DATAPREPROCESS_ERROR, "ERROR", text);
}
}  // namespace

void ALSPredictIdMaps::load(const InternalTable* modelMap, int nUser, int nItem) {
  // Cleared before the checks, so a reload starts afresh and a refused table leaves both maps
  // empty.
  m_users.clear();
  m_items.clear();
  if (nUser < 1 || nItem < 1)
    alsRaisePreprocess("Expected: nUser > 0 && nItem > 0. Actual: nUser = " + std::to_string(nUser) +
                       ", nItem = " + std::to_string(nItem) + ".");
  const std::uint64_t rows = modelMap->size64();
  // Widened before the addition, because the sum of two large int counts may not fit an int.
  const std::int64_t expected = static_cast<std::int64_t>(nUser) + nItem;
  if (static_cast<std::int64_t>(rows) != expected)
    alsRaisePreprocess("Size of table " + std::string(modelMap->getName().data(), modelMap->getName().size()) +
                       " should be equal to (nUser + nItem), where nUser = " + std::to_string(nUser) +
                       ", nItem = " + std::to_string(nItem) + ". Expected: " + std::to_string(expected) +
                       ", actual: " + std::to_string(rows) + ".");
  const ColumnBase* ids = modelMap->getColumn(0);
  const ColumnBase* texts = modelMap->getColumn(1);
  std::string text;
  auto enter = [&](TextKeyMap<int>& map, int index) {
    if (map.find(std::string_view(text)) == map.end()) map.emplace(textKey(text, m_allocator), index);
  };
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::int32_t id = 0;
    if (!ids->get(r, id) || !texts->get(r, text)) continue;
    // With nUser = 3 and nItem = 2, ID 4 becomes item index 1 and ID 5 is skipped.
    if (id < nUser)
      enter(m_users, id);
    else if (static_cast<std::int64_t>(id) < expected)
      enter(m_items, id - nUser);
  }
}

qtk::vector<int> ALSPredictIdMaps::lookup(const ColumnBase* column, const TextKeyMap<int>& map,
                                          qtk::allocator& allocator) {
  const std::uint64_t rows = column == nullptr ? 0 : column->size64();
  kibRequireMemory(allocator, static_cast<long double>(rows) * sizeof(int), "ALS index vector");
  qtk::vector<int> out(rows, -1, qtk::stl_allocator<int>(allocator));
  // The vector already holds -1 throughout, so no cell needs reading.
  if (map.empty()) return out;
  std::string text;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (!alsIdentifierText(column, r, text)) continue;
    const auto it = map.find(std::string_view(text));
    if (it != map.end()) out[r] = it->second;
  }
  return out;
}

}  // namespace ZFN_KIB
