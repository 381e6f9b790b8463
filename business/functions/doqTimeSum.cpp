// TIMESUM: sums over moving windows of periods, plain or over monthly and
// yearly calendar data.
#include <algorithm>
#include <cmath>
#include <optional>

#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqPlanning.h"
#include "kernels/doqKernelCommon.h"

namespace businessFunctions {

namespace {

struct MethodRow {
  int direction = 0, method = 0, constant = 0;
};

// The METHODS rows, taken in turn by the rows with a positive window;
// direction 0 and method 0 once they run out.
struct Methods {
  DOQVector<double> dir, meth, cst;
  std::string dirName;
  size_t next = 0;

  // The row of a DATA row with a window of p periods (a whole number, as
  // long as it is given), when there is a window to sum: none unless p > 0,
  // and method 3 writes its constant into the result cell instead. A
  // direction other than 0 or 1 is refused.
  std::optional<MethodRow> windowOf(double p, double& cell) {
    if (!(p > 0)) return std::nullopt;
    const MethodRow r = take();
    if (r.method == 3) {
      cell = r.constant;
      return std::nullopt;
    }
    if (r.direction != 0 && r.direction != 1)
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                {ErrArg("COL", dirName), ErrArg("APPEND", "enumAType's value should be 0 or 1")});
    return r;
  }

private:
  MethodRow take() {
    MethodRow r;
    if (next < dir.size()) {
      r.direction = wholeOf(dir[next]);
      r.method = wholeOf(meth[next]);
      r.constant = wholeOf(cst[next]);
    }
    ++next;
    return r;
  }
};

}  // namespace

struct DOQTimeSum::Columns {
  const Col* data;
  const Col* numPeriods;
  const Col* direction;  // the three METHODS columns
  const Col* method;
  const Col* constant;
};

struct DOQTimeSum::Form {
  bool calendar = false;  // monthly rows followed by yearly rows
  bool byDays = false;    // calendar form: missing months by days, else in twelfths
};

struct DOQTimeSum::Inputs {
  Col* result = nullptr;      // RESULT's column, writable
  DOQVector<double> values;   // DATA, every row
  DOQVector<double> periods;  // NUMPERIODS: the window of each row (calendar: of each monthly row)
  DOQVector<double> days;     // calendar form: DAYS of every DATA row, zeros in twelfths
  Methods methods;
};

namespace {

// Where the rows of the calendar form lie.
struct CalendarLayout {
  long startMonth;    // calendar month of monthly row 0
  long monthRows;     // month startMonth of year 0 to December of year monthYears - 1
  long monthYears;    // calendar years the monthly rows reach into
  long historyYears;  // yearly rows before year 0
  long yearRows;
  long yearZeroRow() const { return monthRows + historyYears; }
  // The first year after the monthly rows, and how many years follow it.
  long firstLaterYearRow() const { return monthRows + historyYears + monthYears; }
  long laterYears() const { return std::max(0L, yearRows - historyYears - monthYears); }
};

// A window of the calendar form that reaches past the data: its sum so far,
// the days it covers (days variant), the months still missing and the
// outermost value with its days, which complete it by method.
// A window's lengths are doubles: a window may reach far beyond any column.
// `months` counts the months it holds of the data, which scale its sum by
// method 1.
struct OpenWindow {
  double sum = 0, covered = 0;
  double missing = 0;
  long months = 0;
  double outer = 0, outerDays = 1;
};

// The window sums of the calendar form. Each sum adds the rows in reading
// order, starting at the window's row and moving away from it.
class CalendarWindows {
public:
  CalendarWindows(const CalendarLayout& layout, const DOQVector<double>& values, const DOQVector<double>& days,
                  bool byDays)
      : m_layout(layout), m_y(values), m_days(days), m_byDays(byDays) {}

  // The result of monthly row i with a window of p periods (p > 0, whole).
  double sum(long i, double p, const MethodRow& m) const {
    const double target = m_days[i] * p;  // days the window should cover
    OpenWindow w;
    const std::optional<double> closed = m.direction == 0 ? backward(i, p, target, w) : forward(i, p, target, w);
    return closed ? *closed : complete(w, p, m.method, target);
  }

private:
  // A part of a year: `months` twelfths of it, or the days the window still
  // lacks.
  double partial(long row, double months, double target, double covered) const {
    return m_byDays ? (target - covered) * m_y[row] / m_days[row] : months * m_y[row] / 12.0;
  }

