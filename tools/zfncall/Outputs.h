// The output files of one call, replaced all together: every output is first
// written to a temporary file beside its target (".NAME.zfncall-PID-N");
// devices and pipes are then written in place, and only when every one is
// complete are the temporaries moved into place, with SIGINT and SIGTERM held
// off meanwhile. A failed write, a stop (the call's stop scope, polled while
// the outputs are written: a pipe whose reader does not read holds no stop
// off), or a signal before the move removes the temporaries and leaves every
// existing output file as it was.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace zfncall {

// A write that failed: zfncall ends with exit code 1 and the system's reason.
struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A write given up because the call was stopped (a signal, the --timeout).
struct WriteStopped : std::runtime_error {
  WriteStopped() : std::runtime_error("stopped") {}
};

// Whether the call was stopped: asked between the blocks of a write and while
// a pipe waits for its reader.
using StopCheck = std::function<bool()>;

class OutputSet {
public:
  // Checks, before anything is read, that every file can be written (a
  // UsageError naming the option and the system's reason otherwise) and that
  // no two options name one file. `files` maps an option text ("--out
  // RESULT") to its path.
  static void check(const std::vector<std::pair<std::string, std::string>>& files);

  explicit OutputSet(StopCheck stopped = {});
  ~OutputSet();  // removes the temporaries not moved into place
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Writes `t` as CSV to a temporary beside `path` (WriteError on failure,
  // WriteStopped on a stop); a device or pipe is written by commit().
  void write(const std::string& path, const KoltCommonObjects::InternalTable* t);
  // Writes the devices and pipes, then (unless stopped, signals held off)
  // moves every temporary into place and calls `moved` before the signals
  // are let through. WriteError on failure (the outputs not yet moved are
  // left as they were), WriteStopped on a stop before the move.
  void commit(const std::function<void()>& moved = {});
  // Whether a device or pipe has been given part of its output.
  bool deliveredInPlace() const { return m_delivered; }

  // A symbolic link's target (where a dangling chain of links ends), else
  // the path itself.
  static std::string finalPath(const std::string& path);
  // True for outputs written in place rather than replaced by a new file:
  // devices, pipes, sockets and the process's own files under /dev and /proc.
  static bool writtenInPlace(const std::string& path);

private:
  struct Pending {
    std::string path, target, temp;
    const KoltCommonObjects::InternalTable* inPlace = nullptr;
  };
  void writeInPlace(const Pending& p);
  StopCheck m_stopped;
  std::vector<Pending> m_pending;
  std::vector<Pending> m_inPlace;
  bool m_delivered = false;
};

// Standard output for the tables and values a call prints: written in blocks
// that wait for a reader in short steps, giving up with WriteStopped when the
// call is stopped, and WriteError when the write fails. Flush std::cout
// before using it.
class StandardOutput {
public:
  explicit StandardOutput(StopCheck stopped);
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  std::ostream& stream() { return *m_stream; }
  void flush();
  // Whether anything reached standard output.
  bool delivered() const;

private:
  struct Buffer;
  std::unique_ptr<Buffer> m_buffer;
  std::unique_ptr<std::ostream> m_stream;
};

}  // namespace zfncall
