// Common helpers, trace topics, the library allocator and the Eigen hook.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Execution/JobExecutor.h>
#include <ZFN/ZFNProgressIndicator.h>
#include <json/json.h>
#include <zfnhost/TestHooks.h>

#include "../support/TraceCapture.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace service_helpers_test {

using namespace kibtest;

namespace {
// The source tree (ZFN_SOURCE_DIR, set by tests/analytics/CMakeLists.txt: a
// compiler cache may compile this file by a relative path, so __FILE__ is not
// a way to it).
std::filesystem::path sourceRoot() { return ZFN_SOURCE_DIR; }
}  // namespace

// ---- conversions and model numbers --------------------------------------------

TEST(ServiceHelpers, ConvertNumbersAndTexts) {
  int i = 0;
  ZFN_KIB::convert(qtk::string("42"), i);
  EXPECT_EQ(i, 42);
  qtk::string t;
  ZFN_KIB::convert(7, t);
  EXPECT_EQ(t, std::string("7"));
  ZFN_KIB::convert(0.5, t);
  EXPECT_EQ(t, std::string("0.5"));
  // 0.1 + 0.2 is the double 0.30000000000000004, which needs 17 significant digits. Text cut to 16
  // digits would read back as 0.3 and fail the exact comparison below.
  ZFN_KIB::convert(0.1 + 0.2, t);
  double back = 0;
  ZFN_KIB::convert(t, back);
  EXPECT_EQ(back, 0.1 + 0.2);  // full precision round trip
  unsigned u = 0;
  // Blanks around a number are tolerated, whereas other trailing characters, as in "12x" below,
  // are refused.
  ZFN_KIB::convert(qtk::string(" 12 "), u);
  EXPECT_EQ(u, 12u);
  // a text that is not a number is an invalid value, not garbage
  EXPECT_EQ(errorOf([&] { ZFN_KIB::convert(qtk::string("abc"), i); }), 73001004);
  EXPECT_EQ(errorOf([&] { ZFN_KIB::convert(qtk::string("12x"), back); }), 73001004);
  // A negative text must not wrap round to a huge unsigned value: -3 would become 4294967293 in 32
  // bits.
  EXPECT_EQ(errorOf([&] { ZFN_KIB::convert(qtk::string("-3"), u); }), 73001004);
  EXPECT_EQ(errorOf([&] { ZFN_KIB::convert(qtk::string(""), i); }), 73001004);
}

