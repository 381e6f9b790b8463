// MOVINGAVERAGEANDSUM: trailing, centred and weighted moving averages.
#include <cmath>

#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqPlanning.h"

namespace businessFunctions {

namespace {
// Makes one row of the output empty once the rows holding it are written
// (by the function or, on a failure, by the rows kept); a row the output does
// not reach is left alone.
class CentreLeftEmpty {
public:
  CentreLeftEmpty(Col* c, const DOQVector<double>& rows, long row) noexcept : m_c(c), m_rows(rows), m_row(row) {}
  ~CentreLeftEmpty() {
    if (m_row >= 0 && static_cast<size_t>(m_row) < m_rows.size() && host::size(m_c) == m_rows.size())
      host::setNull(m_c, static_cast<uint32_t>(m_row));
  }
  CentreLeftEmpty(const CentreLeftEmpty&) = delete;
  CentreLeftEmpty& operator=(const CentreLeftEmpty&) = delete;

private:
  Col* m_c;
  const DOQVector<double>& m_rows;
  long m_row;
};
}  // namespace

void DOQMovingAverageAndSum::execute() {
  static FunctionArea area(Topic::TRACE_DOQMOVINGAVERAGEANDSUM,
                           "Information: TRACE_DOQMOVINGAVERAGEANDSUM::execute() begin",
                           "MovingAverageAndSumAllocator");
  const CallMemory memory = openFunction(area, {{original, "[Id]"},
                                                {averageStyle, "[Id]"},
                                                {averageMethod, "[Id]"},
                                                {prime, "[Id]"},
                                                {averagePeriods, "[Id]"},
                                                {weightings, "[Id]+"},
                                                {output, "[Id]"}});
  const Col* yc = host::column(original, 0);
  Col* out = writableColumn(output, 0);
  const long N = host::size(yc);
  if (N < 1)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE, {ErrArg("SIZE", static_cast<int>(N)), ErrArg("COL", host::name(yc)),
                                              ErrArg("APPEND", "The first parameter: original.")});
  auto bad = [](const Col* c, const char* append) {
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE, {ErrArg("COL", host::name(c)), ErrArg("APPEND", append)});
  };
  const Col* sc = host::column(averageStyle, 0);
  const Col* mc = host::column(averageMethod, 0);
  const Col* pc = host::column(prime, 0);
  const Col* wc = host::column(averagePeriods, 0);
  const int style = cellInt(sc, 0);
  if (style < 0 || style > 2) bad(sc, "style is not in (0,1,2).");
  const int method = cellInt(mc, 0);
  if (method < 0 || method > 4) bad(mc, "MovingAverageAndSum method is not in (0,1,2,3,4).");
  const double pr = cellDouble(pc, 0);
  if (!(pr > 0)) bad(pc, "MovingAverageAndSum prime should be positive.");
  const long w = cellInt(wc, 0);
  if (w < 1) bad(wc, "average periods should be positive.");
  DOQ_TRACE(TRACE_DOQMOVINGAVERAGEANDSUM, 3, "Information: DOQMovingAverageAndSum::execute_MovingAverageAndSum starts");
  enum Pair { LR, LP, LW, CT, CU, CW, WR, NONE } pair = NONE;
  if (style == 0 && method == 0) pair = LR;
  if (style == 0 && method == 1) pair = LP;
  if (style == 0 && method == 4) pair = LW;
  if (style == 1 && method == 2) pair = CT;
  if (style == 1 && method == 3) pair = CU;
  if (style == 1 && method == 4) pair = CW;
  if (style == 2 && method == 0) pair = WR;
  if (pair == NONE) {
    DOQ_TRACE(
        TRACE_DOQMOVINGAVERAGEANDSUM, 1,
        "Error: MovingAverageAndSum: style and method is not in {(L,R),(L,P),(C,T),(C,U),(W,R),(L,Weight),(C,W)}.");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  // Centred styles other than the shrinking one need a window with a centre:
  // with an even window they write no row.
  if ((pair == CU || pair == CW || pair == WR) && w % 2 == 0) return;
  const long K = static_cast<long>(host::columnCount(weightings));
  DOQVector<double> g(K);
  for (long k = 0; k < K; ++k) g[k] = cellInt(host::column(weightings, k), 0);
  auto fewWeights = [&](const std::string& expected) {
    DOQ_RAISE(ERR_DOQ_COMM_TABLE_COL_SIZE,
              {ErrArg("COL_NUM", static_cast<int>(K)), ErrArg("TAB", host::tableName(weightings)),
               ErrArg("EXP_COL_SIZE", expected)});
  };
  // (L,Weight) reads weights 0 to w - 2 and (W,R) weights 0 to w - 1.
  const long needed = pair == LW ? w - 1 : pair == WR ? w : 0;
  if (K < needed) fewWeights(">=" + std::to_string(needed));
  const long h = w / 2;
  // In the centred styles a row outside the middle is a start row before
  // N div 2 and an end row after it; the row at N div 2 of a series shorter
  // than the window is neither, and is left without a value.
  const bool centred = pair == CT || pair == CU || pair == CW || pair == WR;
  const long centre = N / 2;
  const bool centreUnwritten = centred && !(h <= centre && centre <= N - 1 - h);
  // (C,W) centres a window of the K weights on each row outside the middle,
  // the positions beyond the series each counted once with the first or the
  // last value, and divides by the weights used plus K div 2 less the row's
  // distance from its end of the series: the weight of the window's terms
  // only where K is odd and K div 2 reaches the farthest such row (h - 1 rows
  // from its end, or fewer on a series shorter than the window), else a sum
  // over a divisor that is not its weight (two weights and a window of seven
  // once gave a row above every value). Without such a row no weight is read.
  const long reach = std::min(h - 1, centre - 1);
  if (pair == CW && reach >= 0 && (K % 2 == 0 || K / 2 < reach)) fewWeights("odd, >=" + std::to_string(2 * reach + 1));
  const DOQVector<double> y =
      readColumn(yc, static_cast<uint32_t>(N), Topic::TRACE_DOQMOVINGAVERAGEANDSUM, "originalcol->getNative failed.");
  auto mean = [&](long a, long b) {
    double s = 0;
    for (long k = a; k <= b; ++k) s += y[k];
    return s / static_cast<double>(b - a + 1);
  };
  auto nonZero = [](double d) {
    if (d == 0 || !std::isfinite(d)) DOQ_RAISE(ERR_DOQ_COMM_DIVIDE_BY_ZERO, {ErrArg("ZERO_THRESHOLD", "0")});
    return d;
  };
  // Rows are written as they are computed: a row that fails (a negative sum
  // of the weights) leaves the rows before it.
  DOQVector<double> r;
  r.reserve(static_cast<size_t>(N));
  // Declared before the rows' guard, so that it runs after the rows kept on a
  // failure are written too.
  const CentreLeftEmpty empty(out, r, centreUnwritten ? centre : -1);
  const RowsKeptOnFailure keep(out, r);
  for (long i = 0; i < N; ++i) {
    pollCancel();  // a window may reach over every row
    double val = 0;
    const bool middle = h <= i && i <= N - 1 - h;
    const bool start = !middle && i < centre;
    if (centreUnwritten && i == centre) {
      r.push_back(0);  // its place only: the row is made empty once written
      continue;
    }
    switch (pair) {
      case LR:
      case LP: {
        if (i >= w - 1) {
          val = mean(i - w + 1, i);
        } else {
          double s = 0;
          for (long k = 0; k <= i; ++k) s += y[k];
          s += (w - 1 - i) * (pair == LR ? y[0] : pr);
          val = s / w;
        }
        break;
      }
      case LW: {
        if (i >= w - 1) {
          val = mean(i - w + 1, i);
        } else {
          double S = y[i], G = 0;
          for (long j = 0; j <= w - 2 - i; ++j) {
            S += g[j] * y[j];
            G += g[j];
          }
          if (G < 0) {
            DOQ_TRACE(TRACE_DOQMOVINGAVERAGEANDSUM, 1, "Error: MovingAverageAndSum::can't be divided by zero.");
            DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
          }
          val = S / (G + 1);
        }
        break;
      }
      case CT:
        if (middle)
          val = w % 2 == 1 ? mean(i - h, i + h) : (mean(i - h, i + h - 1) + mean(i - h + 1, i + h)) / 2;
        else if (start)
          val = mean(0, 2 * i);
        else
          val = mean(2 * i - N + 1, N - 1);
        break;
      case CU: {
        if (middle) {
          val = mean(i - h, i + h);
          break;
        }
        double left = 0, right = 0;
        if (start) {
          left = (h - 1 - i) * y[0];
          for (long k = 0; k < i; ++k) left += y[k];
          left = (left + y[i] / 2) / (h - 0.5);
          right = y[i] / 2;
          for (long k = i + 1; k <= i + h && k < N; ++k) right += y[k];
          right /= (h + 0.5);
        } else {
          left = y[i] / 2;
          for (long k = std::max(0L, i - h); k < i; ++k) left += y[k];
          left /= (h + 0.5);
          right = y[i] / 2;
          for (long k = i + 1; k < N; ++k) right += y[k];
          right = (right + (h - 1 - (N - 1 - i)) * y[N - 1]) / (h - 0.5);
        }
        val = (left + right) / 2;
        break;
      }
      case CW: {
        if (middle) {
          val = mean(i - h, i + h);
          break;
        }
        const long m = K / 2;
        double S = 0, G = 0;
        for (long j = 0; j < K; ++j) {
          const long p = start ? i + m - j : i - m + j;
          if (start && p < 0) {
            S += y[0];
          } else if (!start && p >= N) {
            S += y[N - 1];
          } else {
            const long q = std::min(std::max(p, 0L), N - 1);
            S += g[K - 1 - j] * y[q];
            G += g[K - 1 - j];
          }
        }
        val = S / nonZero(start ? G + m - i : G + m + i - (N - 1));
        break;
      }
      case WR: {
        double S = 0, G = 0;
        for (long j = 0; j < w; ++j) {
          const long p = std::min(std::max(i - h + j, 0L), N - 1);
          S += g[j] * y[p];
          G += g[j];
        }
        val = S / nonZero(G);
        break;
      }
      case NONE:
        break;
    }
    r.push_back(roundDouble(val));
  }
  writeColumn(out, r);
}

}  // namespace businessFunctions
