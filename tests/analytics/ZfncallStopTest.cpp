// Stopping calls and refusing sizes, as a user of zfncall meets them: a call
// asking for 2^31 - 1 iterations ends with the cancel error soon after its
// --timeout and leaves no output file; a --timeout or a signal that comes
// while the outputs are written stops the call all the same; sizes taken from
// a parameter or from the data that cannot be held are refused before they
// are taken, with the memory error naming what asked for them.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace zfncall_stop_test {

namespace {

const std::string kLib = ZFNKIB_LIBRARY_PATH;

struct Timed {
  zfntest::ZfncallResult result;
  double seconds = 0;
};

Timed timedRun(const zfntest::ZfncallRunner& runner, const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  Timed t;
  t.result = runner.run(args);
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return t;
}

// Whether the child `pid` has ended, waiting up to `seconds` (it is left to be reaped).
bool endsWithin(pid_t pid, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    usleep(10000);
  }
  return false;
}

// The names in a folder that start with a dot and hold ".zfncall-" (an output's temporaries).
std::vector<std::string> temporariesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name).find(".zfncall-") != std::string::npos) out.emplace_back(e->d_name);
    closedir(d);
  }
  return out;
}

// A KMEANS call whose RESULT goes to a pipe (a FIFO the test holds) and whose CENTER_POINTS
// replaces a file: its write takes as long as the pipe's reader makes it.
std::vector<std::string> kmeansIntoPipe(const zfntest::ZfncallRunner& runner, int rows) {
  std::string data = "ID:INTEGER,X:DOUBLE\n";
  for (int i = 0; i < rows; ++i) data += std::to_string(i) + "," + std::to_string(i % 2 == 0 ? 0.5 : 9.5) + "\n";
  runner.file("points.csv", data);
  runner.file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nGROUP_NUMBER,2,,\nINIT_TYPE,1,,\n");
  runner.file("kept.csv", "old content\n");
  const std::string fifo = runner.dir() + "/assignments";
  unlink(fifo.c_str());
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  return {"call",
          kLib,
          "KMEANS",
          "--in",
          "DATA=points.csv",
          "--in",
          "PARAMETERS=p.csv",
          "--out",
          "CENTER_POINTS=kept.csv",
          "--out",
          "RESULT=assignments"};
}

}  // namespace

TEST(ZfncallStop, IterationsAtIntMaxEndByTheTimeoutWithTheCancelError) {
  zfntest::ZfncallRunner runner(ZFNCALL_PATH);
  const std::string data = runner.file(
      "docs.csv", "ID,TEXT\n1,apple banana apple cherry\n2,banana cherry date\n3,apple date egg fig\n4,fig egg\n");
  const std::string kept = runner.file("kept.csv", "old content\n");
  struct Case {
    const char* parameter;
  } cases[] = {{"ITERATION"}, {"BURNIN"}};
  // What loading the library and reading the tables take: the same call
  // with a few iterations.
  const std::string few = runner.file("few.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nTOPICS,2,,\nITERATION,2,,\n");
  const Timed start =
      timedRun(runner, {"call", kLib, "LDAESTIMATE", "--in", "DATA=" + data, "--in", "PARAMETERS=" + few});
  ASSERT_EQ(start.result.exit, 0) << start.result.err;
  for (const Case& c : cases) {
    const std::string params = runner.file("p.csv", std::string("NAME,INTARGS,DOUBLEARGS,STRINGARGS\nTOPICS,2,,\n") +
                                                        c.parameter + ",2147483647,,\nSEED,1,,\n");
    const Timed t = timedRun(runner, {"call", kLib, "LDAESTIMATE", "--in", "DATA=" + data, "--in",
                                      "PARAMETERS=" + params, "--out", "DICTIONARY=" + kept, "--out",
                                      "GENERAL_INFORMATION=" + runner.dir() + "/new.csv", "--timeout", "0.3"});
    EXPECT_EQ(t.result.exit, 1) << c.parameter << ": " << t.result.err;
    EXPECT_EQ(t.result.err,
              "zfncall: LDAESTIMATE failed: KIB error[73001065]:User canceled\n"
              "zfncall: LDAESTIMATE was stopped by the --timeout of 0.3 s\n")
        << c.parameter;
    EXPECT_LT(t.seconds, start.seconds + 0.3 + 1.0) << c.parameter;  // ended within a second of the cancel
    EXPECT_EQ(zfntest::slurp(kept), "old content\n");
    EXPECT_NE(access((runner.dir() + "/new.csv").c_str(), F_OK), 0);
  }
}

