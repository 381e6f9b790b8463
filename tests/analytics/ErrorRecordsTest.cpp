// Error records: the compiled records equal the data file, the raise protocol
// fills placeholders in order, registration happens once, a host exception
// reaches the host as the library's exception (any other exception as it
// is), and every failure of a NOEXCEPTION entry becomes its error row.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <zfnhost/TestHooks.h>

#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"
#include "dispatch/KIBMethodFrame.h"
#include "services/kibDefines.h"

namespace error_records_test {

namespace {

// The source tree (ZFN_SOURCE_DIR, set by tests/analytics/CMakeLists.txt: a
// compiler cache may compile this file by a relative path, so __FILE__ is not
// a way to it).
std::filesystem::path sourceRoot() { return ZFN_SOURCE_DIR; }

// One data line of the error file. The fields are filled by position in readDataFile, so their
// order here must match the braces there.
struct Row {
  int number;
  std::string name;
  bool prefix;
  std::string message;
};

// Keeps the order of the file, because the count test compares row i with compiled record i. If
// the file cannot be opened, the loop never runs and the result is empty, which the size assertion
// of that test reports.
std::vector<Row> readDataFile() {
  std::ifstream in(sourceRoot() / "analytics/errors/kib_errors.tsv");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    // The empty check comes first, so line[0] is read only when there is a character.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::size_t pos = 0;
    // Cuts four fields at tabs; a line must have at least four tabs.
    // "7<tab>A<tab>yes<tab>x<tab>text" gives 7, A, yes and x here, and pos then stands on "text".
    for (int k = 0; k < 4; ++k) {
      const std::size_t tab = line.find('\t', pos);
      f.push_back(line.substr(pos, tab - pos));
      pos = tab + 1;
    }
    // The rest of the line is the message, so further tabs inside it stay part of the text.
    f.push_back(line.substr(pos));
    // The fourth field, f[3], is not kept. std::stoi throws when the first field does not start
    // with a number, which fails the test that reads the file.
    rows.push_back({std::stoi(f[0]), f[1], f[2] == "yes", f[4]});
  }
  return rows;
}

std::string textOf(const qtk::exception& e) { return ZFN_KIB::kibExceptionText(e); }

}  // namespace

// Eight threads ask for the same record at once. Equal addresses show that they got one object,
// and the registration count shows that it was entered once.
TEST(ErrorRecords, RecordFunctionRegistersOnceEvenConcurrently) {
  // Runs first: no other test has asked for this record yet.
  const qtk::impl::ErrorCodeImpl* seen[8] = {};
  std::vector<std::thread> threads;
  // t is captured by value because the loop goes on changing it. Each thread writes only its own
  // element of seen, so the array needs no lock.
  for (int t = 0; t < 8; ++t) threads.emplace_back([&seen, t] { seen[t] = &ZFN_KIB__ERR_KIB_GLMNET_ERROR(); });
  // The joins must come before the comparisons: they make the threads' writes visible here.
  for (auto& th : threads) th.join();
  for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_EQ(&ZFN_KIB__ERR_KIB_GLMNET_ERROR(), seen[0]);
  // Nine calls have been made by now, eight in threads and one on the main thread, and the count
  // must still be 1.
  EXPECT_EQ(qtk::impl::ErrorCodeImpl::registration_count(seen[0]->number), 1u);
  EXPECT_EQ(seen[0]->number, 73002410);
}

// A new record changes the numbers below as well: 247 in several places, and 14 if its row has no
// prefix.
TEST(ErrorRecords, CountsAndDataFileMatchCompiledRecords) {
  const std::vector<Row> rows = readDataFile();
  // This and the check of count stop the test early, since the loop reads rows[i] for i below
  // count.
  ASSERT_EQ(rows.size(), 247u);
  std::size_t count = 0;
  const ZFN_KIB::KibErrorRecordInfo* recs = ZFN_KIB::kibErrorRecords(count);
  ASSERT_EQ(count, 247u);
  std::set<int> numbers;
  std::set<std::string> names;
  int bare = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const qtk::impl::ErrorCodeImpl& r = recs[i].record();
    EXPECT_EQ(r.number, rows[i].number);
    EXPECT_EQ(std::string(r.name), rows[i].name);
    // The data file holds the message without the common prefix. A row marked yes with the message
    // "M" must be compiled as "KIB error[$ERROR_CODE$]:M", other rows as "M" alone.
    const std::string expected = (rows[i].prefix ? "KIB error[$ERROR_CODE$]:" : "") + rows[i].message;
    EXPECT_EQ(std::string(r.message_template), expected) << rows[i].name;
    // Compares addresses: the record must point to the generic category object itself.
    EXPECT_EQ(r.category, &qtk::generic_category());
    numbers.insert(r.number);
    names.insert(r.name);
    bare += rows[i].prefix ? 0 : 1;
  }
  // A set drops duplicates, so a size of 247 means that no number and no name is used twice.
  EXPECT_EQ(numbers.size(), 247u);
  EXPECT_EQ(names.size(), 247u);
  EXPECT_EQ(bare, 14);
}

