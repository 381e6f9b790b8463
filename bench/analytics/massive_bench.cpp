// Per-group (MASSIVE_) entries over many groups: the time of each phase of
// MassProcessingBase (splitting, the groups' jobs, writing the results) at
// several job counts, in one process, the job counts alternating run by run:
//
//   analytics_massive_bench [--entries trend,whitenoise,triple,kmeans] [--groups 400] [--rows 2000]
//                           [--jobs 1,3,7] [--runs 5]
//
// A job count is passed as GROUP_THREAD_NUMBER; 0 leaves it out (the
// default count, max(2, min(cores / 2, groups / 4))). Fresh input and output
// tables for every call. Prints one line per entry and job count with the
// medians in milliseconds and the group phase's ratio to that of the first
// job count:
//   entry<TAB>jobs<TAB>split_ms<TAB>group_ms<TAB>merge_ms<TAB>total_ms<TAB>group_ratio
// and, first, the host's core hint, getSysNumsCore() and the load average.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <Execution/JobExecutor.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "ClusterAnalysis/Kmeans/MassiveKIBKmeansDriverPop.h"
#include "TimeSeries/Smooth/MassiveKIBExpSmoothingDriverPop.h"
#include "TimeSeries/TrendTest/MassiveKIBTrendTestDriverPop.h"
#include "TimeSeries/WhiteNoiseTest/MassiveKIBWhiteNoiseTestDriverPop.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Table = qtk::smartptr_handle<InternalTable>;