TEST(ServiceHelpers, ModelTextNumbersIn16DigitForm) {
  // "%#.16g", trailing zeros cut down to one after the last other character;
  // exponent texts stay whole
  const std::vector<std::pair<double, std::string>> cases{
      {1.0, "1.0"},
      {0.5, "0.50"},
      {-0.25, "-0.250"},
      {0.1, "0.10"},
      {0.85, "0.850"},
      {2.5, "2.50"},
      {0.0, "0.0"},
      {100.0, "100.0"},
      {0.01, "0.010"},
      {123.456, "123.4560"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e-5, "1.000000000000000e-05"},
      {1e-8, "1.000000000000000e-08"},
      {1e20, "1.000000000000000e+20"},
      {1e15, "1000000000000000."},
      {1e10, "10000000000.0"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},  // 16 digits would overflow
      {1.797693134862314e308, "1.797693134862314e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  // For 0.5 the format gives 0.5000000000000000, and one zero is kept after the 5, hence "0.50".
  // For 1e15 all sixteen digits stand before the point, so the text ends in the point and there is
  // no zero to cut. The largest double is the exception to the digit count: rounded to 16 digits
  // it would be 1.797693134862316e+308, which is beyond the range of a double, so it keeps 17.
  for (const auto& [v, text] : cases) EXPECT_EQ(ZFN_KIB::ModelTextWriter::formatDouble(v), text) << v;

  Json::Value v;
  v["x"] = 1.0 / 3.0;
  v["B"] = Json::Value(Json::arrayValue);
  v["B"].append(1.0);
  v["B"].append(Json::Int(-3));
  // This text mixes a quote, a line feed, a control character and a two-byte UTF-8 character. The
  // first three must be escaped, while the UTF-8 bytes are written as they are.
  v["B"].append("a\"\n\x01\xC3\xA9");
  v["a"] = true;
  v["e"] = Json::Value(Json::objectValue);
  v["n"] = Json::Value();
  const std::string text = ZFN_KIB::ModelTextWriter::writeJson(v);
  // keys in byte order ("B" < "a"), no whitespace, a line feed at the end
  EXPECT_EQ(text,
            "{\"B\":[1.0,-3,\"a\\\"\\n\\u0001\xC3\xA9\"],\"a\":true,\"e\":{},\"n\":null,"
            "\"x\":0.3333333333333333}\n");
  Json::Value back;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(text, back));
  EXPECT_EQ(back["B"][2].asString(), "a\"\n\x01\xC3\xA9");
  EXPECT_EQ(back["x"].asDouble(), 1.0 / 3.0);
  // sixteen digits do not always give the same double back: 0.1 + 0.2 is
  // written "0.30" and reads back as 0.3
  Json::Value sum;
  // Model text is therefore less exact than convert, which brings this same sum back unchanged.
  sum["s"] = 0.1 + 0.2;
  Json::Value sumBack;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(ZFN_KIB::ModelTextWriter::writeJson(sum), sumBack));
  EXPECT_EQ(ZFN_KIB::ModelTextWriter::writeJson(sum), "{\"s\":0.30}\n");
  EXPECT_EQ(sumBack["s"].asDouble(), 0.3);
  // a text ending in the decimal point is read back too
  Json::Value big;
  // Standard JSON does not allow a number to end in its decimal point, but formatDouble writes
  // 1e15 that way, so the parser has to accept it.
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson("[1000000000000000.]", big));
  EXPECT_EQ(big[0].asDouble(), 1e15);
  Json::Value inf;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson("[Infinity,-Infinity,NaN]", inf));
  EXPECT_EQ(inf[0].asDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(inf[1].asDouble(), -std::numeric_limits<double>::infinity());
  // NaN compares unequal to itself, so an equality check could not work here.
  EXPECT_TRUE(std::isnan(inf[2].asDouble()));
  // the indented form reads back the same
  Json::Value pretty;
  // The false argument selects the indented form. Writing the parsed value compactly again must
  // give the first text byte for byte, which covers key order, escapes and numbers at once.
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(ZFN_KIB::ModelTextWriter::writeJson(v, false), pretty));
  EXPECT_EQ(ZFN_KIB::ModelTextWriter::writeJson(pretty), text);
}

// ---- splitStringBlock ----------------------------------------------------------

TEST(ServiceHelpers, SplitStringBlockKeepsCharactersWhole) {
  qtk::string block;
  EXPECT_EQ(ZFN_KIB::splitStringBlock("abcdef", block, 0, 5), 5u);
  EXPECT_EQ(block, std::string("abcde"));
  const std::string euro = "abc\xE2\x82\xAC";  // bytes 3-5: one three-byte character
  // Five bytes would take in only two of the three bytes of the last character, so the block stops
  // before it and 3 is returned. The next call can then start at that character.
  EXPECT_EQ(ZFN_KIB::splitStringBlock(euro, block, 0, 5), 3u);
  EXPECT_EQ(block, std::string("abc"));
  // At the end of the text the result is the requested size, 5, although only three bytes were
  // left and placed in the block. A caller adding it to its position moves past the end (3 + 5 = 8
  // for 6 bytes), so loops must test with < and not for equality, and the block's length must be
  // taken from the block itself.
  EXPECT_EQ(ZFN_KIB::splitStringBlock(euro, block, 3, 5), 5u);
  EXPECT_EQ(block, std::string("\xE2\x82\xAC"));
  EXPECT_EQ(ZFN_KIB::splitStringBlock("ab\xC3\xA9", block, 0, 4), 4u);
  EXPECT_EQ(block.size(), 4u);
}

TEST(ServiceHelpers, SplitStringBlockNeverStallsOnACutCharacter) {
  // the text ends in the first two bytes of a three-byte character
  const std::string text = "abcdefgh\xE2\x82";
  std::string joined;
  unsigned start = 0;
  int rounds = 0;
  qtk::string block;
  // The ten bytes go out as "abcd", "efgh" and the two leftover bytes. Were the incomplete
  // character held back with a result of 0, start would not move and the loop would never end; the
  // limit of 100 rounds turns such a hang into a failed test.
  while (start < text.size() && rounds < 100) {
    start += ZFN_KIB::splitStringBlock(text, block, start, 4);
    joined += block;
    ++rounds;
  }
  EXPECT_LT(rounds, 100);
  EXPECT_EQ(joined, text);
}

// ---- progress indicator, NULL check, time-out, cores -----------------------------

