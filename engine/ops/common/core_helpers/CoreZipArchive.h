// ZIP archives as the engine writes and reads them.
//
// Every archive is a ZIP64 archive: entries are deflated (method 8) with the
// CRC-32 and sizes in a data descriptor behind the data (flag bit 3), names
// and comments are UTF-8 (flag bit 11), the central directory keeps its
// sizes and offsets in a ZIP64 extra field, and the archive ends with the
// ZIP64 end record, its locator and an end record that points to them.
// ZipExtract reads exactly this layout and refuses others.
//
// Names are checked where they meet the file system: the writer stores no
// entry name that is absolute, has a drive prefix, a backslash, a NUL or a
// ".." component, and an entry reaches a directory only through
// joinZipEntryPath, which refuses such names and any target that, with links
// followed, lies outside the directory. The reader checks every offset and
// size against the archive and verifies the CRC-32 and the size of what it
// extracts; a failed extraction leaves no file behind.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreString.h"

namespace COREHelpers {

inline constexpr CORE::CoreUInt32 ZIP64_EMPTY_4BYTES = 0xFFFFFFFFu;
inline constexpr CORE::CoreUInt32 ZIP64_EMPTY_2BYTES = 0xFFFFu;
inline constexpr CORE::CoreUInt32 ZIP64_EXTID = 1;
inline constexpr CORE::CoreUInt32 ZIP_END_OF_CDS_SIG = 0x06054B50u;
inline constexpr CORE::CoreUInt32 ZIP64_END_OF_CDS_LOC = 0x07064B50u;
inline constexpr CORE::CoreUInt32 ZIP64_END_OF_CDS_SIG = 0x06064B50u;
inline constexpr CORE::CoreUInt32 ZIP64_END_OF_CDS_FIXED_FIELD_SIZE = 56;

struct FileHeader {
  const CORE::CoreUInt32 local_file_header_signature = 0x04034B50u;
  const CORE::CoreUInt32 central_file_header_signature = 0x02014B50u;
  const CORE::CoreUInt32 version_made_by = 45;
  const CORE::CoreUInt32 version_needed_to_extract = 45;
  const CORE::CoreUInt32 general_purpose_bit_flag = 0x0808;
  const CORE::CoreUInt32 compression_method = 8;
  CORE::CoreUInt32 last_mod_file_time = 0;
  CORE::CoreUInt32 last_mod_file_date = 0;
  CORE::CoreUInt32 crc32 = 0;
  CORE::CoreUInt64 compressed_size = 0;
  CORE::CoreUInt64 uncompressed_size = 0;
  CORE::CoreUInt32 utf8_file_name_length = 0;
  CORE::CoreUInt32 utf8_file_comment_length = 0;
  const CORE::CoreUInt32 extra_field_length = 28;
  const CORE::CoreUInt32 disk_number_start = 0;
  const CORE::CoreUInt32 internal_file_attributes = 0;
  const CORE::CoreUInt32 external_file_attributes = 0;
  CORE::CoreUInt64 relative_offset_of_local_header = 0;
  CORE::CoreString file_name;
  CORE::CoreString file_comment;

  FileHeader() = default;
  FileHeader(const FileHeader& o) { *this = o; }
  FileHeader& operator=(const FileHeader& o);
};

using FileHeaderVector = std::vector<FileHeader, CORE::CoreAllocator<FileHeader>>;

// Whether a name may stand in an archive and be joined to a directory: not
// empty, relative, no drive prefix, no backslash, no NUL or other control
// character, no "." or ".." component, no empty component, no final "/".
bool isSafeZipEntryName(const CORE::CoreString& name);
// The path of an entry inside a directory (missing subdirectories are made);
// empty, with an error message, when the name is unsafe or the target, links
// followed, would lie outside the directory.
CORE::CoreString joinZipEntryPath(const CORE::CoreString& directory, const CORE::CoreString& entryName);

class ZipArchive {
public:
  CORE_MEMMGR_OPERATORS
  explicit ZipArchive(std::ostream& out);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Appends a file; ignoreFilePath: the entry name is the file name alone
  // (else the path without drive prefix and leading slashes, backslashes made
  // slashes). False when the archive is closed, the file cannot be opened or
  // read, its name is not a safe entry name, or the output failed.
  bool addFile(const CORE::CoreChar* pFileName, const CORE::CoreChar* filecomment, bool ignoreFilePath);
  // Appends the files in order with the bytes and messages addFile gives
  // them one by one (no comments), deflating several at once on idle threads
  // of the session's pool. before(i) and after(i, added) run on the calling
  // thread around file i's messages. The result: which files were added.
  std::vector<bool> addFiles(const std::vector<CORE::CoreString>& paths, bool ignoreFilePath,
                             const std::function<void(std::size_t)>& before,
                             const std::function<void(std::size_t, bool)>& after);
  // Writes the central directory and the end records (once).
  void close();
  // No write of the archive failed so far.
  bool good() const { return !m_bFailed && m_out.good(); }
  const FileHeaderVector& getFileHeaders() const { return fileHeader; }

