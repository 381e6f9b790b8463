// GUID texts and the radix-64 coder; radix-64 checked against Python's base64
// (data/GuidBase64Fixtures.tsv, made by data/GuidMakeFixtures.py).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryTestEnv.h"
#include "core_common/CoreGuid.h"

namespace guid_base64_test {

using namespace CORE;

namespace {
// Binds a session around each test, because a rejected GUID text is reported through the engine's
// messages and checked there.
class GuidTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.start();
    env.bind(&env.sessionA);
  }
  void TearDown() override {
    env.unbind();
    env.stop();
  }
  EngineTestEnv env;
};

// Turns two hex digits at a time into one byte. An odd last digit is ignored, empty text gives an
// empty vector, and std::stoul throws if a pair does not start with a hex digit.
std::vector<CoreByte> fromHex(const std::string& h) {
  std::vector<CoreByte> v;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    v.push_back(static_cast<CoreByte>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return v;
}
}  // namespace

TEST_F(GuidTest, Base64MatchesPython) {
  std::ifstream in(ZFN_ENGINE_TEST_DATA "/GuidBase64Fixtures.tsv");
  ASSERT_TRUE(in.good());
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    // Each fixture line is the bytes in hex, a tab and the expected text.
    const auto bytes = fromHex(line.substr(0, tab));
    const std::string text = line.substr(tab + 1);
    const CoreString expected(std::wstring(text.begin(), text.end()).c_str());
    EXPECT_EQ(Base64Encode(bytes.data(), bytes.size()), expected) << line;
    // Three extra bytes of 0xAA follow the output area; the first of them shows whether decoding
    // ran past the requested length.
    std::vector<CoreByte> back(bytes.size() + 3, 0xAA);
    Base64Decode(expected, back.data(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin())) << line;
    EXPECT_EQ(back[bytes.size()], 0xAA);  // nothing written past outLen
    ++n;
  }
  // The exact count keeps the test from passing when the fixture file is cut short or its lines
  // are skipped.
  EXPECT_EQ(n, 40);
  const CoreByte ff[] = {0xFF, 0xFF}, zeros[] = {0, 0, 0};
  // The digits differ from the usual base64 alphabet. One byte 0xFF splits into 63 and 48, written
  // "}" and "m", plus two padding signs. Two such bytes give 63, 63 and 60, hence "}}y=". Zero is
  // written "0".
  EXPECT_EQ(Base64Encode(ff, 1), CoreString(L"}m=="));
  EXPECT_EQ(Base64Encode(ff, 2), CoreString(L"}}y="));
  EXPECT_EQ(Base64Encode(zeros, 3), CoreString(L"0000"));
  EXPECT_EQ(Base64Encode(zeros, 0), CoreString());
}

TEST_F(GuidTest, TextsAndRoundTrips) {
  CoreByte seq[16];
  for (int i = 0; i < 16; ++i) seq[i] = static_cast<CoreByte>(i);
  CoreGuid16 g(seq);
  EXPECT_EQ(static_cast<CoreString>(g), CoreString(L"000102030405060708090A0B0C0D0E0F"));
  CoreGuid16 h;
  h.init(L"000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(g, h);
  h.init(L"0X0102030405060708090A0B0C0D0E0F");
  EXPECT_EQ(h.m_guid[0], 0x00);
  // Fewer than 32 characters is reported as a message; init does not end the test with an
  // exception.
  h.init(L"short");
  EXPECT_TRUE(env.hasMessage(L"Release-Assertion failed: pc && CoreStrNLen(pc, 40)>=32"));
  CoreGuid16 zero;
  // 128 bits at six bits per character need 22 characters, and this form carries no padding.
  EXPECT_EQ(zero.getGuid22(), CoreString(L"0000000000000000000000"));
  EXPECT_EQ(guid22toGuid16(L"0000000000000000000000"), zero);
  for (int i = 0; i < 50; ++i) {
    const CoreGuid16 n = createGuid16();
    const CoreString t22 = n.getGuid22();
    EXPECT_EQ(t22.size(), 22u);
    EXPECT_EQ(guid22toGuid16(t22.c_str()), n);
    // The high half of byte 7 holds the inverted version digit: the layout check below turns
    // version 1 into E.
    EXPECT_TRUE((n.m_guid[7] >> 4) == 0xE || (n.m_guid[7] >> 4) == 0xD);
    std::wostringstream os;
    os << n;
    std::wistringstream is(os.str());
    CoreGuid16 back;
    is >> back;
    EXPECT_EQ(back, n);
  }
  // The text is exactly 22 characters, so index 22 is its terminator.
  EXPECT_EQ(createGuid22().c_str()[22], 0);
  // Layout: a version-1 UUID's node bytes come first.
  CoreByte u[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x17, 0x88, 0xA9, 0xAA, 1, 2, 3, 4, 5, 6};
  CoreByte o[16];
  order_bytes(o, u);
  EXPECT_EQ(o[0], 1);
  EXPECT_EQ(o[5], 6);
  // Bytes 0x17 0x88 hold version 1 and the digits 7, 8, 8. Byte 6 becomes 0x78 from the first two
  // digits; byte 7 becomes 0xE8, the inverted 1 followed by the last digit.
  EXPECT_EQ(o[6], 0x78);
  EXPECT_EQ(o[7], 0xE8);
  EXPECT_EQ(o[15], 0xAA);
  EXPECT_STREQ(byte2hexString(seq[15]), L"0F");
}

}  // namespace guid_base64_test
