/*
 * Writes ZIP64 archives of deflated files and reads, checks and extracts them again. A writer puts
 * out a local header, the deflate bytes and a data descriptor per file, keeps a FileHeader for
 * each whole entry, and turns that list into the central directory on close, after which nothing
 * can be added. Several files can be deflated at once on the session's thread pool, yet only the
 * thread owning the lowest unfinished file touches the archive. The reader loads the central
 * directory in its constructor, and lookups and extraction depend on that having worked. zipFiles
 * joins both halves: it packs the files matching a pattern and, if asked to, deletes a source only
 * after its entry has been read back.
 */
#include "core_helpers/CoreZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "core_common/CoreFileUtils.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreThreadPool.h"
#include "core_common/CoreTime.h"
#include "core_common/CoreUtfConverter.h"
#include "core_helpers/CoreCrc32.h"
#include "core_helpers/CoreZipStream.h"

namespace COREHelpers {

using CORE::CoreChar;
using CORE::CoreString;
using CORE::CoreUInt32;
using CORE::CoreUInt64;

namespace {

const char* const kZipArchiveSrc = "core_helpers/core_ziparchive";
const wchar_t* const kZipArchiveRevision = L"core_helpers/core_ziparchive 1.0";
// Signatures are numbers written least significant byte first, so 0x04034B50 appears in the
// archive as the bytes 50 4B 03 04.
constexpr CoreUInt32 kLocalHeaderSig = 0x04034B50u;
constexpr CoreUInt32 kCentralHeaderSig = 0x02014B50u;
constexpr CoreUInt32 kDataDescriptorSig = 0x08074B50u;
// Sizes of the central and local headers without their variable parts (name, extra field,
// comment). The reader uses them for bounds checks and to find an entry's data, so they must match
// what close() and putLocalHeader() write.
constexpr std::size_t kCentralFixed = 46;
constexpr std::size_t kLocalFixed = 30;
// Blocks of an entry's extraction: compressed input, inflated output.
constexpr std::size_t kInflateInputSize = std::size_t(64) << 10;
constexpr std::size_t kInflateOutputSize = std::size_t(256) << 10;

// Callers pass their own __LINE__ and stream the text into the returned message, so the reported
// line is that of the failing check and not of this helper.
CORE::CoreMessage zipError(unsigned long line) {
  return CORE::CoreMessage(CORE::MSGMGR_ERROR_LEVEL, line, kZipArchiveSrc);
}

std::string zipUtf8(const CoreString& s) {
  const CORE::CoreUTF8String u = CORE::CoreUTF32ToUTF8(s.c_str());
  return std::string(reinterpret_cast<const char*>(u.c_str()));
}

// DOS date words cover 1980 to 2107: earlier times are stored as the start of
// 1980, later ones as the end of 2107.
void zipDosTime(std::time_t t, CoreUInt32& date, CoreUInt32& time) {
  // Both limits are tested before the conversion because the year has only 7 bits, counted from
  // 1980. The low clamp is year 0, month 1, day 1, which gives 1 << 5 | 1 = 33. The high clamp is
  // year 127, 31 December, 23:59:58, as seconds are stored halved (29 for 58).
  std::tm tmv{};
  CORE::getLocalTime(t, tmv);
  if (tmv.tm_year < 80) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  if (tmv.tm_year > 207) {
    date = (127u << 9) | (12u << 5) | 31u;
    time = (23u << 11) | (59u << 5) | 29u;
    return;
  }
  unsigned d = 0, h = 0;
  CORE::convertTimetToDosTimeDate(t, d, h);
  date = d & 0xFFFF;
  time = h & 0xFFFF;
}

std::wstring zipWide(const CoreString& s) { return std::wstring(s.c_str()); }

}  // namespace

// Copies only the fields that differ from entry to entry. Others, such as the version, flag and
// method fields that close() also writes, are not assigned here, so a new per-entry field has to
// be added to this list.
FileHeader& FileHeader::operator=(const FileHeader& o) {
  if (this == &o) return *this;
  last_mod_file_time = o.last_mod_file_time;
  last_mod_file_date = o.last_mod_file_date;
  crc32 = o.crc32;
  compressed_size = o.compressed_size;
  uncompressed_size = o.uncompressed_size;
  utf8_file_name_length = o.utf8_file_name_length;
  utf8_file_comment_length = o.utf8_file_comment_length;
  relative_offset_of_local_header = o.relative_offset_of_local_header;
  file_name = o.file_name;
  file_comment = o.file_comment;
  return *this;
}

// ---------------------------------------------------------------- names

bool isSafeZipEntryName(const CoreString& name) {
  // Accepts only relative names with forward slashes. A leading slash, a trailing slash (a
  // directory name) and a colon in second place, as in C:x, are refused, and so are backslashes
  // and control characters. Both the writer (makeEntry) and the extraction into a directory
  // (joinZipEntryPath) rely on this one rule.
  if (name.empty() || name.front() == L'/' || name.back() == L'/') return false;
  if (name.size() >= 2 && name[1] == L':') return false;
  for (CoreChar c : name)
    if (c == L'\\' || c < 0x20 || c == 0x7F) return false;
  std::size_t start = 0;
  // Looks at each part between slashes. The bound is <= so that an empty last part would be seen
  // too. For a//b the second round has start 2 and finds a slash at 2, so the part is empty and
  // the name is refused. After the last part, start becomes size + 1 and the loop ends.
  while (start <= name.size()) {
    std::size_t end = name.find(L'/', start);
    if (end == CoreString::npos) end = name.size();
    const CoreString part = name.substr(start, end - start);
    if (part.empty() || part == L"." || part == L"..") return false;
    start = end + 1;
  }
  return true;
}

// Turns an entry name into a path below directory and creates the directories on the way. An empty
// string means refused or failed. Directories made before a later part fails are left in place.
CoreString joinZipEntryPath(const CoreString& directory, const CoreString& entryName) {
  if (!isSafeZipEntryName(entryName)) {
    zipError(__LINE__) << L"<ZipExtract> entry name '" << zipWide(entryName)
                       << L"' is not a relative path inside the target directory - refused";
    return CoreString();
  }
  const CoreString root = CORE::CoreRealpath(directory);
  if (root.empty() || !CORE::isDirectory(root.c_str())) {
    zipError(__LINE__) << L"<ZipExtract> target directory '" << zipWide(directory) << L"' is not a directory";
    return CoreString();
  }
  // The prefix ends in a slash so that a sibling does not count as inside: with root /data/out,
  // the path /data/out2/x does not start with /data/out/. For the root directory itself the slash
  // is already there.
  const CoreString rootPrefix = root == L"/" ? root : root + L"/";
  auto inside = [&](const CoreString& real) {
    return !real.empty() && (real == root || real.compare(0, rootPrefix.size(), rootPrefix) == 0);
  };
  CoreString path = root;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = entryName.find(L'/', start);
    const CoreString part = entryName.substr(start, end == CoreString::npos ? CoreString::npos : end - start);
    path += (path.back() == L'/' ? L"" : L"/") + part;
    const CORE::CoreFilepath fp(path);
    struct stat st {};
    // lstat looks at the link itself and not at what it points to, so a symbolic link in the last
    // place is recognised and refused even when it leads to a regular file.
    const bool exists = ::lstat(fp, &st) == 0;
    if (end == CoreString::npos) {
      if (exists && (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode))) {
        zipError(__LINE__) << L"<ZipExtract> target '" << zipWide(path)
                           << L"' exists and is not a regular file - refused";
        return CoreString();
      }
      return path;
    }
    if (!exists && ::mkdir(fp, 0777) != 0) {
      outputPosixError(L"<ZipExtract> mkdir(" + path + L") failed: ", errno);
      return CoreString();
    }
    // Each directory is resolved and checked before anything is created below it. An existing link
    // to a directory is accepted as long as its real path stays under root; if it leads elsewhere,
    // the walk stops before the next mkdir could act outside.
    if (!inside(CORE::CoreRealpath(path))) {
      zipError(__LINE__) << L"<ZipExtract> directory '" << zipWide(path) << L"' leads outside '" << zipWide(root)
                         << L"' - refused";
      return CoreString();
    }
    start = end + 1;
  }
}

