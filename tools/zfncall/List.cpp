// zfncall list (with --built: which entries answer) and zfncall topics.
//
// Whether an entry is built is asked of the entry itself: each is called once
// with empty inputs (tables without columns, empty columns, zero scalars) in
// a child process, so that a crash or a hang of one entry cannot take the
// listing down. An entry that raises "<NAME> is not available in this build"
// is not built; every other answer, an error about the empty tables included,
// counts as built.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>

#include "Commands.h"
#include "Common.h"
#include "KoltCommonObjects/ColumnBase.h"
#include "zfnhost/Observe.h"
#include "zfnhost/TableIO.h"

namespace zfncall {

using namespace zfnhost;

namespace {

// The values are the bytes that travel over the pipe. A child sends only B or N; C and T are set
// by the parent, from a missing byte, a fatal signal or a passed deadline.
enum class Probe : char { Built = 'B', NotAvailable = 'N', Crashed = 'C', NoAnswer = 'T' };

// Counted per child from its own fork, so eight hanging entries started together cost about 10 s,
// not 80.
constexpr int kProbeSeconds = 10;
constexpr size_t kProbesAtOnce = 8;

const char* probeText(Probe p) {
  switch (p) {
    case Probe::Built:
      return "built";
    case Probe::NotAvailable:
      return "not available";
    case Probe::Crashed:
      return "crashed";
    case Probe::NoAnswer:
      return "no answer";
  }
  return "";
}

// In the child: calls the entry with empty inputs and reports on `fd`.
[[noreturn]] void probeChild(const Plugin& plugin, const CatalogueEntry& e, int fd) {
  // Stays Built unless the message below matches, so an exception that escapes the call also
  // counts as an answer.
  Probe result = Probe::Built;
  try {
    CallArgs args;
    for (const auto& p : e.parameters) {
      if (p.table) {
        args.addTable(createTable(p.name, {}));
      } else if (p.column) {
        // Double is the fallback: a parameter whose declared type explicitColumnType rejects with
        // LayoutError still gets an empty column, and the probe goes on.
        ColumnType t{kCodeDouble, 0, 0};
        try {
          t = explicitColumnType(p.valueType, p.sqlType, p.size);
        } catch (const LayoutError&) {
        }
        args.addColumn(KoltCommonObjects::ColumnBase::create(shortName(p.name),
                                                             KoltTypes::TypeDefinition(t.code, t.scale, t.length)));
      } else if (p.sqlType == ZFN_SQL_INT) {
        args.addInt(0);
      } else {
        args.addText("");
      }
    }
    CallOutcome r = plugin.call(e.name, args);
    if (!r.ok() && r.message.find("is not available in this build") != std::string::npos) result = Probe::NotAvailable;
  } catch (...) {
  }
  char c = static_cast<char>(result);
  // One byte is the whole protocol. If the entry kills the process before this point, the parent
  // reads end of file instead.
  ssize_t w = ::write(fd, &c, 1);
  (void)w;
  // Skips exit handlers, static destructors and stdio flushing, which belong to the parent whose
  // memory this child copied.
  _exit(0);
}

// Seconds as a double from a clock that setting the system time does not move, so deadlines hold;
// 5 s and 250000000 ns give 5.25.
double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Probes every entry, kProbesAtOnce children at a time.
std::vector<Probe> probeAll(const Plugin& plugin) {
  // The loop alternates between topping up the children and collecting answers. Results are stored
  // by catalogue index, so the order in which children finish does not matter.
  const auto& cat = plugin.catalogue();
  std::vector<Probe> results(cat.size(), Probe::NoAnswer);
  struct Running {
    size_t index;
    pid_t pid;
    int fd;
    double start;
    bool answered = false;
  };
  std::vector<Running> running;
  size_t next = 0;
  // Text still buffered at the fork would be copied into each child and could be printed again
  // when the child reopens its streams.
  std::cout.flush();
  std::cerr.flush();
  while (next < cat.size() || !running.empty()) {
    while (next < cat.size() && running.size() < kProbesAtOnce) {
      int fds[2];
      if (::pipe(fds) != 0) throw UsageError("cannot probe the entries: no pipe");
      pid_t pid = ::fork();
      if (pid < 0) throw UsageError("cannot probe the entries: no child process");
      if (pid == 0) {
        ::close(fds[0]);
        // The entry's own output is not part of the listing.
        FILE* null = std::freopen("/dev/null", "w", stdout);
        null = std::freopen("/dev/null", "w", stderr);
        (void)null;
        // Does not return, so a child never reaches the parent's bookkeeping below.
        probeChild(plugin, cat[next], fds[1]);
      }
      ::close(fds[1]);
      // With the parent's write end closed, the child's exit shows as a hang-up on fds[0]. Later
      // children cannot inherit that write end and keep the pipe open.
      running.push_back({next, pid, fds[0], now()});
      ++next;
    }
    std::vector<pollfd> polls;
    // Built in the order of `running`, so that polls[i] and running[i] mean the same child. The
    // 100 ms limit on the poll lets the deadlines be checked even when no child answers.
    for (const auto& r : running) polls.push_back({r.fd, POLLIN, 0});
    ::poll(polls.data(), polls.size(), 100);
    for (size_t i = 0; i < running.size();) {
      Running& r = running[i];
      bool done = false;
      if (polls[i].revents & (POLLIN | POLLHUP)) {
        char c = 0;
        ssize_t n = ::read(r.fd, &c, 1);
        // Reading 0 bytes means the pipe closed without an answer: the child ended inside the
        // entry.
        results[r.index] = n == 1 ? static_cast<Probe>(c) : Probe::Crashed;
        done = true;
      } else if (now() - r.start > kProbeSeconds) {
        ::kill(r.pid, SIGKILL);
        results[r.index] = Probe::NoAnswer;
        done = true;
      }
      if (!done) {
        ++i;
        continue;
      }
      ::close(r.fd);
      int status = 0;
      ::waitpid(r.pid, &status, 0);
      // NoAnswer is left alone because the parent's own SIGKILL also makes WIFSIGNALED true;
      // without the test each timeout would be listed as a crash.
      if (results[r.index] != Probe::NoAnswer && WIFSIGNALED(status)) results[r.index] = Probe::Crashed;
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      // Both vectors lose the same position and `i` stays: after erasing 2, the former element 3
      // is at 2 and is looked at next. `r` must not be used after the erase.
      polls.erase(polls.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return results;
}

}  // namespace

int cmdList(const std::string& lib, bool built) {
  auto plugin = loadPlugin(lib);
  const auto& cat = plugin->catalogue();
  std::vector<Probe> probes;
  // Stays empty without `built`, so probes[k] may be read only under that flag.
  if (built) probes = probeAll(*plugin);
  // Starts at the length of the heading NAME, so the column fits its title even when the catalogue
  // is empty or its names are shorter.
  size_t width = 4;
  for (const auto& e : cat) width = std::max(width, e.name.size());
  std::ostream& out = std::cout;
  std::ostringstream line;
  auto endLine = [&] {
    std::string s = line.str();
    // Cuts the padding of the last column. For a line of blanks only, find_last_not_of gives npos,
    // and npos + 1 is 0, so the whole line is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    out << s << "\n";
    line.str("");
  };
  // setw holds for one item only and is repeated for each. The widths here must match those of the
  // rows below; a longest name of 10 gives a column of 12.
  line << std::left << std::setw(6) << "INDEX" << std::setw(static_cast<int>(width) + 2) << "NAME" << std::setw(4)
       << "IN" << std::setw(5) << "OUT";
  if (built) line << std::setw(15) << "BUILT";
  endLine();
  size_t counts[4] = {0, 0, 0, 0};
  for (size_t k = 0; k < cat.size(); ++k) {
    const auto& e = cat[k];
    line << std::left << std::setw(6) << e.index << std::setw(static_cast<int>(width) + 2) << e.name << std::setw(4)
         << e.inputTableCount() << std::setw(5) << e.outputTableCount();
    if (built) {
      line << std::setw(15) << probeText(probes[k]);
      // The positions are those the summary reads: 0 built, 1 not available, 2 crashed, 3 no
      // answer.
      ++counts[probes[k] == Probe::Built          ? 0
               : probes[k] == Probe::NotAvailable ? 1
               : probes[k] == Probe::Crashed      ? 2
                                                  : 3];
    }
    // Two columns and one scalar print as "(2 columns, 1 scalar)"; an entry with neither gets no
    // parentheses.
    size_t cols = e.columnCount(), scalars = e.scalarCount();
    if (cols || scalars) {
      line << "(";
      if (cols) line << cols << (cols == 1 ? " column" : " columns");
      if (cols && scalars) line << ", ";
      if (scalars) line << scalars << (scalars == 1 ? " scalar" : " scalars");
      line << ")";
    }
    endLine();
  }
  out << cat.size() << " functions in " << lib << " (build " << plugin->buildVersion() << ")";
  if (built) {
    out << ": " << counts[0] << " built, " << counts[1] << " not available";
    if (counts[2]) out << ", " << counts[2] << " crashed on empty inputs";
    if (counts[3]) out << ", " << counts[3] << " without an answer in " << kProbeSeconds << " s";
  }
  out << "\n";
  // Crashed or silent entries are findings of the listing and do not change the exit code.
  return kExitOk;
}

int cmdTopics(const std::string& lib) {
  std::set<std::string> before;
  // Must be taken before the library is loaded: what is registered by then cannot be the library's
  // own.
  for (const auto& t : traceTopics()) before.insert(t.name);
  auto plugin = loadPlugin(lib);
  std::vector<TraceTopicInfo> mine, host;
  // The prefix test catches host topics that first appear after the load and so are missing from
  // `before`.
  for (const auto& t : traceTopics())
    (before.count(t.name) || t.name.rfind("ZFN_HOST_", 0) == 0 ? host : mine).push_back(t);
  std::ostream& out = std::cout;
  auto show = [&](const std::vector<TraceTopicInfo>& topics) {
    for (const auto& t : topics) out << "  " << std::left << std::setw(40) << t.name << " level " << t.level << "\n";
  };
  out << "Trace topics of " << lib << " (" << mine.size() << "):\n";
  show(mine);
  if (!host.empty()) {
    out << "Trace topics of the host (" << host.size() << "):\n";
    show(host);
  }
  out << "Levels come from ZFN_TRACE=\"TOPIC:level,...\" (\"*\" for every topic); lines go to standard\n"
         "error or to the file named by ZFN_TRACE_FILE.\n";
  return kExitOk;
}

}  // namespace zfncall
