// zfncall batch on lines written wrong: a line that is no call the batch can
// make (a line of run without its OUT and ERR, OUT or ERR naming a file the
// call reads or a shared library, words that are no call, a library that does
// not load) is refused before its files are opened, says why on standard
// error, answers "NUMBER 2" and makes the batch's exit code 2; the lines
// after it still run. The library is a copy in the test's folder, so a line
// that wrote over it would show.
#include <gtest/gtest.h>

#ifdef ZFNCALL_PATH

#include <unistd.h>

#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace zfncall_batch_lines_test {

namespace {

using zfntest::ZfncallResult;

const std::string kLib = ZFNDOQ_LIBRARY_PATH;
const std::string kPayment = "RATE,PERIODS,PRESENT,FUTURE,METHOD\n0.5,3,1000,0,0\n";

struct RefusedLine {
  const char* line;                    // the batch line, in the folder of the library's copy
  const char* reason;                  // what the refusal on standard error says
  std::vector<const char*> untouched;  // files that must keep their bytes (or stay absent)
};

}  // namespace

TEST(ZfncallBatchLines, ALineThatIsNoCallIsRefusedBeforeItsFilesAreOpened) {
  zfntest::ZfncallRunner runner(ZFNCALL_PATH);
  const std::string dir = runner.dir();
  const std::string library = zfntest::slurp(kLib);
  ASSERT_FALSE(library.empty());
  runner.file("libzfndoq.so", library);
  runner.file("pay.csv", kPayment);
  const std::vector<RefusedLine> cases = {
      // a line as run writes it: the library would be OUT, PAYMENT its ERR
      {"libzfndoq.so PAYMENT --columns pay.csv --out result=r.csv",
       "OUT libzfndoq.so is a shared library, which the call's standard output would write over",
       {"libzfndoq.so", "PAYMENT", "r.csv"}},
      {"out.txt libzfndoq.so ./libzfndoq.so PAYMENT --columns pay.csv",
       "ERR libzfndoq.so is a shared library, which the call's standard error would write over",
       {"libzfndoq.so", "out.txt"}},
      {"pay.csv err.txt ./libzfndoq.so PAYMENT --columns pay.csv",
       "OUT pay.csv is a file the line reads (its --columns file)",
       {"pay.csv", "err.txt"}},
      {"out.txt ./pay.csv ./libzfndoq.so PAYMENT --in VALUE/RATE=pay.csv --columns pay.csv",
       "ERR ./pay.csv is a file the line reads (its --in VALUE/RATE=pay.csv)",
       {"pay.csv", "out.txt"}},
      {"calls.txt err.txt ./libzfndoq.so PAYMENT --columns pay.csv",
       "OUT calls.txt is a file the line reads (the batch's own file of calls)",
       {"err.txt"}},
      // the words after OUT and ERR: no LIB, an unknown option
      {"out.txt err.txt PAYMENT --columns pay.csv",
       "its words after OUT and ERR are no call: FUNCTION is required",
       {"out.txt", "err.txt"}},
      {"out.txt err.txt ./libzfndoq.so PAYMENT --columns pay.csv --colums pay.csv",
       "its words after OUT and ERR are no call: The following arguments were not expected",
       {"out.txt", "err.txt"}},
      {"out.txt err.txt ./no-such-library.so PAYMENT --columns pay.csv",
       "its library ./no-such-library.so does not load",
       {"out.txt", "err.txt"}},
  };
  std::string lines;
  for (const RefusedLine& c : cases) lines += std::string(c.line) + "\n";
  // a call after them still runs
  lines += "good.csv good.err ./libzfndoq.so PAYMENT --columns pay.csv\n";
  runner.file("calls.txt", lines);
  const ZfncallResult r = runner.run({"batch", "calls.txt"});
  EXPECT_EQ(r.exit, 2) << r.err;
  std::string answers;
  for (size_t k = 1; k <= cases.size(); ++k) answers += std::to_string(k) + " 2\n";
  EXPECT_EQ(r.out, answers + std::to_string(cases.size() + 1) + " 0\n");
  EXPECT_EQ(zfntest::slurp(dir + "/libzfndoq.so"), library);
  EXPECT_EQ(zfntest::slurp(dir + "/pay.csv"), kPayment);
  EXPECT_EQ(zfntest::slurp(dir + "/calls.txt"), lines);
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].line);
    const std::string head = "zfncall: batch: calls.txt line " + std::to_string(k + 1) + " is refused: ";
    const size_t at = r.err.find(head);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string said = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(said.find(cases[k].reason), std::string::npos) << said;
    EXPECT_NE(said.find("; its OUT and ERR are not written"), std::string::npos) << said;
    for (const char* f : cases[k].untouched) {
      const std::string kept = std::string(f) == "libzfndoq.so" ? library
                               : std::string(f) == "pay.csv"    ? kPayment
                                                                : std::string();
      EXPECT_EQ(zfntest::slurp(dir + "/" + f), kept) << f;
      if (kept.empty()) {
        EXPECT_NE(access((dir + "/" + f).c_str(), F_OK), 0) << f << " was made";
      }
    }
  }
  // The call after the refused lines wrote its output, as zfncall call does.
  const ZfncallResult alone = runner.run({"call", "./libzfndoq.so", "PAYMENT", "--columns", "pay.csv"});
  ASSERT_EQ(alone.exit, 0) << alone.err;
  EXPECT_EQ(zfntest::slurp(dir + "/good.csv"), alone.out);
}

}  // namespace zfncall_batch_lines_test

#endif  // ZFNCALL_PATH
