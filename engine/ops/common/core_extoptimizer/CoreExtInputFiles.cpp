// Input of the external optimizer: one table file, or the ".in" members of a
// ZIP archive. Members are extracted into a private temporary directory (made
// for the archive, readable by this user only), read and removed with it;
// nothing is written beside the archive. A member name passes the ZIP
// reader's checked join, and one with a directory part is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core_common/CoreFileUtils.h"
#include "core_common/CoreSession.h"
#include "core_extoptimizer/CoreExtOptimizerMain.h"
#include "core_helpers/CoreZipArchive.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "vedivodo/rm_fileconnector.h"
#include "vedivodo/rm_vedivodo.h"

namespace CORE_EXT {

namespace {
const wchar_t* const kInputFilesSrc = L"core_extlib/core_extoptimizerinput";

// The line is a parameter because __LINE__ has to be expanded at the caller; used in here, it
// would name this function for each message.
void inputReport(CORE::MSGMGR_LEVEL level, unsigned long long line, const std::wstring& text) {
  CORE::CoreMessageManager& m = CORE::getMsgMgr();
  m.initMessage(m, level, line, kInputFilesSrc) << text << CORE::MsgEndline;
}

std::wstring inputText(const CORE::CoreString& s) { return std::wstring(s.begin(), s.end()); }

bool inputEndsWith(const CORE::CoreString& s, const wchar_t* tail) {
  // The size is compared first, so that s.size() - n cannot wrap for a name shorter than the tail.
  const std::size_t n = std::wcslen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Searches the whole name, not just its end: "a.zip.tab" counts as an archive too. Mixed case such
// as ".Zip" does not match, and such a file is read as a table file.
bool isInputArchive(const CORE::CoreString& name) {
  return name.find(L".zip") != CORE::CoreString::npos || name.find(L".ZIP") != CORE::CoreString::npos;
}

bool isInputMemberName(const CORE::CoreString& name) {
  return inputEndsWith(name, L".in") || inputEndsWith(name, L".IN");
}

// A directory of this process's own under $TMPDIR (or /tmp), removed with
// what was extracted into it.
class PrivateInputDirectory {
public:
  // An empty m_path means that no directory was made, and the destructor then has nothing to do.
  PrivateInputDirectory() = default;
  ~PrivateInputDirectory() {
    if (m_path.empty()) return;
    // The files have to go first, since rmdir removes only an empty directory. Results are ignored
    // here; a file that is already gone does no harm.
    for (const std::string& f : m_files) std::remove(f.c_str());
    ::rmdir(m_path.c_str());
  }
  PrivateInputDirectory(const PrivateInputDirectory&) = delete;
  PrivateInputDirectory& operator=(const PrivateInputDirectory&) = delete;

  // Made on first use; false (with an error message) when it cannot be made.
  bool make() {
    if (!m_path.empty()) return true;
    const char* base = std::getenv("TMPDIR");
    struct stat st {};
    // An unset or empty TMPDIR, or one that does not name an existing directory, falls back to
    // /tmp.
    std::string dir = base && *base && ::stat(base, &st) == 0 && S_ISDIR(st.st_mode) ? base : "/tmp";
    std::string tmpl = dir + "/z3rk_input_XXXXXX";
    // mkdtemp replaces the six X in place, so it needs the writable string, which afterwards holds
    // the real path. It creates the directory with access for the owner only.
    if (!::mkdtemp(tmpl.data())) {
      // Saved at once, because the calls that build the message may change errno.
      const int e = errno;
      inputReport(CORE::MSGMGR_ERROR_LEVEL, __LINE__,
                  L"No private directory for the archive's members could be made in " + CORE::RT::widen(dir.c_str()) +
                      L": " + CORE::RT::widen(std::strerror(e)));
      return false;
    }
    // Set only on success, so a failed make() leaves the object empty and a later call tries
    // again.
    m_path = tmpl;
    return true;
  }
  CORE::CoreString path() const { return CORE::CoreFilepath(m_path.c_str()).wide(); }
  // Stores the name in the narrow form that forget and removeFile also compute, so that the
  // comparison there finds the entry.
  void remember(const CORE::CoreString& file) { m_files.push_back(static_cast<const char*>(CORE::CoreFilepath(file))); }
  // Deletes the file as well as its entry and ignores the result, which suits a member that was
  // extracted only in part or not at all.
  void forget(const CORE::CoreString& file) {
    const std::string f = static_cast<const char*>(CORE::CoreFilepath(file));
    std::remove(f.c_str());
    for (auto it = m_files.begin(); it != m_files.end(); ++it)
      if (*it == f) {
        m_files.erase(it);
        break;
      }
  }
  // Removes the extracted file; true when it is gone.
  bool removeFile(const CORE::CoreString& file) {
    const std::string f = static_cast<const char*>(CORE::CoreFilepath(file));
    // When the removal fails, the entry stays in m_files and the destructor tries once more.
    const bool ok = std::remove(f.c_str()) == 0;
    if (ok) forget(file);
    return ok;
  }

private:
  std::string m_path;
  std::vector<std::string> m_files;
};
}  // namespace

bool CoreExtOptimizerMain::readInFile(const CORE::CoreChar* pcFileName) {
  // A null name is treated like an empty one, which l_readInFile accepts as "nothing to read" and
  // answers with true.
  return l_readInFile(CORE::CoreString(pcFileName ? pcFileName : L""));
}

bool l_readInFileIntoVedivodO(const CORE::CoreString& sFileName) {
  // Here an empty name is a failure, in contrast to l_readInFile, which returns before it gets
  // this far.
  if (sFileName.empty()) return false;
  RM::FileConnector connector;
  RM::VedivodO& store = CORE::CoreSession::getSession().getSessionSingleton<RM::VedivodO>();
  return connector.get(sFileName, store);
}

// Reads a plain table file directly. For an archive, each member that ends in ".in" is extracted,
// read and deleted before the next one is handled, so the temporary directory normally holds one
// file at a time.
bool l_readInFile(const CORE::CoreString& sFileName) {
  if (sFileName.empty()) return true;
  if (!isInputArchive(sFileName)) {
    if (l_readInFileIntoVedivodO(sFileName)) return true;
    inputReport(CORE::MSGMGR_ERROR_LEVEL, __LINE__,
                L"Reading input file " + inputText(sFileName) + L" failed. Exiting.");
    return false;
  }
  std::ifstream in(static_cast<const char*>(CORE::CoreFilepath(sFileName)), std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    inputReport(CORE::MSGMGR_ERROR_LEVEL, __LINE__, L"File " + inputText(sFileName) + L" could not be read.");
    return false;
  }
  COREHelpers::ZipExtract zip(in);
  const CORE::CoreStringSet members = zip.listFiles();
  const CORE::CoreString absolute = CORE::CoreRealpath(sFileName);
  inputReport(CORE::MSGMGR_DEBUG2_LEVEL, __LINE__, L"Trying to get all files from zip archive " + inputText(absolute));
  PrivateInputDirectory directory;
  bool result = true, found = false;
  for (const CORE::CoreString& member : members) {
    inputReport(CORE::MSGMGR_DEBUG2_LEVEL, __LINE__, L" + found file " + inputText(member));
    if (!isInputMemberName(member)) continue;
    // Set before the member is checked further. An archive whose in-files are all refused
    // therefore fails with their own messages and not with "could not be found".
    found = true;
    inputReport(CORE::MSGMGR_DEBUG2_LEVEL, __LINE__, L" -- which seems to be an IN file according to its suffix");
    if (member.find(L'/') != CORE::CoreString::npos) {
      inputReport(CORE::MSGMGR_ERROR_LEVEL, __LINE__,
                  L"Extracting from " + inputText(absolute) + L": the in-file " + inputText(member) +
                      L" lies in a directory of the archive and is not read");
      result = false;
      continue;
    }
    // Made only when the first acceptable in-file turns up. If that fails, reading stops
    // altogether, as the remaining members would have no place to go either.
    if (!directory.make()) return false;
    const CORE::CoreString target = COREHelpers::joinZipEntryPath(directory.path(), member);
    // An empty path is how the join refuses a member name; nothing has been written for it yet.
    if (target.empty()) {
      result = false;
      continue;
    }
    inputReport(CORE::MSGMGR_INFO_LEVEL, __LINE__,
                L"Extracting from " + inputText(absolute) + L" the in-file " + inputText(member) + L" to path " +
                    inputText(target));
    // Recorded before the extraction, so that the destructor also removes a partly written file if
    // the extraction or the reading throws.
    directory.remember(target);
    if (!zip.extractFileTo(member.c_str(), target.c_str())) {
      directory.forget(target);
      result = false;
      continue;
    }
    if (!l_readInFileIntoVedivodO(target)) {
      // The extracted copy is removed even though its content could not be read; the loop goes on
      // with the next member.
      directory.forget(target);
      result = false;
      continue;
    }
    result = directory.removeFile(target);
  }
  if (!found) {
    inputReport(CORE::MSGMGR_ERROR_LEVEL, __LINE__,
                L"Extracting from " + inputText(absolute) + L" failed. IN-file could not be found.");
    return false;
  }
  return result;
}

}  // namespace CORE_EXT
