#include "RobustnessTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>
#include <sstream>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "KoltTypes/Geometry.h"
#include "KoltTypes/KoltTypes.h"
#include "qtk/random.h"
#include "zfnhost/Csv.h"
#include "zfnhost/TableIO.h"

namespace robustness {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

void store(ColumnBase* col, std::uint64_t row, const Cell& c) {
  switch (c.kind) {
    case Cell::Kind::Null:
      break;  // a resized column is NULL already
    case Cell::Kind::Int:
      col->set(row, static_cast<std::int32_t>(c.i));
      break;
    case Cell::Kind::Int64:
      if (col->getValueType() == KoltTypes::TYPE_LONGDATE)
        col->set(row, KoltTypes::LongdateAttributeValue(c.i));
      else
        col->set(row, c.i);
      break;
    case Cell::Kind::Double:
      if (col->getValueType() == KoltTypes::TYPE_GEOMETRY) {
        UnifiedTable::Geometry g;
        g.x = c.d;
        g.y = -c.d;
        g.empty = false;
        col->set(row, g);
      } else {
        col->set(row, c.d);
      }
      break;
    case Cell::Kind::Text:
      col->set(row, std::string_view(c.s));
      break;
  }
}

void mix(std::uint64_t& h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;  // FNV-1a
  }
}

void mixColumn(std::uint64_t& h, const ColumnBase* c) {
  const auto& d = c->getTypeDefinition();
  const int head[3] = {d.code, d.scale, d.length};
  mix(h, head, sizeof head);
  mix(h, c->getName().data(), c->getName().size());
  const std::uint64_t rows = c->size64();
  mix(h, &rows, sizeof rows);
  const bool isDouble = KoltTypes::isDoubleCode(d.code);
  std::string text;
  for (std::uint64_t r = 0; r < rows; ++r) {
    const bool valid = c->isValid(r);
    mix(h, &valid, 1);
    if (!valid) continue;
    if (isDouble) {
      double v = 0;
      c->get(r, v);
      mix(h, &v, sizeof v);
    } else if (c->get(r, text)) {
      mix(h, text.data(), text.size());
    }
  }
}

std::string hex(std::uint64_t h, std::uint64_t rows, std::size_t cols) {
  std::ostringstream s;
  s << cols << "x" << rows << ":" << std::hex << h;
  return s.str();
}

}  // namespace

TableRef makeTable(const std::string& name, const zfnhost::Layout& layout, std::uint64_t rows, const CellFn& cell) {
  TableRef t(zfnhost::createTable(name, layout));
  t.get()->resize(rows);
  for (std::size_t c = 0; c < layout.size(); ++c) {
    ColumnBase* col = t.get()->getColumn(c);
    for (std::uint64_t r = 0; r < rows; ++r) store(col, r, cell(c, r));
  }
  return t;
}

ColumnRef makeColumn(const zfnhost::ColumnSpec& spec, std::uint64_t rows,
                     const std::function<Cell(std::uint64_t)>& cell) {
  ColumnRef col(
      ColumnBase::create(spec.name, KoltTypes::TypeDefinition(spec.type.code, spec.type.scale, spec.type.length)));
  col.get()->resize(rows);
  for (std::uint64_t r = 0; r < rows; ++r) store(col.get(), r, cell(r));
  return col;
}

Cell baselineCell(const zfnhost::ColumnType& type, std::size_t column, std::uint64_t row) {
  const std::uint64_t k = row * 7 + column * 3;
  switch (type.code) {
    case zfnhost::kCodeInt:
      return column == 0 ? Cell::ofInt(static_cast<std::int32_t>(row % 2000000000))
                         : Cell::ofInt(static_cast<std::int32_t>(k % 5));
    case zfnhost::kCodeFixed8:
      return Cell::ofInt64(static_cast<std::int64_t>(row));
    case zfnhost::kCodeLongdate:
      return Cell::ofInt64(static_cast<std::int64_t>(1700000000 + row * 86400));
    case zfnhost::kCodeDouble:
    case zfnhost::kCodeGeometry:
      return Cell::ofDouble(static_cast<double>((row * 37 + column * 11) % 101) / 8.0 - 4.0);
    default:
      return Cell::ofText("v" + std::to_string(k % 3));
  }
}

std::string fingerprint(const InternalTable* table) {
  if (table == nullptr) return "null";
  std::uint64_t h = 1469598103934665603ull;
  mix(h, table->getName().data(), table->getName().size());
  for (const ColumnBase* c : table->getColumns()) mixColumn(h, c);
  return hex(h, table->size64(), table->getColumnCount());
}

std::string fingerprint(const ColumnBase* column) {
  if (column == nullptr) return "null";
  std::uint64_t h = 1469598103934665603ull;
  mixColumn(h, column);
  return hex(h, column->size64(), 1);
}