  void add(OpenWindow& w, long row) const {
    w.sum += m_y[row];
    w.covered += m_days[row];
  }

  void setOuter(OpenWindow& w, long row) const {
    w.outer = m_y[row];
    w.outerDays = m_days[row];
  }

  // Month i and the p - 1 months before it.
  std::optional<double> backward(long i, double p, double target, OpenWindow& w) const {
    const CalendarLayout& L = m_layout;
    if (p <= i + 1) {
      for (long k = i; k > i - static_cast<long>(p); --k) w.sum += m_y[k];
      return w.sum;
    }
    for (long k = i; k >= 0; --k) add(w, k);
    w.missing = p - static_cast<double>(i + 1);
    w.months = i + 1;
    if (L.startMonth > 1) {
      // Months 1 .. startMonth - 1 of year 0 come from year 0's value.
      const long row0 = L.yearZeroRow();
      if (w.missing < L.startMonth) return w.sum + partial(row0, w.missing, target, w.covered);
      if (m_byDays) {
        double later = 0;  // days of the monthly rows after row i in year 0
        for (long k = i + 1; k <= 12 - L.startMonth; ++k) later += m_days[k];
        w.sum += (m_days[row0] - later - w.covered) * m_y[row0] / m_days[row0];
        w.covered = m_days[row0] - later;
      } else {
        w.sum += (L.startMonth - 1) * m_y[row0] / 12.0;
      }
      w.missing -= static_cast<double>(L.startMonth - 1);
      w.months += L.startMonth - 1;
    }
    const long lastHistory = L.yearZeroRow() - 1;
    if (w.missing <= static_cast<double>(12 * L.historyYears)) {
      const long f = static_cast<long>(w.missing);
      const long whole = f / 12;
      for (long k = 0; k < whole; ++k) add(w, lastHistory - k);
      if (f % 12 != 0) w.sum += partial(lastHistory - whole, static_cast<double>(f % 12), target, w.covered);
      return w.sum;
    }
    for (long k = lastHistory; k >= L.monthRows; --k) add(w, k);
    w.missing -= static_cast<double>(12 * L.historyYears);
    w.months += 12 * L.historyYears;
    setOuter(w, L.historyYears > 0 ? L.monthRows : (L.startMonth > 1 ? L.yearZeroRow() : 0));
    return std::nullopt;
  }

  // Month i and the p - 1 months after it.
  std::optional<double> forward(long i, double p, double target, OpenWindow& w) const {
    const CalendarLayout& L = m_layout;
    if (p <= L.monthRows - i) {
      for (long k = i; k < i + static_cast<long>(p); ++k) w.sum += m_y[k];
      return w.sum;
    }
    for (long k = i; k < L.monthRows; ++k) add(w, k);
    const double rest = p - static_cast<double>(L.monthRows - i);
    const long first = L.firstLaterYearRow();
    if (rest <= static_cast<double>(12 * L.laterYears())) {
      const long o = static_cast<long>(rest);
      const long whole = o / 12;
      for (long k = 0; k < whole; ++k) add(w, first + k);
      if (o % 12 != 0) w.sum += partial(first + whole, static_cast<double>(o % 12), target, w.covered);
      return w.sum;
    }
    const long end = L.monthRows + L.yearRows;
    for (long k = first; k < end; ++k) add(w, k);
    w.missing = rest - static_cast<double>(12 * L.laterYears());
    w.months = L.monthRows - i + 12 * L.laterYears();
    setOuter(w, L.laterYears() > 0 ? end - 1 : L.monthRows - 1);
    return std::nullopt;
  }

  // Method 1 scales the sum up to the whole window, method 2 fills the
  // missing part with the outermost value, any other keeps the sum.
  double complete(const OpenWindow& w, double p, int method, double target) const {
    if (method == 1) return m_byDays ? (target / w.covered) * w.sum : w.sum * p / static_cast<double>(w.months);
    if (method == 2)
      return m_byDays ? (w.outer / w.outerDays) * (target - w.covered) + w.sum : (w.outer / 12) * w.missing + w.sum;
    return w.sum;
  }

