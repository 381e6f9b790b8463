// zfn-cancel-probe: how soon a call stops after the host's cancel, in the
// host's own process. A probe for the developer, not a test (ctest does not
// run it): it loads a plug-in, reads the call's input tables once from CSV
// files, and calls the entry again and again, each time with another thread
// raising the calling transaction's cancel flag at one moment after the
// call's start (the cancel a host raises, the one zfncall's --timeout raises).
// For each call it writes one tab-separated line:
//
//   ENTRY  MOMENT  RETURNED  AFTER_CANCEL  STATUS  VERDICT  MESSAGE
//
// MOMENT and RETURNED are seconds from the call's start, AFTER_CANCEL from
// the cancel to the return (negative: the call ended before the cancel).
// STATUS is "ok", "canceled" (the cancel error "User canceled") or "failed".
// VERDICT:
//   stopped    the cancel error within a second of the cancel
//   late       a failure (the cancel error or another) more than a second
//              after the cancel
//   success    a success more than a quarter second after the cancel (a call
//              that had not ended, yet took no notice of the cancel)
//   ended      a success before the cancel or within a quarter second of it
//              (the call had ended: its last steps poll no more)
//   failed     another failure before the cancel or within a second of it
//              (the inputs, the parameters or the memory they need refused)
//
//   zfn-cancel-probe LIBRARY ENTRY [NAME=FILE.csv ...] [--columns FILE.csv]
//                    [--scalar NAME=VALUE ...] [--layout NAME=LAYOUT]
//                    [--at S1,S2,...] [--random K] [--seed N] [--from A] [--to B]
//                    [--full] [--repeat-full]
//
// NAME=FILE.csv gives an input table or column by its parameter name (an
// input table not given is a parameter table without rows); an input column
// is read from the file's column of its name (or the file's only column),
// else from the --columns file's; --scalar gives an input scalar (an integer
// or a text, as the catalogue types it), as zfncall takes them; output tables
// take the layouts the catalogue derives, or the one --layout gives ("COL
// TYPE, ..."). --at names the moments; --random K draws K moments uniformly
// from [A, B] (--from, default 0.1; --to, default the uncancelled call's
// length times 0.9, so --full is implied without --to). --full first runs the
// call without a cancel (one at 30 s ends a longer one) and writes its line
// with VERDICT "full".
//
// The planning wrapper's entries run with the connection and kernel
// libraries zfncall takes from the environment (ZFN_KERNEL_DIR,
// ZFN_PLANNING_OWNER, ZFN_PLANNING_GRANTS, see zfnhost/PlanningFixture.h).
// The worker count is the host's (ZFN_CORES); pin the process with taskset
// and bound it with prlimit --as, as for any heavy probe. cancel_sweep.py
// runs it over the entries of both plug-ins on large inputs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Execution/Context.h>

#include "KoltCommonObjects/InternalTable.h"
#include "zfnhost/Csv.h"
#include "zfnhost/PlanningFixture.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/TableIO.h"
#include "zfnhost/TableLayout.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kStopWithin = 1.0;  // seconds after the cancel
constexpr double kLastSteps = 0.25;  // a success this soon after the cancel had ended
// The uncancelled call of --full is cancelled after this long: the moments
// of a longer call are drawn from its first seconds.
constexpr double kFullAtMost = 30.0;
const char* const kCancelText = "User canceled";
const char* const kNoParameters = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n";

// The cancel flag of the calling thread's transaction, raised by another
// thread `after` seconds from the start unless the call has returned.
class Canceller {
public:
  explicit Canceller(double after)
      : m_transaction(Execution::Context::createSelf().ensureTransaction()), m_start(Clock::now()) {
    m_transaction.set_cancel_flag(false);
    if (after > 0)
      m_thread = std::thread([this, after] {
        const auto until = m_start + std::chrono::duration<double>(after);
        while (!m_done.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (m_done.load()) return;
        m_cancelledAt = Clock::now();
        m_transaction.set_cancel_flag(true);
        m_cancelled.store(true);
      });
  }
  ~Canceller() { finish(); }
  Canceller(const Canceller&) = delete;
  Canceller& operator=(const Canceller&) = delete;

  // The call has returned: its seconds from the start, and from the cancel
  // (negative without one).
  std::pair<double, double> finish() {
    if (!m_finished) {
      const auto end = Clock::now();
      m_done.store(true);
      if (m_thread.joinable()) m_thread.join();
      m_transaction.set_cancel_flag(false);
      m_returned = std::chrono::duration<double>(end - m_start).count();
      m_afterCancel = m_cancelled.load() ? std::chrono::duration<double>(end - m_cancelledAt).count() : -1.0;
      m_finished = true;
    }
    return {m_returned, m_afterCancel};
  }

private:
  norq::Transaction& m_transaction;
  Clock::time_point m_start, m_cancelledAt;
  std::atomic<bool> m_done{false}, m_cancelled{false};
  std::thread m_thread;
  bool m_finished = false;
  double m_returned = 0, m_afterCancel = -1.0;
};

struct Options {
  std::string library, entry;
  std::map<std::string, std::string> files, layouts, scalars;
  std::string columnsFile;
  std::vector<double> moments;
  int random = 0;
  unsigned seed = 1;
  double from = 0.1, to = 0;
  bool full = false;
};

std::vector<double> numberList(const std::string& text) {
  std::vector<double> out;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ','))
    if (!item.empty()) out.push_back(std::stod(item));
  return out;
}