namespace {
void reportStatFailed(const CoreChar* filename) {
  zipError(__LINE__) << L"<ZipArchive> CoreStat(" << filename << L") failed";
}
}  // namespace

bool getFileData(const CoreChar* filename, CoreUInt32& msDosDate, CoreUInt32& msDosTime, CoreUInt64& fileSize) {
  // The outputs are zeroed first because addFile ignores the result: a file that opens but can't
  // be queried is still added, with date and time 0.
  msDosDate = msDosTime = 0;
  fileSize = 0;
  struct stat st {};
  if (::stat(CORE::CoreFilepath(filename), &st) != 0) {
    reportStatFailed(filename);
    return false;
  }
  zipDosTime(st.st_mtime, msDosDate, msDosTime);
  fileSize = static_cast<CoreUInt64>(st.st_size);
  return true;
}

// ---------------------------------------------------------------- writer

ZipArchive::ZipArchive(std::ostream& out) : m_out(out) {}

// Closes an archive the caller left open, so that it still gets its directory; after an explicit
// close() this does nothing. No exception may leave a destructor, hence the handlers.
ZipArchive::~ZipArchive() {
  try {
    close();
  } catch (const std::bad_alloc&) {
    zipError(__LINE__) << L"Out-of-Memory Exception thrown in destructor.";
  } catch (...) {
  }
}

// Counts every byte written, since entry offsets and the directory's position are taken from
// m_nbBytes. Bytes that go to the stream buffer directly bypass this count and have to be added by
// hand, as putDataDescriptor does.
void ZipArchive::put(unsigned char c) {
  m_out.put(static_cast<char>(c));
  ++m_nbBytes;
}
void ZipArchive::putInt2(CoreUInt32 v) {
  for (int k = 0; k < 2; ++k) put(static_cast<unsigned char>(v >> (8 * k)));
}
void ZipArchive::putInt4(CoreUInt32 v) {
  for (int k = 0; k < 4; ++k) put(static_cast<unsigned char>(v >> (8 * k)));
}
void ZipArchive::putInt8(CoreUInt64 v) {
  for (int k = 0; k < 8; ++k) put(static_cast<unsigned char>(v >> (8 * k)));
}
void ZipArchive::putBytes(const unsigned char* bytes, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) put(bytes[k]);
}

// Derives the entry name from the path, checks it and fills the name and comment fields of h;
// nothing is written to the archive. With report false a refusal is silent, which addFiles uses to
// defer the message to a later addFile call.
bool ZipArchive::makeEntry(const CoreChar* pFileName, const CoreChar* filecomment, bool ignoreFilePath, FileHeader& h,
                           std::string& nameUtf8, bool report) {
  if (m_bClosed) {
    if (report) zipError(__LINE__) << L"<ZipArchive> archive already closed! You can't add any file anymore!";
    return false;
  }
  CoreString name(pFileName ? pFileName : L"");
  // Keeps only what follows the last slash. A path ending in a slash is left whole and is then
  // refused by the name check, so a directory never becomes an entry.
  if (ignoreFilePath) {
    const std::size_t slash = name.rfind(L'/');
    if (slash != CoreString::npos && slash + 1 < name.size()) name.erase(0, slash + 1);
  } else {
    // Makes a full path relative: C:\dir\a.txt loses the drive, then the leading backslash, and
    // then has its separators turned, giving dir/a.txt. The backslashes must be replaced before
    // the name check, which refuses them.
    if (name.size() > 2 && name[1] == L':') name.erase(0, 2);
    while (!name.empty() && (name[0] == L'/' || name[0] == L'\\')) name.erase(0, 1);
    for (CoreChar& c : name)
      if (c == L'\\') c = L'/';
  }
  if (!isSafeZipEntryName(name)) {
    if (report)
      zipError(__LINE__) << L"<ZipArchive> '" << (pFileName ? pFileName : L"")
                         << L"' gives no safe entry name - will be skipped";
    return false;
  }
  nameUtf8 = zipUtf8(name);
  const std::string commentUtf8 = filecomment ? zipUtf8(CoreString(filecomment)) : std::string();
  // The headers hold both lengths in two bytes. The limit applies to the UTF-8 bytes, not the
  // characters, so a name of 30000 characters with 3 bytes each is too long.
  if (nameUtf8.size() > 0xFFFF || commentUtf8.size() > 0xFFFF) {
    if (report)
      zipError(__LINE__) << L"<ZipArchive> name or comment of '" << pFileName
                         << L"' is longer than 65535 bytes - will be skipped";
    return false;
  }
  h.file_name = name;
  if (filecomment) {
    h.file_comment = filecomment;
    h.utf8_file_comment_length = static_cast<CoreUInt32>(commentUtf8.size());
  }
  h.utf8_file_name_length = static_cast<CoreUInt32>(nameUtf8.size());
  return true;
}

void ZipArchive::putLocalHeader(FileHeader& h, const std::string& nameUtf8) {
  // The offset has to be taken before the first header byte is counted, because the central
  // directory refers to the position of the signature.
  h.relative_offset_of_local_header = m_nbBytes;
  putInt4(kLocalHeaderSig);
  putInt2(h.version_needed_to_extract);
  putInt2(h.general_purpose_bit_flag);
  putInt2(h.compression_method);
  putInt2(h.last_mod_file_time);
  putInt2(h.last_mod_file_date);
  // CRC and both sizes are still unknown when the header goes out, as the file is deflated while
  // it is being written. They are left 0 here and follow in the data descriptor and the central
  // directory.
  putInt4(0);
  putInt4(0);
  putInt4(0);
  putInt2(h.utf8_file_name_length);
  putInt2(0);
  putBytes(reinterpret_cast<const unsigned char*>(nameUtf8.data()), nameUtf8.size());
}

void ZipArchive::putDataDescriptor(const FileHeader& h) {
  // The deflate bytes went straight to the stream buffer and were not counted by put(). Adding
  // them here, before the next header is written, keeps all later offsets right: a header at 0
  // with a 5 byte name, 100 data bytes and this 24 byte descriptor puts the next entry at 30 + 5 +
  // 100 + 24 = 159.
  m_nbBytes += h.compressed_size;
  putInt4(kDataDescriptorSig);
  putInt4(h.crc32);
  putInt8(h.compressed_size);
  putInt8(h.uncompressed_size);
}

