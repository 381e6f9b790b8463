// Splitting of one input table into per-group parts.
#include <algorithm>
#include <new>
#include <numeric>
#include <unordered_map>

#include <KoltCommonObjects/InternalTable.h>

#include "MassProcessingFunctions/MassProcessingBase.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"
#include "Utilities/Kits/TextKeyMap.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

MassProcessingTabContainer::MassProcessingTabContainer(qtk::allocator& allocator, InternalTable* table)
    : m_allocator(allocator), m_table(table), m_groupIds(allocator), m_rows(allocator), m_first(allocator) {}

MassProcessingTabContainer::~MassProcessingTabContainer() = default;

InternalTable* MassProcessingTabContainer::makePart(std::size_t p) const {
  std::size_t count = 0;
  const std::uint32_t* rows = partRows(p, count);
  InternalTable* t = m_table->selectRows(rows, count, 1);
  if (t == nullptr) {
    KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1) << "internal table call split() failed.";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "internal table call split() failed.");
  }
  return t;
}

namespace {

// Rows, ids and comparisons between two polls of the cancel flag: millions of
// groups take seconds to number and order.
constexpr std::uint64_t kStepsPerPoll = std::uint64_t{1} << 16;

// What a group's id takes beside its rows: its texts in the ordered ids and
// in the groups lined up, its part's bounds and places and its outcome's
// lists.
constexpr long double kGroupIdBytes = 160.0L;

// Part number of every row, with parts ordered by the bytes of the group id
// texts; fills the ordered ids.
void groupRows(const InternalTable& table, qtk::vector<std::uint32_t>& rowToPart, qtk::vector<qtk::string>& ids,
               qtk::allocator& a) {
  const ColumnBase* g = table.getColumn(0);
  const std::uint64_t n = table.size64();
  KibCancelCounter poll(kStepsPerPoll);
  const auto polledLess = [&poll](const auto& x, const auto& y) {
    poll.add(1);
    return x < y;
  };
  rowToPart.assign(n, 0);
  const std::string table_name(table.getName().data(), table.getName().size());
  if (g->getValueType() == KoltTypes::TYPE_INT && g->size64() == n) {
    // integer groups: bulk read, distinct values, ordered by their texts
    kibRequireMemory(a, 2.0L * sizeof(std::int32_t) * static_cast<long double>(n),
                     "the group ids of table " + table_name + " (" + std::to_string(n) + " rows)");
    qtk::vector<std::int32_t> values(n, 0, a);
    KoltUtils::BitVector nulls;
    if (g->getNative(0, n, values.data(), sizeof(std::int32_t), nulls)) {
      qtk::vector<std::int32_t> distinct(a);
      distinct.reserve(1024);
      bool anyNull = false;
      for (std::uint64_t r = 0; r < n; ++r) {
        poll.add(1);
        if (nulls.test(r))
          anyNull = true;
        else
          distinct.push_back(values[r]);
      }
      std::sort(distinct.begin(), distinct.end(), polledLess);
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      // each group's text and index, its place, and its id kept twice
      kibRequireMemory(a, kGroupIdBytes * static_cast<long double>(distinct.size() + 1),
                       "the group ids of table " + table_name + " (" + std::to_string(distinct.size()) + " groups)");
      qtk::vector<std::pair<qtk::string, std::int64_t>> texts(a);  // text, distinct index (-1: NULL)
      texts.reserve(distinct.size() + 1);
      for (std::size_t k = 0; k < distinct.size(); ++k) {
        poll.add(1);
        texts.emplace_back(qtk::string(std::to_string(distinct[k]), a), static_cast<std::int64_t>(k));
      }
      if (anyNull) texts.emplace_back(qtk::string(std::string_view(), a), -1);
      std::sort(texts.begin(), texts.end(), polledLess);
      qtk::vector<std::uint32_t> partOf(distinct.size(), 0, a);
      std::uint32_t nullPart = 0;
      ids.clear();
      for (std::size_t p = 0; p < texts.size(); ++p) {
        poll.add(1);
        ids.push_back(texts[p].first);
        if (texts[p].second < 0)
          nullPart = static_cast<std::uint32_t>(p);
        else
          partOf[static_cast<std::size_t>(texts[p].second)] = static_cast<std::uint32_t>(p);
      }
      for (std::uint64_t r = 0; r < n; ++r) {
        poll.add(1);
        if (nulls.test(r)) {
          rowToPart[r] = nullPart;
        } else {
          const auto it = std::lower_bound(distinct.begin(), distinct.end(), values[r]);
          rowToPart[r] = partOf[static_cast<std::size_t>(it - distinct.begin())];
        }
      }
      return;
    }
  }
  // any other group column: the id text of every row, numbered in the order
  // met (a row with the id of the row before it needs no look-up); the ids
  // are then ordered by their bytes and every row gets its id's rank.
  using Index = TextKeyMap<std::uint32_t>;
  // the index, its nodes and keys come from an arena and go back with it at
  // once, without a walk over the nodes: freed one by one, millions of them
  // took half a second after a cancel
  PrefixTreeArena nodes(a);
  Index& index = *::new (nodes.allocate(sizeof(Index), alignof(Index))) Index(Index::allocator_type(nodes));
  qtk::vector<qtk::string> seen(a);
  qtk::string id(std::string_view(), a), last(std::string_view(), a);
  std::uint32_t lastIndex = 0;
  // the index's node and key, the id met, its ordered copy and its rank, and
  // the group's id kept: asked for before the ids grow, in steps as they are
  // met (as many again as there are, at least 1,024, at most the rows)
  std::uint64_t asked = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    poll.add(1);
    if (!g->get(r, id)) id.clear();
    if (r == 0 || id != last) {
      auto it = index.find(std::string_view(id));
      if (it == index.end()) {
        if (seen.size() >= asked) {
          const std::uint64_t more = std::min<std::uint64_t>(std::max<std::uint64_t>(seen.size(), 1024), n - r);
          kibRequireMemory(
              a, (kGroupIdBytes + 64.0L + 4.0L * static_cast<long double>(id.size())) * static_cast<long double>(more),
              "the group ids of table " + table_name + " (" + std::to_string(seen.size() + more) + " groups)");
          asked = seen.size() + more;
        }
        it = index.emplace(textKey(id, nodes), static_cast<std::uint32_t>(seen.size())).first;
        seen.push_back(id);
      }
      lastIndex = it->second;
      last = id;
    }
    rowToPart[r] = lastIndex;
  }
  ids = seen;
  std::sort(ids.begin(), ids.end(), polledLess);
  qtk::vector<std::uint32_t> rank(a);
  rank.reserve(seen.size());
  for (const qtk::string& s : seen) {
    poll.add(1);
    rank.push_back(static_cast<std::uint32_t>(std::lower_bound(ids.begin(), ids.end(), s) - ids.begin()));
  }
  for (std::uint64_t r = 0; r < n; ++r) rowToPart[r] = rank[rowToPart[r]];
}

}  // namespace

