// Tables: counted column lists, stable sorts, splits and row removal.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <type_traits>
#include <unordered_set>

#include "ColumnStorage.h"
#include "KoltCommonObjects/InternalTable.h"

namespace KoltCommonObjects {

namespace {
// The distinct columns of a list (a column may be added twice).
std::vector<ColumnBase*> distinct(const std::vector<ColumnBase*>& cols) {
  std::vector<ColumnBase*> out;
  std::unordered_set<ColumnBase*> seen;
  for (ColumnBase* c : cols)
    if (seen.insert(c).second) out.push_back(c);
  return out;
}
}  // namespace

// ---- InternalTableBase ----

InternalTableBase::InternalTableBase(std::string_view name) : m_name(name) {}

InternalTableBase::~InternalTableBase() {
  for (ColumnBase* c : m_columns) c->release();
}

void InternalTableBase::setName(std::string_view name) { m_name = qtk::string(name); }

std::uint64_t InternalTableBase::size64() const noexcept {
  std::uint64_t n = 0;
  for (const ColumnBase* c : m_columns) n = std::max(n, c->size64());
  return n;
}

ColumnBase* InternalTableBase::findColumn(std::string_view name, bool exact) const noexcept {
  (void)exact;
  for (ColumnBase* c : m_columns)
    if (std::string_view(c->getName()) == name) return c;
  return nullptr;
}

std::size_t InternalTableBase::findColumnIndex(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < m_columns.size(); ++i)
    if (std::string_view(m_columns[i]->getName()) == name) return i;
  return npos;
}

// ---- InternalTable ----

InternalTable::InternalTable(std::string_view name) : InternalTableBase(name) {}
InternalTable::~InternalTable() = default;

InternalTable* InternalTable::create(std::string_view name) {
  auto* t = new InternalTable(name);
  t->addReference();
  return t;
}

InternalTable* InternalTable::create(std::string_view name, const std::vector<ColumnBase*>& columns) {
  InternalTable* t = create(name);
  for (ColumnBase* c : columns)
    if (c) t->addColumn(c);
  return t;
}

void InternalTable::addColumn(ColumnBase* column) {
  if (!column) return;
  m_columns.reserve(m_columns.size() + 1);
  column->addReference();
  m_columns.push_back(column);
}

void InternalTable::addColumnNoAddRef(ColumnBase* column) {
  if (!column) return;
  m_columns.push_back(column);
}

bool InternalTable::insertColumn(std::size_t position, ColumnBase* column) {
  if (!column || position > m_columns.size()) return false;
  m_columns.reserve(m_columns.size() + 1);
  column->addReference();
  m_columns.insert(m_columns.begin() + static_cast<std::ptrdiff_t>(position), column);
  return true;
}

bool InternalTable::removeColumn(std::size_t index) {
  if (index >= m_columns.size()) return false;
  ColumnBase* c = m_columns[index];
  m_columns.erase(m_columns.begin() + static_cast<std::ptrdiff_t>(index));
  c->release();
  return true;
}

bool InternalTable::swapColumns(std::size_t i, std::size_t j) {
  if (i >= m_columns.size() || j >= m_columns.size()) return false;
  std::swap(m_columns[i], m_columns[j]);
  return true;
}

void InternalTable::resize(std::uint64_t rows) {
  for (ColumnBase* c : distinct(m_columns)) c->resize(rows);
}

void InternalTable::clear() { resize(0); }

InternalTable* InternalTable::clone() const {
  InternalTable* t = create(std::string_view(m_name));
  for (const ColumnBase* c : m_columns) t->addColumnNoAddRef(c->clone());
  return t;
}

namespace {

// One key over a column of numbers: every row's key read once, then one sort
// by (class, value, row) with the classes number, NaN and NULL, which is the
// order the stable sort by compareRows gives (NULL and NaN after the numbers
// ascending, before them descending; equal keys in row order).
template <class Cell>
std::vector<std::uint32_t> sortedNumberRows(const ColumnBase& c, const Cell* cells, std::uint64_t rows,
                                            bool ascending) {
  // Rows already in ascending order (every key a number, none NaN or NULL,
  // none below the one before): the order is the rows' own, without a sort.
  if (ascending) {
    bool inOrder = true;
    for (std::uint64_t r = 0; r < rows && inOrder; ++r) {
      if (!c.isValid(r))
        inOrder = false;
      else if constexpr (std::is_floating_point_v<Cell>)
        inOrder = !std::isnan(cells[r]) && (r == 0 || cells[r - 1] <= cells[r]);
      else
        inOrder = r == 0 || cells[r - 1] <= cells[r];
    }
    if (inOrder) {
      std::vector<std::uint32_t> same(rows);
      for (std::uint64_t r = 0; r < rows; ++r) same[r] = static_cast<std::uint32_t>(r);
      return same;
    }
  }
  struct Entry {
    Cell value;
    std::uint32_t row;
    std::uint8_t cls;
  };
  std::vector<Entry> e(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    Entry& x = e[r];
    x.row = static_cast<std::uint32_t>(r);
    if (!c.isValid(r)) {
      x.value = Cell{};
      x.cls = 2;
    } else {
      x.value = cells[r];
      if constexpr (std::is_floating_point_v<Cell>)
        x.cls = std::isnan(x.value) ? 1 : 0;
      else
        x.cls = 0;
    }
  }
  if (ascending)
    std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) {
      if (a.cls != b.cls) return a.cls < b.cls;
      if (a.cls == 0 && a.value != b.value) return a.value < b.value;
      return a.row < b.row;
    });
  else
    std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) {
      if (a.cls != b.cls) return a.cls > b.cls;
      if (a.cls == 0 && a.value != b.value) return a.value > b.value;
      return a.row < b.row;
    });
  std::vector<std::uint32_t> out(rows);
  for (std::uint64_t i = 0; i < rows; ++i) out[i] = e[i].row;
  return out;
}

}  // namespace