  const CalendarLayout& m_layout;
  const DOQVector<double>& m_y;
  const DOQVector<double>& m_days;
  bool m_byDays;
};

// The plain form: every row's window is classified first (method 3 writes
// its constant at once), then the sums are formed in row order.
void plainSums(DOQTimeSum::Inputs& in, DOQVector<double>& r) {
  const DOQVector<double>& y = in.values;
  const long n = static_cast<long>(y.size());
  r.assign(n, 0.0);
  struct Window {
    long i;
    double p;  // whole periods; a window may reach far beyond the column
    MethodRow m;
    bool fits;
  };
  DOQVector<Window> windows;
  for (long i = 0; i < n; ++i) {
    double p = std::trunc(in.periods[i]);
    const std::optional<MethodRow> row = in.methods.windowOf(p, r[i]);
    if (!row) continue;
    const MethodRow& m = *row;
    bool fits = m.direction == 0 ? p <= i + 1 : p <= n - i;
    if (!fits && m.method != 1 && m.method != 2) {
      p = static_cast<double>(m.direction == 0 ? i + 1 : n - i);  // cut to the data
      fits = true;
    }
    windows.push_back({i, p, m, fits});
  }
  for (const Window& w : windows) {
    pollCancel();  // a window may reach over every row
    const long i = w.i;
    const bool back = w.m.direction == 0;
    const long a = w.fits ? static_cast<long>(w.p) : (back ? i + 1 : n - i);  // rows that exist
    double s = 0;
    for (long k = 0; k < a; ++k) s += y[back ? i - k : i + k];
    if (w.fits)
      r[i] = s;
    else if (w.m.method == 1)
      r[i] = w.p * s / static_cast<double>(a);
    else
      r[i] = (w.p - static_cast<double>(a)) * (back ? y[0] : y[n - 1]) + s;
  }
}

}  // namespace

namespace {
FunctionArea& timeSumArea() {
  static FunctionArea area(Topic::TRACE_DOQTIMESUM, "Information: DOQTimeSum::execute() begin", "TimeSumAllocator");
  return area;
}
}  // namespace

void DOQTimeSum::execute() {
  // The whole call works in the function's allocator.
  const CallMemory memory = openFunction(timeSumArea(), {{data, "[Id]"},
                                                         {numPeriods, "[Id]"},
                                                         {methods, "[Id][Id][Id]"},
                                                         {days, "[Id]"},
                                                         {config, "[Id]"},
                                                         {result, "[Id]"}});
  const Columns columns = verify();
  const Form form = code();
  {
    // the data and period values, the methods' three columns and the sums
    // (their list grows by doubling)
    const long double rows = static_cast<long double>(host::size(host::column(data, 0)));
    const long double periods = static_cast<long double>(host::size(host::column(numPeriods, 0)));
    const long double methodRows = static_cast<long double>(host::size(host::column(methods, 0)));
    requireMemory(memory, 8.0L * (3.0L * rows + periods + 3.0L * methodRows),
                  "the sums of " + std::to_string(host::size(host::column(data, 0))) + " rows");
  }
  Inputs inputs = read(columns, form);
  // A bad direction fails after the rows before it are formed: they are
  // written all the same.
  DOQVector<double> sums;
  const RowsKeptOnFailure keep(inputs.result, sums);
  compute(inputs, form, sums);
  writeColumn(inputs.result, sums);
}

DOQTimeSum::Columns DOQTimeSum::verify() const {
  if (host::columnCount(methods) != 3)
    DOQ_RAISE(ERR_DOQ_COMM_TABLE_COL_SIZE, {ErrArg("COL_NUM", static_cast<int>(host::columnCount(methods))),
                                            ErrArg("TAB", host::tableName(methods)), ErrArg("EXP_COL_SIZE", "3")});
  const Columns c{host::column(data, 0), host::column(numPeriods, 0), host::column(methods, 0),
                  host::column(methods, 1), host::column(methods, 2)};
  if (host::size(c.method) != host::size(c.direction) || host::size(c.constant) != host::size(c.direction))
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_3,
              {ErrArg("COL1", host::name(c.direction)), ErrArg("COL2", host::name(c.method)),
               ErrArg("COL3", host::name(c.constant))});
  return c;
}

DOQTimeSum::Form DOQTimeSum::code() {
  Form form;
  const Col* cfg = host::columnCount(config) > 0 ? host::column(config, 0) : nullptr;
  if (cfg == nullptr || host::size(cfg) == 0 || cellInt(cfg, 0) == 0) return form;
  if (host::size(cfg) != 6)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE, {ErrArg("SIZE", static_cast<int>(host::size(cfg))),
                                              ErrArg("COL", host::name(cfg)), ErrArg("APPEND", "It needs 6 rows")});
  form.calendar = true;
  startMonth = std::min(12, std::max(1, cellInt(cfg, 1)));
  const int years = std::max(1, cellInt(cfg, 2));
  firstYear = std::min(0, cellInt(cfg, 3));
  yearLength = std::max(1 - firstYear, cellInt(cfg, 4));
  form.byDays = cellInt(cfg, 5) != 0;
  monthLength = 12 * years - startMonth + 1;
  yearBase = monthLength;
  return form;
}

