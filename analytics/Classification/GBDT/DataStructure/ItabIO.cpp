/*
 * Reads and writes the three-column model table of row index, key and value. For reading, the
 * constructor maps each row index to its physical position and counts how often a key occurs;
 * readHeader then turns a block name into a start row and a count, and the readBlock overloads and
 * readKeys walk that range through forRows. For writing, the write methods collect rows in memory
 * through append, and flush moves them into the table together. The text conversions share one
 * stream per thread.
 */
#include "Classification/GBDT/DataStructure/ItabIO.h"

#include <sstream>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace gbdt {

namespace {
// One input stream per thread, reset for each text (a model holds many
// thousands of numbers; building a stream per number costs more than
// reading it). It reads exactly as a fresh stream would.
std::istringstream& gbdtStream(const std::string& text) {
  thread_local std::istringstream in;
  // Drops the end-of-file or fail state left by the previous text; without this the next
  // extraction would fail whatever str() has put in.
  in.clear();
  in.str(text);
  return in;
}

template <class T>
bool gbdtExtract(const std::string& text, T& value) {
  std::istringstream& in = gbdtStream(text);
  // Extraction goes into a local because a failed >> may store 0 in its target, and the caller's
  // value must stay as it was. Text after a valid prefix is ignored: "12abc" read as an integer
  // gives 12.
  T v{};
  if (!(in >> v)) return false;
  value = v;
  return true;
}
}  // namespace

bool convert(const std::string& text, std::uint32_t& value) {
  // A negative text would wrap; refuse it like any other non-number.
  std::istringstream& in = gbdtStream(text);
  long long v = 0;
  // Reading 64 bits leaves room to test the range before narrowing: 4294967295 is accepted,
  // 4294967296 is refused.
  if (!(in >> v) || v < 0 || v > 0xFFFFFFFFLL) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}
bool convert(const std::string& text, std::int32_t& value) { return gbdtExtract(text, value); }
bool convert(const std::string& text, double& value) { return gbdtExtract(text, value); }

// The call inside is fully qualified because the convert overloads of this namespace hide the
// outer one.
std::string exactText(double value) {
  std::string out;
  ::ZFN_KIB::convert(value, out);
  return out;
}

