// CSV texts straight into typed host columns.
//
// The data rows are cut into chunks at record boundaries (found from the
// parity of the quotes before each raw cut), each chunk's records are counted,
// the columns are sized once, and every chunk parses its records into its own
// row range of the columns' storage. An undeclared column is parsed as double
// while its cells are numbers; afterwards it becomes an integer column
// (converted), stays double, or is read again as text or 64-bit integers (a
// column of numbers but for a few cells is refused instead of read as text).
// Any error found in parallel chunks is found again by a single sequential
// pass, so that the message names the first bad line of the file.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "../tables/ColumnStorage.h"
#include "CsvScan.h"
#include "LoaderJobs.h"
#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "zfnhost/TableIO.h"

namespace zfnhost {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using KoltCommonObjects::Kind;

namespace {

// Texts below this size are read by one pass on the calling thread.
constexpr size_t kParallelBytes = size_t(4) << 20;
// Pages of a mapped file are given back after this many bytes are parsed.
constexpr size_t kDropBytes = size_t(8) << 20;

// Owns new columns until they are handed out.
struct Columns {
  std::vector<ColumnBase*> cols;
  explicit Columns(size_t n) : cols(n, nullptr) {}
  ~Columns() {
    for (auto* c : cols)
      if (c) c->release();
  }
  void replace(size_t k, ColumnBase* c) {
    if (cols[k]) cols[k]->release();
    cols[k] = c;
  }
  std::vector<ColumnBase*> give() {
    auto out = cols;
    std::fill(cols.begin(), cols.end(), nullptr);
    return out;
  }
};

// A new column of `rows` rows, all cells valid (NULL bits cleared) and zero.
ColumnBase* newColumn(const std::string& name, const ColumnType& t, uint64_t rows) {
  ColumnBase* c = ColumnBase::create(name, KoltTypes::TypeDefinition(t.code, t.scale, t.length));
  if (!c->resize(rows)) {
    c->release();
    throw CsvError("cannot make a column of " + std::to_string(rows) + " rows for " + name);
  }
  auto& nulls = c->storage().nulls;
  std::fill(nulls.begin(), nulls.end(), 0);
  return c;
}

const char* article(const ColumnType& t) {
  switch (t.code) {
    case kCodeInt:
      return "an INTEGER";
    case kCodeDouble:
      return "a DOUBLE";
    case kCodeFixed8:
      return "a BIGINT";
    case kCodeLongdate:
      return "a TIMESTAMP (seconds)";
    case kCodeGeometry:
      return "a GEOMETRY (\"POINT (x y)\" or \"POINT EMPTY\")";
    default:
      return "a value of this column's type";
  }
}

// How the parse stores one CSV column.
enum class Store : uint8_t { Skip, Int32, Double, Int64, Text, Geometry, Infer };

Store storeFor(const ColumnType& t) {
  switch (t.code) {
    case kCodeInt:
      return Store::Int32;
    case kCodeDouble:
      return Store::Double;
    case kCodeFixed8:
    case kCodeLongdate:
      return Store::Int64;
    case kCodeGeometry:
      return Store::Geometry;
    default:
      return Store::Text;
  }
}

struct Target {
  Store store = Store::Skip;
  std::string name;
  ColumnType type;
  ColumnBase::Storage* storage = nullptr;
};

// Cells of an undeclared column seen by one chunk, with whether an integer
// beyond 2^53 (not exact as a double) was among them.
struct InferState {
  CsvCellKinds kinds;
  bool beyond53 = false;
  // The first value that is not a number: its row, line and text.
  uint64_t firstTextRow = ~uint64_t(0);
  size_t firstTextLine = 0;
  std::string firstText;
  size_t lastLine = 0;  // line of the cell being read
};

struct Chunk {
  size_t begin = 0, end = 0;  // byte range of its records
  uint64_t firstRow = 0, rows = 0;
  size_t firstLine = 0, lines = 0;
  std::vector<InferState> infer;  // per column
  std::string error;              // first error in the chunk
  bool inconsistent = false;      // the records did not come out as counted
};

// Record count and line count of [b, e), which starts outside quotes; the
// last record needs no line end when `last`. `done(from, to)` is told of
// each part read. Parts without quotes and carriage returns, entered outside
// quotes, are counted by their line feeds alone.
template <class Done>
void countRecords(const char* b, const char* e, bool last, uint64_t& records, size_t& lines, Done done) {
  bool inQuote = false;
  uint64_t rec = 0;
  size_t ln = 0;
  for (const char* from = b; from < e;) {
    const char* to = e - from > static_cast<std::ptrdiff_t>(kDropBytes) ? from + kDropBytes : e;
    if (!inQuote && std::find(from, to, '"') == to && std::find(from, to, '\r') == to) {
      const auto n = static_cast<uint64_t>(std::count(from, to, '\n'));
      rec += n;
      ln += n;
    } else {
      for (const char* p = from; p < to; ++p) {
        const char ch = *p;
        if (ch == '"') {
          inQuote = !inQuote;
        } else if (ch == '\n') {
          ++ln;
          if (!inQuote) ++rec;
        } else if (ch == '\r' && !inQuote) {
          if (p + 1 < e && p[1] == '\n') {
            ++p;
            if (p == to) ++to;  // the pair spans the parts: the next starts after it
          }
          ++ln;
          ++rec;
        }
      }
    }
    done(from, to);
    from = to;
  }
  if (last && b < e && e[-1] != '\n' && e[-1] != '\r') ++rec;
  records = rec;
  lines = ln;
}

class Reader {
public:
  Reader(const CsvText& text, std::vector<Target>& targets, size_t header)
      : m_text(text), m_targets(targets), m_header(header) {}

