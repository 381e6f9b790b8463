// File paths and file queries, directory listing and deletion by date. None of
// these throws on a failed file operation: each logs through the session's
// message manager and reports through its result (false, -1 or an empty text).
#pragma once

#include <ctime>

#include "core_common/CoreString.h"

namespace CORE {

inline constexpr CoreSizeType CoreMaxPath = 4096;
inline constexpr const CoreChar* CorePathSeparator = L"/";

// A path held as wide text and as UTF-8 bytes (what system calls receive).
class CoreFilepath {
public:
  explicit CoreFilepath(const CoreChar* path);
  explicit CoreFilepath(const CoreString& path);
  explicit CoreFilepath(const char* utf8Path);
  operator const char*() const { return reinterpret_cast<const char*>(m_utf8Filepath.c_str()); }
  operator const CoreChar*() const { return m_filepath.c_str(); }
  const CoreString& wide() const { return m_filepath; }

private:
  CoreString m_filepath;
  CoreUTF8String m_utf8Filepath;
};

void back2fwdSlashes(CoreChar* path);
void back2fwdSlashes(CoreString& path);
bool isFile(const CoreChar* pcPath);
bool isDirectory(const CoreChar* pcPath);
CoreInt64 getFileSize(const CoreChar* pcFile);
CoreInt64 getSyncedFileSize(const CoreChar* pcFile);
void setPathTimes(const CoreChar* path, const CoreInt64* modTime, const CoreInt64* createTime);
bool deleteFile(const CoreChar* pcFile);
bool areFilesEqual(const CoreFilepath& fileName1, const CoreFilepath& fileName2);
CoreString CoreRealpath(const CoreString& relPath);
// Trace directory ([general] sTraceDir, "." when unset or missing) + "/" +
// name + the session's time stamp + extension.
CoreString createDumpFilePath(const CoreString& coreFileName, const CoreString& fileExtension);

// Entry names of one directory added to the two sets ("." and ".." never).
bool listDirectory(const CoreChar* pcPath, CoreStringSet& directories, CoreStringSet& files);
// A file (whole path added), a directory (its entries) or a "*" pattern in the
// last path component.
bool listPath(const CoreChar* pcPath, CoreStringSet& directories, CoreStringSet& files);
// File date (YYYYMMDD...) on or before the reference date (DDMMYYYY).
bool isOlderOrEqual(const CoreString& sFileDate, const CoreString& sRefDate);
// Deletes the files of pcPath whose names carry a date stamp
// (YYYYMMDD_HHMMSS_) on or before pcDate (DDMMYYYY), and the "cpx" working
// directories last modified on or before it. Symbolic links are never followed
// out of the directory: a link is removed as a link, never listed into.
bool deleteFilesByDate(const CoreChar* pcDate, const CoreChar* pcPath);
// Reference date (DDMMYYYY) of a retention period of nDays before the day of
// `now` (local time); false for a negative period.
bool retentionReferenceDate(CoreInt nDays, std::time_t now, CoreString& date);
// deleteFilesByDate with the reference date of a retention period; a negative
// period is refused with an error message and deletes nothing.
bool deleteFilesByRetentionPeriod(CoreInt nDays, const CoreChar* pcPath);

// Local broken-down time (localtime_r).
std::tm* getLocalTime(std::time_t t, std::tm* result);

}  // namespace CORE