Options readOptions(int argc, char** argv) {
  if (argc < 3) throw std::runtime_error("usage: zfn-cancel-probe LIBRARY ENTRY [NAME=FILE.csv ...] [options]");
  Options o;
  o.library = argv[1];
  o.entry = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--at") {
      o.moments = numberList(value());
    } else if (a == "--random") {
      o.random = std::stoi(value());
    } else if (a == "--seed") {
      o.seed = static_cast<unsigned>(std::stoul(value()));
    } else if (a == "--from") {
      o.from = std::stod(value());
    } else if (a == "--to") {
      o.to = std::stod(value());
    } else if (a == "--full") {
      o.full = true;
    } else if (a == "--columns") {
      o.columnsFile = value();
    } else if (a == "--scalar") {
      const std::string v = value();
      const auto eq = v.find('=');
      if (eq == std::string::npos) throw std::runtime_error("--scalar takes NAME=VALUE");
      o.scalars[v.substr(0, eq)] = v.substr(eq + 1);
    } else if (a == "--layout") {
      const std::string v = value();
      const auto eq = v.find('=');
      if (eq == std::string::npos) throw std::runtime_error("--layout takes NAME=LAYOUT");
      o.layouts[v.substr(0, eq)] = v.substr(eq + 1);
    } else if (a.find('=') != std::string::npos && a.rfind("--", 0) != 0) {
      o.files[a.substr(0, a.find('='))] = a.substr(a.find('=') + 1);
    } else {
      throw std::runtime_error("unknown argument " + a);
    }
  }
  if (o.random > 0 && o.to <= 0) o.full = true;
  return o;
}

// The call's input tables and columns, read once; each call hands them on
// with a reference of its own.
struct Inputs {
  std::map<std::string, KoltCommonObjects::InternalTable*> tables;
  std::map<std::string, KoltCommonObjects::ColumnBase*> columns;
  std::map<std::string, zfnhost::Layout> layouts;
  Inputs() = default;
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;
  ~Inputs() {
    for (auto& [name, t] : tables) t->release();
    for (auto& [name, c] : columns) zfnhost::releaseColumn(c);
  }
};

