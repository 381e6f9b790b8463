// The growth of every entry's cost with its rows: each entry of the given
// plug-ins is called with the robustness sweep's baseline tables (its
// catalogue signature's layouts, well-formed cells) at two sizes, through
// the host loader in this one process, and the exponent of the growth is
// printed: log(t_large / t_small) / log(large / small) (1 linear, 2 quadratic).
//
//   zfn_growth_bench --plugin LIB [--plugin LIB] [--entry NAME]... [--small 10000] [--large 100000]
//                    [--budget 3] [--runs 3] [--fixtures DIR]
//
// One line per entry: plug-in, entry, the outcome and median milliseconds at
// each size (ok: the call succeeded, error: refused with the library's error,
// n/a: not built), and the exponent (of accepted calls only). An entry whose
// small call takes more than --budget seconds gets its large call skipped
// and the exponent from a tenth of the small size instead (marked "~").
// Timing in this program only: what the benchmark prints is not a test.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "RobustnessCases.h"
#include "RobustnessPlan.h"
#include "RobustnessRunner.h"
#include "RobustnessTables.h"
#include "qtk/allocator.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/PlanningFixture.h"

using namespace robustness;

namespace {

struct Options {
  std::vector<std::string> plugins, entries;
  std::uint64_t small = 10000, large = 100000;
  double budget = 3.0;
  int runs = 3;
  std::string fixtures;
};

struct Timing {
  Verdict verdict = Verdict::Ok;
  double ms = 0;
  bool ran = false;
};

// The median of `runs` calls of the entry's baseline at `rows` rows (fresh
// inputs for every call; one call when it takes over a second).
Timing timeRows(Runner& runner, const EntryPlan& plan, std::uint64_t rows, int runs) {
  CaseOptions options;
  options.largeRows = {rows};
  CaseSpec spec;
  spec.kind = CaseKind::Rows;
  spec.rows = rows;
  spec.name = "rows/" + std::to_string(rows);
  std::vector<double> ms;
  Timing t;
  t.ran = true;
  for (int r = 0; r < std::max(1, runs); ++r) {
    TableCache cache;  // no tables shared between calls: the MASSIVE_ forms consume theirs
    PreparedCall call;
    call.caseName = spec.name;
    call.outputs = outputLayouts(plan);
    call.inputs = buildInputs(plan, spec, options, cache);
    const Outcome o = runner.run(plan, call);
    t.verdict = o.verdict;
    ms.push_back(o.seconds * 1000.0);
    if (o.verdict == Verdict::NotAvailable || o.seconds > 1.0) break;
  }
  std::sort(ms.begin(), ms.end());
  t.ms = ms[ms.size() / 2];
  return t;
}

const char* outcome(const Timing& t) {
  if (!t.ran) return "-";
  switch (t.verdict) {
    case Verdict::Ok:
      return "ok";
    case Verdict::LibraryError:
      return "error";
    case Verdict::NotAvailable:
      return "n/a";
    default:
      return "FAILED";
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int a = 1; a < argc; ++a) {
    const std::string k = argv[a];
    auto value = [&]() -> std::string {
      if (a + 1 >= argc) {
        std::cerr << "zfn_growth_bench: " << k << " needs a value\n";
        std::exit(2);
      }
      return argv[++a];
    };
    if (k == "--plugin")
      opt.plugins.push_back(value());
    else if (k == "--entry")
      opt.entries.push_back(value());
    else if (k == "--small")
      opt.small = std::strtoull(value().c_str(), nullptr, 10);
    else if (k == "--large")
      opt.large = std::strtoull(value().c_str(), nullptr, 10);
    else if (k == "--budget")
      opt.budget = std::atof(value().c_str());
    else if (k == "--runs")
      opt.runs = std::atoi(value().c_str());
    else if (k == "--fixtures")
      opt.fixtures = value();
    else {
      std::cerr << "usage: zfn_growth_bench --plugin LIB [--entry NAME]... [--small N] [--large N] [--budget S] "
                   "[--runs R] [--fixtures DIR]\n";
      return 2;
    }
  }
  if (opt.plugins.empty() || opt.small == 0 || opt.large <= opt.small) {
    std::cerr << "zfn_growth_bench: give --plugin, and --large above --small\n";
    return 2;
  }
  installCrashReport();
  qtk::allocator::global_allocator().set_limit(std::uint64_t(8192) << 20);
  if (!opt.fixtures.empty()) {
    const std::string model = opt.fixtures + "/models/dt_model.json";
    if (std::filesystem::exists(model)) loadSampleJsonModel(model);
  }
  zfnhost::test::setupPlanningFromEnvironment();
  std::printf("plugin\tentry\tsmall\tsmall_ms\tlarge\tlarge_ms\texponent\n");
  const double sizes = std::log(static_cast<double>(opt.large) / static_cast<double>(opt.small));
  for (const std::string& path : opt.plugins) {
    std::unique_ptr<zfnhost::Plugin> plugin = zfnhost::Plugin::load(path);
    RunnerOptions ro;
    ro.timeLimitSeconds = 3600;
    Runner runner(*plugin, ro);
    const std::string lib = std::filesystem::path(path).filename().string();
    for (const zfnhost::CatalogueEntry& e : plugin->catalogue()) {
      if (!opt.entries.empty() && std::find(opt.entries.begin(), opt.entries.end(), e.name) == opt.entries.end())
        continue;
      const EntryPlan plan = planEntry(e);
      setCurrentCase(e.name);
      const Timing s = timeRows(runner, plan, opt.small, opt.runs);
      Timing l;
      std::string exponent = "-";
      char text[64];
      if (s.verdict == Verdict::Ok && s.ms <= opt.budget * 1000.0) {
        l = timeRows(runner, plan, opt.large, opt.runs);
        if (l.verdict == Verdict::Ok && s.ms > 0) {
          std::snprintf(text, sizeof text, "%.2f", std::log(l.ms / s.ms) / sizes);
          exponent = text;
        }
      } else if (s.verdict == Verdict::Ok) {
        // too slow for the large size: the exponent from a tenth of the small one
        const std::uint64_t tenth = std::max<std::uint64_t>(1, opt.small / 10);
        const Timing t = timeRows(runner, plan, tenth, opt.runs);
        if (t.verdict == Verdict::Ok && t.ms > 0) {
          std::snprintf(text, sizeof text, "~%.2f",
                        std::log(s.ms / t.ms) / std::log(static_cast<double>(opt.small) / static_cast<double>(tenth)));
          exponent = text;
        }
      }
      std::printf("%s\t%s\t%s\t%.3f\t%s\t%.3f\t%s\n", lib.c_str(), e.name.c_str(), outcome(s), s.ms, outcome(l),
                  l.ran ? l.ms : 0.0, exponent.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
