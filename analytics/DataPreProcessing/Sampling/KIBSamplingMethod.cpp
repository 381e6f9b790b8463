/*
 * Picks rows of a data table and copies them to a result table. Each method builds a list of
 * zero-based row numbers, and copyRows then writes those rows column by column in list order. The
 * random methods share one seeded generator through draw(), so with a fixed seed the sample
 * depends on the order of the draws, and reordering a loop changes the outcome. The methods that
 * draw without replacement or take rows by position need a sample size no larger than the row
 * count.
 */
#include "DataPreProcessing/Sampling/KIBSamplingMethod.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <unordered_map>

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// The row count comes from column 0 and is held in 32 bits, so the table needs at least one
// column.
KIBSamplingMethod::KIBSamplingMethod(const InternalTable* data, std::uint32_t sampleSize, std::int64_t seed,
                                     qtk::allocator* allocator)
    : m_allocator(allocator != nullptr ? allocator : &getGlobalKIBAllocator()),
      m_data(data),
      m_rows(static_cast<std::uint32_t>(data->getColumn(0)->size64())),
      m_size(sampleSize),
      m_generator(seed) {}

std::uint32_t KIBSamplingMethod::draw() {
  const std::uint32_t u = m_generator.uRand0();
  return u == 0xffffffffu ? 0u : u;
}

KIBSamplingMethod::Rows KIBSamplingMethod::firstN() const {
  Rows rows = rowList(m_size);
  std::iota(rows.begin(), rows.end(), 0u);
  return rows;
}

KIBSamplingMethod::Rows KIBSamplingMethod::middleN() const {
  // The difference is taken in double so that a sample size above the row count turns negative
  // instead of wrapping round; the sample then starts at row 0.
  const double h = (static_cast<double>(m_rows) - static_cast<double>(m_size)) * 0.5;
  if (h <= 0) return firstN();
  const std::uint32_t v = static_cast<std::uint32_t>(h);
  // An even v moves up by one. With 10 rows and n = 2, h is 4 and the start is 5 (rows 5, 6); with
  // n = 4, h is 3 and the start stays 3 (rows 3 to 6). The block still fits at the tightest case:
  // n = 9 gives v = 0, start 1, rows 1 to 9.
  const std::uint32_t start = v % 2 == 1 ? v : v + 1;
  Rows rows = rowList(m_size);
  std::iota(rows.begin(), rows.end(), start);
  return rows;
}

KIBSamplingMethod::Rows KIBSamplingMethod::lastN() const {
  Rows rows = rowList(m_size);
  // The list runs backwards from the last row, so the result holds the rows in reverse order and
  // copyRows finds no runs to join.
  for (std::uint32_t i = 0; i < m_size; ++i) rows[i] = m_rows - 1 - i;
  return rows;
}

KIBSamplingMethod::Rows KIBSamplingMethod::everyKth(std::uint32_t k) const {
  // The division drops an incomplete last group: 10 rows with k = 3 give rows 2, 5 and 8. k must
  // not be 0.
  Rows rows = rowList(m_rows / k);
  for (std::uint32_t i = 0; i < rows.size(); ++i) rows[i] = k - 1 + i * k;
  return rows;
}

KIBSamplingMethod::Rows KIBSamplingMethod::systematic() {
  // Needs 0 < n <= rows, or one of the two divisions has a zero divisor. With 10 rows and n = 3, k
  // is 3 and the start is 0 to 2, so the last index is at most 8; the rows left over by the
  // division are not reached.
  const std::uint32_t k = m_rows / m_size;
  const std::uint32_t start = draw() % k;
  Rows rows = rowList(m_size);
  for (std::uint32_t i = 0; i < m_size; ++i) rows[i] = start + i * k;
  return rows;
}

KIBSamplingMethod::Rows KIBSamplingMethod::simpleRandom(bool withReplacement) {
  Rows rows = rowList(m_size);
  if (withReplacement) {
    for (std::uint32_t& r : rows) r = draw() % m_rows;
    return rows;
  }
  Rows pool = rowList(m_rows);
  std::iota(pool.begin(), pool.end(), 0u);
  // A partial shuffle: the pool's first m_rows - i entries are the rows still free. With 5 rows
  // and p = 1, row 1 is taken and swapped to the end, leaving 0, 4, 2, 3 for the next draw.
  for (std::uint32_t i = 0; i < m_size; ++i) {
    const std::uint32_t p = draw() % (m_rows - i);
    rows[i] = pool[p];
    std::swap(pool[p], pool[m_rows - 1 - i]);
  }
  return rows;
}

