// Column value dictionaries: positions in ascending sort order.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ColumnStorage.h"
#include "Execution/CancelPoll.h"

namespace KoltCommonObjects {

ColumnDictBase::~ColumnDictBase() = default;

namespace {
const std::vector<std::uint32_t>& emptyRows() {
  static const std::vector<std::uint32_t> none;
  return none;
}

// A build of millions of values takes seconds: it reads the calling
// transaction's cancel flag every so many rows and comparisons and, once the
// call is cancelled, stops and leaves the dictionary empty and unbuilt (the
// next createDictIf() builds it again). The caller polls the cancel right
// after createDictIf() and reports it.
struct BuildCancelled {};

class BuildPoll {
public:
  void step() {
    if (++m_steps < kStride) return;
    m_steps = 0;
    if (Execution::pollCancelFlag()) throw BuildCancelled{};
  }

private:
  static constexpr std::uint32_t kStride = std::uint32_t{1} << 16;
  std::uint32_t m_steps = 0;
};

// What the build holds, told to the caller's growth hook before it is taken:
// a working set of each row, then a step of distinct values at a time (as
// many again as found, at least 1,024, at most the rows). The bytes are the
// build's peak: the rows' lists and ids, and for a distinct value its lookup
// node and bucket (a text's), its row list and the places in the orders,
// with the vectors' room to grow.
class BuildGrowth {
public:
  BuildGrowth(const ColumnBase& col, ColumnBase::DictGrowth growth, void* context, std::uint64_t rows,
              std::uint64_t perRow, std::uint64_t perValue)
      : m_column(col),
        m_growth(growth),
        m_context(context),
        m_rows(rows),
        m_fixed(rows * perRow),
        m_perValue(perValue) {
    tell(0);
  }
  // Before the value of number `values` (from 0) is added.
  void adding(std::uint64_t values) {
    if (values >= m_told) tell(values);
  }

private:
  void tell(std::uint64_t values) {
    m_told = std::min<std::uint64_t>(m_rows, values + std::max<std::uint64_t>(values, 1024));
    if (m_growth) m_growth(m_context, m_column, m_fixed + m_told * m_perValue, m_told);
  }

  const ColumnBase& m_column;
  ColumnBase::DictGrowth m_growth;
  void* m_context;
  std::uint64_t m_rows;
  std::uint64_t m_fixed;
  std::uint64_t m_perValue;
  std::uint64_t m_told = 0;
};

// Bytes a row and a distinct value of a text column's build (the rows' lists
// with their room, the ids; the lookup's node and buckets, the first rows,
// the lists and their vectors while they grow, the order) and of a number
// column's (the order and the stable sort's buffer besides).
constexpr std::uint64_t kTextRowBytes = 12, kTextValueBytes = 240;
constexpr std::uint64_t kNumberRowBytes = 20, kNumberValueBytes = 88;

void build(const ColumnBase& col, ColumnBase::DictGrowth growth, void* context, std::vector<std::uint32_t>& firstRow,
           std::vector<std::vector<std::uint32_t>>& rowsPerId, std::vector<ColumnDictBase::ValueId>& rowIds) {
  BuildPoll poll;
  const std::uint64_t n = col.size64();
  const auto& st = col.storage();
  if (st.kind == Kind::Text) {
    BuildGrowth grow(col, growth, context, n, kTextRowBytes, kTextValueBytes);
    // Text: the distinct values first (one pass, rows ascending within each),
    // then only they are sorted: a long column of few values takes a
    // fraction of the sort of all its rows.
    std::unordered_map<std::string_view, std::uint32_t> seen;
    std::vector<std::uint32_t> first;
    std::vector<std::vector<std::uint32_t>> rows;
    for (std::uint64_t r = 0; r < n; ++r) {
      poll.step();
      if (!col.isValid(r)) continue;
      const std::string_view text(st.text[r]);
      auto it = seen.find(text);
      if (it == seen.end()) {
        grow.adding(first.size());
        it = seen.emplace(text, static_cast<std::uint32_t>(first.size())).first;
        first.push_back(static_cast<std::uint32_t>(r));
        rows.emplace_back();
      }
      rows[it->second].push_back(static_cast<std::uint32_t>(r));
    }
    std::vector<std::uint32_t> byValue(first.size());
    for (std::uint32_t k = 0; k < byValue.size(); ++k) byValue[k] = k;
    std::sort(byValue.begin(), byValue.end(), [&](std::uint32_t a, std::uint32_t b) {
      poll.step();
      return std::string_view(st.text[first[a]]) < std::string_view(st.text[first[b]]);
    });
    firstRow.clear();
    rowsPerId.clear();
    rowIds.assign(n, ColumnDictBase::none);
    for (std::uint32_t k : byValue) {
      poll.step();
      firstRow.push_back(first[k]);
      for (std::uint32_t r : rows[k]) rowIds[r] = static_cast<ColumnDictBase::ValueId>(firstRow.size() - 1);
      rowsPerId.push_back(std::move(rows[k]));
    }
    return;
  }
  BuildGrowth grow(col, growth, context, n, kNumberRowBytes, kNumberValueBytes);
  std::vector<std::uint32_t> order;
  order.reserve(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    poll.step();
    if (col.isValid(r)) order.push_back(static_cast<std::uint32_t>(r));
  }
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    poll.step();
    return col.compareRows(a, b) < 0;
  });
  firstRow.clear();
  rowsPerId.clear();
  rowIds.assign(n, ColumnDictBase::none);
  for (std::size_t i = 0; i < order.size(); ++i) {
    poll.step();
    if (i == 0 || col.compareRows(order[i - 1], order[i]) != 0) {
      grow.adding(firstRow.size());
      firstRow.push_back(order[i]);
      rowsPerId.emplace_back();
    }
    rowsPerId.back().push_back(order[i]);  // stable: rows ascending within an id
    rowIds[order[i]] = static_cast<ColumnDictBase::ValueId>(firstRow.size() - 1);
  }
}
}  // namespace

