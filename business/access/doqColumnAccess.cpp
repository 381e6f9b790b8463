/*
 * Moves cells between host columns and the functions' own vectors or scratch buffers, and turns a
 * failed transfer into one of the library's errors. Bulk reads end in readInto and bulk writes in
 * bulkWrite; both work in parts so that a cancel is noticed in between. The whole-column writers
 * size the column first, while the range writers expect the rows to be there. RowsKeptOnFailure
 * calls these same writers from its destructor when an exception leaves its scope. The scratch
 * buffers hang on a thread-local pointer, so a ChunkBufferScope must be alive on the thread before
 * chunkBuffer or chunkRowBuffer is called.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "access/doqCommon.h"

namespace businessFunctions {

namespace {
// Rows a bulk read or write moves between two polls of the host's cancel (a
// multiple of 64, where the host's reads start).
constexpr uint32_t kBulkRows = 1u << 20;
}  // namespace

DOQVector<double> readRange(const Col* c, uint32_t from, uint32_t to, Topic topic, const char* failTrace) {
  // The size is tested before subtracting because the rows are unsigned: from 10 to 5 would
  // otherwise wrap to a huge length. An empty or reversed range gives an empty vector and never
  // touches the column.
  DOQVector<double> v(to > from ? to - from : 0);
  if (to <= from) return v;
  readInto(c, from, to, v.data(), topic, failTrace);
  return v;
}

// A failed bulk write: with a trace line, the line on its topic and
// ERR_DOQ_COMM_INTERNAL_ERR; without one, the host assertion "ok".
struct WriteFailure {
  // Null selects the assertion, and trace is then not looked at. It points at the caller's own
  // parameter, so the record must not outlive that call.
  const Topic* topic = nullptr;
  const char* trace = nullptr;
};

// Long writes poll the host's cancel between their parts.
static void bulkWrite(Col* c, uint32_t from, uint32_t to, const double* in, const WriteFailure& failure) {
  for (uint32_t at = from; at < to;) {
    // Comparing the rows left, rather than at + kBulkRows with to, keeps the sum from overflowing
    // near the 32-bit limit. 2,500,000 rows from 0 go as [0, 1048576), [1048576, 2097152) and
    // [2097152, 2500000), with a poll before the second and third. Parts already written stay in
    // the column when a later one fails.
    const uint32_t end = to - at > kBulkRows ? at + kBulkRows : to;
    if (at > from) pollCancel();
    if (!host::setNative(c, at, end, in + (at - from))) {
      if (failure.topic == nullptr) raiseAssert(__FILE__, __LINE__, Err::ERR_DOQ_COMM_INTERNAL_ERR, "ok");
      if (traceEnabled(*failure.topic, 3)) traceWrite(*failure.topic, 3, __FILE__, __LINE__, failure.trace);
      DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
    }
    at = end;
  }
}

static void rangeWrite(Col* c, uint32_t from, const DOQVector<double>& values, const WriteFailure& failure) {
  bulkWrite(c, from, from + static_cast<uint32_t>(values.size()), values.data(), failure);
}

void writeRange(Col* c, uint32_t from, const DOQVector<double>& values) { rangeWrite(c, from, values, {}); }

void writeRange(Col* c, uint32_t from, const DOQVector<double>& values, Topic topic, const char* failTrace) {
  rangeWrite(c, from, values, {&topic, failTrace});
}

static void cellFailed(const Col* c, uint32_t row) {
  DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
            {ErrArg("COL", host::name(c)), ErrArg("APPEND", "Row " + std::to_string(row) + " holds no value")});
}

double cellDouble(const Col* c, uint32_t row) {
  requireRows(c, row + 1);
  double v = 0;
  if (!host::getDouble(c, row, v)) cellFailed(c, row);
  return v;
}

int cellInt(const Col* c, uint32_t row) {
  requireRows(c, row + 1);
  int v = 0;
  if (!host::getInt(c, row, v)) cellFailed(c, row);
  return v;
}

std::string cellString(const Col* c, uint32_t row) {
  requireRows(c, row + 1);
  std::string v;
  if (!host::getString(c, row, v)) cellFailed(c, row);
  return v;
}

void refuseNonFiniteCells(const Col* c, uint32_t rows) {
  if (c == nullptr || typeLetter(host::typeCode(c)) != 'd') return;
  constexpr uint32_t kBlock = 4096;  // a multiple of 64, where the host's reads start
  const uint32_t n = std::min(rows, host::size(c));
  DOQVector<double> values(std::min(n, kBlock));
  // 10,000 rows are read as [0, 4096), [4096, 8192) and [8192, 10000) into the same buffer, so
  // values[r - from] is the cell of row r.
  for (uint32_t from = 0; from < n; from += kBlock) {
    const uint32_t to = n - from > kBlock ? from + kBlock : n;
    if (from > 0) pollCancel();
    if (!host::getNative(c, from, to, values.data())) return;  // the function's own read reports it
    for (uint32_t r = from; r < to; ++r)
      if (!std::isfinite(values[r - from]))
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                  {ErrArg("COL", host::name(c)),
                   ErrArg("APPEND", "The value " + numberText(values[r - from]) + " in input row " +
                                        std::to_string(r + 1) + " is not a finite number")});
  }
}

void requireRows(const Col* c, uint32_t need) {
  const uint32_t have = host::size(c);
  if (have < need)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", static_cast<int>(have)), ErrArg("COL", host::name(c)),
               ErrArg("APPEND", "It should have at least " + std::to_string(need) + " rows")});
}

Col* writableColumn(const Tab* t, size_t i) {
  Col* c = host::column(t, i);
  if (host::readOnly(c)) DOQ_RAISE(ERR_DOQ_COMM_COL_READ_ONLY, {ErrArg("COL", host::name(c))});
  return c;
}

}  // namespace businessFunctions

namespace businessFunctions {

DOQVector<double> readColumn(const Col* c, uint32_t n, Topic topic, const char* failTrace) {
  // Tested first so that a short column is reported by name and size; readInto alone would raise
  // only the internal error. A longer column is accepted and its first n rows are read.
  requireRows(c, n);
  return readRange(c, 0, n, topic, failTrace);
}

static void columnWrite(Col* c, const DOQVector<double>& values, const WriteFailure& failure) {
  // Refused before the resize, so a read-only column keeps its rows.
  if (host::readOnly(c)) DOQ_RAISE(ERR_DOQ_COMM_COL_READ_ONLY, {ErrArg("COL", host::name(c))});
  host::resize(c, static_cast<uint32_t>(values.size()));
  const int code = host::typeCode(c);
  if (KoltTypes::isDoubleCode(code)) {
    rangeWrite(c, 0, values, failure);
  } else {
    for (size_t i = 0; i < values.size(); ++i) {
      pollCancelEvery(i, kBulkRows);
      host::setDouble(c, static_cast<uint32_t>(i), values[i]);
    }
  }
}

void writeColumn(Col* c, const DOQVector<double>& values) { columnWrite(c, values, {}); }

void writeColumn(Col* c, const DOQVector<double>& values, Topic topic, const char* failTrace) {
  columnWrite(c, values, {&topic, failTrace});
}

void writeTable(Tab* t, const DOQVector<DOQVector<double>>& columns) {
  // Every column is tested before any is written.
  for (size_t i = 0; i < columns.size(); ++i) writableColumn(t, i);
  // The column count comes from the result, so the table needs at least that many columns.
  for (size_t i = 0; i < columns.size(); ++i) writeColumn(host::column(t, i), columns[i]);
}

void writeTexts(Col* c, const DOQVector<std::string>& texts) {
  host::resize(c, static_cast<uint32_t>(texts.size()));
  for (size_t r = 0; r < texts.size(); ++r) {
    pollCancelEvery(r, kBulkRows);
    host::setString(c, static_cast<uint32_t>(r), texts[r]);
  }
}

// Only the buffer's address is kept: rows added later are seen by the destructor, and the buffer
// must be declared before this object so that it outlives it. The count of exceptions in flight
// tells a new failure from an older one: made during an unwinding (count 1), a normal exit still
// sees 1 and writes nothing, while a further failure sees 2.
RowsKeptOnFailure::RowsKeptOnFailure(Col* c, const DOQVector<double>& values, KeptRows how) noexcept
    : m_column(c), m_values(&values), m_how(how), m_failures(std::uncaught_exceptions()) {}

RowsKeptOnFailure::RowsKeptOnFailure(Tab* t, const DOQVector<DOQVector<double>>& columns) noexcept
    : m_table(t), m_columns(&columns), m_failures(std::uncaught_exceptions()) {}

RowsKeptOnFailure::RowsKeptOnFailure(Col* c, const DOQVector<std::string>& texts, KeptRows how) noexcept
    : m_textColumn(c), m_texts(&texts), m_how(how), m_failures(std::uncaught_exceptions()) {}

RowsKeptOnFailure::~RowsKeptOnFailure() {
  // After the host's cancel the call ends at once: its outputs are dropped.
  if (std::uncaught_exceptions() <= m_failures || cancelRequested()) return;
  // An exception escaping a destructor would terminate the process, so whatever the writers raise,
  // a cancel poll included, ends in the catch below.
  try {
    if (m_column != nullptr && m_how == KeptRows::Exactly) {
      writeColumn(m_column, *m_values);
    } else if (m_column != nullptr) {
      // Into the rows the column already has.
      if (KoltTypes::isDoubleCode(host::typeCode(m_column)))
        writeRange(m_column, 0, *m_values);
      else
        for (size_t r = 0; r < m_values->size(); ++r)
          host::setDouble(m_column, static_cast<uint32_t>(r), (*m_values)[r]);
    } else if (m_textColumn != nullptr) {
      if (m_how == KeptRows::Exactly) host::resize(m_textColumn, static_cast<uint32_t>(m_texts->size()));
      for (size_t r = 0; r < m_texts->size(); ++r)
        host::setString(m_textColumn, static_cast<uint32_t>(r), (*m_texts)[r]);
    } else if (m_table != nullptr) {
      // One read-only column makes writeTable raise before its first write, so then no column of
      // the table keeps rows.
      writeTable(m_table, *m_columns);
    }
  } catch (...) {
  }
}

}  // namespace businessFunctions

namespace businessFunctions {

namespace {
// One pointer per thread, so jobs running side by side never share scratch memory.
thread_local ChunkBuffers* t_chunkBuffers = nullptr;

ChunkBuffers& runningBuffers() {
  // Every body runs inside the row-job split, which sets the job's buffers.
  if (t_chunkBuffers == nullptr) raiseAssert(__FILE__, __LINE__, Err::ERR_DOQ_COMM_INTERNAL_ERR, "t_chunkBuffers");
  return *t_chunkBuffers;
}
}  // namespace

// The former set is remembered and put back at the end, so scopes may nest but must end in reverse
// order.
ChunkBufferScope::ChunkBufferScope(ChunkBuffers& buffers) noexcept : m_previous(t_chunkBuffers) {
  t_chunkBuffers = &buffers;
}

ChunkBufferScope::~ChunkBufferScope() { t_chunkBuffers = m_previous; }

double* chunkBuffer(int slot, size_t rows) {
  DOQVector<double>& b = runningBuffers().values[slot];
  // Buffers only grow: after a chunk of 64000 rows, one of 500 gets the same memory with the old
  // values still in it, so write before reading. A larger request for the same slot may move the
  // memory and leave earlier pointers to it dangling.
  if (b.size() < rows) b.resize(rows);
  return b.data();
}

int32_t* chunkRowBuffer(int slot, size_t rows) {
  DOQVector<int32_t>& b = runningBuffers().rows[slot];
  if (b.size() < rows) b.resize(rows);
  return b.data();
}

void readInto(const Col* c, uint32_t from, uint32_t to, double* out, Topic topic, const char* failTrace) {
  if (to <= from) return;
  // Long reads poll the host's cancel between their parts.
  for (uint32_t at = from; at < to;) {
    const uint32_t end = to - at > kBulkRows ? at + kBulkRows : to;
    if (at > from) pollCancel();
    // The size is compared with the end of the whole range, not of this part, so a column that is
    // too short fails before anything is copied. Row from lands in out[0], so out needs room for
    // to - from values.
    if (host::size(c) < to || !host::getNative(c, at, end, out + (at - from))) {
      if (traceEnabled(topic, 3)) traceWrite(topic, 3, __FILE__, __LINE__, failTrace);
      DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
    }
    at = end;
  }
}

void writeFrom(Col* c, uint32_t from, uint32_t to, const double* in) { bulkWrite(c, from, to, in, {}); }

}  // namespace businessFunctions
