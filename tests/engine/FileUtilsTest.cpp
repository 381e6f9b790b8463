// File queries, listing and deletion by date (including links out of the
// directory and negative retention periods).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "MemoryTestEnv.h"
#include "core_common/CoreFileUtils.h"

namespace file_utils_test {

using namespace CORE;
namespace fs = std::filesystem;

namespace {
// Gives each test a fresh temporary directory and a started engine environment bound to one
// session. Messages that the file functions report land in env.messages, where tests look for them
// with hasMessage.
class FileUtilsTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.start();
    env.bind(&env.sessionA);
    env.debugLevel = MSGMGR_DEBUG_LEVEL;
    // mkdtemp replaces the six X characters in place, so the template has to be a writable array.
    // The result points into that array, and root takes its own copy before the array goes out of
    // scope.
    char tmpl[] = "/tmp/zfn_engine_files_XXXXXX";
    root = mkdtemp(tmpl);
  }
  // Undoes SetUp in reverse: the session is unbound before the environment stops.
  void TearDown() override {
    fs::remove_all(root);
    env.unbind();
    env.stop();
  }
  // The stream is a temporary, so the file is flushed and closed when the statement ends, and the
  // next line of a test already sees its full size.
  void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  CoreString w(const fs::path& p) { return CoreString(p.wstring().c_str()); }
  EngineTestEnv env;
  fs::path root;
};
}  // namespace

TEST_F(FileUtilsTest, Queries) {
  write(root / "a.txt", "hello");
  write(root / "empty", "");
  EXPECT_TRUE(isFile(w(root / "a.txt").c_str()));
  EXPECT_FALSE(isDirectory(w(root / "a.txt").c_str()));
  EXPECT_TRUE(isDirectory(w(root).c_str()));
  // Emptying the list lets the next two checks show that a directory gives false without a
  // message, while a missing path gives false and is reported.
  env.messages.clear();
  EXPECT_FALSE(isFile(w(root).c_str()));
  EXPECT_TRUE(env.messages.empty());
  EXPECT_FALSE(isFile(w(root / "missing").c_str()));
  EXPECT_TRUE(env.hasMessage(L"<isFile> '" + (root / "missing").wstring() + L"': no such file or directory"));
  EXPECT_EQ(getFileSize(w(root / "a.txt").c_str()), 5);
  EXPECT_EQ(getFileSize(w(root / "empty").c_str()), 0);
  EXPECT_EQ(getFileSize(w(root / "missing").c_str()), -1);
  EXPECT_TRUE(env.hasMessage(L"<getFileSize> CoreStat("));
  EXPECT_EQ(getSyncedFileSize(w(root / "a.txt").c_str()), 5);
  EXPECT_EQ(getSyncedFileSize(w(root / "missing").c_str()), -1);
  // The first time pointer sets the modification time, which stat reads back below. The later call
  // with both pointers null only has to be tolerated.
  const CoreInt64 t = 1000000000;
  setPathTimes(w(root / "a.txt").c_str(), &t, nullptr);
  struct stat st;
  ::stat((root / "a.txt").c_str(), &st);
  EXPECT_EQ(st.st_mtime, 1000000000);
  setPathTimes(w(root / "a.txt").c_str(), nullptr, nullptr);
  // Empty input and a path of 4097 characters both give an empty result instead of an error. A
  // real path with a "." part resolves to the same text as fs::canonical.
  EXPECT_EQ(CoreRealpath(CoreString()), CoreString());
  EXPECT_EQ(CoreRealpath(CoreString(4097, L'a')), CoreString());
  EXPECT_EQ(CoreRealpath(w(root / "." / "a.txt")), w(fs::canonical(root / "a.txt")));
}