namespace {
// These report helpers are shared by addFile and addFiles, so a file gives the same messages
// whether it was added alone or by the pool.
void reportOpenFailed(const CoreChar* pFileName) {
  zipError(__LINE__) << L"<ZipArchive> couldn't open '" << pFileName << L"' - will be skipped";
}
void reportReadFailed(const CoreChar* pFileName) {
  zipError(__LINE__) << L"<ZipArchive> reading '" << pFileName << L"' failed";
}
void reportWriteFailed(const CoreChar* pFileName) {
  zipError(__LINE__) << L"<ZipArchive> writing '" << pFileName << L"' into the archive failed";
}
void reportAdded(const CoreChar* pFileName, const FileHeader& h) {
  // The ratio is the compressed size as a percentage of the original, so 250 of 1000 bytes gives
  // 25. An empty file gives 0 and avoids a division by zero.
  const unsigned ratio = h.uncompressed_size == 0
                             ? 0u
                             : static_cast<unsigned>(static_cast<double>(h.compressed_size) * 100.0 /
                                                     static_cast<double>(h.uncompressed_size));
  CORE::CoreMessage(CORE::MSGMGR_DEBUG_LEVEL, __LINE__, kZipArchiveSrc)
      << L"<ZipArchive> added '" << pFileName << L"' to archive, compression ratio " << ratio << L"% ("
      << h.compressed_size << L" compr., " << h.uncompressed_size << L" uncompr.)";
}
}  // namespace

bool ZipArchive::addFile(const CoreChar* pFileName, const CoreChar* filecomment, bool ignoreFilePath) {
  FileHeader h;
  std::string nameUtf8;
  if (!makeEntry(pFileName, filecomment, ignoreFilePath, h, nameUtf8, true)) return false;
  // The source is opened before anything is written, so a file that can't be opened leaves no
  // trace in the archive and does not mark it as failed.
  std::FILE* f = std::fopen(CORE::CoreFilepath(pFileName), "rb");
  if (!f) {
    reportOpenFailed(pFileName);
    return false;
  }
  CoreUInt64 size = 0;
  getFileData(pFileName, h.last_mod_file_date, h.last_mod_file_time, size);
  putLocalHeader(h, nameUtf8);

  // From here on the entry's header is in the stream and can't be taken back. Failures are
  // therefore collected in ok, and the descriptor is still written so that the byte count goes on
  // correctly.
  bool ok = m_out.good();
  {
    m_out.flush();
    ZipOStreamBuf zbuf(m_out.rdbuf(), false, true);
    if (!zbuf.writeFile(f)) ok = false;
    if (std::ferror(f)) {
      reportReadFailed(pFileName);
      ok = false;
    }
    if (!zbuf.finish()) ok = false;
    h.crc32 = zbuf.getCRC32();
    h.compressed_size = zbuf.getCompressedSize();
    h.uncompressed_size = zbuf.getUncompressedSize();
  }
  std::fclose(f);
  putDataDescriptor(h);
  if (!ok || !m_out.good()) {
    // The entry's bytes are there but incomplete: it stays out of the directory.
    m_bFailed = true;
    reportWriteFailed(pFileName);
    return false;
  }
  fileHeader.push_back(h);
  reportAdded(pFileName, h);
  return true;
}

// Several files of one archive deflated at once. Every thread (the caller and
// the session pool's workers) takes the next file in the list and deflates
// it; the lowest file not yet in the archive (the head) streams straight into
// it, a later one into memory, at most kAheadBytes, and then waits for its
// turn. The archive so gets each file's bytes as addFile writes them, in the
// order of the list, and memory stays bounded whatever the file sizes.
class ZipMemberJobs {
public:
  // State of one file. The thread that took the member fills it until it sets done under the
  // mutex; after that the thread completing the head may write to it, and the caller reads the
  // results once all jobs have ended.
  struct Member {
    CoreString path;
    std::string pathUtf8;
    std::string nameUtf8;
    FileHeader header;
    bool statOk = true;
    bool openFailed = false;
    bool readFailed = false;
    bool deflateOk = false;
    bool writeFailed = false;
    bool started = false;  // its local header is in the archive
    bool done = false;     // deflated (or failed)
    bool added = false;    // whole in the archive
    std::string pending;   // deflate bytes waiting for the member's turn
  };

  // Keeps references to both arguments. The vector must not grow or shrink while jobs run, since
  // threads hold references to its elements.
  ZipMemberJobs(ZipArchive& archive, std::vector<Member>& members) : m_archive(archive), m_members(members) {}

  // Takes members until none is left.
  void work() {
    for (;;) {
      // Indexes are handed out in rising order, so whenever some member is in work, all lower ones
      // have been taken too. The head thus always has a thread, or is already done, and a later
      // member waiting for its turn can't wait forever. m_next may run past the end, once for each
      // thread.
      const std::size_t k = m_next.fetch_add(1);
      if (k >= m_members.size()) return;
      deflateMember(k);
    }
  }

  // Deflate bytes of member k: into the archive when it is the head, else
  // kept (waiting for its turn when kAheadBytes are kept already).
  bool deliver(std::size_t k, const char* s, std::streamsize n) {
    Member& m = m_members[k];
    // Without the lock this test is enough for the head: the head moves past k only after k is
    // done, and k is still being deflated by this very thread. The acquire pairs with the release
    // store of the previous head's thread, so its writes to the archive are visible here.
    if (m_head.load(std::memory_order_acquire) != k) {
      std::unique_lock<std::mutex> lock(m_mutex);
      while (m_head.load(std::memory_order_relaxed) != k) {
        // The limit is 8388608 bytes. With 8380000 bytes kept, a block of 16384 would make
        // 8396384, so the thread sleeps until k is the head and then writes the block itself. The
        // head is tested again after each wake-up, because m_turn wakes the waiters of all
        // members.
        if (m.pending.size() + static_cast<std::size_t>(n) <= kAheadBytes) {
          try {
            m.pending.append(s, static_cast<std::size_t>(n));
          } catch (const std::bad_alloc&) {
            m.writeFailed = true;
            return false;
          }
          return true;
        }
        m_turn.wait(lock);
      }
    }
    // Now k is the head and this thread is the archive's only writer. start() puts the header and
    // the kept bytes first; only then may the current block follow.
    start(k);
    if (m.writeFailed) return false;
    // Writing to the buffer directly does not set the stream's error state, so a short count has
    // to be returned as a failure.
    return m_archive.m_out.rdbuf()->sputn(s, n) == n;
  }

private:
  static constexpr std::size_t kAheadBytes = std::size_t(8) << 20;

  // The sink of one member's deflate stream.
  class Sink : public std::streambuf {
  public:
    Sink(ZipMemberJobs& jobs, std::size_t k) : m_jobs(jobs), m_k(k) {}

  protected:
    // All or nothing: a refused block is reported as 0 bytes taken, which tells the deflate stream
    // that its output failed.
    std::streamsize xsputn(const char* s, std::streamsize n) override { return m_jobs.deliver(m_k, s, n) ? n : 0; }
    int_type overflow(int_type c) override {
      if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
      const char ch = traits_type::to_char_type(c);
      return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

  private:
    ZipMemberJobs& m_jobs;
    std::size_t m_k;
  };