// The blanks count too, such as the one at the end of the first template and the two after
// "probability". An editor that trims or joins blanks in these strings breaks the test.
TEST(ErrorRecords, SampleRowsByteExact) {
  EXPECT_STREQ(ZFN_KIB__ERR_KIB_COMM_DIVISOR_BY_ZERO().message_template,
               "KIB error[$ERROR_CODE$]:Divisor is close to zero $ZERO_THRESHOLD$ ");
  EXPECT_STREQ(ZFN_KIB__ERR_KIB_CLASSIFY_NO_PROBCOL().message_template,
               "KIB error[$ERROR_CODE$]:Lack of a column to keep probability  for the scoring result table");
  EXPECT_STREQ(ZFN_KIB__ERR_KIB_INVALID_COLUMN().message_template, "Invalid column $COL$.");
  EXPECT_STREQ(ZFN_KIB__ERR_KIB_INVALID_PARAMETER().message_template,
               "KIB error[$ERROR_CODE$]:Invalid Parameter: $MSG$.");
  EXPECT_EQ(ZFN_KIB__ERR_KIB_EIGEN().number, 73001087);
  EXPECT_EQ(ZFN_KIB__ERR_KIB_TSNE_EXCEPTION().number, 73002901);
  EXPECT_STREQ(ZFN_KIB__ERR_KIB_STATE_INVALID_STATE_ID().name, "ERR_KIB_STATE_INVALID_STATE_ID");
}

TEST(ErrorRecords, RaiseFillsRepeatedPlaceholdersInOrder) {
  try {
    // The arguments are pairs of placeholder name and value. TAB comes twice, so its two values
    // must go to the two places in the order given.
    KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", "DATA", "TAB", "MODEL", "APPEND", "columns differ");
    // Reached only if the raise returns. FAIL leaves the test function by a return, not by an
    // exception, so the handler below does not see it.
    FAIL();
  } catch (const qtk::exception& e) {
    EXPECT_EQ(e.error_no(), ZFN_KIB__ERR_KIB_CLUSTER_TAB_NO_MATCH().number);
    const std::string t = textOf(e);
    EXPECT_NE(t.find("DATA"), std::string::npos);
    EXPECT_LT(t.find("DATA"), t.find("MODEL"));
    EXPECT_NE(t.find("columns differ"), std::string::npos);
    // A '$' left over would mean that some placeholder, $ERROR_CODE$ included, was not replaced.
    EXPECT_EQ(t.find('$'), std::string::npos) << t;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(t.rfind("KIB error[" + std::to_string(e.error_no()) + "]:", 0), 0u) << t;
  }
}

TEST(ErrorRecords, BareTemplateShowsNoNumberButKeepsIt) {
  try {
    KIB_RAISE(ERR_KIB_INVALID_COLUMN, "COL", "X1");
  } catch (const qtk::exception& e) {
    // The text lacks the number, but code that handles the exception can still read it from
    // error_no().
    EXPECT_EQ(textOf(e), "Invalid column X1.");
    EXPECT_EQ(e.error_no(), 73001001);
  }
}

TEST(ErrorRecords, MemoryErrorFillsItsPlaceholder) {
  try {
    try {
      // Two try blocks are needed. The conversion runs inside the inner handler, where the thrown
      // exception is the current one, and what it raises can be caught only by an outer block.
      throw std::bad_alloc();
    } catch (...) {
      ZFN_KIB::impl_kib::rethrowAsHostException();
    }
  } catch (const qtk::exception& e) {
    EXPECT_EQ(e.error_no(), 73001008);
    EXPECT_EQ(textOf(e).find('$'), std::string::npos) << textOf(e);
  }
}