std::vector<std::uint32_t> InternalTable::sortedRows(const std::vector<SortKey>& keys) const {
  for (const SortKey& k : keys)
    if (k.column >= m_columns.size()) return {};
  if (keys.size() == 1) {
    const ColumnBase& c = *m_columns[keys[0].column];
    const ColumnBase::Storage& s = c.storage();
    const std::uint64_t n = size64();
    if (c.size64() == n) {
      if (s.kind == Kind::Int32) return sortedNumberRows(c, s.i32.data(), n, keys[0].ascending);
      if (s.kind == Kind::Double) return sortedNumberRows(c, s.f64.data(), n, keys[0].ascending);
      if (s.kind == Kind::Int64) return sortedNumberRows(c, s.i64.data(), n, keys[0].ascending);
    }
  }
  std::vector<std::uint32_t> rows(size64());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (const SortKey& k : keys) {
      const int c = m_columns[k.column]->compareRows(a, b);
      if (c != 0) return k.ascending ? c < 0 : c > 0;
    }
    return false;
  });
  return rows;
}

InternalTable* InternalTable::sort(const std::vector<SortKey>& keys) const {
  for (const SortKey& k : keys)
    if (k.column >= m_columns.size()) return nullptr;
  const std::vector<std::uint32_t> rows = sortedRows(keys);
  InternalTable* t = create(std::string_view(m_name));
  for (const ColumnBase* c : m_columns) t->addColumnNoAddRef(gatherColumn(*c, rows.data(), rows.size()));
  return t;
}

InternalTable* InternalTable::sort(std::size_t column, bool ascending) const {
  return sort(std::vector<SortKey>{SortKey{column, ascending}});
}

InternalTable* InternalTable::sort(std::string_view columnName, bool ascending) const {
  const std::size_t i = findColumnIndex(columnName);
  if (i == npos) return nullptr;
  return sort(i, ascending);
}

bool InternalTable::sortInplace(const std::vector<SortKey>& keys) {
  for (const SortKey& k : keys)
    if (k.column >= m_columns.size()) return false;
  const std::vector<std::uint32_t> rows = sortedRows(keys);
  for (ColumnBase* c : distinct(m_columns)) gatherInPlace(*c, rows.data(), rows.size());
  return true;
}

InternalTable* InternalTable::selectRows(const std::uint32_t* rows, std::size_t count, std::size_t firstColumn) const {
  InternalTable* t = create(std::string_view(m_name));
  for (std::size_t c = firstColumn; c < m_columns.size(); ++c)
    t->addColumnNoAddRef(gatherColumn(*m_columns[c], rows, count));
  return t;
}

bool InternalTable::splitRows(std::uint32_t parts, const std::uint32_t* rowToPart, std::size_t count,
                              std::vector<InternalTable*>& out) const {
  if (count != size64()) return false;
  std::vector<std::vector<std::uint32_t>> rows(parts);
  for (std::size_t r = 0; r < count; ++r) {
    if (rowToPart[r] >= parts) return false;
    rows[rowToPart[r]].push_back(static_cast<std::uint32_t>(r));
  }
  for (std::uint32_t p = 0; p < parts; ++p) {
    InternalTable* t = create(std::string_view(m_name));
    for (const ColumnBase* c : m_columns) t->addColumnNoAddRef(gatherColumn(*c, rows[p].data(), rows[p].size()));
    out.push_back(t);
  }
  return true;
}

void InternalTable::removeRows(const KoltUtils::BitVector& remove) {
  for (ColumnBase* c : distinct(m_columns)) {
    std::vector<std::uint32_t> keep;
    const std::uint64_t n = c->size64();
    keep.reserve(n);
    for (std::uint64_t r = 0; r < n; ++r)
      if (r >= remove.size() || !remove.test(r)) keep.push_back(static_cast<std::uint32_t>(r));
    if (keep.size() != n) gatherInPlace(*c, keep.data(), keep.size());
  }
}

void printItab(const InternalTableBase& table) { printItab(table, qtk::getStandardOutput()); }

void printItab(const InternalTableBase& table, std::ostream& os) {
  const auto& cols = table.getColumns();
  for (std::size_t i = 0; i < cols.size(); ++i) os << (i ? "\t" : "") << std::string_view(cols[i]->getName());
  os << '\n';
  std::string cell;
  for (std::uint64_t r = 0; r < table.size64(); ++r) {
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (i) os << '\t';
      if (cols[i]->get(r, cell))
        os << cell;
      else
        os << '?';
    }
    os << '\n';
  }
  os.flush();
}

}  // namespace KoltCommonObjects
