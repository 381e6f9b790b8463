#include "Outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <thread>
#include <vector>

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

// How long a write waits for a pipe's reader (or an opening for one) before
// it asks the stop check again.
constexpr int kWaitStepMs = 20;

// A stream buffer over a file descriptor that writes its blocks itself: the
// stop check is asked before each, and where `waits` (a pipe, a device) the
// block goes only when there is room for it, in steps of kWaitStepMs, so
// that a reader that does not read holds no stop off. The stream over it
// throws what it throws (WriteStopped, WriteError).
class FdBuffer : public std::streambuf {
public:
  FdBuffer(int fd, std::string shown, StopCheck stopped, bool waits)
      : m_fd(fd), m_shown(std::move(shown)), m_stopped(std::move(stopped)), m_waits(waits) {
    m_block.resize(kBlock);
    setp(m_block.data(), m_block.data() + m_block.size());
  }
  // Writes what the buffer holds.
  void drain() {
    put(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(m_block.data(), m_block.data() + m_block.size());
  }
  bool delivered() const { return m_delivered; }

protected:
  int_type overflow(int_type c) override {
    drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n < static_cast<std::streamsize>(kBlock)) return std::streambuf::xsputn(s, n);
    drain();
    put(s, static_cast<size_t>(n));
    return n;
  }
  int sync() override {
    drain();
    return 0;
  }

private:
  static constexpr size_t kBlock = size_t(1) << 16;
  // The most one write takes: a pipe's atomic size where the buffer waits for
  // room (a write of it never blocks once poll says there is room), else a
  // few blocks.
  static constexpr size_t kMostPerWrite = size_t(1) << 20;

  void put(const char* p, size_t n) {
    while (n > 0) {
      if (m_stopped && m_stopped()) throw WriteStopped();
      if (m_waits) {
        pollfd wanted{m_fd, POLLOUT, 0};
        const int ready = ::poll(&wanted, 1, kWaitStepMs);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) fail(errno);
      }
      const ssize_t w = ::write(m_fd, p, std::min(n, m_waits ? size_t(PIPE_BUF) : kMostPerWrite));
      if (w < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        fail(errno);
      }
      m_delivered = m_delivered || w > 0;
      p += w;
      n -= static_cast<size_t>(w);
    }
  }
  [[noreturn]] void fail(int error) const {
    throw WriteError("cannot write " + m_shown + " (" + std::strerror(error) + ")");
  }

  int m_fd;
  std::string m_shown;
  StopCheck m_stopped;
  bool m_waits;
  bool m_delivered = false;
  std::vector<char> m_block;
};

// Whether writes to `fd` may have to wait for a reader: not a regular file.
bool mayWait(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
}

// Writes `t` as CSV through `buffer`, ending with its last block written.
void writeThrough(FdBuffer& buffer, const KoltCommonObjects::InternalTable* t) {
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  zfnhost::writeTableCsv(out, t);
  out.flush();
}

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

OutputSet::OutputSet(StopCheck stopped) : m_stopped(std::move(stopped)) {}

OutputSet::~OutputSet() {
  for (const auto& p : m_pending) ::unlink(p.temp.c_str());
  clearFilesBeingWritten();
}

void OutputSet::write(const std::string& path, const KoltCommonObjects::InternalTable* t) {
  static unsigned serial = 0;
  Pending p;
  p.path = path;
  if (writtenInPlace(path)) {
    // Written when the set is committed, before the files it replaces move.
    p.inPlace = t;
    m_inPlace.push_back(p);
    return;
  }
  p.target = finalPath(path);
  zfntools::removeLeftovers(p.target, ".zfncall-");
  p.temp = folderOf(p.target) + "/." + baseOf(p.target) + ".zfncall-" + std::to_string(::getpid()) + "-" +
           std::to_string(++serial);
  struct stat st {};
  const bool existed = ::stat(p.target.c_str(), &st) == 0;
  // Named for the signal handler before it exists, so that a signal between
  // its creation and its naming cannot leave it behind.
  addFileBeingWritten(p.temp);
  const int fd = ::open(p.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw WriteError("cannot write " + path + " (" + std::strerror(errno) + ")");
  m_pending.push_back(p);
  if (existed) (void)::fchmod(fd, st.st_mode & 07777);
  try {
    FdBuffer buffer(fd, path, m_stopped, false);
    writeThrough(buffer, t);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw WriteError("cannot write " + path + " (" + std::strerror(errno) + ")");
}

void OutputSet::writeInPlace(const Pending& p) {
  // Appended: /dev/stdout may stand for a file the caller appends to. A pipe
  // without a reader refuses a writer that does not wait (ENXIO): it is asked
  // again until one comes or the call is stopped.
  struct stat st {};
  const bool pipe = ::stat(p.path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  int fd = -1;
  while ((fd = ::open(p.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666)) < 0) {
    if (!(pipe && errno == ENXIO) && errno != EINTR)
      throw WriteError("cannot write " + p.path + " (" + std::strerror(errno) + ")");
    if (m_stopped && m_stopped()) throw WriteStopped();
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
  }
  FdBuffer buffer(fd, p.path, m_stopped, mayWait(fd));
  try {
    writeThrough(buffer, p.inPlace);
  } catch (...) {
    m_delivered = m_delivered || buffer.delivered();
    ::close(fd);
    throw;
  }
  m_delivered = m_delivered || buffer.delivered();
  if (::close(fd) != 0) throw WriteError("cannot write " + p.path + " (" + std::strerror(errno) + ")");
}

void OutputSet::commit(const std::function<void()>& moved) {
  while (!m_inPlace.empty()) {
    const Pending p = m_inPlace.front();
    m_inPlace.erase(m_inPlace.begin());
    writeInPlace(p);
  }
  HeldStops held;
  // (a signal now waits for the end of the move: the last moment a stop leaves the files)
  if (m_stopped && m_stopped()) throw WriteStopped();
  while (!m_pending.empty()) {
    const Pending& p = m_pending.front();
    if (::rename(p.temp.c_str(), p.target.c_str()) != 0)
      throw WriteError("cannot write " + p.path + " (" + std::strerror(errno) + ")");
    m_pending.erase(m_pending.begin());
  }
  clearFilesBeingWritten();
  if (moved) moved();
}

struct StandardOutput::Buffer : FdBuffer {
  explicit Buffer(StopCheck stopped)
      : FdBuffer(STDOUT_FILENO, "standard output", std::move(stopped), mayWait(STDOUT_FILENO)) {}
};

StandardOutput::StandardOutput(StopCheck stopped)
    : m_buffer(std::make_unique<Buffer>(std::move(stopped))), m_stream(std::make_unique<std::ostream>(m_buffer.get())) {
  m_stream->exceptions(std::ios::badbit);
}

StandardOutput::~StandardOutput() = default;

void StandardOutput::flush() { m_stream->flush(); }

bool StandardOutput::delivered() const { return m_buffer->delivered(); }

}  // namespace zfncall
