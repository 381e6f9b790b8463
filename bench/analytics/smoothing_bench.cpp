// Smoothing entries at scale through the area object, one measured call per
// process after one warm-up call (smoothing.compare alternates these runs
// with smoothing_peer.py and takes medians):
//   analytics_smoothing_bench massive-triple G N T   MASSIVE_TRIPLESMOOTH, G groups of N values,
//                                                    given constants, GROUP_THREAD_NUMBER T
//   analytics_smoothing_bench accuracy N             ACCURACYMEASURES, the nine measures of N pairs
// Prints the milliseconds of the measured call. Data: the same formulas as
// smoothing_peer.py. Fresh input and output tables for every call.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "frame/KIBObj.h"
#include "services/kibDefines.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Table = qtk::smartptr_handle<InternalTable>;

namespace {

// Generates deterministic series and feeds them to one of two entries, chosen by the first
// argument. Each mode wraps its work in a run lambda that builds fresh data and result tables,
// times only the library call and returns the milliseconds. The lambda is called twice and only
// the second figure is printed. Stdout carries that figure, while stderr carries a computed value
// per call that can be compared with a peer's result.
const double kSeason[4] = {1.2, 0.8, 1.1, 0.9};

// A rising line times a four-step season, plus noise from -1 to 0.998. For g = 0, t = 0 the noise
// is -1 and the value 40 * 1.2 - 1 = 47; for g = 1, t = 1 it is 41.5 * 0.8 + 0.296 = 33.496.
double seriesValue(std::uint64_t g, std::uint64_t t) {
  const double noise = static_cast<double>((g * 7919 + t * 104729) % 1000) / 500.0 - 1.0;
  return (40.0 + 0.5 * static_cast<double>(t) + static_cast<double>(g % 10)) * kSeason[t % 4] + noise;
}
// Stays between 40 and 69.6, so the percentage measures never divide by an actual value near zero.
double actualValue(std::uint64_t i) { return 50.0 + 10.0 * std::sin(0.001 * static_cast<double>(i)) + (i % 97) * 0.1; }
// The error runs from -2 to 1.98 in steps of 0.02. Since 7919 shares no factor with 200, any 200
// consecutive pairs take each error once.
double forecastValue(std::uint64_t i) {
  return actualValue(i) + (static_cast<double>((i * 7919) % 200) - 100.0) / 50.0;
}

Table empty(const char* name, std::vector<std::pair<const char*, int>> cols) {
  Table t;
  t.adopt(InternalTable::create(name));
  for (auto [n, ty] : cols) t->addColumnNoAddRef(ColumnBase::create(n, KoltTypes::TypeDefinition(ty, 0)));
  return t;
}

// One parameter row. Zero is a real setting here (SEASONAL 0), so hasI and hasD tell whether i and
// d are written; for s a null pointer means that the cell is not set.
struct Param {
  const char* name;
  int i;
  double d;
  const char* s;
  bool hasI, hasD;
};

// Builds the parameter table in either layout; the grouped one has an extra leading GROUP column.
Table params(const std::vector<Param>& rows, bool grouped) {
  Table t = grouped ? empty("PARAMETERS", {{"GROUP", KoltTypes::TYPE_STRING},
                                           {"NAME", KoltTypes::TYPE_STRING},
                                           {"I", KoltTypes::TYPE_INT},
                                           {"D", KoltTypes::TYPE_DOUBLE},
                                           {"S", KoltTypes::TYPE_STRING}})
                    : empty("PARAMETERS", {{"NAME", KoltTypes::TYPE_STRING},
                                           {"I", KoltTypes::TYPE_INT},
                                           {"D", KoltTypes::TYPE_DOUBLE},
                                           {"S", KoltTypes::TYPE_STRING}});
  // Shifts the name and the three value columns by one when GROUP is present, so one loop serves
  // both layouts.
  const std::size_t o = grouped ? 1 : 0;
  t->resize(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Every row carries the same group ID, so the table keeps one row per parameter however many
    // data groups there are.
    if (grouped) t->getColumn(0)->set(r, std::string_view("KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID"));
    t->getColumn(o)->set(r, rows[r].name);
    if (rows[r].hasI) t->getColumn(o + 1)->set(r, static_cast<std::int32_t>(rows[r].i));
    if (rows[r].hasD) t->getColumn(o + 2)->set(r, rows[r].d);
    if (rows[r].s) t->getColumn(o + 3)->set(r, rows[r].s);
  }
  return t;
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "accuracy";
  CKIB kib;
  if (mode == "massive-triple") {
    const std::uint64_t groups = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000;
    const std::uint64_t per = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 500;
    const int threads = argc > 4 ? std::atoi(argv[4]) : 1;
    // Everything the call touches is created inside the lambda, so the warm-up leaves no used
    // table behind for the measured run.
    auto run = [&] {
      Table data =
          empty("DATA", {{"G", KoltTypes::TYPE_INT}, {"T", KoltTypes::TYPE_INT}, {"V", KoltTypes::TYPE_DOUBLE}});
      const std::uint64_t n = groups * per;
      std::vector<std::int32_t> g(n), t(n);
      std::vector<double> v(n);
      for (std::uint64_t k = 0; k < groups; ++k)
        for (std::uint64_t i = 0; i < per; ++i) {
          // Rows lie group after group, in time order within each. With per = 500, group 2 and i =
          // 3 give row 1003 with time 4, as the stored time starts at 1 while seriesValue counts
          // from 0.
          g[k * per + i] = static_cast<std::int32_t>(k);
          t[k * per + i] = static_cast<std::int32_t>(i + 1);
          v[k * per + i] = seriesValue(k, i);
        }
      data->getColumn(0)->setNative(0, n, g.data(), sizeof(std::int32_t));
      data->getColumn(1)->setNative(0, n, t.data(), sizeof(std::int32_t));
      data->getColumn(2)->setNative(0, n, v.data(), sizeof(double));
      // CYCLE 4 matches the length of kSeason. CYCLE and FORECAST_NUM also enter the row count
      // checked after the call, so change them together with it.
      Table p = params({{"ALPHA", 0, 0.4, nullptr, false, true},
                        {"BETA", 0, 0.1, nullptr, false, true},
                        {"GAMMA", 0, 0.3, nullptr, false, true},
                        {"CYCLE", 4, 0, nullptr, true, false},
                        {"SEASONAL", 0, 0, nullptr, true, false},
                        {"INITIAL_METHOD", 0, 0, nullptr, true, false},
                        {"FORECAST_NUM", 8, 0, nullptr, true, false},
                        {"GROUP_THREAD_NUMBER", threads, 0, nullptr, true, false}},
                       true);
      Table result =
          empty("RESULT", {{"G", KoltTypes::TYPE_INT}, {"T", KoltTypes::TYPE_INT}, {"V", KoltTypes::TYPE_DOUBLE}});
      Table stats = empty(
          "STATS", {{"G", KoltTypes::TYPE_INT}, {"NAME", KoltTypes::TYPE_STRING}, {"VALUE", KoltTypes::TYPE_DOUBLE}});
      Table errors = empty("ERR", {{"G", KoltTypes::TYPE_INT},
                                   {"T", KoltTypes::TYPE_STRING},
                                   {"E", KoltTypes::TYPE_INT},
                                   {"M", KoltTypes::TYPE_STRING}});
      // The clock starts once all five tables exist, leaving their construction out of the figure.
      const auto start = std::chrono::steady_clock::now();
      kib.MASSIVE_TRIPLESMOOTH(data, p, result, stats, errors);
      const double ms = since(start);
      // Each group should return its values less one cycle plus 8 forecasts: 500 - 4 + 8 = 504
      // rows, or 5040000 for 10000 groups. A mismatch is only reported, and the time is still
      // returned.
      if (result->size64() != groups * (per - 4 + 8) || errors->size64() != 0)
        std::fprintf(stderr, "unexpected result: %llu rows, %llu errors\n",
                     static_cast<unsigned long long>(result->size64()),
                     static_cast<unsigned long long>(errors->size64()));
      double last = 0;
      result->getColumn(2)->get(result->size64() - 1, last);
      std::fprintf(stderr, "last forecast %.12f\n", last);
      return ms;
    };
    run();
    // The measured run happens while the arguments are evaluated, so its stderr output comes
    // before this line is printed.
    std::printf("MASSIVE_TRIPLESMOOTH %llu groups x %llu, %d threads: %.2f ms\n",
                static_cast<unsigned long long>(groups), static_cast<unsigned long long>(per), threads, run());
  } else if (mode == "accuracy") {
    const std::uint64_t n = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000000;
    // The raw values are computed once for both runs; only the tables are rebuilt from them.
    std::vector<double> a(n), f(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      a[i] = actualValue(i);
      f[i] = forecastValue(i);
    }
    // Asks for several measures by repeating the same parameter name, with a different string in
    // each row.
    std::vector<Param> names;
    for (const char* m : {"ET", "MAD", "MAPE", "MASE", "MPE", "MSE", "RMSE", "SMAPE", "WMAPE"})
      names.push_back({"MEASURE_NAME", 0, 0, m, false, false});
    const Table p = params(names, false);
    auto run = [&] {
      Table data = empty("DATA", {{"A", KoltTypes::TYPE_DOUBLE}, {"F", KoltTypes::TYPE_DOUBLE}});
      data->getColumn(0)->setNative(0, n, a.data(), sizeof(double));
      data->getColumn(1)->setNative(0, n, f.data(), sizeof(double));
      Table result = empty("RESULT", {{"NAME", KoltTypes::TYPE_STRING}, {"VALUE", KoltTypes::TYPE_DOUBLE}});
      const auto start = std::chrono::steady_clock::now();
      kib.ACCURACYMEASURES(data, p, result);
      const double ms = since(start);
      double mse = 0;
      // Row 5 is the zero-based place of MSE in the list of names, so reordering that list changes
      // what is read. With n a multiple of 200 the expected value is 666700 / 200 / 2500 = 1.3334.
      result->getColumn(1)->get(5, mse);
      std::fprintf(stderr, "MSE %.12f\n", mse);
      return ms;
    };
    run();
    std::printf("ACCURACYMEASURES nine measures, %llu pairs: %.2f ms\n", static_cast<unsigned long long>(n), run());
  }
  return 0;
}
