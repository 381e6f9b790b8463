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

TEST_F(Zfncall, UsageAndInputErrorsExitWithTwo) {
  std::string good = file("g.csv", "X,Y\n1,2\n");
  std::string bad = file("b.csv", "X,Y\n1,2\n3\n");
  std::string quote = file("q.csv", "X,Y\n1,\"2\n");
  std::string badType = file("t.csv", "X:INTEGER,Y\n1.5,2\n");
  std::string badDouble = file("d.csv", "X,Y\n1,n/a\n");
  std::string one = file("one.csv", "ID\n1\n");
  std::string ab = file("ab.csv", "A,B\n1,2\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"call", lib, "ROW_SUMS", "--in", "DATA=" + bad, "--in", "PARAMETERS=" + good},
       "input table DATA: " + dir + "/b.csv line 3: row has 1 fields, the header has 2"},
      {{"call", lib, "ROW_SUMS", "--in", "DATA=" + quote, "--in", "PARAMETERS=" + good},
       "q.csv line 2: quoted field is not closed"},
      {{"call", lib, "ROW_SUMS", "--in", "DATA=" + badType, "--in", "PARAMETERS=" + good},
       "t.csv line 2, column X: \"1.5\" is not an INTEGER"},
      {{"call", lib, "DIVIDE", "--columns", badDouble, "--scalar", "OFFSET=0"},
       "input column VALUE/Y: " + dir + "/d.csv line 2, column Y: \"n/a\" is not a DOUBLE"},
      {{"call", lib, "DIVIDE", "--columns", good, "--scalar", "OFFSET=x"},
       "--scalar OFFSET: \"x\" is not an integer"},
      {{"call", lib, "DIVIDE", "--columns", good}, "DIVIDE needs --scalar OFFSET=VALUE"},
      {{"call", lib, "DIVIDE", "--in", "X=" + ab, "--in", "Y=" + good, "--scalar", "OFFSET=0"},
       "no column X for input column VALUE/X"},
      {{"call", lib, "ROW_SUMS", "--in", "DATA=" + dir + "/missing.csv", "--in", "PARAMETERS=" + good},
       "missing.csv: cannot open file"},
      {{"call", lib, "NOPE"}, "unknown function NOPE in"},
      {{"call", lib, "ROW_SUMS", "--in", "DATA=" + good},
       "ROW_SUMS takes 2 inputs (DATA, PARAMETERS), 1 given; missing --in for PARAMETERS"},
      {{"call", lib, "ROW_SUMS", "--in", "FOO=" + good},
       "--in FOO: ROW_SUMS has no input table or column of that name (DATA, PARAMETERS)"},
      {{"call", lib, "ROW_SUMS", "--out", "DATA=x.csv"},
       "--out DATA: ROW_SUMS has no output table of that name (RESULT)"},
      {{"call", lib, "ROW_SUMS", "--in", "DATA=" + good, "--in", "DATA=" + good},
       "--in DATA is given twice"},
      {{"call", lib, "ROW_SUMS", "--in", "DATA=" + good, "--in", "PARAMETERS=" + good, "--layout",
        "RESULT=Q REAL"},
       "unknown type \"REAL\""},
      {{"call", lib, "ROW_SUMS", "--in", "DATA"}, "--in \"DATA\": expected NAME=VALUE"},
      {{"call", lib, "SCALED_COPY", "--in", "DATA=" + one, "--in", "PARAMETERS=" + good},
       "output RESULT: cannot derive the columns of group \"ID\": input table DATA has 1 "
       "columns, which do not fit its column types; declare it with --layout RESULT="},
      {{"list", dir + "/libnothing.so"}, "cannot load"},
      {{"list"}, "LIB is required"},
      {{"frobnicate"}, ""},
  };
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.exit, 2) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << "expected: " << c.message << "\ngot: " << r.err;
  }
  Result help = run({"call", "--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("--layout"), std::string::npos);
}

#endif  // ZFNCALL_PATH
