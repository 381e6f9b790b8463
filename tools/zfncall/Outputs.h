// The output files of one call, replaced all together: every output is first
// written to a temporary file beside its target (".NAME.zfncall-PID-N"), and
// only when every one is complete are they moved into place, with SIGINT and
// SIGTERM held off meanwhile; devices and pipes are written in place after
// that. A failed write, or a signal before the move,
// removes the temporaries and leaves every existing output as it was.
#pragma once

#include <map>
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

class OutputSet {
public:
  // Checks, before anything is read, that every file can be written (a
  // UsageError naming the option and the system's reason otherwise) and that
  // no two options name one file. `files` maps an option text ("--out
  // RESULT") to its path.
  static void check(const std::vector<std::pair<std::string, std::string>>& files);

  OutputSet() = default;
  ~OutputSet();  // removes the temporaries not moved into place
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Writes `t` as CSV to a temporary beside `path` (WriteError on failure).
  void write(const std::string& path, const KoltCommonObjects::InternalTable* t);
  // Moves every temporary into place (WriteError on failure: the outputs
  // not yet moved are left as they were).
  void commit();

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
  std::vector<Pending> m_pending;
  std::vector<Pending> m_inPlace;
};

}  // namespace zfncall
