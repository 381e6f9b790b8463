#include "Outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Cancel.h"
#include "common/ReplacedFiles.h"
#include "Common.h"
#include "zfnhost/TableIO.h"

namespace zfncall {

namespace {

using zfntools::baseOf;
using zfntools::folderOf;

// One file as the folder holds it: the canonical folder and the name.
std::string identity(const std::string& path) {
  const std::string target = OutputSet::finalPath(path);
  char* real = ::realpath(folderOf(target).c_str(), nullptr);
  std::string folder = real ? real : folderOf(target);
  std::free(real);
  return folder + "/" + baseOf(target);
}

// SIGINT and SIGTERM held off while it lives.
class HeldSignals {
public:
  HeldSignals() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &s, &m_old);
  }
  ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &m_old, nullptr); }

private:
  sigset_t m_old;
};

}  // namespace

std::string OutputSet::finalPath(const std::string& path) { return zfntools::linkTarget(path); }

bool OutputSet::writtenInPlace(const std::string& path) { return zfntools::writtenInPlace(path); }

void OutputSet::check(const std::vector<std::pair<std::string, std::string>>& files) {
  std::map<std::string, std::string> seen;
  for (const auto& [option, path] : files) {
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode))
      throw UsageError(option + ": cannot write " + path + " (" + std::strerror(EISDIR) + ")");
    if (writtenInPlace(path)) {
      // Opening a pipe here would wait for its reader: its rights decide.
      if (::access(path.c_str(), W_OK) != 0)
        throw UsageError(option + ": cannot write " + path + " (" + std::strerror(errno) + ")");
      auto [it, fresh] = seen.emplace(identity(path), option);
      if (!fresh) throw UsageError(option + " and " + it->second + " name one file, " + path);
      continue;
    }
    const std::string target = finalPath(path);
    int fd = ::open(target.c_str(), existed ? O_WRONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw UsageError(option + ": cannot write " + path + " (" + std::strerror(errno) + ")");
    ::close(fd);
    if (!existed) ::unlink(target.c_str());
    if (::access(folderOf(finalPath(path)).c_str(), W_OK | X_OK) != 0)
      throw UsageError(option + ": cannot write " + path + " (" + std::strerror(errno) + ")");
    auto [it, fresh] = seen.emplace(identity(path), option);
    if (!fresh) throw UsageError(option + " and " + it->second + " name one file, " + path);
  }
}

OutputSet::~OutputSet() {
  for (const auto& p : m_pending) ::unlink(p.temp.c_str());
  clearFilesBeingWritten();
}

void OutputSet::write(const std::string& path, const KoltCommonObjects::InternalTable* t) {
  static unsigned serial = 0;
  Pending p;
  p.path = path;
  if (writtenInPlace(path)) {
    // Written when the set is committed, after the files it replaces.
    p.inPlace = t;
    m_inPlace.push_back(p);
    return;
  }
  p.target = finalPath(path);
  zfntools::removeLeftovers(p.target, ".zfncall-");
  p.temp = folderOf(p.target) + "/." + baseOf(p.target) + ".zfncall-" + std::to_string(::getpid()) + "-" +
           std::to_string(++serial);
  auto fail = [&](int error) {
    ::unlink(p.temp.c_str());
    throw WriteError("cannot write " + path + " (" + std::strerror(error) + ")");
  };
  struct stat st {};
  const bool existed = ::stat(p.target.c_str(), &st) == 0;
  // Named for the signal handler before it exists, so that a signal between
  // its creation and its naming cannot leave it behind.
  addFileBeingWritten(p.temp);
  int fd = ::open(p.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw WriteError("cannot write " + path + " (" + std::strerror(errno) + ")");
  m_pending.push_back(p);
  if (existed) (void)::fchmod(fd, st.st_mode & 07777);
  ::close(fd);
  std::ofstream out(p.temp, std::ios::binary | std::ios::trunc);
  if (!out) fail(errno);
  errno = 0;
  zfnhost::writeTableCsv(out, t);
  out.flush();
  if (!out) fail(errno ? errno : EIO);
  out.close();
  if (!out) fail(errno ? errno : EIO);
}

void OutputSet::commit() {
  HeldSignals held;
  while (!m_pending.empty()) {
    const Pending& p = m_pending.front();
    if (::rename(p.temp.c_str(), p.target.c_str()) != 0)
      throw WriteError("cannot write " + p.path + " (" + std::strerror(errno) + ")");
    m_pending.erase(m_pending.begin());
  }
  clearFilesBeingWritten();
  while (!m_inPlace.empty()) {
    const Pending p = m_inPlace.front();
    m_inPlace.erase(m_inPlace.begin());
    // Appended: /dev/stdout may stand for a file the caller appends to.
    std::ofstream out(p.path, std::ios::binary | std::ios::app);
    if (!out) throw WriteError("cannot write " + p.path + " (" + std::strerror(errno) + ")");
    errno = 0;
    zfnhost::writeTableCsv(out, p.inPlace);
    out.flush();
    if (!out) throw WriteError("cannot write " + p.path + " (" + std::strerror(errno ? errno : EIO) + ")");
  }
}

}  // namespace zfncall
