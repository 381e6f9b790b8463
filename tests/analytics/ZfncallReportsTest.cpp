// zfncall's report files: --jobs writes the call's job list (context, method,
// details, one row per job in the order added) and --allocators the
// allocator report (path, name, peak bytes, bytes at the end: the nodes the
// call made, then those made before it that it took memory from); run and batch
// put every call's rows in their own files, a line's own option holds for its
// call alone.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace zfncall_reports_test {

namespace {

const std::string kLib = ZFNKIB_LIBRARY_PATH;
const char* const kJobsHeader = "CONTEXT:VARCHAR,METHOD:VARCHAR,DETAILS:VARCHAR";
const char* const kAllocatorsHeader = "PATH:VARCHAR,NAME:VARCHAR,PEAK_BYTES:BIGINT,END_BYTES:BIGINT";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) v.push_back(line);
  return v;
}

// The rows of the allocator report whose NAME is `name`, as their PEAK_BYTES.
std::vector<unsigned long long> peaksOf(const std::vector<std::string>& report, const std::string& name) {
  std::vector<unsigned long long> peaks;
  for (const auto& row : report) {
    std::vector<std::string> f;
    std::string cell;
    std::istringstream in(row);
    while (std::getline(in, cell, ',')) f.push_back(cell);
    if (f.size() == 4 && f[1] == name) peaks.push_back(std::stoull(f[2]));
  }
  return peaks;
}

class ZfncallReports : public ::testing::Test {
protected:
  void SetUp() override {
    std::string rows = "ID,X\n";
    for (int i = 0; i < 3000; ++i) rows += std::to_string(i) + "," + std::to_string(i % 89) + ".5\n";
    data = runner.file("d.csv", rows);
    params = runner.file("p.csv",
                         "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nGROUP_NUMBER,3,,\nTHREAD_NUMBER,4,,\nINIT_TYPE,1,,\n");
  }
  std::string kmeansLine() const { return kLib + " KMEANS --in DATA=" + data + " --in PARAMETERS=" + params + " -q"; }
  std::vector<std::string> kmeans() const {
    return {"call", kLib, "KMEANS", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params, "-q"};
  }
  std::string path(const std::string& name) const { return runner.dir() + "/" + name; }

  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  std::string data, params;
};

}  // namespace

TEST_F(ZfncallReports, CallWritesItsJobListAndAllocatorReport) {
  auto args = kmeans();
  args.insert(args.end(), {"--jobs", path("jobs.csv"), "--allocators", path("alloc.csv")});
  zfntest::ZfncallResult r = runner.run(args);
  ASSERT_EQ(0, r.exit) << r.err;
  const auto jobs = lines(zfntest::slurp(path("jobs.csv")));
  ASSERT_GE(jobs.size(), 2u);
  EXPECT_EQ(kJobsHeader, jobs[0]);
  // a context and a method on every row, then the details
  for (size_t i = 1; i < jobs.size(); ++i) {
    const size_t comma = jobs[i].find(',');
    EXPECT_LT(0u, comma) << jobs[i];
    EXPECT_LT(comma + 1, jobs[i].find(',', comma + 1)) << jobs[i];
  }
  const auto report = lines(zfntest::slurp(path("alloc.csv")));
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(kAllocatorsHeader, report[0]);
  // the k-means run's own node, below the library allocator
  EXPECT_EQ(0u, report[1].rfind("GlobalAllocator/KIBAllocator/KIBKmeansAllocator,KIBKmeansAllocator,", 0)) << report[1];
  const auto peaks = peaksOf(report, "KIBKmeansAllocator");
  ASSERT_EQ(1u, peaks.size());
  EXPECT_GT(peaks[0], 3000u * sizeof(double));  // the run's copy of the data
  // then the nodes made before the call that it took memory from: the root
  // and the library allocator, made when the library was loaded
  for (const char* before : {"GlobalAllocator", "KIBAllocator"}) {
    const auto beforePeaks = peaksOf(report, before);
    ASSERT_EQ(1u, beforePeaks.size()) << before;
    EXPECT_GE(beforePeaks[0], peaks[0]) << before;
  }
  EXPECT_EQ("GlobalAllocator,GlobalAllocator,", report[report.size() - 2].substr(0, 32));

  // a report file is checked with the outputs before the call
  args = kmeans();
  args.insert(args.end(), {"--out", "RESULT=" + path("same.csv"), "--jobs", path("same.csv")});
  r = runner.run(args);
  EXPECT_EQ(2, r.exit);
  EXPECT_NE(std::string::npos, r.err.find("--jobs and --out RESULT name one file")) << r.err;
}

