// System log writer: the catalogue's counts and sample rows (against the data
// file), parameters, inserts, the "E0A" parameters, and the written lines
// through a test sink.
#include <gtest/gtest.h>

#include <syslog.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "charrt/QzvSingleByte.h"
#include "charrt/QzvSyslog.h"
#include "charrt/QzvWrapText.h"

namespace syslog_test {

using namespace charrt;

namespace {

std::vector<std::pair<int, std::string>> g_lines;
void sink(int priority, const char* line) { g_lines.emplace_back(priority, line); }

std::u16string fmt(const char16_t* id, const std::u16string& data, std::size_t size = 256) {
  std::vector<QZV_UTF16> out(size + 1, u'#');
  int n = FormatSyslogMsg(id, data.c_str(), size, nullptr, out.data());
  std::u16string r(out.data());
  EXPECT_EQ(static_cast<std::size_t>(n), r.size());
  return r;
}

struct Writer {
  Writer() {
    g_lines.clear();
    SyslSetSink(&sink);
    EXPECT_EQ(SyslInit(u"ZFN", u"07", u"LOG_LOCAL3", u"1"), 0);
  }
  ~Writer() {
    SyslSetParam(u"tamv/unix_syslog/active", u"0");
    SyslSetSink(nullptr);
  }
};

}  // namespace

TEST(Syslog, CatalogueCountsAndRowsMatchTheDataFile) {
  ASSERT_EQ(syslog_severity_count, 2081);
  std::map<int, int> bySeverity;
  for (int i = 0; i < syslog_severity_count; ++i) {
    ++bySeverity[syslog_severity[i].severity];
    ASSERT_EQ(std::u16string(syslog_severity[i].syslid).size(), 3u) << i;
    if (i > 0) {
      ASSERT_LT(severitycmp(&syslog_severity[i - 1], &syslog_severity[i]), 0) << i;
    }
  }
  EXPECT_EQ(bySeverity[4], 1034);
  EXPECT_EQ(bySeverity[3], 444);
  EXPECT_EQ(bySeverity[2], 200);
  EXPECT_EQ(bySeverity[1], 403);
  EXPECT_EQ(syslog_severity[2081].syslid[0], 0);
  EXPECT_EQ(syslog_severity[2081].severity, 0);
  EXPECT_EQ(std::u16string(syslog_severity[0].syslid), u"A00");
  EXPECT_EQ(std::u16string(syslog_severity[2080].syslid), u"ZZA");
  // Every data row is found with its severity and text.
  std::ifstream in(ZFN_CHARRT_DATA "/syslog_messages.tsv");
  ASSERT_TRUE(in.good());
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream is(line);
    std::string id, sev, text;
    std::getline(is, id, '\t');
    std::getline(is, sev, '\t');
    std::getline(is, text);
    std::u16string wid = wrapFromUtf8(id.c_str());
    ASSERT_EQ(getseverity(wid.c_str()), std::stoi(sev)) << id;
    ASSERT_NE(getformat(wid.c_str()), nullptr) << id;
    ASSERT_EQ(wrapToUtf8(getformat(wid.c_str())), text) << id;
    ++rows;
  }
  EXPECT_EQ(rows, 2081);
  for (const char16_t* id : {u"G  ", u"GE ", u"GI ", u"GP "}) EXPECT_NE(getformat(id), nullptr);
  EXPECT_EQ(getseverity(u"B10"), 4);
  EXPECT_EQ(std::u16string(getformat(u"B10")), u"Missing argument when calling the DB interface");
  EXPECT_EQ(getseverity(u"AU8"), 3);
  EXPECT_EQ(getseverity(u"AT0"), 1);
  EXPECT_EQ(getseverity(u"QQQ"), 1);
  EXPECT_EQ(getseverity(nullptr), 1);
  EXPECT_EQ(getformat(u"QQQ"), nullptr);
  EXPECT_EQ(getformat(u"B1"), nullptr);
  EXPECT_EQ(getformat(u"B100"), nullptr);
  EXPECT_EQ(getformat(u""), nullptr);
}