bool MassProcessingTabContainer::splitTable() {
  if (m_table == nullptr || m_table->getColumnCount() == 0 || m_table->getColumn(0)->size64() == 0) {
    KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1)
        << "the table " << (m_table ? m_table->getName().c_str() : "") << " is empty.";
    return false;
  }
  // the rows the grouping reads: the table's row count, which a first column
  // longer than the table's rows does not make
  if (m_table->size64() == 0) {
    KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1)
        << "the sorted table " << m_table->getName() << " is empty but the original is fine";
    return false;
  }
  kibRequireMemory(m_allocator, static_cast<long double>(m_table->size64()) * 3 * sizeof(std::uint32_t),
                   "the group rows of table " + std::string(m_table->getName()));
  qtk::vector<std::uint32_t> rowToPart(m_allocator);
  groupRows(*m_table, rowToPart, m_groupIds, m_allocator);
  if (m_groupIds.empty()) {
    KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1) << "the table " << m_table->getName() << " has 0 parts";
    return false;
  }
  // The rows of every part in row order (a counting sort of rowToPart); the
  // parts' tables are made from them when their groups run.
  const std::uint32_t parts = static_cast<std::uint32_t>(m_groupIds.size());
  m_first.assign(parts + 1, 0);
  for (std::uint32_t p : rowToPart) ++m_first[p + 1];
  for (std::uint32_t p = 0; p < parts; ++p) m_first[p + 1] += m_first[p];
  m_rows.assign(rowToPart.size(), 0);
  {
    qtk::vector<std::uint32_t> next(m_first.begin(), m_first.end() - 1, m_allocator);
    for (std::size_t r = 0; r < rowToPart.size(); ++r) m_rows[next[rowToPart[r]]++] = static_cast<std::uint32_t>(r);
  }
  m_cursor = 0;
  return true;
}

}  // namespace ZFN_KIB