// The first k points start k-means (INIT_TYPE 1), so each call's rows are the same.
TEST_F(ZfncallReports, RunAndBatchGatherEveryCallsRows) {
  auto args = kmeans();
  args.insert(args.end(), {"--jobs", path("one-jobs.csv"), "--allocators", path("one-alloc.csv")});
  ASSERT_EQ(0, runner.run(args).exit);
  const auto oneJobs = lines(zfntest::slurp(path("one-jobs.csv")));
  const auto oneNodes = lines(zfntest::slurp(path("one-alloc.csv")));
  ASSERT_GT(oneJobs.size(), 1u);
  ASSERT_GT(oneNodes.size(), 1u);
  // header + the rows of `calls` calls
  auto repeated = [](const std::vector<std::string>& one, size_t calls) {
    std::vector<std::string> all{one[0]};
    for (size_t c = 0; c < calls; ++c) all.insert(all.end(), one.begin() + 1, one.end());
    return all;
  };

  // run: the run's files get the first and third calls; the second line's own file only its call
  const std::string calls = runner.file("calls.txt", kmeansLine() + "\n" + kmeansLine() + " --jobs " +
                                                         path("line-jobs.csv") + "\n" + kmeansLine() + "\n");
  zfntest::ZfncallResult r =
      runner.run({"run", calls, "--jobs", path("run-jobs.csv"), "--allocators", path("run-alloc.csv")});
  ASSERT_EQ(0, r.exit) << r.err;
  EXPECT_EQ(repeated(oneJobs, 2), lines(zfntest::slurp(path("run-jobs.csv"))));
  EXPECT_EQ(oneJobs, lines(zfntest::slurp(path("line-jobs.csv"))));
  // the first call of the run is a first call of its process; later ones add their own nodes
  const auto runNodes = lines(zfntest::slurp(path("run-alloc.csv")));
  ASSERT_GE(runNodes.size(), oneNodes.size());
  EXPECT_EQ(oneNodes,
            std::vector<std::string>(runNodes.begin(), runNodes.begin() + static_cast<long>(oneNodes.size())));
  EXPECT_EQ(1, std::count(runNodes.begin(), runNodes.end(), std::string(kAllocatorsHeader)));
  EXPECT_EQ(3u, peaksOf(runNodes, "GlobalAllocator").size());  // each of the three calls

  // batch: each call, in a process of its own, adds its rows in line order
  const std::string out = path("b.out");
  const std::string batch = runner.file(
      "batch.txt", out + " " + out + " " + kmeansLine() + "\n" + out + " " + out + " " + kmeansLine() + "\n");
  r = runner.run({"batch", batch, "--jobs", path("batch-jobs.csv"), "--allocators", path("batch-alloc.csv")});
  ASSERT_EQ(0, r.exit) << r.err;
  EXPECT_EQ("1 0\n2 0\n", r.out);
  EXPECT_EQ(repeated(oneJobs, 2), lines(zfntest::slurp(path("batch-jobs.csv"))));
  EXPECT_EQ(repeated(oneNodes, 2), lines(zfntest::slurp(path("batch-alloc.csv"))));
}

}  // namespace zfncall_reports_test

#endif