TEST(ServiceHelpers, ProgressIndicator) {
  auto none = makeParams({{"OTHER", 1, {}, {}}});
  // Without a PROGRESS_INDICATOR_ID row there is no indicator at all, so callers have to expect a
  // null result.
  EXPECT_EQ(ZFN_KIB::genPrgIndicator("KIB_KNN_CV", none.get()), nullptr);
  auto with = makeParams({{"PROGRESS_INDICATOR_ID", {}, {}, "job-7"}});
  auto ind = ZFN_KIB::genPrgIndicator("KIB_KNN_CV", with.get());
  ASSERT_NE(ind, nullptr);
  EXPECT_STREQ(ind->component, "ZFNKIB");
  EXPECT_STREQ(ind->functionName, "KIB_KNN_CV");
  EXPECT_STREQ(ind->indicatorId, "job-7");
  EXPECT_TRUE(ind->active);
  auto tooLong = makeParams({{"PROGRESS_INDICATOR_ID", {}, {}, std::string(65, 'x')}});
  // An identifier of 65 characters is dropped rather than cut short: the indicator is still
  // created, but its id is empty.
  EXPECT_STREQ(ZFN_KIB::genPrgIndicator("F", tooLong.get())->indicatorId, "");
}

TEST(ServiceHelpers, CheckNullsNamesColumnAndTable) {
  auto noCols = makeTable("E", {});
  EXPECT_NO_THROW(ZFN_KIB::impl_kib::checkNulls(noCols.get()));
  auto t = makeTable("DATA", {{"A", 73, {1, 2}}, {"B", 100, {1.0, {}}}});
  try {
    ZFN_KIB::impl_kib::checkNulls(t.get());
    // FAIL records the failure and returns from the test body, so the handler below sees only what
    // checkNulls raised.
    FAIL();
  } catch (const qtk::exception& e) {
    EXPECT_EQ(ZFN_KIB::kibExceptionText(e),
              "KIB error[73001020]:Column B in table DATA contains NULL value(s). Remove such rows or set "
              "corresponding parameters.");
  }
  // C has a cell for only one of the two rows. The row it lacks counts as NULL and gives the same
  // error number as an explicit NULL.
  auto shortCol = makeTable("S", {{"A", 73, {1, 2}}, {"C", 73, {1}}});
  EXPECT_EQ(errorOf([&] { ZFN_KIB::impl_kib::checkNulls(shortCol.get()); }), 73001020);
}

TEST(ServiceHelpers, TimeOutAndCores) {
  // A limit of 0 has already run out at the first check.
  ZFN_KIB::TimeOutWatcher zero(0);
  EXPECT_EQ(errorOf([&] { zero.assertTimeOut(); }), 73001066);
  ZFN_KIB::TimeOutWatcher hour(3600);
  EXPECT_NO_THROW(hour.assertTimeOut());
  EXPECT_GE(ZFN_KIB::getSysNumsCore(), 1);
}

// the hint less one, or the hint itself below 2: 0 for a hint of 0
TEST(ServiceHelpers, CoresOfTheConcurrencyHint) {
  // The hint is shared by the whole process, so the old value is kept and put back at the end. The
  // loop uses EXPECT and not ASSERT, so a mismatch does not skip that step.
  const unsigned before = Execution::JobExecutor::getInstance().concurrencyHint(0);
  // Subtracting one from an unsigned hint of 0 would wrap round, so 0 has to stay 0. A hint of 8
  // gives 7, and 1 stays 1, so that a core is left to work with.
  for (auto [hint, cores] : {std::pair{0u, 0}, {1u, 1}, {2u, 1}, {8u, 7}}) {
    zfnhost::test::setCoreHint(hint);
    EXPECT_EQ(ZFN_KIB::getSysNumsCore(), cores) << hint;
  }
  zfnhost::test::setCoreHint(before);
  EXPECT_EQ(Execution::JobExecutor::getInstance().concurrencyHint(0), before);
}

TEST(ServiceHelpers, FreeArrayMemory) {
  qtk::allocator& a = ZFN_KIB::getGlobalKIBAllocator();
  // freeArrayMemory is handed only the iterators, so the arrays are built from the library
  // allocator. The null in the middle checks that such an entry is tolerated and does not end the
  // pass early.
  std::vector<double*> arrays{qtk::construct_array<double>(a, 10, 0.0), nullptr,
                              qtk::construct_array<double>(a, 3, 1.0)};
  ZFN_KIB::freeArrayMemory(arrays.begin(), arrays.end());
  // The pointers in the caller's container are reset too, which keeps a second pass from freeing
  // the same memory again.
  EXPECT_EQ(arrays, (std::vector<double*>{nullptr, nullptr, nullptr}));
}