std::string resultOfNothing(const std::vector<const InternalTable*>& outputs) {
  std::uint64_t rows = 0, numbers = 0;
  for (const InternalTable* t : outputs) {
    if (t == nullptr) continue;
    rows += t->size64();
    for (std::size_t c = 0; c < t->getColumnCount(); ++c) {
      const ColumnBase* col = t->getColumn(c);
      if (col->getValueType() != zfnhost::kCodeDouble) continue;
      for (std::uint64_t r = 0; r < col->size64(); ++r) {
        double v = 0;
        if (col->isValid(r) && col->get(r, v) && !std::isnan(v)) return std::string();
        ++numbers;
      }
    }
  }
  if (rows == 0) return outputs.empty() ? std::string() : "every output is empty";
  return numbers > 0 ? "every number is NaN or NULL" : std::string();
}

std::string answerFingerprint(const InternalTable* table, bool rowsInAnyOrder) {
  if (table == nullptr) return "null";
  if (rowsInAnyOrder) {
    // The typed CSV text of the table, its data lines sorted.
    std::istringstream in(tableText(table));
    std::string header, line;
    std::getline(in, header);
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::uint64_t h = 1469598103934665603ull;
    mix(h, header.data(), header.size());
    for (const std::string& l : lines) mix(h, l.data(), l.size() + 1);
    return hex(h, table->size64(), table->getColumnCount());
  }
  const ColumnBase* key = table->getColumnCount() >= 2 ? table->getColumn(0) : nullptr;
  std::string text;
  bool keyed = false;
  for (std::uint64_t r = 0; key != nullptr && r < key->size64() && !keyed; ++r)
    keyed = key->get(r, text) && text == "STATE_ID";
  std::vector<std::size_t> idColumns;
  for (std::size_t c = 0; c < table->getColumnCount(); ++c)
    if (std::string_view(table->getColumn(c)->getName()) == "STATE_ID") idColumns.push_back(c);
  if (!keyed && idColumns.empty()) return fingerprint(table);
  TableRef copy(table->clone());
  for (std::uint64_t r = 0; keyed && r < key->size64(); ++r)
    if (key->get(r, text) && text == "STATE_ID")
      for (std::size_t c = 1; c < copy.get()->getColumnCount(); ++c) copy.get()->getColumn(c)->setNull(r);
  for (std::size_t c : idColumns)
    for (std::uint64_t r = 0; r < copy.get()->getColumn(c)->size64(); ++r) copy.get()->getColumn(c)->setNull(r);
  return fingerprint(copy.get());
}

std::string tableText(const InternalTable* table) {
  std::ostringstream out;
  zfnhost::writeTableCsv(out, table);
  return out.str();
}

TableRef tableFromText(const std::string& name, const std::string& text) {
  const auto csv = zfnhost::CsvText::fromString(text, name);
  return TableRef(zfnhost::readCsvTable(name, *csv, nullptr));
}

namespace {
std::string& sampleModel() {
  static std::string text =
      "{\"CurrentVersion\":\"VERSION1.3\",\"DataDictionary\":[],\"Transformation\":[],"
      "\"TreeModel\":{\"ID\":0}}\n";
  return text;
}
}  // namespace

void loadSampleJsonModel(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the sample model " + path);
  std::ostringstream s;
  s << in.rdbuf();
  sampleModel() = s.str();
}

const std::string& sampleJsonModel() { return sampleModel(); }

std::vector<ModelText> brokenModelTexts(std::uint64_t seed) {
  const std::string& model = sampleJsonModel();
  std::vector<ModelText> out;
  std::string noBrace = model;
  while (!noBrace.empty() && (noBrace.back() == '\n' || noBrace.back() == ' ')) noBrace.pop_back();
  if (!noBrace.empty() && noBrace.back() == '}') noBrace.pop_back();
  out.push_back({"json_final_brace_missing", noBrace});
  out.push_back({"json_cut_in_half", model.substr(0, model.size() / 2)});
  constexpr std::size_t kDepth = 200000;
  out.push_back({"json_deep_nesting", std::string(kDepth, '[') + std::string(kDepth, ']')});
  out.push_back({"pmml_external_entity",
                 "<?xml version=\"1.0\"?>\n"
                 "<!DOCTYPE PMML [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\n"
                 "<PMML version=\"4.2\" xmlns=\"http://www.dmg.org/PMML-4_2\">"
                 "<Header>&xxe;</Header></PMML>\n"});
  qtk::mt19937 gen(static_cast<std::uint32_t>(seed));
  std::string bytes(4096, '\0');
  for (char& b : bytes) b = static_cast<char>(gen() & 0xff);
  out.push_back({"random_bytes", bytes});
  return out;
}

}  // namespace robustness