  void putInt2(CORE::CoreUInt32 v);
  void putInt4(CORE::CoreUInt32 v);
  void putInt8(CORE::CoreUInt64 v);
  void put(unsigned char c);

private:
  friend class ZipMemberJobs;
  void putBytes(const unsigned char* bytes, std::size_t n);
  // The entry of a file: name, comment and their UTF-8 lengths; false (with
  // a message when report) when the archive is closed or the name or the
  // comment cannot stand in it.
  bool makeEntry(const CORE::CoreChar* pFileName, const CORE::CoreChar* filecomment, bool ignoreFilePath, FileHeader& h,
                 std::string& nameUtf8, bool report);
  // The local header at the current offset (recorded in h).
  void putLocalHeader(FileHeader& h, const std::string& nameUtf8);
  // Counts the entry's deflate bytes, then writes its data descriptor.
  void putDataDescriptor(const FileHeader& h);
  std::ostream& m_out;
  CORE::CoreUInt64 m_nbBytes = 0;
  bool m_bClosed = false;
  bool m_bFailed = false;
  FileHeaderVector fileHeader;
};

// Archives every file of baseDir matching searchTerm (a "*" pattern) into the
// new archive baseDir/zipFileName (itself never included; the files through
// addFiles); the session's current trace file goes last. With deleteAfterArchiving the files are
// removed, but only once the archive has been written, closed and read back
// with matching CRC-32 and size for each of them (the trace file by switching
// the trace output off). False when the archive could not be written whole.
bool zipFiles(const CORE::CoreString& baseDir, const CORE::CoreString& zipFileName, const CORE::CoreString& searchTerm,
              bool deleteAfterArchiving);

// Reads the file's modification time (MS-DOS date and time words) and size.
bool getFileData(const CORE::CoreChar* filename, CORE::CoreUInt32& msDosDate, CORE::CoreUInt32& msDosTime,
                 CORE::CoreUInt64& fileSize);

class ZipExtract {
public:
  CORE_MEMMGR_OPERATORS
  explicit ZipExtract(std::istream& in);
  ~ZipExtract() = default;
  ZipExtract(const ZipExtract&) = delete;
  ZipExtract& operator=(const ZipExtract&) = delete;

  bool isCentralRead() const { return m_bCentralRead; }
  CORE::CoreStringSet listFiles();
  // The content of the first entry of that name into the file at the given
  // path; false (and no file) when it is missing, damaged or fails its checks.
  bool extractFileTo(const CORE::CoreChar* pFileName, const CORE::CoreChar* pExtractFilePath);
  // The same into a directory, under the entry's name (joinZipEntryPath).
  bool extractFileToDirectory(const CORE::CoreChar* pFileName, const CORE::CoreString& directory);
  // Inflates the entry without writing it: true when its size and CRC-32 match.
  bool checkEntry(const CORE::CoreChar* pFileName);
  const FileHeaderVector& getFileHeaders() const { return fileHeader; }

  CORE::CoreUInt32 getInt2();
  CORE::CoreUInt32 getInt4();
  CORE::CoreUInt64 getInt8();
  int get();

private:
  bool readCentralRecord();
  const FileHeader* findEntry(const CORE::CoreChar* pFileName);
  // Positions the stream at the entry's data; false with a message when the
  // local header does not fit.
  bool seekEntryData(const FileHeader& h, const CORE::CoreChar* pFileName);
  // Inflates the entry into out (null: nowhere); true when size and CRC match.
  bool inflateEntry(const FileHeader& h, const CORE::CoreChar* pFileName, std::FILE* out, const CORE::CoreChar* target);

  std::istream& m_in;
  bool m_bClosed = false;
  bool m_bCentralRead = false;
  CORE::CoreUInt64 m_fileSize = 0;
  CORE::CoreUInt64 m_directoryOffset = 0;
  FileHeaderVector fileHeader;
};

CORE::CoreUInt64 get8Bytes(const unsigned char* c, std::size_t bufSize);
CORE::CoreUInt32 get4Bytes(const unsigned char* c, std::size_t bufSize);

}  // namespace COREHelpers
