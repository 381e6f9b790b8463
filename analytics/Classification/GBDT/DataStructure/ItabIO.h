// The key/value model table of the boosted trees (row index, key, value):
// named blocks, each a header row (key = block name, value = row count)
// followed by its rows. Rows are found by their row index, so the table may
// come back in any physical order.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace gbdt {

using KeyValueList = std::vector<std::pair<std::string, std::string>>;

// Stream extraction of a model value (leading blanks skipped, longest valid
// prefix); false, and value unchanged, when nothing parses.
bool convert(const std::string& text, std::uint32_t& value);
bool convert(const std::string& text, std::int32_t& value);
bool convert(const std::string& text, double& value);
// The shortest text that reads back to the same double.
std::string exactText(double value);

class ItabIO {
public:
  // Reading and writing: the table's first three columns. For reading, the
  // row indexes must be 0 ... rows - 1 exactly once (readable() tells).
  explicit ItabIO(KoltCommonObjects::InternalTable* table);
  ~ItabIO();
  ItabIO(const ItabIO&) = delete;
  ItabIO& operator=(const ItabIO&) = delete;

  bool readable() const { return m_readable; }

  bool writeHeader(const std::string& name, std::uint64_t n);
  bool writeBlock(const std::map<std::string, std::string>& block);
  bool writeBlock(const KeyValueList& block, bool writeKeys, bool writeValues);
  // Writes the rows collected so far into the table.
  void flush();

  // Start row of the block (header row index + 1) and its row count n; 0
  // and n = 0 when the header is absent or repeated.
  std::int64_t readHeader(const std::string& name, std::uint64_t& n) const;
  bool readBlock(std::uint64_t start, std::uint64_t end, std::map<std::string, std::string>& block) const;
  bool readBlock(std::uint64_t start, std::uint64_t end, KeyValueList& block,
                 const std::vector<std::string>* defaultKeys) const;
  // Header and block in one: false when the header is absent.
  bool readNamedBlock(const std::string& name, std::map<std::string, std::string>& block) const;
  std::uint64_t rows() const { return m_rowMap.size(); }

private:
  struct Cell {
    bool present = false;
    std::string text;
  };
  bool readRow(std::uint64_t index, Cell& key, Cell& value) const;
  void append(const std::string* key, const std::string* value);

  KoltCommonObjects::InternalTable* m_table;
  std::vector<std::uint32_t> m_rowMap;
  std::unordered_map<std::string, std::vector<std::uint32_t>> m_keyRows;  // key -> physical rows
  bool m_readable = false;
  // Rows to write.
  std::vector<std::pair<Cell, Cell>> m_pending;
  std::set<std::string> m_writtenKeys;
  std::uint64_t m_written = 0;
};

}  // namespace gbdt
}  // namespace ZFN_KIB
