// Services shared by the business functions: switch-over kinds, date checks,
// number parsing of date texts, rounding of doubles and the row-job split.
#pragma once

#include "frame/doqAllocators.h"
#include <cmath>

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "frame/doqDefines.h"
#include "qtk/allocator.h"

namespace businessFunctions {

enum SWITCHOVER : int32_t {
  SWITCHOVER_NONE = 0,
  SWITCHOVER_DATE = 1,
  SWITCHOVER_TODAY = 2,
  SWITCHOVER_MONTH = 3,
};

// 0..3 give the kind of the same value; anything else raises
// ERR_DOQ_COMM_SWTOVDT_OUT_OF_RANGE.
void convert2Enum(int value, SWITCHOVER& kind);

// Raises the month error for a month outside 1..12, the day error for a day
// outside the month (Gregorian leap years).
void IsLegal(int year, int month, int day);
bool isLeapYear(int year);
int daysInMonth(int year, int month);

// Whole part plus one when the fraction is at least 0.5 (halves away from
// zero for both signs); NaN stays NaN. Inline: row loops call it per row.
inline double roundDouble(double x) {
  if (std::isnan(x) || std::isinf(x)) return x;
  const double w = std::trunc(x);
  const double f = x - w;
  if (f >= 0.5) return w + 1.0;
  // Negative values round half away from zero as positive ones do.
  if (f <= -0.5) return w - 1.0;
  return w;
}

// x, with a zero as 0 rather than -0 (for outputs that never show -0).
inline double withoutNegativeZero(double x) { return x == 0 ? 0.0 : x; }

// Rows a host column can hold.
inline constexpr uint64_t kMaxColumnRows = 0xFFFFFFFFull;

// Raises ERR_DOQ_FUNCTION_ERROR ("User canceled") when the host has cancelled
// the calling thread's transaction (inside a row job: the starter's); does
// nothing outside a transaction. Every loop whose length grows with the rows
// or a parameter calls it at least every few milliseconds of work.
void pollCancel();
// Whether the host has cancelled the calling thread's transaction, without
// counting as a poll and without raising (for the paths that end a call).
bool cancelRequested();
// The same every `stride`-th step i of a loop (a power of two).
inline void pollCancelEvery(uint64_t i, uint64_t stride = 4096) {
  if ((i & (stride - 1)) == 0) pollCancel();
}

// Raises ERR_DOQ_MEMORY_ERROR ("WHAT needs about N MiB, M MiB are available")
// when `bytes` exceed what the allocator may still take under the host's
// limit: a size that follows from the rows or a parameter is checked before
// the memory is taken.
void requireMemory(const qtk::allocator& alloc, long double bytes, const std::string& what);

// A number for an error message: the shortest text that reads back as the
// same double ("1e+16", "0.5", "nan").
std::string numberText(double v);
// The same, a whole number below 1e15 written with all its digits
// ("10000000"): the counts that error messages name.
std::string countText(double v);

// strtol-like reading of a decimal integer from the start of a text: leading
// blanks and a sign accepted, stops at the first non-digit, 0 without digits.
long parseIntPrefix(std::string_view s);

// A date text "YYYYMMDD" split into its parts, each read as parseIntPrefix
// reads it (a part without leading digits is 0; the callers' date checks
// judge the parts). Texts shorter than `minLength` characters raise
// ERR_DOQ_COMM_INVALID_COL_VALUE naming the column.
struct YMD {
  int year = 0;
  int month = 0;
  int day = 0;
};
YMD splitDateText(const std::string& text, const std::string& column, size_t minLength = 8);

// Today's date (UTC) from the host clock.
YMD todayUTC();

// Rows handled by one job per turn; job starts are multiples of it.
inline constexpr uint32_t kRowChunk = 64000;

// Runs body(from, to) over the rows [0, n): inline up to one chunk or when
// only one job would run, otherwise min(core hint, ceil(n / chunk)) host jobs
// that take chunks of kRowChunk rows from a shared counter. The first error
// raised in a job is raised again on the calling thread.
void runRowJobs(uint32_t n, const std::function<void(uint32_t, uint32_t)>& body,
                std::source_location where = std::source_location::current());
// The same in chunks of `grain` rows (a multiple of 64, at most kRowChunk):
// for rows that each cost far more than a few operations, so that fewer
// rows than a chunk still spread over the cores.
void runRowJobs(uint32_t n, uint32_t grain, const std::function<void(uint32_t, uint32_t)>& body,
                std::source_location where = std::source_location::current());

// Number of host jobs a split of n rows uses (1 = inline).
uint32_t rowJobCount(uint32_t n, uint32_t grain = kRowChunk);

// The guard of every row-job body: chunk starts are multiples of 64.
void checkChunkStart(uint32_t from, Topic topic);
// The same guard raising the host assertion with the record `e` and its
// named arguments, without a trace line (LAG's form).
void checkChunkStart(uint32_t from, Err e, std::initializer_list<ErrArg> args);

}  // namespace businessFunctions

#include "access/doqHost.h"
#include "access/doqVerifier.h"

