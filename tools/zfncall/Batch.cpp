// zfncall batch: many calls, each in a process of its own, for the price of
// one library load. The library a line names is loaded here once (dlopen
// only: its relocations and its static constructors; and its catalogue read
// once), then every call runs in
// a child forked from this process through zfncall's own command line, as
// `zfncall call` would run it: the call's plug-in object, kept states,
// environment, settings and signal handlers live and die with its child.
#include <CLI/CLI.hpp>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ZFNCALL_CHECKS_LEAKS 1
#else
#define ZFNCALL_CHECKS_LEAKS 0
#endif

#include <algorithm>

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
#if ZFNCALL_CHECKS_LEAKS
  // Under the address sanitizer: the streams flushed and the leak check the
  // sanitizer would make at exit (it ends the child with the sanitizer's exit
  // code on a leak, and does nothing where leaks are not checked), then
  // _exit. The static objects of the program and of the loaded library are
  // the batch's, made before the fork, and destroyed at the batch's own end;
  // destroying them again in every child took about a third of a call's time
  // (each global of the library unpoisoned, its shadow pages copied from the
  // batch's).
  const int code = commandLine(static_cast<int>(argv.size()) - 1, argv.data());
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  __lsan_do_leak_check();
  ::_exit(code);
#else
  // exit, not _exit: the streams are flushed and the sanitizers' exit checks run, as for zfncall call.
  std::exit(commandLine(static_cast<int>(argv.size()) - 1, argv.data()));
#endif
}

}  // namespace

namespace {

// Whether the words of a line give the option (as "--NAME FILE" or "--NAME=FILE").
bool givesOption(const std::vector<std::string>& words, const std::string& name) {
  for (const auto& w : words)
    if (w == name || w.rfind(name + "=", 0) == 0) return true;
  return false;
}

// Whether `path` is an existing shared library (an ELF file of the kind a
// loader maps: a plug-in, a position-independent program).
bool isSharedLibrary(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  unsigned char head[EI_NIDENT + 2] = {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool read = regular && ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
  ::close(fd);
  if (!read || std::memcmp(head, ELFMAG, SELFMAG) != 0) return false;
  const unsigned type = head[EI_DATA] == ELFDATA2MSB ? (head[EI_NIDENT] << 8) | head[EI_NIDENT + 1]
                                                     : head[EI_NIDENT] | (head[EI_NIDENT + 1] << 8);
  return type == ET_DYN;
}

// Whether two paths name one existing file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The files a call reads, each with the words that name it: its library, its
// --in and --columns files and the tables it registers.
std::vector<std::pair<std::string, std::string>> filesRead(const CallOptions& co) {
  std::vector<std::pair<std::string, std::string>> files{{"its library", co.lib}};
  const auto valueOf = [](const std::string& option) {
    const size_t eq = option.find('=');
    return eq == std::string::npos ? option : option.substr(eq + 1);
  };
  for (const auto& in : co.ins) files.emplace_back("its --in " + in, valueOf(in));
  if (!co.columnsFile.empty()) files.emplace_back("its --columns file", co.columnsFile);
  for (const auto& r : co.registered) files.emplace_back("its --register " + r, valueOf(r));
  return files;
}

// Why a line cannot be run as a call (empty when it can): its OUT or ERR is a
// shared library or a file the call or the batch reads, its words after them
// are no call, or its library does not load. Such a line's OUT and ERR are not
// opened. `loaded` holds the libraries loaded so far.
std::string lineFault(const std::vector<std::string>& words, const std::string& batchFile,
                      std::map<std::string, void*>& loaded) {
  const std::string& out = words[0];
  const std::string& err = words[1];
  const std::string layout =
      "a line is OUT ERR LIB FUNCTION [options of call], a line of run after the files of "
      "the call's standard output and error";
  for (const auto& [role, file] : {std::pair<const char*, const std::string&>{"OUT", out}, {"ERR", err}})
    if (isSharedLibrary(file))
      return std::string(role) + " " + file + " is a shared library, which the call's standard " +
             (role == std::string("OUT") ? "output" : "error") + " would write over (" + layout + ")";
  CallOptions co;
  CLI::App app{callDescription(), "call"};
  addCallOptions(app, co);
  try {
    std::vector<std::string> call(words.begin() + 2, words.end());
    std::reverse(call.begin(), call.end());  // CLI11 takes the arguments last first
    app.parse(call);
  } catch (const CLI::ParseError& e) {
    return std::string("its words after OUT and ERR are no call: ") +
           (e.get_exit_code() == 0 ? std::string("--help is not a call") : std::string(e.what())) + " (" + layout + ")";
  }
  auto at = loaded.find(co.lib);
  if (at == loaded.end()) {
    ::dlerror();
    at = loaded.emplace(co.lib, ::dlopen(co.lib.c_str(), RTLD_NOW | RTLD_LOCAL)).first;
    if (!at->second) {
      const char* why = ::dlerror();
      loaded.erase(at);
      return "its library " + co.lib + " does not load (" + (why ? why : "no reason given") + ")";
    }
    // its catalogue read here once, where every call's child read it again
    // for itself (a tenth of a call under the sanitizers)
    zfnhost::Plugin::readCatalogueAhead(co.lib);
  }
  std::vector<std::pair<std::string, std::string>> read = filesRead(co);
  if (batchFile != "-") read.emplace_back("the batch's own file of calls", batchFile);
  for (const auto& [role, file] : {std::pair<const char*, const std::string&>{"OUT", out}, {"ERR", err}})
    for (const auto& [what, path] : read)
      if (path != "-" && sameFile(file, path))
        return std::string(role) + " " + file + " is a file the line reads (" + what + "), which the call's standard " +
               (role == std::string("OUT") ? "output" : "error") + " would write over";
  return {};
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
  // (a line whose library does not load is refused).
  std::map<std::string, void*> loaded;
  compileFunctionPatterns();
  CallReports::start(defaults.jobsFile, "--jobs");
  CallReports::start(defaults.allocatorsFile, "--allocators");
  std::string line;
  size_t number = 0;
  bool refused = false;  // a line was no call: the batch's exit code says so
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
    // a line that is no call this batch can make is refused before its files are opened
    if (const std::string fault = lineFault(words, file, loaded); !fault.empty()) {
      std::cerr << "zfncall: batch: " << source << " line " << number << " is refused: " << fault
                << "; its OUT and ERR are not written\n"
                << std::flush;
      std::cout << number << ' ' << kExitUsage << '\n' << std::flush;
      refused = true;
      continue;
    }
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
  return refused ? kExitUsage : kExitOk;
}

}  // namespace zfncall