  // Deflates one member and, if it is the head by then, also writes out the finished members
  // behind it. A file that can't be opened still passes through the steps below, as the head would
  // otherwise stop at it and block all later members.
  void deflateMember(std::size_t k) {
    Member& m = m_members[k];
    std::FILE* f = std::fopen(m.pathUtf8.c_str(), "rb");
    if (!f) {
      m.openFailed = true;
    } else {
      // Nothing may leave this job: later members wait for this one's turn.
      try {
        Sink sink(*this, k);
        auto zbuf = std::make_unique<ZipOStreamBuf>(&sink, false, true);
        bool ok = zbuf->writeFile(f);
        m.readFailed = std::ferror(f) != 0;
        if (!zbuf->finish()) ok = false;
        m.deflateOk = ok && !m.readFailed;
        m.header.crc32 = zbuf->getCRC32();
        m.header.compressed_size = zbuf->getCompressedSize();
        m.header.uncompressed_size = zbuf->getUncompressedSize();
      } catch (...) {
        m.deflateOk = false;
      }
      std::fclose(f);
    }
    {
      // Setting done and testing the head must happen under one lock. If member 1 finishes while 0
      // is the head, it only marks itself and leaves, and the thread of 0 will find the mark.
      // Separated, both threads could leave the member to each other and nobody would write it.
      std::lock_guard<std::mutex> lock(m_mutex);
      m.done = true;
      if (m_head.load(std::memory_order_relaxed) != k) return;  // the head's thread writes it
    }
    // The head is done: it and every done member behind it go into the archive.
    for (std::size_t h = k;;) {
      // Written outside the lock, so other threads can go on storing their blocks meanwhile. This
      // is allowed because the head does not move until the store below.
      complete(h);
      std::lock_guard<std::mutex> lock(m_mutex);
      m_head.store(++h, std::memory_order_release);
      m_turn.notify_all();
      // Stops at the first member that is still being deflated; its own thread sees that it is the
      // head now and carries on. The size is tested first, since h may be one past the last
      // element.
      if (h == m_members.size() || !m_members[h].done) return;
    }
  }

  // The head's local header and what it deflated before its turn.
  void start(std::size_t k) {
    Member& m = m_members[k];
    // deliver() calls this for every block and complete() once more, so the header must go out
    // only the first time. It can't be written earlier, because its offset is known only when all
    // preceding members are in the archive.
    if (m.started) return;
    m.started = true;
    m_archive.putLocalHeader(m.header, m.nameUtf8);
    if (!m.pending.empty()) {
      const auto n = static_cast<std::streamsize>(m.pending.size());
      if (m_archive.m_out.rdbuf()->sputn(m.pending.data(), n) != n) m.writeFailed = true;
      // Swapping with an empty string gives the memory back, which clear() need not do; otherwise
      // each finished member could hold up to 8 MiB until the end.
      std::string().swap(m.pending);
    }
  }

  // A done head: the rest of its bytes and its data descriptor.
  void complete(std::size_t k) {
    Member& m = m_members[k];
    if (m.openFailed) return;
    // Needed for a member that was deflated wholly ahead of its turn: its header and bytes have
    // not been written yet. For one that streamed as the head this changes nothing.
    start(k);
    m_archive.putDataDescriptor(m.header);
    m.added = m.deflateOk && !m.writeFailed && m_archive.m_out.good();
    if (!m.added) m_archive.m_bFailed = true;
  }

  ZipArchive& m_archive;
  std::vector<Member>& m_members;
  std::atomic<std::size_t> m_next{0};
  // Index of the lowest member not yet in the archive. It grows by one at a time, under m_mutex,
  // and only the head's thread moves it; it equals the number of members once all are through.
  std::atomic<std::size_t> m_head{0};
  std::mutex m_mutex;
  std::condition_variable m_turn;
};

namespace {
// A job of the session's pool taking members of a ZipMemberJobs.
class ZipMemberTask : public CORE::CoreTask {
public:
  explicit ZipMemberTask(ZipMemberJobs& jobs) : m_jobs(jobs) {}
  void operator()() override { m_jobs.work(); }

private:
  ZipMemberJobs& m_jobs;
};
}  // namespace

// Adds the files in list order and returns one flag per path. When the pool is used, before and
// after are called only once all files have been deflated, in list order and on the calling
// thread, so they need no locking but don't show live progress.
std::vector<bool> ZipArchive::addFiles(const std::vector<CoreString>& paths, bool ignoreFilePath,
                                       const std::function<void(std::size_t)>& before,
                                       const std::function<void(std::size_t, bool)>& after) {
  std::vector<bool> added(paths.size(), false);
  CORE::CoreThreadPool& pool = CORE::CoreSession::getSession().getSessionSingleton<CORE::ThreadPoolSessionSingleton>();
  // One file gains nothing from helpers, and a closed archive is left to addFile, which reports it
  // for each path. With no idle thread the files are also added one by one.
  const std::size_t helpers = paths.size() < 2 || m_bClosed ? 0 : pool.getNrOfIdleThreads();
  if (helpers == 0) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (before) before(i);
      added[i] = addFile(paths[i].c_str(), nullptr, ignoreFilePath);
      if (after) after(i, added[i]);
    }
    return added;
  }
  // The entries are made here, the files deflated by the jobs; the messages
  // follow in the order addFile one by one gives them.
  std::vector<ZipMemberJobs::Member> members;
  // Maps a path to its member. The value paths.size() means that the name was refused and there is
  // no member; such paths take no part in the deflating.
  std::vector<std::size_t> memberOf(paths.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ZipMemberJobs::Member m;
    if (!makeEntry(paths[i].c_str(), nullptr, ignoreFilePath, m.header, m.nameUtf8, false)) continue;
    m.path = paths[i];
    m.pathUtf8 = static_cast<const char*>(CORE::CoreFilepath(paths[i]));
    struct stat st {};
    m.statOk = ::stat(m.pathUtf8.c_str(), &st) == 0;
    if (m.statOk) zipDosTime(st.st_mtime, m.header.last_mod_file_date, m.header.last_mod_file_time);
    memberOf[i] = members.size();
    members.push_back(std::move(m));
  }
  {
    ZipMemberJobs jobs(*this, members);
    std::vector<std::unique_ptr<ZipMemberTask>> tasks;
    CORE::TaskHandleVector handles;
    // The caller works as well, so one helper fewer than members is enough: 5 members and 8 idle
    // threads give 4 tasks. With no members at all, no task is made and work() returns at once.
    for (std::size_t t = 0; t < helpers && t + 1 < members.size(); ++t) {
      tasks.push_back(std::make_unique<ZipMemberTask>(jobs));
      handles.push_back(pool.add(*tasks.back()));
    }
    jobs.work();
    // Tasks refer to jobs and members, so all must have ended before this block is left. A task
    // that starts late finds no member to take and returns at once.
    pool.waitUntilTasksFinished(handles);
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (before) before(i);
    if (memberOf[i] == paths.size()) {
      added[i] = addFile(paths[i].c_str(), nullptr, ignoreFilePath);  // reports why the name is refused
    } else {
      ZipMemberJobs::Member& m = members[memberOf[i]];
      if (m.openFailed) {
        reportOpenFailed(m.path.c_str());
      } else {
        if (!m.statOk) reportStatFailed(m.path.c_str());
        if (m.readFailed) reportReadFailed(m.path.c_str());
        if (m.added) {
          // Only whole entries get into the directory, in list order, which is also their order in
          // the archive.
          fileHeader.push_back(m.header);
          reportAdded(m.path.c_str(), m.header);
          added[i] = true;
        } else {
          reportWriteFailed(m.path.c_str());
        }
      }
    }
    if (after) after(i, added[i]);
  }
  return added;
}

