// LAG, DELAY, DELAYSTOCK, FEED and FEEDOVERFLOW.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Diagnose/Profiler.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqFunctions.h"
#include "kernels/doqDelayStockKernel.h"
#include "kernels/doqLagKernel.h"

namespace businessFunctions {

void DOQLag::execute() {
  static FunctionArea area(Topic::TRACE_DOQLAG, "DOQLag::execute() begin.", "LagAllocator");
  const CallMemory memory = openFunction(area, {{values, "d"}, {pad, "d"}, {period, "d"}, {output, "d"}});
  const uint32_t m = host::size(values);
  if (host::size(pad) != m || host::size(period) != m)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_3, {ErrArg("COL1", host::name(values)), ErrArg("COL2", host::name(pad)),
                                                  ErrArg("COL3", host::name(period))});
  Col* out = writableColumn(output, 0);
  host::resize(out, m);
  // The row job's own test: only the host's double columns are read.
  for (const Col* c : {values, pad, period})
    if (host::typeCode(c) != KoltTypes::TYPE_DOUBLE)
      DOQ_RAISE(ERR_DOQ_COMM_UNSUPPORTED_COL_TYPE, {ErrArg("COL", "valuesCol or padcol or periodscol")});
  Diagnose::ProfilerSection profile("executeLag");
  const Col* valuesCol = values;
  const Col* padCol = pad;
  const Col* periodCol = period;
  // One worker gets the whole column as one range: it is taken in pieces of
  // the chunk size all the same, and each piece in blocks small enough for
  // the buffers to stay in the core's cache.
  auto piece = [=](uint32_t from, uint32_t to) {
    checkChunkStart(from, Err::ERR_DOQ_COMM_COL_NOT_FIND, {ErrArg("COL", "unknown column.")});
    const Topic tp = Topic::TRACE_DOQLAG;
    constexpr uint32_t kBlock = 8192;
    // A block whose VALUES rows lie further apart than this takes them from
    // the window of the whole piece, read once.
    constexpr uint32_t kNarrow = 4 * kBlock;
    int32_t* srcRows = chunkRowBuffer(0, kBlock);
    double* p = chunkBuffer(0, kBlock);
    double* d = chunkBuffer(1, kBlock);
    double* r = chunkBuffer(2, kBlock);
    // The window of the whole piece, read at the first wide block.
    const double* pieceValues = nullptr;
    uint32_t pieceBase = 0;
    bool pieceRead = false;
    DOQVector<double> wide;  // a window far wider than a chunk is not kept per thread
    for (uint32_t b = from; b < to; b += kBlock) {
      const uint32_t e = std::min(to, b + kBlock);
      const size_t len = e - b;
      readInto(padCol, b, e, p, tp, "The value of padcol is empty!");
      readInto(periodCol, b, e, d, tp, "The value of periodscol is empty!");
      // Source rows: s = row - PERIOD, truncated toward zero; a difference
      // that is not a number or leaves the 32-bit range counts as negative.
      // Only the VALUES rows the block refers to are read.
      int32_t lo, hi;
      lagSourceRows(d, len, b, m, srcRows, lo, hi);
      if (hi < 0) {
        lagGather(srcRows, p, nullptr, 0, len, r);
      } else {
        const uint32_t base = static_cast<uint32_t>(lo) & ~63u;  // range reads start on a multiple of 64
        const uint32_t end = static_cast<uint32_t>(hi) + 1;
        if (end - base <= kNarrow) {
          double* v = chunkBuffer(3, end - base);
          readInto(valuesCol, base, end, v, tp, "The value of valuesCol is empty!");
          lagGather(srcRows, p, v, base, len, r);
        } else {
          if (!pieceRead) {
            // The source rows of the whole piece give its window.
            int32_t* rowsOfPiece = chunkRowBuffer(1, to - from);
            double* all = chunkBuffer(4, to - from);
            readInto(periodCol, from, to, all, tp, "The value of periodscol is empty!");
            int32_t plo, phi;
            lagSourceRows(all, to - from, from, m, rowsOfPiece, plo, phi);
            pieceBase = static_cast<uint32_t>(plo) & ~63u;
            const uint32_t pieceEnd = static_cast<uint32_t>(phi) + 1;
            double* v;
            if (pieceEnd - pieceBase > 4 * kRowChunk) {
              wide.resize(pieceEnd - pieceBase);
              v = wide.data();
            } else {
              v = chunkBuffer(5, pieceEnd - pieceBase);
            }
            readInto(valuesCol, pieceBase, pieceEnd, v, tp, "The value of valuesCol is empty!");
            pieceValues = v;
            pieceRead = true;
          }
          lagGather(srcRows, p, pieceValues, pieceBase, len, r);
        }
      }
      writeFrom(out, b, e, r);
    }
  };
  runRowJobs(m, [&piece](uint32_t from, uint32_t to) {
    for (uint32_t b = from; b < to; b += std::min(to - b, kRowChunk)) piece(b, b + std::min(to - b, kRowChunk));
  });
  DOQ_TRACE(TRACE_DOQLAG, 3, "DOQLag::execute() ends.");
}