  // Cuts [bodyStart, end) into chunks and counts their records.
  void split(size_t bodyStart, size_t end, unsigned threads) {
    m_end = end;
    const size_t size = end > bodyStart ? end - bodyStart : 0;
    size_t n = 1;
    if (threads > 1 && size >= kParallelBytes) n = std::min<size_t>(size_t(threads) * 2, size / (size_t(1) << 20));
    std::vector<size_t> raw(n + 1);
    for (size_t k = 0; k <= n; ++k) raw[k] = bodyStart + size / n * k;
    raw[n] = end;
    const char* base = m_text.bytes().data();

    // Quote parity before each raw cut.
    std::vector<uint64_t> quotes(n, 0);
    auto countQuotes = [&](size_t k) {
      for (size_t from = raw[k]; from < raw[k + 1]; from += kDropBytes) {
        const size_t to = std::min(raw[k + 1], from + kDropBytes);
        quotes[k] += static_cast<uint64_t>(std::count(base + from, base + to, '"'));
        m_text.dropPages(from, to);
      }
    };
    if (n > 1) runJobs(n, countQuotes);
    // Each cut moves to the start of the record after the first line end
    // outside quotes at or after it.
    std::vector<size_t> starts(n + 1);
    starts[0] = bodyStart;
    starts[n] = end;
    uint64_t before = 0;
    for (size_t k = 1; k < n; ++k) {
      before += quotes[k - 1];
      bool inQuote = (before & 1) != 0;
      size_t p = raw[k];
      while (p < end) {
        const char ch = base[p++];
        if (ch == '"') {
          inQuote = !inQuote;
        } else if (!inQuote && (ch == '\n' || ch == '\r')) {
          if (ch == '\r' && p < end && base[p] == '\n') ++p;
          break;
        }
      }
      starts[k] = std::max(p, starts[k - 1]);
    }
    m_chunks.assign(n, Chunk());
    for (size_t k = 0; k < n; ++k) {
      m_chunks[k].begin = starts[k];
      m_chunks[k].end = std::max(starts[k + 1], starts[k]);
    }
    auto count = [&](size_t k) {
      Chunk& c = m_chunks[k];
      countRecords(base + c.begin, base + c.end, c.end == end, c.rows, c.lines,
                   [&](const char* from, const char* to) { m_text.dropPages(from - base, to - base); });
    };
    runJobs(n, count);
    uint64_t row = 0;
    size_t line = m_bodyLine;
    for (auto& c : m_chunks) {
      c.firstRow = row;
      c.firstLine = line;
      row += c.rows;
      line += c.lines;
    }
    m_rows = row;
  }

  void setBodyLine(size_t line) { m_bodyLine = line; }
  uint64_t rows() const { return m_rows; }

