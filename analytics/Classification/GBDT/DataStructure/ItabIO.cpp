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
  in.clear();
  in.str(text);
  return in;
}

template <class T>
bool gbdtExtract(const std::string& text, T& value) {
  std::istringstream& in = gbdtStream(text);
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
  if (!(in >> v) || v < 0 || v > 0xFFFFFFFFLL) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}
bool convert(const std::string& text, std::int32_t& value) { return gbdtExtract(text, value); }
bool convert(const std::string& text, double& value) { return gbdtExtract(text, value); }

std::string exactText(double value) {
  std::string out;
  ::ZFN_KIB::convert(value, out);
  return out;
}

ItabIO::ItabIO(KoltCommonObjects::InternalTable* table) : m_table(table) {
  if (!m_table || m_table->getColumnCount() < 3) return;
  const std::uint64_t n = m_table->size64();
  if (n > 0xFFFFFFFFull) return;
  m_rowMap.assign(n, 0);
  std::vector<char> seen(n, 0);
  const KoltCommonObjects::ColumnBase* index = m_table->getColumn(0);
  const KoltCommonObjects::ColumnBase* keys = m_table->getColumn(1);
  for (std::uint64_t p = 0; p < n; ++p) {
    std::int64_t k = -1;
    if (!index->isValid(p) || !index->get(p, k) || k < 0 || static_cast<std::uint64_t>(k) >= n ||
        seen[static_cast<std::size_t>(k)]) {
      m_rowMap.clear();
      return;
    }
    seen[static_cast<std::size_t>(k)] = 1;
    m_rowMap[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(p);
    std::string key;
    if (keys->isValid(p) && keys->get(p, key)) m_keyRows[key].push_back(static_cast<std::uint32_t>(p));
  }
  m_readable = true;
}

ItabIO::~ItabIO() = default;

void ItabIO::append(const std::string* key, const std::string* value) {
  std::pair<Cell, Cell> row;
  if (key && *key != KIBNULLSTR) row.first = {true, *key};
  if (value && *value != KIBNULLSTR) row.second = {true, *value};
  m_pending.push_back(std::move(row));
  ++m_written;
}

bool ItabIO::writeHeader(const std::string& name, std::uint64_t n) {
  if (!m_writtenKeys.insert(name).second) return false;
  const std::string count = std::to_string(n);
  append(&name, &count);
  return true;
}

bool ItabIO::writeBlock(const std::map<std::string, std::string>& block) {
  for (const auto& [k, v] : block) {
    if (k == KIBNULLSTR) return false;
    m_writtenKeys.insert(k);
    append(&k, &v);
  }
  return true;
}

bool ItabIO::writeBlock(const KeyValueList& block, bool writeKeys, bool writeValues) {
  for (const auto& [k, v] : block) {
    if (writeKeys) m_writtenKeys.insert(k);
    append(writeKeys ? &k : nullptr, writeValues ? &v : nullptr);
  }
  return true;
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
  const std::uint64_t firstIndex = m_written - m_pending.size();
  for (std::size_t i = 0; i < m_pending.size(); ++i) {
    const std::uint64_t row = first + i;
    index->set(row, static_cast<std::int32_t>(firstIndex + i));
    if (m_pending[i].first.present)
      keys->set(row, m_pending[i].first.text);
    else
      keys->setNull(row);
    if (m_pending[i].second.present)
      values->set(row, m_pending[i].second.text);
    else
      values->setNull(row);
  }
  m_pending.clear();
}

bool ItabIO::readRow(std::uint64_t index, Cell& key, Cell& value) const {
  if (index >= m_rowMap.size()) return false;
  const std::uint64_t p = m_rowMap[index];
  const KoltCommonObjects::ColumnBase* keys = m_table->getColumn(1);
  const KoltCommonObjects::ColumnBase* values = m_table->getColumn(2);
  key.present = keys->isValid(p) && keys->get(p, key.text);
  value.present = values->isValid(p) && values->get(p, value.text);
  if (!value.present) value.text = KIBNULLSTR;
  return true;
}

std::int64_t ItabIO::readHeader(const std::string& name, std::uint64_t& n) const {
  n = 0;
  auto it = m_keyRows.find(name);
  if (!m_readable || it == m_keyRows.end() || it->second.size() != 1) return 0;
  const std::uint32_t p = it->second.front();
  std::string text;
  const KoltCommonObjects::ColumnBase* values = m_table->getColumn(2);
  if (values->isValid(p) && values->get(p, text)) {
    std::istringstream& in = gbdtStream(text);
    std::uint64_t v = 0;
    if (in >> v) n = v;
  }
  std::int64_t index = 0;
  m_table->getColumn(0)->get(p, index);
  return index + 1;
}

bool ItabIO::readBlock(std::uint64_t start, std::uint64_t end, std::map<std::string, std::string>& block) const {
  block.clear();
  if (end > m_rowMap.size() || start > end) return false;
  for (std::uint64_t k = start; k < end; ++k) {
    Cell key, value;
    readRow(k, key, value);
    if (!key.present) return false;
    block[key.text] = value.text;
  }
  return block.size() == end - start;
}

bool ItabIO::readBlock(std::uint64_t start, std::uint64_t end, KeyValueList& block,
                       const std::vector<std::string>* defaultKeys) const {
  block.clear();
  if (end > m_rowMap.size() || start > end) return false;
  for (std::uint64_t k = start; k < end; ++k) {
    Cell key, value;
    readRow(k, key, value);
    if (!key.present) {
      if (!defaultKeys || defaultKeys->size() != end - start) return false;
      key.text = (*defaultKeys)[k - start];
    }
    block.emplace_back(key.text, value.text);
  }
  return true;
}

bool ItabIO::readNamedBlock(const std::string& name, std::map<std::string, std::string>& block) const {
  std::uint64_t n = 0;
  const std::int64_t start = readHeader(name, n);
  block.clear();
  if (start == 0 && n == 0) return false;
  readBlock(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(start) + n, block);
  return true;
}

}  // namespace gbdt
}  // namespace ZFN_KIB