void DOQDelay::execute() {
  static FunctionArea area(Topic::TRACE_DOQDELAY, "Information: DOQDelay::execute() begin", "DelayAllocator");
  const CallMemory memory =
      openFunction(area, {{prime, "[Id]"}, {invoice, "[Id]"}, {paid, "[Id]+"}, {output, "[Id][Id][Id]"}});
  const Col* inv = host::column(invoice, 0);
  const uint32_t n = host::size(inv);
  const size_t K = host::columnCount(paid);
  const Topic tp = Topic::TRACE_DOQDELAY;
  const double p0 = n > 0 ? cellDouble(host::column(prime, 0), 0) : 0.0;
  // the invoices, each PAID column and the three outputs, a double a row each
  requireMemory(memory, 8.0L * static_cast<long double>(n) * static_cast<long double>(K + 4),
                "INVOICE and " + std::to_string(K) + " PAID columns of " + std::to_string(n) + " rows");
  const DOQVector<double> invoiceV = readColumn(inv, n, tp, "The value of invoicecol is empty!");
  DOQVector<DOQVector<double>> paidV(K);
  for (size_t j = 0; j < K; ++j) paidV[j] = readColumn(host::column(paid, j), n, tp, "The value of paidcol is empty!");
  DOQVector<DOQVector<double>> out(3, DOQVector<double>(n));
  double opening = p0;
  for (uint32_t i = 0; i < n; ++i) {
    const size_t k = std::min<size_t>(i, K - 1);
    double paidSum = 0;
    for (size_t j = 0; j <= k; ++j) {
      paidSum += invoiceV[i - j] * paidV[j][i] / 100;
      if (j == i) paidSum += paidV[i][i] * p0 / 100;
    }
    const double closing = (invoiceV[i] + opening) - paidSum;
    out[0][i] = opening;
    out[1][i] = closing;
    out[2][i] = paidSum;
    opening = closing;
  }
  writeTable(output, out);
}

namespace {

// DELAYSTOCK writes one row per PRIME row and DEMAND row. The size is
// checked before anything is allocated: a product beyond the rows of a host
// column, or beyond the memory the call may take (three work and three output
// doubles per row), is refused naming both counts.
void checkDelayStockSize(const Col* prime, uint32_t primeRows, uint32_t rows, const qtk::allocator& alloc) {
  constexpr uint64_t kBytesPerRow = 6 * sizeof(double);
  const uint64_t out = static_cast<uint64_t>(primeRows) * rows;
  const uint64_t memory = alloc.memory_available();
  std::string why;
  if (out > kMaxColumnRows)
    why = "beyond the " + std::to_string(kMaxColumnRows) + " rows of a column";
  else if (out > memory / kBytesPerRow)
    why = "needing " + std::to_string(out * kBytesPerRow) + " bytes, beyond the memory limit of " +
          std::to_string(memory) + " bytes";
  if (!why.empty())
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", std::to_string(primeRows)), ErrArg("COL", host::name(prime)),
               ErrArg("APPEND", "The output takes one row per PRIME row and DEMAND row: " + std::to_string(primeRows) +
                                    " x " + std::to_string(rows) + " = " + std::to_string(out) + " rows, " + why)});
}

}  // namespace

void DOQDelayStock::execute() {
  static FunctionArea area(Topic::TRACE_DOQDELAYSTOCK, "DOQDelayStock::execute() begin", "DelayStockAllocator");
  const CallMemory alloc =
      openFunction(area, {{prime, "d"}, {demand, "d"}, {level, "d"}, {days, "d"}, {indicator, "d"}, {output, "ddd"}});
  const int ind = cellInt(indicator, 0);
  DOQ_TRACE(TRACE_DOQDELAYSTOCK, 3, "DOQDelayStock start to calculate");
  const uint32_t n = host::size(demand);
  if (host::size(level) != n || host::size(days) != n)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_3, {ErrArg("COL1", host::name(demand)), ErrArg("COL2", host::name(level)),
                                                  ErrArg("COL3", host::name(days))});
  const uint32_t b = host::size(prime);
  if (b == 0)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE, {ErrArg("SIZE", 0), ErrArg("COL", host::name(prime)),
                                              ErrArg("APPEND", "It should be greater than zero")});
  checkDelayStockSize(prime, b, n, alloc);
  const Topic tp = Topic::TRACE_DOQDELAYSTOCK;
  const DOQVector<double> P = readColumn(prime, b, tp, "The value of primecol is empty!");
  const DOQVector<double> D = readColumn(demand, n, tp, "The value of demandcol is empty!");
  const DOQVector<double> L = readColumn(level, n, tp, "The value of levelcol is empty!");
  const DOQVector<double> DY = readColumn(days, n, tp, "The value of dayscol is empty!");
  // The closing stock of a period depends on the period alone (the demand
  // its cover reaches); it is found once and repeated for every PRIME row,
  // whose value only opens the first period.
  DOQVector<double> closings(n);
  const DelayStockCover covers(D.data(), DY.data(), n);
  for (uint32_t i = 0; i < n; ++i) closings[i] = covers.closing(i, ind == 0 ? 30 * L[i] : ind == 1 ? L[i] : 0.0);
  DOQVector<DOQVector<double>> out(3, DOQVector<double>(static_cast<size_t>(b) * n));
  for (uint32_t g = 0; g < b; ++g) {
    for (uint32_t i = 0; i < n; ++i) {
      pollCancelEvery(i);  // PRIME rows times DEMAND rows
      const size_t o = static_cast<size_t>(g) * n + i;
      const double opening = i == 0 ? P[g] : closings[i - 1];
      out[0][o] = opening;
      out[1][o] = closings[i];
      out[2][o] = D[i] + (closings[i] - opening);
    }
  }
  writeTable(output, out);
  DOQ_TRACE(TRACE_DOQDELAYSTOCK, 3, "DOQDelayStock calculation ended");
}