  // Parses every chunk into the targets' storage; throws the first error of
  // the file.
  void parse() {
    for (auto& c : m_chunks) {
      c.infer.assign(m_targets.size(), InferState());
      c.error.clear();
      c.inconsistent = false;
    }
    auto one = [&](size_t k) { parseChunk(m_chunks[k]); };
    runJobs(m_chunks.size(), one);
    bool failed = false;
    for (const auto& c : m_chunks) failed = failed || c.inconsistent || !c.error.empty();
    if (!failed) return;
    if (m_chunks.size() > 1) {
      // Again in one pass, for the first error in file order.
      Chunk all;
      all.begin = m_chunks.front().begin;
      all.end = m_chunks.back().end;
      all.firstLine = m_chunks.front().firstLine;
      all.rows = ~uint64_t(0);
      all.infer.assign(m_targets.size(), InferState());
      parseChunk(all, /*checkOnly=*/true);
      if (!all.error.empty()) throw CsvError(all.error);
    }
    for (const auto& c : m_chunks)
      if (!c.error.empty()) throw CsvError(c.error);
    throw CsvError(m_text.source() + ": the records could not be counted");
  }

  // What the undeclared column `k` showed over all chunks.
  InferState inferred(size_t k) const {
    InferState s;
    for (const auto& c : m_chunks) {
      const InferState& t = c.infer[k];
      s.kinds.anyValue = s.kinds.anyValue || t.kinds.anyValue;
      s.kinds.canInt = s.kinds.canInt && t.kinds.canInt;
      s.kinds.canBigint = s.kinds.canBigint && t.kinds.canBigint;
      s.kinds.canDouble = s.kinds.canDouble && t.kinds.canDouble;
      s.beyond53 = s.beyond53 || t.beyond53;
      s.kinds.numbers += t.kinds.numbers;
      s.kinds.texts += t.kinds.texts;
      if (t.firstTextRow < s.firstTextRow) {
        s.firstTextRow = t.firstTextRow;
        s.firstTextLine = t.firstTextLine;
        s.firstText = t.firstText;
      }
    }
    return s;
  }

private:
  void parseChunk(Chunk& c, bool checkOnly = false) {
    const std::string_view bytes = m_text.bytes();
    const char* base = bytes.data();
    csvscan::Cursor cur{base + c.begin, base + m_end, base + bytes.size(), c.firstLine};
    const char* chunkEnd = base + c.end;
    const char* dropped = cur.p;
    std::string scratch;
    uint64_t row = c.firstRow;
    const uint64_t lastRow = c.rows == ~uint64_t(0) ? ~uint64_t(0) : c.firstRow + c.rows;
    const size_t nTargets = m_targets.size();
    try {
      while (cur.p < chunkEnd) {
        if (row >= lastRow) {
          c.inconsistent = true;
          return;
        }
        const size_t line = cur.line;
        size_t field = 0;
        do {
          csvscan::Field f = csvscan::scanField(cur, scratch, m_text.source());
          if (field < nTargets) {
            Target& t = m_targets[field];
            if (t.store == Store::Infer) c.infer[field].lastLine = line;
            if (t.store != Store::Skip && !storeCell(t, c.infer[field], f, row, !checkOnly)) {
              const std::string where = m_text.source() + " line " + std::to_string(line) + ", column " + t.name;
              if (doubleOutOfRange(f.text))
                throw CsvError(where + ": \"" + std::string(f.text) +
                               "\" is beyond the range of a DOUBLE (magnitudes from 2.2250738585072014e-308 to "
                               "1.7976931348623157e308, and 0)");
              throw CsvError(where + ": \"" + std::string(f.text) + "\" is not " + article(t.type));
            }
          }
          ++field;
        } while (csvscan::nextField(cur));
        if (field != m_header)
          throw CsvError(csvscan::where(m_text.source(), line) + "row has " + std::to_string(field) +
                         " fields, the header has " + std::to_string(m_header));
        ++row;
        if (static_cast<size_t>(cur.p - dropped) >= kDropBytes) {
          m_text.dropPages(static_cast<size_t>(dropped - base), static_cast<size_t>(cur.p - base));
          dropped = cur.p;
        }
      }
      if (cur.p != chunkEnd || (lastRow != ~uint64_t(0) && row != lastRow)) c.inconsistent = true;
    } catch (const CsvError& e) {
      c.error = e.what();
    }
    m_text.dropPages(static_cast<size_t>(dropped - base), c.end);
  }