TEST(Syslog, ParametersAndIdentity) {
  EXPECT_EQ(SyslInit(nullptr, nullptr, u"LOG_USER", u"false"), 0);
  EXPECT_STREQ(SyslName(), "QZV###_##");
  // the identity goes to 7 bits with "#" for each unit without a 7-bit
  // form, each counted in the A7 error counter
  const int counted = UcsToA7s_ErrCnt();
  EXPECT_EQ(SyslInit(u"Z\u00e9\u20ac", u"07", u"LOG_USER", u"false"), 0);
  EXPECT_STREQ(SyslName(), "QZVZ##_07");
  EXPECT_EQ(UcsToA7s_ErrCnt(), counted + 2);
  EXPECT_EQ(SyslInit(u"A", u"1", nullptr, u"0"), -1);
  struct Case {
    const char16_t* name;
    const char16_t* value;
    int result;
  } cases[] = {{u"tamv/unix_syslog/active", u"yes", -1},
               {u"tamv/unix_syslog/active", u"TRUE", 0},
               {u"tamv/unix_syslog/active", u"0", 0},
               {u"tamv/unix_syslog/facility", u"LOG_LOCAL3", 0},
               {u"tamv/unix_syslog/facility", u"log_local3", -1},
               {u"tamv/unix_syslog/other", u"1", -1},
               {nullptr, u"1", -1},
               {u"tamv/unix_syslog/active", nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(SyslSetParam(c.name, c.value), c.result);
  EXPECT_EQ(SyslFacility(), 152);
  EXPECT_EQ(SyslTestParam(u"tamv/unix_syslog/facility", u"LOG_KERN"), 0);
  EXPECT_EQ(SyslFacility(), 152);
  EXPECT_EQ(SyslTestParam(u"tamv/unix_syslog/active", u"1"), 0);
  EXPECT_FALSE(SyslActive());
}

TEST(Syslog, FormatsInsertsFieldsAndParameters) {
  // Units 1-5 of the data, in fixed columns.
  EXPECT_EQ(fmt(u"B04", u"ABCDEFG"), u"SQL error ABCDE");
  EXPECT_EQ(fmt(u"B04", u"AB"), u"SQL error AB");
  EXPECT_EQ(fmt(u"AU8", u"alice&ignored"), u"Security: User alice deleted.");
  EXPECT_EQ(fmt(u"AV8", u"v1&v2&v3"),
            u"Security: Invalid Version (v1 Not Equal to v2) of Audit Control Block in Shared Memory");
  // "E0A" sets a and b for the next message only.
  EXPECT_EQ(fmt(u"E0A", u"a12345&bxyz&Cignored&"), u"");
  EXPECT_EQ(fmt(u"AT0", u""), u"Application: Local correction of item 12345 type xyz performed by user ");
  EXPECT_EQ(fmt(u"AT0", u""), u"Application: Local correction of item  type  performed by user ");
  // Cut to the buffer; unknown ids give the empty text.
  EXPECT_EQ(fmt(u"B10", u"", 8), u"Missing");
  EXPECT_EQ(fmt(u"QQQ", u"x"), u"");
  // A "%%" in a text gives one percent sign.
  std::u16string t = fmt(u"C01", u"host&why");
  if (std::u16string(getformat(u"C01")).find(u"%%") != std::u16string::npos) {
    EXPECT_NE(t.find(u"100% "), std::u16string::npos);
  }
}

TEST(Syslog, SimpleFormatMessageHandlesOddTexts) {
  const QZV_UTF16* inserts[kSyslInsertCount] = {};
  inserts[90] = u"field";
  QZV_UTF16 out[64];
  EXPECT_EQ(SimpleFormatMessage(u"AU8", out, 64, inserts), 29);
  EXPECT_EQ(std::u16string(out), u"Security: User field deleted.");
  EXPECT_EQ(SimpleFormatMessage(u"AU8", out, 1, inserts), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(SimpleFormatMessage(nullptr, out, 64, inserts), 0);
  inserts[90] = nullptr;
  EXPECT_EQ(std::u16string(out, static_cast<std::size_t>(SimpleFormatMessage(u"AU8", out, 64, inserts))),
            u"Security: User  deleted.");
}

TEST(Syslog, WritesThroughTheSinkWithChecks) {
  Writer w;
  WriteSyslog(u"AU8", u"bob", LOG_WARNING);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].first, LOG_WARNING | 152);
  EXPECT_EQ(g_lines[0].second, "AU8 Security: User bob deleted.");
  WriteSyslog(u"AU8", u"bob", LOG_NOTICE);
  WriteSyslog(u"QQQ", u"bob", LOG_ERR);
  WriteSyslog(nullptr, u"bob", LOG_ERR);
  WriteSyslog(u"AU8", nullptr, LOG_ERR);
  EXPECT_EQ(g_lines.size(), 1u);
  // Parameters, white-space runs, control bytes and non-ASCII units.
  WriteSyslog(u"E0A", u"a1 \t 2&bz\x01z", LOG_INFO);
  EXPECT_EQ(g_lines.size(), 1u);
  WriteSyslog(u"AT0", u"", LOG_INFO);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[1].second, "AT0 Application: Local correction of item 1 2 type zz performed by user");
  WriteSyslog(u"AU8", u"\u00e9t\u00e9", LOG_ERR);
  // units without a 7-bit form become "#", not counted
  const int counted = UcsToA7s_ErrCnt();
  WriteSyslog(u"AU8", u"\u00e9t\u00e9", LOG_ERR);
  EXPECT_EQ(g_lines.back().second, "AU8 Security: User #t# deleted.");
  EXPECT_EQ(UcsToA7s_ErrCnt(), counted);
  g_lines.pop_back();
  // Only spaces: nothing written.
  WriteSyslog(u"ZZA", u"  \t  ", LOG_ERR);
  EXPECT_EQ(g_lines.size(), 3u);
  WriteSyslog(u"ZZA", u"free text  ", LOG_ERR);
  ASSERT_EQ(g_lines.size(), 4u);
  EXPECT_EQ(g_lines.back().second, "ZZA free text");
  g_lines.pop_back();
  // A long filled text is cut to 188 units in the line.
  std::u16string longName = u"a" + std::u16string(62, u'x');
  WriteSyslog(u"E0A", longName.c_str(), LOG_INFO);
  longName[0] = u'b';
  WriteSyslog(u"E0A", longName.c_str(), LOG_INFO);
  longName[0] = u'c';
  WriteSyslog(u"E0A", longName.c_str(), LOG_INFO);
  WriteSyslog(u"AT0", u"", LOG_INFO);
  ASSERT_EQ(g_lines.size(), 4u);
  EXPECT_EQ(g_lines.back().second.size(), 4u + 188u);
  // Inside a signal handler, or switched off: nothing.
  SyslSetSigActiveCB([] { return true; });
  WriteSyslog(u"AU8", u"x", LOG_ERR);
  SyslSetSigActiveCB(nullptr);
  SyslSetParam(u"tamv/unix_syslog/active", u"FALSE");
  WriteSyslog(u"AU8", u"x", LOG_ERR);
  EXPECT_EQ(g_lines.size(), 4u);
}

}  // namespace syslog_test