TEST_F(FileUtilsTest, EqualityAndDeletion) {
  write(root / "x", "abc");
  write(root / "y", "abc");
  write(root / "z", "abd");
  write(root / "e1", "");
  write(root / "e2", "");
  auto fp = [&](const char* n) { return CoreFilepath(w(root / n)); };
  EXPECT_TRUE(areFilesEqual(fp("x"), fp("y")));
  EXPECT_FALSE(areFilesEqual(fp("x"), fp("z")));
  EXPECT_TRUE(areFilesEqual(fp("e1"), fp("e2")));
  EXPECT_TRUE(areFilesEqual(fp("x"), fp("x")));
  // A file equals itself only if it can be read: x against x is true, but a missing path compared
  // with itself is false.
  EXPECT_FALSE(areFilesEqual(fp("nope"), fp("nope")));
  // Backslashes are turned into slashes; the message shows the path as passed.
  std::wstring back = (root / "x").wstring();
  for (auto& c : back)
    if (c == L'/') c = L'\\';
  EXPECT_TRUE(deleteFile(back.c_str()));
  EXPECT_FALSE(fs::exists(root / "x"));
  EXPECT_TRUE(env.hasMessage(L"deleted " + back));
  // The file is already gone, so a second deletion returns false.
  EXPECT_FALSE(deleteFile(w(root / "x").c_str()));
}

TEST_F(FileUtilsTest, Listing) {
  fs::create_directory(root / "sub");
  write(root / "t_1.log", "");
  write(root / "t_2.log", "");
  write(root / "other.txt", "");
  CoreStringSet d, f;
  // listDirectory adds to the sets it is given and does not clear them: "kept" plus the three
  // files makes 4, and sub goes into the directory set.
  f.insert(L"kept");
  EXPECT_TRUE(listDirectory(w(root).c_str(), d, f));
  EXPECT_EQ(d.size(), 1u);
  EXPECT_EQ(f.size(), 4u);
  EXPECT_TRUE(f.count(L"kept"));
  CoreStringSet d2, f2;
  // listDirectory takes neither a wildcard nor a regular file. Both calls must leave f2 empty,
  // because the exact comparison after listPath uses the same set.
  EXPECT_FALSE(listDirectory(w(root / "*").c_str(), d2, f2));
  EXPECT_FALSE(listDirectory(w(root / "other.txt").c_str(), d2, f2));
  EXPECT_TRUE(listPath(w(root / "t_*.log").c_str(), d2, f2));
  EXPECT_EQ(f2, (CoreStringSet{L"t_1.log", L"t_2.log"}));
  CoreStringSet d3, f3;
  EXPECT_TRUE(listPath(w(root / "other.txt").c_str(), d3, f3));
  EXPECT_EQ(f3.size(), 1u);
  // A plain path that does not exist still counts as a successful listing; the two patterns that
  // follow return false.
  EXPECT_TRUE(listPath(w(root / "missing").c_str(), d3, f3));
  EXPECT_FALSE(listPath(L"/*.log", d3, f3));
  // The unmatched parenthesis reaches the regular expression built from the pattern. The failure
  // comes back as false with a message, not as an exception.
  EXPECT_FALSE(listPath(w(root / "(*").c_str(), d3, f3));
  EXPECT_TRUE(env.hasMessage(L"<listPath> couldn't build regex from pattern "));
}

