// Time-series entries at scale through the area object, one measured call per
// process after one warm-up call (timeseries.compare alternates these runs
// with the Python peers and takes medians):
//   analytics_timeseries_bench acf            CORRELATIONFUNCTION, 10^6 values, MAX_LAG 1000
//   analytics_timeseries_bench trend          TRENDTEST (Mann-Kendall), 10^6 values
//   analytics_timeseries_bench massive-trend T MASSIVE_TRENDTEST, 10^4 groups of 100 values,
//                                              GROUP_THREAD_NUMBER T
//   analytics_timeseries_bench group-trend T   the per-group part alone: the trend driver over
//                                              the same 10^4 prepared group tables in T host jobs
// Prints the milliseconds of the measured call. Series: the same formulas as
// timeseries_peer.py.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <Execution/JobExecutor.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "frame/KIBObj.h"
#include "TimeSeries/TrendTest/KIBTrendTestDriverPop.h"
#include "services/kibDefines.h"
#include "services/kibJobs.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Table = qtk::smartptr_handle<InternalTable>;

namespace {

// Runs one of four trend or correlation cases, chosen by the first argument, on series computed
// from a fixed formula. Three modes call the area object; the fourth drives the trend test itself
// from host jobs that claim groups through a shared counter. Where a case can repeat on the same
// tables, a helper does the warm-up and the timing; the massive case takes its own time because it
// needs new tables per call. The massive and the per-group case use the same values, so their
// times can be set against each other.
double value(std::uint64_t t) { return std::sin(0.001 * t) + 0.5 * std::sin(0.37 * t) + 1e-6 * t; }

ColumnBase* column(const char* name, int type) { return ColumnBase::create(name, KoltTypes::TypeDefinition(type, 0)); }

// Builds an ID column counting from 0 and the value column, both filled in bulk from host vectors.
Table seriesTable(std::uint64_t n) {
  Table t;
  t.adopt(InternalTable::create("DATA"));
  std::vector<std::int32_t> ids(n);
  std::vector<double> v(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    ids[i] = static_cast<std::int32_t>(i);
    v[i] = value(i);
  }
  ColumnBase* id = column("ID", KoltTypes::TYPE_INT);
  id->setNative(0, n, ids.data(), sizeof(std::int32_t));
  ColumnBase* x = column("X", KoltTypes::TYPE_DOUBLE);
  x->setNative(0, n, v.data(), sizeof(double));
  t->addColumnNoAddRef(id);
  t->addColumnNoAddRef(x);
  return t;
}

// Takes integer parameters only: the D and S columns exist to complete the layout but are never
// set. An empty list gives a table without rows.
Table params(const std::vector<std::pair<std::string, int>>& ints, bool grouped = false) {
  Table t;
  t.adopt(InternalTable::create("PARAMETERS"));
  if (grouped) t->addColumnNoAddRef(column("GROUP", KoltTypes::TYPE_STRING));
  for (auto [n, ty] : {std::pair{"NAME", KoltTypes::TYPE_STRING}, std::pair{"I", KoltTypes::TYPE_INT},
                       std::pair{"D", KoltTypes::TYPE_DOUBLE}, std::pair{"S", KoltTypes::TYPE_STRING}})
    t->addColumnNoAddRef(column(n, ty));
  // With GROUP in column 0, the name and integer columns move up by one.
  const std::size_t o = grouped ? 1 : 0;
  for (std::size_t r = 0; r < ints.size(); ++r) {
    if (grouped) t->getColumn(0)->set(r, std::string_view("KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID"));
    t->getColumn(o)->set(r, ints[r].first);
    t->getColumn(o + 1)->set(r, static_cast<std::int32_t>(ints[r].second));
  }
  return t;
}

Table empty(const char* name, std::vector<std::pair<const char*, int>> cols) {
  Table t;
  t.adopt(InternalTable::create(name));
  for (auto [n, ty] : cols) t->addColumnNoAddRef(column(n, ty));
  return t;
}

// Calls f twice and times the second call, so f must be repeatable on whatever it captured. Output
// tables read afterwards have been through both calls.
template <class F>
double timed(F&& f) {
  f();  // warm-up
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One host job: trend tests of the groups claimed from a shared counter.
class GroupTrendJob : public Execution::JobNode {
public:
  // Keeps references, not copies, so the three vectors, the parameter table and the counter must
  // outlive the job.
  GroupTrendJob(qtk::allocator& a, std::vector<Table>& data, std::vector<Table>& stats, std::vector<Table>& detrended,
                const Table& params, std::atomic<std::size_t>& next)
      : Execution::JobNode(a, 0),
        m_data(data),
        m_stats(stats),
        m_detrended(detrended),
        m_params(params),
        m_next(next) {}
  void run(Execution::Context&, Execution::JobObject&) override {
    // The atomic increment returns the old value, so each index goes to exactly one job, and a job
    // that finishes early simply takes the next group. Each job stops on its first index past the
    // end: 4 jobs over 10000 groups leave the counter at 10004.
    for (std::size_t g = m_next++; g < m_data.size(); g = m_next++) {
      // Group g has its own data, statistics and detrended tables; the parameter table is the one
      // shared by all drivers.
      ZFN_KIB::KIBTrendTestDriverPop driver(m_data[g].get(), m_params.get(), m_stats[g].get(), m_detrended[g].get());
      driver.execute();
    }
  }

private:
  // The three vectors are parallel: index g means the same group in each, and the size of m_data
  // bounds the loop, so the others must be at least as long.
  std::vector<Table>& m_data;
  std::vector<Table>& m_stats;
  std::vector<Table>& m_detrended;
  const Table& m_params;
  std::atomic<std::size_t>& m_next;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "acf";
  CKIB kib;
  double ms = 0;
  if (mode == "acf") {
    // A maximum lag of 1000 must stay in step with the row read for the printed check value.
    const Table data = seriesTable(1000000), p = params({{"MAX_LAG", 1000}, {"CALCULATE_PACF", 0}});
    Table result = empty("RESULT", {{"LAG", KoltTypes::TYPE_INT},
                                    {"CV", KoltTypes::TYPE_DOUBLE},
                                    {"CF", KoltTypes::TYPE_DOUBLE},
                                    {"PACF", KoltTypes::TYPE_DOUBLE}});
    ms = timed([&] { kib.CORRELATIONFUNCTION(data, p, result); });
    std::printf(
        "CORRELATIONFUNCTION n=10^6 MAX_LAG=1000 (acf[1000]=%.12f): %.2f ms\n",
        [&] {
          // Reads the third column at row 1000 as the value for lag 1000, which takes row r to
          // hold lag r, starting at lag 0. The lambda runs as a printf argument, after the timing
          // has ended.
          double v = 0;
          result->getColumn(2)->get(1000, v);
          return v;
        }(),
        ms);
  } else if (mode == "trend") {
    const Table data = seriesTable(1000000), p = params({});
    Table stats = empty("STATS", {{"NAME", KoltTypes::TYPE_STRING}, {"VALUE", KoltTypes::TYPE_DOUBLE}});
    Table detrended = empty("DETRENDED", {{"ID", KoltTypes::TYPE_INT}, {"VALUE", KoltTypes::TYPE_DOUBLE}});
    // Both calls receive the same output tables, and the statistic printed below is read after the
    // second one.
    ms = timed([&] { kib.TRENDTEST(data, p, stats, detrended); });
    double s = 0;
    stats->getColumn(1)->get(1, s);
    std::printf("TRENDTEST Mann-Kendall n=10^6 (S=%.0f): %.2f ms\n", s, ms);
  } else if (mode == "massive-trend") {
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    const std::uint64_t groups = 10000, per = 100;
    auto makeData = [&] {
      Table t =
          empty("data", {{"G", KoltTypes::TYPE_STRING}, {"ID", KoltTypes::TYPE_INT}, {"X", KoltTypes::TYPE_DOUBLE}});
      t->resize(groups * per);
      char name[32];
      for (std::uint64_t g = 0; g < groups; ++g)
        for (std::uint64_t i = 0; i < per; ++i) {
          // Groups lie one after another: with per = 100, group 3 and position 5 give row 305.
          const std::uint64_t r = g * per + i;
          // The longest name is G plus 20 digits and the terminator, 22 bytes, which fits the
          // buffer.
          std::snprintf(name, sizeof name, "G%llu", static_cast<unsigned long long>(g));
          t->getColumn(0)->set(r, name);
          t->getColumn(1)->set(r, static_cast<std::int32_t>(i));
          // The series runs on across groups because value takes the overall row, so groups see
          // different stretches. On top comes a slope of 0.01 * (g % 7): none for group 0 or 7,
          // and 0.06 per step for group 6, which adds 5.94 by its last value.
          t->getColumn(2)->set(r, value(r) + 0.01 * (g % 7) * i);
        }
      return t;
    };
    auto run = [&] {
      Table data = makeData(), p = params({{"GROUP_THREAD_NUMBER", threads}}, true);
      Table trend =
          empty("trend",
                {{"G", KoltTypes::TYPE_STRING}, {"NAME", KoltTypes::TYPE_STRING}, {"VALUE", KoltTypes::TYPE_DOUBLE}});
      Table detrended = empty(
          "detrended", {{"G", KoltTypes::TYPE_STRING}, {"ID", KoltTypes::TYPE_INT}, {"VALUE", KoltTypes::TYPE_DOUBLE}});
      Table errors = empty("ErrorMsgTBL", {{"G", KoltTypes::TYPE_STRING},
                                           {"T", KoltTypes::TYPE_STRING},
                                           {"E", KoltTypes::TYPE_INT},
                                           {"M", KoltTypes::TYPE_STRING}});
      // Timed here and not through the helper, since building a million rows cell by cell would
      // otherwise count as part of the call.
      const auto start = std::chrono::steady_clock::now();
      kib.MASSIVE_TRENDTEST(data, p, trend, detrended, errors);
      const double elapsed =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // Three statistic rows are expected per group, 30000 in all, and no error rows. A mismatch
      // is reported but does not stop the run.
      if (trend->size64() != 3 * groups || errors->size64() != 0)
        std::printf("unexpected result: %llu rows, %llu errors\n", static_cast<unsigned long long>(trend->size64()),
                    static_cast<unsigned long long>(errors->size64()));
      return elapsed;
    };
    run();  // warm-up (the inputs are emptied by each call: fresh tables per run)
    ms = run();
    std::printf("MASSIVE_TRENDTEST 10^4 groups x 100, %d threads: %.2f ms\n", threads, ms);
  } else if (mode == "group-trend") {
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    const std::uint64_t groups = 10000, per = 100;
    std::vector<Table> data(groups), stats(groups), detrended(groups);
    for (std::uint64_t g = 0; g < groups; ++g) {
      data[g] = seriesTable(per);
      // seriesTable gives each group the same first 100 values; this replaces them with those of
      // the massive-trend case, so both modes test the same numbers.
      for (std::uint64_t i = 0; i < per; ++i) data[g]->getColumn(1)->set(i, value(g * per + i) + 0.01 * (g % 7) * i);
    }
    const Table p = params({});
    for (std::uint64_t g = 0; g < groups; ++g) {  // every run overwrites them
      stats[g] = empty("STATS", {{"NAME", KoltTypes::TYPE_STRING}, {"VALUE", KoltTypes::TYPE_DOUBLE}});
      detrended[g] = empty("D", {{"ID", KoltTypes::TYPE_INT}, {"VALUE", KoltTypes::TYPE_DOUBLE}});
    }
    auto run = [&] {
      // The counter must start at 0 in each run: if it were kept from the warm-up, the measured
      // jobs would find no group left and time nothing.
      std::atomic<std::size_t> next{0};
      // Creates one job per thread, all on the same vectors and counter. The counter is local to
      // this lambda, so the jobs must be finished before it returns.
      ZFN_KIB::kibRunNamedJobs("TimeSeriesBench", static_cast<std::size_t>(threads), [&](std::size_t) {
        return qtk::refcounted_handle<GroupTrendJob>(
            qtk::create_refcounted<GroupTrendJob>(ZFN_KIB::getGlobalKIBAllocator(), data, stats, detrended, p, next));
      });
    };
    ms = timed(run);
    std::printf("trend driver over 10^4 groups x 100 in %d jobs: %.2f ms\n", threads, ms);
  } else {
    // An unknown mode prints the choices to stderr and exits with 2, so a mistyped name is not
    // taken for a result.
    std::fprintf(stderr, "modes: acf | trend | massive-trend THREADS | group-trend THREADS\n");
    return 2;
  }
  return 0;
}
