// zfncall batch: many calls, each in a process of its own, for the price of
// one library load. The library a line names is loaded here once (dlopen
// only: its relocations and its static constructors), then every call runs in
// a child forked from this process through zfncall's own command line, as
// `zfncall call` would run it: the call's plug-in object, kept states,
// environment, settings and signal handlers live and die with its child.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "CallReports.h"
#include "Commands.h"
#include "Common.h"

namespace zfncall {

namespace {

constexpr int kSignalExitBase = 128;  // a shell's exit code for a call a signal ended

// Opens `path` for writing (created, emptied) onto descriptor `fd`.
bool redirect(const std::string& path, int fd) {
  const int opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (opened < 0) return false;
  const bool ok = ::dup2(opened, fd) == fd;
  ::close(opened);
  return ok;
}

// The child's part: its standard streams to the line's files (no standard
// input), then the call through the command line; never returns.
[[noreturn]] void runChild(const std::string& out, const std::string& err, std::vector<std::string> argvWords) {
  const int null = ::open("/dev/null", O_RDONLY);
  if (null < 0 || ::dup2(null, STDIN_FILENO) != STDIN_FILENO) ::_exit(kExitUsage);
  ::close(null);
  if (!redirect(out, STDOUT_FILENO)) {
    std::cerr << "zfncall: batch: cannot write " << out << " (" << std::strerror(errno) << ")\n";
    ::_exit(kExitUsage);
  }
  if (err == out ? ::dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO : !redirect(err, STDERR_FILENO)) {
    std::cout << "zfncall: batch: cannot write " << err << " (" << std::strerror(errno) << ")\n" << std::flush;
    ::_exit(kExitUsage);
  }
  std::vector<char*> argv;
  for (std::string& w : argvWords) argv.push_back(w.data());
  argv.push_back(nullptr);
  // exit, not _exit: the streams are flushed and the sanitizers' exit checks run, as for zfncall call.
  std::exit(commandLine(static_cast<int>(argv.size()) - 1, argv.data()));
}

}  // namespace

namespace {

// Whether the words of a line give the option (as "--NAME FILE" or "--NAME=FILE").
bool givesOption(const std::vector<std::string>& words, const std::string& name) {
  for (const auto& w : words)
    if (w == name || w.rfind(name + "=", 0) == 0) return true;
  return false;
}

}  // namespace

int cmdBatch(const std::string& file, const CallOptions& defaults) {
  std::ifstream stream;
  std::istream* in = &std::cin;
  if (file != "-") {
    stream.open(file, std::ios::binary);
    if (!stream) throw UsageError("batch: cannot read " + file + " (" + std::strerror(errno) + ")");
    in = &stream;
  }
  const std::string source = file == "-" ? "standard input" : file;
  // The libraries the lines name, loaded on first use and kept until the end
  // (a library that does not load is left to the call, which reports it).
  std::map<std::string, void*> loaded;
  CallReports::start(defaults.jobsFile, "--jobs");
  CallReports::start(defaults.allocatorsFile, "--allocators");
  std::string line;
  size_t number = 0;
  while (std::getline(*in, line)) {
    ++number;
    const size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> words;
    try {
      words = shellWords(line);
    } catch (const UsageError& e) {
      throw UsageError("batch: " + source + " line " + std::to_string(number) + ": " + e.what());
    }
    if (words.size() > 2 && words[2] == "call") words.erase(words.begin() + 2);
    if (words.size() < 4)
      throw UsageError("batch: " + source + " line " + std::to_string(number) +
                       ": a line is OUT ERR LIB FUNCTION [options of call]");
    const std::string out = words[0], err = words[1];
    if (!loaded.count(words[2])) loaded[words[2]] = ::dlopen(words[2].c_str(), RTLD_NOW | RTLD_LOCAL);
    std::vector<std::string> argvWords{"zfncall", "call"};
    argvWords.insert(argvWords.end(), words.begin() + 2, words.end());
    // the batch's report files get the rows of every call that names none of its own
    if (!defaults.jobsFile.empty() && !givesOption(words, "--jobs"))
      argvWords.insert(argvWords.end(), {"--jobs", defaults.jobsFile, "--add-to-jobs"});
    if (!defaults.allocatorsFile.empty() && !givesOption(words, "--allocators"))
      argvWords.insert(argvWords.end(), {"--allocators", defaults.allocatorsFile, "--add-to-allocators"});
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw UsageError("batch: no child process for line " + std::to_string(number));
    if (pid == 0) runChild(out, err, std::move(argvWords));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalExitBase + WTERMSIG(status);
    std::cout << number << ' ' << code << '\n' << std::flush;
  }
  if (in->bad()) throw UsageError("batch: cannot read " + source);
  return kExitOk;
}

}  // namespace zfncall