KIBSamplingMethod::Rows KIBSamplingMethod::stratified(bool withReplacement, const std::vector<std::int32_t>& columns) {
  if (columns.empty()) return simpleRandom(withReplacement);
  // Codes by first appearance per column; the NULLs of a column share the
  // code after all its values.
  qtk::stl_allocator<Rows> inCall(*m_allocator);
  std::vector<Rows, qtk::stl_allocator<Rows>> codes(inCall);
  for (std::int32_t c : columns) {
    const ColumnBase* col = m_data->getColumn(static_cast<std::size_t>(c - 1));
    const int type = col->getValueType();
    if (type != KoltTypes::TYPE_INT && type != KoltTypes::TYPE_STRING)
      KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", col->getName());
    using Code = std::pair<const std::string, std::uint32_t>;
    std::unordered_map<std::string, std::uint32_t, std::hash<std::string>, std::equal_to<std::string>,
                       qtk::stl_allocator<Code>>
        seen(0, std::hash<std::string>(), std::equal_to<std::string>(), qtk::stl_allocator<Code>(*m_allocator));
    Rows code = rowList(m_rows);
    Rows nullRows = rowList();
    std::string text;
    for (std::uint32_t r = 0; r < m_rows; ++r) {
      if (!col->get(r, text)) {
        nullRows.push_back(r);
        continue;
      }
      // The size is read before the insertion, so a new text gets the next free code, while a
      // known text keeps the code it has.
      code[r] = seen.emplace(text, static_cast<std::uint32_t>(seen.size())).first->second;
    }
    // The NULL code is known only once the whole column has been read, which is why these rows are
    // kept aside.
    for (std::uint32_t r : nullRows) code[r] = static_cast<std::uint32_t>(seen.size());
    codes.push_back(std::move(code));
  }
  // Strata in the order of their index sum_k code_k * M_k (the first column
  // varying fastest), the empty ones left out: the order of the codes read
  // from the last column to the first.
  auto less = [&](std::uint32_t a, std::uint32_t b) {
    // With codes (1, 0) for row a and (0, 1) for row b, the last column decides and a comes first.
    // Comparing codes avoids computing the index itself, whose product could overflow.
    for (std::size_t k = codes.size(); k-- > 0;)
      if (codes[k][a] != codes[k][b]) return codes[k][a] < codes[k][b];
    return false;
  };
  using First = std::pair<const std::uint32_t, std::uint32_t>;
  // The keys are row numbers, but rows with equal codes compare as equivalent, so each stratum has
  // one entry keyed by its first row. The codes must not change while this map is in use.
  std::map<std::uint32_t, std::uint32_t, decltype(less), qtk::stl_allocator<First>> first(
      less, qtk::stl_allocator<First>(*m_allocator));
  std::vector<Rows, qtk::stl_allocator<Rows>> strata(inCall);
  Rows stratumOf = rowList(m_rows);
  for (std::uint32_t r = 0; r < m_rows; ++r) {
    const auto [it, added] = first.emplace(r, 0u);
    stratumOf[r] = it->first;
  }
  std::uint32_t index = 0;
  // Numbers can be given only now, as a later row may open a stratum that sorts before earlier
  // ones.
  for (auto& [row, number] : first) number = index++;
  strata.assign(first.size(), rowList());
  for (std::uint32_t r = 0; r < m_rows; ++r) strata[first.find(stratumOf[r])->second].push_back(r);
  std::uint64_t total = 0;
  for (const Rows& s : strata) total += s.size();
  if (total != m_rows) KIB_RAISE(ERR_KIB_PREPROCESS_SIZE, "VAL", static_cast<int>(m_rows));

  // Largest-remainder allocation of n over the strata.
  const double ratio = static_cast<double>(m_size) / static_cast<double>(m_rows);
  Rows quota = rowList(strata.size());
  std::vector<double, qtk::stl_allocator<double>> remainder(strata.size(), 0.0,
                                                            qtk::stl_allocator<double>(*m_allocator));
  std::uint64_t allocated = 0;
  for (std::size_t i = 0; i < strata.size(); ++i) {
    // With strata of 5, 3 and 2 rows and n = 4, the shares are 2.0, 1.2 and 0.8. The whole parts
    // give 2, 1 and 0, and the one row left goes to the third stratum for its remainder of 0.8.
    const double x = static_cast<double>(strata[i].size()) * ratio;
    quota[i] = static_cast<std::uint32_t>(x);
    remainder[i] = x - quota[i];
    allocated += quota[i];
  }
  for (std::uint64_t extra = allocated < m_size ? m_size - allocated : 0; extra > 0; --extra) {
    const std::size_t best =
        static_cast<std::size_t>(std::max_element(remainder.begin(), remainder.end()) - remainder.begin());
    ++quota[best];
    // Clearing the remainder passes the next extra row to another stratum; equal remainders go to
    // the lower stratum first.
    remainder[best] = 0;
  }
  Rows rows = rowList();
  rows.reserve(m_size);
  for (std::size_t i = 0; i < strata.size(); ++i) {
    Rows& s = strata[i];
    const std::uint32_t size = static_cast<std::uint32_t>(s.size());
    if (withReplacement) {
      for (std::uint32_t t = 0; t < quota[i]; ++t) rows.push_back(s[draw() % size]);
      continue;
    }
    // The draws below divide by size - t, which must stay above 0.
    if (quota[i] > size)
      KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG",
                "stratum " + std::to_string(i + 1) + " holds " + std::to_string(size) + " rows, fewer than the " +
                    std::to_string(quota[i]) + " to draw without replacement");
    for (std::uint32_t t = 0; t < quota[i]; ++t) {
      const std::uint32_t p = draw() % (size - t);
      rows.push_back(s[p]);
      std::swap(s[p], s[size - 1 - t]);
    }
  }
  return rows;
}

void KIBSamplingMethod::copyRows(const InternalTable* data, InternalTable* result, const Rows& rows) {
  for (std::size_t c = 0; c < data->getColumnCount(); ++c) {
    const ColumnBase* from = data->getColumn(c);
    ColumnBase* to = result->getColumn(c);
    bool ok = to->clear() && to->resize(rows.size());
    for (std::size_t i = 0; ok && i < rows.size();) {
      // runs of consecutive rows go in one copy
      std::size_t j = i + 1;
      while (j < rows.size() && rows[j] == rows[j - 1] + 1) ++j;
      // i is both the list position and the target row: the list 4, 5, 6, 9 becomes a copy of
      // three rows to row 0 and one of a single row to row 3.
      ok = from->writeTo(rows[i], j - i, *to, i);
      i = j;
    }
    if (!ok) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "copying the sampled rows failed");
  }
}

}  // namespace ZFN_KIB