DOQTimeSum::Inputs DOQTimeSum::read(const Columns& c, const Form& form) const {
  const long n = host::size(c.data);
  if (n == 0)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", 0), ErrArg("COL", host::name(c.data)), ErrArg("APPEND", "It needs at least one row")});
  Inputs in;
  in.result = writableColumn(result, 0);
  const Topic tp = Topic::TRACE_DOQTIMESUM;
  in.methods.dirName = host::name(c.direction);
  const uint32_t K = host::size(c.direction);
  in.methods.dir = readColumn(c.direction, K, tp, "methodscol->getNative failed.");
  in.methods.meth = readColumn(c.method, K, tp, "methodscol->getNative failed.");
  in.methods.cst = readColumn(c.constant, K, tp, "methodscol->getNative failed.");
  const long np = host::size(c.numPeriods);
  if (!form.calendar) {
    if (np != n)
      DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_2,
                {ErrArg("COL1", host::name(c.data)), ErrArg("COL2", host::name(c.numPeriods))});
    in.values = readColumn(c.data, static_cast<uint32_t>(n), tp, "datacol->getNative failed.");
    in.periods = readColumn(c.numPeriods, static_cast<uint32_t>(n), tp, "numperiodscol->getNative failed.");
    return in;
  }
  // The monthly and yearly rows are read whatever the variant: the days
  // variant wants exactly those rows, twelfths at least those.
  if (form.byDays ? n != monthLength + yearLength : n < monthLength + yearLength)
    DOQ_RAISE(ERR_DOQ_TS_DATA_SIZE_NOT_MATCH);
  if (np < monthLength)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", static_cast<int>(np)), ErrArg("COL", host::name(c.numPeriods)),
               ErrArg("APPEND", "numPeriods_size < m_monthLen")});
  in.days.assign(n, 0.0);
  if (form.byDays) {
    const Col* dayc = host::column(days, 0);
    if (static_cast<long>(host::size(dayc)) != n)
      DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_2,
                {ErrArg("COL1", host::name(c.data)), ErrArg("COL2", host::name(dayc))});
    in.days = readColumn(dayc, static_cast<uint32_t>(n), tp, "dayscol->getNative failed.");
    for (double d : in.days)
      if (d < 1)
        DOQ_RAISE(
            ERR_DOQ_COMM_INVALID_COL_VALUE,
            {ErrArg("COL", host::name(dayc)), ErrArg("APPEND", "daysCol contains value less than or equal to zero")});
  }
  in.values = readColumn(c.data, static_cast<uint32_t>(n), tp, "datacol->getNative failed.");
  in.periods = readColumn(c.numPeriods, static_cast<uint32_t>(monthLength), tp, "numperiodscol->getNative failed.");
  return in;
}

void DOQTimeSum::compute(Inputs& inputs, const Form& form, DOQVector<double>& sums) const {
  if (form.calendar)
    execute_timeSum_2(inputs, form.byDays, sums);
  else
    plainSums(inputs, sums);
}

void DOQTimeSum::execute_timeSum_2(Inputs& in, bool byDays, DOQVector<double>& r) const {
  const long months = monthLength;
  const CalendarLayout layout{startMonth, months, (months + startMonth - 1) / 12, -firstYear, yearLength};
  const DOQVector<double>& y = in.values;
  const long n = static_cast<long>(y.size());
  r.assign(n, 0.0);
  const CalendarWindows windows(layout, y, in.days, byDays);
  for (long i = 0; i < months; ++i) {
    pollCancel();  // a window may reach over every row
    const double p = std::trunc(in.periods[i]);
    if (const std::optional<MethodRow> m = in.methods.windowOf(p, r[i])) r[i] = windows.sum(i, p, *m);
  }
  // Yearly totals of the monthly values by calendar year, from year 0 on.
  double total = 0;
  long year = layout.yearZeroRow();
  for (long j = 0; j < months && year < n; ++j) {
    total += y[j];
    if ((startMonth + j) % 12 == 0) {
      r[year++] = total;
      total = 0;
    }
  }
}

}  // namespace businessFunctions
