// Containers, strings, conversions and the host sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "qtk/containers.h"
#include "qtk/exception.h"
#include "qtk/smartptr_handle.h"
#include "qtk/sort.h"
#include "qtk/string.h"

namespace qtk_containers_test {

namespace {

// Checks the host's containers, strings, number conversions, output stream and sort against fixed
// results or the standard library. Failing lookups and conversions must raise the host's own
// exception types, and where the message matters the test catches the exception to compare its
// text. The tests share no data, and the one that redirects standard output restores it itself.
TEST(QtkVector, AtOutOfRangeRaisesHostException) {
  qtk::vector<double> v(qtk::allocator::global_allocator());
  v.push_back(1.5);
  EXPECT_EQ(1.5, v.at(0));
  try {
    (void)v.at(3);
    FAIL() << "no exception";
  } catch (const qtk::out_of_range& e) {
    EXPECT_STREQ("index 3 out of range [0, 1)", e.what());
  }
  qtk_adp::vector<int> w(3, 7);
  EXPECT_EQ(21, w[0] + w[1] + w[2]);
  qtk::vector_iterator<const double> it = v.begin();
  EXPECT_EQ(1.5, *it);
}

TEST(QtkMap, MissingKeyRaisesKeyText) {
  qtk_adp::map<qtk::string, int> m;
  m[qtk::string("a")] = 1;
  EXPECT_EQ(1, m.at(qtk::string("a")));
  try {
    (void)m.at(qtk::string("b"));
    FAIL() << "no exception";
  } catch (const qtk::exception& e) {
    EXPECT_STREQ("key does not exist in the map", e.what());
  }
  qtk_adp::hash_map<int, int> h;
  // A hash map reports a missing key as out_of_range, and at does not insert it.
  EXPECT_THROW((void)h.at(4), qtk::out_of_range);
  qtk_adp::hash_set<qtk::string> hs;
  hs.insert(qtk::string("x"));
  EXPECT_EQ(1u, hs.count(qtk::string("x")));
  qtk_adp::priority_queue<int> pq;
  pq.push(2);
  pq.push(5);
  EXPECT_EQ(5, pq.top());
}

TEST(QtkString, BytesAndConversions) {
  qtk::string a("abc");
  const std::string b = "abc";
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == "abc");
  qtk::string c = a + qtk::string("\xc3\xa4");
  // As signed char, 0xC3 would be -61 and sort before 'z'.
  EXPECT_LT(qtk::string("z"), c.substr(3));  // unsigned bytes: 0xC3 after 'z'
  // The length is 3, so 4 lies past the end position.
  EXPECT_THROW((void)a.substr(4), qtk::out_of_range);
  EXPECT_THROW((void)a.at(3), qtk::out_of_range);

  // Conversion stops at the first character that does not fit an integer, so ".7" is dropped
  // without an error.
  EXPECT_EQ(12, qtk::stoi("12.7"));
  EXPECT_EQ(-5, qtk::stoi("  -5abc"));
  std::size_t pos = 0;
  EXPECT_DOUBLE_EQ(2.5, qtk::stod(" 2.5e0xyz", &pos));
  // The position includes the leading blank: 1 for the space plus 5 for "2.5e0".
  EXPECT_EQ(6u, pos);
  EXPECT_THROW(qtk::stoi("abc"), qtk::invalid_argument);
  EXPECT_THROW(qtk::stod(""), qtk::invalid_argument);
  EXPECT_THROW(qtk::stoi("99999999999"), qtk::out_of_range);
  EXPECT_THROW(qtk::stod("1e999"), qtk::out_of_range);
  // Both derive from the host exception.
  EXPECT_THROW(qtk::stoi("x"), qtk::exception);

  // Six significant digits, as a default stream prints them; std::to_string would give 3.141593.
  EXPECT_EQ("3.14159", std::string_view(qtk_adp::to_string(3.14159265)));
  EXPECT_EQ("1e+06", std::string_view(qtk_adp::to_string(1e6)));
  EXPECT_EQ("-42", std::string_view(qtk_adp::to_string(-42)));
  EXPECT_EQ("18446744073709551615", std::string_view(qtk_adp::to_string(18446744073709551615ULL)));

  qtk_adp::basic_stringstream<char> s(qtk::allocator::adaptor_allocator());
  // The sum is slightly above 0.3 in binary, but six digits hide that.
  s << 0.1 + 0.2 << ' ' << 123456789.0;
  qtk::string out;
  qtk::getstring(s, out);
  EXPECT_EQ("0.3 1.23457e+08", std::string_view(out));
}

TEST(QtkStandardOutput, CanBeCaptured) {
  std::ostringstream capture;
  qtk::setStandardOutput(&capture);
  qtk::getStandardOutput() << "line";
  // capture is a local object, so it must be detached before the test returns.
  qtk::setStandardOutput(nullptr);
  EXPECT_EQ("line", capture.str());
}

TEST(QtkSort, SmallRangesKeepEqualKeysInOrder) {
  // 16 pairs with only 3 distinct keys: insertion sort keeps the order of equal keys.
  std::vector<std::pair<int, int>> v;
  // Keys cycle through 0, 1, 2, and second holds the original index, so any swap of equal keys
  // shows up in the comparison.
  for (int i = 0; i < 16; ++i) v.emplace_back((i * 7) % 3, i);
  auto expected = v;
  std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
  qtk::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.first < b.first; });
  EXPECT_EQ(expected, v);
}

TEST(QtkSort, LargeRangesAreSorted) {
  std::vector<int> v(5000);
  unsigned x = 12345;
  // A fixed start value and wrapping unsigned arithmetic give the same data on each run. The shift
  // leaves 0 to 65535, so the remainder is never negative, and 5000 values over 1000 keys
  // guarantee duplicates.
  for (int& e : v) e = static_cast<int>((x = x * 1103515245u + 12345u) >> 16) % 1000;
  auto expected = v;
  std::sort(expected.begin(), expected.end());
  qtk::sort(v.begin(), v.end());
  EXPECT_EQ(expected, v);
  std::vector<int> sorted(100, 4);  // all equal: must terminate and stay equal
  qtk::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::vector<int>(100, 4), sorted);
}

}  // namespace

}  // namespace qtk_containers_test
