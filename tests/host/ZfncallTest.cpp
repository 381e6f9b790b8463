// zfncall end to end, run as a subprocess on the test plug-in and small CSVs.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/ZfncallRun.h"

namespace zfncall_test {

namespace {

using Result = zfntest::ZfncallResult;
using zfntest::slurp;

// Starts the zfncall program as a child process and checks its exit code, standard output and
// standard error, together with the output files it leaves. A test writes its CSV inputs with
// file(), passes their paths to run() and compares the returned Result. GoogleTest makes a new
// fixture object for each test, so a test's runner and folder path are set up anew before its body
// starts. The expected exit codes are 0 for success, 1 for a call that fails or is stopped, 2 for
// usage and input errors, and 128 plus the signal number after a second signal. The last part runs
// one test body over a table of error cases, with paths filled in when the case runs.
class Zfncall : public ::testing::Test {
protected:
  // The runner is a member and so exists before SetUp, which copies its folder path. A derived
  // fixture that overrides SetUp has to call this one first, or dir stays empty and the paths
  // built from it are wrong.
  void SetUp() override { dir = runner.dir(); }
  std::string file(const std::string& name, const std::string& content) { return runner.file(name, content); }
  // whileRunning receives the process id of the child, which lets a test send signals in the
  // middle of a call. viaPipe changes how the input text reaches standard input: zfncall has one
  // way of reading for a pipe and another for input it can map.
  Result run(std::vector<std::string> args, const std::string& input = std::string(), bool viaPipe = false,
             const std::function<void(pid_t)>& whileRunning = {}) {
    return runner.run(std::move(args), input, viaPipe, whileRunning);
  }