// ---- allocator ----------------------------------------------------------------------

TEST(ServiceHelpers, LibraryAllocatorIsCreatedOnce) {
  qtk::allocator* seen[6] = {};
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so no lock is needed. t is captured by value because the
  // loop goes on changing it, and the slots are read only after all threads are joined.
  for (int t = 0; t < 6; ++t) threads.emplace_back([&seen, t] { seen[t] = &ZFN_KIB::getGlobalKIBAllocator(); });
  for (auto& th : threads) th.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_STREQ(seen[0]->name(), "KIBAllocator");
  EXPECT_EQ(seen[0]->parent(), &qtk::allocator::global_allocator());
  // Other children may be alive already, so the checks below compare with this count and not with
  // zero.
  const std::uint64_t alive = seen[0]->children_alive();
  try {
    ZFN_KIB::KIBSubAllocator sub("KIBTestAllocator");
    EXPECT_STREQ(sub.get().name(), "KIBTestAllocator");
    EXPECT_EQ(seen[0]->children_alive(), alive + 1);
    // Leaving by exception runs the destructor of sub during unwinding, which must take the child
    // off its parent's count.
    throw std::runtime_error("leave by exception");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(seen[0]->children_alive(), alive);
}

// ---- trace topics --------------------------------------------------------------------

TEST(TraceTopics, CountsNamesAndOrder) {
  std::ifstream in(sourceRoot() / "analytics/trace/kib_trace_topics.tsv");
  std::vector<std::pair<std::string, std::string>> rows;
  std::string line;
  // Each row holds a symbol, a tab and a topic name; blank lines and those starting with # are
  // skipped.
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#')
      rows.emplace_back(line.substr(0, line.find('\t')), line.substr(line.find('\t') + 1));
  std::size_t count = 0;
  const ZFN_KIB::KibTraceTopicInfo* topics = ZFN_KIB::kibTraceTopics(count);
  // Both counts are asserted before the loop, since it indexes the two lists in step. A new topic
  // needs a row at the same position in the file and a change to both numbers.
  ASSERT_EQ(count, 107u);
  ASSERT_EQ(rows.size(), 107u);
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(rows[i].first, topics[i].symbol);
    EXPECT_EQ(rows[i].second, topics[i].topic->getName());
  }
  // Topic names cannot be derived from their symbols: some differ in letter case, in wording or in
  // prefix. These four are therefore pinned as literal texts.
  EXPECT_STREQ(TRACE_KIB_KMEANS.getName(), "ZFN_KIB_KMEANS");
  EXPECT_STREQ(TRACE_KIB_SELFORGMAP.getName(), "ZFN_KIB_Self_Organizing_Maps");
  EXPECT_STREQ(TRACE_KIB_LOGISTICREGRESSION.getName(), "KIB-LOGISTICREGRESSION");
  EXPECT_STREQ(TRACE_KIB_CREATE_KIB_MODEL_STATE.getName(), "ZFN_KIB_CREATE_KIB_MODEL_STATE");
}

TEST(TraceTopics, LevelsGateTheLines) {
  const std::string path = zfntest::scratchTracePath("kib_trace_test");
  // Lines left over from an earlier run could satisfy the searches below.
  std::remove(path.c_str());
  zfnhost::test::setTraceFile(path);
  // With -1 the session sets no limit of its own, and the topic's level of 2 decides.
  zfnhost::test::setSessionTraceLevel(-1);
  zfnhost::test::setTraceConfig("ZFN_KIB_SVM=2");
  int built = 0;
  // part counts how often an operand of the stream is evaluated. This shows that a refused line
  // skips the work of building its text, not merely the writing.
  auto part = [&built](const char* s) {
    ++built;
    return s;
  };
  KIB_TRACE(TRACE_KIB_SVM, 1) << part("level-one line");
  KIB_TRACE(TRACE_KIB_SVM, 2) << part("level-two line");
  KIB_TRACE(TRACE_KIB_SVM, 3) << part("level-three line");
  KIB_TRACE(TRACE_KIB_SVM, 5) << part("level-five line");
  // A session level of 0 refuses even a level-one line, although the topic itself would still
  // allow it.
  zfnhost::test::setSessionTraceLevel(0);
  KIB_TRACE(TRACE_KIB_SVM, 1) << part("session refuses");
  zfnhost::test::setSessionTraceLevel(-1);
  zfnhost::test::setTraceFile("");
  zfnhost::test::setTraceConfig("ZFN_KIB_SVM=0");
  // Only the lines of levels 1 and 2 were built; levels 3 and 5 exceed the topic's 2, and the last
  // line was stopped by the session.
  EXPECT_EQ(built, 2);
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  // The file is closed before it is removed, because some platforms refuse to delete a file that
  // is still open.
  f.close();
  std::remove(path.c_str());
  const std::string text = ss.str();
  EXPECT_NE(text.find("level-one line"), std::string::npos);
  EXPECT_NE(text.find("level-two line"), std::string::npos);
  EXPECT_EQ(text.find("level-three line"), std::string::npos);
}

