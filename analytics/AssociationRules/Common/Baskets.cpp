#include "AssociationRules/Common/Baskets.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr std::uint64_t kBasketBlockRows = 500;

ColumnKind kindOf(const ColumnBase* c) { return c->getValueType() == 73 ? ColumnKind::Integer : ColumnKind::Text; }

std::vector<std::int32_t> readInts(const ColumnBase* c, std::uint64_t n) {
  std::vector<std::int32_t> v(n);
  KoltUtils::BitVector nulls;
  if (n > 0 && !c->getNative(0, n, v.data(), sizeof(std::int32_t), nulls))
    for (std::uint64_t r = 0; r < n; ++r) c->get(r, v[r]);
  return v;
}

std::vector<std::string> readTexts(const ColumnBase* c, std::uint64_t n) {
  std::vector<std::string> v(n);
  for (std::uint64_t r = 0; r < n; ++r) c->get(r, v[r]);
  return v;
}

// Walks the rows in transaction order and fills baskets and item numbers.
template <class Id, class Item, class ItemText>
void buildBaskets(const std::vector<Id>& ids, const std::vector<Item>& items, ItemText&& text,
                  const TimeOutWatcher* watcher, std::vector<std::string>& names, std::vector<Basket>& baskets) {
  const std::uint64_t n = ids.size();
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return ids[a] < ids[b]; });
  std::unordered_map<Item, std::uint32_t> dictionary;
  dictionary.reserve(1024);
  for (std::uint64_t k = 0; k < n; ++k) {
    if (k % kBasketBlockRows == 0) pollCancelAndTimeOut(watcher);
    const std::uint32_t r = order[k];
    auto [it, added] = dictionary.try_emplace(items[r], static_cast<std::uint32_t>(names.size()));
    if (added) names.push_back(text(items[r]));
    if (k == 0 || !(ids[order[k - 1]] == ids[r])) baskets.emplace_back();
    baskets.back().push_back(it->second);
  }
  for (Basket& b : baskets) {
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
  }
}

}  // namespace

TransTabType getTransTabType(const InternalTable* data) {
  return {kindOf(data->getColumn(0)), kindOf(data->getColumn(1))};
}

void Trans2BasketModel::trans2BasketFormat(const InternalTable* data) {
  impl_kib::checkNulls(data);
  const ColumnBase* idCol = data->getColumn(0);
  const ColumnBase* itemCol = data->getColumn(1);
  const std::uint64_t n = std::min(idCol->size64(), itemCol->size64());
  rows = n;
  itemNames.clear();
  baskets.clear();
  kibPollCancel();
  auto intText = [](std::int32_t v) { return std::to_string(v); };
  auto sameText = [](const std::string& v) { return v; };
  if (m_kinds.first == ColumnKind::Integer) {
    const auto ids = readInts(idCol, n);
    if (m_kinds.second == ColumnKind::Integer)
      buildBaskets(ids, readInts(itemCol, n), intText, m_watcher, itemNames, baskets);
    else
      buildBaskets(ids, readTexts(itemCol, n), sameText, m_watcher, itemNames, baskets);
  } else {
    const auto ids = readTexts(idCol, n);
    if (m_kinds.second == ColumnKind::Integer)
      buildBaskets(ids, readInts(itemCol, n), intText, m_watcher, itemNames, baskets);
    else
      buildBaskets(ids, readTexts(itemCol, n), sameText, m_watcher, itemNames, baskets);
  }
}

void pollCancelAndTimeOut(const TimeOutWatcher* watcher) {
  kibPollCancel();
  if (watcher) watcher->assertTimeOut();
}

std::uint64_t tolerantCeil(double x) {
  if (!(x > 0.0)) return 0;
  const double r = std::nearbyint(x);
  if (std::fabs(x - r) <= 1e-9 * std::max(1.0, std::fabs(x))) return static_cast<std::uint64_t>(r);
  return static_cast<std::uint64_t>(std::ceil(x));
}

std::uint32_t minSupportCount(std::uint32_t transactions, double minSupport) {
  const std::uint64_t c = tolerantCeil(static_cast<double>(transactions) * minSupport);
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(c, 1, 0xffffffffu));
}

}  // namespace ZFN_KIB