  zfntest::ZfncallRunner runner{ZFNCALL_PATH};
  std::string dir;
  const std::string lib = ZFN_TEST_PLUGIN;
};

}  // namespace

TEST_F(Zfncall, ListsAndDescribes) {
  Result r = run({"list", lib});
  ASSERT_EQ(r.exit, 0) << r.err;
  // The spacing is part of the check. The 2 and the 1 are the numbers of inputs and outputs, the
  // same as "2 Inputs, 1 Output" in the describe text below.
  EXPECT_NE(r.out.find("1     ROW_SUMS     2   1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 functions in"), std::string::npos);

  r = run({"describe", lib, "ROW_SUMS"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // Each fragment is searched for on its own, so text between fragments may change freely. A
  // fragment that spans several lines also fixes the order and indentation of those lines.
  for (const char* s : {"  --in DATA        input table\n",
                        "\"[ID]+/ispc_REFID:VALUES\": 1 or more columns INTEGER or DOUBLE (group VALUES)",
                        "  --in PARAMETERS  input table of parameters, CSV header NAME,INTARGS,DOUBLEARGS,STRINGARGS",
                        "  --out RESULT     output table\n      the columns of group ID\n      SUM DOUBLE\n",
                        "PARALLEL_BY_PARTITION_ENABLED_INTAB1 = DATA", "displayName: Row sums (2 Inputs, 1 Output)",
                        "Parameters (rows of PARAMETERS):\n  SCALE  Double  optional  valid (0,+INF)  default 1\n",
                        "Factor applied to every sum", "Column patterns: I INTEGER, D DOUBLE"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
}

// A call that returns success after its --timeout has cancelled it (the
// test function waits without looking at the cancel) is reported as
// stopped, and its output is not written.
TEST_F(Zfncall, ACallThatEndsAfterTheCancelIsStoppedNotASuccess) {
  std::string data = file("data.csv", "ID,A\n1,2\n");
  // The 600 ms delay has to lie between two limits. It is longer than the timeout of 200 ms, so
  // the cancel comes first, and shorter than 200 ms plus the 1.5 s zfncall waits after a cancel,
  // so the function still returns by itself. A delay above 1.7 s would test the forced end
  // instead.
  std::string params = file("params.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nDELAY_MS,,600,\n");
  // The file exists before the call with known text, so that any write or truncation shows in the
  // comparison at the end.
  std::string out = file("out.csv", "old\n");
  Result r = run({"call", lib, "ROW_SUMS", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params, "--out",
                  "RESULT=" + out, "--timeout", "0.2"});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_NE(r.err.find("zfncall: ROW_SUMS was stopped by the --timeout of 0.2 s"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(out), "old\n");
}

// Reading the inputs is part of the call: a pipe whose writer never comes
// ends by the --timeout, and standard input larger than the --memory-limit is
// refused before it is held.
TEST_F(Zfncall, ReadingTheInputsKeepsTheTimeoutAndTheMemoryLimit) {
  const std::string fifo = dir + "/pipe.csv";
  // Opening a FIFO for reading normally blocks until a writer opens it, and none does here. This
  // is an ASSERT because without the FIFO the run would test a missing file instead of a wait.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string params = file("params.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\n");
  const auto start = std::chrono::steady_clock::now();
  Result r = run({"call", lib, "ROW_SUMS", "--in", "DATA=" + fifo, "--in", "PARAMETERS=" + params, "--timeout", "0.3"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_NE(r.err.find("ROW_SUMS: the inputs were not read within the --timeout of 0.3 s"), std::string::npos) << r.err;
  // The bound is far above the 0.3 s timeout to leave room for a slow machine. It is there to
  // catch a wait that goes on, not to measure the timeout.
  EXPECT_LT(seconds, 30.0);
  zfntest::ZfncallRunner shell("/bin/bash");
  // The braces join both commands into one stream of 5 + 30000 * 12 = 360005 bytes, well over the
  // limit of 100000. The exit status of a shell pipeline is that of its last command, so r.exit is
  // the code of zfncall.
  r = shell.run({"-c", "{ echo ID,A; yes 12345,678.5 | head -n 30000; } | '" + std::string(ZFNCALL_PATH) + "' call '" +
                           lib + "' ROW_SUMS --in DATA=- --in PARAMETERS='" + params + "' --memory-limit 100000"});
  EXPECT_EQ(r.exit, 2) << r.err;
  EXPECT_NE(r.err.find("standard input: more than 100000 bytes"), std::string::npos) << r.err;
}

TEST_F(Zfncall, CallsWithTypedHeadersNullsAndQuotes) {
  // The first ID is quoted because it holds a comma and quotes, and it must come out quoted the
  // same way. Row y has no value at all, so its sum is NULL and is written as an empty field, not
  // as 0.
  std::string data = file("data.csv", "ID,A:INTEGER,B\n\"x, \"\"1\"\"\",1,2.5\ny,,\nz,3,0.1\n");
  std::string params = file("params.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nSCALE,,2,\n");
  std::string out = dir + "/out.csv";
  Result r =
      run({"call", lib, "ROW_SUMS", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params, "--out", "RESULT=" + out});
  ASSERT_EQ(r.exit, 0) << r.err;
  // expected: python3 repr((1+2.5)*2), repr((3+0.1)*2)
  EXPECT_EQ(slurp(out), "ID:VARCHAR,SUM:DOUBLE\n\"x, \"\"1\"\"\",7\ny,\nz,6.2\n");

  // Printed when no file is given; a derived layout from the input's groups.
  std::string ints = file("ints.csv", "ID,A,B\n1,2,\n2,-1,4\n");
  r = run({"call", lib, "SCALED_COPY", "--in", "DATA=" + ints, "--in", "PARAMETERS=" + params});
  ASSERT_EQ(r.exit, 0) << r.err;
  // ID is copied with its INTEGER type and the scaled columns become DOUBLE. The empty B of the
  // first row stays empty, while -1 and 4 become -2 and 8. Without --out, each table has a "#
  // NAME" line before it and a blank line after it.
  EXPECT_EQ(r.out, "# RESULT\nID:INTEGER,SCALED_A:DOUBLE,SCALED_B:DOUBLE\n1,4,\n2,-2,8\n\n");

  // A declared output layout.
  r = run({"call", lib, "ROW_SUMS", "--in", "DATA=" + ints, "--in", "PARAMETERS=" + params, "--layout",
           "RESULT=KEY VARCHAR(10), TOTAL DOUBLE"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // The layout decides names and types, so the integer ID comes out as VARCHAR under KEY. A NULL
  // is skipped when the row has another value: row 1 gives 2 * 2 = 4, row 2 gives (-1 + 4) * 2 =
  // 6.
  EXPECT_EQ(r.out, "# RESULT\nKEY:VARCHAR,TOTAL:DOUBLE\n1,4\n2,6\n\n");
}

TEST_F(Zfncall, CallsOnColumnsAndIntegerScalars) {
  // Y stands before X on purpose, to show that columns are matched by name. Taken by position, the
  // first row would give 2/1 + 1 = 3 instead of 1.5.
  std::string xy = file("xy.csv", "Y:DOUBLE,X\n2,1\n4,\n");
  Result r = run({"call", lib, "DIVIDE", "--columns", xy, "--scalar", "OFFSET=1"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // Of the three line ends after QUOTIENT's value, the first ends the row 1.5, the second is the
  // NULL row and the third is the blank line that closes the table.
  EXPECT_EQ(r.out, "# RESULT\nQUOTIENT:DOUBLE\n1.5\n\n\n");  // 1/2 + 1, then NULL
  // Columns one by one: by short or full name, a one-column file.
  std::string x = file("x.csv", "ANY\n3\n");
  // The single column of x.csv is taken for X although its header says ANY. From xy.csv, which has
  // two columns, Y is picked by name. The result is 3/2 + 0 = 1.5, one row like X; the second Y
  // value adds no row.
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

TEST_F(Zfncall, WarnsAboutParameterNamesTheFunctionDoesNotDocument) {
  std::string data = file("d.csv", "ID,A\n1,2\n");
  // Each case pairs a parameter table with the exact warning text that standard error must hold.
  struct Case {
    const char* params;
    const char* warning;  // empty: none
  } cases[] = {
      {"NAME,INTARGS,DOUBLEARGS,STRINGARGS\nSCALE,,2,\n", ""},
      {"NAME,INTARGS,DOUBLEARGS,STRINGARGS\nSCALEE,,2,\n",
       "zfncall: warning: ROW_SUMS: describe does not list the parameter SCALEE (closest documented name: "
       "SCALE)\n"},
      {"NAME,INTARGS,DOUBLEARGS,STRINGARGS\nscale,,2,\nscale,,3,\n",
       "zfncall: warning: ROW_SUMS: describe does not list the parameter scale (closest documented name: "
       "SCALE)\n"},
  };
  for (const auto& c : cases) {
    // The same file name is written again in each pass, so every run reads the table of its own
    // case.
    std::string params = file("p.csv", c.params);
    Result r = run({"call", lib, "ROW_SUMS", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params});
    EXPECT_EQ(r.exit, 0) << r.err;
    // Comparing the whole text also proves that a name is reported once: the last case has two
    // rows named scale and expects a single warning. Parameter names are case-sensitive, unlike
    // the function names that zfncall looks up.
    EXPECT_EQ(r.err, c.warning);
    // What the plug-in takes is unchanged: an unknown name is still ignored.
    EXPECT_NE(r.out.find(std::string(c.warning).empty() ? "1,4\n" : "1,2\n"), std::string::npos) << r.out;
    r = run({"call", lib, "ROW_SUMS", "--quiet", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params});
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Zfncall, FindsFunctionsByExactThenCaseInsensitiveName) {
  std::string data = file("d.csv", "ID,A\n1,2\n");
  // The lower-case name has no exact match and is found by ignoring case. PARAMETERS is left out,
  // so the default scale of 1 gives the sum 2.
  Result r = run({"call", lib, "row_sums", "--in", "DATA=" + data});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "# RESULT\nID:INTEGER,SUM:DOUBLE\n1,2\n\n");
  r = run({"describe", lib, "Divide"});
  EXPECT_EQ(r.exit, 0) << r.err;
  // One letter is missing, so neither lookup step matches. A near name is suggested but not run,
  // and the exit code is 2 because no call was made.
  r = run({"call", lib, "ROW_SUM", "--in", "DATA=" + data});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("unknown function ROW_SUM in " + lib + "; closest names: ROW_SUMS, "), std::string::npos)
      << r.err;
}

TEST_F(Zfncall, TypeErrorsNameTableColumnFoundAndAllowedTypes) {
  // The type in the header makes A a VARCHAR column whatever its values are, so the test does not
  // depend on how types are guessed.
  std::string data = file("d.csv", "ID,A:VARCHAR\n1,x\n");
  Result r = run({"call", lib, "ROW_SUMS", "--in", "DATA=" + data});
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err, "zfncall: input table DATA, column A: type VARCHAR found, INTEGER or DOUBLE allowed here\n");
}

TEST_F(Zfncall, WritesNumbersInTheirShortestForm) {
  // Row 2 needs 17 digits, since 0.1 + 0.2 is not exactly 0.3 in binary; output cut to 15 digits
  // would show 0.285 and read back as another number. Row 3 checks the exponent form.
  std::string data = file("d.csv", "ID,A,B\n1,1,\n2,0.1,0.2\n3,1e300,\n");
  std::string params = file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nSCALE,,0.95,\n");
  Result r =
      run({"call", lib, "ROW_SUMS", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params, "--out", "RESULT=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // expected: python3 repr(1*0.95), repr((0.1+0.2)*0.95), repr(1e300*0.95)
  EXPECT_EQ(r.out, "ID:INTEGER,SUM:DOUBLE\n1,0.95\n2,0.28500000000000003\n3,9.5e+299\n");
}

TEST_F(Zfncall, StandardInputAndOutput) {
  std::string params = file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nSCALE,,2,\n");
  // One input from standard input, the only output to standard output: the
  // output is the CSV alone.
  Result r = run({"call", lib, "ROW_SUMS", "--in", "DATA=-", "--in", "PARAMETERS=" + params, "--out", "RESULT=-"},
                 "ID,A\r\n7,1.5\r\n");
  ASSERT_EQ(r.exit, 0) << r.err;
  // The input lines end in CR LF and the output lines in LF, so the CR must not become part of the
  // last field. The sum is 1.5 * 2 = 3.
  EXPECT_EQ(r.out, "ID:INTEGER,SUM:DOUBLE\n7,3\n");
  // The same through a pipe (read to its end, not mapped).
  r = run({"call", lib, "ROW_SUMS", "--in", "DATA=-", "--in", "PARAMETERS=" + params, "--out", "RESULT=-"},
          "ID,A\r\n7,1.5\r\n", true);
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "ID:INTEGER,SUM:DOUBLE\n7,3\n");
  // Columns from standard input.
  r = run({"call", lib, "DIVIDE", "--columns", "-", "--scalar", "OFFSET=0", "--out", "RESULT=-"}, "X,Y\n1,4\n");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "QUOTIENT:DOUBLE\n0.25\n");
  // Errors in standard input name it.
  r = run({"call", lib, "ROW_SUMS", "--in", "DATA=-"}, "ID,A\n1,2,3\n");
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("standard input line 2: row has 3 fields"), std::string::npos) << r.err;
}

TEST_F(Zfncall, OutputFilesAreCheckedBeforeTheCall) {
  std::string data = file("d.csv", "ID,A\n1,2\n");
  // The folder does not exist, so the file could not be created. Exit code 2 instead of 1 tells
  // that this was refused as a usage error before the function ran.
  Result r = run({"call", lib, "ROW_SUMS", "--in", "DATA=" + data, "--out", "RESULT=" + dir + "/no/such/dir/x.csv"});
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err, "zfncall: --out RESULT: cannot write " + dir + "/no/such/dir/x.csv (No such file or directory)\n");
  EXPECT_EQ(r.out, "");
  // A failing call leaves an existing output file as it was and makes no new one.
  std::string kept = file("kept.csv", "old content\n");
  // The zero in Y makes DIVIDE fail during the call, after the check of the output path has
  // passed. Both runs below use it, one with an existing output file and one with a new name.
  std::string xy = file("xy.csv", "X,Y\n1,0\n");
  r = run({"call", lib, "DIVIDE", "--columns", xy, "--scalar", "OFFSET=0", "--out", "RESULT=" + kept});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(slurp(kept), "old content\n");
  r = run({"call", lib, "DIVIDE", "--columns", xy, "--scalar", "OFFSET=0", "--out", "RESULT=" + dir + "/new.csv"});
  EXPECT_EQ(r.exit, 1);
  // With F_OK, access tests for existence alone and returns nonzero when the file is not there.
  EXPECT_NE(access((dir + "/new.csv").c_str(), F_OK), 0);
}

TEST_F(Zfncall, ParameterTableMayBeLeftOutWhenEveryParameterIsOptional) {
  std::string data = file("d.csv", "ID,A,B\n1,2,3\n");
  Result r = run({"call", lib, "ROW_SUMS", "--in", "DATA=" + data, "--out", "RESULT=-"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // The scale falls back to its default of 1, so the sum is 2 + 3 = 5.
  EXPECT_EQ(r.out, "ID:INTEGER,SUM:DOUBLE\n1,5\n");
}

TEST_F(Zfncall, ProgressLineForLongCalls) {
  std::string data = file("d.csv", "ID,A\n1,2\n");
  std::string params =
      file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nDELAY_MS,,300,\nPROGRESS_INDICATOR_ID,,,job-1\n");
  // The call lasts at least 300 ms and the progress line is due after 50 ms, so there is time for
  // it to appear. The arguments are kept in a vector so that the variants below differ from this
  // run by one option each.
  std::vector<std::string> call{
      "call",  lib,        "ROW_SUMS",         "--in", "DATA=" + data, "--in", "PARAMETERS=" + params,
      "--out", "RESULT=-", "--progress-after", "0.05"};
  // Standard error is no terminal here: no line unless forced.
  Result r = run(call);
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto forced = call;
  forced.push_back("--progress");
  r = run(forced);
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "ID:INTEGER,SUM:DOUBLE\n1,2\n");
  // rfind with position 0 is a test for a prefix. The carriage return in front lets each new state
  // overwrite the last one on the same terminal line.
  EXPECT_EQ(r.err.rfind("\rzfncall: ROW_SUMS running ", 0), 0u) << r.err;
  // The last state ends the line: every step reported.
  EXPECT_NE(r.err.find(", step 6 of 6 (100 %): waited 300 ms\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
  // Both options are now given, and --quiet wins over --progress.
  forced.push_back("--quiet");
  r = run(forced);
  EXPECT_EQ(r.err, "");
}

// A call that does not poll the cancel (the test plug-in sleeps): zfncall
// ends it 1.5 s after the --timeout or a signal, with exit code 1, and
// writes no output file; a second signal ends zfncall at once.
TEST_F(Zfncall, TimeoutAndSignalsEndACallThatDoesNotStop) {
  std::string data = file("d.csv", "ID,A\n1,2\n");
  // The function would sleep for 20 s. That is far beyond every limit in this test, so a run that
  // ends early was ended by zfncall and not by the function returning.
  std::string params = file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nDELAY_MS,,20000,\n");
  std::string kept = file("kept.csv", "old content\n");
  const std::vector<std::string> call{"call",
                                      lib,
                                      "ROW_SUMS",
                                      "--in",
                                      "DATA=" + data,
                                      "--in",
                                      "PARAMETERS=" + params,
                                      "--out",
                                      "RESULT=" + dir + "/new.csv"};
  auto timed = call;
  // The expected end is 0.2 s + 1.5 s = 1.7 s after the start. The 5 s bound below leaves room for
  // a slow machine and is still clearly under the 20 s of the function.
  timed.insert(timed.end(), {"--timeout", "0.2"});
  const auto start = std::chrono::steady_clock::now();
  Result r = run(timed);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_EQ(r.err,
            "zfncall: ROW_SUMS did not stop within 1.5 s of the cancel (the --timeout of 0.2 s); zfncall ends\n");
  EXPECT_LT(took, 5.0);
  EXPECT_NE(access((dir + "/new.csv").c_str(), F_OK), 0);
  // SIGINT, then SIGTERM: the second one ends zfncall at once (128 + its number).
  auto signals = call;
  // This relies on the RESULT value being the last argument in call. An option added behind it
  // would be overwritten here instead. The existing file is used so that the test can see it was
  // left alone.
  signals[signals.size() - 1] = "RESULT=" + kept;
  // The function runs while the child is alive and gets its process id. The result is that of the
  // finished child, so the checks below see the effect of both signals.
  r = run(signals, "", false, [](pid_t pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the call runs by then
    kill(pid, SIGINT);
    // The pause keeps the two signals apart so that SIGINT is handled first. It must stay under
    // the 1.5 s that zfncall waits after a cancel; otherwise zfncall would already have ended with
    // exit code 1 before SIGTERM came.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGTERM);
  });
  // SIGTERM is 15, so the expected code is 143.
  EXPECT_EQ(r.exit, 128 + SIGTERM) << r.err;
  EXPECT_EQ(r.err, "zfncall: stopping the call (a second signal ends zfncall at once)\n");
  EXPECT_EQ(slurp(kept), "old content\n");
  // A negative limit is a usage error; help call names the option.
  timed.back() = "-1";
  // The last element of timed is the value of --timeout, because the option was added at the end,
  // so this run has a timeout of -1.
  EXPECT_EQ(run(timed).exit, 2);
  r = run({"help", "call"});
  EXPECT_NE(r.out.find("--timeout"), std::string::npos);
  EXPECT_NE(r.out.find("User canceled"), std::string::npos);
}

TEST_F(Zfncall, VersionHelpAndUnknownCommands) {
  Result r = run({"--version"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out.rfind("zfncall ", 0), 0u) << r.out;
  r = run({"help"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_NE(r.out.find("Subcommands:"), std::string::npos) << r.out;
  r = run({"help", "call"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_NE(r.out.find("--print-all"), std::string::npos) << r.out;
  r = run({"lst", lib});
  EXPECT_EQ(r.exit, 2);
  // The usage text follows the message, so the message is checked as a prefix and the usage text
  // separately.
  EXPECT_EQ(r.err.rfind("zfncall: unknown command \"lst\" (did you mean list?)\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("Subcommands:"), std::string::npos) << r.err;
  // With no arguments the usage text goes to standard error with exit code 2, whereas the help
  // command prints it to standard output with exit code 0.
  r = run({});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("Subcommands:"), std::string::npos) << r.err;
}

TEST_F(Zfncall, ListsWhichEntriesAreBuiltAndTheTopics) {
  Result r = run({"list", "--built", lib});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("1     ROW_SUMS     2   1    built\n"), std::string::npos) << r.out;
  // The 3 is the same count that the plain list prints as "3 functions in".
  EXPECT_NE(r.out.find(": 3 built, 0 not available\n"), std::string::npos) << r.out;
  r = run({"topics", lib});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("ZFN_HOST_PROGRESS"), std::string::npos) << r.out;
}

// Usage and input errors: exit 2 with a clear message. In the arguments and
// messages "@L" stands for the test plug-in and "@D/" for the test folder.
struct ErrorCase {
  std::vector<std::string> args;
  // A part of standard error that must appear, not the whole text, so a case can leave out the
  // start of a message or a system-dependent end.
  std::string message;
};

// Adds a fixed set of input files to the base fixture. They are written for each case even if it
// reads one or two of them, which lets the cases be plain data that name files.
class ZfncallErrors : public Zfncall, public ::testing::WithParamInterface<ErrorCase> {
protected:
  void SetUp() override {
    // Has to come first, since expand() builds its paths from the dir that it sets.
    Zfncall::SetUp();
    file("g.csv", "X,Y\n1,2\n");
    file("b.csv", "X,Y\n1,2\n3\n");
    file("q.csv", "X,Y\n1,\"2\n");
    // The declared INTEGER makes 1.5 an error; without it the type would be taken from the values.
    file("t.csv", "X:INTEGER,Y\n1.5,2\n");
    file("d.csv", "X,Y\n1,n/a\n");
    file("one.csv", "ID\n1\n");
    file("ab.csv", "A,B\n1,2\n");
    // A header without rows is a valid, empty parameter table. Cases that use it therefore fail
    // because of their DATA file.
    file("p.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\n");
    file("short.csv", "NAME,I,D,S\n");
    // The second data row has an integer but no NAME. The message calls it row 2, not counting the
    // header.
    file("noname.csv", "NAME,INTARGS,DOUBLEARGS,STRINGARGS\nSCALE,,2,\n,1,,\n");
    // A hexadecimal floating-point number is accepted by the C function strtod, but it must be
    // refused in a CSV.
    file("hex.csv", "ID,X:DOUBLE\n1,0x1p3\n");
    file("float128.csv", "ID,SPEND:FLOAT128\n1,2\n");
    file("mostly.csv", "ID,X\n1,n/a\n2,3\n3,4\n4,-\n5,6\n");
  }
  // Replaces one marker at a time and searches again from the start until none is left, so the
  // inserted paths must not contain a marker themselves. The slash belongs to the second marker:
  // "@D/b.csv" becomes dir + "/b.csv".
  std::string expand(std::string s) const {
    for (size_t p; (p = s.find("@L")) != std::string::npos;) s.replace(p, 2, lib);
    for (size_t p; (p = s.find("@D/")) != std::string::npos;) s.replace(p, 3, dir + "/");
    return s;
  }
};

TEST_P(ZfncallErrors, ExitWithTwoAndAMessage) {
  std::vector<std::string> args;
  for (const auto& a : GetParam().args) args.push_back(expand(a));
  // The message is expanded as well, because some messages quote the path of the file.
  std::string message = expand(GetParam().message);
  Result r = run(args);
  EXPECT_EQ(r.exit, 2) << message << "\n" << r.err;
  EXPECT_NE(r.err.find(message), std::string::npos) << "expected: " << message << "\ngot: " << r.err;
}

// The cases are created when the tests are registered, before any fixture has a folder, which is
// why they hold markers instead of paths. Several cases pass g.csv as PARAMETERS although its
// columns are X,Y. They expect the error in DATA, which shows that this one is reported before the
// columns of the parameter table are checked.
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
        ErrorCase{{"call", "@L", "DIVIDE", "--columns", "@D/g.csv"}, "DIVIDE needs --scalar OFFSET=VALUE"},
        ErrorCase{{"call", "@L", "DIVIDE", "--in", "X=@D/ab.csv", "--in", "Y=@D/g.csv", "--scalar", "OFFSET=0"},
                  "no column X for input column VALUE/X"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/missing.csv", "--in", "PARAMETERS=@D/g.csv"},
                  "missing.csv: cannot open file"},
        ErrorCase{{"call", "@L", "NOPE"}, "unknown function NOPE in"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "PARAMETERS=@D/g.csv"},
                  "ROW_SUMS takes 2 inputs (DATA, PARAMETERS), 1 given; missing --in for DATA"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "FOO=@D/g.csv"},
                  "--in FOO: ROW_SUMS has no input table or column of that name (DATA, "
                  "PARAMETERS)"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--out", "DATA=x.csv"},
                  "--out DATA: ROW_SUMS has no output table of that name (RESULT)"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/g.csv", "--in", "DATA=@D/g.csv"},
                  "--in DATA is given twice"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/g.csv", "--in", "PARAMETERS=@D/g.csv", "--layout",
                   "RESULT=Q REAL"},
                  "unknown type \"REAL\""},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA"}, "--in \"DATA\": expected NAME=VALUE"},
        ErrorCase{
            {"call", "@L", "ROW_SUMS", "--in", "DATA=@D/ab.csv", "--in", "PARAMETERS=@D/short.csv"},
            "PARAMETERS: the columns of a parameter table are NAME,INTARGS,DOUBLEARGS,STRINGARGS, not NAME,I,D,S"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/ab.csv", "--in", "PARAMETERS=@D/noname.csv"},
                  "PARAMETERS: row 2 has no NAME"},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/hex.csv", "--in", "PARAMETERS=@D/p.csv"}, "\"0x1p3\""},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/float128.csv", "--in", "PARAMETERS=@D/p.csv"},
                  "unknown type \"FLOAT128\""},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=@D/mostly.csv", "--in", "PARAMETERS=@D/p.csv"},
                  "zfncall: warning: @D/mostly.csv, column X: read as text, though 3 of its 5 values are numbers; the "
                  "first of the 2 others is \"n/a\" on line 2\n"},
        ErrorCase{{"call", "@L", "SCALED_COPY", "--in", "DATA=@D/one.csv", "--in", "PARAMETERS=@D/p.csv"},
                  "output RESULT: cannot derive the columns of group \"ID\": input table DATA has 1 "
                  "columns, which do not fit its column types; declare it with --layout RESULT="},
        ErrorCase{{"call", "@L", "ROW_SUMS", "--in", "DATA=-", "--in", "PARAMETERS=-"},
                  "standard input (\"-\") can serve one --in or --columns only"},
        ErrorCase{
            {"call", "@L", "DIVIDE", "--columns", "-", "--scalar", "OFFSET=0", "--out", "RESULT=-", "--print-all"},
            "--print-all prints to standard output, which --out ...=- already takes"},
        ErrorCase{{"list", "@D/libnothing.so"}, "cannot load"}, ErrorCase{{"list"}, "LIB is required"},
        ErrorCase{{"frobnicate"}, ""}));

#endif  // ZFNCALL_PATH

}  // namespace zfncall_test