// A parameter's name without the schema part ("ZFN/RATE" is "RATE").
std::string shortName(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Input column `p` from the file its name gives, else from the --columns
// file: the column of its name, or the only column of a file of its own.
KoltCommonObjects::ColumnBase* readColumn(const Options& o, const zfnhost::Parameter& p) {
  auto f = o.files.find(p.name);
  if (f == o.files.end()) f = o.files.find(shortName(p.name));
  const bool own = f != o.files.end();
  if (!own && o.columnsFile.empty()) throw std::runtime_error("no file for input column " + p.name);
  const auto text = zfnhost::CsvText::open(own ? f->second : o.columnsFile);
  const std::vector<std::string> header = zfnhost::csvHeader(*text);
  size_t at = header.size();
  for (size_t c = 0; c < header.size() && at == header.size(); ++c) {
    const std::string name = zfnhost::splitTypedHeader(header[c]).first;
    if (name == shortName(p.name) || name == p.name) at = c;
  }
  if (at == header.size() && own && header.size() == 1) at = 0;
  if (at == header.size()) throw std::runtime_error(text->source() + ": no column " + shortName(p.name));
  std::vector<zfnhost::CsvColumnPlan> plans(header.size());
  for (auto& plan : plans) plan.mode = zfnhost::CsvColumnPlan::Mode::Skip;
  plans[at] = {zfnhost::CsvColumnPlan::Mode::Fixed,
               shortName(p.name),
               zfnhost::explicitColumnType(p.valueType, p.sqlType, p.size),
               {}};
  return zfnhost::readCsvColumns(*text, plans)[at];
}

std::string oneLine(const std::string& text) {
  std::string s = text.substr(0, 200);
  for (char& c : s)
    if (c == '\n' || c == '\t') c = ' ';
  return s;
}

void probeLine(const Options& o, double moment, const zfnhost::CallOutcome& r, double returned, double afterCancel,
               bool full) {
  const bool cancelled = !r.ok() && r.message.find(kCancelText) != std::string::npos;
  const char* status = r.ok() ? "ok" : cancelled ? "canceled" : "failed";
  const char* verdict = "full";
  if (!full) {
    if (afterCancel < 0)
      verdict = r.ok() ? "ended" : "failed";
    else if (r.ok())
      verdict = afterCancel > kLastSteps ? "success" : "ended";
    else if (afterCancel > kStopWithin)
      verdict = "late";
    else
      verdict = cancelled ? "stopped" : "failed";
  }
  std::printf("%s\t%.3f\t%.3f\t%.3f\t%s\t%s\t%s\n", o.entry.c_str(), moment, returned, afterCancel, status, verdict,
              r.ok() ? "" : oneLine(r.message).c_str());
  std::fflush(stdout);
}

int run(const Options& o) {
  // the planning wrapper's connection and kernels, as zfncall sets them (ZFN_KERNEL_DIR, ...)
  zfnhost::test::setupPlanningFromEnvironment();
  const std::unique_ptr<zfnhost::Plugin> plugin = zfnhost::Plugin::load(o.library);
  const zfnhost::CatalogueEntry* e = plugin->find(o.entry);
  if (e == nullptr) throw std::runtime_error("no entry " + o.entry + " in " + o.library);
  Inputs in;
  for (const auto& p : e->parameters) {
    if (p.column && p.input) in.columns[p.name] = readColumn(o, p);
    if (p.scalar() && p.input && !o.scalars.count(shortName(p.name)) && !o.scalars.count(p.name))
      throw std::runtime_error(o.entry + " needs --scalar " + p.name + "=VALUE");
    if (!p.table || !p.input) continue;
    // an input not named: a parameter table without rows (every parameter at its default)
    const auto f = o.files.find(p.name);
    const auto text =
        f != o.files.end() ? zfnhost::CsvText::open(f->second) : zfnhost::CsvText::fromString(kNoParameters, p.name);
    zfnhost::Layout actual;
    in.tables[p.name] = zfnhost::readCsvTable(p.name, *text, &p, nullptr, &actual);
    in.layouts[p.name] = actual;
  }
  const auto callOnce = [&](double moment, bool full) {
    zfnhost::CallArgs args;
    for (std::size_t i = 0; i < e->parameters.size(); ++i) {
      const auto& p = e->parameters[i];
      if (p.column) {
        if (!p.input) throw std::runtime_error(o.entry + ": output column parameters are not supported");
        KoltCommonObjects::ColumnBase* c = in.columns.at(p.name);
        c->addReference();
        args.addColumn(c);
      } else if (p.scalar()) {
        if (!p.input) {
          args.addIntOut();
          continue;
        }
        const auto v = o.scalars.count(p.name) ? o.scalars.at(p.name) : o.scalars.at(shortName(p.name));
        if (p.sqlType == ZFN_SQL_INT)
          args.addInt(static_cast<int32_t>(std::stol(v)));
        else
          args.addText(v);
      } else if (p.input) {
        KoltCommonObjects::InternalTable* t = in.tables.at(p.name);
        t->addReference();
        args.addTable(t);
      } else {
        const auto d = o.layouts.find(p.name);
        args.addTable(zfnhost::createTable(p.name, d != o.layouts.end()
                                                       ? zfnhost::parseLayoutText(d->second)
                                                       : zfnhost::deriveOutputLayout(*e, i, in.layouts)));
      }
    }
    Canceller cancel(moment);
    const zfnhost::CallOutcome r = plugin->call(o.entry, args);
    const auto [returned, afterCancel] = cancel.finish();
    probeLine(o, moment, r, returned, afterCancel, full);
    return returned;
  };
  std::vector<double> moments = o.moments;
  double to = o.to;
  if (o.full) {
    const double length = callOnce(kFullAtMost, true);
    if (to <= 0) to = 0.9 * length;
  }
  if (o.random > 0) {
    std::mt19937 draw(o.seed);
    std::uniform_real_distribution<double> between(o.from, std::max(o.from, to));
    for (int k = 0; k < o.random; ++k) moments.push_back(between(draw));
  }
  for (const double m : moments) callOnce(m, false);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(readOptions(argc, argv));
  } catch (const std::exception& x) {
    std::cerr << "zfn-cancel-probe: " << x.what() << "\n";
    return 2;
  }
}
