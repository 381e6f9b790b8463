// planning_bench: medians of 7 alternating runs in one process.
//  1. TEST_INTEGER_COPY of 10^6 rows through the views (stand-in kernel: one
//     readFromCol and one appendToCol per row) against copying the column with
//     the host table's per-row typed get and set. Target: at most 2 x.
//  2. ECHO calls per second with 1 thread and with 8 threads on 8 connections
//     (each thread its own connection). Target: 8 threads at least 5 x.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "zfnhost/PlanningFixture.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/TableIO.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kRows = 1000000;
constexpr int kRuns = 7;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

KoltCommonObjects::InternalTable* integers(uint64_t rows) {
  auto* t = zfnhost::createTable("InputTable", {{"INTEGER_NUMBER", {zfnhost::kCodeInt, 0, 0}}});
  auto* c = t->getColumn(0);
  c->resize(rows);
  for (uint64_t r = 0; r < rows; ++r) c->set(r, static_cast<int32_t>(r * 7));
  return t;
}

// The host's own copy: a fresh column, per-row typed get and set.
double hostCopy(const KoltCommonObjects::InternalTable* in) {
  auto* out = zfnhost::createTable("OutputTable", {{"INTEGER_NUMBER", {zfnhost::kCodeInt, 0, 0}}});
  const auto t0 = Clock::now();
  const auto* src = in->getColumn(0);
  auto* dst = out->getColumn(0);
  dst->resize(src->size64());
  for (uint64_t r = 0; r < src->size64(); ++r) {
    int32_t v = 0;
    src->get(r, v);
    dst->set(r, v);
  }
  const auto t1 = Clock::now();
  zfnhost::releaseTable(out);
  return seconds(t0, t1);
}

double viewCopy(const zfnhost::Plugin& plugin, KoltCommonObjects::InternalTable* in) {
  zfnhost::CallArgs args;
  in->addReference();
  args.addTable(in);
  args.addTable(zfnhost::createTable("OutputTable", {{"INTEGER_NUMBER", {zfnhost::kCodeInt, 0, 0}}}));
  const auto t0 = Clock::now();
  const auto r = plugin.call("TEST_INTEGER_COPY", args);
  const auto t1 = Clock::now();
  if (!r.ok() || args.table(1)->size64() != in->size64()) std::fprintf(stderr, "copy failed: %s\n", r.message.c_str());
  return seconds(t0, t1);
}

// ECHO calls per second over `threads` threads for a fixed time.
double echoRate(const zfnhost::Plugin& plugin, int threads) {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> calls{0};
  std::vector<std::thread> pool;
  const auto t0 = Clock::now();
  for (int k = 0; k < threads; ++k)
    pool.emplace_back([&, k] {
      zfnhost::test::usePlanningConnection(900 + k, "APPSCHEMA", "APPUSER");
      const auto& e = *plugin.find("ECHO");
      while (!stop.load(std::memory_order_relaxed)) {
        zfnhost::CallArgs args;
        auto* in = zfnhost::createTable("InputTable", {{"CHAR100", {zfnhost::kCodeString, 0, 100}}});
        in->getColumn(0)->resize(4);
        for (uint64_t r = 0; r < 4; ++r) in->getColumn(0)->set(r, "text");
        args.addTable(in);
        args.addTable(zfnhost::createTable("OutputTable", {{"CHAR100", {zfnhost::kCodeString, 0, 100}}}));
        if (plugin.call(e.name, args).ok()) ++calls;
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stop = true;
  for (auto& t : pool) t.join();
  return static_cast<double>(calls.load()) / seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  const bool copyOnly = argc > 1 && std::string(argv[1]) == "copy";
  zfnhost::test::setKernelDirectory(ZFN_KERNEL_PATH);
  zfnhost::test::setPlanningOwnerSchemas({"PLANDATA"});
  zfnhost::test::grantPlanningOwner("APPUSER", "PLANDATA");
  zfnhost::test::usePlanningConnection(1, "APPSCHEMA", "APPUSER");
  auto plugin = zfnhost::Plugin::load(ZFNZAMOXI_LIBRARY_PATH);

  auto* in = integers(kRows);
  viewCopy(*plugin, in);  // loads the kernel once
  std::vector<double> host, view;
  for (int i = 0; i < kRuns; ++i) {
    host.push_back(hostCopy(in));
    view.push_back(viewCopy(*plugin, in));
  }
  zfnhost::releaseTable(in);
  std::printf("TEST_INTEGER_COPY 1e6 rows: views %.4f s, host get/set %.4f s, ratio %.2f (target <= 2)\n", median(view),
              median(host), median(view) / median(host));

  if (copyOnly) return 0;
  std::vector<double> one, eight;
  for (int i = 0; i < kRuns; ++i) {
    one.push_back(echoRate(*plugin, 1));
    eight.push_back(echoRate(*plugin, 8));
  }
  std::printf("ECHO calls/s: 1 thread %.0f, 8 threads on 8 connections %.0f, ratio %.2f (target >= 5)\n", median(one),
              median(eight), median(eight) / median(one));
  return 0;
}