// The --timeout holds while the outputs are written: a call that returned long before it, whose
// pipe output has no reader, is stopped by it with exit code 1, its other output file as it was
// and no temporary left.
TEST(ZfncallStop, ATimeoutWhileTheOutputsAreWrittenStopsTheCall) {
  zfntest::ZfncallRunner runner(ZFNCALL_PATH);
  std::vector<std::string> args = kmeansIntoPipe(runner, 8);
  args.insert(args.end(), {"--timeout", "5"});
  const zfntest::ZfncallResult r = runner.run(args, {}, false, [](pid_t pid) {
    // (a zfncall that waits for the reader for ever is ended: the test fails, it does not hang)
    if (!endsWithin(pid, 60)) kill(pid, SIGKILL);
  });
  EXPECT_EQ(r.exit, 1) << r.err;
  // (a machine so busy that the call of 8 rows took the 5 s is stopped in the call instead)
  if (r.err.find("User canceled") == std::string::npos) {
    EXPECT_EQ(r.err,
              "zfncall: KMEANS was stopped by the --timeout of 5 s while its outputs were written; its output "
              "files are not written\n");
  } else {
    EXPECT_NE(r.err.find("zfncall: KMEANS was stopped by the --timeout of 5 s\n"), std::string::npos) << r.err;
  }
  EXPECT_EQ(zfntest::slurp(runner.dir() + "/kept.csv"), "old content\n");
  EXPECT_EQ(temporariesIn(runner.dir()), std::vector<std::string>{});
}