TEST(ErrorRecords, NumbersAndUnnamedArguments) {
  try {
    // The value is an int, not a string, and must appear as "12" in the text.
    KIB_RAISE(ERR_KIB_COMM_TIMEOUT, "VAL", 12);
  } catch (const qtk::exception& e) {
    EXPECT_EQ(textOf(e), "KIB error[73001066]:Time out: the algorithm has executed with 12 seconds.");
  }
  try {
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "details");
  } catch (const qtk::exception& e) {
    EXPECT_EQ(e.error_no(), 73001060);
    EXPECT_NE(textOf(e).find("details"), std::string::npos);
  }
}

// ---- frame: a host exception becomes ZFNKIBNonFatalException ---------------

namespace {
// What leaves a call (of a frame) as a text: the library's message, or the
// kind of exception that passed it unchanged.
std::string rowFrameText(const std::function<void()>& call) {
  // The first matching handler wins. The marks in angle brackets show which type came out: a
  // std::runtime_error "boom" that was converted would read "boom", one that passed reads
  // "<std::runtime_error> boom".
  try {
    call();
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  } catch (const tulm::ZFNTech::ZFNBaseException2& e) {
    return std::string("<framework> ") + e.what();
  } catch (const qtk::exception&) {
    return "<host exception>";
  } catch (const std::bad_alloc&) {
    return "<std::bad_alloc>";
  } catch (const std::out_of_range& e) {
    return std::string("<std::out_of_range> ") + e.what();
  } catch (const std::runtime_error& e) {
    return std::string("<std::runtime_error> ") + e.what();
  } catch (int v) {
    return "<int " + std::to_string(v) + ">";
  } catch (...) {
    return "<other exception>";
  }
  // Reached only when the call returns normally, as each handler above returns by itself.
  return "<no exception>";
}

// What leaves the frame, in the same words.
std::string frameText(void (*body)()) {
  // The guard runs inside the lambda, so rowFrameText sees only what has left the guard, not what
  // the body threw.
  return rowFrameText([body] { ZFN_KIB::kibRunGuarded(body); });
}
}  // namespace

