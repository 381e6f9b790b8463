// LP files across tools: z3rk-solve on the example models (expected results
// from scipy's milp, data/lp_examples_expected.tsv), glpsol and cbc reading
// the same files (rows, columns, non-zeros, integers, optimal objective),
// files written by glpsol --wlp and by cbc solved by z3rk-solve, and the NL
// form read by an independent Python reader and solved with scipy's milp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LongRootLp.h"
#include "SessionTestScope.h"
#include "WideNumbersCases.h"
#include "vorpex/vorpex_io.h"

namespace lp_tools_test {

namespace {

struct Expected {
  std::string file, status;
  double objective;
  int rows, columns, nonzeros, integers;
};

std::vector<Expected> expectedResults() {
  std::vector<Expected> all;
  std::ifstream in(std::string(ZFN_ENGINE_TEST_DATA) + "/lp_examples_expected.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    Expected e;
    std::string value;
    ss >> e.file >> e.status >> value >> e.rows >> e.columns >> e.nonzeros >> e.integers;
    e.objective = std::strtod(value.c_str(), nullptr);
    all.push_back(e);
  }
  return all;
}

struct ToolRun {
  int exitCode;
  std::string out;
};

ToolRun run(const std::string& command) {
  ToolRun r{-1, {}};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

double numberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// cbc's optimal objective: "Objective value:" after a MIP, "Optimal - objective value" after an LP.
double cbcObjective(const std::string& out) {
  const double mip = numberAfter(out, "Objective value:");
  return std::isnan(mip) ? numberAfter(out, "Optimal - objective value") : mip;
}

std::string example(const std::string& file) { return std::string(ZFN_ENGINE_EXAMPLES) + "/lp/" + file; }
const std::string kSolve = ZFN_Z3RK_SOLVE;

void expectNear(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::fabs(want))) << what;
}

struct ToolsFixture : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("lp-tools-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;  // a folder a test made unwritable
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(dir);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

// max sum c_j x_j subject to 300 rows of 60 random terms each, 0 <= x_j <= 40:
// many seconds of pivots for the simplex back end.
// Whole numbers in [from, to], drawn by a fixed linear congruential generator.
struct Draws {
  unsigned long long state;
  int operator()(int from, int to) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return from + static_cast<int>((state >> 33) % static_cast<unsigned long long>(to - from + 1));
  }
};

void writeLongLp(const std::string& file) {
  Draws next{7};
  std::ofstream lp(file);
  lp << "Maximize\n obj:";
  for (int j = 0; j < 400; ++j) lp << " + " << next(1, 20) << " x" << j;
  lp << "\nSubject To\n";
  for (int i = 0; i < 300; ++i) {
    lp << " c" << i << ":";
    for (int k = 0; k < 60; ++k) lp << " + " << next(1, 30) << " x" << next(0, 399);
    lp << " <= " << next(500, 2000) << "\n";
  }
  lp << "Bounds\n";
  for (int j = 0; j < 400; ++j) lp << " 0 <= x" << j << " <= 40\n";
  lp << "End\n";
}

std::string fileText(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in a folder that start with "." (z3rk-solve's temporaries).
std::vector<std::string> hiddenFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind('.', 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

// z3rk-solve started in the background, standard output and error to `log`.
pid_t spawnSolve(const std::vector<std::string>& args, const std::string& log) {
  std::vector<std::string> all{kSolve};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// True once the process catches SIGINT and SIGTERM (its handlers are in place).
bool catchesStopSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
      const unsigned long long both = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
      return (caught & both) == both;
    }
  return false;
}

// The wait status of `pid` within `limit`, else -1 (the process is then killed).
int waitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// z3rk-solve run with `args` and sent `signals`, one after the other, once its
// handlers are in place and `delay` has passed: its wait status (-1 when it did
// not end within 20 s), its output and the time from the first signal to its end.
struct StoppedRun {
  int status = -1;
  std::string out;
  std::chrono::steady_clock::duration took{};
};
StoppedRun stopSolve(const std::vector<std::string>& args, const std::string& log, const std::vector<int>& signals,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
  StoppedRun r;
  const pid_t pid = spawnSolve(args, log);
  if (pid <= 0) return r;
  for (int i = 0; i < 1000 && !catchesStopSignals(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(delay);
  const auto t0 = std::chrono::steady_clock::now();
  for (int sig : signals) kill(pid, sig);
  r.status = waitFor(pid, std::chrono::seconds(20));
  r.took = std::chrono::steady_clock::now() - t0;
  r.out = fileText(log);
  return r;
}

}  // namespace

TEST_F(ToolsFixture, Z3rkSolveSolvesTheExamples) {
  const auto all = expectedResults();
  ASSERT_EQ(all.size(), 4u);
  for (const Expected& e : all) {
    for (const char* solver : {"scip", "simplex"}) {
      if (e.integers && std::string(solver) == "simplex") continue;  // the simplex back end solves LPs
      const ToolRun r = run(kSolve + " " + example(e.file) + " --solver " + solver + " --solution " + path("s.txt"));
      const std::string what = e.file + " " + solver + ":\n" + r.out;
      EXPECT_NE(r.out.find("status: " + e.status), std::string::npos) << what;
      EXPECT_EQ(r.exitCode, e.status == "optimal" ? 0 : e.status == "infeasible" ? 5 : 6) << what;
      if (e.status == "optimal") expectNear(numberAfter(r.out, "objective: "), e.objective, what);
    }
  }
  // The solution file is written and reads back as a start solution.
  ASSERT_EQ(run(kSolve + " " + example("mip.lp") + " --solution " + path("s.txt")).exitCode, 0);
  const ToolRun again =
      run(kSolve + " " + example("mip.lp") + " --start " + path("s.txt") + " --time-limit 30 --gap 0");
  EXPECT_EQ(again.exitCode, 0) << again.out;
  expectNear(numberAfter(again.out, "objective: "), 20.0, again.out);
}

// The same model on one CPU and on two (z3rk-solve --threads 2, the BLAS told to
// use two threads, as a host with two cores does): the same output and the same
// solution file, byte for byte, and the objective of scipy's milp.
TEST_F(ToolsFixture, Z3rkSolveGivesTheSameSolutionOnOneAndTwoCpus) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  if (cpus.size() < 2 || !have("taskset")) GTEST_SKIP() << "needs two CPUs and taskset";
  const std::string one = "taskset -c " + std::to_string(cpus[0]) + " env OPENBLAS_NUM_THREADS=1 ";
  const std::string two =
      "taskset -c " + std::to_string(cpus[0]) + "," + std::to_string(cpus[1]) + " env OPENBLAS_NUM_THREADS=2 ";
  for (const Expected& e : expectedResults()) {
    if (e.status != "optimal") continue;
    const ToolRun a = run(one + kSolve + " " + example(e.file) + " --threads 1 --solution " + path("one.txt"));
    const ToolRun b = run(two + kSolve + " " + example(e.file) + " --threads 2 --solution " + path("two.txt"));
    const std::string what = e.file + ":\n" + a.out + "\n" + b.out;
    ASSERT_EQ(a.exitCode, 0) << what;
    ASSERT_EQ(b.exitCode, 0) << what;
    expectNear(numberAfter(a.out, "objective: "), e.objective, what);
    EXPECT_EQ(a.out.substr(0, a.out.find("objective: ")), "status: optimal\n") << what;
    EXPECT_EQ(numberAfter(a.out, "objective: "), numberAfter(b.out, "objective: ")) << what;
    std::ifstream fa(path("one.txt")), fb(path("two.txt"));
    std::stringstream sa, sb;
    sa << fa.rdbuf();
    sb << fb.rdbuf();
    EXPECT_FALSE(sa.str().empty()) << what;
    EXPECT_EQ(sa.str(), sb.str()) << what;
  }
}

TEST_F(ToolsFixture, Z3rkSolveUsageAndFaultyFiles) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "no model file"},
      {"--solver cplex " + example("lp.lp"), "unknown solver cplex"},
      {"--time-limit -3 " + example("lp.lp"), "--time-limit needs a positive number"},
      {"--threads 1.5 " + example("lp.lp"), "--threads needs a whole number"},
      {example("lp.lp") + " " + example("mip.lp"), "more than one model file"},
      {"--write-lp a --write-nl b " + example("lp.lp"), "exclude each other"},
      {path("missing.lp"), "Could not open file"},
  };
  for (const auto& [args, message] : cases) {
    const ToolRun r = run(kSolve + " " + args);
    EXPECT_EQ(r.exitCode, 2) << args << r.out;
    EXPECT_NE(r.out.find(message), std::string::npos) << args << r.out;
  }
  // A partly read model is never solved: the message names line and column.
  std::ofstream(path("cut.lp")) << "Minimize\n obj: x + y\nSubject To\n c1: x + y >= 2\n c2: x - \n";
  ToolRun r = run(kSolve + " " + path("cut.lp"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out.find("status:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LpScanner exception in line 6, column 10: Unexpected end"), std::string::npos) << r.out;
  std::ofstream(path("bad.lp")) << "Minimize\n obj: x + y\nSubject To\n c1: x * y >= 2\nEnd\n";
  r = run(kSolve + " " + path("bad.lp"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("LpScanner exception in line 4, column 8: Unknown character *"), std::string::npos) << r.out;
  // Two objective sections: before, the maximize terms were added to the
  // minimized objective (4 x + 2 y, optimal 1) without a word.
  std::ofstream(path("twoobj.lp")) << "Minimize\n obj: x + y\nSubject To\n c: x + 2 y >= 1\nMaximize\n obj2: 3 x + y\n"
                                      "Bounds\n x <= 4\n y <= 4\nEnd\n";
  for (const char* solver : {"scip", "simplex"}) {
    r = run(kSolve + " " + path("twoobj.lp") + " --solver " + solver);
    EXPECT_EQ(r.exitCode, 2) << solver << r.out;
    EXPECT_EQ(r.out.find("status:"), std::string::npos) << solver << r.out;
    EXPECT_NE(r.out.find("Error in LP-token \"Maximize\" (line 5, col. 9): Objective section already read"),
              std::string::npos)
        << solver << r.out;
  }
}

// z3rk-solve says why: an MPS file (by name or by its first section) is
// refused as such; a number with an unsigned exponent is named with its
// signed form, in the failure it causes and as a warning of a model that
// still reads; a solve without a solution prints the engine's messages.
TEST_F(ToolsFixture, Z3rkSolveSaysWhy) {
  std::ofstream(path("m.mps")) << "NAME test\nROWS\n N obj\nCOLUMNS\n x obj 1\nRHS\nBOUNDS\nENDATA\n";
  std::ofstream(path("mps.txt")) << "* a comment\nNAME test\nROWS\n N obj\nENDATA\n";
  for (const char* file : {"m.mps", "mps.txt"}) {
    const ToolRun r = run(kSolve + " " + path(file));
    EXPECT_EQ(r.exitCode, 2) << file << r.out;
    EXPECT_NE(r.out.find("MPS files are not read"), std::string::npos) << file << r.out;
  }
  std::ofstream(path("exp.lp")) << "Minimize\n obj: x + y\nSubject To\n c1: x + y >= 1e10\nBounds\n x <= 5\nEnd\n";
  ToolRun r = run(kSolve + " " + path("exp.lp"));
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("1e10 in line 4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("write it as 1e+10"), std::string::npos) << r.out;
  // Read as 2 times a variable e3: the model reads, with a warning.
  std::ofstream(path("warn.lp")) << "Minimize\n obj: x + 2e3\nSubject To\n c1: x >= 1\nEnd\n";
  r = run(kSolve + " " + path("warn.lp"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("warning: LP file: the number 2e3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("write it as 2e+3"), std::string::npos) << r.out;
  // The simplex back end refuses a fractional value of an integer variable.
  std::ofstream(path("frac.lp")) << "Maximize\n obj: x\nSubject To\n c1: 2 x <= 3\nGeneral\n x\nEnd\n";
  r = run(kSolve + " " + path("frac.lp") + " --solver simplex");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("status: no solution, solver failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("z3rk-solve: the simplex back end found a fractional value for"), std::string::npos) << r.out;
}

// A number the solvers take as infinite where that leaves no finite value is
// refused after reading, with its line, by either back end (exit 1; the back
// end "scip" once aborted on such a right-hand side, and took the all-digit
// literal as a coefficient). An unbounded side beyond the limit still solves.
// What the LP format allows but is likely a slip reads with a warning.
TEST_F(ToolsFixture, Z3rkSolveRefusesNumbersTheSolversTakeAsInfinite) {
  const std::pair<const char*, const char*> refused[] = {
      {"Minimize\n obj: 99999999999999999999999999 x + y\nSubject To\n c1: x + y >= 1\nEnd\n",
       "line 2: the coefficient 99999999999999999999999999 of x is 1e+20 or more"},
      {"Maximize\n obj: x - 1e+20 y\nSubject To\n c1: x + y <= 1\nEnd\n",
       "line 2: the coefficient -1e+20 of y is -1e+20 or less"},
      {"Minimize\n obj: x + y\nSubject To\n c1: x + y >= 1\n c2: 1e+25 x - y >= 0\nEnd\n",
       "line 5: the coefficient 1e+25 of x is 1e+20 or more"},
      {"Minimize\n obj: x + y\nSubject To\n c1: x + y >= 1e+26\nEnd\n",
       "line 4: the right-hand side 1e+26 of c1 is 1e+20 or more"},
      {"Minimize\n obj: x + y\nSubject To\n x + y = -1e+30\nBounds\n x free\nEnd\n",
       "line 4: the right-hand side -1e+30 is -1e+20 or less"},
      {"Minimize\n obj: x + y\nSubject To\n c1: x + y >= 1\nBounds\n x >= 1e+26\nEnd\n",
       "line 6: the lower bound 1e+26 of x is 1e+20 or more"},
      {"Minimize\n obj: x + y\nSubject To\n c1: x + y >= 1\nBounds\n 1e+21 <= y <= 1e+22\nEnd\n",
       "line 6: the lower bound 1e+21 of y is 1e+20 or more"},
      {"Maximize\n obj: x + y\nSubject To\n c1: x + y <= 1\nBounds\n -inf <= x <= -1e+20\nEnd\n",
       "line 6: the upper bound -1e+20 of x is -1e+20 or less"},
  };
  for (const auto& [text, message] : refused)
    for (const char* solver : {"scip", "simplex"}) {
      std::ofstream(path("big.lp")) << text;
      const ToolRun r = run(kSolve + " " + path("big.lp") + " --solver " + solver);
      EXPECT_EQ(r.exitCode, 1) << text << solver << r.out;
      EXPECT_NE(r.out.find(message), std::string::npos) << text << solver << r.out;
      EXPECT_NE(r.out.find("which the solvers take as infinite; the model is not solved"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("status:"), std::string::npos) << text << solver << r.out;
    }
  // A later bound that replaces the large one, and unbounded sides, solve.
  const std::pair<const char*, const char*> solved[] = {
      {"Minimize\n obj: x + y\nSubject To\n c1: x + y >= 1\nBounds\n x >= 1e+26\n x >= 2\nEnd\n", "objective: 2"},
      {"Minimize\n obj: x + y\nSubject To\n c1: x + y >= 1\n c2: x - y <= 1e+30\nBounds\n y <= 1e+30\nEnd\n",
       "objective: 1"},
  };
  for (const auto& [text, objective] : solved) {
    std::ofstream(path("ok.lp")) << text;
    const ToolRun r = run(kSolve + " " + path("ok.lp"));
    EXPECT_EQ(r.exitCode, 0) << text << r.out;
    EXPECT_NE(r.out.find(objective), std::string::npos) << text << r.out;
  }
  const std::pair<const char*, const char*> warned[] = {
      {"Minimize\n obj: x + y\nSubject To\n c1: x + y >= 1\n c1: x - y >= 0\nEnd\n",
       "line 5: a second constraint named c1; both are kept"},
      {"Minimize\n obj: x + y\nSubject To\n c1: x + y >= 1\nBinaries\n x\n xx\nEnd\n",
       "line 7: xx under binaries is in no constraint and not in the objective"},
      {"Subject To\n c1: x + y >= 1\nEnd\n", "the file has no objective"},
      {"Minimize\nSubject To\n c1: x + y >= 1\nEnd\n", "the file has no objective"},
  };
  for (const auto& [text, message] : warned) {
    std::ofstream(path("slip.lp")) << text;
    const ToolRun r = run(kSolve + " " + path("slip.lp"));
    EXPECT_EQ(r.exitCode, 0) << text << r.out;
    EXPECT_NE(r.out.find("z3rk-solve: warning: " + path("slip.lp") + ": " + message), std::string::npos)
        << text << r.out;
  }
  // Sections in another order name nothing: y is met in the constraints.
  std::ofstream(path("order.lp")) << "Bounds\n y <= 4\nSubject To\n c1: x + y >= 1\nMinimize\n obj: x\nEnd\n";
  const ToolRun r = run(kSolve + " " + path("order.lp"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
}

namespace {
// Terms "c name" of an objective and the values of a solution file
// ("name = value" lines; a variable at 0 has none): the objective of the
// solution.
double objectiveOf(const std::vector<std::pair<double, std::string>>& terms, const std::string& solution) {
  std::map<std::string, double> value;
  std::istringstream in(solution);
  std::string name, eq;
  double v = 0;
  while (in >> name >> eq >> v) value[name] = v;
  double sum = 0;
  for (const auto& [c, n] : terms) sum += c * value[n];
  return sum;
}
}  // namespace

// Objective coefficients of 1e9 to 1e19 beside small ones, LPs and MIPs, with
// either back end: the objective printed is the optimum and the objective of
// the solution written. Optima by hand: the LP has a = 0 (its cost dwarfs
// the rest) and b + c >= 1, b - c <= 0.5 meeting at b = 0.75, c = 0.25 (1.25);
// in the first MIP x4 = 0 leaves x0 + x5 >= 14 with x5 <= 9 and x0 <= 6 at
// cost 2 x0 + x5, so x5 = 9, x0 = 5 (19), which every other row allows; in
// the second, x3 = 0 leaves x0 + 3 x2 + x4 >= 14 at cost 2 a unit of x0, x2
// and x4, so x2 = 3 and five units of x0 and x4 (16), x4 = 2 meeting
// 4 x4 + 4 x5 >= 7. (Before, the back end "simplex" printed 0 for the LP from
// a cost of 3e9 on, 0 for a solution of objective 20 of the first MIP and
// 17.999995 for one of 16 of the second.)
TEST_F(ToolsFixture, Z3rkSolveKeepsTheObjectiveOfTheSolutionWithWideCoefficients) {
  struct Case {
    std::string big;
    int model;
    double objective;
  };
  std::vector<Case> cases;
  for (const char* big : {"1e+9", "3e+9", "1e+10", "1e+12", "1e+15", "1e+17", "1e+19"}) {
    cases.push_back({big, 0, 1.25});
    cases.push_back({big, 1, -1.25});
  }
  for (const char* big : {"1e+10", "1e+17", "1e+19"}) cases.push_back({big, 2, 19});
  for (const char* big : {"3e+9", "1e+10", "1e+15"}) cases.push_back({big, 3, 16});
  for (const Case& k : cases) {
    const double big = std::strtod(k.big.c_str(), nullptr);
    std::ostringstream lp;
    std::vector<std::pair<double, std::string>> terms;
    if (k.model <= 1) {
      const bool max = k.model == 1;
      lp << (max ? "Maximize\n obj: - " : "Minimize\n obj: ") << k.big << (max ? " a - b - 2 c\n" : " a + b + 2 c\n")
         << "Subject To\n r1: a + b + c >= 1\n r2: b - c <= 0.5\nBounds\n 0 <= a <= 1\nEnd\n";
      const double s = max ? -1 : 1;
      terms = {{s * big, "a"}, {s, "b"}, {2 * s, "c"}};
    } else if (k.model == 2) {
      lp << "Minimize\n obj: 2 x0 + 7 x1 + 7 x2 + 3 x3 + " << k.big << " x4 + x5\nSubject To\n"
         << " r0: 2 x0 + 5 x1 + 2 x3 + x4 + 2 x5 >= 3\n r1: x2 + 5 x3 + 3 x5 >= 9\n r2: x0 + 3 x4 + x5 >= 14\n"
         << " r3: 3 x0 + 5 x1 + 5 x2 + 3 x3 + 4 x4 >= 8\n r4: x0 + 5 x1 + 2 x2 + 5 x3 + 3 x5 >= 6\nBounds\n"
         << " x0 <= 6\n x1 <= 2\n x2 <= 7\n x3 <= 9\n x4 <= 10\n x5 <= 9\nGeneral\n x0 x1 x2 x3 x4 x5\nEnd\n";
      terms = {{2, "x0"}, {7, "x1"}, {7, "x2"}, {3, "x3"}, {big, "x4"}, {1, "x5"}};
    } else {
      lp << "Minimize\n obj: 2 x0 + 7 x1 + 2 x2 + " << k.big << " x3 + 2 x4 + 4 x5\nSubject To\n"
         << " r0: 3 x0 + 2 x2 + 2 x3 + 3 x4 + x5 >= 2\n r1: 5 x3 + 4 x4 + 4 x5 >= 7\n"
         << " r2: x0 + 3 x1 + x2 + 2 x3 + 4 x4 >= 2\n r3: 3 x0 + 4 x1 + 5 x2 + 5 x3 + 5 x4 + 4 x5 >= 15\n"
         << " r4: x0 + 3 x2 + 2 x3 + x4 >= 14\nBounds\n x0 <= 3\n x1 <= 6\n x2 <= 3\n x3 <= 3\n x4 <= 5\n"
         << " x5 <= 1\nGeneral\n x0 x1 x2 x3 x4 x5\nEnd\n";
      terms = {{2, "x0"}, {7, "x1"}, {2, "x2"}, {big, "x3"}, {2, "x4"}, {4, "x5"}};
    }
    std::ofstream(path("wide.lp")) << lp.str();
    for (const char* solver : {"simplex", "scip"}) {
      std::filesystem::remove(path("s.txt"));
      const ToolRun r = run(kSolve + " " + path("wide.lp") + " --solver " + solver + " --solution " + path("s.txt"));
      const std::string what = k.big + " model " + std::to_string(k.model) + " " + solver + ":\n" + r.out;
      ASSERT_EQ(r.exitCode, 0) << what;
      const double printed = numberAfter(r.out, "objective: ");
      EXPECT_NEAR(printed, k.objective, 1e-9 * std::fabs(k.objective)) << what;
      EXPECT_NEAR(objectiveOf(terms, fileText(path("s.txt"))), printed, 1e-9 * std::fabs(k.objective)) << what;
    }
  }
  // A constraint coefficient of 1e10 beside 1 to 5 (CBC 2.10.8 and glpsol 5.0:
  // optimal, -19.6667): the back end "simplex" once called it infeasible; now
  // it gives the optimum, or says why it gives none.
  std::ofstream(path("row.lp"))
      << "Minimize\n obj: - 7 x0 - 7 x1 + 6 x2 + 3 x3\nSubject To\n"
         " r0: x0 + 4 x1 + 1e+10 x2 + 3 x3 >= 9\n r1: - 4 x1 + 2 x2 - 3 x3 >= 2\n"
         " r2: 3 x0 - 4 x3 <= 11\nBounds\n -2 <= x0 <= 8\n x1 <= 2\n x2 <= 6\n x3 <= 2\nEnd\n";
  const ToolRun r = run(kSolve + " " + path("row.lp") + " --solver simplex");
  if (r.exitCode == 0) {
    EXPECT_NEAR(numberAfter(r.out, "objective: "), -59.0 / 3.0, 1e-6) << r.out;
  } else {
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("status: no solution, solver failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("does not hold against the model"), std::string::npos) << r.out;
  }
}

// Standard output that cannot take the status and objective (a full device)
// is an error, said on standard error, whatever the solve's own status; a
// number literal beyond the range of a double is refused with its place.
TEST_F(ToolsFixture, Z3rkSolveSaysWhenItsOutputOrANumberIsLost) {
  std::ofstream(path("tiny.lp")) << "Maximize\n obj: x + y\nSubject To\n c: x + y <= 1\nBounds\n x <= 1\nEnd\n";
  std::ofstream(path("none.lp")) << "Minimize\n obj: x\nSubject To\n c: x >= 2\nBounds\n x <= 1\nEnd\n";
  for (const std::string& args :
       {path("tiny.lp"), path("tiny.lp") + " --solver simplex", path("none.lp"), std::string("--help")}) {
    const ToolRun r = run("bash -c 'exec " + kSolve + " " + args + " > /dev/full'");
    EXPECT_EQ(r.exitCode, 1) << args << r.out;
    EXPECT_NE(r.out.find("z3rk-solve: cannot write the standard output (No space left on device)"), std::string::npos)
        << args << r.out;
  }
  const std::pair<const char*, const char*> literals[] = {
      {"Minimize\n obj: x + y\nSubject To\n c: x + 1e-400 y >= 1\nEnd\n",
       "the number 1e-400 in line 4, column 9 is too small for a double and would be read as 0"},
      {"Minimize\n obj: x + y\nSubject To\n c: x + y >= 1\nBounds\n x <= 1.5e+400\nEnd\n",
       "the number 1.5e+400 in line 6, column 7 is too large for a double and would be read as infinity"},
  };
  for (const auto& [text, message] : literals) {
    std::ofstream(path("range.lp")) << text;
    const ToolRun r = run(kSolve + " " + path("range.lp"));
    EXPECT_EQ(r.exitCode, 2) << text << r.out;
    EXPECT_NE(r.out.find(path("range.lp") + ": " + message + "; the model is not solved"), std::string::npos)
        << text << r.out;
    EXPECT_EQ(r.out.find("status:"), std::string::npos) << text << r.out;
  }
  // Zero written out, and the smallest normal magnitudes, are read as written.
  std::ofstream(path("small.lp")) << "Minimize\n obj: x + 0e-400 y\nSubject To\n c: x + 2.3e-308 y >= 1\nEnd\n";
  const ToolRun r = run(kSolve + " " + path("small.lp"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
}

// LPs and MIPs with objective coefficients of 1e9 to 1e19 beside single digits
// and row coefficients up to 1e7 (data/wide_numbers, exact answers in
// data/WideNumbersFixtures.tsv): the default back end gives the exact status,
// an optimum's objective, and a solution that meets the rows and has that
// objective; on the models the table allows it to refuse, it may instead give
// no answer (exit 1) with its reason. Before, it answered 25 of the first 27
// wrongly: feasible LPs and MIPs "infeasible" (4 and 5), LPs that improve
// without end "optimal" (4), a bounded one "unbounded", MIP optima it did not
// reach or whose objective was not that of its point (10: 19 for -62, 0 for a
// point of 16, 9e19 for 1e19), and an LP ended the process in an assertion of
// Clp. The four MIPs added since (costs of 1e12 and 1e15 beside a coefficient
// of 1e7, where CBC's search missed the integer point) it called infeasible.
TEST_F(ToolsFixture, Z3rkSolveGivesTheExactAnswerWithWideCoefficients) {
  namespace wide = wide_numbers_cases;
  const std::vector<wide::Case> cases = wide::cases(ZFN_ENGINE_TEST_DATA);
  ASSERT_EQ(cases.size(), 31u);
  for (const wide::Case& k : cases) {
    const std::string file = wide::modelPath(ZFN_ENGINE_TEST_DATA, k.file);
    const wide::Model model = wide::read(file);
    std::filesystem::remove(path("s.txt"));
    const ToolRun r = run(kSolve + " " + file + " --solution " + path("s.txt"));
    const std::string what = k.file + ":\n" + r.out;
    if (r.exitCode == 1 && !k.answerDemanded()) {
      EXPECT_NE(r.out.find("status: unknown"), std::string::npos) << what;
      EXPECT_NE(r.out.find("the solver's answer is not confirmed: "), std::string::npos) << what;
      continue;
    }
    if (k.status != "optimal") {
      EXPECT_EQ(r.exitCode, k.status == "infeasible" ? 5 : 6) << what;
      continue;
    }
    if (r.exitCode != 0) {
      ADD_FAILURE() << "no optimum (exit " << r.exitCode << ") for " << what;
      continue;
    }
    const double printed = numberAfter(r.out, "objective: ");
    EXPECT_NEAR(printed, k.objective, 1e-9 * std::max(1.0, std::fabs(k.objective))) << what;
    std::vector<double> x(model.names.size(), 0.0);  // a value of 0 has no line
    std::istringstream values(fileText(path("s.txt")));
    std::string name, eq;
    double v = 0;
    while (values >> name >> eq >> v)
      for (std::size_t j = 0; j < model.names.size(); ++j)
        if (model.names[j] == name) x[j] = v;
    EXPECT_LE(wide::violation(model, x), 1e-5) << what;
    EXPECT_NEAR(wide::objectiveOf(model, x), printed, 1e-6 * std::max(1.0, std::fabs(printed))) << what;
  }
}

// Wide-coefficient LPs and MIPs (data/lp_wide, with what is true of each in
// data/LpWideFixtures.tsv): the default back end never ends the process, and
// gives no definite answer that is false or that its own point contradicts.
// A feasible MIP is never "infeasible"; an optimum's point meets the rows,
// bounds and integrality, has the objective printed, and is no worse than a
// feasible point the table knows (or is the LP's exact optimum); an unbounded
// model is "unbounded"; else the answer is "unknown" with its reason. Before,
// w12_17.lp ended the process in an assertion of Clp's dual simplex (exit
// 134), four feasible MIPs were "infeasible", two MIP "optima" lay above a
// known feasible point and an LP "optimum" stood 2.3e-6 past a bound at an
// objective 2.3e11 below the optimum; and a MIP of a sweep of such models
// (data/LpWideSweep.py) was "optimal" at 7e17 beside a point of 2.7e12 (glpsol
// finds -8.2e16), and four more of the sweep were "optimal" above a point of
// glpsol's (5.7e10 where -2.6e7 meets every row exactly, -2.026e12 beside
// -2.034e12, -6.0e10 beside -6.25e10, -2220 beside -4038.7). The points the
// table gives are checked here against the rows and bounds, each within 1e-9
// of its scale.
TEST_F(ToolsFixture, Z3rkSolveGivesNoFalseAnswerOnWideCoefficientModels) {
  namespace wide = wide_numbers_cases;
  struct Fact {
    std::string file, kind, truth, point;
    double objective;
  };
  std::vector<Fact> facts;
  {
    std::ifstream in(std::string(ZFN_ENGINE_TEST_DATA) + "/LpWideFixtures.tsv");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      Fact f;
      std::string objective;
      std::getline(fields, f.file, '\t');
      std::getline(fields, f.kind, '\t');
      std::getline(fields, f.truth, '\t');
      std::getline(fields, objective, '\t');
      std::getline(fields, f.point, '\t');
      f.objective = objective == "-" ? std::nan("") : std::strtod(objective.c_str(), nullptr);
      facts.push_back(f);
    }
  }
  ASSERT_EQ(facts.size(), 13u);
  auto pointOf = [](const wide::Model& model, std::istringstream values, char separator) {
    std::vector<double> x(model.names.size(), 0.0);  // a value of 0 has no line
    std::string item;
    while (std::getline(values, item, separator)) {
      std::istringstream pair(item);
      std::string name, eq;
      double v = 0;
      if (separator == '\n') {
        if (!(pair >> name >> eq >> v)) continue;
      } else {
        const std::size_t at = item.find('=');
        name = item.substr(0, at);
        v = std::strtod(item.c_str() + at + 1, nullptr);
      }
      for (std::size_t j = 0; j < model.names.size(); ++j)
        if (model.names[j] == name) x[j] = v;
    }
    return x;
  };
  for (const Fact& f : facts) {
    const std::string file = std::string(ZFN_ENGINE_TEST_DATA) + "/lp_wide/" + f.file;
    const wide::Model model = wide::read(file);
    if (f.point != "-") {
      const std::vector<double> known = pointOf(model, std::istringstream(f.point), ',');
      EXPECT_LE(wide::violation(model, known), 1e-9) << f.file << " (the table's point)";
      EXPECT_NEAR(wide::objectiveOf(model, known), f.objective, 1e-9 * std::fabs(f.objective)) << f.file;
    }
    std::filesystem::remove(path("s.txt"));
    const ToolRun r = run(kSolve + " " + file + " --solution " + path("s.txt"));
    const std::string what = f.file + " (" + f.truth + "):\n" + r.out;
    if (r.out.find("status: ") == std::string::npos) {
      ADD_FAILURE() << "no status (exit " << r.exitCode << ") for " << what;
      continue;
    }
    if (r.exitCode == 1) {
      EXPECT_NE(r.out.find("status: unknown"), std::string::npos) << what;
      EXPECT_NE(r.out.find("the solver's answer is not confirmed: "), std::string::npos) << what;
      continue;
    }
    if (f.truth == "unbounded") {
      EXPECT_EQ(r.exitCode, 6) << what;
      continue;
    }
    if (r.exitCode != 0) {
      ADD_FAILURE() << "exit " << r.exitCode << " for " << what;
      continue;
    }
    const double printed = numberAfter(r.out, "objective: ");
    const std::vector<double> x = pointOf(model, std::istringstream(fileText(path("s.txt"))), '\n');
    EXPECT_LE(wide::violation(model, x), 1e-6) << what;
    for (std::size_t j = 0; j < x.size(); ++j) {
      if (model.integer[j]) {
        EXPECT_EQ(x[j], std::round(x[j])) << model.names[j] << " " << what;
      }
    }
    EXPECT_NEAR(wide::objectiveOf(model, x), printed, 1e-6 * std::max(1.0, std::fabs(printed))) << what;
    if (f.truth == "optimal") {
      EXPECT_NEAR(printed, f.objective, 1e-6 * std::fabs(f.objective)) << what;
    } else if (!std::isnan(f.objective)) {
      EXPECT_LE(printed, f.objective + 1e-9 * std::fabs(f.objective)) << what;
    }
  }
}

// LP files without objective ("Minimize" and no objective line): the LP of
// a + b >= 1, and examples/engine/lp/mip.lp without its obj: line. The back
// end "scip" answers optimal with the objective 0 and a solution that holds
// the rows, bounds and integrality (checked here by hand). The simplex back
// end takes no model without objective: its fatal message "Error: no
// objective function found" ends the solve with its exception, which
// z3rk-solve reports as a failure with that reason, no solution and exit 1.
// Before, the exception ended the process: "terminate called after throwing
// an instance of 'wchar_t const*'", exit 134, on both files.
TEST_F(ToolsFixture, Z3rkSolveAnswersAModelWithoutObjective) {
  std::ofstream(path("noobj.lp")) << "Minimize\nSubject To\n r1: a + b >= 1\nEnd\n";
  {
    std::ifstream in(example("mip.lp"));
    std::ofstream out(path("mipnoobj.lp"));
    std::string line;
    while (std::getline(in, line))
      if (line.find("obj:") == std::string::npos) out << line << "\n";
  }
  using Values = std::map<std::string, double>;
  // The largest violation of a row, bound or integrality by the values.
  const auto lpMiss = [](Values& x) { return std::max({0.0, -x["a"], -x["b"], 1 - x["a"] - x["b"]}); };
  const auto mipMiss = [](Values& x) {
    double worst = 0;
    for (const char* name : {"a", "b", "c", "y", "d", "e"})
      worst = std::max(worst, std::fabs(x[name] - std::round(x[name])));
    for (const char* name : {"a", "b", "c", "y"}) worst = std::max({worst, -x[name], x[name] - 1});
    worst = std::max({worst, -2 - x["d"], x["d"] - 3, -x["e"], x["e"] - 8});
    worst = std::max(worst, 14 - (5 * x["a"] + 7 * x["b"] + 4 * x["c"] + 3 * x["d"] + 2.5 * x["e"]));  // cover
    worst = std::max(worst, 2 * x["a"] + 3 * x["b"] + x["c"] + x["d"] - 6);                            // budget
    worst = std::max(worst, x["e"] - 4 * x["y"]);                                                      // link
    return std::max(worst, x["a"] + x["b"] + x["c"] - 2);                                              // pick
  };
  struct Case {
    const char* file;
    std::function<double(Values&)> miss;
  };
  for (const Case& c : {Case{"noobj.lp", lpMiss}, Case{"mipnoobj.lp", mipMiss}})
    for (const char* solver : {"scip", "simplex"}) {
      const std::string what = std::string(c.file) + " " + solver;
      std::filesystem::remove(path("s.txt"));
      const ToolRun r = run(kSolve + " " + path(c.file) + " --solver " + solver + " --solution " + path("s.txt"));
      EXPECT_NE(r.out.find("the file has no objective: any feasible point is optimal"), std::string::npos)
          << what << r.out;
      EXPECT_EQ(r.out.find("terminate called"), std::string::npos) << what << r.out;
      if (std::string(solver) == "simplex") {
        EXPECT_EQ(r.exitCode, 1) << what << r.out;
        EXPECT_NE(r.out.find("status: no solution, solver failed\n"), std::string::npos) << what << r.out;
        EXPECT_NE(r.out.find("z3rk-solve: Error: no objective function found\n"
                             "z3rk-solve: the solve failed: the exception \"MSGMGR_FATAL\"\n"),
                  std::string::npos)
            << what << r.out;
        EXPECT_EQ(r.out.find("\nobjective: "), std::string::npos) << what << r.out;  // no objective line
        EXPECT_FALSE(std::filesystem::exists(path("s.txt"))) << what;
        continue;
      }
      ASSERT_EQ(r.exitCode, 0) << what << r.out;
      EXPECT_NE(r.out.find("status: optimal\nobjective: 0\n"), std::string::npos) << what << r.out;
      Values x;  // a value of 0 has no line
      std::istringstream values(fileText(path("s.txt")));
      std::string name, eq;
      double v = 0;
      while (values >> name >> eq >> v) x[name] = v;
      EXPECT_LE(c.miss(x), 1e-9) << what << r.out << fileText(path("s.txt"));
    }
}

// A file that declares 1,000,000 integer columns under Generals (8.9 MB; the
// names are in no term, so each gets its note). Under an address-space limit
// (ulimit -v) that cannot hold the model, z3rk-solve asks for the memory
// before it takes it and refuses with the size: the reading in steps of 64
// MiB ("the model needs about 64 MiB more after taking about ..."), the back
// end for its native model before building it ("the native model of back end
// ... needs about ..."), each with what is available, the memory-limit status
// and exit 3. Under 900 MB the model reads, the back end "scip" refuses its
// native model (about 800 MiB for these columns) and the simplex back end
// solves it (it takes about 550 MB). Before, the reading kept two copies of
// the 1,000,000 notes through the solve (2.1 GB with "scip", 1 GB with the
// simplex back end): the simplex solve did not fit under 900 MB, and a limit
// ended either with "std::bad_alloc" (exit 1) or a crash inside CBC.
TEST_F(ToolsFixture, Z3rkSolveRefusesAModelLargerThanTheProcessCanHold) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than these limits leave";
#endif
  {
    std::ofstream out(path("columns.lp"));
    out << "Minimize\n obj: x0\nSubject To\n c: x0 + x1 >= 1\nGenerals\n";
    for (int j = 0; j < 1000000; ++j) out << " x" << j << "\n";
    out << "End\n";
  }
  struct Case {
    const char* limit;
    const char* solver;
    int exitCode;
    const char* says;  // empty: solved
  };
  const Case cases[] = {
      {"400000", "scip", 3, "the model needs about 64 MiB more after taking about "},
      {"400000", "simplex", 3, "the model needs about 64 MiB more after taking about "},
      {"900000", "scip", 3, "the solve failed: the native model of back end \"scip\" (1000000 columns"},
      {"900000", "simplex", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string what = std::string("ulimit -v ") + c.limit + " " + c.solver;
    // the notes on the names left out of the output; the exit status is z3rk-solve's
    const ToolRun r = run("bash -c 'ulimit -v " + std::string(c.limit) + "; " + kSolve + " " + path("columns.lp") +
                          " --solver " + c.solver + " 2>&1 | grep -v \"under generals\"; exit ${PIPESTATUS[0]}'");
    EXPECT_EQ(r.exitCode, c.exitCode) << what << r.out;
    if (*c.says == 0) {
      EXPECT_NE(r.out.find("status: optimal\nobjective: 0\n"), std::string::npos) << what << r.out;
      continue;
    }
    EXPECT_NE(r.out.find("status: no solution, out of memory"), std::string::npos) << what << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << what << r.out;
    EXPECT_NE(r.out.find(" MiB are available"), std::string::npos) << what << r.out;
    EXPECT_EQ(r.out.find("bad_alloc"), std::string::npos) << what << r.out;
  }
}

// OpenBLAS, when it is the system's BLAS, starts a worker for each CPU the
// process may run on as it loads, and each maps a buffer of 128 MiB. Under an
// address-space limit that holds the model but not those buffers, the workers
// retried their mapping for ever and z3rk-solve never answered a one-row LP
// (200 MB on two CPUs, 900 MB and 1.5 GB on fifteen), with either back end.
// The engine loads Debian's reference BLAS and LAPACK, which start no thread,
// even with OpenBLAS first in the library path and asked for as many threads as
// the case's CPUs.
TEST_F(ToolsFixture, Z3rkSolveAnswersUnderAnAddressSpaceLimitOnAnyNumberOfCpus) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than these limits leave";
#endif
  const std::string openBlas = ZFN_TEST_OPENBLAS_DIR;
  if (!std::filesystem::exists(openBlas + "/libblas.so.3"))
    GTEST_SKIP() << "no OpenBLAS in " << openBlas << " (libopenblas0-pthread, scripts/install-deps)";
  std::ofstream(path("one.lp")) << "Minimize\n obj: x + y\nSubject To\n c: x + 2 y >= 1\nEnd\n";
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  struct Case {
    const char* limit;
    std::size_t cpus;
  };
  const Case cases[] = {{"200000", 2}, {"900000", 15}, {"1500000", 15}};
  for (const Case& c : cases)
    for (const char* solver : {"scip", "simplex"}) {
      std::string list;
      for (std::size_t i = 0; i < std::min(c.cpus, cpus.size()); ++i) list += (i ? "," : "") + std::to_string(cpus[i]);
      const std::string what = std::string("ulimit -v ") + c.limit + " on CPUs " + list + " " + solver;
      // KILL after two minutes: a start that hangs ends the case, not the suite
      const ToolRun r =
          run("sh -c 'ulimit -v " + std::string(c.limit) + "; exec timeout -s KILL 120 taskset -c " + list +
              " env LD_LIBRARY_PATH=" + openBlas + " OPENBLAS_NUM_THREADS=" + std::to_string(c.cpus) + " " + kSolve +
              " " + path("one.lp") + " --solver " + solver + "'");
      EXPECT_EQ(r.exitCode, 0) << what << r.out;
      EXPECT_NE(r.out.find("status: optimal\nobjective: 0.5\n"), std::string::npos) << what << r.out;
      EXPECT_EQ(r.out.find("OpenBLAS"), std::string::npos) << what << r.out;
    }
}

// A model whose bounds cross is checked and then solved: the check reports
// the bounds, and the solve answers infeasible (exit 5) with either back end.
TEST_F(ToolsFixture, Z3rkSolveAnswersCrossedBoundsAsInfeasible) {
  std::ofstream(path("cross.lp")) << "Minimize\n obj: x + y\nSubject To\n c: x + y >= 1\nBounds\n 3 <= x <= 1\nEnd\n";
  std::ofstream(path("crossint.lp"))
      << "Maximize\n obj: x\nSubject To\n c: x + y <= 10\nBounds\n 5 <= x <= 2\nGeneral\n x\nEnd\n";
  // a variable in no row whose bounds cross
  std::ofstream(path("crossfree.lp")) << "Minimize\n obj: x\nBounds\n 1 <= x <= 0\nEnd\n";
  for (const char* file : {"cross.lp", "crossint.lp", "crossfree.lp"})
    for (const char* solver : {"scip", "simplex"}) {
      const ToolRun r = run(kSolve + " " + path(file) + " --solver " + solver);
      EXPECT_EQ(r.exitCode, 5) << file << " " << solver << r.out;
      EXPECT_NE(r.out.find("status: infeasible"), std::string::npos) << file << " " << solver << r.out;
      EXPECT_NE(r.out.find("has infeasible bounds"), std::string::npos) << file << " " << solver << r.out;
      EXPECT_EQ(r.out.find("model not solved"), std::string::npos) << file << " " << solver << r.out;
    }
}

// --time-limit holds for both back ends: a long LP ends at the limit with
// the limit's status, which says why there is no solution, and the limit's
// exit code.
TEST_F(ToolsFixture, Z3rkSolveKeepsTheTimeLimit) {
  writeLongLp(path("long.lp"));
  const auto t0 = std::chrono::steady_clock::now();
  const ToolRun r = run(kSolve + " " + path("long.lp") + " --solver simplex --time-limit 0.3");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << r.out;
  EXPECT_EQ(r.exitCode, 3) << r.out;
  EXPECT_NE(r.out.find("status: no solution, time limit reached"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Native solver failed"), std::string::npos) << r.out;
  // A proven answer is its own reason too, with its own exit code.
  std::ofstream(path("inf.lp")) << "Minimize\n obj: x\nSubject To\n c1: x >= 3\n c2: x <= 1\nEnd\n";
  for (const char* solver : {"simplex", "scip"}) {
    const ToolRun inf = run(kSolve + " " + path("inf.lp") + " --solver " + solver);
    EXPECT_EQ(inf.exitCode, 5) << solver << inf.out;
    EXPECT_NE(inf.out.find("status: infeasible"), std::string::npos) << solver << inf.out;
    EXPECT_EQ(inf.out.find("Native solver failed"), std::string::npos) << solver << inf.out;
  }
  // --help lists the exit codes.
  const ToolRun help = run(kSolve + " --help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* line : {"  0  optimal", "  1  error", "  2  usage error", "  3  stopped at a limit",
                           "  4  stopped by SIGINT or SIGTERM", "  5  infeasible", "  6  unbounded"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line << help.out;
}

// SIGINT and SIGTERM stop a long solve through the stop callback: the status
// reached is reported, with the exit code of a stopped solve, and an existing
// solution file stays as it was. A second signal ends z3rk-solve at once.
TEST_F(ToolsFixture, Z3rkSolveStopsOnASignal) {
  writeLongLp(path("long.lp"));
  std::ofstream(path("s.txt")) << "old\n";
  const std::vector<std::string> simplex{path("long.lp"), "--solver", "simplex", "--solution", path("s.txt")};
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    // SIGINT at once, SIGTERM in the middle of the pivots.
    const StoppedRun r = stopSolve(simplex, path("log"), {sig}, std::chrono::milliseconds(sig == SIGINT ? 0 : 300));
    EXPECT_LT(r.took, std::chrono::seconds(3)) << r.out;
    ASSERT_TRUE(r.status != -1 && WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 4) << r.out;
    EXPECT_NE(r.out.find("status: no solution, aborted"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("stopped by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM")), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Native solver failed"), std::string::npos) << r.out;
    EXPECT_EQ(fileText(path("s.txt")), "old\n");
  }
  // The back end "scip" on a 0-1 multi-knapsack (half a minute of nodes) stops
  // at its next node: with the best solution found so far, written whole, once
  // there is one.
  {
    Draws next{11};
    std::ofstream lp(path("knapsack.lp"));
    lp << "Maximize\n obj:";
    for (int j = 0; j < 150; ++j) lp << " + " << next(45, 55) << " x" << j;
    lp << "\nSubject To\n";
    for (int i = 0; i < 8; ++i) {
      lp << " c" << i << ":";
      for (int j = 0; j < 150; ++j) lp << " + " << next(20, 80) << " x" << j;
      lp << " <= 3750\n";
    }
    lp << "Binary\n";
    for (int j = 0; j < 150; ++j) lp << " x" << j << "\n";
    lp << "End\n";
  }
  {
    const StoppedRun r =
        stopSolve({path("knapsack.lp"), "--solution", path("s.txt")}, path("log"), {SIGINT}, std::chrono::seconds(1));
    EXPECT_LT(r.took, std::chrono::seconds(5)) << r.out;
    ASSERT_TRUE(r.status != -1 && WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 4) << r.out;
    const std::string text = fileText(path("s.txt"));
    if (r.out.find("status: feasible, aborted\nobjective: ") != std::string::npos) {
      EXPECT_EQ(text.substr(0, 1), "x") << text;
      EXPECT_EQ(text.back(), '\n');
    } else {
      EXPECT_NE(r.out.find("status: no solution, aborted"), std::string::npos) << r.out;
      EXPECT_EQ(text, "old\n");
    }
    EXPECT_TRUE(hiddenFiles(dir).empty());
  }
  std::ofstream(path("s.txt")) << "old\n";
  const StoppedRun r = stopSolve(simplex, path("log"), {SIGINT, SIGTERM});
  ASSERT_TRUE(r.status != -1 && WIFEXITED(r.status)) << r.out;
  // 128 + the signal's number: the one handled second (both are pending at once).
  EXPECT_TRUE(WEXITSTATUS(r.status) == 128 + SIGINT || WEXITSTATUS(r.status) == 128 + SIGTERM) << r.out;
  EXPECT_EQ(fileText(path("s.txt")), "old\n");
  EXPECT_TRUE(hiddenFiles(dir).empty());
}

// The built-in simplex stops on a signal while it builds the tableau of a
// wide LP and inside the pivots of a wide tableau, not only between pivots:
// one row of 300,000 terms (each term a column) ends, stopped, within a few
// seconds of SIGINT instead of running to its end.
TEST_F(ToolsFixture, Z3rkSolveStopsAWideLpOnASignal) {
  {
    std::ofstream lp(path("row.lp"));
    lp << "Maximize\n obj:";
    for (int j = 0; j < 300000; ++j) lp << " + x" << j;
    lp << "\nSubject To\n c:";
    for (int j = 0; j < 300000; ++j) lp << " + " << (j % 7) + 1 << " x" << j;
    lp << " <= 1000\nBounds\n";
    for (int j = 0; j < 300000; ++j) lp << " x" << j << " <= 1\n";
    lp << "End\n";
  }
  const StoppedRun r =
      stopSolve({path("row.lp"), "--solver", "simplex"}, path("log"), {SIGINT}, std::chrono::milliseconds(1500));
  ASSERT_TRUE(r.status != -1 && WIFEXITED(r.status)) << r.out;
  EXPECT_EQ(WEXITSTATUS(r.status), 4) << r.out;
  EXPECT_NE(r.out.find("status: no solution, aborted"), std::string::npos) << r.out;
  EXPECT_LT(r.took, std::chrono::seconds(8)) << r.out;
}

// The back end "scip" keeps the time limit and stops on a signal within its
// root LP too, on an LP whose root LP takes many seconds, on a MIP with the
// same root LP and on a large LP whose first solve begins with Clp's idiot
// crash: --time-limit 1 ends about a second later than a run whose limit ends
// the solve at once (reading the file and setting up the solve), with the
// limit's status and exit code; SIGINT (SIGTERM for the MIP) half a second
// into the root LP ends the solve within a second and a half, without a
// solution, with the exit code of a stopped solve.
TEST_F(ToolsFixture, Z3rkSolveStopsWithinTheRootLp) {
  constexpr double kStopWithin = stopWithin(1.5);
  using Seconds = std::chrono::duration<double>;
  for (const char* kind : {"LP", "MIP", "crash"}) {
    SCOPED_TRACE(kind);
    const bool integers = std::string(kind) == "MIP";
    if (std::string(kind) == "crash")
      writeLongCrashLp(path("root.lp"));
    else
      writeLongRootLp(path("root.lp"), integers);
    auto t0 = std::chrono::steady_clock::now();
    const ToolRun atOnce = run(kSolve + " " + path("root.lp") + " --time-limit 0.01");
    const double setUp = Seconds(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(atOnce.exitCode, 3) << atOnce.out;
    t0 = std::chrono::steady_clock::now();
    const ToolRun limited = run(kSolve + " " + path("root.lp") + " --time-limit 1");
    const double took = Seconds(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(limited.exitCode, 3) << limited.out;
    EXPECT_NE(limited.out.find("status: no solution, time limit reached"), std::string::npos) << limited.out;
    EXPECT_LT(took, setUp + 1.0 + kStopWithin) << "set-up " << setUp << " s";

    const int sig = integers ? SIGTERM : SIGINT;
    const auto delay = std::chrono::milliseconds(static_cast<long long>(1000 * setUp) + 500);
#if defined(__SANITIZE_ADDRESS__)
    // What Clp allocated for a crash stopped in its passes stays allocated (the
    // layer's README says so): the leak check at the tool's end would change its
    // exit code.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string kept = asan ? asan : "";
    setenv("ASAN_OPTIONS", (kept + (kept.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
#endif
    const StoppedRun r = stopSolve({path("root.lp")}, path("log"), {sig}, delay);
#if defined(__SANITIZE_ADDRESS__)
    if (asan)
      setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
      unsetenv("ASAN_OPTIONS");
#endif
    EXPECT_LT(Seconds(r.took).count(), kStopWithin) << r.out;
    ASSERT_TRUE(r.status != -1 && WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 4) << r.out;
    EXPECT_NE(r.out.find("status: no solution, aborted"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("stopped by ") + (integers ? "SIGTERM" : "SIGINT")), std::string::npos) << r.out;
  }
}

// The back end "scip" on one row of 500,000 terms spends seconds inside
// Clp's presolve, which asks no stop: a signal at any moment still ends the
// LP's solve within its bound, without a solution, as a stop.
TEST_F(ToolsFixture, Z3rkSolveStopsAnLpInsideThePresolve) {
  {
    std::ofstream lp(path("row.lp"));
    lp << "Maximize\n obj:";
    for (int j = 0; j < 500000; ++j) lp << " + " << (j % 5) + 1 << " x" << j;
    lp << "\nSubject To\n c:";
    for (int j = 0; j < 500000; ++j) lp << " + " << (j % 7) + 1 << " x" << j;
    lp << " <= 1000\nEnd\n";
  }
  const StoppedRun r = stopSolve({path("row.lp")}, path("log"), {SIGINT}, std::chrono::milliseconds(2500));
  ASSERT_TRUE(r.status != -1 && WIFEXITED(r.status)) << r.out;
  if (WEXITSTATUS(r.status) == 0) GTEST_SKIP() << "solved before the signal";
  EXPECT_EQ(WEXITSTATUS(r.status), 4) << r.out;
  EXPECT_NE(r.out.find("status: no solution, aborted"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stopped by SIGINT"), std::string::npos) << r.out;
  EXPECT_LT(std::chrono::duration<double>(r.took).count(), stopWithin(1.5)) << r.out;
}

// A solution file that cannot be written is an error (exit 1 with the
// system's reason): in a folder the user may not write, and past a file-size
// limit. The existing file stays as it was and no temporary is left; a file
// that can be written is replaced whole.
TEST_F(ToolsFixture, Z3rkSolveWriteFailureKeepsTheOldSolution) {
  {
    std::ofstream lp(path("wide.lp"));  // 300 variables at 1: a solution file of some 2.6 KB
    lp << "Maximize\n obj:";
    for (int j = 0; j < 300; ++j) lp << " + x" << j;
    lp << "\nSubject To\n c0:";
    for (int j = 0; j < 300; ++j) lp << " + x" << j;
    lp << " <= 1000\nBounds\n";
    for (int j = 0; j < 300; ++j) lp << " x" << j << " <= 1\n";
    lp << "End\n";
  }
  std::filesystem::create_directories(dir / "ro");
  std::ofstream(path("s.txt")) << "old\n";
  std::ofstream(path("ro/s.txt")) << "old\n";
  // Past `ulimit -f 1` (1024 bytes): EFBIG, not SIGXFSZ's end of the process.
  ToolRun r =
      run("bash -c 'ulimit -f 1; exec " + kSolve + " " + path("wide.lp") + " --solution " + path("s.txt") + "'");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("status: optimal"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cannot write " + path("s.txt") + " (File too large)"), std::string::npos) << r.out;
  EXPECT_EQ(fileText(path("s.txt")), "old\n");
  EXPECT_TRUE(hiddenFiles(dir).empty());
  // The model files written before the solve: an error too.
  r = run(kSolve + " " + path("wide.lp") + " --write-lp " + path("missing/m.lp"));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("cannot write " + path("missing/m.lp")), std::string::npos) << r.out;
  // Written whole, in place of the old file, with its mode.
  std::filesystem::permissions(path("s.txt"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  r = run(kSolve + " " + path("wide.lp") + " --solution " + path("s.txt"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string text = fileText(path("s.txt"));
  EXPECT_EQ(text.substr(0, 8), "x0 = 1\nx") << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 300) << text;
  EXPECT_EQ(std::filesystem::status(path("s.txt")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(hiddenFiles(dir).empty());
  // A folder the user may not write: as root, the solve runs as nobody.
  using std::filesystem::perms;
  std::filesystem::permissions(dir / "ro", perms::owner_read | perms::owner_exec | perms::group_read |
                                               perms::group_exec | perms::others_read | perms::others_exec);
  std::string as = "";
  if (::geteuid() == 0) {
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (run(as + kSolve + " --help").exitCode != 0) GTEST_SKIP() << "cannot run z3rk-solve as another user here";
  }
  r = run(as + kSolve + " " + path("wide.lp") + " --solution " + path("ro/s.txt"));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("cannot write " + path("ro/s.txt") + " (Permission denied)"), std::string::npos) << r.out;
  EXPECT_EQ(fileText(path("ro/s.txt")), "old\n");
  EXPECT_TRUE(hiddenFiles(dir / "ro").empty());
}

// A pipe and standard output are written in place, a link whose target
// does not exist yet is written through, and the temporaries of an earlier
// run that was killed are removed.
TEST_F(ToolsFixture, Z3rkSolveWritesSpecialFilesInPlace) {
  std::ofstream(path("tiny.lp"))
      << "Maximize\n obj: x + y\nSubject To\n c: x + y <= 1\nBounds\n x <= 1\n y <= 1\nEnd\n";
  // standard output appended to a file: what it held stays
  std::ofstream(path("log.txt")) << "before\n";
  ToolRun r =
      run("bash -c 'exec " + kSolve + " " + path("tiny.lp") + " --solution /dev/stdout >> " + path("log.txt") + "'");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::string got = fileText(path("log.txt"));
  EXPECT_EQ(got.rfind("before\n", 0), 0u) << got;
  EXPECT_NE(got.find("x = "), std::string::npos) << got;
  // a named pipe stays a pipe, and its reader gets the solution
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  r = run("bash -c 'cat " + path("pipe") + " > " + path("from-pipe.txt") + " & exec " + kSolve + " " + path("tiny.lp") +
          " --solution " + path("pipe") + "'");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (int i = 0; i < 200 && fileText(path("from-pipe.txt")).find("x = ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(fileText(path("from-pipe.txt")).find("x = "), std::string::npos);
  EXPECT_EQ(std::filesystem::symlink_status(path("pipe")).type(), std::filesystem::file_type::fifo);
  std::filesystem::remove(path("pipe"));
  // a dangling link, and a temporary of a process that no longer runs
  std::filesystem::create_symlink("target.txt", path("link.txt"));
  std::ofstream(path(".target.txt.z3rk-solve-2147483646")) << "partial";
  r = run(kSolve + " " + path("tiny.lp") + " --solution " + path("link.txt"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(std::filesystem::symlink_status(path("link.txt")).type(), std::filesystem::file_type::symlink);
  EXPECT_NE(fileText(path("target.txt")).find("x = "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path(".target.txt.z3rk-solve-2147483646")));
}

// A model read from a named pipe is read once, by the reader of the model;
// a signal while the pipe waits for its writer ends the run as stopped.
TEST_F(ToolsFixture, Z3rkSolveReadsTheModelFromAPipe) {
  ASSERT_EQ(mkfifo(path("model.lp").c_str(), 0600), 0);
  const ToolRun r =
      run("bash -c 'printf \"Maximize\\n obj: x + y\\nSubject To\\n c: x + y <= 1\\nBounds\\n x <= 1\\n "
          "y <= 1\\nEnd\\n\" > " +
          path("model.lp") + " & exec timeout -s KILL 60 " + kSolve + " " + path("model.lp") + "'");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("status: optimal"), std::string::npos) << r.out;
  // no writer comes: SIGINT ends the wait
  const StoppedRun stopped = stopSolve({path("model.lp")}, path("log"), {SIGINT}, std::chrono::milliseconds(200));
  ASSERT_NE(stopped.status, -1) << stopped.out;
  ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.out;
  EXPECT_EQ(WEXITSTATUS(stopped.status), 4) << stopped.out;
  EXPECT_NE(stopped.out.find("stopped by SIGINT"), std::string::npos) << stopped.out;
  std::filesystem::remove(path("model.lp"));
}

TEST_F(ToolsFixture, GlpkAndCbcReadTheSameFiles) {
  const bool glpk = have("glpsol"), cbc = have("cbc");
  if (!glpk && !cbc) GTEST_SKIP() << "neither glpsol nor cbc is installed";
  for (const Expected& e : expectedResults()) {
    // Our own reading of the file.
    {
      SessionTestScope scope(L"lp-tools");
      VORPEX::VorpexModel model(L"");
      const std::string file = example(e.file);
      const std::wstring wide(file.begin(), file.end());
      ASSERT_TRUE(VORPEX::ReadLpFileReporting(model, CORE::CoreString(wide.c_str()), nullptr));
      const VORPEX::VorpexModelStatistics s = VORPEX::GetModelStatistics(model);
      EXPECT_EQ(s.nbLinearConstraints, std::size_t(e.rows)) << e.file;
      EXPECT_EQ(s.nbVariables, std::size_t(e.columns)) << e.file;
      std::size_t rowNonZeros = 0;  // the statistics count the objective's too
      for (auto it = model.constraints(); it.ok(); ++it) rowNonZeros += VORPEX::countNonZeroMonomes(*it);
      EXPECT_EQ(rowNonZeros, std::size_t(e.nonzeros)) << e.file;
      EXPECT_EQ(s.nbIntegerVariables + s.nbBinaryVariables, std::size_t(e.integers)) << e.file;
    }
    if (glpk) {
      const ToolRun r = run("glpsol --lp " + example(e.file) + " -o " + path("g.txt"));
      const std::string counts = std::to_string(e.rows) + " rows, " + std::to_string(e.columns) + " columns, " +
                                 std::to_string(e.nonzeros) + " non-zeros";
      EXPECT_NE(r.out.find(counts), std::string::npos) << e.file << r.out;
      if (e.integers) {
        EXPECT_NE(r.out.find(std::to_string(e.integers) + " integer variables"), std::string::npos) << r.out;
      }
      std::ifstream in(path("g.txt"));
      const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (e.status == "optimal")
        expectNear(numberAfter(report, "obj = "), e.objective, e.file + report);
      else
        EXPECT_EQ(report.find("OPTIMAL"), std::string::npos) << e.file << report;
    }
    if (cbc) {
      const ToolRun stat = run("cbc " + example(e.file) + " -stat quit");
      if (e.integers) {
        EXPECT_NE(stat.out.find("Original problem has " + std::to_string(e.integers) + " integers"), std::string::npos)
            << stat.out;
      }
      const ToolRun r = run("cbc " + example(e.file) + " solve quit");
      if (e.status == "optimal") {
        expectNear(cbcObjective(r.out), e.objective, e.file + r.out);
      } else {
        EXPECT_TRUE(std::isnan(cbcObjective(r.out))) << r.out;
      }
    }
  }
}

TEST_F(ToolsFixture, FilesWrittenByGlpkAndCbcSolveUnderZ3rkSolve) {
  const bool glpk = have("glpsol"), cbc = have("cbc");
  if (!glpk && !cbc) GTEST_SKIP() << "neither glpsol nor cbc is installed";
  for (const Expected& e : expectedResults()) {
    if (glpk) {
      run("glpsol --lp " + example(e.file) + " --check --wlp " + path("g.lp"));
      const ToolRun r = run(kSolve + " " + path("g.lp"));
      EXPECT_NE(r.out.find("status: " + e.status), std::string::npos) << e.file << r.out;
      if (e.status == "optimal") expectNear(numberAfter(r.out, "objective: "), e.objective, e.file + r.out);
    }
    if (cbc) {
      // cbc writes its presolved model (a maximisation as the minimisation of
      // the negated objective, without the constant its presolve took out):
      // the reference is cbc's own solve of that file.
      run("cbc " + example(e.file) + " -export " + path("c.lp"));
      const ToolRun own = run("cbc " + path("c.lp") + " solve quit");
      const ToolRun r = run(kSolve + " " + path("c.lp"));
      EXPECT_NE(r.out.find("status: " + e.status), std::string::npos) << e.file << r.out;
      if (e.status == "optimal") expectNear(numberAfter(r.out, "objective: "), cbcObjective(own.out), e.file + r.out);
    }
  }
}

TEST_F(ToolsFixture, NlFormSolvedByScipyMatchesCbcOnTheLpForm) {
  if (!have("cbc") || std::system("/usr/bin/python3 -c 'import scipy' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cbc or Debian's python3 with scipy is missing";
  for (const char* file : {"lp.lp", "mip.lp"}) {
    ASSERT_EQ(run(kSolve + " " + example(file) + " --write-nl " + path("m.nl")).exitCode, 0);
    const ToolRun nl = run("/usr/bin/python3 " + std::string(ZFN_ENGINE_TEST_DATA) + "/nl_milp.py " + path("m.nl"));
    const ToolRun lp = run("cbc " + example(file) + " solve quit");
    ASSERT_EQ(nl.out.rfind("optimal ", 0), 0u) << nl.out;
    expectNear(numberAfter(nl.out, "optimal "), cbcObjective(lp.out), std::string(file) + nl.out);
  }
}

}  // namespace lp_tools_test
