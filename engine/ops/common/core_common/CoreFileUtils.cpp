// File paths, file queries, directory listing and deletion by date.
#include "core_common/CoreFileUtils.h"

#include <dirent.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core_common/CoreAssert.h"
#include "core_common/CoreConverter.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreUtfConverter.h"

namespace CORE {

namespace {

constexpr const char* kUnit = "core_common/core_file_utils";

// Collects the pieces of one log line. Nothing reaches the log until end() is called, so a Msg
// that is only filled and dropped stays silent; posixError uses this and takes the text through
// str() instead.
class Msg {
public:
  Msg(MSGMGR_LEVEL level, unsigned long line) : m_level(level), m_line(line) {}
  template <class T>
  Msg& operator<<(const T& v) {
    m_os << v;
    return *this;
  }
  // As a non-template this overload wins over the template for a CoreString. It writes by length,
  // so the text needs no terminating null.
  Msg& operator<<(const CoreString& s) {
    m_os.write(s.data(), static_cast<std::streamsize>(s.size()));
    return *this;
  }
  void end() { coreWriteMessage(m_level, kUnit, m_line, m_os.str().c_str()); }
  CoreString str() const {
    const std::wstring s = m_os.str();
    return CoreString(s.c_str(), s.size());
  }

private:
  MSGMGR_LEVEL m_level;
  unsigned long m_line;
  std::wostringstream m_os;
};

// Callers copy errno into a local before they build the Msg, because allocating and formatting
// text may change errno.
void posixError(const Msg& text, int err) { COREHelpers::outputPosixError(text.str(), err); }

// Asserts that a path is shorter than CoreMaxPath: 4095 characters pass, 4096 do not. It counts
// wide characters, not the UTF-8 bytes that the system call gets. The line comes from the caller,
// so that the assertion points to the function that was given the path.
void lengthGuard(const CoreChar* p, const CoreChar* expr, unsigned long line) {
  if (CoreStrLen(p) >= CoreMaxPath) _corerelassert(expr, CORE_WIDEN(__FILE__), line, true);
}

// Uses stat, so a symbolic link reports on its target, and a link whose target is gone fails.
bool statPath(const CoreChar* path, struct stat& st) {
  CoreFilepath fp(path);
  return ::stat(fp, &st) == 0;
}

// Shared body of isFile and isDirectory. A missing path and a denied access are ordinary answers
// to such a question and are logged at debug level only; other failures are logged as errors. All
// of them return false, so false alone does not prove that the path is absent.
bool typeTest(const CoreChar* pcPath, const wchar_t* who, mode_t bit) {
  lengthGuard(pcPath, L"CoreStrLen(pcPath) < CoreMaxPath", __LINE__);
  struct stat st;
  CoreFilepath fp(pcPath);
  if (::stat(fp, &st) == 0) return (st.st_mode & bit) != 0;
  const int err = errno;
  if (err == ENOENT) {
    Msg m(MSGMGR_DEBUG_LEVEL, __LINE__);
    m << L"<" << who << L"> '" << pcPath << L"': no such file or directory";
    m.end();
  } else if (err == EACCES) {
    Msg m(MSGMGR_DEBUG_LEVEL, __LINE__);
    m << L"<" << who << L"> '" << pcPath << L"': permission denied";
    m.end();
  } else {
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"<" << who << L"> CoreStat(" << pcPath << L") failed: ";
    posixError(m, err);
  }
  return false;
}

// A range that runs past the end gives false, so a caller can probe fixed positions in a name
// without checking its length first. Only the ASCII digits count.
bool isDigits(const CoreString& s, CoreSizeType from, CoreSizeType n) {
  if (from + n > s.size()) return false;
  for (CoreSizeType i = from; i < from + n; ++i)
    if (s[i] < L'0' || s[i] > L'9') return false;
  return true;
}

}  // namespace

// ------------------------------------------------------------------ CoreFilepath

CoreFilepath::CoreFilepath(const CoreChar* path) : m_filepath(path), m_utf8Filepath(CoreUTF32ToUTF8(path)) {}
CoreFilepath::CoreFilepath(const CoreString& path) : m_filepath(path), m_utf8Filepath(CoreUTF32ToUTF8(path.c_str())) {}
// Takes names that come from the system, such as directory entries and realpath results. Their
// bytes are kept as received, and only the wide text is converted.
CoreFilepath::CoreFilepath(const char* utf8Path)
    : m_filepath(CoreUTF8ToUTF32(reinterpret_cast<const CoreUTF8*>(utf8Path))),
      m_utf8Filepath(reinterpret_cast<const CoreUTF8*>(utf8Path)) {}

// ------------------------------------------------------------------ queries

void back2fwdSlashes(CoreChar* path) {
  if (!path) return;
  for (; *path; ++path)
    if (*path == L'\\') *path = L'/';
}

void back2fwdSlashes(CoreString& path) {
  for (CoreChar& c : path)
    if (c == L'\\') c = L'/';
}

bool isFile(const CoreChar* pcPath) { return typeTest(pcPath, L"isFile", 0100000); }
bool isDirectory(const CoreChar* pcPath) { return typeTest(pcPath, L"isDirectory", 0040000); }

// Asks the file system without opening the file, so no read permission on the file itself is
// needed. The result 0 is an empty file and -1 a failure, so test for -1 before calculating with
// it.
CoreInt64 getFileSize(const CoreChar* pcFile) {
  lengthGuard(pcFile, L"CoreStrLen(pcFile) < CoreMaxPath", __LINE__);
  struct stat st;
  if (statPath(pcFile, st)) return static_cast<CoreInt64>(st.st_size);
  const int err = errno;
  Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
  m << L"<getFileSize> CoreStat(" << pcFile << L") failed: ";
  posixError(m, err);
  return -1;
}

// Opens the file and takes the distance between its first and last position, so unlike getFileSize
// it needs read permission. A file of 10 bytes gives positions 0 and 10, hence 10.
CoreInt64 getSyncedFileSize(const CoreChar* pcFile) {
  lengthGuard(pcFile, L"CoreStrLen(pcFile) < CoreMaxPath", __LINE__);
  CoreFilepath fp(pcFile);
  std::ifstream in(static_cast<const char*>(fp), std::ios::in | std::ios::binary);
  if (!in.good() || !in.is_open()) {
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"<getSyncedFileSize> std::ifstream.open(" << pcFile << L") failed.";
    m.end();
    return -1;
  }
  in.seekg(0, std::ios::beg);
  const std::streamoff a = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff b = in.tellg();
  return static_cast<CoreInt64>(b - a);
}

// The time counts in seconds, since it is cast to time_t, and is set as both access and
// modification time. A null modTime leaves the file untouched. utime has no field for a creation
// time, so the third argument has no effect.
void setPathTimes(const CoreChar* path, const CoreInt64* modTime, const CoreInt64*) {
  if (!modTime) return;
  CoreFilepath fp(path);
  struct utimbuf t;
  t.actime = static_cast<time_t>(*modTime);
  t.modtime = static_cast<time_t>(*modTime);
  (void)::utime(fp, &t);
}

// std::remove takes away a symbolic link itself and not its target. On POSIX it also removes an
// empty directory, so the caller must already know that the name is a file.
bool deleteFile(const CoreChar* pcFile) {
  CoreString copy(pcFile);
  back2fwdSlashes(copy);
  CoreFilepath fp(copy);
  if (std::remove(fp) != 0) {
    const int err = errno;
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"remove(" << copy << L") failed: ";
    posixError(m, err);
    return false;
  }
  Msg m(MSGMGR_INFO_LEVEL, __LINE__);
  m << L"deleted " << pcFile;
  m.end();
  return true;
}

bool areFilesEqual(const CoreFilepath& fileName1, const CoreFilepath& fileName2) {
  std::ifstream a(static_cast<const char*>(fileName1), std::ios::in | std::ios::binary);
  if (!a.is_open()) return false;
  // Comes after the first open on purpose: a path compared with itself is equal only if the file
  // can be opened.
  if (fileName1.wide() == fileName2.wide()) return true;
  std::ifstream b(static_cast<const char*>(fileName2), std::ios::in | std::ios::binary);
  if (!b.is_open()) return false;
  // Different sizes settle the question without reading any content.
  if (getFileSize(fileName1) != getFileSize(fileName2)) return false;
  std::vector<char> ba(65536), bb(65536);
  for (;;) {
    // peek detects the end before a read is tried, so equality is reported only when both streams
    // run out together. Two equal files of 70000 bytes take one round of 65536 bytes and one of
    // 4464, and the third round ends here.
    if (a.peek() == std::char_traits<char>::eof()) return b.peek() == std::char_traits<char>::eof();
    if (b.peek() == std::char_traits<char>::eof()) return false;
    a.read(ba.data(), 65536);
    b.read(bb.data(), 65536);
    const std::streamsize na = a.gcount(), nb = b.gcount();
    // The counts are compared first, so memcmp looks only at bytes that both reads delivered.
    if (na != nb || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0) return false;
  }
}

// Works only for paths that exist, and every failure gives an empty text, so callers must test for
// empty before they append to the result.
CoreString CoreRealpath(const CoreString& relPath) {
  if (relPath.empty() || relPath.size() > CoreMaxPath) {
    Msg m(MSGMGR_DEBUG_LEVEL, __LINE__);
    m << L"<CoreRealpath> '" << relPath << L"' is either empty or exceeds maxpath";
    m.end();
    return CoreString();
  }
  if (!isDirectory(relPath.c_str()) && !isFile(relPath.c_str())) {
    Msg m(MSGMGR_INFO_LEVEL, __LINE__);
    m << L"<CoreRealpath> '" << relPath << L"' is no directory or file => returning empty path";
    m.end();
    return CoreString();
  }
  CoreFilepath fp(relPath);
  // realpath may write up to PATH_MAX bytes into a buffer supplied by the caller, so the array
  // must never be smaller than that.
  char resolved[PATH_MAX > 4096 ? PATH_MAX : 4096];
  if (!::realpath(fp, resolved)) {
    const int err = errno;
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"<CoreRealpath> realpath(" << relPath << L") failed: ";
    posixError(m, err);
    Msg m2(MSGMGR_ERROR_LEVEL, __LINE__);
    m2 << L"<CoreRealpath> absolute path for '" << relPath << L"' couldn't be deduced => returning empty path";
    m2.end();
    return CoreString();
  }
  return CoreFilepath(static_cast<const char*>(resolved)).wide();
}

CoreString createDumpFilePath(const CoreString& coreFileName, const CoreString& fileExtension) {
  const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
  // This default stays in force when no profileValue hook is installed; both hooks used here are
  // optional and tested before the call.
  std::wstring dir = L".";
  if (hooks.profileValue) hooks.profileValue(L"general", L"sTraceDir", L".", dir);
  if (!isDirectory(dir.c_str())) {
    Msg m(MSGMGR_WARN_LEVEL, __LINE__);
    m << L"given dump-directory [general]sTraceDir=\"" << dir << L"\" does not exist. Using CWD instead.";
    m.end();
    // A dump should still find a place when the configured directory is missing, so the current
    // directory takes over and the function does not fail.
    dir = L".";
  }
  CoreString r(dir.c_str());
  r += L"/";
  r += coreFileName;
  if (hooks.sessionTimestamp) r += hooks.sessionTimestamp();
  r += fileExtension;
  return r;
}

// ------------------------------------------------------------------ directories

bool listDirectory(const CoreChar* pcPath, CoreStringSet& directories, CoreStringSet& files) {
  lengthGuard(pcPath, L"CoreStrLen(pcPath) < CoreMaxPath", __LINE__);
  CoreString copy(pcPath);
  {
    Msg m(MSGMGR_DEBUG2_LEVEL, __LINE__);
    m << L"<listDirectory> " << pcPath;
    m.end();
  }
  // Patterns are handled by listPath, which calls this function with the directory part alone.
  if (copy.find_first_of(L"?*") != CoreString::npos) {
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"<listDirectory> given path '" << copy << L"' contains wildcards, which is not supported";
    m.end();
    return false;
  }
  back2fwdSlashes(copy);
  if (!isDirectory(copy.c_str())) {
    Msg m(MSGMGR_WARN_LEVEL, __LINE__);
    m << L"<listDirectory> " << pcPath << L" is not a directory!";
    m.end();
    return false;
  }
  CoreFilepath fp(copy);
  DIR* dir = ::opendir(fp);
  if (!dir) {
    const int err = errno;
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"<listDirectory> opendir(" << copy << L") failed: ";
    posixError(m, err);
    return false;
  }
  // readdir on one stream per call is safe; readdir_r is deprecated in glibc.
  while (struct dirent* e = ::readdir(dir)) {
    // Without this skip a caller that walks or deletes the entries would reach the directory
    // itself and its parent.
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    CoreFilepath name(static_cast<const char*>(e->d_name));
    CoreString full = copy + L"/" + name.wide();
    struct stat st;
    // statPath follows links, so a link to a directory lands among the directories.
    // deleteFilesByDate therefore checks its candidates again with lstat.
    if (!statPath(full.c_str(), st)) {
      const int err = errno;
      Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
      m << L"<listDirectory> CoreStat(" << full << L") failed: ";
      posixError(m, err);
      // An entry that vanished since readdir, or a link without a target, is logged and left out;
      // the listing goes on and still returns true.
      continue;
    }
    if (st.st_mode & 0040000) directories.insert(name.wide());
    if (st.st_mode & 0100000) files.insert(name.wide());
  }
  ::closedir(dir);
  return true;
}

// What is added depends on the case: a plain file goes in with its whole path, while directory
// entries and pattern matches go in as bare names, to which the caller must add the directory
// again.
bool listPath(const CoreChar* pcPath, CoreStringSet& directories, CoreStringSet& files) {
  lengthGuard(pcPath, L"CoreStrLen(pcPath) < CoreMaxPath", __LINE__);
  {
    Msg m(MSGMGR_DEBUG2_LEVEL, __LINE__);
    m << L"<listPath> " << pcPath;
    m.end();
  }
  CoreString copy(pcPath);
  if (copy.find(L'?') != CoreString::npos) {
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"<listPath> given path '" << copy << L"' contains ?-wildcard, which is not supported";
    m.end();
    return false;
  }
  const CoreSizeType star = copy.find(L'*');
  if (star != CoreString::npos) {
    CoreSizeType sep = copy.rfind(L'\\');
    if (sep == CoreString::npos) sep = copy.rfind(L'/');
    if (sep != CoreString::npos && star < sep) {
      Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
      m << L"<listPath> given path '" << copy << L"' contains *-wildcard in directory-part, which is not supported";
      m.end();
      return false;
    }
  }
  back2fwdSlashes(copy);
  if (star == CoreString::npos) {
    if (isFile(copy.c_str())) {
      files.insert(copy);
      return true;
    }
    if (isDirectory(copy.c_str())) return listDirectory(copy.c_str(), directories, files);
    // A path that is neither file nor directory adds nothing and still counts as success, so
    // callers detect "nothing found" by looking at the sets.
    return true;
  }
  // "/logs/a*.txt" splits into the directory "/logs" and the pattern "a*.txt"; without a slash the
  // whole text is the pattern and the current directory is searched.
  const CoreSizeType slash = copy.rfind(L'/');
  CoreString dirPart = slash == CoreString::npos ? CoreString(L".") : copy.substr(0, slash);
  CoreString pattern = slash == CoreString::npos ? copy : copy.substr(slash + 1);
  // Local sets keep the full listing away from the caller, who receives only the names that match.
  CoreStringSet dirs, fls;
  if (!listDirectory(dirPart.c_str(), dirs, fls)) {
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"<listPath> failed to read " << dirPart;
    m.end();
    return false;
  }
  CoreString rx;
  for (CoreChar c : pattern) {
    if (c == L'.')
      rx += L"\\.";
    else if (c == L'*')
      rx += L".*";
    else
      rx += c;
  }
  // The anchors make the pattern cover the whole name: "a*.txt" becomes "^a.*\.txt$", which
  // rejects "ba1.txt" and "a1.txt.bak".
  rx = L"^" + rx + L"$";
  regex_t re;
  CoreUTF8String rx8 = CoreUTF32ToUTF8(rx.c_str());
  if (::regcomp(&re, reinterpret_cast<const char*>(rx8.c_str()), REG_EXTENDED | REG_NOSUB) != 0) {
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"<listPath> couldn't build regex from pattern " << rx;
    m.end();
    return false;
  }
  // Runs once for directories and once for files with the same compiled expression, so regfree may
  // come only after the second run.
  auto scan = [&](const CoreStringSet& in, CoreStringSet& out, const wchar_t* what, const wchar_t* found) {
    {
      Msg m(MSGMGR_DEBUG2_LEVEL, __LINE__);
      m << L"<listPath> Searching all " << what << L" for " << pattern << L" in " << in.size() << L" " << what;
      m.end();
    }
    for (const CoreString& n : in) {
      CoreUTF8String n8 = CoreUTF32ToUTF8(n.c_str());
      if (::regexec(&re, reinterpret_cast<const char*>(n8.c_str()), 0, nullptr, 0) == 0) {
        Msg m(MSGMGR_DEBUG2_LEVEL, __LINE__);
        m << L"<listPath> " << found << n;
        m.end();
        out.insert(n);
      }
    }
  };
  scan(dirs, directories, L"directories", L"matching directory found: ");
  scan(fls, files, L"files", L"matching file found: ");
  ::regfree(&re);
  return true;
}

// The two dates have different layouts, so they are cut into numbers and compared by year, month
// and day. File date "20240131" against reference "01022024": the years are equal, month 1 is
// below 2, so the result is true. Only the first eight characters of the file date count.
bool isOlderOrEqual(const CoreString& sFileDate, const CoreString& sRefDate) {
  if (sRefDate.size() != 8) {
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"wrong date format '" << sRefDate << L"' - format must be DDMMYYYY.";
    m.end();
    // deleteFilesByDate deletes only on true, so a reference date of the wrong length deletes
    // nothing.
    return false;
  }
  if (sFileDate.size() < 8) return false;
  auto num = [](const CoreString& s, CoreSizeType pos, CoreSizeType n) { return atoCI(s.substr(pos, n).c_str()); };
  const CoreInt rd = num(sRefDate, 0, 2), rm = num(sRefDate, 2, 2), ry = num(sRefDate, 4, 4);
  const CoreInt fy = num(sFileDate, 0, 4), fm = num(sFileDate, 4, 2), fd = num(sFileDate, 6, 2);
  if (fy != ry) return fy < ry;
  if (fm != rm) return fm < rm;
  return fd <= rd;
}

// Works in two passes: files by the stamp in their name, then "cpx" directories by their
// modification time. Once the top directory has been listed the result is true, even if single
// deletions failed; those show up only in the log.
bool deleteFilesByDate(const CoreChar* pcDate, const CoreChar* pcPath) {
  const CoreString path(pcPath), date(pcDate);
  CoreStringSet dirs, files;
  if (!listDirectory(pcPath, dirs, files)) {
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"<deleteFilesByDate> listDirectory for '" << pcPath << L"' failed! Aborting.";
    m.end();
    return false;
  }
  // Counts the stamped files of the first pass only, not the files removed from "cpx" directories.
  CoreInt64 deleted = 0;
  for (const CoreString& name : files) {
    // Eight digits must stand before the underscore, so the search starts at 8; this also keeps u
    // - 8 from going below zero.
    CoreSizeType from = 8;
    for (;;) {
      const CoreSizeType u = name.find(L'_', from);
      if (u == CoreString::npos) break;
      // In "log_20240131_120000_x" the underscore at 3 is passed over, and u becomes 12: digits at
      // 4 to 11, digits at 13 to 18 and an underscore at 19 complete the stamp. The size test must
      // precede the access to name[u + 7].
      if (isDigits(name, u - 8, 8) && name.size() > u + 7 && isDigits(name, u + 1, 6) && name[u + 7] == L'_') {
        if (isOlderOrEqual(name.substr(u - 8, 8), date)) {
          const CoreString full = path + L"/" + name;
          if (deleteFile(full.c_str())) {
            ++deleted;
          } else {
            Msg m(MSGMGR_WARN_LEVEL, __LINE__);
            m << L"<deleteFilesByDate> couldn't delete '" << full << L"'";
            m.end();
          }
        }
        // The first complete stamp decides about the file, whether it was deleted or not; a later
        // one in the same name is ignored.
        break;
      }
      from = u + 1;
    }
  }
  {
    Msg m(MSGMGR_INFO_LEVEL, __LINE__);
    m << L"<deleteFilesByDate> deleted " << deleted << L" files";
    m.end();
  }
  // Modification times are recorded before any of these directories is emptied, since deleting an
  // entry changes the time of the directory that held it.
  std::vector<std::pair<CoreString, std::time_t>> candidates;
  for (const CoreString& name : dirs) {
    if (name.compare(0, 3, L"cpx") != 0) continue;
    const CoreString full = path + L"/" + name;
    struct stat st;
    CoreFilepath fp(full);
    // lstat: a link named like a working directory is never entered.
    if (::lstat(fp, &st) == 0 && S_ISDIR(st.st_mode)) candidates.emplace_back(name, st.st_mtime);
  }
  for (const auto& [name, mtime] : candidates) {
    std::tm tmv;
    getLocalTime(mtime, &tmv);
    // Room for eight digits and the terminating null, in the YYYYMMDD order that isOlderOrEqual
    // expects of a file date.
    char buf[9];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tmv);
    if (!isOlderOrEqual(coreCharWiden(buf), date)) continue;
    const CoreString dir = path + L"/" + name;
    CoreStringSet subDirs, subFiles;
    if (!listDirectory(dir.c_str(), subDirs, subFiles)) {
      Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
      m << L"<deleteFilesByDate> listDirectory for '" << dir << L"' failed! Ignoring this directory.";
      m.end();
      continue;
    }
    // Only files directly inside are deleted, whatever their names or dates; subDirs is not
    // descended into.
    for (const CoreString& f : subFiles) {
      const CoreString full = dir + L"/" + f;
      if (!deleteFile(full.c_str())) {
        Msg m(MSGMGR_WARN_LEVEL, __LINE__);
        m << L"<deleteFilesByDate> couldn't delete '" << full << L"'";
        m.end();
      }
    }
    CoreFilepath dfp(dir);
    // rmdir succeeds only on an empty directory, so one that still holds a subdirectory or an
    // undeletable file stays in place.
    if (::rmdir(dfp) == 0) {
      Msg m(MSGMGR_INFO_LEVEL, __LINE__);
      m << L"<deleteFilesByDate> deleted directory: " << dir;
      m.end();
    }
  }
  return true;
}

