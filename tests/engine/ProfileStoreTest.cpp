// The INI profile store: comments, case-insensitive sections and keys, line
// reports, typed reads with defaults and ranges, typed writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "SessionTestScope.h"
#include "core_common/CoreMemoryManager.h"
#include "core_supervisor/CoreOptionValues.h"
#include "core_supervisor/CoreOptions.h"

namespace profile_store_test {

using namespace CORE;

namespace {
std::wstring writeIni(const std::string& name, const std::string& bytes) {
  std::string path = "/tmp/zfn_e2_" + name + "_" + std::to_string(::getpid()) + ".ini";
  std::ofstream(path, std::ios::binary) << bytes;
  return std::wstring(path.begin(), path.end());
}
}  // namespace

TEST(ProfileStore, ReadsSectionsCommentsAndCaseInsensitiveNames) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  std::wstring f = writeIni("basic",
                            "\xEF\xBB\xBF"
                            "top=1\r\n"
                            "[GENERAL]\r\n"
                            "nMsgLimit=5\r\n"
                            "  # hash comment\n"
                            ";semicolon\n"
                            "/slash\n"
                            "\n"
                            "k = v ; note\n"
                            "eq=a=b\n"
                            "quoted=\"x y\"\n"
                            "tabbed=v\t\n"
                            "[a]b]\n"
                            "x=1\n"
                            "[  spaced  ]\n"
                            "y=2\n"
                            "=emptykey\n"
                            "k=\n"
                            "blank=   \n"
                            "noequals\n"
                            "[open\n");
  CoreSuperVisor& sv = scope.superVisor();
  ASSERT_TRUE(sv.readIniFile(f.c_str(), true));
  EXPECT_STREQ(sv.getProfileValue(L"general", L"NMSGLIMIT", L"?"), L"5");
  EXPECT_STREQ(sv.getProfileValue(L"", L"top", L"?"), L"1");
  EXPECT_STREQ(sv.getProfileValue(L"General", L"k", L"?"), L"v ; note");
  EXPECT_STREQ(sv.getProfileValue(L"general", L"eq", L"?"), L"a=b");
  EXPECT_STREQ(sv.getProfileValue(L"general", L"quoted", L"?"), L"\"x y\"");
  EXPECT_STREQ(sv.getProfileValue(L"general", L"tabbed", L"?"), L"v\t");
  EXPECT_STREQ(sv.getProfileValue(L"a]b", L"x", L"?"), L"1");
  EXPECT_STREQ(sv.getProfileValue(L"spaced", L"y", L"?"), L"2");
  EXPECT_STREQ(sv.getProfileValue(L"spaced", L"", L"?"), L"emptykey");
  EXPECT_FALSE(sv.hasProfileValue(L"spaced", L"k"));
  EXPECT_FALSE(sv.hasProfileValue(L"spaced", L"blank"));
  // The section is listed once, spelled as first written.
  int n = 0;
  for (auto it = sv.getSectionIterator(); it.ok(); ++it)
    if (RT::caseEqual(it.key(), L"general")) {
      ++n;
      EXPECT_STREQ(it.key(), L"GENERAL");
    }
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(cap.contains("Can not parse line 17: k\n"));
  EXPECT_TRUE(cap.contains("Ignoring line 18, no value for given parameter: blank"));
  EXPECT_TRUE(cap.contains("Can not parse line 19: noequals"));
  EXPECT_TRUE(cap.contains("Can not parse line 20: [open"));
  EXPECT_TRUE(cap.contains("(Sections : 3 | Values : 9)"));
  std::remove(RT::toUtf8(f).c_str());
}

TEST(ProfileStore, MissingOrEmptyFileKeepsContents) {
  SessionTestScope scope;
  CoreSuperVisor& sv = scope.superVisor();
  sv.setProfileValue(L"s", L"k", L"kept");
  EXPECT_FALSE(sv.readIniFile(L"/nonexistent/zfn.ini", true));
  std::wstring empty = writeIni("empty", "");
  EXPECT_FALSE(sv.readIniFile(empty.c_str(), true));
  EXPECT_STREQ(sv.getProfileValue(L"s", L"k", L"?"), L"kept");
  std::wstring bom = writeIni("bomonly", "\xEF\xBB\xBF");
  EXPECT_TRUE(sv.readIniFile(bom.c_str(), false));
  std::remove(RT::toUtf8(empty).c_str());
  std::remove(RT::toUtf8(bom).c_str());
}

