/*
 * Helper functions over the current store: copying, clearing and counting rows, filling cells from
 * text, estimating memory, tracing tables and replacing raw values by small numbers. Most look a
 * table up by name and treat a missing one as an ordinary result rather than a failure. The memory
 * estimates feed printStatistics, and the traces go through the file connector's text format.
 * Raw2RawMapper works in two passes over the store, first collecting a mapping and then applying
 * it, and holds pool references in between.
 */
#include "vedivodo/rm_helper.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "core_common/CoreAssert.h"
#include "core_common/CoreConverter.h"
#include "core_common/CoreGuid.h"
#include "core_common/CoreMemoryManager.h"
#include "vedivodo/rm_fileconnector.h"
#include "vedivodo/rm_messages.h"

namespace RMHelper {

using namespace RM;

namespace {
VedivodO& store() { return VedivodO::current(); }
void relAssert(const wchar_t* expression, int line) {
  CORE::_corerelassert(expression, L"vedivodo/rm_helper", static_cast<unsigned long>(line), true);
}
void illegalType(int type, int line) {
  RMMessage(CORE::MSGMGR_ERROR_LEVEL, L"vedivodo/rm_helper", static_cast<unsigned long>(line))
      << L"<RM> illegal type [" << type << L"]";
}

// The table and the position of a column, or null when either is missing.
const Table* tableWithColumn(const CoreString& tableName, const CoreString& columnName, CoreSizeType& p) {
  const Table* t = store().getTable(tableName);
  if (!t) return nullptr;
  p = t->getIndexOf(columnName);
  return p == CORE::CORESIZETYPE_UNDEFINED ? nullptr : t;
}

// Returns -1 when the table or column is missing, so that 0 always means that rows were looked at
// and none matched, or that the table is empty.
template <class Match>
CoreInt countRows(const CoreString& tableName, const CoreString& columnName, Match match) {
  CoreSizeType p = 0;
  const Table* t = tableWithColumn(tableName, columnName, p);
  if (!t) return -1;
  CoreInt n = 0;
  for (CoreSizeType i = 0; i < t->getNbOfRows(); ++i)
    if (match(t->getRow(i).fieldAt(p))) ++n;
  return n;
}
}  // namespace

// Copies by position, without comparing names or types, so both rows need at least count columns
// of matching types.
void copyRow(const Row& source, Row& target, CoreSizeType count) {
  for (CoreSizeType p = 0; p < count; ++p) target.set(p, source, p);
}

void copyTable(const CoreString& targetName, const CoreString& sourceName) {
  VedivodO& rm = store();
  const bool targetTaken = rm.hasTable(targetName);
  if (targetTaken) relAssert(L"!rm.hasTable(destName)", __LINE__);
  const Table* source = rm.getTable(sourceName);
  if (!source) relAssert(L"rm.hasTable(sourceName)", __LINE__);
  // Tested again because the function does not count on relAssert to end the call.
  if (!source || targetTaken) return;  // refused: nothing is created or changed
  Table& target = rm.createTable(targetName, source->getTableStructure(), source->getNbOfRows());
  for (CoreSizeType i = 0; i < source->getNbOfRows(); ++i) {
    Row& row = target.addRow();
    copyRow(source->getRow(i), row, source->getNbOfColumns());
  }
}

CoreSizeType clearTable(const CoreString& name) {
  Table* t = store().getTable(name);
  if (!t) return 0;
  // The count has to be read before clear. A missing table also gives 0; getNbOfRows tells the two
  // cases apart with -1.
  const CoreSizeType n = t->getNbOfRows();
  t->clear();
  return n;
}

void setDefaultFieldValue(Row& row, CoreSizeType p) {
  static const CORE::CoreByte none = 0;
  switch (row.getFieldType(p)) {
    case BOOL:
      row.set(p, false);
      break;
    case INT:
      row.set(p, CoreInt(0));
      break;
    case REAL:
      row.set(p, 0.0);
      break;
    case STRING:
      row.set(p, L"");
      break;
    case RAW:
      // The length is 0 but the pointer must not be null: Field::allocateRaw takes no value for a
      // null pointer, and the cell would be null instead of empty.
      row.set(p, &none, 0);
      break;
    case INITIAL:
      break;
    default:
      illegalType(row.getFieldType(p), __LINE__);
  }
}

void setFieldValueFromString(const CoreString& text, Row& row, CoreSizeType p) {
  const FIELD_TYPE type = row.getFieldType(p);
  CoreString value = text;
  switch (type) {
    case BOOL:
      // Only the first character decides: "1" is true, while "0", "true" and an empty text are
      // false.
      row.set(p, !text.empty() && text[0] == L'1');
      break;
    case INT:
      row.set(p, CORE::atoCI(text.c_str()));
      break;
    case REAL:
      // wcstod converts the longest numeric beginning and gives 0 when there is none; since the
      // end pointer is not asked for, trailing text goes unnoticed.
      row.set(p, std::wcstod(text.c_str(), nullptr));
      break;
    case STRING: {
      // Only trailing blanks go: "ab  " becomes "ab". For a text of blanks alone nothing is found,
      // and the value becomes empty.
      const std::size_t last = value.find_last_not_of(L' ');
      value.erase(last == CoreString::npos ? 0 : last + 1);
      row.set(p, value);
      break;
    }
    case RAW: {
      const std::size_t last = value.find_last_not_of(L' ');
      value.erase(last == CoreString::npos ? 0 : last + 1);
      // Leaves the cell as it was; it is not set to null or to an empty value.
      if (value.empty() || value == L"<nullptr>") break;
      std::vector<CORE::CoreByte> bytes;
      if (value.size() > 2 && value[2] == L' ') {
        // The added blank makes every byte a group of three characters. "0A FF" grows from 5 to 6
        // characters and gives two groups, 0A and FF; wcstol stops at the blank in each.
        value += L' ';
        if (value.size() % 3 != 0) relAssert(L"lValue.size()%3==0", __LINE__);
        for (std::size_t k = 0; 3 * k < value.size() && 3 * k + 3 <= value.size(); ++k)
          bytes.push_back(static_cast<CORE::CoreByte>(std::wcstol(value.c_str() + 3 * k, nullptr, 16) & 0xFF));
      } else {
        if (value.size() % 2 != 0) relAssert(L"lValue.size()%2==0", __LINE__);
        // The range check keeps wide characters from indexing beyond the table; they count as 0.
        auto hex = [](CoreChar c) { return c >= 0 && c < 256 ? CORE::hexchar2int[c] : 0; };
        for (std::size_t k = 0; 2 * k + 1 < value.size(); ++k)
          bytes.push_back(static_cast<CORE::CoreByte>(16 * hex(value[2 * k]) + hex(value[2 * k + 1])));
      }
      static const CORE::CoreByte none = 0;
      // data() of an empty vector may be null, hence the stand-by address with length 0.
      row.set(p, bytes.empty() ? &none : bytes.data(), static_cast<CORE::CoreUInt32>(bytes.size()));
      break;
    }
    case INITIAL:
      break;
    default:
      illegalType(type, __LINE__);
  }
}

CoreInt getNbOfRows(const CoreString& tableName) {
  const Table* t = store().getTable(tableName);
  return t ? CoreInt(t->getNbOfRows()) : -1;
}

// These overloads read one member of the cell directly, so the argument's type has to fit the
// column's type.
CoreInt getNbOfRowsWith(const CoreString& tableName, const CoreString& columnName, CoreInt value) {
  return countRows(tableName, columnName, [&](const Field& f) { return f.i == value; });
}
CoreInt getNbOfRowsWith(const CoreString& tableName, const CoreString& columnName, CORE::CoreDouble value) {
  // Exact comparison without a tolerance; NaN matches no row, not even one that holds NaN.
  return countRows(tableName, columnName, [&](const Field& f) { return f.d == value; });
}
CoreInt getNbOfRowsWith(const CoreString& tableName, const CoreString& columnName, const CoreChar* value) {
  return countRows(tableName, columnName,
                   [&](const Field& f) { return f.getString() && std::wcscmp(f.getString(), value) == 0; });
}
CoreInt getNbOfRowsWith(const CoreString& tableName, const CoreString& columnName, CoreChar value) {
  // Only cells of exactly this one character match; the character 0 makes an empty text and counts
  // the empty cells.
  const CoreChar text[2] = {value, 0};
  return getNbOfRowsWith(tableName, columnName, static_cast<const CoreChar*>(text));
}

CoreInt getNbOfRowsWithRaw(const CoreString& tableName, const CoreString& columnName, const CoreChar* guidText) {
  CORE::CoreGuid16 guid;
  guid.init(guidText);
  return countRows(tableName, columnName, [&](const Field& f) {
    const RawSizePair raw = f.getRawSizePair();
    // Compares the first 16 bytes only: a longer value matches by its beginning, while shorter and
    // null ones never do.
    return raw.first && raw.second >= 16 && std::equal(raw.first, raw.first + 16, guid.bytes());
  });
}

void deleteTableWithGarbageCollection(const CoreString& tableName, bool freePages) {
  VedivodO& rm = store();
  const Table* t = rm.getTable(tableName);
  if (!t) return;
  // Read before the deletion, because t must not be used after it.
  const CoreSizeType n = t->getNbOfColumns();
  rm.deleteViewsAndTable(tableName);
  CORE::CoreMemoryManager::getMemMgr()->GarbageCollectionForSize(n * 8, freePages);
}

// ---- memory estimates ----------------------------------------------------------------

CoreSizeType MemoryConsumption::memory_consumption(const Field& field, FIELD_TYPE type) {
  // A text of 3 characters counts as 14 and a raw value of 16 bytes as 28; null cells and the
  // other types count as one word. Sharing is ignored, so equal values count in full in each cell.
  if (type == STRING && field.s) return field.getByteSize(type) + 11;
  if (type == RAW && field.r) return field.getByteSize(type) + 12;
  return 8;
}

CoreSizeType MemoryConsumption::memory_consumption(const Row& row) {
  CoreSizeType sum = 24;
  for (CoreSizeType p = 0; p < row.getNbOfColumns(); ++p)
    sum += memory_consumption(row.fieldAt(p), row.getFieldType(p));
  return sum;
}

CoreSizeType MemoryConsumption::memory_consumption(const Column& column) { return column.getName().size() + 40; }

CoreSizeType MemoryConsumption::memory_consumption(const RowStructure& structure) {
  CoreSizeType sum = 72;
  for (CoreSizeType p = 0; p < structure.getNbOfColumns(); ++p) sum += memory_consumption(structure.getColumnAt(p));
  // Unused capacity counts like a column without a name. With columns ID and NAME, capacity 4 and
  // index size 2 the sum is 72 + 42 + 44 + 80 + 80 = 318.
  sum += 40 * (structure.getCapacity() - structure.getNbOfColumns());
  sum += 40 * structure.getIndexSize();
  return sum;
}

// Leaves out the pooled texts and raw values, which printStatistics adds once for the whole store.
// 100 rows of 2 columns give 100 * 6 * 8 = 4800 bytes on top of structure and name.
CoreSizeType MemoryConsumption::memory_consumption(const Table& table) {
  return memory_consumption(table.getTableStructure()) + table.getName().size() +
         table.getNbOfRows() * (table.getNbOfColumns() + 4) * 8;
}

// ---- statistics and traces ----------------------------------------------------------

void printStatistics() {
  VedivodO& rm = store();
  std::vector<CoreString> names;
  rm.getTableNames(names);
  // Starts at the length of the heading "Table", so the column fits even when all names are
  // shorter.
  CoreSizeType width = 5;
  for (const CoreString& n : names) width = std::max<CoreSizeType>(width, n.size());
  std::vector<std::pair<CoreSizeType, CoreSizeType>> figures;  // rows, bytes
  CoreSizeType total = 0;
  for (const CoreString& n : names) {
    const Table* t = rm.getTable(n);
    figures.emplace_back(t->getNbOfRows(), MemoryConsumption::memory_consumption(*t));
    total += figures.back().second;
  }
  const CORE::CoreSharingInfo strings = GetSharedStringInfo();
  const CORE::CoreSharingInfo raws = GetSharedRawInfo();
  total += strings.memConsumption + raws.memConsumption;
  // 23 is the rest of a table line: one blank after the name, 8 for the rows, one blank and 13 for
  // the memory.
  const std::wstring separator = L"\n" + std::wstring(width + 23, L'-');
  std::wostringstream m;
  m << L"current RM-usage:" << separator << L"\n"
    << std::left << std::setw(int(width + 1)) << L"Table" << std::right << L" nb rows  netto mem[K]" << separator;
  for (std::size_t i = 0; i < names.size(); ++i)
    m << L"\n"
      << std::left << std::setw(int(width + 1)) << std::wstring(names[i].begin(), names[i].end()) << std::right
      << std::setw(8) << figures[i].first << L' ' << std::setw(13) << figures[i].second / 1024;
  m << separator;
  auto pool = [&](const wchar_t* title, const CORE::CoreSharingInfo& info) {
    m << L"\n"
      << title << std::setw(21) << info.nrOfItems << L' ' << std::setw(9) << info.memConsumption / 1024
      << L" (Compression " << info.totalCompressionRate << L")";
  };
  pool(L"Shared Strings: ", strings);
  pool(L"Shared Raws:    ", raws);
  m << separator << L"\nTOTAL: " << names.size() << L" tables, " << total / 1024 << L"K [" << total / 1048576
    << L"M] netto mem" << separator;
  RMMessage(CORE::MSGMGR_INFO_LEVEL) << m.str();
}

void traceTable(const CoreChar* tableName, CORE::MSGMGR_LEVEL nMsglevel) {
  const std::vector<CoreString> names{CoreString(tableName)};
  // The table is written into a string first, so it reaches the log as one message.
  FileConnector connector;
  std::wostringstream text;
  connector.writeStream(text, names, store());
  RMMessage(nMsglevel) << text.str();
}

void traceRuntimeTable(CORE::MSGMGR_LEVEL nMsgLevel, const CoreChar* tableName, bool deleteTable) {
  VedivodO& rm = store();
  const CoreString name(tableName);
  if (!rm.hasTable(name)) return;
  RMMessage(nMsgLevel) << L"Received the following runtime values:";
  // The trace has to come before the deletion, which would leave nothing to show.
  traceTable(tableName, nMsgLevel);
  if (deleteTable) rm.deleteTable(name);
}

// ---- raw remapping -----------------------------------------------------------------------

template <class Visit>
void Raw2RawMapper::walk(Visit visit) {
  VedivodO& rm = store();
  std::vector<CoreString> names;
  rm.getTableNames(names);
  for (const CoreString& name : names) {
    Table* table = rm.getTable(name);
    const RowStructure& s = table->getTableStructure();
    bool changed = false;
    for (CoreSizeType c = 0; c < s.getNbOfColumns(); ++c) {
      const Column& column = s.getColumnAt(c);
      if (column.getType() != RAW) continue;
      const CoreSizeType idx = s.getIndexOf(column);
      for (CoreSizeType r = 0; r < table->getNbOfRows(); ++r) {
        Row& row = table->getRow(r);
        if (!row.getRaw(idx)) continue;
        // visit stands on the left so that it runs for every cell; after changed, the short
        // circuit would skip it from the first change on.
        changed = visit(row, idx) || changed;
      }
    }
    // Once per table and after its last cell, and only if something changed.
    if (changed) table->Notify();
  }
}

void Raw2RawMapper::getCompleteMapping() {
  CORE::CoreSharedRawMgr& pool = store().getRawRefCounterMap();
  walk([&](Row& row, CoreSizeType idx) {
    const CORE::CoreRefCountedRaw* source = row.fieldAt(idx).r;
    // Equal values share one pointer in the pool, so looking up the pointer is enough to recognise
    // a value seen before.
    if (m_raw2RawPtr.count(source)) return false;
    // Numbers run from 1 in the order in which values are first met. The twelfth value, if 2 bytes
    // long, becomes "0012" and is stored as the bytes 00 12.
    const CoreSizeType nextId = m_raw2RawPtr.size() + 1;
    const CoreSizeType n = source->getSize();
    const std::string digits = std::to_string(nextId);
    // The decimal number right-aligned in 2n digits, packed two to a byte; a
    // number of more than 2n digits keeps its first 2n (on one byte 100 packs
    // as 10). A zero-length source maps to a zero-length target.
    const std::string sId = digits.size() >= 2 * n ? digits : std::string(2 * n - digits.size(), '0') + digits;
    std::vector<CORE::CoreByte> bytes(n, 0);
    for (std::size_t i = 0; i < sId.size() && i < 2 * n; i += 2)
      bytes[i / 2] = static_cast<CORE::CoreByte>(16 * CORE::hexchar2int[std::size_t(sId[i])] +
                                                 (i + 1 < sId.size() ? CORE::hexchar2int[std::size_t(sId[i + 1])] : 0));
    static const CORE::CoreByte none = 0;
    CORE::CoreRefCountedRaw* target =
        &pool.incForNewRefCountedRaw(n ? bytes.data() : &none, static_cast<CORE::CoreUInt32>(n));
    // The map takes its own reference of the source too. Without it the value could be deleted
    // once replaceRawValues has overwritten its last cell, leaving a key that points nowhere.
    const CORE::CoreRefCountedRaw* key = &pool.incForNewRefCountedRaw(source->getData(), source->getSize());
    m_raw2RawPtr.emplace(key, target);
    std::wostringstream shown;
    shown << *source;
    std::wostringstream targetText;
    targetText << *target;
    RMMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<replaceRawValuesWithIdsForDebugging> " << shown.str() << L" => "
                                        << targetText.str();
    // No cell was changed, so walk sends no notification.
    return false;
  });
}

void Raw2RawMapper::replaceRawValues() {
  walk([&](Row& row, CoreSizeType idx) {
    auto it = m_raw2RawPtr.find(row.fieldAt(idx).r);
    // Values that entered the store after the mapping was collected are not in the map and stay as
    // they are.
    if (it == m_raw2RawPtr.end() || !it->second) return false;
    row.set(idx, it->second->getData(), it->second->getSize());
    return true;
  });
}

void Raw2RawMapper::replaceTargetValue(const Field& rSourceFieldValue, const unsigned char* pNewTargetData,
                                       unsigned int newTargetSize) {
  // Changes the map only; cells follow at the next replaceRawValues, so call this between the two
  // passes. The field must hold a value already mapped, otherwise nothing happens.
  if (!rSourceFieldValue.r) return;
  auto it = m_raw2RawPtr.find(rSourceFieldValue.r);
  if (it == m_raw2RawPtr.end()) return;
  CORE::CoreSharedRawMgr& pool = store().getRawRefCounterMap();
  if (it->second) pool.decOrDeleteRefCountedRaw(*it->second);
  it->second = &pool.incForNewRefCountedRaw(pNewTargetData, newTargetSize);
}

// Returns both references of each entry. The pool is fetched anew, so the store the mapping was
// built from must still be current.
Raw2RawMapper::~Raw2RawMapper() {
  CORE::CoreSharedRawMgr& pool = store().getRawRefCounterMap();
  for (auto& kv : m_raw2RawPtr) {
    pool.decOrDeleteRefCountedRaw(*const_cast<CORE::CoreRefCountedRaw*>(kv.first));
    if (kv.second) pool.decOrDeleteRefCountedRaw(*kv.second);
  }
  m_raw2RawPtr.clear();
}

void replaceRawValuesWithEnumeratedIdsForDebugging() {
  Raw2RawMapper mapper;
  // The mapping must be complete before the first replacement, or numbers already written would be
  // collected as sources themselves.
  mapper.getCompleteMapping();
  mapper.replaceRawValues();
}

}  // namespace RMHelper