// SIGINT or SIGTERM while the outputs are written (a pipe's reader has taken the first part and
// reads no more) stops the call: exit code 1 and the words that say so, the output file as it
// was, no temporary left.
TEST(ZfncallStop, ASignalWhileTheOutputsAreWrittenStopsTheCall) {
  for (const int sig : {SIGINT, SIGTERM}) {
    const std::string name = sig == SIGINT ? "SIGINT" : "SIGTERM";
    zfntest::ZfncallRunner runner(ZFNCALL_PATH);
    // (far more than a pipe holds: the writer waits for its reader)
    const std::vector<std::string> args = kmeansIntoPipe(runner, 200000);
    const std::string fifo = runner.dir() + "/assignments";
    bool sent = false;
    const zfntest::ZfncallResult r = runner.run(args, {}, false, [&](pid_t pid) {
      const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      pollfd wanted{fd, POLLIN, 0};
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (fd >= 0 && std::chrono::steady_clock::now() < until && !endsWithin(pid, 0))
        if (poll(&wanted, 1, 50) > 0 && (wanted.revents & POLLIN)) {
          char first[16];
          (void)!read(fd, first, sizeof first);
          sent = kill(pid, sig) == 0;
          break;
        }
      if (!endsWithin(pid, 60)) kill(pid, SIGKILL);
      if (fd >= 0) close(fd);
    });
    ASSERT_TRUE(sent) << name << ": " << r.err;
    EXPECT_EQ(r.exit, 1) << name << ": " << r.err;
    EXPECT_NE(r.err.find("zfncall: KMEANS was stopped by " + name +
                         " while its outputs were written; its output files are not written (what standard "
                         "output, a device or a pipe took of them is cut short)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(zfntest::slurp(runner.dir() + "/kept.csv"), "old content\n") << name;
    EXPECT_EQ(temporariesIn(runner.dir()), std::vector<std::string>{}) << name;
  }
}

TEST(ZfncallStop, SizesThatCannotBeHeldAreRefusedBeforeTheyAreTaken) {
  zfntest::ZfncallRunner runner(ZFNCALL_PATH);
  const std::string data = runner.file(
      "r.csv", "ID:INTEGER,USER:INTEGER,ITEM:INTEGER,R:INTEGER\n1,1,10,4\n2,1,11,2\n3,2,10,5\n4,2,12,3\n5,3,11,1\n");
  const std::string users = runner.file("u.csv", "USER:INTEGER,AGE:INTEGER\n1,3\n2,5\n3,2\n");
  const std::string items = runner.file("i.csv", "ITEM:INTEGER,PRICE:INTEGER\n10,1\n11,3\n12,2\n");
  const std::string params = runner.file("p.csv",
                                         "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nHAS_ID,1,,\nSEED,1,,\n"
                                         "FACTOR_NUMBER,2147483647,,\n");
  for (const char* entry : {"FRMTRAIN", "FRMTRAIN_ANY"}) {
    const Timed t = timedRun(runner, {"call", kLib, entry, "--in", "DATA=" + data, "--in", "USER_INFO=" + users, "--in",
                                      "ITEM_INFO=" + items, "--in", "PARAMETERS=" + params, "--timeout", "5"});
    EXPECT_EQ(t.result.exit, 1) << entry << ": " << t.result.err;
    EXPECT_NE(t.result.err.find("Memory allocation failed:FACTOR_NUMBER 2147483647 over "), std::string::npos)
        << t.result.err;
    EXPECT_NE(t.result.err.find(" MiB are available"), std::string::npos) << t.result.err;
    EXPECT_LT(t.seconds, 2.0) << entry;
  }
  // 6 rows of 200,000 columns: the covariance matrix (and the result) of
  // 200,000 x 200,000 entries is refused with its size before it is taken
  std::string wide;
  for (int c = 0; c < 200000; ++c) wide += (c ? ",C" : "C") + std::to_string(c) + ":INTEGER";
  wide += "\n";
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 200000; ++c) wide += (c ? "," : "") + std::to_string((r * 7 + c) % 11);
    wide += "\n";
  }
  const std::string wideData = runner.file("wide.csv", wide);
  const zfntest::ZfncallResult mv =
      runner.run({"call", kLib, "MULTIVARSTAT_ANY", "--in", "DATA=" + wideData, "--out", "RESULT=/dev/null"});
  EXPECT_EQ(mv.exit, 1) << mv.err;
  EXPECT_NE(mv.err.find("Memory allocation failed:the covariance matrix of 200000 columns (200000 x 200000) over 6 "
                        "rows needs about 610369 MiB, "),
            std::string::npos)
      << mv.err;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their shadow memory needs more
  // 20,000 distinct labels make a matrix table of 400 million rows: under a
  // 2 GB address space it is refused with the size it needs.
  std::string labels = "ID:INTEGER,ACTUAL:VARCHAR,PREDICTED:VARCHAR\n";
  for (int i = 0; i < 20000; ++i)
    labels += std::to_string(i) + ",a" + std::to_string(i) + ",a" + std::to_string((i * 7) % 20000) + "\n";
  const std::string cm = runner.file("cm.csv", labels);
  zfntest::ZfncallRunner shell("/bin/sh");
  const zfntest::ZfncallResult r =
      shell.run({"-c", "ulimit -v 2000000; exec " + std::string(ZFNCALL_PATH) + " call " + kLib +
                           " CONFUSIONMATRIX_ANY --in DATA=" + cm + " --timeout 5"});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_NE(r.err.find("Memory allocation failed:the confusion matrix of 20000 classes (400000000 rows) needs about "),
            std::string::npos)
      << r.err;
  // FP growth at a support of one basket, under address spaces that end
  // at different stages of it, with one rule job and with the default
  // thread count: each time a memory error, never a bare allocation failure.
  // Where the call's memory steps meet the end first, the error names the
  // support; where the heap cannot give a rule job its rules, it is the rule
  // job's memory error. The calls run without a time limit: how long they
  // take to meet the end depends on how busy the machine is, not what they
  // end with.
  std::string baskets = "T:INTEGER,I:INTEGER\n";
  for (int b = 0; b < 3000; ++b)
    for (int k = 0; k < 8; ++k)
      baskets += std::to_string(b) + "," + std::to_string((b * 7 + k * 5 + (b / 40) * k) % 40) + "\n";
  const std::string fp = runner.file("fp.csv", baskets);
  for (const char* threads : {"1", "0"}) {
    const std::string fpParams = runner.file(
        "fpp.csv", std::string("NAME,INTARGS,DOUBLEARGS,STRINGARGS\nMIN_SUPPORT,,1e-6,\nMIN_CONFIDENCE,,0.01,\n") +
                       (threads == std::string("1") ? "THREAD_NUMBER,1,,\n" : ""));
    for (const char* kib : {"230000", "300000"}) {
      SCOPED_TRACE(std::string(kib) + " KiB, THREAD_NUMBER " + threads);
      const zfntest::ZfncallResult f =
          shell.run({"-c", std::string("ulimit -v ") + kib + "; exec " + std::string(ZFNCALL_PATH) + " call " + kLib +
                               " FPGROWTH_ANY --in DATA=" + fp + " --in PARAMETERS=" + fpParams});
      EXPECT_EQ(f.exit, 1) << f.err;
      EXPECT_EQ(f.err.find("bad_alloc"), std::string::npos) << f.err;
      EXPECT_EQ(f.err.find("User canceled"), std::string::npos) << f.err;
      const bool support = f.err.find("Memory allocation failed:MIN_SUPPORT 1e-06 (") != std::string::npos;
      const bool ruleJob =
          f.err.find("Memory allocation failed:In FP Growth when executing rule mining job.\n") != std::string::npos;
      EXPECT_TRUE(support || ruleJob) << f.err;
    }
  }
  // 5 * 10^7 random values take about 965 MiB (the drawn values, then the
  // result's ID and value columns): under a 1 GB address space they are
  // refused with that size before any is drawn, not after the draws when the
  // result cannot be written
  const std::string normal = runner.file("n.csv", "NAME,VALUE\nDISTRIBUTIONNAME,NORMAL\n");
  const std::string many =
      runner.file("m.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nNUM_RANDOM,50000000,,\nSEED,1,,\n");
  const zfntest::ZfncallResult draws =
      shell.run({"-c", "ulimit -v 1000000; exec " + std::string(ZFNCALL_PATH) + " call " + kLib +
                           " DISTRRANDOM_ANY --in DISTRIBUTION_PARAMETERS=" + normal + " --in PARAMETERS=" + many +
                           " --out RESULT=/dev/null --timeout 5"});
  EXPECT_EQ(draws.exit, 1) << draws.err;
  EXPECT_NE(draws.err.find("Memory allocation failed:50000000 random values needs about 965 MiB, "), std::string::npos)
      << draws.err;
#endif
}

