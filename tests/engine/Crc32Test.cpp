// The CRC-32 of the archives and compressed streams against zlib's crc32 (an
// independent implementation) and the published check value of the CRC-32
// of "123456789".
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "core_helpers/CoreCrc32.h"

namespace crc32_test {

using COREHelpers::crc32Update;

TEST(Crc32, CheckValue) {
  const unsigned char text[] = "123456789";
  EXPECT_EQ(crc32Update(0, text, 9), 0xCBF43926u);
  EXPECT_EQ(crc32Update(0, text, 0), 0u);
  EXPECT_EQ(crc32Update(0xDEADBEEFu, nullptr, 0), 0xDEADBEEFu);
}

// Lengths on both sides of the short-block limit, of the 16- and 64-byte
// steps and of the stream buffers' block sizes, at unaligned starts and
// continued from a CRC of earlier bytes.
TEST(Crc32, MatchesZlibAtEveryLengthClass) {
  std::mt19937 g(20261228);
  std::vector<unsigned char> bytes(140000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(g());
  const std::size_t lengths[] = {1,      15,         16,   17,    63,    64,    65,    127,
                                 128,    255,        256,  257,   271,   272,   319,   320,
                                 321,    1000,       4096, 10240, 32767, 32768, 32769, 65536 + 48 + 5,
                                 100003, 131072 + 15};
  for (std::size_t n : lengths)
    for (std::size_t offset : {0, 1, 3, 8, 13})
      for (unsigned long start : {0ul, 0xFFFFFFFFul, 0x1234ABCDul}) {
        const unsigned long expected = crc32_z(start, bytes.data() + offset, n);
        EXPECT_EQ(crc32Update(static_cast<CORE::CoreUInt32>(start), bytes.data() + offset, n), expected)
            << "length " << n << ", offset " << offset << ", start " << start;
      }
}

// A block CRC-ed in pieces of any sizes gives the CRC of the whole, and a
// run of equal bytes (long zero runs are where a folding slip would hide)
// matches too.
TEST(Crc32, PiecesAndZeroRuns) {
  std::mt19937 g(7);
  std::vector<unsigned char> bytes(300000);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(g() % 7 == 0 ? g() : 0);
  const unsigned long whole = crc32_z(0, bytes.data(), bytes.size());
  CORE::CoreUInt32 crc = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, g() % 9000);
    crc = crc32Update(crc, bytes.data() + at, n);
    at += n;
  }
  EXPECT_EQ(crc, whole);
  const std::vector<unsigned char> zeros(70000, 0), ones(70000, 0xFF);
  EXPECT_EQ(crc32Update(0, zeros.data(), zeros.size()), crc32_z(0, zeros.data(), zeros.size()));
  EXPECT_EQ(crc32Update(0, ones.data(), ones.size()), crc32_z(0, ones.data(), ones.size()));
}

}  // namespace crc32_test