namespace businessFunctions {

// Rows [from, to) of a numeric column as doubles; a failed read writes the
// trace line on the topic and raises ERR_DOQ_COMM_INTERNAL_ERR. The bulk reads
// and writes below poll the host's cancel between parts of a million rows.
DOQVector<double> readRange(const Col* c, uint32_t from, uint32_t to, Topic topic, const char* failTrace);
// Writes rows [from, from + values.size()) of a column with one bulk write;
// a failed write raises the host assertion "ok" (the row-job bodies' form).
void writeRange(Col* c, uint32_t from, const DOQVector<double>& values);
// The same; a failed write writes the trace line on the topic (naming the
// column and the operation, "lastcol->setNative failed.") and raises
// ERR_DOQ_COMM_INTERNAL_ERR.
void writeRange(Col* c, uint32_t from, const DOQVector<double>& values, Topic topic, const char* failTrace);

// Single cells; a cell that cannot be read raises ERR_DOQ_COMM_INVALID_COL_VALUE.
double cellDouble(const Col* c, uint32_t row);
int cellInt(const Col* c, uint32_t row);
std::string cellString(const Col* c, uint32_t row);

// Raises ERR_DOQ_COMM_INVALID_COL_VALUE naming the column, the first cell of
// a numeric column that is NaN or infinite, and its row counted from 1 ("The
// value nan in input row 3 is not a finite number"); other columns pass.
// Only the first `rows` rows, those the function reads, are looked at.
void refuseNonFiniteCells(const Col* c, uint32_t rows = UINT32_MAX);

// Raises ERR_DOQ_COMM_INVALID_COL_SIZE (SIZE, COL, APPEND) when the column
// holds fewer than `need` rows: no function reads past a column's end.
void requireRows(const Col* c, uint32_t need);

// Output column i of a verified output table; raises
// ERR_DOQ_COMM_COL_READ_ONLY when it must not be written.
Col* writableColumn(const Tab* t, size_t i);

}  // namespace businessFunctions

namespace businessFunctions {
// Every row of a column that must hold at least n rows, as doubles.
DOQVector<double> readColumn(const Col* c, uint32_t n, Topic topic, const char* failTrace);
// Sets the output column to exactly values.size() rows holding the values
// (ERR_DOQ_COMM_COL_READ_ONLY first when it must not be written); a failed
// bulk write raises the host assertion "ok".
void writeColumn(Col* c, const DOQVector<double>& values);
// The same; a failed bulk write traces failTrace on the topic and raises
// ERR_DOQ_COMM_INTERNAL_ERR.
void writeColumn(Col* c, const DOQVector<double>& values, Topic topic, const char* failTrace);
// Writes the columns of a result into the output table's columns in order.
void writeTable(Tab* t, const DOQVector<DOQVector<double>>& columns);
// Sets a text output column to exactly texts.size() rows holding the texts.
void writeTexts(Col* c, const DOQVector<std::string>& texts);
// Where the kept rows of a column go.
enum class KeptRows {
  Exactly,  // the column ends with the buffer's rows (as writeColumn / writeTexts)
  Into,     // the column was sized before the rows: they go into its first rows
};
// A function that writes its rows as it computes them and rolls nothing
// back: made over the output and the buffer the rows go into; when the scope
// is left by a failure, the rows in the buffer then are written (as
// writeColumn / writeTable do, or into the first rows of a column sized
// before) and the failure goes on (a failure of that write is dropped); after
// the host's cancel nothing is written, so that the call ends at once. The
// rows of a run that ends well are written by the function itself.
class RowsKeptOnFailure {
public:
  RowsKeptOnFailure(Col* c, const DOQVector<double>& values, KeptRows how = KeptRows::Exactly) noexcept;
  RowsKeptOnFailure(Tab* t, const DOQVector<DOQVector<double>>& columns) noexcept;
  // A text column, written as writeTexts does. A null column or table keeps
  // nothing.
  RowsKeptOnFailure(Col* c, const DOQVector<std::string>& texts, KeptRows how = KeptRows::Exactly) noexcept;
  ~RowsKeptOnFailure();
  RowsKeptOnFailure(const RowsKeptOnFailure&) = delete;
  RowsKeptOnFailure& operator=(const RowsKeptOnFailure&) = delete;

private:
  Col* m_column = nullptr;
  const DOQVector<double>* m_values = nullptr;
  Tab* m_table = nullptr;
  const DOQVector<DOQVector<double>>* m_columns = nullptr;
  Col* m_textColumn = nullptr;
  const DOQVector<std::string>* m_texts = nullptr;
  KeptRows m_how = KeptRows::Exactly;
  int m_failures;  // failures in flight when made
};
}  // namespace businessFunctions

namespace businessFunctions {
// Resolves the switch-over point; writes only the outputs of its kind.
void Common_SwitchOver(const Col* switchoverCol, const Col* switchoverDateCol, int limit, bool allowNone,
                       bool checkLimit, int& year, int& month, int& day);
}  // namespace businessFunctions

namespace businessFunctions {
// Scratch buffers of one row job, in the call's allocator: the job's chunks
// reuse the same memory instead of asking for fresh pages each time. The
// row-job split gives every job (and an inline run) its own set.
struct ChunkBuffers {
  DOQVector<double> values[6];
  DOQVector<int32_t> rows[2];
};
// Makes `buffers` the set chunkBuffer hands out on this thread until the
// object ends.
class ChunkBufferScope {
public:
  explicit ChunkBufferScope(ChunkBuffers& buffers) noexcept;
  ~ChunkBufferScope();
  ChunkBufferScope(const ChunkBufferScope&) = delete;
  ChunkBufferScope& operator=(const ChunkBufferScope&) = delete;

private:
  ChunkBuffers* m_previous;
};
// At least `rows` values of buffer `slot` (0 to 5) of the running row job.
double* chunkBuffer(int slot, size_t rows);
// At least `rows` row numbers of row buffer `slot` (0 or 1).
int32_t* chunkRowBuffer(int slot, size_t rows);
// Rows [from, to) into `out` (a chunk buffer); raises like readRange.
void readInto(const Col* c, uint32_t from, uint32_t to, double* out, Topic topic, const char* failTrace);
// Writes rows [from, to) from `in`; a failed write raises the host assertion "ok".
void writeFrom(Col* c, uint32_t from, uint32_t to, const double* in);
}  // namespace businessFunctions