namespace {

// Shorthands for the type codes, held as plain int because empty() pairs each column name with an
// int.
constexpr int S = KoltTypes::TYPE_STRING, I = KoltTypes::TYPE_INT, D = KoltTypes::TYPE_DOUBLE;

// Returns a table with columns but no rows. Columns are added in list order, so a position in the
// list is the index later given to getColumn().
Table empty(const char* name, const std::vector<std::pair<const char*, int>>& cols) {
  Table t;
  t.adopt(InternalTable::create(name));
  for (auto [n, ty] : cols) t->addColumnNoAddRef(ColumnBase::create(n, KoltTypes::TypeDefinition(ty, 0)));
  return t;
}

// Column 3, M, holds the text that runDriver() prints when a driver leaves rows here.
Table errorTable() { return empty("ErrorMsgTBL", {{"G", S}, {"T", S}, {"E", I}, {"M", S}}); }

struct Param {
  const char* name;
  bool hasInt;
  int i;
  double d;
};

// Shared parameter rows ("KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID"), plus GROUP_THREAD_NUMBER when jobs > 0.
Table params(std::vector<Param> rows, int jobs) {
  // rows is a local copy, so the extra row never reaches the caller's list. With no rows and jobs
  // 0 the table stays empty.
  if (jobs > 0) rows.push_back({"GROUP_THREAD_NUMBER", true, jobs, 0});
  Table t = empty("PARAMETERS", {{"GROUP", S}, {"NAME", S}, {"I", I}, {"D", D}, {"S", S}});
  t->resize(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    t->getColumn(0)->set(r, std::string_view(ZFN_KIB::MASSIVE_PROCESSING_SPECIAL_GROUP_ID));
    t->getColumn(1)->set(r, std::string_view(rows[r].name));
    if (rows[r].hasInt) {
      t->getColumn(2)->set(r, static_cast<std::int32_t>(rows[r].i));
      t->getColumn(3)->setNull(r);
    } else {
      t->getColumn(2)->setNull(r);
      t->getColumn(3)->set(r, rows[r].d);
    }
    t->getColumn(4)->setNull(r);
  }
  return t;
}

// Pads the number to at least four digits: 7 gives G0007, 12345 gives G12345. The length test
// comes before the subtraction because 4 - size is unsigned and would wrap for longer numbers.
// Text order equals numeric order up to 9999 only, since G10000 sorts before G9999.
std::string groupName(std::uint64_t g) {
  std::string name = std::to_string(g);
  return "G" + std::string(name.size() < 4 ? 4 - name.size() : 0, '0') + name;
}

// Depends on g and t alone, so each call and job count works on identical data. The noise lies
// between -1 and 0.998. For g = 1, t = 1 the remainder is 648, the noise 0.296, and the result
// 41.01 * 0.8 + 0.296 = 33.104.
double seriesValue(std::uint64_t g, std::uint64_t t) {
  static const double season[4] = {1.2, 0.8, 1.1, 0.9};
  const double noise = static_cast<double>((g * 7919 + t * 104729) % 1000) / 500.0 - 1.0;
  return (40.0 + 0.01 * static_cast<double>(t) + static_cast<double>(g % 10)) * season[t % 4] + noise;
}

// Group column (text), time column 1..N, then `values` double columns.
Table seriesData(std::uint64_t groups, std::uint64_t rows, int values) {
  std::vector<std::pair<const char*, int>> cols = {{"G", S}, {"T", I}};
  // Four names limit values to 4; a further value column needs another name here.
  static const char* names[] = {"X1", "X2", "X3", "X4"};
  for (int v = 0; v < values; ++v) cols.push_back({names[v], D});
  Table t = empty("DATA", cols);
  // The rows of a group are contiguous: group g fills g * rows up to g * rows + rows - 1, and its
  // time restarts at 1. With 2000 rows, group 2 and i = 5 land in row 4005 with time 6.
  const std::uint64_t n = groups * rows;
  t->resize(n);
  std::vector<std::int32_t> time(n);
  std::vector<double> x(n);
  for (std::uint64_t g = 0; g < groups; ++g) {
    const std::string id = groupName(g);
    for (std::uint64_t i = 0; i < rows; ++i) {
      t->getColumn(0)->set(g * rows + i, std::string_view(id));
      time[g * rows + i] = static_cast<std::int32_t>(i + 1);
    }
  }
  t->getColumn(1)->setNative(0, n, time.data(), sizeof(std::int32_t));
  for (int v = 0; v < values; ++v) {
    // One buffer serves all value columns, and each pass overwrites all n entries. The first
    // column is the seasonal series; the later ones are sines whose frequency grows with v and
    // whose phase shifts with the group.
    for (std::uint64_t g = 0; g < groups; ++g)
      for (std::uint64_t i = 0; i < rows; ++i)
        x[g * rows + i] = v == 0 ? seriesValue(g, i) : std::sin(0.37 * static_cast<double>(i * (v + 1) + g));
    // The offset 2 skips the group and time columns.
    t->getColumn(2 + static_cast<std::size_t>(v))->setNative(0, n, x.data(), sizeof(double));
  }
  return t;
}

// One call of an entry's per-group driver; returns its phase times.
using Call = std::function<ZFN_KIB::MassProcessingBase::PhaseTimes(int jobs)>;

// The tables must come in the order the driver's constructor takes them, after the error table.
// They are raw pointers, so the caller's handles have to outlive this call. sub is declared before
// driver and is therefore destroyed after it.
template <class Driver, class... Tables>
ZFN_KIB::MassProcessingBase::PhaseTimes runDriver(InternalTable* errors, Tables*... tables) {
  ZFN_KIB::KIBSubAllocator sub("KIB_MASSIVE_BENCH");
  Driver driver(sub.get(), errors, tables...);
  driver.execute();
  // Error rows do not stop the benchmark: the count and first message go to stderr, which keeps
  // the result lines on stdout intact, and the times are still returned.
  if (errors->size64() != 0) {
    std::string msg;
    errors->getColumn(3)->get(0, msg);
    std::fprintf(stderr, "%llu error rows, first: %s\n", static_cast<unsigned long long>(errors->size64()),
                 msg.c_str());
  }
  return driver.lastPhaseTimes();
}

// The lambdas capture groups and rows by value, so they stay valid after this function returns.
// Each builds its tables before the driver exists, which keeps the data generation out of the
// driver's phase times.
std::map<std::string, Call> calls(std::uint64_t groups, std::uint64_t rows) {
  std::map<std::string, Call> c;
  c["trend"] = [=](int jobs) {
    Table data = seriesData(groups, rows, 1), p = params({}, jobs), err = errorTable();
    Table trend = empty("TREND", {{"G", S}, {"NAME", S}, {"VALUE", D}});
    Table detrended = empty("DETRENDED", {{"G", S}, {"T", I}, {"VALUE", D}});
    return runDriver<ZFN_KIB::MassiveKIBTrendTestDriverPop>(err.get(), data.get(), p.get(), trend.get(),
                                                            detrended.get());
  };
  c["whitenoise"] = [=](int jobs) {
    Table data = seriesData(groups, rows, 1), p = params({}, jobs), err = errorTable();
    Table result = empty("RESULT", {{"G", S}, {"NAME", S}, {"VALUE", D}});
    return runDriver<ZFN_KIB::MassiveKIBWhiteNoiseTestDriverPop>(err.get(), data.get(), p.get(), result.get());
  };
  c["triple"] = [=](int jobs) {
    Table data = seriesData(groups, rows, 1), err = errorTable();
    // CYCLE 4 matches the four seasonal factors in seriesValue(); change them together.
    Table p = params({{"ALPHA", false, 0, 0.4},
                      {"BETA", false, 0, 0.1},
                      {"GAMMA", false, 0, 0.3},
                      {"CYCLE", true, 4, 0},
                      {"SEASONAL", true, 0, 0},
                      {"FORECAST_NUM", true, 8, 0}},
                     jobs);
    Table result = empty("RESULT", {{"G", S}, {"T", I}, {"V", D}});
    Table stats = empty("STATS", {{"G", S}, {"NAME", S}, {"VALUE", D}});
    return runDriver<ZFN_KIB::MassiveKIBExpSmoothingDriverPop<ZFN_KIB::SmoothKind::Triple>>(
        err.get(), data.get(), p.get(), result.get(), stats.get());
  };
  // The 3 value columns must agree with X1 to X3 in the centres table below.
  c["kmeans"] = [=](int jobs) {
    Table data = seriesData(groups, rows, 3), err = errorTable();
    Table p = params({{"GROUP_NUMBER", true, 5, 0}, {"INIT_TYPE", true, 1, 0}, {"MAX_ITERATION", true, 50, 0}}, jobs);
    Table result = empty("RESULT", {{"G", S}, {"T", I}, {"CLUSTER", I}, {"DISTANCE", D}});
    Table centres = empty("CENTERS", {{"G", S}, {"CLUSTER", I}, {"X1", D}, {"X2", D}, {"X3", D}});
    return runDriver<ZFN_KIB::MassiveKIBKmeansDriverPop>(err.get(), data.get(), p.get(), result.get(), centres.get());
  };
  return c;
}

// Empty items are dropped, so "1,,3," gives 1 and 3. Blanks are kept: "trend, triple" yields "
// triple", which main() will not find among the entries.
std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

// Sorts its own copy, so the caller's samples keep their run order. {3, 1, 2} gives 2, {4, 1, 3,
// 2} gives 2.5, and an empty list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// If the file cannot be read the three strings stay empty and the result is just two spaces.
std::string loadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
  std::string entries = "trend,whitenoise,triple,kmeans", jobList = "1,3,7";
  std::uint64_t groups = 400, rows = 2000;
  int runs = 5;
  // Arguments are consumed as name and value pairs, hence the step of 2.
  for (int a = 1; a + 1 < argc; a += 2) {
    const std::string k = argv[a], v = argv[a + 1];
    if (k == "--entries")
      entries = v;
    else if (k == "--jobs")
      jobList = v;
    else if (k == "--groups")
      groups = std::strtoull(v.c_str(), nullptr, 10);
    else if (k == "--rows")
      rows = std::strtoull(v.c_str(), nullptr, 10);
    else if (k == "--runs")
      runs = std::atoi(v.c_str());
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  std::vector<int> jobs;
  for (const std::string& j : splitList(jobList)) jobs.push_back(std::atoi(j.c_str()));
  const auto all = calls(groups, rows);
  std::printf("# core hint %u, getSysNumsCore %d, load %s, %llu groups x %llu rows, %d runs\n",
              Execution::JobExecutor::getInstance().concurrencyHint(0), ZFN_KIB::getSysNumsCore(),
              loadAverage().c_str(), static_cast<unsigned long long>(groups), static_cast<unsigned long long>(rows),
              runs);
  std::printf("entry\tjobs\tsplit_ms\tgroup_ms\tmerge_ms\ttotal_ms\tgroup_ratio\n");
  // Entries run in the order given on the command line, not in the map's sorted order. An unknown
  // name is noticed only when its turn comes, after the earlier entries have printed their
  // results.
  for (const std::string& name : splitList(entries)) {
    const auto it = all.find(name);
    if (it == all.end()) {
      std::fprintf(stderr, "unknown entry %s\n", name.c_str());
      return 2;
    }
    // The times of this call are dropped, so first-use costs do not fall on the first job count
    // measured.
    it->second(jobs.front());  // warm-up
    std::vector<std::vector<ZFN_KIB::MassProcessingBase::PhaseTimes>> times(jobs.size());
    // The job counts form the inner loop: 1, 3, 7, 1, 3, 7 and so on. A slow drift in machine load
    // then touches all counts alike instead of distorting one of them.
    for (int r = 0; r < runs; ++r)
      for (std::size_t j = 0; j < jobs.size(); ++j) times[j].push_back(it->second(jobs[j]));
    double first = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      std::vector<double> split, group, merge, total;
      for (const auto& t : times[j]) {
        split.push_back(t.splitMs);
        group.push_back(t.groupMs);
        merge.push_back(t.mergeMs);
        // The total is formed per run before the median is taken, so total_ms need not equal the
        // sum of the three phase medians.
        total.push_back(t.splitMs + t.groupMs + t.mergeMs);
      }
      const double g = median(group);
      // The first job count is the baseline, so its own ratio prints as 1.000. Medians of 120 ms
      // and then 45 ms give 0.375; a baseline of zero prints 0.000 instead of dividing.
      if (j == 0) first = g;
      std::printf("%s\t%d\t%.1f\t%.1f\t%.1f\t%.1f\t%.3f\n", name.c_str(), jobs[j], median(split), g, median(merge),
                  median(total), first > 0 ? g / first : 0.0);
      std::fflush(stdout);
    }
  }
  return 0;
}
