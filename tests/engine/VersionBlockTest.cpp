// Version block reader: entries in any order, across read chunks, missing or
// empty entries, the library's own block, and arbitrary bytes (errors only).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "charrt/QzvVersionBlock.h"

namespace version_block_test {

using namespace charrt;

namespace {

// The terminating zero is appended as a counted string, since a plain "\0" literal would add
// nothing.
std::string entry(const std::string& keyValue) { return std::string("#[%]Qzv") + keyValue + std::string(1, '\0'); }

struct TempFile {
  std::string path;
  explicit TempFile(const std::string& bytes) {
    // mkstemp replaces the X characters in place, so the name has to be a writable array and is
    // copied to path only afterwards.
    char name[] = "/tmp/zfn_version_XXXXXX";
    int fd = mkstemp(name);
    path = name;
    std::FILE* f = fdopen(fd, "wb");
    // Written by length, not as a C string, because the entries contain zero bytes.
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the data and also closes fd, so the reader sees the whole content when it
    // opens the path.
    std::fclose(f);
  }
  ~TempFile() { std::remove(path.c_str()); }
};

// The start values -7 are results no test expects, so a level that the reader did not write is
// told apart from 0 or -1.
struct Read {
  int rc = 0;
  std::string file, product, platform, build;
  bool allNull = true;
  int release = -7, compat = -7;
};

Read readVersion(const char* path, bool ex = true) {
  char *f = nullptr, *p = nullptr, *pl = nullptr, *b = nullptr;
  Read r;
  r.rc =
      ex ? GetQzvFileVersionEx(path, &f, &p, &pl, &b, &r.release, &r.compat) : GetQzvFileVersion(path, &f, &p, &pl, &b);
  // Must be taken before the copies below are freed. The texts belong to the caller and are
  // released with free(), which accepts null pointers.
  r.allNull = !f && !p && !pl && !b;
  if (f) r.file = f;
  if (p) r.product = p;
  if (pl) r.platform = pl;
  if (b) r.build = b;
  std::free(f);
  std::free(p);
  std::free(pl);
  std::free(b);
  return r;
}

// The order is mixed, with junk between entries. The "##[%]Q" in front of the last entry is a
// false start: the scan has to begin again at the second '#', and once more at the '#' of the real
// marker that breaks off the partial one.
const std::string kFour = entry("SpecialBuild: patch 3") + "junk" + entry("Platform: linuxx86_64") +
                          entry("ProductVersion: 2.1") + "##[%]Q" + entry("FileVersion: 793.12b");

}  // namespace

TEST(VersionBlock, EntriesInAnyOrderWithOrWithoutCompatibilityLevel) {
  // The literal is split after \x7f because the following E and F would otherwise be read as more
  // digits of the hex escape.
  TempFile five(
      "\x7f"
      "ELF..." +
      kFour + entry("CompatibilityLevel: 17") + "tail");
  Read r = readVersion(five.path.c_str());
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.file, "793.12b");
  EXPECT_EQ(r.product, "2.1");
  EXPECT_EQ(r.platform, "linuxx86_64");
  EXPECT_EQ(r.build, "patch 3");
  EXPECT_EQ(r.release, 793);
  EXPECT_EQ(r.compat, 17);
  TempFile four(kFour);
  r = readVersion(four.path.c_str());
  EXPECT_EQ(r.rc, 1);
  // A missing compatibility level is no failure: the call succeeds and reports 0.
  EXPECT_EQ(r.compat, 0);
  r = readVersion(four.path.c_str(), false);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.file, "793.12b");
}

TEST(VersionBlock, MissingOrEmptyEntriesGiveNothing) {
  // Three good entries do not help when the platform is missing: the result is all or nothing, so
  // no text is handed out.
  TempFile noPlatform(entry("SpecialBuild: x") + entry("ProductVersion: 2") + entry("FileVersion: 1.0"));
  Read r = readVersion(noPlatform.path.c_str());
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.allNull);
  TempFile emptyValue(entry("SpecialBuild: x") + entry("ProductVersion: 2") + entry("Platform: p") +
                      entry("FileVersion: "));
  r = readVersion(emptyValue.path.c_str());
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.allNull);
  r = readVersion("/nonexistent/zfn/file");
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.allNull);
  // A file that cannot be opened gives level -1, unlike the 0 of a complete block without a level.
  EXPECT_EQ(r.compat, -1);
}

TEST(VersionBlock, EntrySplitAcrossChunksAndLongEntriesCut) {
  // The pads put offset 8192 after 3, 9 and 20 characters of the first entry: inside the marker
  // ("#[%"), inside the key ("Sp"), and between the colon and the blank before the value.
  for (std::size_t pad : {8192u - 3u, 8192u - 9u, 8192u - 20u}) {
    TempFile f(std::string(pad, 'x') + kFour);
    Read r = readVersion(f.path.c_str());
    EXPECT_EQ(r.rc, 1) << pad;
    EXPECT_EQ(r.file, "793.12b") << pad;
  }
  std::string longValue(300, 'v');
  TempFile f(kFour + entry("SpecialBuild: " + longValue));
  Read r = readVersion(f.path.c_str(), false);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.build, "patch 3");  // complete (level not asked) before the long entry
  TempFile g(entry("SpecialBuild: " + longValue) + entry("Platform: p") + entry("ProductVersion: 2") +
             entry("FileVersion: 5"));
  r = readVersion(g.path.c_str());
  EXPECT_EQ(r.rc, 1);
  // The cut counts key and value together: 126 less the 14 characters of "SpecialBuild: " leaves
  // 112 of the 300. The entries behind the long one are still found.
  EXPECT_EQ(r.build.size(), 126u - std::string("SpecialBuild: ").size());
}

TEST(VersionBlock, OwnValuesWithoutFileName) {
  Read r = readVersion(nullptr);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.file, "1.0.0");
  EXPECT_FALSE(r.platform.empty());
  EXPECT_EQ(r.release, 1);
  EXPECT_EQ(r.compat, 1);
}

TEST(VersionBlock, ArbitraryBytesOnlyFailCleanly) {
  // The fixed seed gives the same 200 files on each run, so a failing round can be repeated.
  std::mt19937 rng(54);
  const std::string pieces[] = {"#",
                                "#[",
                                "#[%]",
                                "#[%]Qzv",
                                "FileVersion: ",
                                "Platform: ",
                                std::string(1, '\0'),
                                "ProductVersion: ",
                                "SpecialBuild: ",
                                "CompatibilityLevel: ",
                                "9",
                                "abc"};
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      // About one step in three adds a random byte, the others a fragment of real syntax, so that
      // the input gets past the marker search more often than pure noise would.
      if (rng() % 3 == 0)
        bytes.push_back(static_cast<char>(rng() & 0xFF));
      else
        bytes += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    }
    TempFile f(bytes);
    Read r = readVersion(f.path.c_str());
    // Both results are allowed, since the fragments can form a complete block by chance; what must
    // hold is that a failure returns no texts.
    ASSERT_TRUE(r.rc == 0 || r.rc == 1);
    if (r.rc == 0) {
      ASSERT_TRUE(r.allNull);
    }
  }
}

}  // namespace version_block_test