// --memory-limit is the host's limit for the call: a size the call needs
// beyond it is refused, one within it runs; a size that is none is a usage
// error.
TEST(ZfncallStop, MemoryLimitIsTheHostsLimitForTheCall) {
  zfntest::ZfncallRunner runner(ZFNCALL_PATH);
  std::string rows = "ID:INTEGER,X:DOUBLE,Y:DOUBLE\n";
  for (int i = 0; i < 3000; ++i)
    rows += std::to_string(i) + "," + std::to_string(i % 17) + "," + std::to_string((i * 7) % 23) + "\n";
  const std::string data = runner.file("hc.csv", rows);
  const std::string small = runner.file("small.csv", "ID:INTEGER,X:DOUBLE,Y:DOUBLE\n1,0,0\n2,1,1\n3,9,9\n");
  const zfntest::ZfncallResult refused =
      runner.run({"call", kLib, "HCAGGLOMERATE_ANY", "--in", "DATA=" + data, "--memory-limit", "16M"});
  EXPECT_EQ(refused.exit, 1) << refused.err;
  EXPECT_NE(refused.err.find("Memory allocation failed:hierarchical clustering of 3000 rows needs about 34 MiB, "),
            std::string::npos)
      << refused.err;
  const zfntest::ZfncallResult ran =
      runner.run({"call", kLib, "HCAGGLOMERATE_ANY", "--in", "DATA=" + small, "--memory-limit", "2G"});
  EXPECT_EQ(ran.exit, 0) << ran.err;
  const zfntest::ZfncallResult bad =
      runner.run({"call", kLib, "HCAGGLOMERATE_ANY", "--in", "DATA=" + small, "--memory-limit", "12Q"});
  EXPECT_EQ(bad.exit, 2) << bad.err;
  EXPECT_NE(bad.err.find("a size is needed, not 12Q"), std::string::npos) << bad.err;
}

}  // namespace zfncall_stop_test

#endif