ItabIO::ItabIO(KoltCommonObjects::InternalTable* table, qtk::allocator& allocator)
    : m_table(table),
      m_allocator(&allocator),
      m_rowMap(qtk::stl_allocator<std::uint32_t>(allocator)),
      m_keyRows(TextKeyMap<KeyRows>::allocator_type(allocator)),
      m_pending(qtk::stl_allocator<Pending>(allocator)),
      m_text(qtk::stl_allocator<char>(allocator)),
      m_writtenKeys(TextKeyMap<char>::allocator_type(allocator)) {
  if (!m_table || m_table->getColumnCount() < 3) return;
  const std::uint64_t n = m_table->size64();
  // Physical positions are kept in 32 bits, so a larger table is not mapped and stays unreadable.
  if (n > 0xFFFFFFFFull) return;
  m_rowMap.assign(n, 0);
  qtk::vector<char> seen(n, 0, qtk::stl_allocator<char>(allocator));
  const KoltCommonObjects::ColumnBase* index = m_table->getColumn(0);
  const KoltCommonObjects::ColumnBase* keys = m_table->getColumn(1);
  std::string key;
  for (std::uint64_t p = 0; p < n; ++p) {
    std::int64_t k = -1;
    // Each index must lie in 0 ... n - 1 and be new. If all n rows pass, every index occurs
    // exactly once and m_rowMap has no gaps: physical rows with indexes 2, 0, 1 give m_rowMap =
    // {1, 2, 0}.
    if (!index->isValid(p) || !index->get(p, k) || k < 0 || static_cast<std::uint64_t>(k) >= n ||
        seen[static_cast<std::size_t>(k)]) {
      m_rowMap.clear();
      m_keyRows.clear();
      return;
    }
    seen[static_cast<std::size_t>(k)] = 1;
    m_rowMap[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(p);
    // A row without a key keeps its place in m_rowMap; it just cannot be found by name.
    if (!keys->isValid(p) || !keys->get(p, key)) continue;
    auto it = m_keyRows.find(std::string_view(key));
    if (it == m_keyRows.end())
      m_keyRows.emplace(textKey(key, allocator), KeyRows{static_cast<std::uint32_t>(p), 1});
    else
      ++it->second.count;
  }
  m_readable = true;
}

// Pending rows are not written here; without a flush() beforehand they are lost.
ItabIO::~ItabIO() = default;

// Keeps offsets into m_text, not pointers, because m_text may move as it grows. m_written also
// counts the rows already flushed, which flush() needs for its row indexes.
void ItabIO::append(const std::string_view* key, const std::string_view* value) {
  Pending row;
  const auto text = [&](const std::string_view* t, std::uint64_t& at, std::uint32_t& length) {
    if (!t || *t == KIBNULLSTR) return false;
    at = m_text.size();
    length = static_cast<std::uint32_t>(t->size());
    m_text.insert(m_text.end(), t->begin(), t->end());
    return true;
  };
  row.key = text(key, row.keyAt, row.keyLength);
  row.value = text(value, row.valueAt, row.valueLength);
  m_pending.push_back(row);
  ++m_written;
}

void ItabIO::noteKey(std::string_view key) {
  if (m_writtenKeys.find(key) == m_writtenKeys.end()) m_writtenKeys.emplace(textKey(key, *m_allocator), 0);
}

bool ItabIO::writeHeader(std::string_view name, std::uint64_t n) {
  // readHeader accepts a name only if it is the key of a single row, so a name this object has
  // already written as a key is refused.
  if (m_writtenKeys.find(name) != m_writtenKeys.end()) return false;
  m_writtenKeys.emplace(textKey(name, *m_allocator), 0);
  const std::string count = std::to_string(n);
  const std::string_view value(count);
  append(&name, &value);
  return true;
}

// A null key ends the writing with false; the rows before it stay pending.
bool ItabIO::writeBlock(const std::map<std::string, std::string>& block) {
  for (const auto& [k, v] : block) {
    if (k == KIBNULLSTR) return false;
    writeRow(k, v);
  }
  return true;
}

bool ItabIO::writeBlock(const TextMap& block) {
  for (const auto& [k, v] : block) {
    if (k == KIBNULLSTR) return false;
    writeRow(k, v);
  }
  return true;
}

// Unlike in the map overloads a null key is no error here: append makes it a null cell. Keys left
// out can be supplied on reading through defaultKeys.
bool ItabIO::writeBlock(const KeyValueList& block, bool writeKeys, bool writeValues) {
  for (const auto& [k, v] : block) {
    const std::string_view key(k), value(v);
    if (writeKeys) noteKey(key);
    append(writeKeys ? &key : nullptr, writeValues ? &value : nullptr);
  }
  return true;
}

void ItabIO::writeKeys(const Texts& keys) {
  for (const qtk::string& k : keys) {
    const std::string_view key(k);
    noteKey(key);
    append(&key, nullptr);
  }
}

void ItabIO::writeRow(std::string_view key, std::string_view value) {
  noteKey(key);
  append(&key, &value);
}

void ItabIO::flush() {
  if (!m_table || m_table->getColumnCount() < 3 || m_pending.empty()) return;
  const std::uint64_t first = m_table->size64();
  const std::uint64_t n = first + m_pending.size();
  m_table->resize(n);
  for (std::size_t c = 0; c < 3; ++c) m_table->getColumn(c)->resize(n);
  KoltCommonObjects::ColumnBase* index = m_table->getColumn(0);
  KoltCommonObjects::ColumnBase* keys = m_table->getColumn(1);
  KoltCommonObjects::ColumnBase* values = m_table->getColumn(2);
  // Row indexes run on over several flushes: with 5 rows flushed earlier and 3 pending, m_written
  // is 8 and the new rows get 5, 6 and 7.
  const std::uint64_t firstIndex = m_written - m_pending.size();
  const char* text = m_text.data();
  for (std::size_t i = 0; i < m_pending.size(); ++i) {
    const std::uint64_t row = first + i;
    const Pending& p = m_pending[i];
    index->set(row, static_cast<std::int32_t>(firstIndex + i));
    if (p.key)
      keys->set(row, std::string_view(text + p.keyAt, p.keyLength));
    else
      keys->setNull(row);
    if (p.value)
      values->set(row, std::string_view(text + p.valueAt, p.valueLength));
    else
      values->setNull(row);
  }
  // Both buffers must be emptied together, since the offsets in m_pending refer to m_text.
  m_pending.clear();
  m_text.clear();
}

bool ItabIO::readRow(std::uint64_t index, Cell& key, Cell& value) const {
  if (index >= m_rowMap.size()) return false;
  const std::uint64_t p = m_rowMap[index];
  const KoltCommonObjects::ColumnBase* keys = m_table->getColumn(1);
  const KoltCommonObjects::ColumnBase* values = m_table->getColumn(2);
  // The text of an absent key may be left from the row before, as forRows reuses its cells; look
  // at present first.
  key.present = keys->isValid(p) && keys->get(p, key.text);
  value.present = values->isValid(p) && values->get(p, value.text);
  if (!value.present) value.text = KIBNULLSTR;
  return true;
}

std::int64_t ItabIO::readHeader(std::string_view name, std::uint64_t& n) const {
  n = 0;
  auto it = m_keyRows.find(name);
  if (!m_readable || it == m_keyRows.end() || it->second.count != 1) return 0;
  const std::uint32_t p = it->second.first;
  std::string text;
  const KoltCommonObjects::ColumnBase* values = m_table->getColumn(2);
  if (values->isValid(p) && values->get(p, text)) {
    std::istringstream& in = gbdtStream(text);
    std::uint64_t v = 0;
    // A count that does not parse leaves n at 0, but the header still counts as found.
    if (in >> v) n = v;
  }
  std::int64_t index = 0;
  m_table->getColumn(0)->get(p, index);
  // The start comes from the index column, not from the physical position p. A header at index 4
  // with value 3 gives start 5 and n = 3, so its rows are [5, 8).
  return index + 1;
}

// f gets the cells by reference and may change them, as the KeyValueList overload of readBlock
// does with the key. An empty range inside the table gives true without a call.
template <class F>
bool ItabIO::forRows(std::uint64_t start, std::uint64_t end, F&& f) const {
  if (end > m_rowMap.size() || start > end) return false;
  Cell key, value;
  for (std::uint64_t k = start; k < end; ++k) {
    readRow(k, key, value);
    if (!f(k, key, value)) return false;
  }
  return true;
}

bool ItabIO::readBlock(std::uint64_t start, std::uint64_t end, std::map<std::string, std::string>& block) const {
  block.clear();
  const bool read = forRows(start, end, [&](std::uint64_t, Cell& key, Cell& value) {
    if (!key.present) return false;
    block[key.text] = value.text;
    return true;
  });
  // A repeated key makes the map smaller than the range: rows with keys a, b, a give size 2 and so
  // false.
  return read && block.size() == end - start;
}

bool ItabIO::readBlock(std::uint64_t start, std::uint64_t end, TextMap& block) const {
  block.clear();
  const bool read = forRows(start, end, [&](std::uint64_t, Cell& key, Cell& value) {
    if (!key.present) return false;
    auto it = block.find(std::string_view(key.text));
    if (it == block.end())
      block.emplace(textKey(key.text, *m_allocator), textKey(value.text, *m_allocator));
    else
      it->second.assign(value.text);
    return true;
  });
  return read && block.size() == end - start;
}

bool ItabIO::readBlock(std::uint64_t start, std::uint64_t end, KeyValueList& block,
                       const std::vector<std::string>* defaultKeys) const {
  block.clear();
  return forRows(start, end, [&](std::uint64_t k, Cell& key, Cell& value) {
    if (!key.present) {
      // Default keys go by position in the block, so they serve only if there is exactly one per
      // row of the range.
      if (!defaultKeys || defaultKeys->size() != end - start) return false;
      key.text = (*defaultKeys)[k - start];
    }
    block.emplace_back(key.text, value.text);
    return true;
  });
}

bool ItabIO::readKeys(std::uint64_t start, std::uint64_t end, Texts& keys) const {
  keys.clear();
  return forRows(start, end, [&](std::uint64_t, Cell& key, Cell&) {
    if (!key.present) return false;
    keys.push_back(textKey(key.text, *m_allocator));
    return true;
  });
}

bool ItabIO::readNamedBlock(std::string_view name, std::map<std::string, std::string>& block) const {
  std::uint64_t n = 0;
  const std::int64_t start = readHeader(name, n);
  block.clear();
  // A header that is found gives a start of at least 1, so a block of no rows still returns true.
  if (start == 0 && n == 0) return false;
  readBlock(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(start) + n, block);
  return true;
}

}  // namespace gbdt
}  // namespace ZFN_KIB
