// The tracing token: set once, both versions and the one with variable parts,
// getters against records packed with Python's struct (velquin_fixtures.tsv
// from data/VelquinFixtures.py), ab_xtoc, and the supervisor's own token.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreUtfConverter.h"
#include "core_common/CoreVelquin.h"

namespace velquin_test {

using namespace CORE;

// Two digits make one byte, so "2FAB" gives 0x2F and 0xAB. An odd last digit is dropped, because
// the loop needs i + 1 inside the text.
std::vector<CoreByte> fromHex(const std::string& hex) {
  std::vector<CoreByte> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(CoreByte(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// An empty text becomes "-", which the fixture rows use for an empty getter result, so both sides
// compare as visible text.
std::string utf8(const CoreUTF16String& s) {
  const CoreUTF8String u = CoreUTF16ToUTF8(s.c_str());
  const std::string t(u.begin(), u.end());
  return t.empty() ? "-" : t;
}

std::vector<CoreByte> record(CoreUInt size, CoreByte fill) { return std::vector<CoreByte>(size, fill); }

TEST(Velquin, SetOnceAndSizes) {
  SessionTestScope scope;
  {
    CoreVelquin v;
    EXPECT_EQ(v.size(), 0u);
    auto r230 = record(230, 0x41), r185 = record(185, 0x42);
    EXPECT_EQ(v.set(r230.data(), 230), 0);
    EXPECT_EQ(v.set(r185.data(), 185), 1);  // a token is set once
    EXPECT_EQ(v.size(), 230u);
    // The fill byte 0x41 is 'A', so the 32 characters of the user id show that the second set()
    // left the first record in place.
    EXPECT_EQ(utf8(v.getUserId()), std::string(32, 'A'));
  }
  {
    CoreVelquin v;
    auto r200 = record(200, 1), r100 = record(100, 1);
    EXPECT_EQ(v.set(r200.data(), 200), 2);
    // Too short a record is accepted with 0 but stores nothing. That the answer is 0 and not 1
    // also shows that the refused 200 bytes did not count as a set.
    EXPECT_EQ(v.set(r100.data(), 100), 0);
    EXPECT_EQ(v.size(), 0u);
    // 186 and 229 are the lengths next to the two valid sizes 185 and 230; a length in between is
    // refused with 2.
    EXPECT_EQ(v.set(r200.data(), 186), 2);
    EXPECT_EQ(v.set(r200.data(), 229), 2);
  }
  {
    // Every getter of an empty token.
    CoreVelquin v;
    EXPECT_EQ(v.getLen(), 0u);
    EXPECT_TRUE(v.getTrcFlag().empty());
    EXPECT_TRUE(v.getUserId().empty());
    EXPECT_TRUE(v.getRootContextId().empty());
    EXPECT_TRUE(v.getString().empty());
    EXPECT_EQ(v.getConnectionCounter(), -1);
  }
}

TEST(Velquin, GettersAgainstPythonStruct) {
  SessionTestScope scope;
  std::ifstream in(std::string(ZFN_ENGINE_TEST_DATA) + "/velquin_fixtures.tsv");
  ASSERT_TRUE(in.good());
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) f.push_back(cell);
    // Splitting at tabs yields no cell after a trailing tab, so an empty last column would make 11
    // cells. The "-" for empty texts keeps the count at 12.
    ASSERT_EQ(f.size(), 12u) << line;
    SCOPED_TRACE(f[0]);
    const std::vector<CoreByte> data = fromHex(f[1]);
    CoreVelquin v;
    EXPECT_EQ(v.set(data.data(), data.size()), 0);
    EXPECT_EQ(v.size(), std::stoull(f[2]));
    EXPECT_EQ(v.getLen(), std::stoull(f[3]));
    EXPECT_EQ(utf8(v.getTrcFlag()), f[4]);
    EXPECT_EQ(utf8(v.getUserId()), f[5]);
    EXPECT_EQ(utf8(v.getPreComponentName()), f[6]);
    EXPECT_EQ(utf8(v.getTransactionId()), f[7]);
    EXPECT_EQ(utf8(v.getRootContextId()), f[8]);
    EXPECT_EQ(utf8(v.getConnectionId()), f[9]);
    EXPECT_EQ(v.getConnectionCounter(), std::stoi(f[10]));
    EXPECT_EQ(utf8(v.getString()), f[11]);
    ++rows;
  }
  // Guards against a fixture file that was cut or holds only comments, where the loop would pass
  // without checking a row. Adjust it when rows are added.
  EXPECT_EQ(rows, 6);
}

TEST(Velquin, VariablePartsKeepTheLeadingEyeCatcherAtTheEnd) {
  SessionTestScope scope;
  std::vector<CoreByte> data(300);
  // The value of a byte is its index modulo 256, so a position below 256 can be read directly from
  // the hex text.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = CoreByte(i);
  CoreVelquin v;
  ASSERT_EQ(v.set(data.data(), 300), 0);
  EXPECT_EQ(v.size(), 230u);
  const std::string hex = utf8(v.getString());
  // Two digits per byte: 230 bytes give 460 digits, and byte 226 starts at digit 452.
  ASSERT_EQ(hex.size(), 460u);
  EXPECT_EQ(hex.substr(452), "00010203");  // bytes 226..229 are the first four
  EXPECT_EQ(hex.substr(450, 2), "E1");     // byte 225 is the token's own
  // The connection counter of a version-2 token is -1, its root context empty.
  CoreVelquin v2;
  ASSERT_EQ(v2.set(data.data(), 185), 0);
  EXPECT_EQ(v2.getConnectionCounter(), -1);
  EXPECT_TRUE(v2.getRootContextId().empty());
  EXPECT_EQ(utf8(v2.getString()).size(), 370u);
}

TEST(Velquin, HexDigitsOfAbXtoc) {
  const CoreByte one[] = {0x2F};
  char out[5] = {'x', 'x', 'x', 'x', 'x'};
  ab_xtoc(out, one, 4, 1);
  EXPECT_EQ(std::string(out, 5), "2F  x");  // no terminator written
  const CoreByte two[] = {0x00, 0xAB};
  char out2[4];
  ab_xtoc(out2, two, 4, 2);
  EXPECT_EQ(std::string(out2, 4), "00AB");
  // An odd output length cuts a byte in half: the last digit B of 0xAB is left out.
  ab_xtoc(out2, two, 3, 2);
  EXPECT_EQ(std::string(out2, 3), "00A");
}

TEST(Velquin, OwnedByTheSupervisor) {
  SessionTestScope scope;
  CoreVelquin& v = scope.superVisor().getVelquin();
  EXPECT_EQ(&v, &scope.superVisor().getVelquin());
  auto r = record(185, 0x30);
  // The result 0 needs a token that nobody has set yet in this scope; the size is then read
  // through a second call to show that both reach the same object.
  EXPECT_EQ(v.set(r.data(), 185), 0);
  EXPECT_EQ(scope.superVisor().getVelquin().size(), 185u);
}

}  // namespace velquin_test
