// UTF-8 stream buffers and file streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "MemoryTestEnv.h"
#include "core_common/CoreUtf8Stream.h"

namespace utf8_stream_test {

using namespace CORE;

namespace {
// Gives each test its own temporary file and a bound engine environment. The tests write through
// the UTF-8 streams and compare the raw file, or plant raw bytes and read them back as wide
// characters; messages gathered in env show which conversion path ran.
class Utf8StreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    // One file per test process: ctest runs the test cases concurrently.
    pathText = "/tmp/zfn_engine_utf8stream_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // Widening byte by byte is enough because the path is plain ASCII: a fixed prefix, the process
    // id and the test name.
    wpathText.assign(pathText.begin(), pathText.end());
    // Both pointers lead into the member strings, which must not change after this.
    path = pathText.c_str();
    wpath = wpathText.c_str();
    env.start();
    env.bind(&env.sessionA);
    env.debugLevel = MSGMGR_DEBUG2_LEVEL;
  }
  void TearDown() override {
    std::remove(path);
    env.unbind();
    env.stop();
  }
  // Sees only what has reached the file, so the tests close the output stream at the end of an
  // inner block before calling this.
  std::string bytes() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::wstring readAll(std::wistream& is) {
    std::wstring s;
    wchar_t c;
    while (is.get(c)) s += c;
    return s;
  }
  EngineTestEnv env;
  std::string pathText;
  std::wstring wpathText;
  const char* path = nullptr;
  const wchar_t* wpath = nullptr;
};
}  // namespace

TEST_F(Utf8StreamTest, ByteOrderMarkAndRoundTrip) {
  {
    UTF8OFStream out(wpath, std::ios::out, true);
    out << L"h\u00E9llo \U0001F600";
  }
  EXPECT_EQ(bytes(),
            "\xEF\xBB\xBF"
            "h\xC3\xA9llo \xF0\x9F\x98\x80");
  {
    // The file stream drops the leading mark, whereas the bare buffer below hands it on as the
    // first character.
    UTF8IFStream in(wpath);
    EXPECT_EQ(readAll(in), L"h\u00E9llo \U0001F600");
  }
  {
    std::ifstream raw(path, std::ios::binary);
    UTF8IStreamBuf buf(raw.rdbuf());
    std::wistream in(&buf);
    EXPECT_EQ(readAll(in)[0], L'\xFEFF');
  }
  {
    UTF8OFStream out(wpath, std::ios::out, false);
    out << L"x";
  }
  EXPECT_EQ(bytes(), "x");
}

TEST_F(Utf8StreamTest, BlockBoundariesAndBrokenInput) {
  std::string data(1023, 'a');
  data += "\xE2\x82\xAC";  // euro sign split by the 1024-byte block
  // Two literals, because the hex escape would otherwise take in the c as a further digit.
  data +=
      "b\xFF"
      "c";
  { std::ofstream(path, std::ios::binary) << data; }
  {
    UTF8IFStream in(wpath);
    const std::wstring s = readAll(in);
    // 1023 letters, the euro sign, b, U+FFFD and c make 1027.
    ASSERT_EQ(s.size(), 1027u);
    EXPECT_EQ(s[1023], L'\u20AC');
    EXPECT_EQ(s.substr(1024), L"b\uFFFDc");
  }
  EXPECT_TRUE(
      env.hasMessage(L"<UTF8IStreamBuf> CoreUTF8ToUTFxx return UTF_CONVERSION_EUNIQ but data was still converted"));
  { std::ofstream(path, std::ios::binary) << "abc\xE2\x82"; }
  // Without this a message from the first read could satisfy the check below.
  env.messages.clear();
  {
    UTF8IFStream in(wpath);
    // The two bytes of the cut-off sequence come back as one character each.
    EXPECT_EQ(readAll(in), L"abc\u00E2\u0082");
  }
  EXPECT_TRUE(
      env.hasMessage(L"<UTF8IStreamBuf> conversion from UTF8 failed with code 512 - will copy UTF8-byte to char"));
}

TEST_F(Utf8StreamTest, OutputBlocksAndFallback) {
  std::wstring text;
  for (int i = 0; i < 2000; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
  text += L"\u00E9";
  {
    UTF8OFStream out(wpath);
    for (wchar_t c : text) out.put(c);
  }
  const std::string a = bytes();
  {
    UTF8OFStream out(wpath);
    out << text;
  }
  EXPECT_EQ(bytes(), a);
  // 2000 one-byte letters plus two bytes for U+00E9.
  EXPECT_EQ(a.size(), 2002u);
  {
    // 1024 six-byte forms need more than the 4096 bytes of one conversion:
    // the block goes out as one byte a character, "#" beyond 255.
    UTF8OFStream out(wpath);
    for (int i = 0; i < 1024; ++i) out.put(static_cast<wchar_t>(0x7FFFFFFF));
  }
  EXPECT_EQ(bytes(), std::string(1024, '#'));
  EXPECT_TRUE(
      env.hasMessage(L"<UTF8OStreamBuf> conversion to UTF8 failed with code 32 - will only copy ASCII-portion"));
  {
    // Fewer of them fit: written in their six-byte form.
    UTF8OFStream out(wpath);
    // 600 times 6 is 3600 bytes, within the 4096.
    for (int i = 0; i < 600; ++i) out.put(static_cast<wchar_t>(0x7FFFFFFF));
  }
  std::string six;
  for (int i = 0; i < 600; ++i) six += "\xFD\xBF\xBF\xBF\xBF\xBF";
  EXPECT_EQ(bytes(), six);
  UTF8OFStream bad(L"/no/such/dir/file.txt");
  bad << L"x";
  // The failed open throws nothing here; badbit is tested because fail() would also accept
  // failbit.
  EXPECT_TRUE(bad.bad());
}

}  // namespace utf8_stream_test