  // Stores one cell (only checks it unless `write`); false when it does not
  // fit a fixed type.
  bool storeCell(Target& t, InferState& inf, const csvscan::Field& f, uint64_t row, bool write) {
    ColumnBase::Storage* s = write ? t.storage : nullptr;
    if (f.null()) {
      if (s) s->setNullBit(row);
      return true;
    }
    switch (t.store) {
      case Store::Int32: {
        int32_t v;
        if (!parseInt32(f.text, v)) return false;
        if (s) s->i32[row] = v;
        return true;
      }
      case Store::Double: {
        double v;
        if (!parseDouble(f.text, v, false)) return false;
        if (s) s->f64[row] = v;
        return true;
      }
      case Store::Int64: {
        int64_t v;
        if (!parseInt64(f.text, v)) return false;
        if (s) s->i64[row] = v;
        return true;
      }
      case Store::Text:
        if (s) s->text[row].assign(f.text.data(), f.text.size());
        return true;
      case Store::Geometry: {
        UnifiedTable::Geometry g;
        if (!UnifiedTable::parseGeometryText(f.text, g)) return false;
        if (s) s->geo[row] = g;
        return true;
      }
      case Store::Infer: {
        CsvCellKinds& k = inf.kinds;
        k.anyValue = true;
        auto text = [&] {
          if (k.texts++ == 0) {
            inf.firstTextRow = row;
            inf.firstTextLine = inf.lastLine;
            inf.firstText.assign(f.text.data(), f.text.size());
          }
        };
        int64_t i;
        double d;
        if (!k.canDouble) {  // text: read again later; the numbers are only counted
          if (parseDouble(f.text, d, true))
            ++k.numbers;
          else
            text();
          return true;
        }
        if (parseInt64(f.text, i)) {
          if (i < INT32_MIN || i > INT32_MAX) k.canInt = false;
          if (i > (int64_t(1) << 53) || i < -(int64_t(1) << 53)) inf.beyond53 = true;
          d = static_cast<double>(i);
        } else {
          int32_t i32;
          if (k.canInt && !parseInt32(f.text, i32)) k.canInt = false;
          k.canBigint = false;
          if (!parseDouble(f.text, d, true)) {
            if (doubleOutOfRange(f.text)) return false;  // refused, not taken for a text
            k.canInt = false;
            k.canDouble = false;
            text();
            return true;
          }
        }
        ++k.numbers;
        if (s) s->f64[row] = d;
        return true;
      }
      case Store::Skip:
        return true;
    }
    return true;
  }