TEST_F(FileUtilsTest, DatesAndDeletionByDate) {
  // The first date is YYYYMMDD and the reference is DDMMYYYY. 20240315 against 15032024 is the
  // same day and passes; one day later fails. A date with seven digits gives false on either side.
  EXPECT_TRUE(isOlderOrEqual(L"20240315", L"15032024"));
  EXPECT_FALSE(isOlderOrEqual(L"20240316", L"15032024"));
  EXPECT_FALSE(isOlderOrEqual(L"20240101", L"1503202"));
  EXPECT_TRUE(env.hasMessage(L"wrong date format '1503202' - format must be DDMMYYYY."));
  EXPECT_FALSE(isOlderOrEqual(L"2024010", L"15032024"));
  // Only the first name is both well formed and not after 15 March 2024. The second is a day late.
  // The last two are old enough, but have five or seven digits in the time part, so they must
  // survive.
  write(root / "trace_20240315_101010_1.log", "");
  write(root / "trace_20240316_101010_1.log", "");
  write(root / "trace_20240301_10101_x.log", "");
  write(root / "trace_20240301_1010101.log", "");
  // A working directory dated before the reference date that holds a subdirectory.
  fs::create_directories(root / "cpx1" / "inner");
  write(root / "cpx1" / "f", "");
  fs::create_directory(root / "cpx2");
  write(root / "cpx2" / "g", "");
  // A link named like a working directory pointing out of the directory.
  fs::path outside = root / ".." / (root.filename().string() + "_outside");
  // This directory sits beside root, so TearDown does not remove it and the test deletes it itself
  // further down.
  fs::create_directory(outside);
  write(outside / "precious", "keep");
  fs::create_directory_symlink(outside, root / "cpx_link");
  const CoreInt64 old = 1000000000;  // 2001
  // The times are set after the directories are filled, since creating an entry in a directory
  // renews its modification time.
  for (const char* n : {"cpx1", "cpx2"}) setPathTimes(w(root / n).c_str(), &old, nullptr);
  EXPECT_TRUE(deleteFilesByDate(L"15032024", w(root).c_str()));
  EXPECT_FALSE(fs::exists(root / "trace_20240315_101010_1.log"));
  EXPECT_TRUE(fs::exists(root / "trace_20240316_101010_1.log"));
  EXPECT_TRUE(fs::exists(root / "trace_20240301_10101_x.log"));
  EXPECT_TRUE(fs::exists(root / "trace_20240301_1010101.log"));
  // The count covers the one trace file; the files removed inside cpx1 and cpx2 are not part of
  // it.
  EXPECT_TRUE(env.hasMessage(L"<deleteFilesByDate> deleted 1 files"));
  // cpx1 loses its file but stays because inner is still in it, while cpx2 is empty after the
  // cleanup and goes too.
  EXPECT_FALSE(fs::exists(root / "cpx1" / "f"));
  EXPECT_TRUE(fs::exists(root / "cpx1" / "inner"));
  EXPECT_FALSE(fs::exists(root / "cpx2"));
  EXPECT_TRUE(fs::exists(outside / "precious"));
  fs::remove_all(outside);
  EXPECT_FALSE(deleteFilesByDate(L"15032024", w(root / "missing").c_str()));
  // Retention periods: a negative one is refused and deletes nothing.
  write(root / "trace_20000101_000000_1.log", "");
  EXPECT_FALSE(deleteFilesByRetentionPeriod(-1, w(root).c_str()));
  EXPECT_TRUE(fs::exists(root / "trace_20000101_000000_1.log"));
  // The trace is dated 1 January 2000, far more than 30 days ago, so the result does not depend on
  // the day the test runs.
  EXPECT_TRUE(deleteFilesByRetentionPeriod(30, w(root).c_str()));
  EXPECT_FALSE(fs::exists(root / "trace_20000101_000000_1.log"));
  CoreString date;
  EXPECT_TRUE(retentionReferenceDate(1, 1710504000 /* 2024-03-15 12:00 UTC */, date));
  EXPECT_EQ(date.size(), 8u);
}

TEST_F(FileUtilsTest, DumpFilePath) {
  // The expected names contain a literal date, time and number, so these checks rely on the
  // environment supplying fixed values for them. With no directory configured, the name starts
  // with "./".
  EXPECT_EQ(createDumpFilePath(L"dump_", L".txt"), CoreString(L"./dump_20261217_110000_42.txt"));
  env.profile[L"general/sTraceDir"] = L"/no/such/dir";
  EXPECT_EQ(createDumpFilePath(L"d", L".x"), CoreString(L"./d20261217_110000_42.x"));
  EXPECT_TRUE(
      env.hasMessage(L"given dump-directory [general]sTraceDir=\"/no/such/dir\" does not exist. Using CWD instead."));
  // An existing directory is used as it stands, and the separating slash is added.
  env.profile[L"general/sTraceDir"] = root.wstring();
  EXPECT_EQ(createDumpFilePath(L"d", L".x"), w(root) + L"/d20261217_110000_42.x");
}

}  // namespace file_utils_test
