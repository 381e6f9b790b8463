// The key/value model table of the boosted trees (row index, key, value):
// named blocks, each a header row (key = block name, value = row count)
// followed by its rows. Rows are found by their row index, so the table may
// come back in any physical order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Utilities/Kits/TextKeyMap.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace gbdt {

using KeyValueList = std::vector<std::pair<std::string, std::string>>;
// Texts of a run (feature names, a block's keys) and text maps (the label
// map: class code as decimal text -> label), in the run's allocator.
using Texts = qtk::vector<qtk::string>;
using TextMap =
    std::map<qtk::string, qtk::string, std::less<>, qtk::stl_allocator<std::pair<const qtk::string, qtk::string>>>;

// Stream extraction of a model value (leading blanks skipped, longest valid
// prefix); false, and value unchanged, when nothing parses.
bool convert(const std::string& text, std::uint32_t& value);
bool convert(const std::string& text, std::int32_t& value);
bool convert(const std::string& text, double& value);
// The shortest text that reads back to the same double.
std::string exactText(double value);

// The maps of the table's rows and the rows still to write come from the
// allocator the reader is made over.
class ItabIO {
public:
  // Reading and writing: the table's first three columns. For reading, the
  // row indexes must be 0 ... rows - 1 exactly once (readable() tells).
  explicit ItabIO(KoltCommonObjects::InternalTable* table,
                  qtk::allocator& allocator = qtk::allocator::adaptor_allocator());
  ~ItabIO();
  ItabIO(const ItabIO&) = delete;
  ItabIO& operator=(const ItabIO&) = delete;

  bool readable() const { return m_readable; }

  bool writeHeader(std::string_view name, std::uint64_t n);
  bool writeBlock(const std::map<std::string, std::string>& block);
  bool writeBlock(const TextMap& block);
  bool writeBlock(const KeyValueList& block, bool writeKeys, bool writeValues);
  // Rows of these keys and null values.
  void writeKeys(const Texts& keys);
  // One row of key and value.
  void writeRow(std::string_view key, std::string_view value);
  // Writes the rows collected so far into the table.
  void flush();

  // Start row of the block (header row index + 1) and its row count n; 0
  // and n = 0 when the header is absent or repeated.
  std::int64_t readHeader(std::string_view name, std::uint64_t& n) const;
  bool readBlock(std::uint64_t start, std::uint64_t end, std::map<std::string, std::string>& block) const;
  bool readBlock(std::uint64_t start, std::uint64_t end, TextMap& block) const;
  bool readBlock(std::uint64_t start, std::uint64_t end, KeyValueList& block,
                 const std::vector<std::string>* defaultKeys) const;
  // The keys of the block's rows; false when a row has none.
  bool readKeys(std::uint64_t start, std::uint64_t end, Texts& keys) const;
  // Header and block in one: false when the header is absent.
  bool readNamedBlock(std::string_view name, std::map<std::string, std::string>& block) const;
  std::uint64_t rows() const { return m_rowMap.size(); }

private:
  struct Cell {
    bool present = false;
    std::string text;
  };
  bool readRow(std::uint64_t index, Cell& key, Cell& value) const;
  // Calls f(key, value) for rows [start, end) until it returns false; false
  // for a range outside the table or a stop.
  template <class F>
  bool forRows(std::uint64_t start, std::uint64_t end, F&& f) const;
  // A row to write; a null text (or KIBNULLSTR) is a null cell.
  void append(const std::string_view* key, const std::string_view* value);
  void noteKey(std::string_view key);

  // Rows to write: their texts one after the other in m_text.
  struct Pending {
    std::uint64_t keyAt = 0, valueAt = 0;
    std::uint32_t keyLength = 0, valueLength = 0;
    bool key = false, value = false;
  };
  // The physical rows of a key: the first and how many.
  struct KeyRows {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };

  KoltCommonObjects::InternalTable* m_table;
  qtk::allocator* m_allocator;
  qtk::vector<std::uint32_t> m_rowMap;
  TextKeyMap<KeyRows> m_keyRows;
  bool m_readable = false;
  qtk::vector<Pending> m_pending;
  qtk::vector<char> m_text;
  TextKeyMap<char> m_writtenKeys;
  std::uint64_t m_written = 0;
};

}  // namespace gbdt
}  // namespace ZFN_KIB
