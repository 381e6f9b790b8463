// Output files of the command-line tools that are replaced by a new file
// moved into place: where a symbolic link leads, which outputs are written
// in place instead, and the temporaries that a killed run left behind.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace zfntools {

inline std::string folderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
}

inline std::string baseOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

// A symbolic link's target, where the chain of links ends when that file
// does not exist yet (the file is made there, not in place of the link);
// any other path as it is.
inline std::string linkTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string out = real;
    std::free(real);
    return out;
  }
  std::string at = path;
  for (int hops = 0; hops < 40 && ::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink(at.c_str(), buf, PATH_MAX);
    if (n <= 0) break;
    const std::string next(buf, static_cast<size_t>(n));
    at = next[0] == '/' ? next : folderOf(at) + "/" + next;
  }
  return at;
}

// Devices, pipes and sockets, and the names the system gives the process's
// own files (/dev/stdout, /proc/self/fd/N), are written as they are: a new
// file moved in their place would not reach their reader.
inline bool writtenInPlace(const std::string& path) {
  if (path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Removes the temporaries ".NAME<marker>PID[-N]" of `target` whose process
// no longer runs (killed before it could remove them).
inline void removeLeftovers(const std::string& target, const std::string& marker) {
  const std::string prefix = "." + baseOf(target) + marker;
  DIR* dir = ::opendir(folderOf(target).c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    if (rest.empty() || rest[0] == '-' || rest.find_first_not_of("0123456789-") != std::string::npos) continue;
    const long pid = std::strtol(rest.c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink((folderOf(target) + "/" + name).c_str());
  }
  ::closedir(dir);
}

}  // namespace zfntools
