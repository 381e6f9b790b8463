// The version texts: the JSON form's members in their order, its last line,
// the escaping of its values, and the values derived from release and
// support-package level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreSingleton.h"
#include "core_extlib/CoreLibraryStartup.h"
#include "core_version/CoreVersion.h"

namespace version_texts_test {

using namespace CORE;

namespace {
std::string narrow(const CoreString& s) { return std::string(s.begin(), s.end()); }

// Sets the module record as start-up does and puts the old texts back.
struct RecordScope {
  Z3RK_AppProperties& p = Singleton<Z3RK_AppProperties>::Instance();
  Z3RK_AppProperties saved = p;
  RecordScope() { CORE::CoreDLMain(); }
  ~RecordScope() { p = saved; }
};
}  // namespace

TEST(VersionTexts, JsonMembersInOrder) {
  SessionTestScope scope(L"version");
  RecordScope record;
  const std::string json = narrow(CORE_EXT::getVersionStringJSON());
  ASSERT_EQ(json.rfind("{\n", 0), 0u);
  ASSERT_GE(json.size(), 2u);
  EXPECT_EQ(json.substr(json.size() - 2), "\n}");  // no line end after the brace
  std::vector<std::string> lines;
  for (std::size_t at = 2; at < json.size() - 1;) {
    const std::size_t end = json.find('\n', at);
    lines.push_back(json.substr(at, end - at));
    at = end + 1;
  }
  const char* const keys[] = {
      "version",       "platform",         "engine_release", "sp_level",        "interface",
      "p4_branch",     "latest_change",    "debug_build",    "build_timestamp", "build_time_epoch",
      "build_machine", "file_description", "opt_id",         "internal_name",   "original_filename",
      "product_name",  "product_version",  "copyright",      "zobo_release",    "duv_component",
      "zukr_sc_name",  "zukr_sc_version",  "zukr_sp_name",   "zukr_sp_version", "zukr_sp_patchlevel"};
  ASSERT_EQ(lines.size(), std::size(keys));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(std::string("  \"") + keys[i] + "\":\"", 0), 0u) << lines[i];
    const bool last = i + 1 == lines.size();
    EXPECT_EQ(lines[i].back(), last ? '"' : ',') << lines[i];
  }
  EXPECT_EQ(lines[11], "  \"file_description\":\"Qzv Kexar Solver Library\",");
  EXPECT_EQ(lines[12], "  \"opt_id\":\"Kvorl\",");
  EXPECT_EQ(lines[13], "  \"internal_name\":\"libz3rk\",");
  EXPECT_EQ(lines[14], "  \"original_filename\":\"libz3rk.so\",");
  EXPECT_EQ(lines[15], "  \"product_name\":\"Qzv Kexar Solver Library\",");
  EXPECT_EQ(lines[7], isDebugBuild() ? "  \"debug_build\":\"X\"," : "  \"debug_build\":\" \",");
  EXPECT_EQ(lines[2], "  \"engine_release\":\"13.0\",");
  EXPECT_EQ(lines[21], "  \"zukr_sc_version\":\"130\",");
  EXPECT_EQ(lines[22], "  \"zukr_sp_name\":\"SP000\",");
  EXPECT_EQ(lines[23], "  \"zukr_sp_version\":\"000\",");
  EXPECT_EQ(lines[24], "  \"zukr_sp_patchlevel\":\"0\"");
  EXPECT_EQ(narrow(CORE_EXT::getVersionStringPlain()), "libz3rk.so " + narrow(getVersionString()));
}

// A value with a quote, a backslash or a line break stays one JSON string.
TEST(VersionTexts, JsonValuesAreEscaped) {
  SessionTestScope scope(L"version2");
  RecordScope record;
  record.p.OPT_ID = L"a\"b\\c\nd";
  const std::string json = narrow(CORE_EXT::getVersionStringJSON());
  EXPECT_NE(json.find("  \"opt_id\":\"a\\\"b\\\\c\\nd\",\n"), std::string::npos) << json;
}

}  // namespace version_texts_test