// Writes the central directory and the end records; further calls do nothing. The directory's
// offset d and the position e of the ZIP64 end record come from the byte count, so with d = 1000
// and e = 1200 the directory is 200 bytes long.
void ZipArchive::close() {
  if (m_bClosed) return;
  const CoreUInt64 d = m_nbBytes;
  for (const FileHeader& h : fileHeader) {
    const std::string nameUtf8 = zipUtf8(h.file_name);
    const std::string commentUtf8 = zipUtf8(h.file_comment);
    putInt4(kCentralHeaderSig);
    putInt2(h.version_made_by);
    putInt2(h.version_needed_to_extract);
    putInt2(h.general_purpose_bit_flag);
    putInt2(h.compression_method);
    putInt2(h.last_mod_file_time);
    putInt2(h.last_mod_file_date);
    putInt4(h.crc32);
    // Both sizes, and the offset further down, hold filler values that refer a reader to the ZIP64
    // extra field. That field has 4 bytes of id and length plus three 8-byte values, 28 in all,
    // and readCentralRecord accepts no other length.
    putInt4(ZIP64_EMPTY_4BYTES);
    putInt4(ZIP64_EMPTY_4BYTES);
    putInt2(h.utf8_file_name_length);
    putInt2(h.extra_field_length);
    putInt2(h.utf8_file_comment_length);
    putInt2(h.disk_number_start);
    putInt2(h.internal_file_attributes);
    putInt4(h.external_file_attributes);
    putInt4(ZIP64_EMPTY_4BYTES);
    putBytes(reinterpret_cast<const unsigned char*>(nameUtf8.data()), nameUtf8.size());
    putInt2(ZIP64_EXTID);
    putInt2(24);
    // The order uncompressed size, compressed size, offset is fixed by the format, and
    // readCentralRecord reads them back in the same order.
    putInt8(h.uncompressed_size);
    putInt8(h.compressed_size);
    putInt8(h.relative_offset_of_local_header);
    putBytes(reinterpret_cast<const unsigned char*>(commentUtf8.data()), h.utf8_file_comment_length);
  }
  const CoreUInt64 e = m_nbBytes;
  // The reader finds its way by the sizes of these records: 56 bytes for the ZIP64 end record, 20
  // for the locator and 22 for the end record before its comment. The length field leaves out the
  // signature and itself, which are 4 + 8 = 12 bytes.
  putInt4(ZIP64_END_OF_CDS_SIG);
  putInt8(ZIP64_END_OF_CDS_FIXED_FIELD_SIZE - 12);
  putInt2(45);
  putInt2(45);
  putInt4(0);
  putInt4(0);
  putInt8(fileHeader.size());
  putInt8(fileHeader.size());
  putInt8(e - d);
  putInt8(d);
  putInt4(ZIP64_END_OF_CDS_LOC);
  putInt4(0);
  // The locator holds the position of the ZIP64 end record, not of the directory.
  putInt8(e);
  putInt4(1);
  const std::string comment = zipUtf8(CoreString(L"created by ") + kZipArchiveRevision);
  putInt4(ZIP_END_OF_CDS_SIG);
  putInt2(0);
  putInt2(0);
  putInt2(ZIP64_EMPTY_2BYTES);
  putInt2(ZIP64_EMPTY_2BYTES);
  putInt4(ZIP64_EMPTY_4BYTES);
  putInt4(ZIP64_EMPTY_4BYTES);
  putInt2(static_cast<CoreUInt32>(comment.size()));
  putBytes(reinterpret_cast<const unsigned char*>(comment.data()), comment.size());
  m_bClosed = true;
  // Stream errors stay set, so this one test also catches a failed write of any earlier header
  // byte.
  if (!m_out.good()) m_bFailed = true;
}

// ---------------------------------------------------------------- zipFiles

bool zipFiles(const CoreString& baseDir, const CoreString& zipFileName, const CoreString& searchTerm,
              bool deleteAfterArchiving) {
  CORE::CoreStringSet directories, files;
  const CoreString pattern = baseDir + L"/" + searchTerm;
  if (!CORE::listPath(pattern.c_str(), directories, files)) {
    zipError(__LINE__) << L"listPath(" << zipWide(searchTerm) << L"' failed";
    return false;
  }
  const CoreString zipPath = baseDir + L"/" + zipFileName;
  std::ofstream out(static_cast<const char*>(CORE::CoreFilepath(zipPath)),
                    std::ios::out | std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    outputPosixError(L"zipFiles(): couldn't create " + zipPath + L": ", errno);
    return false;
  }
  // Resolved only now, because the file has to exist for that. An older archive of the same name
  // may be in the listing made above, and the comparison below keeps it from being packed into
  // itself.
  const CoreString zipReal = CORE::CoreRealpath(zipPath);
  std::wstring trace;
  if (CORE::getCoreRuntimeHooks().traceFileName) CORE::getCoreRuntimeHooks().traceFileName(trace);
  // Searching for an empty name would succeed in every path, and each file would then be taken for
  // the trace file. The placeholder prevents that when no trace is open.
  if (trace.empty()) trace = L"NO_TRACEFILE_OPEN";
  const CoreString traceName(trace.c_str());
  std::vector<CoreString> added;
  bool traceLast = false;
  bool traceAdded = false;
  {
    ZipArchive archive(out);
    std::vector<CoreString> listedFiles;
    for (const CoreString& listed : files) {
      const CoreString full = listed.find(L'/') != CoreString::npos ? listed : baseDir + L"/" + listed;
      const CoreString real = CORE::CoreRealpath(full);
      if (!real.empty() && (real == zipReal || full == zipPath)) continue;  // never the archive itself
      if (full.find(traceName) != CoreString::npos) {
        // The trace file is put off until the others are in, so that the messages about them can
        // still reach it before it is packed.
        traceLast = true;
        continue;
      }
      listedFiles.push_back(full);
    }
    archive.addFiles(
        listedFiles, true,
        [&](std::size_t i) {
          CORE::CoreMessage(CORE::MSGMGR_INFO_LEVEL, __LINE__, kZipArchiveSrc)
              << L"adding '" << zipWide(listedFiles[i]) << L"' to zip-archive";
        },
        [&](std::size_t i, bool ok) {
          if (ok)
            added.push_back(listedFiles[i]);
          else
            zipError(__LINE__) << L"Couldn't add file '" << zipWide(listedFiles[i])
                               << L"' to zip-archive -> do not delete file (if requested)";
        });
    if (traceLast) {
      // The name is asked for again, as the value used for sorting out files may be the
      // placeholder or out of date. The same string is used below to prove the entry.
      if (CORE::getCoreRuntimeHooks().traceFileName) CORE::getCoreRuntimeHooks().traceFileName(trace);
      const CoreString name(trace.c_str());
      CORE::CoreMessage(CORE::MSGMGR_INFO_LEVEL, __LINE__, kZipArchiveSrc)
          << L"adding '" << zipWide(name) << L"' to zip-archive";
      traceAdded = archive.addFile(name.c_str(), nullptr, true);
      if (!traceAdded)
        zipError(__LINE__) << L"Couldn't add file '" << zipWide(name)
                           << L"' to zip-archive -> do not delete file (if requested)";
    }
    // The explicit close must come before good() is tested, as the directory and end records are
    // part of what can fail. The flush brings out errors of bytes still held in the stream's
    // buffer.
    archive.close();
    out.flush();
    if (!archive.good()) {
      zipError(__LINE__) << L"zipFiles(): writing " << zipWide(zipPath) << L" failed - no file is deleted";
      out.close();
      return false;
    }
  }
  out.close();
  // Closing can fail when the last bytes are written, and the stream then sets its fail state. The
  // check stands before any deletion.
  if (out.fail()) {
    zipError(__LINE__) << L"zipFiles(): closing " << zipWide(zipPath) << L" failed - no file is deleted";
    return false;
  }
  if (!deleteAfterArchiving) return true;
  // The finished file is opened anew and read from disk. Each source is deleted only if its own
  // entry inflates completely with the right size and CRC, so one damaged entry keeps just its own
  // file.
  std::ifstream in(static_cast<const char*>(CORE::CoreFilepath(zipPath)), std::ios::in | std::ios::binary);
  ZipExtract check(in);
  if (!check.isCentralRead()) {
    zipError(__LINE__) << L"zipFiles(): " << zipWide(zipPath) << L" does not read back - no file is deleted";
    return false;
  }
  auto provedGood = [&](const CoreString& path) {
    // The entries were added with ignoreFilePath set, so the archive knows a file by what follows
    // its last slash.
    const std::size_t slash = path.rfind(L'/');
    const CoreString entry = slash == CoreString::npos ? path : path.substr(slash + 1);
    if (check.checkEntry(entry.c_str())) return true;
    zipError(__LINE__) << L"zipFiles(): '" << zipWide(path)
                       << L"' does not read back from the archive - file not deleted";
    return false;
  };
  for (const CoreString& path : added)
    if (provedGood(path)) CORE::deleteFile(path.c_str());
  // For the trace file the traceOutOff hook is called instead of deleteFile, and only if its entry
  // was proved as well.
  if (traceAdded && provedGood(CoreString(trace.c_str())) && CORE::getCoreRuntimeHooks().traceOutOff)
    CORE::getCoreRuntimeHooks().traceOutOff();
  return true;
}