  const CsvText& m_text;
  std::vector<Target>& m_targets;
  size_t m_header;
  size_t m_end = 0;
  size_t m_bodyLine = 2;
  uint64_t m_rows = 0;
  std::vector<Chunk> m_chunks;
};

// An integer column holding the values of a double column (exact integers).
template <class T>
ColumnBase* convertInts(const ColumnBase& from, const std::string& name, const ColumnType& type) {
  const uint64_t rows = from.size64();
  ColumnBase* c = newColumn(name, type, rows);
  auto& s = c->storage();
  const auto& f = from.storage();
  s.nulls = f.nulls;
  T* out = nullptr;
  if constexpr (sizeof(T) == 4)
    out = s.i32.data();
  else
    out = s.i64.data();
  const double* in = f.f64.data();
  for (uint64_t r = 0; r < rows; ++r) out[r] = static_cast<T>(in[r]);
  return c;
}

}  // namespace

std::string inferredKind(const CsvCellKinds& cells, const std::vector<std::string>& kinds) {
  const bool allNull = !cells.anyValue;
  std::string inferred = allNull ? "" : cells.canInt ? "I" : cells.canDouble ? "D" : "S";
  auto allows = [&](const char* k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
  if (!inferred.empty() && allows(inferred.c_str())) return inferred;
  if (!allNull && cells.canBigint && allows("F8_19_0")) return "F8_19_0";  // whole numbers beyond 32 bits
  for (const std::string& kind : kinds)
    if ((kind == "I" && cells.canInt) || ((kind == "D" || kind == "d") && cells.canDouble) || kind == "S" ||
        (kind == "G" && !cells.canDouble))
      return kind == "d" ? std::string("D") : kind;
  return inferred.empty() ? "S" : inferred;
}

std::vector<ColumnBase*> readCsvColumns(const CsvText& text, const std::vector<CsvColumnPlan>& plans,
                                        unsigned threads) {
  size_t bodyStart = 0, bodyLine = 2;
  const std::vector<std::string> header = csvHeader(text, &bodyStart, &bodyLine);
  if (header.size() != plans.size())
    throw CsvError(text.source() + ": " + std::to_string(header.size()) + " columns, the layout has " +
                   std::to_string(plans.size()));
  if (threads == 0) threads = KoltUtils::Parallel::NumCoresHint::get();

  std::vector<Target> targets(plans.size());
  for (size_t k = 0; k < plans.size(); ++k) {
    const CsvColumnPlan& p = plans[k];
    Target& t = targets[k];
    t.name = p.name;
    if (p.mode == CsvColumnPlan::Mode::Skip) continue;
    if (p.mode == CsvColumnPlan::Mode::Fixed) {
      t.type = p.type;
      t.store = storeFor(p.type);
    } else if (!p.kinds.empty() &&
               std::all_of(p.kinds.begin(), p.kinds.end(), [](const std::string& s) { return s == "S"; })) {
      t.type = {kCodeString, 0, 0};  // only text is allowed here
      t.store = Store::Text;
    } else {
      t.type = {kCodeDouble, 0, 0};
      t.store = Store::Infer;
    }
  }

  std::string_view bytes = text.bytes();
  Reader reader(text, targets, header.size());
  reader.setBodyLine(bodyLine);
  reader.split(bodyStart, std::max(bodyStart, csvscan::recordsEnd(bytes)), threads);
  const uint64_t rows = reader.rows();

  Columns cols(plans.size());
  for (size_t k = 0; k < targets.size(); ++k) {
    if (targets[k].store == Store::Skip) continue;
    cols.cols[k] = newColumn(targets[k].name, targets[k].type, rows);
    targets[k].storage = &cols.cols[k]->storage();
  }
  reader.parse();

  // Undeclared columns: keep, convert or read again.
  bool again = false;
  std::vector<Target> second(targets.size());
  for (size_t k = 0; k < targets.size(); ++k) {
    if (targets[k].store != Store::Infer) continue;
    const InferState s = reader.inferred(k);
    const std::string kind = inferredKind(s.kinds, plans[k].kinds);
    if (kind == "D") continue;
    // A column of numbers but for a few cells is not taken for a text column
    // (which would change what the function does with it): the first cell
    // that is not a number is named.
    const auto& allowed = plans[k].kinds;
    const bool numbersAllowed = allowed.empty() || std::any_of(allowed.begin(), allowed.end(), [](const auto& a) {
                                  return a == "I" || a == "D" || a == "d";
                                });
    if (kind == "S" && numbersAllowed && s.kinds.texts > 0 && s.kinds.numbers >= 19 * s.kinds.texts)
      throw CsvError(text.source() + " line " + std::to_string(s.firstTextLine) + ", column " + plans[k].name + ": \"" +
                     s.firstText + "\" is not a number, but " + std::to_string(s.kinds.numbers) + " of the " +
                     std::to_string(s.kinds.numbers + s.kinds.texts) +
                     " values of the column are; correct the cell, or read the column as text with the header " +
                     plans[k].name + ":VARCHAR or a --layout that types it VARCHAR");
    // Read as text where most cells are numbers: said, also where the
    // catalogue allows text (a categorical column then, which changes what
    // the function does with it).
    if (kind == "S" && numbersAllowed && s.kinds.numbers > s.kinds.texts)
      text.addWarning(text.source() + ", column " + plans[k].name + ": read as text, though " +
                      std::to_string(s.kinds.numbers) + " of its " + std::to_string(s.kinds.numbers + s.kinds.texts) +
                      " values are numbers; the first of the " + std::to_string(s.kinds.texts) + " others is \"" +
                      s.firstText + "\" on line " + std::to_string(s.firstTextLine));
    if (kind == "I") {
      cols.replace(k, convertInts<int32_t>(*cols.cols[k], plans[k].name, {kCodeInt, 0, 0}));
    } else if (kind == "F8_19_0" && !s.beyond53) {
      cols.replace(k, convertInts<int64_t>(*cols.cols[k], plans[k].name, {kCodeFixed8, 0, 0}));
    } else {
      const ColumnType type = patternTokenType(kind);
      cols.replace(k, newColumn(plans[k].name, type, rows));
      second[k].name = plans[k].name;
      second[k].type = type;
      second[k].store = storeFor(type);
      second[k].storage = &cols.cols[k]->storage();
      again = true;
    }
  }
  if (again) {
    Reader reread(text, second, header.size());
    reread.setBodyLine(bodyLine);
    reread.split(bodyStart, std::max(bodyStart, csvscan::recordsEnd(bytes)), threads);
    reread.parse();
  }
  for (auto* c : cols.cols)
    if (c) c->touch();
  return cols.give();
}

InternalTable* readCsvTable(const std::string& name, const CsvText& text, const Parameter* param, const Layout* layout,
                            Layout* actual, unsigned threads) {
  const std::vector<std::string> header = csvHeader(text);
  const size_t n = header.size();
  std::vector<CsvColumnPlan> plans(n);
  std::vector<std::vector<std::string>> hints(n);
  if (param) hints = columnKinds(*param, n);
  if (layout) {
    if (layout->size() != n)
      throw CsvError(text.source() + ": " + std::to_string(n) + " columns, the layout has " +
                     std::to_string(layout->size()));
    for (size_t k = 0; k < n; ++k) plans[k] = {CsvColumnPlan::Mode::Fixed, (*layout)[k].name, (*layout)[k].type, {}};
  } else {
    std::set<std::string> seen;
    for (size_t k = 0; k < n; ++k) {
      std::pair<std::string, CsvType> h;
      try {
        h = splitTypedHeader(header[k]);
      } catch (const CsvError& e) {
        throw CsvError(text.source() + " line 1: " + e.what());
      }
      if (!seen.insert(h.first).second)
        throw CsvError(text.source() + " line 1: column name \"" + h.first + "\" appears twice");
      CsvColumnPlan& p = plans[k];
      p.name = h.first;
      p.mode = CsvColumnPlan::Mode::Fixed;
      switch (h.second) {
        case CsvType::Integer:
          p.type = {kCodeInt, 0, 0};
          break;
        case CsvType::Double:
          p.type = {kCodeDouble, 0, 0};
          break;
        case CsvType::Varchar:
          p.type = {kCodeString, 0, 0};
          break;
        case CsvType::Bigint:
          p.type = {kCodeFixed8, 0, 0};
          break;
        case CsvType::Geometry:
          p.type = {kCodeGeometry, 0, 0};
          break;
        case CsvType::Unknown:
          p.mode = CsvColumnPlan::Mode::Infer;
          p.kinds = hints[k];
          break;
      }
    }
  }
  Columns cols(n);
  cols.cols = readCsvColumns(text, plans, threads);
  // A declared whole-number column where the catalogue allows a double but
  // not its own type becomes DOUBLE.
  for (size_t k = 0; k < n && !layout; ++k) {
    const ColumnType& t = plans[k].type;
    const auto& hint = hints[k];
    auto allows = [&](const char* kind) { return std::find(hint.begin(), hint.end(), kind) != hint.end(); };
    const bool whole = t.code == kCodeInt || (t.code == kCodeFixed8 && t.scale == 0);
    if (plans[k].mode != CsvColumnPlan::Mode::Fixed || !whole || !(allows("D") || allows("d")) ||
        allows(t.code == kCodeInt ? "I" : "F8_19_0"))
      continue;
    ColumnBase* from = cols.cols[k];
    ColumnBase* to = newColumn(plans[k].name, {kCodeDouble, 0, 0}, from->size64());
    KoltUtils::BitVector nulls;
    if (!from->getNative(0, from->size64(), to->storage().f64.data(), 8, nulls)) {
      to->release();
      throw CsvError(text.source() + ": column " + plans[k].name + " cannot be read as DOUBLE");
    }
    to->storage().nulls = from->storage().nulls;
    cols.replace(k, to);
  }
  InternalTable* t = InternalTable::create(name);
  for (ColumnBase* c : cols.give()) t->addColumnNoAddRef(c);
  if (actual) *actual = tableLayout(t);
  return t;
}

}  // namespace zfnhost
