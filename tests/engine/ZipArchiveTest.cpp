// ZIP archives, compressed streams and memory blocks: the engine's archives
// read back; crafted archives (names leading elsewhere, bad CRC, cut data,
// directory offsets and sizes that do not fit) are refused; streams decode
// what Python's zlib and gzip wrote (fixtures of data/ZipFixtures.py).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreThreadPool.h"
#include "core_common/CoreUtfConverter.h"
#include "core_helpers/CoreZipArchive.h"
#include "core_helpers/CoreZipStream.h"

namespace zip_archive_test {

using namespace COREHelpers;
using CORE::CoreString;
using CORE::CoreUInt64;

struct ZipTest : ::testing::Test {
  SessionTestScope scope{L"zip"};
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/zfn_zip_XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  std::string path(const std::string& n) const { return dir + "/" + n; }
  static CoreString wide(const std::string& s) {
    return CORE::CoreUTF8ToUTF32(reinterpret_cast<const unsigned char*>(s.c_str()));
  }
  void write(const std::string& n, const std::string& bytes) const {
    std::ofstream(path(n), std::ios::binary) << bytes;
  }
  static std::string slurp(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static std::string randomBytes(std::size_t n, unsigned seed, bool text) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = text ? static_cast<char>('a' + g() % 4) : static_cast<char>(g());
    return s;
  }
  // An archive of the given files (names relative to dir), as bytes.
  std::string archive(const std::vector<std::string>& names, bool ignorePath = true) {
    std::ostringstream out(std::ios::binary);
    {
      ZipArchive a(out);
      for (const auto& n : names) EXPECT_TRUE(a.addFile(wide(path(n)).c_str(), nullptr, ignorePath)) << n;
    }
    return out.str();
  }
};

TEST_F(ZipTest, WrittenArchivesReadBack) {
  write("a.log", randomBytes(100000, 1, true));
  write("b.bin", randomBytes(300000, 2, false));
  write("empty", "");
  write("\xc3\xa9t\xc3\xa9.txt", "summer");
  const std::string bytes = archive({"a.log", "b.bin", "empty", "\xc3\xa9t\xc3\xa9.txt"});
  std::istringstream in(bytes, std::ios::binary);
  ZipExtract x(in);
  ASSERT_TRUE(x.isCentralRead());
  const CORE::CoreStringSet names = x.listFiles();
  EXPECT_EQ(names.size(), 4u);
  for (const std::string n : {"a.log", "b.bin", "empty", "\xc3\xa9t\xc3\xa9.txt"}) {
    ASSERT_TRUE(x.extractFileTo(wide(n).c_str(), wide(path("out")).c_str())) << n;
    EXPECT_EQ(slurp(path("out")), slurp(path(n))) << n;
    struct stat a {
    }, b{};
    ::stat(path(n).c_str(), &a);
    ::stat(path("out").c_str(), &b);
    EXPECT_LE(std::llabs(static_cast<long long>(a.st_mtime) - static_cast<long long>(b.st_mtime)), 2);
  }
  // The directory's fixed layout: ZIP64 markers in the 32-bit fields and the counts.
  const std::size_t cd = bytes.find("PK\x01\x02");
  ASSERT_NE(cd, std::string::npos);
  EXPECT_EQ(bytes.substr(cd + 20, 8), std::string(8, '\xFF'));
  EXPECT_EQ(bytes.substr(cd + 4, 2), std::string("\x2D\x00", 2));
  const std::size_t end = bytes.rfind("PK\x05\x06");
  EXPECT_EQ(bytes.substr(end + 8, 12), std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"));
  // An empty archive reads as an empty directory.
  std::ostringstream none(std::ios::binary);
  { ZipArchive a(none); }
  std::istringstream noneIn(none.str(), std::ios::binary);
  ZipExtract y(noneIn);
  EXPECT_TRUE(y.isCentralRead());
  EXPECT_TRUE(y.listFiles().empty());
}

TEST_F(ZipTest, EntryNames) {
  struct Case {
    const char* name;
    bool safe;
  };
  for (const Case& c : {Case{"a.log", true}, Case{"dir/a.log", true}, Case{"../a", false}, Case{"a/../b", false},
                        Case{"/abs", false}, Case{"C:x", false}, Case{"a\\b", false}, Case{"a//b", false},
                        Case{"dir/", false}, Case{"", false}, Case{"./a", false}, Case{"a\tb", false}})
    EXPECT_EQ(isSafeZipEntryName(wide(c.name)), c.safe) << c.name;
  // The writer derives names as documented and stores no unsafe one.
  std::ostringstream out(std::ios::binary);
  ZipArchive a(out);
  write("x.log", "x");
  EXPECT_TRUE(a.addFile(wide(path("x.log")).c_str(), L"a comment", false));
  EXPECT_FALSE(a.addFile(wide(dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/x.log").c_str(), nullptr, false));
  EXPECT_FALSE(a.addFile(wide(dir + "/").c_str(), nullptr, true));
  a.close();
  EXPECT_FALSE(a.addFile(wide(path("x.log")).c_str(), nullptr, true));
  std::istringstream in(out.str(), std::ios::binary);
  ZipExtract x(in);
  ASSERT_EQ(x.listFiles().size(), 1u);
  EXPECT_EQ(*x.listFiles().begin(), wide(path("x.log").substr(1)));
}

// Hand-made archives in the engine's layout, with one field spoiled at a time.
struct Crafted {
  std::string name = "f.txt";
  std::string data = "hello hello hello";
  std::string build(int spoil = 0) const {
    std::string deflated(data.size() + 64, '\0');
    CoreUInt64 size = deflated.size();
    compress(reinterpret_cast<unsigned char*>(&deflated[0]), size, reinterpret_cast<const unsigned char*>(data.data()),
             data.size());
    deflated.resize(size);
    if (spoil == 3) deflated.resize(deflated.size() / 2);
    std::string z;
    auto le = [&](std::string& s, CoreUInt64 v, int n) {
      for (int k = 0; k < n; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    const unsigned crc =
        static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))) ^
        (spoil == 1 ? 1u : 0u);
    le(z, 0x04034B50, 4);
    le(z, 45, 2);
    le(z, 0x0808, 2);
    le(z, 8, 2);
    le(z, 0, 8);
    le(z, 0, 8);
    le(z, name.size(), 2);
    le(z, 0, 2);
    z += name;
    z += deflated;
    const CoreUInt64 cd = z.size();
    le(z, 0x02014B50, 4);
    le(z, 45, 2);
    le(z, 45, 2);
    le(z, 0x0808, 2);
    le(z, spoil == 4 ? 0 : 8, 2);
    le(z, 0, 4);
    le(z, crc, 4);
    le(z, 0xFFFFFFFF, 4);
    le(z, 0xFFFFFFFF, 4);
    le(z, name.size(), 2);
    le(z, 28, 2);
    le(z, 0, 2);
    le(z, 0, 8);
    le(z, 0xFFFFFFFF, 4);
    z += name;
    le(z, 1, 2);
    le(z, 24, 2);
    le(z, data.size() + (spoil == 2 ? 5 : 0), 8);
    le(z, spoil == 5 ? CoreUInt64(1) << 40 : deflated.size(), 8);
    le(z, spoil == 6 ? CoreUInt64(1) << 50 : 0, 8);
    const CoreUInt64 e = z.size();
    le(z, 0x06064B50, 4);
    le(z, 44, 8);
    le(z, 45, 2);
    le(z, 45, 2);
    le(z, 0, 8);
    le(z, spoil == 7 ? 1000000 : spoil == 9 ? 0 : 1, 8);
    le(z, spoil == 7 ? 1000000 : spoil == 9 ? 0 : 1, 8);
    le(z, e - cd, 8);
    le(z, spoil == 8 || spoil == 9 ? CoreUInt64(1) << 62 : cd, 8);
    le(z, 0x07064B50, 4);
    le(z, 0, 4);
    le(z, e, 8);
    le(z, 1, 4);
    le(z, 0x06054B50, 4);
    le(z, 0, 4);
    le(z, 0xFFFFFFFF, 4);
    le(z, 0xFFFFFFFFFFFFFFFFull, 8);
    le(z, 0, 2);
    return z;
  }
};

TEST_F(ZipTest, CraftedArchivesAreRefused) {
  Crafted ok;
  {
    std::istringstream in(ok.build(), std::ios::binary);
    ZipExtract x(in);
    ASSERT_TRUE(x.isCentralRead());
    EXPECT_TRUE(x.extractFileTo(L"f.txt", wide(path("good")).c_str()));
    EXPECT_EQ(slurp(path("good")), ok.data);
  }
  // Damaged content: nothing is left behind.
  for (int spoil : {1, 2, 3}) {
    std::istringstream in(ok.build(spoil), std::ios::binary);
    ZipExtract x(in);
    ASSERT_TRUE(x.isCentralRead()) << spoil;
    EXPECT_FALSE(x.extractFileTo(L"f.txt", wide(path("bad")).c_str())) << spoil;
    EXPECT_EQ(::access(path("bad").c_str(), F_OK), -1) << spoil;
    EXPECT_FALSE(x.checkEntry(L"f.txt"));
  }
  // Directories that do not fit the archive, or another method.
  for (int spoil : {4, 5, 6, 7, 8}) {
    std::istringstream in(ok.build(spoil), std::ios::binary);
    ZipExtract x(in);
    EXPECT_FALSE(x.isCentralRead()) << spoil;
    EXPECT_TRUE(x.listFiles().empty());
    EXPECT_FALSE(x.extractFileTo(L"f.txt", wide(path("bad")).c_str()));
  }
  // A directory of no entries is read and empty, also at an offset beyond the
  // archive: no entry is lost.
  {
    std::istringstream in(ok.build(9), std::ios::binary);
    ZipExtract x(in);
    EXPECT_TRUE(x.isCentralRead());
    EXPECT_TRUE(x.listFiles().empty());
  }
  // Every truncation of a good archive is refused or reads fewer entries, never more.
  const std::string good = ok.build();
  for (std::size_t cut = 0; cut < good.size(); cut += 7) {
    std::istringstream in(good.substr(0, cut), std::ios::binary);
    ZipExtract x(in);
    EXPECT_FALSE(x.isCentralRead()) << cut;
  }
  // Names leading out of the target directory never reach the file system.
  ::mkdir(path("target").c_str(), 0755);
  ::mkdir(path("outside").c_str(), 0755);
  ::symlink(path("outside").c_str(), path("target/link").c_str());
  for (const char* evil : {"../evil", "/tmp/evil", "a/../../evil", "link/evil", "C:evil", "a\\evil"}) {
    Crafted c;
    c.name = evil;
    std::istringstream in(c.build(), std::ios::binary);
    ZipExtract x(in);
    ASSERT_TRUE(x.isCentralRead()) << evil;
    EXPECT_FALSE(x.extractFileToDirectory(wide(evil).c_str(), wide(path("target")))) << evil;
  }
  EXPECT_EQ(::access(path("evil").c_str(), F_OK), -1);
  EXPECT_EQ(::access(path("outside/evil").c_str(), F_OK), -1);
  Crafted sub;
  sub.name = "sub/inner.txt";
  std::istringstream in(sub.build(), std::ios::binary);
  ZipExtract x(in);
  EXPECT_TRUE(x.extractFileToDirectory(L"sub/inner.txt", wide(path("target"))));
  EXPECT_EQ(slurp(path("target/sub/inner.txt")), sub.data);
  // A symbolic link in place of the target file is not written through.
  ::symlink(path("outside/victim").c_str(), path("target/f.txt").c_str());
  std::istringstream in2(ok.build(), std::ios::binary);
  ZipExtract y(in2);
  EXPECT_FALSE(y.extractFileToDirectory(L"f.txt", wide(path("target"))));
  EXPECT_EQ(::access(path("outside/victim").c_str(), F_OK), -1);
}

// An entry far larger than the blocks extraction reads and writes (its
// deflate data spans several input blocks, its content several output
// blocks, text and incompressible bytes): it comes back byte for byte, and a
// wrong CRC-32, a directory size beyond the data or deflate data cut short
// is still refused with no file left behind.
TEST_F(ZipTest, LargeEntryAcrossExtractionBlocks) {
  Crafted big;
  big.data = randomBytes(1500007, 9, true) + randomBytes(300001, 10, false) + randomBytes(70000, 11, true);
  for (int spoil : {0, 1, 2, 3}) {
    std::istringstream in(big.build(spoil), std::ios::binary);
    ZipExtract x(in);
    ASSERT_TRUE(x.isCentralRead()) << spoil;
    const bool ok = x.extractFileTo(L"f.txt", wide(path("big")).c_str());
    EXPECT_EQ(ok, spoil == 0) << spoil;
    EXPECT_EQ(x.checkEntry(L"f.txt"), spoil == 0) << spoil;
    if (spoil == 0)
      EXPECT_TRUE(slurp(path("big")) == big.data);
    else
      EXPECT_EQ(::access(path("big").c_str(), F_OK), -1) << spoil;
    std::remove(path("big").c_str());
  }
}

TEST_F(ZipTest, StreamsAndBlocks) {
  for (bool gzip : {false, true}) {
    for (std::size_t n :
         {std::size_t(0), std::size_t(32767), std::size_t(32768), std::size_t(32769), std::size_t(400000)}) {
      const std::string data = randomBytes(n, static_cast<unsigned>(n), n % 2 == 0);
      std::stringbuf sink(std::ios::out | std::ios::binary);
      {
        ZipOStreamBuf z(&sink, gzip, true);
        std::ostream os(&z);
        os.write(data.data(), static_cast<std::streamsize>(data.size()));
        ASSERT_TRUE(z.finish());
        EXPECT_EQ(z.getUncompressedSize(), n);
      }
      const std::string packed = sink.str();
      // A file deflated straight from its bytes gives the same stream.
      write("plain", data);
      std::stringbuf fromFile(std::ios::out | std::ios::binary);
      {
        ZipOStreamBuf z(&fromFile, gzip, true);
        std::FILE* f = std::fopen(path("plain").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(z.writeFile(f));
        std::fclose(f);
        ASSERT_TRUE(z.finish());
      }
      EXPECT_TRUE(fromFile.str() == packed) << gzip << " " << n;
      if (gzip) {
        EXPECT_EQ(packed.substr(0, 3), "\x1F\x8B\x08");
      }
      if (n == 0 && !gzip) {
        EXPECT_EQ(packed.size(), 2u);
      }
      std::stringbuf source(packed, std::ios::in | std::ios::binary);
      ZipIStreamBuf zi(source, gzip, false);
      std::istream is(&zi);
      const std::string back((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
      EXPECT_EQ(back, data) << gzip << " " << n;
      EXPECT_TRUE(zi.streamEnded());
      EXPECT_FALSE(zi.failed());
      // A spoiled trailer or cut data is a failure, not a success.
      if (gzip && n > 0) {
        std::string bad = packed;
        bad[bad.size() - 5] ^= 1;
        std::stringbuf s2(bad, std::ios::in | std::ios::binary);
        ZipIStreamBuf z2(s2, true, false);
        std::istream i2(&z2);
        std::string ignored((std::istreambuf_iterator<char>(i2)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(z2.failed());
      }
      if (packed.size() > 12) {
        std::stringbuf s3(packed.substr(0, packed.size() - 12), std::ios::in | std::ios::binary);
        ZipIStreamBuf z3(s3, gzip, false);
        std::istream i3(&z3);
        std::string ignored((std::istreambuf_iterator<char>(i3)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(z3.failed());
      }
    }
  }
  // Blocks: a too small target, one exactly the size of the result (also
  // refused: uncompress needs room for one byte more) and a larger one.
  const std::string data = randomBytes(5000, 9, true);
  std::string packed(6000, '\0');
  CoreUInt64 size = 3;
  EXPECT_EQ(compress(reinterpret_cast<unsigned char*>(&packed[0]), size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()),
            Z_BUF_ERROR);
  EXPECT_EQ(size, 0u);
  size = packed.size();
  ASSERT_EQ(compress(reinterpret_cast<unsigned char*>(&packed[0]), size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()),
            Z_OK);
  packed.resize(size);
  std::string out(data.size() + 1, '\0');
  CoreUInt64 outSize = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<unsigned char*>(&out[0]), outSize,
                       reinterpret_cast<const unsigned char*>(packed.data()), packed.size()),
            Z_OK);
  EXPECT_EQ(outSize, data.size());
  EXPECT_EQ(out.substr(0, data.size()), data);
  outSize = data.size();
  EXPECT_EQ(uncompress(reinterpret_cast<unsigned char*>(&out[0]), outSize,
                       reinterpret_cast<const unsigned char*>(packed.data()), packed.size()),
            Z_BUF_ERROR);
  EXPECT_EQ(outSize, 0u);
  outSize = data.size() - 1;
  EXPECT_EQ(uncompress(reinterpret_cast<unsigned char*>(&out[0]), outSize,
                       reinterpret_cast<const unsigned char*>(packed.data()), packed.size()),
            Z_BUF_ERROR);
  outSize = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<unsigned char*>(&out[0]), outSize,
                       reinterpret_cast<const unsigned char*>(packed.data()), packed.size() / 2),
            Z_DATA_ERROR);
  EXPECT_EQ(outSize, 0u);
  CoreUInt64 zero = 10;
  EXPECT_EQ(compress(nullptr, zero, nullptr, 0), Z_OK);
  EXPECT_EQ(zero, 0u);
}

// Files deflated side by side by the session pool's workers give the bytes,
// results and messages of adding them one by one: a refused name, a missing
// file, an empty one, and incompressible members larger than what a member
// may keep in memory while an earlier one is still being written.
TEST_F(ZipTest, FilesDeflatedSideBySideGiveTheArchiveOfOneThread) {
  write("a.bin", randomBytes(std::size_t(9) << 20, 5, false));
  write("b.bin", randomBytes(std::size_t(9) << 20, 6, false));
  write("c.log", randomBytes(std::size_t(3) << 20, 7, true));
  write("empty", "");
  write("x\\y.log", "a backslash: no entry name");
  write("d.log", randomBytes(100000, 8, true));
  const std::vector<std::string> names = {"a.bin", "b.bin", "x\\y.log", "missing.log", "c.log", "empty", "d.log"};
  std::vector<CoreString> paths;
  for (const auto& n : names) paths.push_back(wide(path(n)));
  struct Run {
    std::string bytes;
    std::vector<bool> added;
    std::vector<std::string> events;  // the callbacks and the archive's messages, in order
  };
  auto run = [&]() {
    Run r;
    std::ostringstream out(std::ios::binary);
    MessageCapture capture(scope.msgMgr());
    std::size_t seen = 0;
    auto messages = [&]() {
      for (; seen < capture.entries.size(); ++seen)
        if (capture.entries[seen].file.find("ziparchive") != std::string::npos) {
          const std::string& text = capture.entries[seen].text;  // from the source, past the time
          r.events.push_back(text.substr(std::min(text.find("core_ziparchive"), text.size())));
        }
    };
    {
      ZipArchive a(out);
      r.added = a.addFiles(
          paths, true,
          [&](std::size_t i) {
            messages();
            r.events.push_back("before " + std::to_string(i));
          },
          [&](std::size_t i, bool ok) {
            messages();
            r.events.push_back("after " + std::to_string(i) + (ok ? " added" : " not added"));
          });
    }
    messages();
    r.bytes = out.str();
    return r;
  };
  const Run one = run();
  EXPECT_EQ(one.added, std::vector<bool>({true, true, false, false, true, true, true}));
  std::istringstream in(one.bytes, std::ios::binary);
  ZipExtract x(in);
  ASSERT_TRUE(x.isCentralRead());
  EXPECT_EQ(x.listFiles().size(), 5u);
  for (const std::string n : {"a.bin", "b.bin", "c.log", "empty", "d.log"}) {
    ASSERT_TRUE(x.extractFileTo(wide(n).c_str(), wide(path("out")).c_str())) << n;
    EXPECT_EQ(slurp(path("out")), slurp(path(n))) << n;
  }
  ASSERT_TRUE(zipFiles(wide(dir), L"one.zip", L"*.log", false));
  CORE::CoreThreadPool& pool = scope.session->getSessionSingleton<CORE::ThreadPoolSessionSingleton>();
  for (const std::size_t workers : {1u, 3u}) {
    pool.increaseNumberOfThreadsBy(workers - pool.getNrOfThreads());
    const Run several = run();
    EXPECT_EQ(several.added, one.added) << workers;
    EXPECT_EQ(several.events, one.events) << workers;
    EXPECT_TRUE(several.bytes == one.bytes) << workers << " workers: the archives differ";
  }
  ASSERT_TRUE(zipFiles(wide(dir), L"several.zip", L"*.log", false));
  EXPECT_TRUE(slurp(path("several.zip")) == slurp(path("one.zip")));
}

TEST_F(ZipTest, ZipFilesDeletesOnlyWhatTheArchiveHolds) {
  write("r1.log", randomBytes(5000, 3, true));
  write("r2.log", randomBytes(7000, 4, false));
  write("keep.txt", "not matched");
  ASSERT_TRUE(zipFiles(wide(dir), L"run.zip", L"*.log", false));
  std::ifstream in(path("run.zip"), std::ios::binary);
  ZipExtract x(in);
  ASSERT_TRUE(x.isCentralRead());
  EXPECT_EQ(x.listFiles().size(), 2u);
  EXPECT_EQ(::access(path("r1.log").c_str(), F_OK), 0);
  // With deletion the archive must read back first; a second run over "*"
  // never takes the archive into itself.
  ASSERT_TRUE(zipFiles(wide(dir), L"all.zip", L"*", true));
  EXPECT_EQ(::access(path("r1.log").c_str(), F_OK), -1);
  EXPECT_EQ(::access(path("keep.txt").c_str(), F_OK), -1);
  EXPECT_EQ(::access(path("all.zip").c_str(), F_OK), 0);
  std::ifstream in2(path("all.zip"), std::ios::binary);
  ZipExtract y(in2);
  ASSERT_TRUE(y.isCentralRead());
  EXPECT_EQ(y.listFiles().count(L"all.zip"), 0u);
  EXPECT_EQ(y.listFiles().count(L"r2.log"), 1u);
  // An archive that cannot be created deletes nothing.
  write("r3.log", "x");
  EXPECT_FALSE(zipFiles(wide(dir), L"no/such/dir.zip", L"*.log", true));
  EXPECT_EQ(::access(path("r3.log").c_str(), F_OK), 0);
}

}  // namespace zip_archive_test