// ---------------------------------------------------------------- reader

CoreUInt64 get8Bytes(const unsigned char* c, std::size_t bufSize) {
  // A buffer that is too short gives all bits set. Otherwise the bytes are taken from the last to
  // the first: 10 27 followed by zeros becomes 0x2710, which is 10000.
  if (bufSize <= 7) return ~CoreUInt64(0);
  CoreUInt64 v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | c[k];
  return v;
}

CoreUInt32 get4Bytes(const unsigned char* c, std::size_t bufSize) {
  if (bufSize <= 3) return 0xFFFFFFFFu;
  return CoreUInt32(c[0]) | CoreUInt32(c[1]) << 8 | CoreUInt32(c[2]) << 16 | CoreUInt32(c[3]) << 24;
}

// The stream is kept by reference and must outlive this object. The directory is read once, here;
// the methods that use it check the stored result first.
ZipExtract::ZipExtract(std::istream& in) : m_in(in) { m_bCentralRead = readCentralRecord(); }

int ZipExtract::get() { return m_in.get(); }

namespace {
// n bytes of a stream, least significant first; a failed read counts as 0xFF.
CoreUInt64 zipReadLe(std::istream& in, int n) {
  CoreUInt64 v = 0;
  for (int k = 0; k < n; ++k) {
    // At the end of the stream a 4-byte read gives 0xFFFFFFFF, which is none of the signatures, so
    // a cut-off archive fails the signature test.
    const int c = in.get();
    v |= CoreUInt64(c < 0 ? 0xFF : c & 0xFF) << (8 * k);
  }
  return v;
}
}  // namespace

CoreUInt32 ZipExtract::getInt2() { return static_cast<CoreUInt32>(zipReadLe(m_in, 2)); }
CoreUInt32 ZipExtract::getInt4() { return static_cast<CoreUInt32>(zipReadLe(m_in, 4)); }
CoreUInt64 ZipExtract::getInt8() { return zipReadLe(m_in, 8); }