ColumnDictBase* ColumnBase::createDictIf() const { return createDictIf(nullptr, nullptr); }

ColumnDictBase* ColumnBase::createDictIf(DictGrowth growth, void* context) const {
  Storage& s = *m_store;
  std::lock_guard<std::mutex> lock(s.dictMutex);
  const std::uint64_t v = version();
  if (!s.dict) s.dict.reset(new ColumnDictBase(*this));
  ColumnDictBase& d = *s.dict;
  if (d.m_version != v) {
    // a build that stops leaves the dictionary unbuilt: a cancel returns it
    // so, the growth hook's exception is passed on
    const auto unbuilt = [&d] {
      d.m_firstRow.clear();
      d.m_rows.clear();
      d.m_rowIds.clear();
    };
    try {
      build(*this, growth, context, d.m_firstRow, d.m_rows, d.m_rowIds);
      d.m_version = v;
    } catch (const BuildCancelled&) {
      unbuilt();
    } catch (...) {
      unbuilt();
      throw;
    }
  }
  return s.dict.get();
}

ColumnDictBase::ValueId ColumnDictBase::valueId(std::uint64_t row) const noexcept {
  return row < m_rowIds.size() ? m_rowIds[row] : none;
}

bool ColumnDictBase::getValue(ValueId id, std::int32_t& out) const {
  return isValidId(id) && m_column->get(m_firstRow[static_cast<std::size_t>(id)], out);
}
bool ColumnDictBase::getValue(ValueId id, double& out) const {
  return isValidId(id) && m_column->get(m_firstRow[static_cast<std::size_t>(id)], out);
}
bool ColumnDictBase::getValue(ValueId id, qtk::string& out) const {
  return isValidId(id) && m_column->get(m_firstRow[static_cast<std::size_t>(id)], out);
}
bool ColumnDictBase::getValue(ValueId id, std::string& out) const {
  return isValidId(id) && m_column->get(m_firstRow[static_cast<std::size_t>(id)], out);
}

std::size_t ColumnDictBase::rowCount(ValueId id) const noexcept {
  return isValidId(id) ? m_rows[static_cast<std::size_t>(id)].size() : 0;
}

const std::vector<std::uint32_t>& ColumnDictBase::rows(ValueId id) const noexcept {
  return isValidId(id) ? m_rows[static_cast<std::size_t>(id)] : emptyRows();
}

ColumnDictBase::ValueId ColumnDictBase::find(std::string_view text, const std::vector<std::uint32_t>** rowsOut) const {
  if (rowsOut) *rowsOut = &emptyRows();
  ValueId id = none;
  const auto& st = m_column->storage();
  if (st.kind == Kind::Text) {
    // Ids are in byte order: binary search.
    auto it = std::lower_bound(m_firstRow.begin(), m_firstRow.end(), text, [&](std::uint32_t row, std::string_view t) {
      return std::string_view(st.text[row]) < t;
    });
    if (it != m_firstRow.end() && std::string_view(st.text[*it]) == text)
      id = static_cast<ValueId>(it - m_firstRow.begin());
  } else if (st.kind == Kind::Int32 || st.kind == Kind::Double || (st.kind == Kind::Int64 && !st.longdate) ||
             st.kind == Kind::Int128) {
    std::string t(text);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    bool whole = end != t.c_str();
    while (whole && *end == ' ') ++end;
    if (!whole || *end != '\0' || std::isnan(v)) {
      // Not a number (or NaN, which sorts last): compare cell texts.
      const std::int64_t row = m_column->findNext(text, 0);
      if (row >= 0) id = valueId(static_cast<std::uint64_t>(row));
    } else {
      auto it = std::lower_bound(m_firstRow.begin(), m_firstRow.end(), v, [&](std::uint32_t row, double x) {
        double c;
        return m_column->get(row, c) && !std::isnan(c) && c < x;
      });
      double c;
      if (it != m_firstRow.end() && m_column->get(*it, c) && c == v) id = static_cast<ValueId>(it - m_firstRow.begin());
    }
  } else {
    const std::int64_t row = m_column->findNext(text, 0);
    if (row >= 0) id = valueId(static_cast<std::uint64_t>(row));
  }
  if (rowsOut && isValidId(id)) *rowsOut = &m_rows[static_cast<std::size_t>(id)];
  return id;
}

}  // namespace KoltCommonObjects
