// A call's output files are replaced all together or not at all: a write
// that fails (a file-size limit) or a signal while the outputs are written
// leaves every existing output as it was and no temporary behind; the
// temporaries of a killed run are removed by the next run writing that
// output; two options naming one file and a --timeout that is no number
// are refused.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../support/ZfncallRun.h"

namespace zfncall_outputs_test {

namespace {

const std::string kLib = ZFNKIB_LIBRARY_PATH;

// The names in `dir` that start with a dot, but the runner's own files.
std::vector<std::string> hiddenFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 2 && n[0] == '.' && n != ".stdout" && n != ".stderr" && n != ".stdin") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

class ZfncallOutputs : public ::testing::Test {
protected:
  void SetUp() override {
    std::string rows = "ID,X\n";
    for (int i = 0; i < 2000; ++i) rows += std::to_string(i) + "," + std::to_string(i % 97) + ".25\n";
    data = runner.file("d.csv", rows);
    params = runner.file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nGROUP_NUMBER,3,,\n");
    result = runner.file("result.csv", "old result\n");
    centers = runner.file("centers.csv", "old centers\n");
  }
  std::vector<std::string> kmeans(const std::string& resultFile, const std::string& centersFile) const {
    return {"call",
            kLib,
            "KMEANS",
            "--in",
            "DATA=" + data,
            "--in",
            "PARAMETERS=" + params,
            "--out",
            "RESULT=" + resultFile,
            "--out",
            "CENTER_POINTS=" + centersFile};
  }
  void expectOldOutputs() const {
    EXPECT_EQ(zfntest::slurp(result), "old result\n");
    EXPECT_EQ(zfntest::slurp(centers), "old centers\n");
    EXPECT_TRUE(hiddenFiles(runner.dir()).empty()) << hiddenFiles(runner.dir()).front();
  }

  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  std::string data, params, result, centers;
};

}  // namespace

TEST_F(ZfncallOutputs, AFailedWriteLeavesEveryOutputAsItWas) {
  // RESULT (2000 rows) exceeds a 4 KiB file-size limit; CENTER_POINTS, written first, does not.
  zfntest::ZfncallRunner shell("/bin/bash");
  std::string command = "ulimit -f 4; exec '" + std::string(ZFNCALL_PATH) + "'";
  for (const auto& a : kmeans(result, centers)) command += " '" + a + "'";
  const zfntest::ZfncallResult r = shell.run({"-c", command});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_EQ(r.err, "zfncall: cannot write " + result + " (File too large)\n");
  expectOldOutputs();
}

// A signal while the outputs are written: every output as it was and the
// call stopped (exit code 1, the line that says so), or (when the signal
// came while they were being moved into place, which it waits for) every
// output whole and zfncall ended by the signal; never a mix, never a
// temporary left.
TEST_F(ZfncallOutputs, ASignalWhileWritingLeavesEveryOutputAsItWasOrEveryOneWhole) {
  constexpr int kRows = 200000;
  std::string rows = "ID,X\n";
  for (int i = 0; i < kRows; ++i) rows += std::to_string(i) + "," + std::to_string(i % 997) + ".5\n";
  data = runner.file("d.csv", rows);
  int old = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    runner.file("result.csv", "old result\n");
    runner.file("centers.csv", "old centers\n");
    // SIGTERM as soon as a temporary of an output appears (the call itself has ended by then).
    bool seen = false;
    const zfntest::ZfncallResult r = runner.run(kmeans(result, centers), "", false, [&](pid_t pid) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!(seen = !hiddenFiles(runner.dir()).empty()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      kill(pid, SIGTERM);
    });
    EXPECT_TRUE(hiddenFiles(runner.dir()).empty()) << hiddenFiles(runner.dir()).front();
    const std::string res = zfntest::slurp(result), cen = zfntest::slurp(centers);
    // On a loaded machine the watcher may not run while the outputs are
    // written: the call ends by itself, and its outputs are all whole.
    if (!seen && r.exit == 0) {
      EXPECT_EQ(std::count(res.begin(), res.end(), '\n'), kRows + 1) << "RESULT not whole";
      EXPECT_NE(cen, "old centers\n");
      continue;
    }
    if (res == "old result\n") {
      EXPECT_EQ(cen, "old centers\n");
      EXPECT_EQ(r.exit, 1) << r.err;
      EXPECT_NE(r.err.find("zfncall: KMEANS was stopped by SIGTERM while its outputs were written; its output "
                           "files are not written\n"),
                std::string::npos)
          << r.err;
      ++old;
      continue;
    }
    EXPECT_EQ(r.exit, 128 + SIGTERM) << r.err;
    EXPECT_EQ(std::count(res.begin(), res.end(), '\n'), kRows + 1) << "RESULT not whole";
    EXPECT_NE(cen, "old centers\n");
    EXPECT_EQ(cen.back(), '\n');
  }
  // On a machine that is not loaded the signal comes while the temporaries are written.
  RecordProperty("attempts_with_the_old_outputs", old);
}