// Finds the end records, checks that the directory fits before them and loads every entry. All
// positions and lengths come from the file and are tested before use. On failure some entries may
// already be in fileHeader, but the false result keeps them from being used.
bool ZipExtract::readCentralRecord() {
  const wchar_t* const prefix = L"<ZipExtract> error reading from zip archive: ";
  m_in.unsetf(std::ios::skipws);
  m_in.clear();
  m_in.seekg(0, std::ios::end);
  const std::streamoff end = m_in.tellg();
  if (end < 0) {
    zipError(__LINE__) << prefix << L"could not find end of ZIP64 central directory record";
    return false;
  }
  m_fileSize = static_cast<CoreUInt64>(end);
  // The end records are looked for in the last 64 KiB only, so they and the archive comment must
  // fit in there. A smaller file is read whole.
  const std::size_t window = static_cast<std::size_t>(m_fileSize < 65536 ? m_fileSize : 65536);
  std::vector<unsigned char> buf(window);
  m_in.seekg(static_cast<std::streamoff>(m_fileSize - window), std::ios::beg);
  if (window > 0) m_in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(window));
  std::size_t p = std::string::npos;
  if (window >= 56 && m_in.good()) {
    // Searches backwards, so the record nearest to the end is taken. The first k tried is window -
    // 56, the last place where the whole record still fits; the test for window >= 56 keeps that
    // from wrapping around.
    for (std::size_t k = window - 56 + 1; k-- > 0;)
      if (buf[k] == 0x50 && buf[k + 1] == 0x4B && buf[k + 2] == 0x06 && buf[k + 3] == 0x06) {
        p = k;
        break;
      }
  }
  // The locator and the end record follow the ZIP64 end record.
  if (p != std::string::npos && (window - p < 56 + 20 + 22 || get4Bytes(&buf[p + 56], 4) != ZIP64_END_OF_CDS_LOC ||
                                 get4Bytes(&buf[p + 76], 4) != ZIP_END_OF_CDS_SIG))
    p = std::string::npos;
  if (p == std::string::npos) {
    zipError(__LINE__) << prefix << L"could not find end of ZIP64 central directory record";
    return false;
  }
  // Turns the index in the window into a file position. The fields lie at fixed places in the
  // record: the number of entries at 32, the directory's size at 40 and its offset at 48.
  const CoreUInt64 recordPos = m_fileSize - window + p;
  const CoreUInt64 total = get8Bytes(&buf[p + 32], window - p - 32);
  const CoreUInt64 dirSize = get8Bytes(&buf[p + 40], window - p - 40);
  const CoreUInt64 dirOffset = get8Bytes(&buf[p + 48], window - p - 48);
  // Without entries the directory is read and empty wherever it is said to lie.
  if (total == 0) return true;
  // The directory lies before the end record and holds at least 46 bytes per entry.
  if (dirOffset > recordPos || dirSize > recordPos - dirOffset || total > dirSize / kCentralFixed) {
    zipError(__LINE__) << prefix << L"central directory (offset " << dirOffset << L", size " << dirSize << L", "
                       << total << L" entries) does not fit the archive";
    return false;
  }
  // seekEntryData uses this as the upper limit for entry data. It stays unset for an empty
  // archive, where no entry can ask for it.
  m_directoryOffset = dirOffset;
  m_in.clear();
  m_in.seekg(static_cast<std::streamoff>(dirOffset), std::ios::beg);
  const CoreUInt64 dirEnd = dirOffset + dirSize;
  for (CoreUInt64 i = 0; i < total && m_in.good(); ++i) {
    FileHeader h;
    const std::streamoff at = m_in.tellg();
    if (at < 0 || static_cast<CoreUInt64>(at) + kCentralFixed > dirEnd) {
      zipError(__LINE__) << prefix << L"already passed the end of the file";
      return false;
    }
    if (getInt4() != kCentralHeaderSig) {
      zipError(__LINE__) << prefix << L"central file header signature does not match";
      return false;
    }
    const CoreUInt32 madeBy = getInt2();
    getInt2();
    getInt2();
    const CoreUInt32 method = getInt2();
    h.last_mod_file_time = getInt2();
    h.last_mod_file_date = getInt2();
    h.crc32 = getInt4();
    getInt4();
    getInt4();
    h.utf8_file_name_length = getInt2();
    const CoreUInt32 extraLength = getInt2();
    h.utf8_file_comment_length = getInt2();
    getInt2();
    getInt2();
    getInt4();
    getInt4();
    const CoreUInt64 here = static_cast<CoreUInt64>(at) + kCentralFixed;
    // Checked before the name is read, so the three lengths can't lead the reader out of the
    // directory.
    if (here + h.utf8_file_name_length + extraLength + h.utf8_file_comment_length > dirEnd) {
      zipError(__LINE__) << prefix << L"entry " << i << L" runs past the end of the central directory";
      return false;
    }
    std::string nameBytes(h.utf8_file_name_length, '\0');
    if (h.utf8_file_name_length) m_in.read(&nameBytes[0], h.utf8_file_name_length);
    // The conversion gets no length and so stops at the first NUL: a name stored as a, NUL, b
    // becomes just a. The next line adds a control character to make such a name recognisable.
    h.file_name = CORE::CoreUTF8ToUTF32(reinterpret_cast<const unsigned char*>(nameBytes.c_str()));
    if (nameBytes.find('\0') != std::string::npos) h.file_name += L'\1';  // a NUL never passes the name checks
    const std::wstring name(h.file_name.c_str());
    // This and the two tests below accept just the form that close() writes: deflate, version 45
    // and an extra field of 28 bytes. Other archives are refused as a whole, not entry by entry.
    if (method != 8) {
      zipError(__LINE__) << prefix << L"compression method " << method << L" for file " << name << L" not supported";
      return false;
    }
    if (madeBy != 45) {
      zipError(__LINE__) << prefix << L"version " << madeBy << L" for file " << name << L" not supported";
      return false;
    }
    if (extraLength != 28) {
      zipError(__LINE__) << prefix << L"extra field length " << extraLength << L" for file " << name
                         << L" does not match zip64";
      return false;
    }
    getInt2();
    getInt2();
    h.uncompressed_size = getInt8();
    h.compressed_size = getInt8();
    h.relative_offset_of_local_header = getInt8();
    // Local header, name and data must lie before the directory. An entry at 0 with a 5 byte name
    // and 100 compressed bytes needs a directory offset of at least 30 + 5 + 100 = 135. The tests
    // subtract step by step, each guarded by the one before, so huge values can't wrap around.
    const CoreUInt64 local = h.relative_offset_of_local_header;
    if (local > dirOffset || h.compressed_size > dirOffset - local ||
        kLocalFixed + h.utf8_file_name_length > dirOffset - local - h.compressed_size) {
      zipError(__LINE__) << prefix << L"entry " << name << L" (offset " << local << L", " << h.compressed_size
                         << L" bytes) does not fit before the central directory";
      return false;
    }
    fileHeader.push_back(h);
    // The entry's comment is skipped, not loaded; only its length is kept.
    m_in.seekg(static_cast<std::streamoff>(h.utf8_file_comment_length), std::ios::cur);
    if (!m_in.good()) {
      zipError(__LINE__) << prefix << L"already passed the end of the file";
      return false;
    }
  }
  if (fileHeader.size() != total) {
    zipError(__LINE__) << prefix << L"already passed the end of the file";
    return false;
  }
  return true;
}

CORE::CoreStringSet ZipExtract::listFiles() {
  CORE::CoreStringSet names;
  if (!m_bCentralRead) {
    zipError(__LINE__) << L"<ZipExtract> reading archive failed, so can not list files. Returning empty list.";
    return names;
  }
  for (const FileHeader& h : fileHeader) names.insert(h.file_name);
  return names;
}

// Names are compared exactly, and the first of several equal ones is found. The pointer refers to
// an element of fileHeader and is null if the directory wasn't read or has no such name.
const FileHeader* ZipExtract::findEntry(const CoreChar* pFileName) {
  if (!m_bCentralRead) {
    zipError(__LINE__) << L"<ZipExtract> reading archive failed, so can not get files from it.";
    return nullptr;
  }
  for (const FileHeader& h : fileHeader)
    if (h.file_name == pFileName) return &h;
  zipError(__LINE__) << L"<ZipExtract> requested file " << pFileName << L" not found in zip archive";
  return nullptr;
}

bool ZipExtract::seekEntryData(const FileHeader& h, const CoreChar* pFileName) {
  // An earlier read may have reached the end of the stream; seeking and reading work again only
  // once that state is cleared.
  m_in.clear();
  m_in.seekg(static_cast<std::streamoff>(h.relative_offset_of_local_header), std::ios::beg);
  const bool sigOk = getInt4() == kLocalHeaderSig;
  // Skipping 22 bytes after the 4-byte signature leads to offset 26, where the name length and
  // extra length stand. They are taken from the local header, as its extra field may differ from
  // the directory's: an entry at 1000 with a 5 byte name and no extra field has its data at 1035.
  m_in.seekg(22, std::ios::cur);
  const CoreUInt32 nameLength = getInt2();
  const CoreUInt32 extraLength = getInt2();
  const CoreUInt64 dataStart = h.relative_offset_of_local_header + kLocalFixed + nameLength + extraLength;
  if (!sigOk || !m_in.good() || dataStart > m_directoryOffset || h.compressed_size > m_directoryOffset - dataStart) {
    zipError(__LINE__) << L"<ZipExtract> requested file " << pFileName
                       << L" could not be found in zip archive. File might be damaged?";
    return false;
  }
  m_in.seekg(static_cast<std::streamoff>(nameLength + extraLength), std::ios::cur);
  return m_in.good();
}