void DOQFeed::execute() {
  static FunctionArea area(Topic::TRACE_DOQFEED, "Information: DOQFeedPop::execute() begin", "FeedAllocator");
  const CallMemory memory = openFunction(area, {{prime, "d"}, {in, "d"}, {out, "d"}, {output, "dd"}});
  writableColumn(output, 0);
  writableColumn(output, 1);
  const uint32_t n = host::size(in);
  if (host::size(out) != n)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_2, {ErrArg("COL1", host::name(in)), ErrArg("COL2", host::name(out))});
  const Topic tp = Topic::TRACE_DOQFEED;
  double opening = n > 0 ? cellDouble(prime, 0) : 0.0;
  const DOQVector<double> I = readColumn(in, n, tp, "The value of incol is empty!");
  const DOQVector<double> O = readColumn(out, n, tp, "The value of outcol is empty!");
  DOQVector<DOQVector<double>> r(2, DOQVector<double>(n));
  for (uint32_t i = 0; i < n; ++i) {
    r[0][i] = opening;
    opening = (opening + I[i]) - O[i];
    r[1][i] = opening;
  }
  writeTable(output, r);
}

void DOQFeedOverflow::execute() {
  static FunctionArea area(Topic::TRACE_DOQFEEDOVERFLOW, "Information: DOQFeedOverflowPop::execute() begin",
                           "FeedOverflowAllocator");
  const CallMemory memory =
      openFunction(area, {{prime, "d"}, {in, "d"}, {factor, "d"}, {indicator, "d"}, {output, "ddd"}});
  for (size_t i = 0; i < 3; ++i) writableColumn(output, i);
  const uint32_t n = host::size(in);
  if (host::size(factor) != n)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_2, {ErrArg("COL1", host::name(in)), ErrArg("COL2", host::name(factor))});
  Col* opening_ = host::column(output, 0);
  Col* outs_ = host::column(output, 1);
  Col* closing_ = host::column(output, 2);
  for (Col* c : {opening_, outs_, closing_}) host::resize(c, n);
  const Topic tp = Topic::TRACE_DOQFEEDOVERFLOW;
  const int ind = n > 0 ? cellInt(indicator, 0) : 0;
  double opening = n > 0 ? cellDouble(prime, 0) : 0.0;
  const DOQVector<double> I = readColumn(in, n, tp, "The value of incol is empty!");
  const DOQVector<double> F = readColumn(factor, n, tp, "The value of factorcol is empty!");
  // Rows are written as they are computed: a zero FACTOR under indicator 2
  // fails after the rows before it, and that row's OPENING, are written.
  DOQVector<double> openings, outsV, closings;
  openings.reserve(n);
  outsV.reserve(n);
  closings.reserve(n);
  const RowsKeptOnFailure keepOpenings(opening_, openings, KeptRows::Into);
  const RowsKeptOnFailure keepOuts(outs_, outsV, KeptRows::Into);
  const RowsKeptOnFailure keepClosings(closing_, closings, KeptRows::Into);
  for (uint32_t i = 0; i < n; ++i) {
    openings.push_back(opening);
    double outs;
    if (ind == 1) {
      outs = opening * F[i];
    } else if (ind == 2) {
      if (F[i] == 0) DOQ_RAISE(ERR_DOQ_COMM_DIVIDE_BY_ZERO, {ErrArg("ZERO_THRESHOLD", "")});
      outs = opening / F[i];
    } else {
      outs = opening * F[i] / 100;
    }
    const double closing = (opening + I[i]) - outs;
    outsV.push_back(outs);
    closings.push_back(closing);
    opening = closing;
  }
  writeColumn(opening_, openings);
  writeColumn(outs_, outsV);
  writeColumn(closing_, closings);
}

}  // namespace businessFunctions
