// zfncall end to end, run as a subprocess on the test plug-in and small CSVs.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zfncall_test {

namespace {

struct Result {
  int exit = -1;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Zfncall : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zfncall-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
  }

  std::string file(const std::string& name, const std::string& content) {
    std::string p = dir + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  Result run(std::vector<std::string> args) {
    Result r;
    std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv;
      std::string prog = ZFNCALL_PATH;
      argv.push_back(prog.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
  }

  std::string dir;
  const std::string lib = ZFN_TEST_PLUGIN;
};

}  // namespace

TEST_F(Zfncall, ListsAndDescribes) {
  Result r = run({"list", lib});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("1     ROW_SUMS     2   1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 functions in"), std::string::npos);

  r = run({"describe", lib, "ROW_SUMS"});
  ASSERT_EQ(r.exit, 0) << r.err;
  for (const char* s : {"1. IN  DATA  table", "pattern \"[ID]+/ispc_REFID:VALUES\"", "SUM DOUBLE",
                        "derived \"/ispc_ID:ID\"", "PARALLEL_BY_PARTITION_ENABLED_INTAB1 = DATA",
                        "displayName: Row sums (2 Inputs, 1 Output)",
                        "SCALE  Double  optional  valid (0,+INF)  default 1",
                        "Factor applied to every sum"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
}

TEST_F(Zfncall, CallsWithTypedHeadersNullsAndQuotes) {
  std::string data = file("data.csv", "ID,A:INTEGER,B\n\"x, \"\"1\"\"\",1,2.5\ny,,\nz,3,0.1\n");
  std::string params = file("params.csv", "NAME,I,D,S\nSCALE,,2,\n");
  std::string out = dir + "/out.csv";
  Result r = run({"call", lib, "ROW_SUMS", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params,
               "--out", "RESULT=" + out});
  ASSERT_EQ(r.exit, 0) << r.err;
  // expected: python3 '%.17g' % ((1+2.5)*2), ((3+0.1)*2)
  EXPECT_EQ(slurp(out), "ID:VARCHAR,SUM:DOUBLE\n\"x, \"\"1\"\"\",7\ny,\nz,6.2000000000000002\n");

  // Printed when no file is given; a derived layout from the input's groups.
  std::string ints = file("ints.csv", "ID,A,B\n1,2,\n2,-1,4\n");
  r = run({"call", lib, "SCALED_COPY", "--in", "DATA=" + ints, "--in", "PARAMETERS=" + params});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "# RESULT\nID:INTEGER,SCALED_A:DOUBLE,SCALED_B:DOUBLE\n1,4,\n2,-2,8\n\n");

  // A declared output layout.
  r = run({"call", lib, "ROW_SUMS", "--in", "DATA=" + ints, "--in", "PARAMETERS=" + params,
           "--layout", "RESULT=KEY VARCHAR(10), TOTAL DOUBLE"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "# RESULT\nKEY:VARCHAR,TOTAL:DOUBLE\n1,4\n2,6\n\n");
}

TEST_F(Zfncall, CallsOnColumnsAndIntegerScalars) {
  std::string xy = file("xy.csv", "Y:DOUBLE,X\n2,1\n4,\n");
  Result r = run({"call", lib, "DIVIDE", "--columns", xy, "--scalar", "OFFSET=1"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "# RESULT\nQUOTIENT:DOUBLE\n1.5\n\n\n");  // 1/2 + 1, then NULL
  // Columns one by one: by short or full name, a one-column file.
  std::string x = file("x.csv", "ANY\n3\n");
  r = run({"call", lib, "DIVIDE", "--in", "X=" + x, "--in", "VALUE/Y=" + xy, "--scalar", "OFFSET=0"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "# RESULT\nQUOTIENT:DOUBLE\n1.5\n\n");
}

TEST_F(Zfncall, FunctionErrorExitsWithOne) {
  std::string data = file("d.csv", "X,Y\n1,2\n3,0\n");
  Result r = run({"call", lib, "DIVIDE", "--columns", data, "--scalar", "OFFSET=0"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "zfncall: DIVIDE failed: division by zero in row 2\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(Zfncall, HelpExitsWithZero) {
  Result help = run({"call", "--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("--layout"), std::string::npos);
}

// Usage and input errors: exit 2 with a clear message. In the arguments and
// messages "@L" stands for the test plug-in and "@D/" for the test folder.
struct ErrorCase {
  std::vector<std::string> args;
  std::string message;
};

class ZfncallErrors : public Zfncall, public ::testing::WithParamInterface<ErrorCase> {
 protected:
  void SetUp() override {
    Zfncall::SetUp();
    file("g.csv", "X,Y\n1,2\n");
    file("b.csv", "X,Y\n1,2\n3\n");
    file("q.csv", "X,Y\n1,\"2\n");
    file("t.csv", "X:INTEGER,Y\n1.5,2\n");
    file("d.csv", "X,Y\n1,n/a\n");
    file("one.csv", "ID\n1\n");
    file("ab.csv", "A,B\n1,2\n");
  }
  std::string expand(std::string s) const {
    for (size_t p; (p = s.find("@L")) != std::string::npos;) s.replace(p, 2, lib);
    for (size_t p; (p = s.find("@D/")) != std::string::npos;) s.replace(p, 3, dir + "/");
    return s;
  }
};

TEST_P(ZfncallErrors, ExitWithTwoAndAMessage) {
  std::vector<std::string> args;
  for (const auto& a : GetParam().args) args.push_back(expand(a));
  std::string message = expand(GetParam().message);
  Result r = run(args);
  EXPECT_EQ(r.exit, 2) << message << "\n" << r.err;
  EXPECT_NE(r.err.find(message), std::string::npos) << "expected: " << message << "\ngot: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZfncallErrors,
    ::testing::Values(
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/b.csv", "--in", "PARAMETERS=@D/g.csv"},
                  "input table DATA: @D/b.csv line 3: row has 1 fields, the header has 2"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/q.csv", "--in", "PARAMETERS=@D/g.csv"},
                  "q.csv line 2: quoted field is not closed"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/t.csv", "--in", "PARAMETERS=@D/g.csv"},
                  "t.csv line 2, column X: \"1.5\" is not an INTEGER"},
        ErrorCase{{"call", "@L", "DIVIDE", "--columns", "@D/d.csv", "--scalar", "OFFSET=0"},
                  "input column VALUE/Y: @D/d.csv line 2, column Y: \"n/a\" is not a DOUBLE"},
        ErrorCase{{"call", "@L", "DIVIDE", "--columns", "@D/g.csv", "--scalar", "OFFSET=x"},
                  "--scalar OFFSET: \"x\" is not an integer"},
        ErrorCase{{"call", "@L", "DIVIDE", "--columns", "@D/g.csv"},
                  "DIVIDE needs --scalar OFFSET=VALUE"},
        ErrorCase{{"call", "@L", "DIVIDE", "--in", "X=@D/ab.csv", "--in", "Y=@D/g.csv", "--scalar",
                   "OFFSET=0"},
                  "no column X for input column VALUE/X"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/missing.csv", "--in",
                   "PARAMETERS=@D/g.csv"},
                  "missing.csv: cannot open file"},
        ErrorCase{{"call", "@L", "NOPE"}, "unknown function NOPE in"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/g.csv"},
                  "ROW_SUMS takes 2 inputs (DATA, PARAMETERS), 1 given; missing --in for "
                  "PARAMETERS"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "FOO=@D/g.csv"},
                  "--in FOO: ROW_SUMS has no input table or column of that name (DATA, "
                  "PARAMETERS)"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--out", "DATA=x.csv"},
                  "--out DATA: ROW_SUMS has no output table of that name (RESULT)"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/g.csv", "--in", "DATA=@D/g.csv"},
                  "--in DATA is given twice"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/g.csv", "--in", "PARAMETERS=@D/g.csv",
                   "--layout", "RESULT=Q REAL"},
                  "unknown type \"REAL\""},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA"}, "--in \"DATA\": expected NAME=VALUE"},
        ErrorCase{{"call", "@L", "SCALED_COPY", "--in", "DATA=@D/one.csv", "--in",
                   "PARAMETERS=@D/g.csv"},
                  "output RESULT: cannot derive the columns of group \"ID\": input table DATA has 1 "
                  "columns, which do not fit its column types; declare it with --layout RESULT="},
        ErrorCase{{"list", "@D/libnothing.so"}, "cannot load"},
        ErrorCase{{"list"}, "LIB is required"},
        ErrorCase{{"frobnicate"}, ""}));

}  // namespace zfncall_test

#endif  // ZFNCALL_PATH