TEST(ErrorFrame, ConvertsOnlyHostExceptions) {
  // The bodies are lambdas without captures, which convert to plain function pointers. A body that
  // needs a local variable would not fit here.
  struct Case {
    const char* label;
    void (*body)();
    const char* expected;
  };
  // The host exceptions come first and must lose their type, leaving only the library's message.
  // The others must come out as they went in; "as is" shows that an exception already of the
  // library's type gets no second wrapping.
  const Case cases[] = {
      {"record", [] { KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", "DATA"); },
       "KIB error[73001021]:Input table DATA is empty"},
      {"host allocation failure", [] { throw qtk::bad_alloc(__FILE__, __LINE__, 64, "A1"); },
       "allocation of 64 bytes failed in allocator A1"},
      {"cancel", [] { KIB_RAISE(ERR_KIB_COMM_CANCEL); }, "KIB error[73001065]:User canceled"},
      {"std passes", [] { throw std::runtime_error("boom"); }, "<std::runtime_error> boom"},
      {"std::bad_alloc passes", [] { throw std::bad_alloc(); }, "<std::bad_alloc>"},
      {"int passes", [] { throw 42; }, "<int 42>"},
      {"non-fatal passes", [] { throw ZFN_KIB::ZFNKIBNonFatalException(std::string_view("as is")); }, "as is"},
      {"none", [] {}, "<no exception>"},
  };
  for (const Case& c : cases) EXPECT_EQ(frameText(c.body), c.expected) << c.label;
}

TEST(ErrorFrame, FrameworkAssertionPassesUnchanged) {
  const std::string t = frameText([] { ZFN_ASSERT(1 == 2); });
  // Only the mark in front is compared, so the wording of the assertion text stays free.
  EXPECT_EQ(t.rfind("<framework> ", 0), 0u) << t;
  EXPECT_EQ(t.find("Function executes failed:"), std::string::npos) << t;
}

// ---- error-row frame (NOEXCEPTION entries) ------------------------------------

TEST(ErrorRowFrame, WritesOneRowOrNothing) {
  using namespace kibtest;
  // Fixes the clock so that the TIME column can be compared exactly: 1700000000 seconds and 123456
  // microseconds, the last being the digits after the point.
  zfnhost::test::setNowMicros(1700000000123456ull);
  auto errors = makeTable("message", {{"TIME", 83, {}}, {"CODE", 73, {}}, {"MSG", 83, {}}});
  // A body that succeeds must leave the error table empty.
  ZFN_KIB::kibRunWithErrorRow(errors.get(), [] {});
  EXPECT_EQ(errors->size64(), 0u);
  ZFN_KIB::kibRunWithErrorRow(errors.get(), [] { KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", "DATA"); });
  // Stops here when the row is missing, because the next lines read row 0.
  ASSERT_EQ(errors->size64(), 1u);
  EXPECT_EQ(textAt(errors.get(), 0, 0), "2023-11-14 22:13:20.123456");
  EXPECT_EQ(textAt(errors.get(), 1, 0), "73001021");
  EXPECT_EQ(textAt(errors.get(), 2, 0), "KIB error[73001021]:Input table DATA is empty");
  // a bare template: number in column 1, no number in the text
  auto bare = makeTable("ErrorMsgTBL", {{"TIME", 83, {}}, {"CODE", 73, {}}, {"MSG", 83, {}}});
  ZFN_KIB::kibRunWithErrorRow(bare.get(), [] { KIB_RAISE(ERR_KIB_INVALID_TABLE, "TAB", "T1"); });
  EXPECT_EQ(textAt(bare.get(), 1, 0), "73001007");
  EXPECT_EQ(textAt(bare.get(), 2, 0), "Invalid table:T1.");
  // a host allocation failure is a host exception like a raise
  auto hostAlloc = makeTable("message", {{"TIME", 83, {}}, {"CODE", 73, {}}, {"MSG", 83, {}}});
  ZFN_KIB::kibRunWithErrorRow(hostAlloc.get(), [] { throw qtk::bad_alloc(__FILE__, __LINE__, 64, "A1"); });
  ASSERT_EQ(hostAlloc->size64(), 1u);
  EXPECT_EQ(textAt(hostAlloc.get(), 2, 0), "allocation of 64 bytes failed in allocator A1");
  // only host exceptions become the row: a standard, Boost, framework or any
  // other exception leaves the frame unchanged and writes nothing
  struct Foreign {
    const char* label;
    void (*body)();
    const char* text;
  };
  // Each expected text carries the mark of its original type, so a conversion would be noticed
  // even if the message stayed the same.
  const Foreign foreign[] = {
      {"std", [] { throw std::out_of_range("index 7"); }, "<std::out_of_range> index 7"},
      {"std::bad_alloc", [] { throw std::bad_alloc(); }, "<std::bad_alloc>"},
      {"int", [] { throw 42; }, "<int 42>"},
  };
  for (const Foreign& f : foreign) {
    // A new table for each case, so the row count below belongs to this case alone.
    auto row = makeTable("message", {{"TIME", 83, {}}, {"CODE", 73, {}}, {"MSG", 83, {}}});
    EXPECT_EQ(rowFrameText([&] { ZFN_KIB::kibRunWithErrorRow(row.get(), f.body); }), f.text) << f.label;
    EXPECT_EQ(row->size64(), 0u) << f.label;
  }
  auto framework = makeTable("message", {{"TIME", 83, {}}, {"CODE", 73, {}}, {"MSG", 83, {}}});
  const std::string t = rowFrameText([&] { ZFN_KIB::kibRunWithErrorRow(framework.get(), [] { ZFN_ASSERT(1 == 2); }); });
  EXPECT_EQ(t.rfind("<framework> ", 0), 0u) << t;
  EXPECT_EQ(framework->size64(), 0u);
  // the cancel is no failure of the data: the call fails with it, no row
  auto cancelled = makeTable("message", {{"TIME", 83, {}}, {"CODE", 73, {}}, {"MSG", 83, {}}});
  // The text has no "<host exception>" mark: the cancel leaves this frame as the library's
  // exception, as it does from kibRunGuarded.
  EXPECT_EQ(rowFrameText([&] { ZFN_KIB::kibRunWithErrorRow(cancelled.get(), [] { KIB_RAISE(ERR_KIB_COMM_CANCEL); }); }),
            "KIB error[73001065]:User canceled");
  EXPECT_EQ(cancelled->size64(), 0u);
  // Ends the fixed time, so that later tests do not run with it.
  zfnhost::test::resetClock();
}

// ---- the checked-in generated lists match their data files ----------------------

TEST(ErrorRecords, GeneratedListsAreCurrent) {
  const std::filesystem::path root = sourceRoot();
  for (const char* gen : {"analytics/errors/gen_kib_errors.py", "analytics/trace/gen_kib_trace_topics.py"}) {
    // Takes the system's interpreter when it is there, otherwise whichever python3 the search path
    // gives.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The quotes keep a source path with blanks together as one argument.
    const std::string cmd = python + " \"" + (root / gen).string() + "\" --check";
    // Relies on the script ending with status 0 when its list is current. The command is printed
    // on failure so that it can be run by hand.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
}

}  // namespace error_records_test