// A period of 0 gives today's date, and because the comparison includes the reference day, today's
// files then qualify for deletion too.
bool retentionReferenceDate(CoreInt nDays, std::time_t now, CoreString& date) {
  if (nDays < 0) return false;
  std::tm tmv;
  getLocalTime(now, &tmv);
  // The cap keeps the value within int. The day may drop to zero or below here: 10 days before 5
  // March 2024 is day -5 of March, which mktime turns into 24 February, giving "24022024".
  tmv.tm_mday -= static_cast<int>(nDays > 3650000 ? 3650000 : nDays);
  tmv.tm_hour = 12;  // away from daylight-saving edges
  // Lets mktime work out whether daylight saving applies on the target day, which may differ from
  // today.
  tmv.tm_isdst = -1;
  std::mktime(&tmv);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d%m%Y", &tmv);
  date = coreCharWiden(buf);
  return true;
}

// The result false stands for a refused period as well as for a directory that could not be
// listed; the log tells them apart.
bool deleteFilesByRetentionPeriod(CoreInt nDays, const CoreChar* pcPath) {
  CoreString date;
  if (!retentionReferenceDate(nDays, std::time(nullptr), date)) {
    Msg m(MSGMGR_ERROR_LEVEL, __LINE__);
    m << L"<deleteFilesByRetentionPeriod> negative retention period " << nDays << L" refused; nothing deleted";
    m.end();
    return false;
  }
  return deleteFilesByDate(date.c_str(), pcPath);
}

// Fills the caller's structure, so threads do not share the static one that localtime uses.
std::tm* getLocalTime(std::time_t t, std::tm* result) { return ::localtime_r(&t, result); }

}  // namespace CORE