// ---- Eigen hook -------------------------------------------------------------------------

TEST(EigenHook, FailedAssertionRaisesRecord) {
  const std::string path = zfntest::scratchTracePath("kib_eigen_trace");
  std::remove(path.c_str());
  zfnhost::test::setTraceFile(path);
  zfnhost::test::setTraceConfig("ZFN_KIB_EIGEN=1");
  Eigen::VectorXd v(2);
  v.setZero();
  try {
    // Index 5 is outside a vector of two elements, so Eigen's own range assertion fails. The hook
    // must turn that into an exception instead of ending the process. The volatile target keeps
    // the compiler from dropping the otherwise unused read.
    volatile double x = v(5);
    (void)x;
    FAIL() << "no raise";
  } catch (const qtk::exception& e) {
    EXPECT_EQ(e.error_no(), 73001087);
    const std::string text = ZFN_KIB::kibExceptionText(e);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the assertion text open.
    EXPECT_EQ(text.rfind("KIB error[73001087]:Eigen: assertion failed: ", 0), 0u) << text;
  }
  zfnhost::test::setTraceFile("");
  zfnhost::test::setTraceConfig("ZFN_KIB_EIGEN=0");
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  f.close();
  std::remove(path.c_str());
  // The failure must also reach the trace of its topic, not just the exception.
  EXPECT_NE(ss.str().find("Eigen: assertion failed: "), std::string::npos);
}

}  // namespace service_helpers_test

namespace service_helpers_test {

// An allocation failure while an object is built becomes the caller's own
// record for that object (memory error, or any record the caller raises);
// other failures and results pass unchanged.
TEST(ServiceHelpers, AllocatingRaisesTheCallersRecord) {
  // When nothing fails, the callable's own result is handed back.
  EXPECT_EQ(ZFN_KIB::kibAllocating("VAL", "Data reader", [] { return 7; }), 7);
  const struct {
    const char* name;
    const char* text;
    const char* shown;
  } table[] = {
      {"VAL", "SVM Model.", "Memory allocation failed:SVM Model."},
      {"VAL", "Kernel function for One Class SVM.", "Memory allocation failed:Kernel function for One Class SVM."}};
  for (const auto& e : table) {
    // This callable is declared to return int and the next one returns nothing, so both kinds are
    // covered by the same error path.
    EXPECT_EQ(errorOf([&] { ZFN_KIB::kibAllocating(e.name, e.text, []() -> int { throw std::bad_alloc(); }); }),
              73001008);
    EXPECT_NE(textOf([&] { ZFN_KIB::kibAllocating(e.name, e.text, [] { throw std::bad_alloc(); }); }).find(e.shown),
              std::string::npos);
  }
  // The TYPE form keeps the record's own template.
  EXPECT_EQ(
      errorOf([] { ZFN_KIB::kibAllocating("TYPE", "In SVM training execution", [] { throw std::bad_alloc(); }); }),
      73001008);
  const std::string internal = textOf([] {
    // This form takes a second callable in place of a name and text. It runs when the allocation
    // fails and raises a record of its own choosing, here an internal error instead of the memory
    // error.
    ZFN_KIB::kibAllocating([] { throw std::bad_alloc(); },
                           [] {
                             KIB_RAISE(
                                 ERR_KIB_COMM_INTERNAL_ERR, "",
                                 std::string("Parameter selection initialization failed. Check trace for details."));
                           });
  });
  EXPECT_NE(internal.find("Internal error."), std::string::npos) << internal;
  // A cancel is not an allocation failure, so it must come through with its own number. That
  // number is taken from raising the same record directly, which avoids a literal here.
  EXPECT_EQ(errorOf([] { ZFN_KIB::kibAllocating("VAL", "x", [] { KIB_RAISE(ERR_KIB_COMM_CANCEL); }); }),
            errorOf([] { KIB_RAISE(ERR_KIB_COMM_CANCEL); }));
}

}  // namespace service_helpers_test
