/*
 * Builds engine tables from a layout, reads a table's layout back, and writes a table as CSV with
 * a head line of NAME:TYPE fields. The writer chooses one Out kind per column before any row, and
 * formatRows trusts that choice when it reads storage directly, so the two must agree on which
 * storage vector a kind uses. Small tables are formatted on the calling thread. Larger ones go
 * through runJobs in batches, and only the calling thread touches the stream, which keeps the rows
 * in order.
 */
#include "zfnhost/TableIO.h"

#include <charconv>
#include <ostream>

#include "../tables/ColumnStorage.h"
#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "KoltTypes/KoltTypes.h"
#include "LoaderJobs.h"

namespace zfnhost {

// createTable and tableLayout pass type codes across without a mapping, so the host's constants
// must equal the engine's.
static_assert(kCodeGeometry == KoltTypes::GEOMETRY_CODE);
static_assert(kCodeInt == KoltTypes::TYPE_INT && kCodeDouble == KoltTypes::TYPE_DOUBLE &&
              kCodeString == KoltTypes::TYPE_STRING && kCodeFixed8 == KoltTypes::TYPE_FIXED8 &&
              kCodeLongdate == KoltTypes::TYPE_LONGDATE);

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using KoltCommonObjects::Kind;

namespace {

// Owns one reference until released to the caller.
struct OwnedNewTable {
  // Null once give() has run, so the destructor then does nothing. An exception before that
  // releases the half-built table.
  InternalTable* t;
  ~OwnedNewTable() {
    if (t) t->release();
  }
  InternalTable* give() {
    InternalTable* r = t;
    t = nullptr;
    return r;
  }
};

// Header type of a column when written.
std::string headerType(const KoltTypes::TypeDefinition& d) {
  int c = d.code;
  if (KoltTypes::isIntegerCode(c)) return "INTEGER";
  if (KoltTypes::isDoubleCode(c) || c == KoltTypes::TYPE_DECIMAL) return "DOUBLE";
  if (KoltTypes::isFixedCode(c)) return d.scale > 0 ? "DOUBLE" : "BIGINT";
  if (KoltTypes::isTextCode(c)) return "VARCHAR";
  if (c == KoltTypes::TYPE_LONGDATE) return "TIMESTAMP";
  if (c == KoltTypes::TYPE_GEOMETRY) return "GEOMETRY";
  return "TYPE" + std::to_string(c);
}

// Must pick the same columns that headerType calls DOUBLE, or cells would not fit their header. A
// fixed type of scale 2 is written as a double, one of scale 0 is not.
bool writesAsDouble(const KoltTypes::TypeDefinition& d) {
  return KoltTypes::isDoubleCode(d.code) || d.code == KoltTypes::TYPE_DECIMAL ||
         (KoltTypes::isFixedCode(d.code) && d.scale > 0);
}

}  // namespace

InternalTable* createTable(const std::string& name, const Layout& layout) {
  OwnedNewTable t{InternalTable::create(name)};
  for (const auto& c : layout) {
    ColumnBase* col = ColumnBase::create(c.name, KoltTypes::TypeDefinition(c.type.code, c.type.scale, c.type.length));
    t.t->addColumnNoAddRef(col);
  }
  return t.give();
}

Layout tableLayout(const InternalTable* table) {
  Layout l;
  if (!table) return l;
  for (ColumnBase* c : table->getColumns()) {
    const auto& d = c->getTypeDefinition();
    l.push_back({std::string(c->getName()), {static_cast<int16_t>(d.code), static_cast<int16_t>(d.scale), d.length}});
  }
  return l;
}

namespace {

// How a column's cells are written.
enum class Out : uint8_t { Int32, Double, Int64, Text, ViaDouble, ViaText };

// The direct kinds read the storage vector; the Via kinds convert through get(). The double test
// comes first, so a fixed column of scale 2 held as Int64 gives ViaDouble, not its unscaled
// integer. A longdate held as Int64 goes ViaText for a similar reason.
Out outFor(const ColumnBase& c) {
  const auto& d = c.getTypeDefinition();
  const auto& s = c.storage();
  if (writesAsDouble(d)) return s.kind == Kind::Double ? Out::Double : Out::ViaDouble;
  switch (s.kind) {
    case Kind::Int32:
      return Out::Int32;
    case Kind::Int64:
      return s.longdate || s.scale != 0 ? Out::ViaText : Out::Int64;
    case Kind::Text:
      return Out::Text;
    default:
      return Out::ViaText;
  }
}

template <class T>
void appendInt(std::string& out, T v) {
  // The longest 64-bit value has 20 characters, so to_chars cannot run out of room and its error
  // code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Rows [from, to) as CSV lines appended to `out`.
void formatRows(const std::vector<ColumnBase*>& cols, const std::vector<Out>& kinds, uint64_t from, uint64_t to,
                std::string& out) {
  std::string text;
  for (uint64_t r = from; r < to; ++r) {
    for (size_t k = 0; k < cols.size(); ++k) {
      if (k) out.push_back(',');
      const ColumnBase* c = cols[k];
      // The comma is already out, so a column shorter than the table, or a null, leaves an empty
      // field and the later cells keep their places.
      if (r >= c->size64()) continue;
      const auto& s = c->storage();
      if (s.nullBit(r)) continue;
      switch (kinds[k]) {
        case Out::Int32:
          appendInt(out, s.i32[r]);
          break;
        case Out::Int64:
          appendInt(out, s.i64[r]);
          break;
        case Out::Double:
          appendDouble(out, s.f64[r]);
          break;
        case Out::Text:
          appendCsvField(out, s.text[r]);
          break;
        case Out::ViaDouble: {
          double v = 0;
          if (c->get(r, v)) appendDouble(out, v);
          break;
        }
        case Out::ViaText:
          if (c->get(r, text)) appendCsvField(out, text);
          break;
      }
    }
    out.push_back('\n');
  }
}

}  // namespace

void writeTableCsv(std::ostream& out, const InternalTable* table) {
  if (!table) return;
  const std::vector<ColumnBase*> cols(table->getColumns().begin(), table->getColumns().end());
  std::string head;
  for (size_t k = 0; k < cols.size(); ++k) {
    if (k) head.push_back(',');
    appendCsvField(head, std::string(cols[k]->getName()) + ":" + headerType(cols[k]->getTypeDefinition()));
  }
  head.push_back('\n');
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::vector<Out> kinds;
  for (const ColumnBase* c : cols) kinds.push_back(outFor(*c));
  const uint64_t rows = table->size64();
  constexpr uint64_t kBlock = 16384;
  const unsigned threads = KoltUtils::Parallel::NumCoresHint::get();
  // Up to 65536 rows stay on this thread.
  if (rows <= 4 * kBlock || threads <= 1) {
    std::string buf;
    for (uint64_t r = 0; r < rows; r += kBlock) {
      buf.clear();
      formatRows(cols, kinds, r, std::min(rows, r + kBlock), buf);
      out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    }
    return;
  }
  // Batches of blocks formatted in parallel and written in order.
  const size_t batch = size_t(threads) * 2;
  std::vector<std::string> bufs(batch);
  for (uint64_t first = 0; first < rows; first += kBlock * batch) {
    auto one = [&](size_t i) {
      // Cleared even when the block starts past the end, or the last batch would write the
      // previous batch's text again. With 65537 rows and 8 threads, block 4 holds one row and
      // blocks 5 to 15 stay empty.
      bufs[i].clear();
      const uint64_t from = first + kBlock * i;
      if (from < rows) formatRows(cols, kinds, from, std::min(rows, from + kBlock), bufs[i]);
    };
    // Each job fills only its own buffer, and runJobs waits for them all, so the buffers can be
    // written next without a lock.
    runJobs(batch, one);
    for (const auto& b : bufs) out.write(b.data(), static_cast<std::streamsize>(b.size()));
    // A failed stream ends the work before another batch is formatted; the caller learns of it
    // from the stream's state.
    if (!out) return;
  }
}

// Gives back one reference, such as the one createTable hands out; null is accepted.
void releaseTable(InternalTable* table) {
  if (table) table->release();
}

void releaseColumn(ColumnBase* column) {
  if (column) column->release();
}

}  // namespace zfnhost