TEST(ProfileStore, TypedReadsWithDefaultsAndRanges) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  CoreOptionManager store;
  store.setProfileValue(L"s", L"i", L"12abc");
  store.setProfileValue(L"s", L"letters", L"abc");
  store.setProfileValue(L"s", L"big", L"7");
  store.setProfileValue(L"s", L"nan", L"nan");
  store.setProfileValue(L"s", L"yes", L"Yes");
  store.setProfileValue(L"s", L"x", L"x");
  store.setProfileValue(L"s", L"no", L"no");
  store.setProfileValue(L"s", L"yesblank", L"yes ");
  struct IntCase {
    const wchar_t* key;
    CoreInt def, lo, hi, expected;
  } ints[] = {
      {L"i", 0, 0, 100, 12},       // leading digits
      {L"letters", 5, 1, 10, 5},   // 0 is out of [1;10]: default
      {L"letters", 0, 1, 10, 0},   // equal to the default: no range check
      {L"big", 3, 1, 5, 3},        // out of range: default with a warning
      {L"big", 7, 10, 1, 7},       // equal to the default even with min > max
      {L"missing", 42, 0, 1, 42},  // missing key
  };
  for (const auto& c : ints) EXPECT_EQ(store.getProfileValue(L"S", c.key, c.def, c.lo, c.hi), c.expected) << c.key;
  EXPECT_TRUE(cap.contains("Value of profile parameter [S]big = 7 out of range [1;5]. Returning default value 3."));
  EXPECT_DOUBLE_EQ(store.getProfileValue(L"s", L"nan", 1.5, 0.0, 10.0), 1.5);
  EXPECT_TRUE(store.getProfileValue(L"s", L"yes", false));
  EXPECT_TRUE(store.getProfileValue(L"s", L"x", false));
  EXPECT_FALSE(store.getProfileValue(L"s", L"no", true));
  EXPECT_FALSE(store.getProfileValue(L"s", L"yesblank", true));
  EXPECT_TRUE(store.getProfileValue(L"s", L"absent", true));
}

TEST(ProfileStore, TypedWritesAndRemoval) {
  SessionTestScope scope;
  CoreOptionManager store;
  // expected texts: printf("%.17g") with trailing zeros dropped (python3: '%.17g' % v)
  struct {
    double v;
    const wchar_t* text;
  } doubles[] = {{0.1, L"0.10000000000000001"},
                 {2.0, L"2"},
                 {1e-05, L"1.0000000000000001e-05"},
                 {1e16, L"10000000000000000"},
                 {1e17, L"1e+17"}};
  for (const auto& d : doubles) {
    store.setProfileValue(L"d", L"v", d.v);
    EXPECT_STREQ(store.getProfileValue(L"d", L"v", L"?"), d.text);
  }
  store.setProfileValue(L"d", L"v", 2.5);
  EXPECT_EQ(store.getProfileValue(L"d", L"v", CoreInt(0), CoreInt(0), CoreInt(10)), 2);
  store.setProfileValue(L"d", L"b", false);
  EXPECT_STREQ(store.getProfileValue(L"d", L"b", L"?"), L"false");
  store.setProfileValue(L"d", L"Alpha", L"1");
  store.setProfileValue(L"d", L"ALPHA", L"2");
  EXPECT_EQ(store.getNumOfProfileValues(L"d"), 3u);
  auto it = store.getValueIterator(L"d");
  EXPECT_STREQ(it.key(), L"Alpha");
  EXPECT_STREQ(it.value(), L"2");
  store.setProfileValue(L"d", L"alpha", static_cast<const CoreChar*>(nullptr));
  store.setProfileValue(L"d", L"b", static_cast<const CoreChar*>(nullptr));
  store.setProfileValue(L"d", L"v", static_cast<const CoreChar*>(nullptr));
  EXPECT_EQ(store.getNumOfProfileValues(L"d"), 0u);
  bool listed = false;
  for (auto s = store.getSectionIterator(); s.ok(); ++s) listed |= std::wstring(s.key()) == L"d";
  EXPECT_TRUE(listed);
  store.setProfileValue(L"nosuch", L"k", static_cast<const CoreChar*>(nullptr));
  EXPECT_FALSE(store.getValueIterator(L"nosuch").ok());
}

// Profile values and option-value texts are held by the engine memory
// manager, charged to the session that writes them, and given back when
// they go.
TEST(ProfileStore, TextsLiveInTheSessionsEngineMemory) {
  SessionTestScope scope;
  CoreSuperVisor& sv = scope.superVisor();
  CoreMemoryManager& mm = *CoreMemoryManager::getMemMgr();
  const std::wstring big(20000, L'v');
  const CoreSizeType before = mm.getAllocatedMemorySize(*scope.session);
  sv.setProfileValue(L"general", L"big", big.c_str());
  EXPECT_GE(mm.getAllocatedMemorySize(*scope.session), before + big.size() * sizeof(CoreChar));
  sv.setProfileValue(L"general", L"big", static_cast<const CoreChar*>(nullptr));
  EXPECT_LT(mm.getAllocatedMemorySize(*scope.session), before + big.size() * sizeof(CoreChar));

  const CoreSizeType empty = mm.getAllocatedMemorySize(*scope.session);
  {
    OptionValues values;
    values.setValue(L"text", big.c_str());
    EXPECT_GE(mm.getAllocatedMemorySize(*scope.session), empty + big.size() * sizeof(CoreChar));
  }
  EXPECT_LT(mm.getAllocatedMemorySize(*scope.session), empty + big.size() * sizeof(CoreChar));
}

}  // namespace profile_store_test
