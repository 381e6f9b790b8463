// TIMESUM: sums over moving windows of periods, plain or over monthly and
// yearly calendar data.
#include <algorithm>

#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqPlanning.h"

namespace businessFunctions {

namespace {

struct MethodRow {
  int direction = 0, method = 0, constant = 0;
};

struct Methods {
  std::vector<double> dir, meth, cst;
  std::string dirName;
  size_t next = 0;
  MethodRow take() {
    MethodRow r;
    if (next < dir.size()) {
      r.direction = static_cast<int>(dir[next]);
      r.method = static_cast<int>(meth[next]);
      r.constant = static_cast<int>(cst[next]);
    }
    ++next;
    return r;
  }
  void checkDirection(const MethodRow& r) const {
    if (r.direction != 0 && r.direction != 1)
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                {ErrArg("COL", dirName), ErrArg("APPEND", "enumAType's value should be 0 or 1")});
  }
};

}  // namespace

void DOQTimeSum::execute() {
  static FunctionArea area(Topic::TRACE_DOQTIMESUM, "Information: DOQTimeSum::execute() begin", "TimeSumAllocator");
  openFunction(area, {{data, "[Id]"}, {numPeriods, "[Id]"}, {methods, "[Id][Id][Id]"}, {days, "[Id]"}, {config, "[Id]"},
                      {result, "[Id]"}});
  const Tab* mt = methods;
  if (host::columnCount(mt) != 3)
    DOQ_RAISE(ERR_DOQ_COMM_TABLE_COL_SIZE, {ErrArg("COL_NUM", static_cast<int>(host::columnCount(mt))),
                                            ErrArg("TAB", host::tableName(mt)), ErrArg("EXP_COL_SIZE", "3")});
  const Col *m0c = host::column(mt, 0), *m1c = host::column(mt, 1), *m2c = host::column(mt, 2);
  if (host::size(m1c) != host::size(m0c) || host::size(m2c) != host::size(m0c))
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_3,
              {ErrArg("COL1", host::name(m0c)), ErrArg("COL2", host::name(m1c)), ErrArg("COL3", host::name(m2c))});
  const Col* cfg = host::columnCount(config) > 0 ? host::column(config, 0) : nullptr;
  bool calendar = false, byDays = false;
  if (cfg != nullptr && host::size(cfg) > 0 && cellInt(cfg, 0) != 0) {
    if (host::size(cfg) != 6)
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
                {ErrArg("SIZE", static_cast<int>(host::size(cfg))), ErrArg("COL", host::name(cfg))});
    calendar = true;
    startMonth = std::min(12, std::max(1, cellInt(cfg, 1)));
    const int Y = std::max(1, cellInt(cfg, 2));
    firstYear = std::min(0, cellInt(cfg, 3));
    yearLength = std::max(1 - firstYear, cellInt(cfg, 4));
    byDays = cellInt(cfg, 5) != 0;
    monthLength = 12 * Y - startMonth + 1;
    yearBase = monthLength;
  }
  const Col* dc = host::column(data, 0);
  const Col* np = host::column(numPeriods, 0);
  const long n = host::size(dc);
  if (n == 0) DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE, {ErrArg("SIZE", 0), ErrArg("COL", host::name(dc))});
  Col* out = writableColumn(result, 0);
  const Topic tp = Topic::TRACE_DOQTIMESUM;
  Methods M;
  M.dirName = host::name(m0c);
  const uint32_t K = host::size(m0c);
  M.dir = readColumn(m0c, K, tp, "methodscol->getNative failed.");
  M.meth = readColumn(m1c, K, tp, "methodscol->getNative failed.");
  M.cst = readColumn(m2c, K, tp, "methodscol->getNative failed.");
  std::vector<double> r(n, 0.0);
  if (!calendar) {
    if (static_cast<long>(host::size(np)) != n)
      DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_2, {ErrArg("COL1", host::name(dc)), ErrArg("COL2", host::name(np))});
    const std::vector<double> y = readColumn(dc, static_cast<uint32_t>(n), tp, "datacol->getNative failed.");
    const std::vector<double> P = readColumn(np, static_cast<uint32_t>(n), tp, "numperiodscol->getNative failed.");
    struct Job {
      long i, p;
      MethodRow m;
      bool fits;
    };
    std::vector<Job> jobs;
    for (long i = 0; i < n; ++i) {
      long p = static_cast<long>(P[i]);
      if (p <= 0) continue;
      const MethodRow m = M.take();
      if (m.method == 3) {
        r[i] = m.constant;
        continue;
      }
      M.checkDirection(m);
      bool fits = m.direction == 0 ? p <= i + 1 : i + p <= n;
      if (!fits && m.method != 1 && m.method != 2) {
        p = m.direction == 0 ? i + 1 : n - i;
        fits = true;
      }
      jobs.push_back({i, p, m, fits});
    }
    for (const Job& j : jobs) {
      const long i = j.i;
      const bool back = j.m.direction == 0;
      const long a = j.fits ? j.p : (back ? i + 1 : n - i);
      double s = 0;
      for (long k = 0; k < a; ++k) s += y[back ? i - k : i + k];
      if (j.fits)
        r[i] = s;
      else if (j.m.method == 1)
        r[i] = static_cast<double>(j.p) * s / static_cast<double>(a);
      else
        r[i] = static_cast<double>(j.p - a) * (back ? y[0] : y[n - 1]) + s;
    }
    writeColumn(out, r);
    return;
  }
  const long ML = monthLength, YL = yearLength, H = -firstYear, Y = (ML + startMonth - 1) / 12;
  const long m0 = startMonth;
  // The monthly and yearly rows are read whatever the variant.
  if (n != ML + YL) DOQ_RAISE(ERR_DOQ_TS_DATA_SIZE_NOT_MATCH);
  if (static_cast<long>(host::size(np)) < ML)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE, {ErrArg("SIZE", static_cast<int>(host::size(np))),
                                              ErrArg("COL", host::name(np)), ErrArg("APPEND", "numPeriods_size < m_monthLen")});
  std::vector<double> D(n, 0.0);
  if (byDays) {
    const Col* dayc = host::column(days, 0);
    if (static_cast<long>(host::size(dayc)) != n)
      DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_2, {ErrArg("COL1", host::name(dc)), ErrArg("COL2", host::name(dayc))});
    D = readColumn(dayc, static_cast<uint32_t>(n), tp, "dayscol->getNative failed.");
    for (double d : D)
      if (d < 1)
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE, {ErrArg("COL", host::name(dayc)),
                                                   ErrArg("APPEND", "daysCol contains value less than or equal to zero")});
  }
  const std::vector<double> y = readColumn(dc, static_cast<uint32_t>(n), tp, "datacol->getNative failed.");
  const std::vector<double> P = readColumn(np, static_cast<uint32_t>(ML), tp, "numperiodscol->getNative failed.");
  const long e = ML + H + Y;
  const long LY = std::max(0L, YL - H - Y);
  for (long i = 0; i < ML; ++i) {
    const long p = static_cast<long>(P[i]);
    if (p <= 0) continue;
    const MethodRow m = M.take();
    if (m.method == 3) {
      r[i] = m.constant;
      continue;
    }
    M.checkDirection(m);
    const double T = D[i] * p;
    double U = 0, s = 0, VL = 0, DL = 1;
    long f = 0;
    // Adds one partial year of r months (twelfths) or of the days left.
    auto partial = [&](long row, long months) {
      return byDays ? (T - U) * y[row] / D[row] : months * y[row] / 12.0;
    };
    bool done = false;
    if (m.direction == 0) {
      if (p <= i + 1) {
        for (long k = i; k > i - p; --k) s += y[k];
        r[i] = s;
        continue;
      }
      for (long k = i; k >= 0; --k) {
        s += y[k];
        U += D[k];
      }
      f = p - i - 1;
      if (m0 > 1) {
        const long row0 = ML + H;
        if (f < m0) {
          r[i] = s + (byDays ? (T - U) * y[row0] / D[row0] : y[row0] * f / 12.0);
          continue;
        }
        if (byDays) {
          double R = 0;
          for (long k = i + 1; k <= 12 - m0; ++k) R += D[k];
          s += (D[row0] - R - U) * y[row0] / D[row0];
          U = D[row0] - R;
        } else {
          s += (m0 - 1) * y[row0] / 12.0;
        }
        f -= m0 - 1;
      }
      if (f <= 12 * H) {
        const long w = f / 12;
        for (long k = 0; k < w; ++k) {
          s += y[ML + H - 1 - k];
          U += D[ML + H - 1 - k];
        }
        if (f % 12 != 0) s += partial(ML + H - 1 - w, f % 12);
        r[i] = s;
        done = true;
      } else {
        for (long k = ML + H - 1; k >= ML; --k) {
          s += y[k];
          U += D[k];
        }
        f -= 12 * H;
        const long row = H > 0 ? ML : (m0 > 1 ? ML + H : 0);
        VL = y[row];
        DL = D[row];
      }
    } else {
      if (p <= ML - i) {
        for (long k = i; k < i + p; ++k) s += y[k];
        r[i] = s;
        continue;
      }
      for (long k = i; k < ML; ++k) {
        s += y[k];
        U += D[k];
      }
      const long o = p - (ML - i);
      if (o <= 12 * LY) {
        const long w = o / 12;
        for (long k = 0; k < w; ++k) {
          s += y[e + k];
          U += D[e + k];
        }
        if (o % 12 != 0) s += partial(e + w, o % 12);
        r[i] = s;
        done = true;
      } else {
        for (long k = e; k < ML + YL; ++k) {
          s += y[k];
          U += D[k];
        }
        f = o - 12 * LY;
        const long row = LY > 0 ? ML + YL - 1 : ML - 1;
        VL = y[row];
        DL = D[row];
      }
    }
    if (done) continue;
    if (m.method == 1)
      r[i] = byDays ? (T / U) * s : s * p / static_cast<double>(p - f);
    else if (m.method == 2)
      r[i] = byDays ? (VL / DL) * (T - U) + s : (VL / 12) * f + s;
    else
      r[i] = s;
  }
  // Yearly totals of the monthly values, from year 0 on.
  double total = 0;
  long yr = ML + H;
  for (long j = 0; j < ML && yr < n; ++j) {
    total += y[j];
    if ((m0 + j) % 12 == 0) {
      r[yr++] = total;
      total = 0;
    }
  }
  writeColumn(out, r);
}

}  // namespace businessFunctions
