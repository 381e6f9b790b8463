/*
 * Orders the rows of a table by a key and lets callers walk or search the result. A Key turns each
 * column into a position and a compare function, and ViewSorter applies those column by column.
 * The View constructor picks one of three containers, fill() loads it with row pointers and table
 * indexes, and update() empties and reloads it when the table gives notice. Lookups and iterators
 * then branch on the container chosen at construction, which stays the same for the life of the
 * view.
 */
#include "vedivodo/rm_view.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "vedivodo/rm_messages.h"

namespace RM {

// ---- key -------------------------------------------------------------------------

void Key::addColumn(const Column& column, SORT_ORDER direction, KEY_TYPE type) {
  const CoreSizeType position = m_pKeyStructure->getIndexOf(column);
  // The size is read before the push below, so the map holds the slot this column is about to take
  // in m_Index.
  m_Keys[&column] = m_Index.size();
  const FieldCompareFunction f =
      direction == ASCENDING ? getLessFunction(column.getType()) : getGreaterFunction(column.getType());
  m_Index.push_back(Index{position, direction, type, f});
}

// Returns false and changes nothing for a column outside the key. The type matters to isEqual()
// but not to ViewSorter, so changing it does not disturb the order of a filled view.
bool Key::setKeyType(const Column& column, KEY_TYPE type) {
  auto it = m_Keys.find(&column);
  if (it == m_Keys.end()) return false;
  m_Index[it->second].type = type;
  return true;
}

CoreSizeType Key::getKeyIndex(const Column& column) const {
  auto it = m_Keys.find(&column);
  return it == m_Keys.end() ? CORE::CORESIZETYPE_UNDEFINED : it->second;
}

// Writes every column of the structure, tab-separated. The first key column, ascending and used
// for finding, appears as name:K0 (A,F), while a column outside the key shows its name alone.
std::wostream& operator<<(std::wostream& os, const Key& key) {
  const RowStructure& s = *key.getKeyStructure();
  for (CoreSizeType p = 0; p < s.getNbOfColumns(); ++p) {
    const Column& c = s.getColumnAt(p);
    os << c.getName();
    const CoreSizeType k = key.getKeyIndex(c);
    if (k != CORE::CORESIZETYPE_UNDEFINED)
      os << L":K" << k << L" (" << (key.getSortOrder(k) == Key::ASCENDING ? L"A" : L"D") << L","
         << (key.getKeyType(k) == Key::FIND_AND_SORT ? L"F" : L"S") << L")";
    os << L'\t';
  }
  return os;
}

// ---- sorter ------------------------------------------------------------------------

bool ViewSorter::operator()(const PRowWithIndex& a, const PRowWithIndex& b) const {
  const CoreSizeType n = m_pKey->getNbOfKeyColumns();
  // Without key columns the rows themselves are compared, so a set then drops only rows that are
  // equivalent as a whole.
  if (n == 0) return *a.first < *b.first;
  for (CoreSizeType k = 0; k < n; ++k) {
    const CoreSizeType col = m_pKey->getTableIndex(k);
    const FieldCompareFunction f = m_pKey->getCompareFct(k);
    const Field& x = a.first->fieldAt(col);
    const Field& y = b.first->fieldAt(col);
    // Testing both directions separates a tie from a decision, and only a tie moves on to the next
    // column. With two ascending columns, (1,5) against (1,3) ties on 1; then 5<3 fails and 3<5
    // holds, so the result is false.
    if ((x.*f)(y)) return true;
    if ((y.*f)(x)) return false;
  }
  // A tie on every column must give false: the containers need a strict order and read false both
  // ways as equal keys.
  return false;
}

// ---- view --------------------------------------------------------------------------

View::View(const Table& table, const Key& key, ViewSorter::ENTRY_ORDER entryOrder, bool doRegister,
           const CORE::CorePredicate<Row>* filter)
    : m_Key(key), m_pTable(&table), m_sorter(&m_Key) {
  // The vector is reserved for unregistered views because update() never reloads it. An empty key
  // goes to the multiset instead, since hierarchicalSort() would have no column to sort by.
  if (entryOrder == ViewSorter::DUPLICATES && !doRegister && m_Key.getNbOfKeyColumns() > 0)
    m_p_VecRows = new PRowVector();
  else if (entryOrder == ViewSorter::NO_DUPLICATES)
    m_p_Rows = new PRowSet(m_sorter);
  else
    m_p_DupRows = new PRowDupSet(m_sorter);
  fill(filter);
  if (doRegister) table.Attach(this);
}

View::~View() {
  delete m_p_Rows;
  delete m_p_DupRows;
  delete m_p_VecRows;
  if (m_pTable) m_pTable->Detach(this);
}

void View::fill(const CORE::CorePredicate<Row>* filter) {
  const Table& t = *m_pTable;
  for (CoreSizeType i = 0; i < t.getNbOfRows(); ++i) {
    const Row& row = t.getRow(i);
    if (filter && !filter->isTrue(row)) continue;
    const PRowWithIndex entry(&row, i);
    if (m_p_VecRows) {
      m_p_VecRows->push_back(entry);
    } else if (m_p_Rows) {
      // The first row in table order wins; a later row with an equal key is only logged.
      if (!m_p_Rows->insert(entry).second) {
        std::wostringstream text;
        text << row;
        RMMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> View: " << text.str() << L" was not inserted!";
      }
    } else {
      // The end hint places a row behind those with an equal key, which keeps them in table order.
      m_p_DupRows->insert(m_p_DupRows->end(), entry);
    }
  }
  if (m_p_VecRows) hierarchicalSort(m_p_VecRows->begin(), m_p_VecRows->end(), 0);
}

// Sorts by one key column, then sorts each run of equal values by the next. Rows (2,b), (1,z),
// (2,a) become (1,z), (2,b), (2,a) at depth 0; the run of 2s is then sorted at depth 1 into (2,a),
// (2,b). The result agrees with ViewSorter, which findRow() relies on for its binary search.
void View::hierarchicalSort(PRowVector::iterator first, PRowVector::iterator last, CoreSizeType depth) {
  if (depth >= m_Key.getNbOfKeyColumns() || last - first < 2) return;
  const CompareRowsByField cmp{m_Key.getTableIndex(depth), m_Key.getCompareFct(depth)};
  // Stability leaves rows that tie on all key columns in table order.
  std::stable_sort(first, last, cmp);
  if (depth + 1 >= m_Key.getNbOfKeyColumns()) return;
  for (auto runStart = first; runStart != last;) {
    // The range is already sorted, so the first row that runStart sorts before ends the run of
    // equal values.
    auto runEnd = runStart + 1;
    while (runEnd != last && !cmp(*runStart, *runEnd)) ++runEnd;
    hierarchicalSort(runStart, runEnd, depth + 1);
    runStart = runEnd;
  }
}

void View::clear() {
  if (m_p_Rows) m_p_Rows->clear();
  if (m_p_DupRows) m_p_DupRows->clear();
  if (m_p_VecRows) m_p_VecRows->clear();
}

void View::update(const CORE::Observable*) {
  if (m_p_VecRows) return;
  clear();
  fill(nullptr);
}

CoreSizeType View::getNbOfRows() const {
  return m_p_VecRows ? m_p_VecRows->size() : m_p_Rows ? m_p_Rows->size() : m_p_DupRows->size();
}

// Columns that only sort are passed over. A key with no FIND_AND_SORT column therefore makes any
// two rows equal.
bool View::isEqual(const Row& a, const Row& b) const {
  for (CoreSizeType k = 0; k < m_Key.getNbOfKeyColumns(); ++k) {
    if (m_Key.getKeyType(k) != Key::FIND_AND_SORT) continue;
    const CoreSizeType col = m_Key.getTableIndex(k);
    if (a.fieldAt(col).i != b.fieldAt(col).i) return false;
  }
  return true;
}

View::iterator View::begin() const {
  iterator it(*this);
  if (m_p_VecRows)
    it.m_VecIterator = m_p_VecRows->begin();
  else if (m_p_Rows)
    it.m_Iterator = m_p_Rows->begin();
  else
    it.m_DupIterator = m_p_DupRows->begin();
  return it;
}

View::iterator View::end() const {
  iterator it(*this);
  if (m_p_VecRows)
    it.m_VecIterator = m_p_VecRows->end();
  else if (m_p_Rows)
    it.m_Iterator = m_p_Rows->end();
  else
    it.m_DupIterator = m_p_DupRows->end();
  return it;
}

// Finds the first entry that does not sort before the given row, which may be end(). With exact
// set, that entry must also pass isEqual(), otherwise end() is returned. The row needs the table's
// column layout, because fields are read by table index.
View::iterator View::findRow(const Row& row, bool exact) const {
  const PRowWithIndex probe(&row, 0);
  iterator it(*this);
  if (m_p_VecRows)
    it.m_VecIterator = std::lower_bound(m_p_VecRows->begin(), m_p_VecRows->end(), probe, m_sorter);
  else if (m_p_Rows)
    it.m_Iterator = m_p_Rows->lower_bound(probe);
  else
    it.m_DupIterator = m_p_DupRows->lower_bound(probe);
  if (!exact) return it;
  // The end test has to come first, as dereferencing the end iterator is undefined.
  if (it == end() || !isEqual(row, *it)) return end();
  return it;
}

const PRowWithIndex& View::iterator::entry() const {
  switch (m_contType) {
    case Vec:
      return *m_VecIterator;
    case Set:
      return *m_Iterator;
    default:
      return *m_DupIterator;
  }
}

View::iterator& View::iterator::operator++() {
  switch (m_contType) {
    case Vec:
      ++m_VecIterator;
      break;
    case Set:
      ++m_Iterator;
      break;
    default:
      ++m_DupIterator;
  }
  return *this;
}

View::iterator& View::iterator::operator=(const iterator& other) {
  if (this == &other) return *this;
  m_contType = other.m_contType;
  m_VecIterator = other.m_VecIterator;
  m_Iterator = other.m_Iterator;
  m_DupIterator = other.m_DupIterator;
  return *this;
}

bool View::iterator::operator==(const iterator& other) const {
  if (m_contType != other.m_contType) return false;
  switch (m_contType) {
    case Vec:
      return m_VecIterator == other.m_VecIterator;
    case Set:
      return m_Iterator == other.m_Iterator;
    default:
      return m_DupIterator == other.m_DupIterator;
  }
}

std::wostream& operator<<(std::wostream& os, const View& view) {
  const Table* t = view.getTable();
  if (!t) return os;
  os << L"# View on \"" << t->getName() << L"\"" << std::endl;
  os << L"# with key \"" << view.getKey() << L"\"" << std::endl;
  os << (view.isDuplicatesAllowed() ? L"# " : L"# no ") << L" duplicates allowed" << std::endl;
  os << L"// " << t->getName() << std::endl;
  os << t->getTableStructure() << std::endl;
  for (auto it = view.begin(); it != view.end(); ++it) os << L"   " << *it << std::endl;
  return os;
}

}  // namespace RM