TEST_F(ZfncallOutputs, LeftoversOfAKilledRunAreRemovedAndOutputsReplacedTogether) {
  // A temporary of a process that no longer runs, and one of a process that does (this test).
  const std::string dead = runner.file(".result.csv.zfncall-2147483646-1", "partial");
  const std::string alive = runner.file(".result.csv.zfncall-" + std::to_string(getpid()) + "-1", "partial");
  const zfntest::ZfncallResult r = runner.run(kmeans(result, centers));
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(zfntest::slurp(result).rfind("ID:INTEGER,", 0), 0u) << zfntest::slurp(result);
  EXPECT_NE(zfntest::slurp(centers), "old centers\n");
  EXPECT_NE(access(dead.c_str(), F_OK), 0);
  EXPECT_EQ(access(alive.c_str(), F_OK), 0);
}

// Devices and pipes are written in place, not replaced by a new file; a
// link whose target does not exist yet is written through; a failed write
// to standard output exits 1 and leaves the file outputs as they were.
TEST_F(ZfncallOutputs, SpecialFilesAreWrittenInPlace) {
  zfntest::ZfncallRunner shell("/bin/bash");
  const auto command = [&](const std::string& resultFile, const std::string& centersFile, const std::string& tail) {
    std::string c = "exec '" + std::string(ZFNCALL_PATH) + "'";
    for (const auto& a : kmeans(resultFile, centersFile)) c += " '" + a + "'";
    return c + tail;
  };
  // standard output appended to a file: what it held stays
  const std::string log = runner.file("log.txt", "before\n");
  zfntest::ZfncallResult r = shell.run({"-c", command("/dev/stdout", centers, " >> '" + log + "'")});
  ASSERT_EQ(r.exit, 0) << r.err;
  std::string got = zfntest::slurp(log);
  EXPECT_EQ(got.rfind("before\nID:INTEGER,", 0), 0u) << got;
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 2000 + 2);
  // a named pipe keeps being a pipe, and its reader gets the table
  const std::string fifo = runner.dir() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string fromPipe = runner.dir() + "/from-pipe.csv";
  r = shell.run({"-c", "cat '" + fifo + "' > '" + fromPipe + "' & " + command(fifo, centers, "")});
  ASSERT_EQ(r.exit, 0) << r.err;
  got.clear();
  for (int i = 0; i < 200 && std::count(got.begin(), got.end(), '\n') < 2001; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = zfntest::slurp(fromPipe);
  }
  EXPECT_EQ(got.rfind("ID:INTEGER,", 0), 0u) << got;
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  unlink(fifo.c_str());
  // a dangling link: the table goes where it points, the link stays
  const std::string link = runner.dir() + "/link.csv", target = runner.dir() + "/target.csv";
  ASSERT_EQ(symlink("target.csv", link.c_str()), 0);
  r = shell.run({"-c", command(link, centers, "")});
  ASSERT_EQ(r.exit, 0) << r.err;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(zfntest::slurp(target).rfind("ID:INTEGER,", 0), 0u);
  unlink(link.c_str());
  unlink(target.c_str());
  // standard output that cannot be written
  runner.file("centers.csv", "old centers\n");
  r = shell.run({"-c", command("-", centers, " > /dev/full")});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << r.err;
  EXPECT_EQ(zfntest::slurp(centers), "old centers\n");
}

TEST_F(ZfncallOutputs, RefusedOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {kmeans(result, runner.dir() + "/./result.csv"), "name one file"},
      {{"call", kLib, "KMEANS", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params, "--timeout", "nan"},
       "--timeout: a number of seconds is needed, not nan"},
      {{"call", kLib, "KMEANS", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params, "--timeout", "inf"},
       "--timeout: a number of seconds is needed, not inf"},
  };
  for (const Case& c : cases) {
    const zfntest::ZfncallResult r = runner.run(c.args);
    EXPECT_EQ(r.exit, 2) << c.err << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  expectOldOutputs();
}

}  // namespace zfncall_outputs_test

#endif