// Inflates an entry block by block, checking size and CRC on the way, and writes it to out if that
// is not null. Blocks are written before the whole entry has been checked, so after a false result
// the caller has to discard the target, which zipFinishTarget does.
bool ZipExtract::inflateEntry(const FileHeader& h, const CoreChar* pFileName, std::FILE* out, const CoreChar* target) {
  if (!seekEntryData(h, pFileName)) return false;
  // Inflated here rather than through a ZipIStreamBuf and 4096-byte reads:
  // large input and output blocks keep inflate in its fast loop, let it copy
  // into its window only the last 32 KiB of each block, and go to the target
  // without being copied again; memory stays bounded all the same.
  z_stream zs{};
  // A negative window size selects raw deflate data, as ZIP stores it without zlib's own header
  // and checksum. 15 stands for the largest window, 32 KiB.
  if (inflateInit2(&zs, -15) != Z_OK) {
    zipError(__LINE__) << L"<ZipExtract> inflateInit2() failed for " << pFileName;
    return false;
  }
  // Releases the inflate state on every way out, including the early return after a failed write
  // and an exception from the allocations below.
  struct InflateEnd {
    z_stream& s;
    ~InflateEnd() { inflateEnd(&s); }
  } inflateEnd{zs};
  std::unique_ptr<unsigned char[]> input(new unsigned char[kInflateInputSize]);
  std::unique_ptr<unsigned char[]> output(new unsigned char[kInflateOutputSize]);
  std::streambuf& source = *m_in.rdbuf();
  CoreUInt64 inputLeft = h.compressed_size;
  CoreUInt64 total = 0;
  CoreUInt32 crc = 0;
  bool corrupt = false, ended = false;
  while (!ended) {
    // New input is read only when inflate has used up the last block, as next_in points into that
    // buffer. inputLeft stops the reading at the entry's compressed size, so bytes of the next
    // entry never get in.
    if (zs.avail_in == 0) {
      const std::size_t want = static_cast<std::size_t>(inputLeft < kInflateInputSize ? inputLeft : kInflateInputSize);
      const std::streamsize got =
          want > 0 ? source.sgetn(reinterpret_cast<char*>(input.get()), static_cast<std::streamsize>(want)) : 0;
      if (got <= 0) {
        corrupt = true;  // the entry's data ends inside the deflate stream
        break;
      }
      inputLeft -= static_cast<CoreUInt64>(got);
      zs.next_in = input.get();
      zs.avail_in = static_cast<uInt>(got);
    }
    zs.next_out = output.get();
    zs.avail_out = static_cast<uInt>(kInflateOutputSize);
    const int ret = inflate(&zs, Z_SYNC_FLUSH);
    if (ret == Z_STREAM_END) {
      ended = true;
    } else if (ret != Z_OK && !(ret == Z_BUF_ERROR && zs.avail_in == 0)) {
      corrupt = true;
    }
    const std::size_t n = kInflateOutputSize - zs.avail_out;
    if (n > 0) {
      total += n;
      // Tested before the block is written. If the directory says 1000 bytes and the first block
      // yields 262144, nothing of it reaches the target, and the size test below reports the entry
      // as damaged.
      if (total > h.uncompressed_size) break;  // more data than the directory says
      crc = crc32Update(crc, output.get(), n);
      if (out) {
        const std::size_t w = std::fwrite(output.get(), 1, n, out);
        if (w != n) {
          zipError(__LINE__) << L"ZipExtract::extractFileTo(): only " << w << L" out of the requested " << n
                             << L" characters written to " << (target ? target : L"");
          return false;
        }
      }
    }
    if (corrupt) break;
  }
  // The entry counts as good only if the deflate stream reached its end and both size and CRC
  // match the directory.
  if (total != h.uncompressed_size || corrupt || !ended || crc != h.crc32) {
    zipError(__LINE__) << L"<ZipExtract> entry " << pFileName << L" is damaged: " << total << L" of "
                       << h.uncompressed_size << L" bytes, CRC-32 " << crc << L" instead of " << h.crc32
                       << (corrupt ? L", corrupt deflate data" : L"");
    return false;
  }
  return true;
}

// Runs the same inflation and checks as an extraction, without an output file.
bool ZipExtract::checkEntry(const CoreChar* pFileName) {
  const FileHeader* h = findEntry(pFileName);
  return h && inflateEntry(*h, pFileName, nullptr, nullptr);
}

namespace {
// A target just opened writes straight from the inflate blocks (no stdio
// buffer between: each block reaches the file in one write call).
void zipUnbufferedTarget(std::FILE* f) { std::setvbuf(f, nullptr, _IONBF, 0); }

// Fills an opened target with an entry; a failed one is removed, a good one
// gets the entry's modification time.
bool zipFinishTarget(bool ok, std::FILE* f, const CORE::CoreFilepath& target, const FileHeader& h) {
  // A failure to close counts like a failed write. The modification time is set only after
  // closing, since a later write would change it again.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    ::unlink(target);
    return false;
  }
  std::time_t t = 0;
  CORE::convertDosTimeDateToTimet(h.last_mod_file_date, h.last_mod_file_time, t);
  const CORE::CoreInt64 modTime = static_cast<CORE::CoreInt64>(t);
  CORE::setPathTimes(static_cast<const CoreChar*>(target), &modTime, nullptr);
  return true;
}
}  // namespace

// The target path is used as given, and its directory must exist. An existing file is overwritten,
// and it is removed if the entry turns out to be damaged.
bool ZipExtract::extractFileTo(const CoreChar* pFileName, const CoreChar* pExtractFilePath) {
  const FileHeader* h = findEntry(pFileName);
  if (!h) return false;
  // Tried before the target is opened, because opening cuts an existing file to zero length. A bad
  // local header thus leaves that file alone. inflateEntry seeks to the data again.
  if (!seekEntryData(*h, pFileName)) return false;
  const CORE::CoreFilepath target(pExtractFilePath);
  std::FILE* f = std::fopen(target, "wb");
  if (!f) {
    zipError(__LINE__) << L"<ZipExtract> couldn't write '" << pFileName << L"' - will be skipped";
    return false;
  }
  zipUnbufferedTarget(f);
  return zipFinishTarget(inflateEntry(*h, pFileName, f, pExtractFilePath), f, target, *h);
}

bool ZipExtract::extractFileToDirectory(const CoreChar* pFileName, const CoreString& directory) {
  // The path comes first, so the directories of a valid name are created even if the archive has
  // no such entry.
  const CoreString path = joinZipEntryPath(directory, CoreString(pFileName));
  if (path.empty()) return false;
  const FileHeader* h = findEntry(pFileName);
  if (!h || !seekEntryData(*h, pFileName)) return false;
  const CORE::CoreFilepath target(path);
  // O_NOFOLLOW makes the open fail if the last part has become a symbolic link since
  // joinZipEntryPath looked at it.
  const int fd = ::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!f) {
    // When fdopen fails the descriptor still belongs to this method and must be closed here. After
    // success the FILE owns it, and fclose in zipFinishTarget closes both.
    if (fd >= 0) ::close(fd);
    zipError(__LINE__) << L"<ZipExtract> couldn't write '" << pFileName << L"' - will be skipped";
    return false;
  }
  zipUnbufferedTarget(f);
  return zipFinishTarget(inflateEntry(*h, pFileName, f, path.c_str()), f, target, *h);
}

}  // namespace COREHelpers
