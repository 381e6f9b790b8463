// Long calls stopped by the host's cancel, in the host's own process: each
// entry runs on tables and parameters that keep it busy far longer than the
// test waits (iteration counts at 2^31 - 1, quadratic sizes), another thread
// raises the calling transaction's cancel flag after 0.2 s (later for a call
// whose long part follows a longer set-up), and the call must
// end with the library's cancel error within a second of it (the entries
// without exceptions write that error into their message table instead).
// Then sizes that cannot be held: refused with the memory error naming the
// size, quickly and before the memory is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Execution/Context.h>
#include <Execution/JobExecutor.h>
#include <KoltUtils/Parallel.h>
#include <qtk/allocator.h>

#include "../support/CancelTimer.h"
#include "../support/SettledResident.h"
#include "KoltCommonObjects/InternalTable.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/TableIO.h"
#include "zfnhost/TableLayout.h"
#include "zfnhost/TestHooks.h"

namespace long_call_stop_test {

namespace {

constexpr int kIntMax = 2147483647;

zfnhost::Plugin& plugin() {
  static std::unique_ptr<zfnhost::Plugin> p = zfnhost::Plugin::load(ZFNKIB_LIBRARY_PATH);
  return *p;
}

// A parameter table's CSV text from NAME=VALUE rows: an integer, a double
// (with a point or an exponent) or a text.
std::string params(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string s = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n";
  for (const auto& [name, value] : rows) {
    const bool number = !value.empty() && value.find_first_not_of("-0123456789.e") == std::string::npos;
    const bool integer = number && value.find_first_of(".e") == std::string::npos;
    const std::string text = value.find(',') != std::string::npos ? "\"" + value + "\"" : value;
    s += name + (integer ? "," + value + ",," : number ? ",," + value + "," : ",,," + text) + "\n";
  }
  return s;
}

// n rows of d numeric columns around five centres, an integer ID first.
std::string blobs(int n, int d, const std::string& id = "ID") {
  std::ostringstream s;
  s << id << ":INTEGER";
  for (int j = 0; j < d; ++j) s << ",X" << j << ":DOUBLE";
  s << "\n";
  for (int i = 0; i < n; ++i) {
    s << i;
    for (int j = 0; j < d; ++j) s << "," << (i % 5) * 3 + std::sin(i * 0.7 + j * 1.3) + std::cos(i * 0.11 * (j + 1));
    s << "\n";
  }
  return s.str();
}

// A seasonal series of n points (period 12) with a trend and a wiggle.
std::string series(int n, const std::string& header = "ID:INTEGER,Y:DOUBLE") {
  std::ostringstream s;
  s << header << "\n";
  for (int i = 0; i < n; ++i)
    s << i + 1 << "," << 10 + 3 * std::sin(i * 0.5235987755982988) + std::sin(i * 1.7) + 0.01 * i << "\n";
  return s.str();
}

// n rows of an ID and p columns X0.. of whole numbers from 0 to 127 (a linear
// congruential sequence from `seed`).
std::string randomColumns(std::uint64_t n, std::uint64_t p, std::uint32_t seed) {
  std::string wide = "ID:INTEGER";
  for (std::uint64_t j = 0; j < p; ++j) wide += ",X" + std::to_string(j) + ":DOUBLE";
  wide += "\n";
  std::uint32_t state = seed;
  for (std::uint64_t i = 0; i < n; ++i) {
    wide += std::to_string(i);
    for (std::uint64_t j = 0; j < p; ++j) {
      state = state * 1664525u + 1013904223u;
      wide += "," + std::to_string(state >> 25);
    }
    wide += "\n";
  }
  return wide;
}

// n rows of two continuous features and a class of two labels, an ID first.
std::string forestRows(int n) {
  std::string s = "ID:INTEGER,X:DOUBLE,Y:DOUBLE,C:VARCHAR\n";
  for (int i = 0; i < n; ++i)
    s += std::to_string(i) + "," + std::to_string(std::sin(i * 0.37)) + "," + std::to_string(std::cos(i * 0.91)) + "," +
         (i % 3 == 0 ? "a" : "b") + "\n";
  return s;
}

// n rows of two continuous features around three classes, an ID first.
std::string forestClasses(int n) {
  std::string s = "ID:INTEGER,X:DOUBLE,Y:DOUBLE,C:VARCHAR\n";
  for (int i = 0; i < n; ++i) {
    const int c = i % 3;
    s += std::to_string(i) + "," + std::to_string(c + 0.6 * std::sin(i * 0.37)) + "," +
         std::to_string(c + 0.6 * std::cos(i * 0.91)) + "," + std::string(1, "abc"[c]) + "\n";
  }
  return s;
}

struct Outcome {
  zfnhost::CallOutcome result;
  std::string rows;    // the output table asked for: the message table of an entry without exceptions, a model
  double seconds = 0;  // from the start of the call, or from its cancel (callEntryCancelledAt)
};

// The input tables of a call read from their CSV texts (by parameter name),
// one cell each, with the layouts they were read with: read once for calls
// that take the same inputs again (an entry reads its input tables and
// leaves them as they were).
struct ParsedInputs {
  zfnhost::CallArgs args;
  std::map<std::string, size_t> cells;
  std::map<std::string, zfnhost::Layout> layouts;
};

std::unique_ptr<ParsedInputs> parseInputs(const zfnhost::CatalogueEntry& e,
                                          const std::map<std::string, std::string>& inputs) {
  auto parsed = std::make_unique<ParsedInputs>();
  for (const auto& p : e.parameters) {
    if (!p.table || !p.input) continue;
    auto text = zfnhost::CsvText::fromString(inputs.at(p.name), p.name);
    zfnhost::Layout actual;
    parsed->cells[p.name] = parsed->args.addTable(zfnhost::readCsvTable(p.name, *text, &p, nullptr, &actual));
    parsed->layouts[p.name] = actual;
  }
  return parsed;
}

// Calls the entry in this process on the CSV inputs (by parameter name),
// output tables laid out as the catalogue derives them, under the cancel
// that `startCancel()` starts (an object whose stop() ends it when the call
// has returned and gives the outcome's seconds). The rows of the output
// `keptTable` (when named) come back with the outcome. With `parsed` the
// input tables are those read from the same inputs before.
template <class StartCancel, class Finish>
Outcome callEntryUnder(const std::string& entry, const std::map<std::string, std::string>& inputs,
                       StartCancel&& startCancel, Finish&& finish, const std::string& keptTable,
                       const std::map<std::string, std::string>& declared, const ParsedInputs* parsed = nullptr) {
  const zfnhost::CatalogueEntry* e = plugin().find(entry);
  EXPECT_NE(e, nullptr) << entry;
  Outcome out;
  if (e == nullptr) return out;
  std::unique_ptr<ParsedInputs> own;
  if (parsed == nullptr) {
    own = parseInputs(*e, inputs);
    parsed = own.get();
  }
  std::map<std::string, size_t> cells;
  zfnhost::CallArgs ordered;
  for (size_t i = 0; i < e->parameters.size(); ++i) {
    const auto& p = e->parameters[i];
    if (p.table && p.input) {
      KoltCommonObjects::InternalTable* t = parsed->args.table(parsed->cells.at(p.name));
      t->addReference();
      cells[p.name] = ordered.addTable(t);
    } else {
      const auto d = declared.find(p.name);
      cells[p.name] = ordered.addTable(
          zfnhost::createTable(p.name, d != declared.end() ? zfnhost::parseLayoutText(d->second)
                                                           : zfnhost::deriveOutputLayout(*e, i, parsed->layouts)));
    }
  }
  const auto cancel = startCancel();
  out.result = plugin().call(entry, ordered);
  finish(*cancel, out);
  if (!keptTable.empty()) {
    std::ostringstream rows;
    zfnhost::writeTableCsv(rows, ordered.table(cells.at(keptTable)));
    out.rows = rows.str();
  }
  return out;
}

// The same with cancelAfter > 0: another thread raises the cancel flag of
// this thread's transaction then; the seconds are those from the start.
Outcome callEntry(const std::string& entry, const std::map<std::string, std::string>& inputs, double cancelAfter,
                  const std::string& keptTable = "", const std::map<std::string, std::string>& declared = {},
                  const ParsedInputs* parsed = nullptr) {
  return callEntryUnder(
      entry, inputs, [&] { return std::make_unique<zfntest::CancelTimer>(cancelAfter); },
      [](zfntest::CancelTimer& cancel, Outcome& out) { out.seconds = cancel.stop(); }, keptTable, declared, parsed);
}

struct LimitedOutcome {
  Outcome call;
  std::uint64_t residentAtStart = 0;  // the process's resident set once the call's tables were made
  std::uint64_t residentAfter = 0;    // and once the call had returned
};

// The same under a host memory limit set once the call's tables are made,
// to `limit(the process's resident set then)`, and the limit before it again
// once the call has returned: what the tables, the library's load and
// earlier calls left resident (the allocators keep it for reuse, the address
// sanitizer's quarantine holds what was freed) is not part of the call's
// room. With cancelAfter > 0 the call is cancelled then (a call that takes
// what it should have refused may otherwise run for minutes).
LimitedOutcome callEntryLimited(const std::string& entry, const std::map<std::string, std::string>& inputs,
                                const std::function<std::uint64_t(std::uint64_t)>& limit, double cancelAfter = 0) {
  qtk::allocator& host = qtk::allocator::global_allocator();
  const std::uint64_t before = host.limit();
  LimitedOutcome out;
  out.call = callEntryUnder(
      entry, inputs,
      [&] {
        out.residentAtStart = zfntest::settledResidentBytes();
        host.set_limit(limit(out.residentAtStart));
        return std::make_unique<zfntest::CancelTimer>(cancelAfter);
      },
      [&](zfntest::CancelTimer& cancel, Outcome& o) {
        o.seconds = cancel.stop();
        host.set_limit(before);
        out.residentAfter = qtk::process_resident_bytes();
      },
      "", {});
  return out;
}

// The MiB that a memory refusal says the call needs ("... needs about N MiB,
// ..."); -1 without them.
long long neededMiB(const std::string& message) {
  const std::string needs = " needs about ";
  const std::size_t at = message.find(needs);
  return at == std::string::npos ? -1 : std::strtoll(message.c_str() + at + needs.size(), nullptr, 10);
}

struct EventOutcome {
  Outcome call;              // its seconds: from the cancel to the call's end (negative: ended before the cancel)
  double eventToEnd = -1.0;  // from the event to the call's end (negative: no event)
};

// The same with the cancel raised once `event()` holds and then `delay`
// seconds later (zfntest::CancelOnEvent; never with a delay of infinity).
EventOutcome callEntryCancelledAt(const std::string& entry, const std::map<std::string, std::string>& inputs,
                                  const std::function<bool()>& event, double delay = 0) {
  EventOutcome out;
  out.call = callEntryUnder(
      entry, inputs, [&] { return std::make_unique<zfntest::CancelOnEvent>(event, delay); },
      [&](zfntest::CancelOnEvent& cancel, Outcome& o) {
        o.seconds = cancel.stop();
        out.eventToEnd = cancel.sinceEvent();
      },
      "", {});
  return out;
}

// Events of a call, for CancelOnEvent: a job of the method has been handed
// to a job context (the host's job list on), a node of the name holds at
// least `bytes` (its allocator report on).
bool jobStarted(const std::string& method) {
  for (const zfnhost::test::JobRecord& job : zfnhost::test::jobLog())
    if (job.method == method) return true;
  return false;
}
bool nodeHolds(const std::string& name, std::uint64_t bytes) {
  for (const zfnhost::test::AllocatorRecord& node : zfnhost::test::allocatorReport())
    if (node.name == name && !node.destroyed && node.endBytes >= bytes) return true;
  return false;
}
// A live node of the name that has held at least `peak` bytes and now holds
// at least `drop` fewer: a step that held a block has ended.
bool nodeGaveBack(const std::string& name, std::uint64_t peak, std::uint64_t drop) {
  for (const zfnhost::test::AllocatorRecord& node : zfnhost::test::allocatorReport())
    if (node.name == name && !node.destroyed && node.peakBytes >= peak && node.endBytes + drop <= node.peakBytes)
      return true;
  return false;
}

const std::string kCancelError = "[73001065]";

// Subjects of two arms over 5,000 times, as a Kaplan-Meier estimate reads
// them.
std::string survivalRows(int rows) {
  std::string t = "TIME:INTEGER,STATUS:INTEGER,COUNT:INTEGER,ARM:INTEGER\n";
  for (int i = 0; i < rows; ++i)
    t += std::to_string(1 + i * 7919LL % 5000) + "," + std::to_string(i % 3 == 0 ? 0 : 1) + "," +
         std::to_string(1 + i % 4) + "," + std::to_string(1 + i % 2) + "\n";
  return t;
}

// An AR(1) model as ARIMATRAIN writes it, with its working series.
const std::string kArimaModel =
    "C1:VARCHAR,C2:VARCHAR\np,1\nAR,0.7714889368592102\nd,0\nq,0\nMA,\nmu,10.238541191338774\n"
    "sigma^2,1.9908485242964273\ndy(n-p:n-1)_aux,\ndy_aux,0\n"
    "dy_0,10;12.439941;12.288872;12.09667;13.262006;12.643904;9.783485;8.399513;8.668754;7.55415\n"
    "x(n-d:n-1)_aux,\ny(n-d:n-1)_aux,\nepsilon(n-q:n-1)_aux,\n";

// Calls the entry once per moment with the cancel at that moment: every
// call outlasts the first moment, and each ends with the cancel error within
// a second of its cancel (an optimised build may end a call with its outcome,
// its result or the error its data give, before a later moment: the cancel
// then comes after it, or among the last steps of a call near its end, which
// poll no more and may return its whole result a moment after the cancel).
void expectTheCancelEndsItAt(const std::string& entry, const std::map<std::string, std::string>& inputs,
                             const std::vector<double>& moments) {
  using zfntest::kStopWithin;
  constexpr double kLastSteps = 0.25;  // seconds
  const zfnhost::CatalogueEntry* e = plugin().find(entry);
  ASSERT_NE(e, nullptr) << entry;
  // every moment's call reads the same tables
  const std::unique_ptr<ParsedInputs> parsed = parseInputs(*e, inputs);
  for (const double moment : moments) {
    const Outcome o = callEntry(entry, inputs, moment, "", {}, parsed.get());
    const bool cancelled = o.result.message.find(kCancelError) != std::string::npos;
    if (moment > *moments.begin() && !cancelled && o.seconds < moment + kLastSteps) continue;
    EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Failed) << entry << " at " << moment << " s";
    EXPECT_NE(o.result.message.find(kCancelError + ":User canceled"), std::string::npos)
        << entry << " at " << moment << " s: " << o.result.message;
    EXPECT_GE(o.seconds, moment) << entry << " ended before the cancel at " << moment << " s";
    EXPECT_LT(o.seconds, moment + kStopWithin) << entry << " did not stop within " << kStopWithin
                                               << " s of the cancel at " << moment << " s (" << o.seconds << " s)";
  }
}

}  // namespace

TEST(LongCallStop, EveryLongCallEndsWithinASecondOfTheCancel) {
  const std::string M = std::to_string(kIntMax);
  std::string ratings = "ID:INTEGER,USER:INTEGER,ITEM:INTEGER,RATING:DOUBLE\n", users = "USER:INTEGER,AGE:DOUBLE\n",
              items = "ITEM:INTEGER,PRICE:DOUBLE\n";
  for (int i = 0; i < 20000; ++i)
    ratings += std::to_string(i) + "," + std::to_string(i % 500) + "," + std::to_string((i * 7) % 300) + "," +
               std::to_string((i * 13) % 5 + 1) + "\n";
  for (int u = 0; u < 500; ++u) users += std::to_string(u) + "," + std::to_string(u % 7) + "\n";
  for (int v = 0; v < 300; ++v) items += std::to_string(v) + "," + std::to_string(v % 5) + "\n";
  std::string visits = "ID:INTEGER,DAY:VARCHAR,DEVICE:VARCHAR,PAGES:INTEGER,BOUGHT:VARCHAR\n";
  for (int i = 0; i < 5000; ++i)
    visits += std::to_string(i) + ",d" + std::to_string(i % 7) + ",v" + std::to_string(i % 13) + "," +
              std::to_string(i % 9) + "," + ((i * 31) % 3 != 0 ? "yes" : "no") + "\n";
  const char* words[] = {"Mr", "Smith", "lives", "in", "Oslo", "Ann", "works", "at", "Acme", "Bergen"};
  std::string sentences = "DOC_ID:INTEGER,WORD_POSITION:INTEGER,WORD:VARCHAR,LABEL:VARCHAR\n";
  for (int d = 0; d < 1000; ++d)
    for (int p = 0; p < 8; ++p)
      sentences += std::to_string(d) + "," + std::to_string(p) + "," + words[(d * 3 + p) % 10] +
                   std::to_string(d % 50) + "," + ((d + p) % 4 == 0 ? "PER" : "O") + "\n";
  std::string labelledSentences = "DOC_ID:INTEGER,WORD_POSITION:INTEGER,WORD:VARCHAR,LABEL:VARCHAR\n";
  for (int d = 0; d < 1000; ++d)
    for (int p = 0; p < 8; ++p)
      labelledSentences += std::to_string(d) + "," + std::to_string(p) + "," + words[(d * 3 + p) % 10] +
                           std::to_string(d % 50) + ",L" + std::to_string((d * 7 + p * 3) % 20) + "\n";
  std::string longDocument = "DOC_ID:INTEGER,WORD_POSITION:INTEGER,WORD:VARCHAR,LABEL:VARCHAR\n";
  for (int p = 0; p < 3000; ++p)
    longDocument += "0," + std::to_string(p) + "," + words[p % 10] + std::to_string(p % 50) + "," +
                    (p % 4 == 0 ? "PER" : "O") + "\n";
  std::string wide = "ID:INTEGER";
  for (int j = 0; j < 20000; ++j) wide += ",C" + std::to_string(j) + ":DOUBLE";
  wide += "\n";
  for (int i = 0; i < 20; ++i) {
    wide += std::to_string(i);
    for (int j = 0; j < 20000; ++j) wide += "," + std::to_string((i * j) % 7);
    wide += "\n";
  }
  // 2400 nodes, two edges each: Katz scores invert a dense 2400 x 2400 matrix
  // (seconds in an optimised build too)
  std::string graph = "A:INTEGER,B:INTEGER\n";
  for (int i = 0; i < 2400; ++i)
    for (const int j : {(i * 7 + 1) % 2400, (i * 13 + 5) % 2400})
      if (j != i) graph += std::to_string(i) + "," + std::to_string(j) + "\n";
  std::string frmRatings = "ID:INTEGER,USER:INTEGER,ITEM:INTEGER,R:INTEGER\n", frmUsers = "USER:INTEGER,AGE:INTEGER\n",
              frmItems = "ITEM:INTEGER,PRICE:INTEGER\n";
  for (int i = 0; i < 16; ++i)
    frmRatings += std::to_string(i + 1) + "," + std::to_string(i % 8 + 1) + "," + std::to_string(10 + (i * 5) % 6) +
                  "," + std::to_string(i % 5 + 1) + "\n";
  for (int u = 1; u <= 8; ++u) frmUsers += std::to_string(u) + "," + std::to_string(u % 4) + "\n";
  for (int v = 10; v < 16; ++v) frmItems += std::to_string(v) + "," + std::to_string(v % 3) + "\n";
  const std::string smoothing = params(
      {{"FORECAST_MODEL_NAME", "TESM"}, {"MODELSELECTION", "1"}, {"MAX_ITERATION", M}, {"OPTIMIZER_TIME_BUDGET", M}});
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::string errorTable = {};                      // the message table of an entry without exceptions
    std::map<std::string, std::string> layouts = {};  // output layouts the catalogue does not derive
    bool mayFinish = false;                           // short enough to end before the cancel (then with success)
    double cancelAfter = 0.2;                         // later for a call whose long part comes after its set-up
  };
  const std::vector<Case> cases = {
      {"GMM_ANY",
       {{"DATA", blobs(3000, 3)},
        {"INITIALIZE_PARAMETERS", "ID:INTEGER,V:INTEGER\n1,40\n"},
        {"PARAMETERS", params({{"INIT_MODE", "2"}, {"MAX_ITERATION", M}, {"ERROR_TOL", "1e-300"}, {"SEED", "1"}})}}},
      {"AUTOARIMA_ANY",
       {{"DATA", series(3000)},
        {"PARAMETERS", params({{"SEARCH_STRATEGY", "0"}, {"MAX_ORDER", M}, {"MAX_P", M}, {"MAX_Q", M}})}}},
      {"SEASONALITYTEST_ANY", {{"DATA", series(100000)}, {"PARAMETERS", params({{"MAX_LAG", "50000"}})}}},
      {"FORECASTSMOOTHING",
       {{"DATA", series(100000)}, {"PARAMETERS", smoothing}},
       "",
       {{"OUTPUT_PARAMETERS", "NAME VARCHAR(100), VALUE VARCHAR(1000)"}}},
      {"FORECASTSMOOTHINGNOEXCEPTION",
       {{"input", series(100000)}, {"parameter", smoothing}},
       "message",
       {{"outputParameter", "NAME VARCHAR(100), VALUE VARCHAR(1000)"}}},
      // the distances of 1500 points in the plane take a few milliseconds,
      // the eigenvectors of the 1500 x 1500 matrix after them seconds
      {"MDS_ANY", {{"DATA", blobs(1500, 2)}, {"PARAMETERS", params({{"INPUT_TYPE", "0"}})}}, "", {}, false, 0.5},
      {"FRMTRAIN_ANY",
       {{"DATA", ratings},
        {"USER_INFO", users},
        {"ITEM_INFO", items},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"MAX_ITERATION", M}, {"SEED", "1"}, {"SGD_EXIT_INTERVAL", M}})}}},
      // 20,000 columns: a pass over the columns per column once took a second
      {"UNIVARSTAT", {{"DATA", wide}, {"PARAMETERS", params({})}}, "", {}, true},
      {"FFM_ANY",
       {{"DATA", visits},
        {"PARAMETERS", params({{"HAS_ID", "1"},
                               {"K_NUM", "64"},
                               {"SEED", "1"},
                               {"MAX_ITERATION", M},
                               {"CONVERGENCE_CRITERION", "1e-300"},
                               {"EARLY_STOP", "0"}})}}},
      // Newton steps on a small table that never meet a tolerance of 1e-300:
      // near the optimum the iterates alternate in their last bits (on many
      // such tables the steps instead reach a fixed point and converge)
      {"LOGISTICREGRESSION_ANY",
       {{"DATA",
         "ID:INTEGER,A:INTEGER,B:INTEGER,Y:INTEGER\n1,5,4,0\n2,1,9,0\n3,8,12,1\n4,6,4,1\n5,10,5,0\n6,6,12,1\n"
         "7,5,9,1\n8,1,8,1\n9,6,10,1\n10,8,8,0\n11,9,14,1\n12,10,11,1\n"},
        {"PARAMETERS",
         params({{"HAS_ID", "1"}, {"MAX_ITERATION", M}, {"EXIT_THRESHOLD", "1e-300"}, {"EPSILON", "1e-300"}})}}},
      {"COXPH_ANY",
       {{"DATA",
         "ID:INTEGER,TIME:INTEGER,STATUS:INTEGER,X1:INTEGER,X2:INTEGER\n1,5,1,3,0\n2,8,1,1,1\n3,12,0,2,0\n"
         "4,3,1,4,1\n5,9,1,2,1\n6,14,0,1,0\n7,6,1,3,0\n8,11,1,1,1\n9,4,0,4,0\n10,15,1,0,1\n11,7,1,2,0\n"
         "12,10,0,3,1\n"},
        {"PARAMETERS", params({{"MAX_ITERATION", M}, {"CONVERGENCE_CRITERION", "1e-300"}})}}},
      // a convergence ring of 2^31 - 1 epochs
      {"FFM_ANY",
       {{"DATA", visits},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"SEED", "1"}, {"MAX_ITERATION", M}, {"CONVERGENCE_INTERVAL", M}})}}},
      {"CRF_ANY", {{"DATA", sentences}, {"PARAMETERS", params({{"MAX_ITERATION", M}, {"EXIT_THRESHOLD", "1e-300"}})}}},
      // every token's features 30 times over and 20 labels: one pass over the
      // documents takes longer than a second, so the walks of the lists poll
      // (building the lists takes 0.3 s: the cancel comes in the training)
      {"CRF_ANY",
       {{"DATA", labelledSentences},
        {"PARAMETERS", params({{"FREQUENCES", "30"},
                               {"MAX_ITERATION", M},
                               {"EXIT_THRESHOLD", "1e-300"},
                               {"THREAD_NUMBER", "1"},
                               {"LBFGS_M", "3"}})}},
       "",
       {},
       false,
       0.6},
      // one document of 3000 tokens, each with the words of all the others
      // as its disjunctive features: 18 million strings per pass
      {"CRF_ANY", {{"DATA", longDocument}, {"PARAMETERS", params({{"DISJUNCTION_WIDTH", M}})}}},
      {"LINKPREDICTION_ANY", {{"DATA", graph}, {"PARAMETERS", params({{"METHOD", "4"}})}}},
      {"LINKPREDICTION_ANY", {{"DATA", graph}, {"PARAMETERS", params({{"METHOD", "4"}})}}, "", {}, false, 1.0},
      // four million factors on a few ratings: the initial draws and every
      // row's update take long
      {"FRMTRAIN_ANY",
       {{"DATA", frmRatings},
        {"USER_INFO", frmUsers},
        {"ITEM_INFO", frmItems},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"FACTOR_NUMBER", "4000000"}, {"MAX_ITERATION", M}})}}},
      {"SOM_ANY",
       {{"DATA", blobs(20000, 3)},
        {"PARAMETERS", params({{"MAX_ITERATION", M},
                               {"CONVERGENCE_CRITERION", "1e-300"},
                               {"HEIGHT_OF_MAP", "30"},
                               {"WIDTH_OF_MAP", "30"},
                               {"RANDOM_SEED", "1"}})}}},
  };
  using zfntest::kStopWithin;
  for (const Case& c : cases) {
    const Outcome o = callEntry(c.entry, c.inputs, c.cancelAfter, c.errorTable, c.layouts);
    // a short call may end with its result before the cancel, or after it
    // when its last poll came before it (writing the result polls no more):
    // either way it ended within the stop's second
    if (c.mayFinish && o.result.ok() && o.seconds < c.cancelAfter + zfntest::kStopWithin) continue;
    // a cancelled call fails with the cancel, also where failures of the
    // data become an error row: the cancel writes no row
    EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry;
    EXPECT_NE(o.result.message.find(kCancelError + ":User canceled"), std::string::npos)
        << c.entry << ": " << o.result.message;
    if (!c.errorTable.empty()) {
      EXPECT_EQ(o.rows.find("73001065"), std::string::npos) << c.entry << ": " << o.rows;
    }
    EXPECT_GE(o.seconds, c.cancelAfter) << c.entry << " ended before the cancel";
    EXPECT_LT(o.seconds, c.cancelAfter + kStopWithin)
        << c.entry << " did not stop within " << kStopWithin << " s of the cancel (" << o.seconds << " s)";
  }
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// With the host's memory limit 1 GiB beyond what the process holds, sizes taken from a parameter or from
// the data whose working set is larger are refused at once with the memory
// error naming the size, before the memory is taken.
TEST(LongCallStop, SizesBeyondTheHostsLimitAreRefusedBeforeTheyAreTaken) {
  const std::string M = std::to_string(kIntMax);
  std::string labels = "ID:INTEGER,A:INTEGER,P:INTEGER\n";
  for (int i = 0; i < 20000; ++i)
    labels += std::to_string(i) + "," + std::to_string(i) + "," + std::to_string((i * 7) % 20000) + "\n";
  std::string visits = "ID:INTEGER,DAY:VARCHAR,DEVICE:VARCHAR,PAGES:INTEGER,BOUGHT:VARCHAR\n";
  for (int i = 0; i < 200; ++i)
    visits += std::to_string(i) + ",d" + std::to_string(i % 7) + ",v" + std::to_string(i % 13) + "," +
              std::to_string(i % 9) + "," + ((i * 31) % 3 != 0 ? "yes" : "no") + "\n";
  std::string sentences = "DOC_ID:INTEGER,WORD_POSITION:INTEGER,WORD:VARCHAR,LABEL:VARCHAR\n";
  for (int d = 0; d < 20; ++d)
    for (int p = 0; p < 5; ++p)
      sentences += std::to_string(d) + "," + std::to_string(p) + ",w" + std::to_string((d * 3 + p) % 17) + "," +
                   ((d + p) % 4 == 0 ? "PER" : "O") + "\n";
  // every tree's out-of-bag marks: 100000 trees over 20000 rows are 2 GB
  const std::string forest = forestRows(20000);
  const std::string ratings =
      "ID:INTEGER,USER:INTEGER,ITEM:INTEGER,R:INTEGER\n1,1,10,4\n2,1,11,2\n3,2,10,5\n4,2,12,3\n5,3,11,1\n";
  // 4000 text labels of 10 characters: their matrix table holds 16 million
  // rows of two texts (about 1.5 GB; counting the texts' bytes alone gave
  // 0.8 GB)
  std::string textLabels = "ID:INTEGER,A:VARCHAR,P:VARCHAR\n";
  for (int i = 0; i < 4000; ++i)
    textLabels += std::to_string(i) + ",label" + std::to_string(10000 + i) + ",label" +
                  std::to_string(10000 + (i * 7) % 4000) + "\n";
  // 50000 training rows of three classes
  std::string neighbours = "ID:INTEGER,C:INTEGER,X0:DOUBLE,X1:DOUBLE\n";
  for (int i = 0; i < 50000; ++i)
    neighbours += std::to_string(i) + "," + std::to_string(i % 3) + "," + std::to_string(std::sin(i * 0.37)) + "," +
                  std::to_string(std::cos(i * 0.91)) + "\n";
  std::string points = "ID:INTEGER,X0:DOUBLE,X1:DOUBLE\n";
  for (int i = 0; i < 20000; ++i)
    points +=
        std::to_string(i) + "," + std::to_string(std::sin(i * 0.37)) + "," + std::to_string(std::cos(i * 0.91)) + "\n";
  // 300 customers of 12 events of 3 items out of 40: at a support of one
  // customer, hundreds of thousands of sequential patterns
  std::string sequences = "C:INTEGER,T:INTEGER,I:INTEGER\n";
  for (int c = 0; c < 300; ++c)
    for (int t = 0; t < 12; ++t)
      for (int k = 0; k < 3; ++k)
        sequences +=
            std::to_string(c) + "," + std::to_string(t) + "," + std::to_string((c * 7 + t * 13 + k * 11) % 40) + "\n";
  // 3000 baskets of 8 items out of 40: every subset of a basket is frequent
  // at a support of one basket
  std::string manyBaskets = "T:INTEGER,I:INTEGER\n";
  for (int b = 0; b < 3000; ++b)
    for (int k = 0; k < 8; ++k)
      manyBaskets += std::to_string(b) + "," + std::to_string((b * 7 + k * 5 + (b / 40) * k) % 40) + "\n";
  // 3000 baskets of 12 items out of 40: every subset of a basket is frequent
  // at a support of one basket, 4095 of them per basket
  std::string widerBaskets = "T:INTEGER,I:INTEGER\n";
  for (int b = 0; b < 3000; ++b)
    for (int k = 0; k < 12; ++k)
      widerBaskets += std::to_string(b) + "," + std::to_string((b * 7 + k * 3 + (b / 40) * k) % 40) + "\n";
  const std::string lowSupport = params({{"MIN_SUPPORT", "1e-6"}, {"MIN_CONFIDENCE", "0.01"}});
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::string what;  // the size the refusal names
    // the host's limit beyond what the process holds: a size that only shows
    // as the call goes is asked for in steps, refused once they pass it
    std::uint64_t limitMiB = 1024;
    // such a refusal at the limit also says how much the call had taken
    bool grown = false;
  };
  const std::vector<Case> cases = {
      // the responsibilities and result rows of 5000 components over 8000 rows
      {"GMM_ANY",
       {{"DATA", blobs(8000, 2)},
        {"INITIALIZE_PARAMETERS", "ID:INTEGER,V:INTEGER\n1,5000\n"},
        {"PARAMETERS", params({{"INIT_MODE", "2"}, {"MAX_ITERATION", "1"}, {"SEED", "1"}})}},
       "the component matrices of 5000 components over 8000 rows"},
      // 1000 lists of all 50000 training rows, and their statistics rows
      {"KNN_ANY",
       {{"TRAINING_DATA", neighbours},
        {"CLASS_DATA", blobs(1000, 2)},
        {"PARAMETERS", params({{"K_NEAREST_NEIGHBOURS", "50000"}, {"STAT_INFO", "1"}})}},
       "the neighbour lists of 1000 rows with K_NEAREST_NEIGHBOURS 50000"},
      // a bandwidth that lists every fitting row for every scored one: the
      // lists are counted before they are kept, and refused once the count
      // passes the limit
      {"KDE_ANY",
       {{"FITTING_DATA", points},
        {"SCORING_DATA", points},
        {"PARAMETERS", params({{"BANDWIDTH", "100.0"}, {"STAT_INFO", "1"}})}},
       "the fitting lists of 20000 rows over 20000 fitting rows",
       64},
      {"CONFUSIONMATRIX_ANY",
       {{"DATA", textLabels}, {"PARAMETERS", params({})}},
       "the confusion matrix of 4000 classes (16000000 rows)"},
      {"SPM_ANY",
       {{"DATA", sequences}, {"PARAMETERS", params({{"MIN_SUPPORT", "1e-6"}})}},
       "MIN_SUPPORT 1e-06 (the ",
       64,
       true},
      {"FPGROWTH_ANY", {{"DATA", manyBaskets}, {"PARAMETERS", lowSupport}}, "MIN_SUPPORT 1e-06 (the ", 64, true},
      {"APRIORIRULE_ANY", {{"DATA", widerBaskets}, {"PARAMETERS", lowSupport}}, "MIN_SUPPORT 1e-06 (the ", 16, true},
      {"FFM_ANY",
       {{"DATA", visits}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"K_NUM", M}, {"SEED", "1"}})}},
       "K_NUM 2147483647 over "},
      {"CRF_ANY", {{"DATA", sentences}, {"PARAMETERS", params({{"LBFGS_M", M}})}}, "LBFGS_M 2147483647 over "},
      // every token's features listed 2^31 - 1 times over
      {"CRF_ANY", {{"DATA", sentences}, {"PARAMETERS", params({{"FREQUENCES", M}})}}, "FREQUENCES 2147483647 over "},
      {"FRMTRAIN_ANY",
       {{"DATA", ratings},
        {"USER_INFO", "USER:INTEGER,AGE:INTEGER\n1,3\n2,5\n3,2\n"},
        {"ITEM_INFO", "ITEM:INTEGER,PRICE:INTEGER\n10,1\n11,3\n12,2\n"},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"FACTOR_NUMBER", M}})}},
       "FACTOR_NUMBER 2147483647 over "},
      {"RANDOMFOREST_ANY",
       {{"DATA", forest}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"TREES_NUM", "100000"}})}},
       "TREES_NUM 100000 over 20000 rows"},
      // the nodes of 100000 trees over 2000 rows (about 18 GB) at the rate of
      // the first tree, before the others grow
      {"RANDOMFOREST_ANY",
       {{"DATA", forestRows(2000)}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"TREES_NUM", "100000"}})}},
       "TREES_NUM 100000 (the nodes of 100000 trees, their marks and their model texts, at the rate of the first "
       "tree)"},
      // 100000 small trees over 150 rows of three classes: their nodes fit,
      // their nodes and model texts (each held in the run and copied into
      // the model table, about 1.1 GiB) do not
      {"RANDOMFOREST_ANY",
       {{"DATA", forestClasses(150)},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"TREES_NUM", "100000"}, {"SEED", "1"}})}},
       "TREES_NUM 100000 (the nodes of 100000 trees, their marks and their model texts, at the rate of the first "
       "tree)"},
      {"AP_ANY",
       {{"DATA", blobs(8000, 2)},
        {"SEED_DATA", "ID:INTEGER,S:INTEGER\n"},
        {"PARAMETERS", params({{"DISTANCE_METHOD", "2"}, {"CLUSTER_NUMBER", "0"}})}},
       "affinity propagation"},
      {"MDS_ANY",
       {{"DATA", blobs(8000, 2)}, {"PARAMETERS", params({{"INPUT_TYPE", "0"}})}},
       "multidimensional scaling of 8000 rows"},
      {"HCAGGLOMERATE_ANY",
       {{"DATA", blobs(20000, 2)}, {"PARAMETERS", params({})}},
       "hierarchical clustering of 20000 rows"},
      {"CONFUSIONMATRIX_ANY",
       {{"DATA", labels}, {"PARAMETERS", params({})}},
       "the confusion matrix of 20000 classes (400000000 rows)"},
      // 1200 neighbours of each of 20000 rows (their joint probabilities)
      {"TSNE_ANY",
       {{"DATA", blobs(20000, 3)}, {"PARAMETERS", params({{"PERPLEXITY", "400.0"}})}},
       "the working memory of the Barnes-Hut method for 20000 rows and 1200 neighbours (PERPLEXITY 400)"},
      {"ARIMAFORECAST",
       {{"MODEL", kArimaModel}, {"PARAMETERS", params({{"FORECAST_METHOD", "0"}, {"FORECAST_LENGTH", M}})}},
       "FORECAST_LENGTH 2147483647 steps"},
  };
  qtk::allocator& host = qtk::allocator::global_allocator();
  const std::uint64_t before = host.limit();
  for (const Case& c : cases) {
    // 1 GiB beyond what the process holds (a sanitized build holds more than that already)
    const std::uint64_t resident = zfntest::settledResidentBytes();
    host.set_limit(resident + (c.limitMiB << 20));
    const Outcome o = callEntry(c.entry, c.inputs, 0);
    EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry;
    EXPECT_NE(o.result.message.find("Memory allocation failed:" + c.what), std::string::npos)
        << c.entry << ": " << o.result.message;
    EXPECT_NE(o.result.message.find(" needs about "), std::string::npos) << c.entry << ": " << o.result.message;
    if (c.grown) {
      EXPECT_NE(o.result.message.find(" needs about 1 MiB more after taking about "), std::string::npos)
          << c.entry << ": " << o.result.message;
    }
    // a refusal made before the work starts, not after it ran into the limit;
    // one asked for in steps comes once the steps pass the limit, after work
    // whose time depends on the machine and its load
    EXPECT_LT(o.seconds, c.grown ? 60.0 : 10.0) << c.entry;
    // refused before it was taken: the process did not grow by the limit
    EXPECT_LT(qtk::process_resident_bytes(), resident + (std::uint64_t{512} << 20)) << c.entry;
  }
  // the same entries at sizes that fit are made under the same limit
  std::string fewLabels = "ID:INTEGER,A:VARCHAR,P:VARCHAR\n";
  for (int i = 0; i < 50; ++i)
    fewLabels += std::to_string(i) + ",label" + std::to_string(i) + ",label" + std::to_string((i * 7) % 50) + "\n";
  const std::vector<std::pair<std::string, std::map<std::string, std::string>>> fits = {
      {"GMM_ANY",
       {{"DATA", blobs(2000, 2)},
        {"INITIALIZE_PARAMETERS", "ID:INTEGER,V:INTEGER\n1,20\n"},
        {"PARAMETERS", params({{"INIT_MODE", "2"}, {"MAX_ITERATION", "5"}, {"SEED", "1"}})}}},
      {"KNN_ANY",
       {{"TRAINING_DATA", neighbours},
        {"CLASS_DATA", blobs(200, 2)},
        {"PARAMETERS", params({{"K_NEAREST_NEIGHBOURS", "50"}, {"STAT_INFO", "1"}})}}},
      {"KDE_ANY",
       {{"FITTING_DATA", blobs(500, 2)},
        {"SCORING_DATA", blobs(500, 2)},
        {"PARAMETERS", params({{"BANDWIDTH", "100.0"}, {"STAT_INFO", "1"}})}}},
      {"CONFUSIONMATRIX_ANY", {{"DATA", fewLabels}, {"PARAMETERS", params({})}}},
  };
  for (const auto& [entry, inputs] : fits) {
    host.set_limit(zfntest::settledResidentBytes() + (std::uint64_t{1} << 30));
    const Outcome o = callEntry(entry, inputs, 0);
    EXPECT_TRUE(o.result.ok()) << entry << ": " << o.result.message;
  }
  host.set_limit(before);
}

// The nodes of a forest do not follow from its sizes: the first tree shows
// what a tree of the data takes, and the others are asked for at its rate
// before they grow; the nodes are asked for as the trees grow them, and the
// texts of the model as they are written. A forest that fits the host's
// limit is trained (a bound of every tree at the most nodes its sizes allow,
// 3999 here, would refuse it: 67 MiB); one whose trees outgrow the limit is
// refused with the memory error naming TREES_NUM before the process grows
// beyond it, and one whose marks fit but whose nodes do not before it takes
// the other trees' marks (20000 trees: 40 MB of marks, 4 GB of nodes).
TEST(LongCallStop, AForestAsksForTheNodesItGrows) {
  const std::string forest = forestRows(2000);
  // each call's limit this far beyond what the process holds when it starts
  auto train = [&](const std::string& trees, std::uint64_t beyond) {
    return callEntryLimited(
        "RANDOMFOREST_ANY",
        {{"DATA", forest}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"TREES_NUM", trees}, {"SEED", "3"}})}},
        [&](std::uint64_t resident) { return resident + beyond; });
  };
  const std::uint64_t limit = std::uint64_t{60} << 20;
  // 100 trees: about 19 MB of nodes and 25 MB of texts and model cells (more
  // than 60 MiB with the address sanitizer's redzones and quarantine)
  if (!zfntest::kAddressSanitized) {
    const LimitedOutcome fits = train("100", limit);
    EXPECT_TRUE(fits.call.result.ok()) << fits.call.result.message;
  }
  // 2000 trees: about 380 MB of nodes
  const LimitedOutcome outgrows = train("2000", limit);
  const std::string& refused = outgrows.call.result.message;
  EXPECT_EQ(outgrows.call.result.status, zfnhost::CallOutcome::Status::Failed);
  EXPECT_NE(refused.find("Memory allocation failed:TREES_NUM 2000 (the nodes of "), std::string::npos) << refused;
  EXPECT_NE(refused.find(" at the rate of the first tree) needs about "), std::string::npos) << refused;
  // within a step of the charge (the sanitizer's redzones come on top of it)
  EXPECT_LT(outgrows.residentAfter,
            outgrows.residentAtStart + limit + (std::uint64_t{zfntest::kAddressSanitized ? 16 : 4} << 20));
  const LimitedOutcome many = train("20000", std::uint64_t{512} << 20);
  EXPECT_NE(many.call.result.message.find("Memory allocation failed:TREES_NUM 20000 (the nodes of 20000 trees, their "
                                          "marks and their model texts, at the rate of the first tree) needs about "),
            std::string::npos)
      << many.call.result.message;
  EXPECT_LT(many.residentAfter, many.residentAtStart + (std::uint64_t{zfntest::kAddressSanitized ? 32 : 8} << 20));
}

// Working sets that follow from the sizes, asked for before they are taken
// and refused naming what sets them: a polynomial's design and its
// decomposition (which took the SVD's copies on the heap, 3 x 65 MB here,
// or failed taking the design with the bare allocation error), a GLM's copy
// of the data and its design (taken before its fit asked), a factor
// analysis's data and scores (after seconds of covariances, the bare
// allocation error), the slots of the boosting rounds' trees. The same
// calls at sizes that fit are made. An SVM's kernel cache leaves room within
// the limit for the heap that keeps its evicted rows (it took all that was
// left).
TEST(LongCallStop, WorkingSetsAreAskedForBeforeTheyAreTaken) {
  std::ostringstream points;
  points.precision(17);
  points << "ID:INTEGER,Y:DOUBLE,X:DOUBLE\n";
  for (int i = 0; i < 100000; ++i) {
    const double x = -1.0 + 2.0 * static_cast<double>((i * 7919LL) % 100000) / 100000.0;
    points << i << "," << std::sin(3.0 * x) + 0.1 * std::cos(17.0 * i) << "," << x << "\n";
  }
  std::string wide = "ID:INTEGER,Y:DOUBLE";
  for (int j = 0; j < 1000; ++j) wide += ",X" + std::to_string(j) + ":DOUBLE";
  wide += "\n";
  std::uint32_t state = 12345;
  for (int i = 0; i < 3000; ++i) {
    wide += std::to_string(i) + "," + std::to_string(i % 97);
    for (int j = 0; j < 1000; ++j) {
      state = state * 1664525u + 1013904223u;
      wide += "," + std::to_string(state >> 25);
    }
    wide += "\n";
  }
  const auto poly = [&](const char* degree, const char* alg) {
    return std::map<std::string, std::string>{{"DATA", points.str()},
                                              {"PARAMETERS", params({{"POLYNOMIAL_NUM", degree}, {"ALG", alg}})}};
  };
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::string what;       // the size the refusal names
    std::uint64_t roomMiB;  // what the call may take through the allocators
    long long leastMiB;     // the need the refusal names is at least what must be held at once
  };
  // the least needs from the sizes (n rows, p columns of 8 bytes): a
  // polynomial's design (n x (degree + 1)) and the SVD's scaled copy and U
  // of it (ALG 2), or the QR's copy of it where the normal equations are
  // singular (ALG 0); a GLM's copy of the data and its design (n x p each);
  // a factor analysis's data and their centred copy (n x p each), the
  // covariance and its eigenvectors (p x p each); a word for each round's
  // slot
  const std::vector<Case> cases = {
      {"POLYNOMIALREGRESSION_ANY", poly("400", "2"),
       "the design and least squares of POLYNOMIAL_NUM 400 on 100000 rows (ALG 2) needs about ", 256,
       3 * 8 * 100000LL * 401 >> 20},
      // the design alone (62 MiB) fits the room, its decomposition does not
      {"POLYNOMIALREGRESSION_ANY", poly("80", "2"),
       "the design and least squares of POLYNOMIAL_NUM 80 on 100000 rows (ALG 2) needs about ", 128,
       3 * 8 * 100000LL * 81 >> 20},
      {"POLYNOMIALREGRESSION_ANY", poly("400", "0"),
       "the design and least squares of POLYNOMIAL_NUM 400 on 100000 rows (ALG 0) needs about ", 256,
       2 * 8 * 100000LL * 401 >> 20},
      {"GLM_ANY",
       {{"DATA", wide}, {"PARAMETERS", params({{"FAMILY", "gaussian"}, {"DEPENDENT_VARIABLE", "Y"}})}},
       "a GLM fit of 3000 rows and 1002 columns (a copy of the data and its design) needs about ",
       32,
       2 * 8 * 3000LL * 1002 >> 20},
      {"FACTOR_ANALYSIS_ANY",
       {{"DATA", wide}, {"PARAMETERS", params({{"FACTOR_NUMBER", "2"}})}},
       "the factor analysis of 3000 rows and 1001 columns (FACTOR_NUMBER 2, SCORE 1) needs about ",
       32,
       (2 * 8 * 3000LL * 1001 + 2 * 8 * 1001LL * 1001) >> 20},
      {"HGBT_ANY",
       {{"DATA", forestRows(2000)}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"ITER_NUM", "100000000"}})}},
       "ITER_NUM 100000000 (the slots of 100000000 trees) needs about ",
       1024,
       8 * 100000000LL >> 20},
  };
  for (const Case& c : cases) {
    // The limit leaves the call room for roomMiB beyond what the process
    // holds once its tables are made (the host counts the resident set
    // against its limit, and the sanitizers' shadow and quarantine are part
    // of it).
    const LimitedOutcome o =
        callEntryLimited(c.entry, c.inputs, [&](std::uint64_t resident) { return resident + (c.roomMiB << 20); });
    const std::string& message = o.call.result.message;
    EXPECT_EQ(o.call.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry;
    EXPECT_NE(message.find("Memory allocation failed:" + c.what), std::string::npos) << c.entry << ": " << message;
    EXPECT_GE(neededMiB(message), c.leastMiB) << c.entry << ": " << message;
    EXPECT_LT(o.call.seconds, 10.0) << c.entry;
    // refused before it was taken: the call grew the process by a small
    // part of its need at most
    EXPECT_LT(o.residentAfter,
              o.residentAtStart + (static_cast<std::uint64_t>(std::max(neededMiB(message), 0LL)) << 19))
        << c.entry;
  }
  const std::vector<std::pair<std::string, std::map<std::string, std::string>>> fits = {
      {"POLYNOMIALREGRESSION_ANY", poly("20", "2")},
      {"POLYNOMIALREGRESSION_ANY", poly("20", "1")},
      {"FACTOR_ANALYSIS_ANY",
       {{"DATA", "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE\n1,1,2,4\n2,2,1,3\n3,4,4,1\n4,3,5,2\n5,5,3,5\n"},
        {"PARAMETERS", params({{"FACTOR_NUMBER", "1"}})}}},
      {"HGBT_ANY", {{"DATA", forestRows(200)}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"ITER_NUM", "20"}})}}},
  };
  for (const auto& [entry, inputs] : fits) {
    const LimitedOutcome o =
        callEntryLimited(entry, inputs, [](std::uint64_t resident) { return resident + (std::uint64_t{256} << 20); });
    EXPECT_TRUE(o.call.result.ok()) << entry << ": " << o.call.result.message;
  }
  // 50000 rows of ten features: an RBF kernel's rows of 400 KB each
  std::ostringstream rows;
  rows.precision(6);
  rows << "ID:INTEGER";
  for (int j = 0; j < 10; ++j) rows << ",X" << j << ":DOUBLE";
  rows << ",C:INTEGER\n";
  for (int i = 0; i < 50000; ++i) {
    rows << i;
    double sum = 0;
    for (int j = 0; j < 10; ++j) {
      const double v = std::sin(i * 0.37 + j * 1.3) + std::cos(i * 0.011 * (j + 1));
      sum += j < 3 ? v : 0.0;
      rows << "," << v;
    }
    rows << "," << (sum > 0 ? 1 : 0) << "\n";
  }
  const std::uint64_t limit = std::uint64_t{256} << 20;
  zfnhost::test::setAllocatorLogEnabled(true);
  zfnhost::test::clearAllocatorLog();
  const LimitedOutcome svm =
      callEntryLimited("SVMTRAIN_ANY", {{"DATA", rows.str()}, {"PARAMETERS", params({{"TYPE", "1"}})}},
                       [&](std::uint64_t resident) { return resident + limit; });
  std::uint64_t peak = 0;
  for (const zfnhost::test::AllocatorRecord& node : zfnhost::test::allocatorReport())
    if (node.name == "KIBSVMAllocator") peak = std::max(peak, node.peakBytes);
  zfnhost::test::setAllocatorLogEnabled(false);
  EXPECT_TRUE(svm.call.result.ok()) << svm.call.result.message;
  EXPECT_GT(peak, 0u);
  EXPECT_LT(peak, limit / 4 * 3);
}

// Last of the suite: its large calls leave memory resident that they no
// longer hold (kept by the allocator for reuse), and the limit tests above
// set the host's limit from the resident set: a later call could take that
// memory without the process growing.
// Calls whose loops once ignored the cancel (and then returned success) or
// ran on for seconds after it, each cancelled early, later and late in its
// run (in its set-up, its passes and its last stages): every moment must end
// it with the cancel error within a second.
TEST(LongCallStop, TheCancelEndsTheCallAtAnyMoment) {
  const std::string M = std::to_string(kIntMax);
  std::string labels = "ID:INTEGER,A:INTEGER,P:INTEGER\n";
  for (int i = 0; i < 10000; ++i)
    labels += std::to_string(i) + "," + std::to_string(i % 5000) + "," + std::to_string((i * 7) % 5000) + "\n";
  // 300,000 rows to score with models trained on a few hundred rows: 500
  // trees of depth 6, and an SVM of hundreds of support vectors
  std::string scored = "ID:INTEGER,X:DOUBLE,Y:DOUBLE\n";
  for (int i = 0; i < 300000; ++i)
    scored +=
        std::to_string(i) + "," + std::to_string(std::sin(i * 0.13)) + "," + std::to_string(std::cos(i * 0.29)) + "\n";
  const Outcome trees = callEntry(
      "HGBT_ANY",
      {{"DATA", forestRows(300)}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"ITER_NUM", "500"}, {"MAX_DEPTH", "6"}})}},
      0, "MODEL");
  ASSERT_TRUE(trees.result.ok()) << trees.result.message;
  const Outcome svm =
      callEntry("SVMTRAIN_ANY", {{"DATA", forestRows(700)}, {"PARAMETERS", params({{"TYPE", "1"}})}}, 0, "MODEL");
  ASSERT_TRUE(svm.result.ok()) << svm.result.message;
  // baskets of 8 items out of 40: hundreds of thousands of frequent sets at
  // a support of three baskets
  std::string manyBaskets = "T:INTEGER,I:INTEGER\n";
  for (int b = 0; b < 3000; ++b)
    for (int k = 0; k < 8; ++k)
      manyBaskets += std::to_string(b) + "," + std::to_string((b * 7 + k * 5 + (b / 40) * k) % 40) + "\n";
  std::string counts = "ID:INTEGER,X1:DOUBLE,X2:DOUBLE,Y:INTEGER\n";
  for (int i = 0; i < 2000; ++i)
    counts += std::to_string(i) + "," + std::to_string(std::sin(i * 0.37)) + "," + std::to_string(std::cos(i * 0.91)) +
              "," + std::to_string((i * 7) % 10) + "\n";
  std::string baskets = "TRANS:INTEGER,ITEM:VARCHAR\n";
  for (int t = 0; t < 20000; ++t)
    for (int k = 0; k < 6; ++k)
      baskets += std::to_string(t) + ",i" + std::to_string((t * (k + 3) + k * k) % 300) + "\n";
  std::string knnRows = "ID:INTEGER,C:INTEGER,X0:DOUBLE,X1:DOUBLE,X2:DOUBLE\n";
  for (int i = 0; i < 100000; ++i)
    knnRows += std::to_string(i) + "," + std::to_string(i % 3) + "," + std::to_string(std::sin(i * 0.37)) + "," +
               std::to_string(std::cos(i * 0.91)) + "," + std::to_string(std::sin(i * 0.13)) + "\n";
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
  };
  const std::vector<Case> cases = {
      // Poisson IRLS steps that never meet a tolerance of 1e-300
      {"GLM_ANY",
       {{"DATA", counts},
        {"PARAMETERS", params({{"FAMILY", "poisson"},
                               {"MAX_ITERATION", M},
                               {"CONVERGENCE_CRITERION", "1e-300"},
                               {"DEPENDENT_VARIABLE", "Y"}})}}},
      // the elastic-net search over ten folds
      {"GLM_ANY",
       {{"DATA", counts},
        {"PARAMETERS", params({{"SOLVER", "cd"},
                               {"FAMILY", "poisson"},
                               {"ENET_LAMBDA_RANGE", "[0.0001,0.00001,1]"},
                               {"ENET_ALPHA", "0.5"},
                               {"FOLD_NUM", "10"},
                               {"MAX_ITERATION", M},
                               {"CONVERGENCE_CRITERION", "1e-300"},
                               {"DEPENDENT_VARIABLE", "Y"}})}}},
      {"CORRELATIONFUNCTION",
       {{"DATA", series(200000, "ID:INTEGER,X:DOUBLE")},
        {"PARAMETERS", params({{"USE_FFT", "0"}, {"MAX_LAG", "100000"}})}}},
      {"DISTRRANDOM_ANY",
       {{"DISTRIBUTION_PARAMETERS", "NAME:VARCHAR,VALUE:VARCHAR\nDISTRIBUTIONNAME,NORMAL\nMEAN,0\nVARIANCE,1\n"},
        {"PARAMETERS", params({{"NUM_RANDOM", "100000000"}, {"SEED", "1"}})}}},
      {"KORD_ANY", {{"DATA", baskets}, {"PARAMETERS", params({{"TOPK", M}, {"MIN_SUPPORT", "0.00001"}})}}},
      // 5000 labels: a matrix of 25 million cells (9 million ended before
      // the last moment on a quiet core of a sanitized build)
      {"CONFUSIONMATRIX_ANY", {{"DATA", labels}, {"PARAMETERS", params({})}}},
      {"HGBTPREDICT_ANY", {{"DATA", scored}, {"MODEL", trees.rows}, {"PARAMETERS", params({})}}},
      {"SVMPREDICT_ANY", {{"DATA", scored}, {"MODEL", svm.rows}, {"PARAMETERS", params({})}}},
      // the distances take longer than the test waits; the eigenvectors
      // after them are one dense solve
      {"MDS_ANY",
       {{"DATA", blobs(2000, 20)},
        {"PARAMETERS", params({{"INPUT_TYPE", "0"}, {"DISTANCE_LEVEL", "3"}, {"MINKOWSKI_POWER", "3.5"}})}}},
      // the distances of 8000 rows first, then the merges
      {"HCAGGLOMERATE_ANY", {{"DATA", blobs(8000, 2)}, {"PARAMETERS", params({})}}},
      // a job per basket row in the conversion, a job per item in the search
      {"FPGROWTH",
       {{"DATA", manyBaskets},
        {"PARAMETERS", params({{"MIN_SUPPORT", "0.001"}, {"MIN_CONFIDENCE", "0.5"}, {"THREAD_NUMBER", M}})}}},
      {"AP_ANY",
       {{"DATA", blobs(3000, 2)},
        {"SEED_DATA", "ID:INTEGER,S:INTEGER\n"},
        {"PARAMETERS", params({{"DISTANCE_METHOD", "2"},
                               {"CLUSTER_NUMBER", "0"},
                               {"MAX_ITERATION", "500"},
                               {"CON_ITERATION", "100"}})}}},
      // a radius that holds every row: each row's neighbours are all rows
      {"DBSCAN_ANY",
       {{"DATA", blobs(20000, 2)},
        {"PARAMETERS", params({{"AUTO_PARAM", "false"}, {"MINPTS", "5"}, {"RADIUS", "100.0"}})}}},
      {"TSNE_ANY", {{"DATA", blobs(20000, 5, "TSNE_INPUT_ID")}, {"PARAMETERS", params({{"PERPLEXITY", "100.0"}})}}},
      // 50 neighbours among 100000 rows by a Minkowski power of 3.5: each
      // row's scan takes milliseconds, 1000 rows seconds
      {"KNN_ANY",
       {{"TRAINING_DATA", knnRows},
        {"CLASS_DATA", blobs(5000, 3)},
        {"PARAMETERS", params({{"K_NEAREST_NEIGHBOURS", "50"}, {"DISTANCE_LEVEL", "3"}, {"MINKOWSKI_POWER", "3.5"}})}}},
      // every density sums over a good part of 150000 points
      {"KDE_ANY",
       {{"FITTING_DATA", blobs(150000, 2)},
        {"SCORING_DATA", blobs(20000, 2)},
        {"PARAMETERS", params({{"BANDWIDTH", "0.5"}})}}},
  };
  for (const Case& c : cases) expectTheCancelEndsItAt(c.entry, c.inputs, {0.2, 0.6, 1.2});
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// Stretches that once polled nothing, each cancelled at two moments inside
// it: the partial autocorrelations' Durbin-Levinson steps (2^31 - 1 lags on
// 100,000 points never end), a forest's set-up of every tree's marks before
// the first tree, the reading of a model of thousands of boosted trees, the rules of
// millions of frequent sets written and released after a cancel, gamma
// draws with their copy into the result table, CHAID's merging of a
// category's levels, and the vertical Apriori search's basket lists of
// millions of sets released after a cancel (later moments: the longer it
// runs, the more sets it holds), the per-group driver's numbering and
// ordering of millions of group ids, SPM's and ALS's numbering of millions
// of customers, users and items, the density tree of millions of
// fitting rows, CART's grouping of a category of a level a row (it did
// not end in minutes), the labels of discriminant analysis, a label a
// row (15 s late), the perceptron's millions of result rows (a success
// about a second after the cancel), the series of millions of groups
// of the multiple forecast (2.4 s late), and the passes over millions of
// rows of a GLM's predictions, a Cox fit and a Kaplan-Meier estimate (each
// a success 0.25 to 0.5 s after the cancel).
TEST(LongCallStop, SetUpsReadsAndWritesEndAtTheCancel) {
  const std::string M = std::to_string(kIntMax);
  // a model of 5000 deep trees: 20 trained ones, each 250 times over (an
  // optimised build reads 1000 of them in about 0.2 s on a fast core, so
  // its reading outlasts the later cancel moment on any build)
  const Outcome trained = callEntry(
      "HGBT_ANY",
      {{"DATA", forestRows(2000)}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"ITER_NUM", "20"}, {"MAX_DEPTH", "10"}})}},
      0, "MODEL");
  ASSERT_TRUE(trained.result.ok()) << trained.result.message;
  std::istringstream rows(trained.rows);
  std::string line, header, model;
  std::getline(rows, header);
  model = header + "\n";
  std::vector<std::string> trees;
  while (std::getline(rows, line)) {
    // ROW_INDEX,TREE_INDEX,MODEL_CONTENT: the header row has TREE_INDEX -1
    const std::size_t a = line.find(','), b = line.find(',', a + 1);
    if (line.compare(a + 1, b - a - 1, "-1") == 0)
      model += "0,-1," + line.substr(b + 1) + "\n";
    else
      trees.push_back(line.substr(b + 1));
  }
  ASSERT_EQ(trees.size(), 20u);
  for (int t = 0; t < 5000; ++t) model += std::to_string(t + 1) + "," + std::to_string(t) + "," + trees[t % 20] + "\n";
  // a perceptron of 20 classes: each scored row writes its label and 20
  // softmax rows, 4.2 million rows for 200,000 scored ones
  std::string twentyClasses = "ID:INTEGER,X:DOUBLE,C:VARCHAR\n", toScore = "ID:INTEGER,X:DOUBLE\n";
  for (int i = 0; i < 400; ++i)
    twentyClasses +=
        std::to_string(i) + "," + std::to_string(i % 20 + 0.3 * std::sin(i)) + ",c" + std::to_string(i % 20) + "\n";
  for (int i = 0; i < 200000; ++i)
    toScore += std::to_string(i) + "," + std::to_string(i % 20 + 0.3 * std::cos(i)) + "\n";
  const Outcome perceptron = callEntry("CREATEMLP_ANY",
                                       {{"DATA", twentyClasses},
                                        {"PARAMETERS", params({{"HAS_ID", "1"},
                                                               {"HIDDEN_LAYER_SIZE", "4,2"},
                                                               {"HIDDEN_LAYER_ACTIVE_FUNC", "3"},
                                                               {"OUTPUT_LAYER_ACTIVE_FUNC", "3"},
                                                               {"TRAINING_STYLE", "0"},
                                                               {"MAX_ITERATION", "5"}})}},
                                       0, "MODEL");
  ASSERT_TRUE(perceptron.result.ok()) << perceptron.result.message;
  // millions of rows for the short passes of a GLM's predictions (each
  // pass over the rows takes a good part of a second, the whole call less
  // than a second)
  const int passRows = zfntest::kAddressSanitized ? 1000000 : 2000000;
  std::string covariates = "ID:INTEGER,A:INTEGER,B:INTEGER,C:INTEGER\n";
  for (int i = 0; i < passRows; ++i)
    covariates += std::to_string(i) + "," + std::to_string(i % 11) + "," + std::to_string(i % 13) + "," +
                  std::to_string(i % 7) + "\n";
  const std::string glmStats =
      "family,gaussian\nlink,identity\nsolver,IRLS\np0,2\np,2\nc,1\niter,1\nconverged,1\nintercept,8.3\n"
      "phi,12.1\nnull-degree,11\nnull-deviance,113.7\nresidual-degree,9\nresidual-deviance,109.3\n"
      "log-lik,-30.3\naic,68.6\n";
  const std::string glmCoefficients =
      "__KIB_INTCP__,8.3,3.9,2.1,0.06,-0.6,17.2\nB,-0.18,0.3,-0.58,0.57,-0.86,0.51\n"
      "C,-0.15,0.53,-0.29,0.78,-1.36,1.05\n";
  const std::string glmCovariances =
      "__KIB_INTCP__,__KIB_INTCP__,15.5\n__KIB_INTCP__,B,-0.95\nB,B,0.091\n__KIB_INTCP__,C,-1.54\nB,C,0.042\n"
      "C,C,0.285\n";
  // as many subjects of a Cox fit (twelve subjects' time, status and
  // covariates over and over)
  const char* const coxPattern[12] = {"5,1,3,0", "8,1,1,1",  "12,0,2,0", "3,1,4,1",  "9,1,2,1", "14,0,1,0",
                                      "6,1,3,0", "11,1,1,1", "4,0,4,0",  "15,1,0,1", "7,1,2,0", "10,0,3,1"};
  std::string subjects = "ID:INTEGER,TIME:INTEGER,STATUS:INTEGER,X1:INTEGER,X2:INTEGER\n";
  for (int i = 0; i < passRows; ++i) subjects += std::to_string(i) + "," + coxPattern[i % 12] + "\n";
  // and of a Kaplan-Meier estimate of two arms over 5,000 times
  const std::string survival = survivalRows(passRows);
  // 3000 baskets of 11 items out of 40: millions of frequent sets at a
  // support of three baskets, tens of millions of rules at confidence 0
  std::string baskets = "T:INTEGER,I:INTEGER\n";
  for (int b = 0; b < 3000; ++b)
    for (int k = 0; k < 11; ++k)
      baskets += std::to_string(b) + "," + std::to_string((b * 7 + k * 3 + (b / 40) * k) % 40) + "\n";
  // 20000 rows of a category of 2000 levels: CHAID's merging of the
  // categories passes over all pairs of the remaining ones per merge
  std::string categories = "ID:INTEGER,C:VARCHAR,Y:VARCHAR\n";
  for (int i = 0; i < 20000; ++i) {
    const int c = i * 7919 % 2000;
    categories += std::to_string(i) + ",c" + std::to_string(c) + "," + ((c * 31 + i % 3) % 5 < 2 ? "A" : "B") + "\n";
  }
  // n rows of a category with a level of its own on each row, and a class
  // of the given labels
  const auto levelOfItsOwn = [](int n, const std::string& labels) {
    std::string s = "ID:INTEGER,C:VARCHAR,Y:VARCHAR\n";
    for (int i = 0; i < n; ++i)
      s += std::to_string(i) + ",c" + std::to_string(i * 7919LL % n) + "," +
           labels[static_cast<std::size_t>((i * 31 + i / 7) % static_cast<int>(labels.size()))] + "\n";
    return s;
  };
  const std::string cart = params({{"HAS_ID", "1"}, {"ALGORITHM", "3"}});
  std::string labelOfItsOwn = "A:DOUBLE,B:DOUBLE,L:INTEGER\n";
  for (int i = 0; i < 100000; ++i)
    labelOfItsOwn +=
        std::to_string(i % 11) + "," + std::to_string(i % 17) + "," + std::to_string(i * 7919LL % 100000) + "\n";
  // 20 baskets of about 50 of 80 items: tens of millions of candidate sets
  // at a support of two baskets, millions of them frequent, each with the
  // list of its baskets for the vertical search
  std::string dense = "T:INTEGER,I:INTEGER\n";
  for (int b = 0; b < 20; ++b)
    for (int i = 0; i < 80; ++i)
      if ((b * 37 + i * 53 + (b * i) % 11) % 10 < 6) dense += std::to_string(b) + "," + std::to_string(i) + "\n";
  // a group of its own for each of 2 million rows (200,000 under the
  // address sanitizer): the per-group driver numbers and orders the groups'
  // ids before the first group runs
  const int groups = zfntest::kAddressSanitized ? 200000 : 2000000;
  std::string grouped = "G:VARCHAR,T:INTEGER,Y:DOUBLE\n";
  for (int i = 0; i < groups; ++i)
    grouped += "g" + std::to_string(i * 7919LL % groups) + ",1," + std::to_string(i % 13) + "\n";
  // as many customers and items as rows: SPM numbers every customer's and
  // item's text before its search
  std::string purchases = "C:VARCHAR,T:INTEGER,I:VARCHAR\n";
  for (int i = 0; i < groups; ++i)
    purchases += "c" + std::to_string(i * 7919LL % groups) + ",1,i" + std::to_string(i) + "\n";
  // a user and an item of their own for each rating: ALS numbers them
  // before its first sweep
  std::string ratings = "U:VARCHAR,I:VARCHAR,R:DOUBLE\n";
  for (int i = 0; i < groups; ++i)
    ratings += "user" + std::to_string(i) + ",item" + std::to_string(i * 7919LL % groups) + "," +
               std::to_string(i % 5 + 1) + "\n";
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::vector<double> moments = {0.2, 0.6};
  };
  const std::vector<Case> cases = {
      // the tree of the fitting rows, built before the first density
      {"KDE_ANY",
       {{"FITTING_DATA", blobs(groups, 5)},
        {"SCORING_DATA", blobs(100, 5)},
        {"PARAMETERS", params({{"BANDWIDTH", "0.5"}})}}},
      {"ALS_ANY", {{"DATA", ratings}, {"PARAMETERS", params({{"FACTOR_NUMBER", "4"}, {"SEED", "1"}})}}},
      {"SPM", {{"DATA", purchases}, {"PARAMETERS", params({{"MIN_SUPPORT", "0.5"}})}}},
      {"MASSIVE_TRENDTEST",
       {{"data", grouped},
        {"args",
         "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
         "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,ALPHA,,0.05,\n"}}},
      {"CREATEDTWITHCHAID", {{"DATA", categories}, {"PARAMETERS", params({{"HAS_ID", "1"}})}}},
      // CART's grouping of the levels of five classes (a pass over every
      // level per level moved), and the groups of two classes, each sorted
      // again at every level it took
      {"DECISIONTREE_ANY", {{"DATA", levelOfItsOwn(20000, "ABCDE")}, {"PARAMETERS", cart}}},
      {"DECISIONTREE_ANY", {{"DATA", levelOfItsOwn(200000, "AB")}, {"PARAMETERS", cart}}},
      // discriminant analysis reading a label of its own on each row (each
      // looked for among the labels so far)
      {"LDAFIT_ANY", {{"DATA", labelOfItsOwn}, {"PARAMETERS", params({})}}},
      // the lists of the sets of a level, released after the cancel
      {"APRIORIRULE2",
       {{"DATA", dense},
        {"PARAMETERS", params({{"MIN_SUPPORT", "0.1"}, {"MIN_CONFIDENCE", "0.9"}, {"IS_USE_PREFIX_TREE", "0"}})}},
       {1.0, 3.0}},
      {"CORRELATIONFUNCTION_ANY",
       {{"DATA", series(100000, "ID:INTEGER,X:DOUBLE")},
        {"PARAMETERS", params({{"CALCULATE_PACF", "1"}, {"MAX_LAG", M}})}}},
      // stumps: the set-up of the trees' marks outweighs their nodes
      {"RANDOMFOREST_ANY",
       {{"DATA", forestRows(2000)},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"TREES_NUM", "100000"}, {"MAX_DEPTH", "1"}})}}},
      {"HGBTPREDICT_ANY",
       {{"DATA", "ID:INTEGER,X:DOUBLE,Y:DOUBLE\n1,0.5,0.25\n"}, {"MODEL", model}, {"PARAMETERS", params({})}}},
      {"FPGROWTH_ANY",
       {{"DATA", baskets}, {"PARAMETERS", params({{"MIN_SUPPORT", "0.001"}, {"MIN_CONFIDENCE", "0.0"}})}}},
      {"DISTRRANDOM_ANY",
       {{"DISTRIBUTION_PARAMETERS", "NAME:VARCHAR,VALUE:VARCHAR\nDISTRIBUTIONNAME,GAMMA\nSHAPE,2.5\nSCALE,1.5\n"},
        {"PARAMETERS", params({{"NUM_RANDOM", "100000000"}, {"SEED", "1"}, {"THREAD_NUMBER", "1"}})}}},
      // the perceptron's result and softmax rows
      {"PREDICTWITHMLP_ANY", {{"DATA", toScore}, {"MODEL", perceptron.rows}, {"PARAMETERS", params({})}}},
      // the numbering, ordering and laying out of millions of series before
      // the first group's forecast, and the release of their index
      {"MULTIPLEFORECASTSMOOTHING",
       {{"input", grouped},
        {"parameter",
         "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
         "g0,FORECAST_MODEL_NAME,,,SESM\n"}}},
      // the GLM's design, predictions, standard errors, intervals and
      // their columns, each a pass over the rows (a success 0.3 s after the
      // cancel)
      {"GLMPREDICT",
       {{"DATA", covariates},
        {"MODEL", "MODEL_KEY:VARCHAR,MODEL_VALUE:VARCHAR\n" + glmStats},
        {"COEFFICIENT",
         "Column_Name:VARCHAR,Beta:DOUBLE,Std_Err:DOUBLE,PValue:DOUBLE,Probability:DOUBLE,CI_Lower:DOUBLE,"
         "CI_UPPER:DOUBLE\n" +
             glmCoefficients},
        {"VCOV", "Column1_Name:VARCHAR,Column2_Name:VARCHAR,Variance_Covariance:DOUBLE\n" + glmCovariances},
        {"PARAMETERS", params({{"TYPE", "response"}})}},
       {0.1, 0.2}},
      {"GLMPREDICT_ANY",
       {{"DATA", covariates},
        {"STATS", "STAT_NAME:VARCHAR,STAT_VALUE:VARCHAR\n" + glmStats},
        {"COEFFICIENT",
         "VARIABLE_NAME:VARCHAR,COEFFICIENT:DOUBLE,SE:DOUBLE,SCORE:DOUBLE,PROBABILITY:DOUBLE,CI_LOWER:DOUBLE,"
         "CI_UPPER:DOUBLE\n" +
             glmCoefficients},
        {"VCOV", "VARIABLE_I:VARCHAR,VARIABLE_J:VARCHAR,COVARIANCE:DOUBLE\n" + glmCovariances},
        {"PARAMETERS", params({{"TYPE", "response"}})}},
       {0.1, 0.2}},
      // the Cox fit's reading of the columns and its groups of tied times,
      // its summary and its fitted rows
      {"COXPHESTIMATE", {{"DATA", subjects}, {"PARAMETERS", params({{"TIE_METHOD", "efron"}})}}, {0.1, 0.8}},
      // the Kaplan-Meier groups, estimates, log-rank sums and rows
      {"KMSURV_ANY", {{"DATA", survival}, {"PARAMETERS", params({{"CONF_LEVEL", "0.9"}})}}, {0.1, 0.3}},
  };
  for (const Case& c : cases) expectTheCancelEndsItAt(c.entry, c.inputs, c.moments);
}

namespace {

// Every worker of the host's pool busy with a job of another caller until
// the object ends, as on two cores beside another call: its thread starts a
// context of as many waiting jobs as the pool's core hint (the thread runs
// one itself, each worker another), and the object is made once they have
// started, or after a few seconds. A call made meanwhile runs all its jobs
// on its own thread, one after another.
class WorkersHeld {
public:
  WorkersHeld() : m_jobs(std::max(1u, Execution::JobExecutor::getInstance().concurrencyHint(0))) {
    m_thread = std::thread([this] {
      KoltUtils::Parallel::Context context(3);
      for (unsigned k = 0; k < m_jobs; ++k) {
        Hold* job = new Hold(*this);
        KOLT_PARALLEL_PUSH(context, job);
        job->release();
      }
      context.run();
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_started.load() < m_jobs && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~WorkersHeld() {
    m_release.store(true);
    m_thread.join();
  }
  WorkersHeld(const WorkersHeld&) = delete;
  WorkersHeld& operator=(const WorkersHeld&) = delete;

private:
  class Hold final : public KoltUtils::Parallel::JobBase {
  public:
    explicit Hold(WorkersHeld& held) : m_held(held) {}
    int run() override {
      m_held.m_started.fetch_add(1);
      while (!m_held.m_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return finished;
    }

  private:
    WorkersHeld& m_held;
  };
  const unsigned m_jobs;
  std::atomic<unsigned> m_started{0};
  std::atomic<bool> m_release{false};
  std::thread m_thread;
};

}  // namespace

// Frequent sets mined on two cores while every worker of the pool runs
// another caller's job (two cores shared with another call): the call's
// poller of the cancel waits for a worker, and its two mining jobs, run one
// after another on the calling thread, looked only at the stop flag that the
// poller sets. The cancel ended the call only when the first job (half the
// items) had ended, seconds late.
TEST(LongCallStop, MiningEndsAtTheCancelWhileThePollerWaitsForAWorker) {
  // 3000 baskets of 13 items out of 40: tens of millions of frequent sets
  // at a support of three baskets
  std::string baskets = "T:INTEGER,I:INTEGER\n";
  for (int b = 0; b < 3000; ++b)
    for (int k = 0; k < 13; ++k)
      baskets += std::to_string(b) + "," + std::to_string((b * 7 + k * 3 + (b / 40) * k) % 40) + "\n";
  const WorkersHeld held;
  // the core hint of two cores: two mining jobs, each over half the items
  const unsigned hint = Execution::JobExecutor::getInstance().concurrencyHint(0);
  zfnhost::test::setCoreHint(2);
  expectTheCancelEndsItAt(
      "FPGROWTH_ANY",
      {{"DATA", baskets}, {"PARAMETERS", params({{"MIN_SUPPORT", "0.001"}, {"MIN_CONFIDENCE", "0.0"}})}}, {0.2, 0.6});
  zfnhost::test::setCoreHint(hint);
}

// A per-group FP-growth over thousands of one-row groups with every worker
// of the pool held, so that the caller's thread runs each group's poller and
// mining alone: the poller is pushed first, and its first run used to look
// for 5 ms before the group's mining could start (20 s for these 4,000
// groups; with 100,000 groups on two cores the call seemed never to end).
// Its first run is one look.
TEST(LongCallStop, PerGroupMiningStartsWhileItsPollerWaits) {
  std::string baskets = "G:INTEGER,T:INTEGER,I:INTEGER\n",
              args = "GROUP_ID:INTEGER,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n";
  for (int g = 0; g < 4000; ++g) {
    baskets += std::to_string(g) + ",1," + std::to_string(g % 7) + "\n";
    args += std::to_string(g) + ",MIN_SUPPORT,,0.5,\n";
  }
  const WorkersHeld held;
  const Outcome o = callEntry("MASSIVE_FPGROWTH", {{"transaction", baskets}, {"args", args}}, 0.0);
  EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Ok) << o.result.message;
  EXPECT_LT(o.seconds, 10.0) << "4,000 groups of one row each took " << o.seconds << " s";
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// Steps whose cost grows with a size the user sets, each cancelled at two
// moments inside its first step: an ALS sweep at 800 factors (a user's
// system alone takes tens of milliseconds), a Gibbs sweep of 800 topics over
// 600,000 words, and factor analysis's covariance of 1000 columns
// (half a million column pairs over 3000 rows).
TEST(LongCallStop, StepsThatGrowWithTheirSizesPollInside) {
  const std::string M = std::to_string(kIntMax);
  std::string ratings = "ID:INTEGER,USER:INTEGER,ITEM:INTEGER,RATING:DOUBLE\n";
  for (int i = 0; i < 20000; ++i)
    ratings += std::to_string(i) + "," + std::to_string(i % 500) + "," + std::to_string((i * 7) % 300) + "," +
               std::to_string((i * 13) % 5 + 1) + "\n";
  std::string documents = "DOC:INTEGER,TEXT:VARCHAR\n";
  for (int d = 0; d < 2000; ++d) {
    documents += std::to_string(d) + ",";
    for (int w = 0; w < 300; ++w) documents += (w ? " w" : "w") + std::to_string((d * 31 + w * 17 + w * w * d) % 500);
    documents += "\n";
  }
  const std::string wide = randomColumns(3000, 1000, 12345);
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
  };
  const std::vector<Case> cases = {
      {"ALS_ANY",
       {{"DATA", ratings},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"FACTOR_NUMBER", "800"}, {"MAX_ITERATION", M}, {"SEED", "1"}})}}},
      {"LDAESTIMATE_ANY",
       {{"DATA", documents}, {"PARAMETERS", params({{"TOPICS", "800"}, {"SEED", "1"}, {"ITERATION", M}})}}},
      {"FACTOR_ANALYSIS_ANY", {{"DATA", wide}, {"PARAMETERS", params({{"FACTOR_NUMBER", "2"}})}}},
  };
  for (const Case& c : cases) expectTheCancelEndsItAt(c.entry, c.inputs, {0.2, 0.8});
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// Least squares whose decompositions grow with the degree, each cancelled at
// two moments of the call's own rather than the clock's: when a job of the
// step before the decomposition starts (the design's row jobs, or the
// normal equations' products), and halfway from then to the end of the
// same call run uncancelled on this machine. A polynomial of degree 200 on
// 100,000 points: its normal equations (with the QR their singular system
// falls back to), its column-pivoting QR and its SVD (the QR, U and the
// Jacobi sweeps) each took seconds without a poll. Under the sanitizers on
// 5,000 points: a product job stays below the product's tile (its polls come
// between tiles), and on 10,000 points one took 3 to 3.8 s there (about a
// tenth of that in an optimised build), as long as the sanitized bound.
TEST(LongCallStop, LeastSquaresThatGrowWithTheDegreeStopAtTheCancel) {
  const int n = zfntest::kAddressSanitized ? 5000 : 100000;
  std::ostringstream points;
  points.precision(17);
  points << "ID:INTEGER,Y:DOUBLE,X:DOUBLE\n";
  for (int i = 0; i < n; ++i) {
    const double x = -1.0 + 2.0 * static_cast<double>((i * 7919LL) % n) / n;
    points << i << "," << std::sin(3.0 * x) + 0.1 * std::cos(17.0 * i) << "," << x << "\n";
  }
  const auto fit = [&](const char* alg, const char* threads) {
    return std::map<std::string, std::string>{
        {"DATA", points.str()},
        {"PARAMETERS", params({{"POLYNOMIAL_NUM", "200"}, {"ALG", alg}, {"THREAD_NUMBER", threads}})}};
  };
  struct Case {
    std::map<std::string, std::string> inputs;
    std::string job;  // the moment: a job of this method starts
  };
  const std::vector<Case> cases = {
      {fit("0", "2"), "matrixProductJob"},
      {fit("1", "1"), "PolyTransJob"},
      {fit("2", "1"), "PolyTransJob"},
  };
  const std::string entry = "POLYNOMIALREGRESSION_ANY";
  zfnhost::test::setJobLogEnabled(true);
  for (const Case& c : cases) {
    const auto started = [&] { return jobStarted(c.job); };
    zfnhost::test::clearJobLog();
    const EventOutcome whole = callEntryCancelledAt(entry, c.inputs, started, std::numeric_limits<double>::infinity());
    ASSERT_TRUE(whole.call.result.ok()) << whole.call.result.message;
    ASSERT_GT(whole.eventToEnd, 0.0) << c.job;
    for (const double part : {0.0, 0.5}) {
      zfnhost::test::clearJobLog();
      const EventOutcome o = callEntryCancelledAt(entry, c.inputs, started, part * whole.eventToEnd);
      // a faster run may end with its result before the later moment
      if (part > 0 && o.call.result.ok() && o.call.seconds < 0) continue;
      EXPECT_EQ(o.call.result.status, zfnhost::CallOutcome::Status::Failed) << c.job << " " << part;
      EXPECT_NE(o.call.result.message.find(kCancelError + ":User canceled"), std::string::npos)
          << c.job << " " << part << ": " << o.call.result.message;
      EXPECT_GE(o.call.seconds, 0.0) << c.job << " " << part << ": ended before the cancel";
      EXPECT_LT(o.call.seconds, zfntest::kStopWithin)
          << c.job << " " << part << ": did not stop within " << zfntest::kStopWithin << " s of the cancel ("
          << o.call.seconds << " s; " << whole.eventToEnd << " s from the moment to the end uncancelled)";
    }
  }
  zfnhost::test::setJobLogEnabled(false);
}

// The symmetric eigensolver of a scaling of 1,500 points (its vectors of a
// 1500 x 1500 matrix: the Householder reduction, the reflectors gathered,
// then the shifted QR iteration, seconds in all), cancelled at three moments
// of the call's own: when the call's node holds the solver's working matrix
// beside the centred matrix and the vectors (the reduction starts), and a
// third and two thirds of the way from then to the end of the same call run
// uncancelled on this machine.
TEST(LongCallStop, TheSymmetricEigensolverStopsInEachOfItsSteps) {
  const std::uint64_t n = zfntest::kAddressSanitized ? 700 : 1500;
  const std::map<std::string, std::string> inputs = {{"DATA", blobs(static_cast<int>(n), 2)},
                                                     {"PARAMETERS", params({{"INPUT_TYPE", "0"}})}};
  const std::string entry = "MDS_ANY";
  zfnhost::test::setAllocatorLogEnabled(true);
  const auto solving = [&] { return nodeHolds("KIBMDSAllocator", 3 * 8 * n * n); };
  zfnhost::test::clearAllocatorLog();
  const EventOutcome whole = callEntryCancelledAt(entry, inputs, solving, std::numeric_limits<double>::infinity());
  ASSERT_TRUE(whole.call.result.ok()) << whole.call.result.message;
  ASSERT_GT(whole.eventToEnd, 0.0);
  for (const double part : {0.0, 1.0 / 3.0, 2.0 / 3.0}) {
    zfnhost::test::clearAllocatorLog();
    const EventOutcome o = callEntryCancelledAt(entry, inputs, solving, part * whole.eventToEnd);
    // a faster run may end with its result before a later moment
    if (part > 0 && o.call.result.ok() && o.call.seconds < 0) continue;
    EXPECT_EQ(o.call.result.status, zfnhost::CallOutcome::Status::Failed) << part;
    EXPECT_NE(o.call.result.message.find(kCancelError + ":User canceled"), std::string::npos)
        << part << ": " << o.call.result.message;
    EXPECT_GE(o.call.seconds, 0.0) << part << ": ended before the cancel";
    EXPECT_LT(o.call.seconds, zfntest::kStopWithin)
        << part << ": did not stop within " << zfntest::kStopWithin << " s of the cancel (" << o.call.seconds << " s; "
        << whole.eventToEnd << " s from the moment to the end uncancelled)";
  }
  zfnhost::test::setAllocatorLogEnabled(false);
}

// Principal components of 12,288 rows of 1500 columns (with scores), and
// the condition index that runs them: the data's QR by blocks of 4096 rows,
// the blocks' triangles combined pairwise, then the SVD of the last
// triangle. Cancelled at two moments of the call's own: when its node holds
// the data and the first block (the blocks' QR runs), and when it has given
// the block back (the combinations run; they and the SVD after them took
// seconds without a poll).
TEST(LongCallStop, ComponentsOfManyColumnsStopAtTheCancel) {
  const std::uint64_t n = zfntest::kAddressSanitized ? 8192 : 12288, p = zfntest::kAddressSanitized ? 600 : 1500;
  const std::string wide = randomColumns(n, p, 12345);
  // the node's data, the blocks' two levels of triangles and one block of rows
  const std::uint64_t blocks = n / 4096, triangle = 8 * p * p, rows = 8 * 4096 * p;
  const std::uint64_t blockPhase = 8 * n * p + (blocks + (blocks + 1) / 2) * triangle + rows;
  const std::vector<std::pair<std::string, std::string>> cases = {{"PCA_ANY", params({{"SCORES", "1"}})},
                                                                  {"CONDITIONINDEX_ANY", params({})}};
  zfnhost::test::setAllocatorLogEnabled(true);
  for (const auto& [entry, parameters] : cases) {
    const std::map<std::string, std::string> inputs = {{"DATA", wide}, {"PARAMETERS", parameters}};
    const std::vector<std::pair<const char*, std::function<bool()>>> moments = {
        {"the blocks", [&] { return nodeHolds("KIB_PCA", blockPhase); }},
        {"the combinations", [&] { return nodeGaveBack("KIB_PCA", blockPhase, (rows - 2 * triangle) / 2); }}};
    for (const auto& [moment, event] : moments) {
      zfnhost::test::clearAllocatorLog();
      const EventOutcome o = callEntryCancelledAt(entry, inputs, event);
      EXPECT_EQ(o.call.result.status, zfnhost::CallOutcome::Status::Failed) << entry << " " << moment;
      EXPECT_NE(o.call.result.message.find(kCancelError + ":User canceled"), std::string::npos)
          << entry << " " << moment << ": " << o.call.result.message;
      EXPECT_GE(o.call.seconds, 0.0) << entry << " " << moment << ": ended before the cancel";
      EXPECT_LT(o.call.seconds, zfntest::kStopWithin) << entry << " " << moment << ": did not stop within "
                                                      << zfntest::kStopWithin << " s (" << o.call.seconds << " s)";
    }
  }
  zfnhost::test::setAllocatorLogEnabled(false);
}

// Principal components of 2,600 rows of 1,600 columns (with scores), and the
// condition index that runs them: the data's QR in one block of rows, then
// the SVD of its 1600 x 1600 triangle (its cost grows with the cube of the
// columns: seconds). Cancelled at three moments of the SVD's own, told by
// what the call's node holds: when the rows' QR has given its block back and
// the node holds no more than the SVD's copy beside what it held before (the
// bidiagonalisation runs), when the node holds the QR iteration's batch of
// rotations (16 sweeps' cosines and sines for every column) beside the copy,
// and once it has given the batch back (the reflectors' product with the
// vectors runs).
TEST(LongCallStop, TheTriangleOfManyColumnsDecomposesStoppably) {
  const std::uint64_t n = zfntest::kAddressSanitized ? 1024 : 2600, p = zfntest::kAddressSanitized ? 600 : 1600;
  const std::string wide = randomColumns(n, p, 4711);
  struct Case {
    std::string entry, parameters;
    std::uint64_t columns;  // the decomposed ones: the condition index adds its intercept
  };
  const std::vector<Case> cases = {{"PCA_ANY", params({{"SCORES", "1"}}), p},
                                   {"CONDITIONINDEX_ANY", params({}), p + 1}};
  zfnhost::test::setAllocatorLogEnabled(true);
  for (const Case& c : cases) {
    const std::uint64_t q = c.columns, square = 8 * q * q, data = 8 * n * q;
    // the data, the loadings and the triangle, then the rows' block with the
    // QR's two triangles; the SVD's copy of the triangle and, in the
    // iteration, its batch of 2 x 16 values per column
    const std::uint64_t held = data + 2 * square, blocks = held + 2 * square + data;
    const std::uint64_t batch = 8 * 2 * 16 * q, iteration = held + square + batch;
    const std::map<std::string, std::string> inputs = {{"DATA", wide}, {"PARAMETERS", c.parameters}};
    // the rows' QR has ended: the node held its block and gave it back
    const auto qrEnded = [&] { return nodeGaveBack("KIB_PCA", blocks, blocks - held - 3 * square / 2); };
    const std::vector<std::pair<const char*, std::function<bool()>>> moments = {
        {"the bidiagonalisation", qrEnded},
        {"the iteration",
         [&, ended = false]() mutable {
           ended = ended || qrEnded();
           return ended && nodeHolds("KIB_PCA", iteration);
         }},
        {"the reflectors' product", [&, ended = false, iterated = false]() mutable {
           ended = ended || qrEnded();
           iterated = iterated || (ended && nodeHolds("KIB_PCA", iteration));
           return iterated && !nodeHolds("KIB_PCA", iteration - batch / 2);
         }}};
    for (const auto& [moment, event] : moments) {
      zfnhost::test::clearAllocatorLog();
      const EventOutcome o = callEntryCancelledAt(c.entry, inputs, event);
      EXPECT_EQ(o.call.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry << " " << moment;
      EXPECT_NE(o.call.result.message.find(kCancelError + ":User canceled"), std::string::npos)
          << c.entry << " " << moment << ": " << o.call.result.message;
      EXPECT_GE(o.call.seconds, 0.0) << c.entry << " " << moment << ": ended before the cancel";
      EXPECT_LT(o.call.seconds, zfntest::kStopWithin) << c.entry << " " << moment << ": did not stop within "
                                                      << zfntest::kStopWithin << " s (" << o.call.seconds << " s)";
    }
  }
  zfnhost::test::setAllocatorLogEnabled(false);
}

// A topic model of a million topics over four short documents, one sweep:
// its set-up of the topics, the copy of the best ones, the rows of the
// topics' tables and the release of the topics took a good part of a second
// each without a poll. Cancelled at two moments of the call's own: when its
// node holds the working topics (the sweep, the copy and the tables follow),
// and when it holds them twice (the best ones being copied, the tables
// follow).
TEST(LongCallStop, AMillionTopicsStopAtTheCancel) {
  const std::uint64_t topics = zfntest::kAddressSanitized ? 200000 : 1000000;
  const std::map<std::string, std::string> inputs = {
      {"DATA",
       "ID:INTEGER,TEXT:VARCHAR\n1,apple banana apple cherry\n2,banana cherry date\n3,apple date egg fig\n4,fig egg\n"},
      {"PARAMETERS", params({{"TOPICS", std::to_string(topics)}, {"SEED", "1"}, {"ITERATION", "1"}})}};
  // each topic's counts and probabilities over the 4 documents and 6 words
  const std::uint64_t working = topics * 16 * (4 + 6);
  zfnhost::test::setAllocatorLogEnabled(true);
  for (const std::uint64_t held : {working, 2 * working}) {
    zfnhost::test::clearAllocatorLog();
    const EventOutcome o =
        callEntryCancelledAt("LDAESTIMATE__OVERLOAD_2_6", inputs, [&] { return nodeHolds("KibLDAEstimate", held); });
    EXPECT_EQ(o.call.result.status, zfnhost::CallOutcome::Status::Failed) << held;
    EXPECT_NE(o.call.result.message.find(kCancelError + ":User canceled"), std::string::npos)
        << held << ": " << o.call.result.message;
    EXPECT_GE(o.call.seconds, 0.0) << held << ": ended before the cancel";
    EXPECT_LT(o.call.seconds, zfntest::kStopWithin)
        << held << ": did not stop within " << zfntest::kStopWithin << " s (" << o.call.seconds << " s)";
  }
  zfnhost::test::setAllocatorLogEnabled(false);
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// ARMA orders in the hundreds on a long series: the start values regress the
// series on hundreds of its lags, one least-squares decomposition of
// 20,000 x 599 that takes seconds. It stops at the cancel, within it, as a
// fit of a hundred lags does within the Kalman filter of its likelihood; and an
// order search whose largest regressions cannot be held is refused before it
// starts, naming the limits that make them.
TEST(LongCallStop, ARegressionOnManyLagsStopsAndAnOrderSearchAsksFirst) {
  // an AR(1) series: 20,000 points for the regression, 50,000 for the search
  std::string shorter = "ID:INTEGER,Y:DOUBLE\n", points = shorter;
  double y = 0.0;
  std::uint32_t state = 7;
  for (int i = 0; i < 50000; ++i) {
    state = state * 1664525u + 1013904223u;
    y = 0.6 * y + (static_cast<double>(state >> 8) / 16777216.0 - 0.5);
    const std::string row = std::to_string(i + 1) + "," + std::to_string(y) + "\n";
    points += row;
    if (i < 20000) shorter += row;
  }
  expectTheCancelEndsItAt("ARIMA_ANY", {{"DATA", shorter}, {"PARAMETERS", params({{"P", "300"}, {"Q", "299"}})}},
                          {0.3, 1.0});
  // the likelihood of 100 lags over 200,000 points (40,000 under the address
  // sanitizer): each Kalman filter pass of the fit takes a second
  const int length = zfntest::kAddressSanitized ? 40000 : 200000;
  std::string longer = "ID:INTEGER,Y:DOUBLE\n";
  y = 0.0;
  for (int i = 0; i < length; ++i) {
    state = state * 1664525u + 1013904223u;
    y = 0.6 * y + (static_cast<double>(state >> 8) / 16777216.0 - 0.5);
    longer += std::to_string(i + 1) + "," + std::to_string(y) + "\n";
  }
  expectTheCancelEndsItAt("ARIMATRAIN", {{"DATA", longer}, {"PARAMETERS", params({{"P", "100"}, {"D", "0"}})}},
                          {1.0, 2.5});

  qtk::allocator& host = qtk::allocator::global_allocator();
  const std::uint64_t before = host.limit();
  const std::uint64_t resident = zfntest::settledResidentBytes();
  host.set_limit(resident + (std::uint64_t{1} << 30));
  const Outcome o = callEntry("AUTOARIMA_ANY",
                              {{"DATA", points},
                               {"PARAMETERS", params({{"MAX_P", "1000"},
                                                      {"MAX_Q", "1000"},
                                                      {"SEARCH_STRATEGY", "0"},
                                                      {"MAX_ORDER", "2000"},
                                                      {"SEASONAL_PERIOD", "1"},
                                                      {"THREAD_RATIO", "0.0"}})}},
                              0);
  host.set_limit(before);
  EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Failed);
  EXPECT_NE(o.result.message.find("Memory allocation failed:the order search up to MAX_P 1000 and MAX_Q 1000 on "
                                  "50000 points (1 searcher) needs about "),
            std::string::npos)
      << o.result.message;
  EXPECT_LT(o.seconds, 10.0);
  EXPECT_LT(qtk::process_resident_bytes(), resident + (std::uint64_t{512} << 20));
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// A model comparison whose candidates are all running when the cancel comes
// (one job each: no job takes another candidate, so none polls between
// candidates): the cancel that the candidates' trainers raise is the call's
// error, not a MESSAGE row of each and a success; in both forms, at two
// moments of the training.
TEST(LongCallStop, ModelComparisonsEndWithTheCancel) {
  std::string rows = "ID:INTEGER,X1:DOUBLE,X2:DOUBLE,X3:DOUBLE,Y:DOUBLE\n";
  for (int i = 0; i < 2000; ++i) {
    const double a = std::sin(i * 0.37), b = std::cos(i * 0.91), c = (i * 13 % 17) / 17.0;
    rows += std::to_string(i) + "," + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
            std::to_string(2 * a - b + 0.5 * c + 0.1 * std::sin(i * 1.7)) + "\n";
  }
  // three boosted-tree candidates of a thousand deep rounds each
  std::string config = "ID:VARCHAR,METHOD:VARCHAR,CONFIG:VARCHAR\n";
  for (int k = 0; k < 3; ++k)
    config += "c" + std::to_string(k) + ",HGBT,\"{\"\"ITER_NUM\"\":1000,\"\"MAX_DEPTH\"\":8}\"\n";
  const std::string parameters = params({{"HAS_ID", "1"}, {"DEPENDENT_VARIABLE", "Y"}, {"THREAD_NUMBER", "3"}});
  expectTheCancelEndsItAt("MODEL_COMPARISON_REGRESSION_ANY",
                          {{"DATA", rows}, {"CONFIG", config}, {"PARAMETERS", parameters}}, {0.2, 0.6});
  expectTheCancelEndsItAt(
      "MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY",
      {{"TRAINING_DATA", rows}, {"TESTING_DATA", rows}, {"CONFIG", config}, {"PARAMETERS", parameters}}, {0.2, 0.6});
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// Regression fits whose long stretches polled nothing, each cancelled at two
// moments inside them: the linear regression's elastic net by ADMM, in a
// search of ten folds and alone, iterating without end; the
// logistic regression's statistics after its search (the singular value
// decomposition of the Gram matrix of a thousand levels: seconds); a
// Gaussian GLM of 1200 covariates, whose normal equations take a large
// share of a second per step and which returned success when the cancel came
// in its last step or after it.
TEST(LongCallStop, RegressionSolversAndStatisticsEndAtTheCancel) {
  const std::string M = std::to_string(kIntMax);
  std::ostringstream linear;
  linear << "ID:INTEGER,Y:DOUBLE,A:DOUBLE,B:DOUBLE,C:DOUBLE\n";
  for (int i = 0; i < 1000; ++i) {
    const double a = (i * 37 % 101) * 0.5, b = (i * 53 % 89) * 0.25, c = (i * 17 % 31) * 1.5;
    linear << i << "," << 2 + 0.3 * a - 0.1 * b + 0.05 * c + std::sin(i * 0.7) << "," << a << "," << b << "," << c
           << "\n";
  }
  // 3000 rows over 1000 levels of C: 1001 design columns
  std::ostringstream levels;
  levels << "ID:INTEGER,A:DOUBLE,C:VARCHAR,Y:INTEGER\n";
  for (int i = 0; i < 3000; ++i) {
    const double a = std::sin(i * 0.37);
    levels << i << "," << a << ",c" << i % 1000 << "," << (a + std::sin(i * 1.7) > 0 ? 1 : 0) << "\n";
  }
  // 1500 rows of 1200 covariates; under the address sanitizer, whose
  // matrix kernels run many times slower (the decompositions of the
  // covariance too, which poll only before and after), 600 of 300
  const int wideRows = zfntest::kAddressSanitized ? 600 : 1500, wideColumns = zfntest::kAddressSanitized ? 300 : 1200;
  std::ostringstream wide;
  wide << "ID:INTEGER,Y:DOUBLE";
  for (int j = 0; j < wideColumns; ++j) wide << ",X" << j << ":DOUBLE";
  wide << "\n";
  wide.precision(3);
  for (int i = 0; i < wideRows; ++i) {
    wide << i << "," << 1 + std::sin(i * 1.7);
    for (int j = 0; j < wideColumns; ++j) wide << "," << std::sin(i * 0.7 + j * 1.3) + std::cos(i * 0.11 * (j + 1));
    wide << "\n";
  }
  const std::vector<std::pair<std::string, std::string>> endless = {
      {"HAS_ID", "1"}, {"MAX_ITERATION", M}, {"THRESHOLD", "1e-300"}, {"ENET_LAMBDA", "0.01"}};
  const auto with = [](std::vector<std::pair<std::string, std::string>> rows,
                       const std::vector<std::pair<std::string, std::string>>& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
  };
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::vector<double> moments;
  };
  const std::vector<Case> cases = {
      {"LRREGRESSION_ANY",
       {{"DATA", linear.str()},
        {"PARAMETERS", params(with(endless, {{"ALG", "6"},
                                             {"RESAMPLING_METHOD", "cv"},
                                             {"FOLD_NUM", "10"},
                                             {"PARAM_SEARCH_STRATEGY", "grid"},
                                             {"ENET_ALPHA_VALUES", "{0.1,0.5}"},
                                             {"EVALUATION_METRIC", "RMSE"}}))}},
       {0.3, 0.9}},
      {"LRREGRESSION_ANY", {{"DATA", linear.str()}, {"PARAMETERS", params(with(endless, {{"ALG", "7"}}))}}, {0.3, 0.9}},
      {"LOGISTICREGRESSION_ANY",
       {{"DATA", levels.str()},
        {"PARAMETERS", params({{"HAS_ID", "1"},
                               {"RESAMPLING_METHOD", "cv"},
                               {"FOLD_NUM", "2"},
                               {"PARAM_SEARCH_STRATEGY", "grid"},
                               {"ENET_LAMBDA_VALUES", "{0.001,0.01}"},
                               {"EVALUATION_METRIC", "ACCURACY"},
                               {"STAT_INF", "1"},
                               {"SEED", "1"}})}},
       {1.0, 2.5}},
      {"GLM_ANY",
       {{"DATA", wide.str()}, {"PARAMETERS", params({{"FAMILY", "gaussian"}, {"DEPENDENT_VARIABLE", "Y"}})}},
       {0.3, 0.6}},
  };
  for (const Case& c : cases) expectTheCancelEndsItAt(c.entry, c.inputs, c.moments);
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// A decision tree grown 30 levels deep over 200,000 rows of three classes
// that overlap, C4.5 and CART alike, cancelled at two moments: the growth
// of its nodes (each seeking its split over its rows), and after it the
// model text, its rules and their table rows, once polled nothing.
TEST(LongCallStop, ADeepTreeEndsAtTheCancelWhileItGrowsAndIsWritten) {
  std::ostringstream rows;
  rows << "ID:INTEGER";
  for (int j = 0; j < 6; ++j) rows << ",X" << j << ":DOUBLE";
  rows << ",L:VARCHAR\n";
  for (int i = 0; i < 200000; ++i) {
    const int c = (i * 7 + i / 3) % 3;
    rows << i;
    for (int j = 0; j < 6; ++j)
      rows << "," << c + 1.5 * std::sin(i * 0.37 * (j + 1) + j) + std::cos(i * 0.011 * (j + 2));
    rows << ",c" << c << "\n";
  }
  for (const char* algorithm : {"1", "3"})
    expectTheCancelEndsItAt(
        "DECISIONTREE_ANY",
        {{"DATA", rows.str()}, {"PARAMETERS", params({{"ALGORITHM", algorithm}, {"MAX_DEPTH", "30"}})}}, {0.2, 0.6});
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// Working sets that were taken until an allocation failed (a raw "allocation
// of N bytes failed in allocator X" naming nothing), or outside the
// allocator tree past the host's limit (a decision tree's model text, built
// as a JSON document of every node), or refused naming a horizon of ten
// steps where the observed rows took the memory: each is asked for before it
// is taken and refused with the memory error naming it.
TEST(LongCallStop, ColumnAndModelWorkingSetsAreAskedForBeforeTheyAreTaken) {
  const auto column = [](const std::string& header, int rows, int columns, bool holes) {
    std::string s = header + "\n";
    for (int i = 0; i < rows; ++i) {
      if (header.rfind("ID:", 0) == 0) s += std::to_string(i) + ",";
      for (int j = 0; j < columns; ++j) {
        if (j > 0) s += ",";
        if (!(holes && i % 10 == j)) s += std::to_string((i * 7919LL + j * 31) % 1003);
      }
      s += "\n";
    }
    return s;
  };
  std::ostringstream tree;
  tree << "ID:INTEGER";
  for (int j = 0; j < 6; ++j) tree << ",X" << j << ":DOUBLE";
  tree << ",L:VARCHAR\n";
  // three classes around 0, 1 and 2 whose features overlap (a sum of three
  // uniform draws of a fixed generator as the noise): C4.5 grows tens of
  // thousands of nodes
  std::uint64_t state = 12345;
  const auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < 60000; ++i) {
    const int c = i % 3;
    tree << i;
    for (int j = 0; j < 6; ++j) tree << "," << c + 1.2 * (uniform() + uniform() + uniform() - 1.5) * 2;
    tree << ",c" << c << "\n";
  }
  // 200000 labelled rows of three classes and each row's three probabilities
  std::string aucLabels = "ID:INTEGER,CLASS:INTEGER\n", aucScores = "ID:INTEGER,CLASS:INTEGER,P:DOUBLE\n";
  for (int i = 0; i < 200000; ++i) {
    aucLabels += std::to_string(i) + "," + std::to_string(i % 3) + "\n";
    for (int c = 0; c < 3; ++c)
      aucScores += std::to_string(i) + "," + std::to_string(c) + "," + (c == i % 3 ? "0.5" : "0.25") + "\n";
  }
  // 500000 rows of a text attribute, an integer one and a text label
  std::string labelled = "ID:INTEGER,A:VARCHAR,B:INTEGER,L:VARCHAR\n";
  for (int i = 0; i < 500000; ++i)
    labelled += std::to_string(i) + ",a" + std::to_string(i % 7) + "," + std::to_string((i * 7919LL) % 1003) + ",c" +
                std::to_string((i % 7 + i % 3) % 3) + "\n";
  // 100000 sentences of six tokens
  std::string sentences = "DOC:INTEGER,POS:INTEGER,WORD:VARCHAR,LABEL:VARCHAR\n";
  const char* const words[] = {"Mr", "Smith", "went", "to", "Paris", "today"};
  const char* const tags[] = {"O", "PER", "O", "O", "LOC", "O"};
  for (int d = 0; d < 100000; ++d)
    for (int t = 0; t < 6; ++t)
      sentences +=
          std::to_string(d) + "," + std::to_string(t) + "," + words[t] + std::to_string(d % 50) + "," + tags[t] + "\n";
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::vector<std::string> what;  // texts the refusal holds
    std::uint64_t limitMiB;         // the host's limit beyond what the process holds
  };
  const std::vector<Case> cases = {
      {"BINNING_ANY",
       {{"DATA", column("ID:INTEGER,X:DOUBLE", 1000000, 1, false)},
        {"PARAMETERS", params({{"BINNING_METHOD", "0"}, {"SMOOTH_METHOD", "0"}, {"BIN_NUMBER", "10"}})}},
       {"the binning of 1000000 values"},
       4},
      {"TTEST_ANY",
       {{"DATA", column("X:DOUBLE,Y:DOUBLE", 1000000, 2, false)}, {"PARAMETERS", params({})}},
       {"the values of 1000000 rows of 2 columns"},
       4},
      {"DATASUMMARY_ANY",
       {{"DATA", column("ID:INTEGER,X:DOUBLE", 1000000, 1, false)}, {"PARAMETERS", params({})}},
       {"the work buffer of a column of 1000000 rows"},
       4},
      // the median of two columns with NULLs keeps their values
      {"SUBSTITUTE_MISSING_VALUES_ANY",
       {{"DATA", column("ID:INTEGER,A:DOUBLE,B:DOUBLE", 1000000, 2, true)},
        {"PARAMETERS", params({{"IMPUTATION_TYPE", "2"}, {"HAS_ID", "1"}})}},
       {"the values of ", " rows to impute"},
       4},
      // the fitted values of the observed rows, not the ten steps of the
      // horizon, are what the memory cannot hold
      {"CROSTON_ANY",
       {{"DATA", series(20000)}, {"PARAMETERS", params({{"FORECAST_NUM", "10"}})}},
       {"the fitted values of 20000 rows and FORECAST_NUM 10"},
       1},
      {"TRIPLESMOOTH_ANY",
       {{"DATA", series(20000)}, {"PARAMETERS", params({{"FORECAST_NUM", "10"}, {"CYCLE", "12"}})}},
       {"the fitted values of 20000 rows and FORECAST_NUM 10"},
       1},
      {"DECISIONTREE_ANY",
       {{"DATA", tree.str()}, {"PARAMETERS", params({{"ALGORITHM", "1"}, {"MAX_DEPTH", "30"}})}},
       {"the model text of ", " tree nodes"},
       24},
      // every pair of 20000 points' squared difference and a copy for their
      // median (3.2 GB), and the costs and last changes of 20000 points for
      // up to 10000 changes (3.2 GB): both were taken until an allocation failed
      {"CPDETECTION_ANY",
       {{"DATA", series(20000, "ID:INTEGER,X:DOUBLE")},
        {"PARAMETERS", params({{"SOLVER", "AdpPelt"}, {"COSTFUNCTION", "Normal_RBF"}})}},
       {"the RBF kernel of ", " samples"},
       64},
      {"CPDETECTION_ANY",
       {{"DATA", series(20000, "ID:INTEGER,X:DOUBLE")},
        {"PARAMETERS", params({{"SOLVER", "PrunedDP"}, {"COSTFUNCTION", "Normal_M"}, {"MaxK", "10000"}})}},
       {"PrunedDP's costs of ", " points for "},
       64},
      // a column of a million distinct values: its rows in value order, then
      // the detail table's row for each value
      {"ENTROPY_ANY",
       {{"DATA", column("ID:INTEGER,X:DOUBLE", 1000000, 1, false)}, {"PARAMETERS", params({})}},
       {"the distinct values of column ID (1000000 rows)"},
       4},
      {"ENTROPY_ANY",
       {{"DATA", column("ID:INTEGER,X:DOUBLE", 1000000, 1, false)}, {"PARAMETERS", params({})}},
       {"DISTINCT_VALUE_COUNT_DETAIL 1 (1000000 rows of distinct values)"},
       48},
      // the SVD's copies of a design of a million rows (48 MB), after the
      // design itself (the limit below either, also where the design takes
      // memory the process already holds)
      {"LRREGRESSION_ANY",
       {{"DATA", column("ID:INTEGER,Y:DOUBLE,A:DOUBLE,B:DOUBLE", 1000000, 3, false)},
        {"PARAMETERS", params({{"ALG", "2"}})}},
       {"linear regression SVD of 1000000 x 3 (ALG 2)"},
       40},
      // a million rows' values, assignments and distances, then their bounds
      {"ACCELERATEDKMEANS_ANY",
       {{"DATA", column("ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE", 1000000, 3, false)},
        {"PARAMETERS", params({{"GROUP_NUMBER", "3"}})}},
       {"the attributes of 1000000 rows (3 continuous columns and 0 category codes)"},
       24},
      {"ACCELERATEDKMEANS_ANY",
       {{"DATA", column("ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE", 1000000, 3, false)},
        {"PARAMETERS", params({{"GROUP_NUMBER", "3"}})}},
       {"the bounds of 1000000 rows to GROUP_NUMBER 3 centres"},
       // the sanitizers' redzones take some 24 MiB of the room before the
       // attributes' 34 are asked for; the bounds need 76, more than the
       // room also where the attributes reuse memory the process holds
       zfntest::kAddressSanitized ? 64u : 40u},
      // the training rows of a network, a value for each of the 1003 levels
      // of a category column (1.5 GB)
      {"CREATEMLP_ANY",
       {{"DATA", column("ID:INTEGER,A:INTEGER,B:DOUBLE", 200000, 2, false)},
        {"PARAMETERS", params({{"HAS_ID", "1"},
                               {"FUNCTIONALITY", "1"},
                               {"CATEGORICAL_VARIABLE", "A"},
                               {"HIDDEN_LAYER_SIZE", "4,2"},
                               {"HIDDEN_LAYER_ACTIVE_FUNC", "3"},
                               {"OUTPUT_LAYER_ACTIVE_FUNC", "3"},
                               {"TRAINING_STYLE", "0"}})}},
       {"the training data of 200000 rows (1004 values a row, a category's levels one each)"},
       64},
      {"MULTICLASS_AUC_ANY",
       {{"DATA1", aucLabels}, {"DATA2", aucScores}, {"PARAMETERS", params({})}},
       {"the pooled curve of 200000 labelled rows and 600000 predicted rows"},
       16},
      // the features of a million rows, their order by value and the rows'
      // boosting state (about 160 MB), before the features are made
      {"GBDT_ANY",
       {{"DATA", column("ID:INTEGER,A:DOUBLE,B:DOUBLE,Y:DOUBLE", 1000000, 3, false)},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"ITER_NUM", "3"}})}},
       {"the features of 1000000 rows (2 values a row, a category's values one each)"},
       64},
      // the model document of tens of thousands of core points (built
      // outside the allocator tree, about 40 MB here), not the clustering
      {"DBSCAN_ANY",
       {{"DATA", blobs(50000, 4)}, {"PARAMETERS", params({{"AUTO_PARAM", "true"}})}},
       {"SAVE_MODEL 1 (the model of ", " core points)"},
       16},
      // the decision tree's copy of the table (34 MiB), C4.5 and CART alike,
      // asked for before the tree-learning container's values and codes of
      // every row (about 36 MB); the naive Bayes training's container
      // (38 MB)
      {"DECISIONTREE_ANY",
       {{"DATA", labelled}, {"PARAMETERS", params({{"ALGORITHM", "1"}, {"HAS_ID", "1"}})}},
       {"the training data's copy (500000 rows of 4 columns)"},
       16},
      {"DECISIONTREE_ANY",
       {{"DATA", labelled}, {"PARAMETERS", params({{"ALGORITHM", "3"}, {"HAS_ID", "1"}})}},
       {"the training data's copy (500000 rows of 4 columns)"},
       16},
      {"NBCTRAIN_ANY",
       {{"DATA", labelled}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"LAPLACE", "1.0"}})}},
       {"the training data of 500000 rows of 3 columns"},
       16},
      // a fold's copy of its training rows (26 MB), after the search's
      // lists (19 MB), before the folds' models
      {"NBCTRAIN_ANY",
       {{"DATA", labelled},
        {"PARAMETERS", params({{"HAS_ID", "1"},
                               {"LAPLACE", "1.0"},
                               {"RESAMPLING_METHOD", "cv"},
                               {"FOLD_NUM", "5"},
                               {"EVALUATION_METRIC", "ACCURACY"}})}},
       {"the training rows of a fold (400000 rows)"},
       24},
      // the feature lists of 600000 tokens (about 140 MB), made in small
      // pieces after the sorted rows and the words (about 80 MB): the limit
      // below them also where they take memory the process already holds
      {"CRF_ANY",
       {{"DATA", sentences}, {"PARAMETERS", params({{"MAX_ITERATION", "1"}})}},
       // under the sanitizers the process grows by some 130 MiB while the
       // feature index takes its 60 (redzones and quarantine): the index's
       // own charge may meet the limit first
       zfntest::kAddressSanitized ? std::vector<std::string>{"the feature", " of 600000 tokens needs about "}
                                  : std::vector<std::string>{"the features of 600000 tokens"},
       // under the sanitizers the sorted copy (53 MB) stays in the
       // quarantine beside the words and their lists (64 MiB)
       zfntest::kAddressSanitized ? 128u : 100u},
  };
  for (const Case& c : cases) {
    // the limit beyond what the process holds once the inputs are read
    const Outcome o =
        callEntryLimited(c.entry, c.inputs, [&](std::uint64_t resident) { return resident + (c.limitMiB << 20); }).call;
    EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry;
    EXPECT_NE(o.result.message.find("Memory allocation failed:" + c.what.front()), std::string::npos)
        << c.entry << ": " << o.result.message;
    for (const std::string& part : c.what)
      EXPECT_NE(o.result.message.find(part), std::string::npos) << c.entry << ": " << o.result.message;
    EXPECT_NE(o.result.message.find(" needs about "), std::string::npos) << c.entry << ": " << o.result.message;
  }
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// A forecast of a million steps of a multiplicative season of 2,000 periods:
// each step's variance sums over the whole cycle, two billion terms that
// took six seconds without a poll, after which the call returned its result
// as if no cancel had come (so did a horizon of tens of millions in the
// copies and rows of the outputs). Cancelled when the call's node holds the
// forecast's horizon, and when it holds the intervals' widths too.
TEST(LongCallStop, ALongForecastHorizonStopsAtTheCancel) {
  const int cycle = 2000, n = 2 * cycle + 40;
  const std::uint64_t horizon = zfntest::kAddressSanitized ? 250000 : 1000000;
  std::string data = "ID:INTEGER,Y:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    data += std::to_string(i + 1) + "," + std::to_string(20 + 5 * std::sin(i * 6.283185307179586 / cycle) + 0.001 * i) +
            "\n";
  const std::map<std::string, std::string> inputs = {{"DATA", data},
                                                     {"PARAMETERS", params({{"FORECAST_MODEL_NAME", "TESM"},
                                                                            {"CYCLE", std::to_string(cycle)},
                                                                            {"FORECAST_NUM", std::to_string(horizon)},
                                                                            {"MAX_ITERATION", "4"},
                                                                            {"OPTIMIZER_RANDOM_SEED", "1"}})}};
  zfnhost::test::setAllocatorLogEnabled(true);
  for (const auto& [moment, bytes] : std::vector<std::pair<const char*, std::uint64_t>>{
           {"the horizon", 8 * horizon}, {"the intervals' widths", 24 * horizon}}) {
    zfnhost::test::clearAllocatorLog();
    const EventOutcome o = callEntryCancelledAt("FORECASTSMOOTHING", inputs,
                                                [&] { return nodeHolds("KIBFORECASTSMOOTHINGAllocator", bytes); });
    EXPECT_EQ(o.call.result.status, zfnhost::CallOutcome::Status::Failed) << moment;
    EXPECT_NE(o.call.result.message.find(kCancelError + ":User canceled"), std::string::npos)
        << moment << ": " << o.call.result.message;
    EXPECT_GE(o.call.seconds, 0.0) << moment << ": ended before the cancel";
    EXPECT_LT(o.call.seconds, zfntest::kStopWithin)
        << moment << ": did not stop within " << zfntest::kStopWithin << " s (" << o.call.seconds << " s)";
  }
  zfnhost::test::setAllocatorLogEnabled(false);
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// Working sets that were taken before any request, or past the one there
// was: the copies of their input tables that the tree learners, the SVM and
// the CRF make first (on the heap, outside the allocator tree), a forest's
// fields, the boosted trees' boosting state (a raw "allocation of 67200000
// bytes failed in allocator KIBGBTTrain" on 4,200,000 rows), an SVM's class
// pair and the solver's vectors over it (1,378 MiB under a limit of 1 GiB,
// and running), the seasonal unit-root test that chooses SEASONAL_D (its
// regressors, n x SEASONAL_PERIOD, were "allocation of 800000000 bytes
// failed in allocator KIBAutoARIMAAllocator" naming nothing) and the
// Mahalanobis cost's pairs of samples (a raw allocation of 40 GB on 100,000
// points). Each is refused with the memory error naming it, under a limit
// below it; a call that takes it instead is cancelled after a while.
TEST(LongCallStop, TableCopiesAndTrainingSetsAreAskedForBeforeTheyAreTaken) {
  const std::string forest = forestRows(200000);
  // 200000 rows of a feature in two classes
  std::ostringstream svm;
  svm << "ID:INTEGER,X:DOUBLE,C:INTEGER\n";
  for (int i = 0; i < 200000; ++i) {
    const double v = std::sin(i * 0.37) + std::cos(i * 0.011);
    svm << i << "," << v << "," << (v + 0.3 * std::sin(i * 1.7) > 0 ? 1 : 0) << "\n";
  }
  // rows of two and of three features by the names of the models below
  std::string twoFeatures = "ID:INTEGER,B:DOUBLE,C:DOUBLE\n",
              threeFeatures = "ID:INTEGER,A1:DOUBLE,A2:DOUBLE,A3:DOUBLE\n";
  for (int i = 0; i < 200000; ++i) {
    const std::string b = std::to_string(std::sin(i * 0.37)), c = std::to_string(std::cos(i * 0.011));
    twoFeatures += std::to_string(i) + "," + b + "," + c + "\n";
    threeFeatures += std::to_string(i) + "," + b + "," + c + "," + std::to_string(i % 7) + "\n";
  }
  // a cluster of each of those rows
  std::string clusterOf = "ID:INTEGER,CLASS:INTEGER\n";
  for (int i = 0; i < 200000; ++i) clusterOf += std::to_string(i) + "," + std::to_string(i % 3) + "\n";
  // 100000 sentences of six tokens
  std::string sentences = "DOC:INTEGER,POS:INTEGER,WORD:VARCHAR,LABEL:VARCHAR\n";
  const char* const words[] = {"Mr", "Smith", "went", "to", "Paris", "today"};
  const char* const tags[] = {"O", "PER", "O", "O", "LOC", "O"};
  for (int d = 0; d < 100000; ++d)
    for (int t = 0; t < 6; ++t)
      sentences +=
          std::to_string(d) + "," + std::to_string(t) + "," + words[t] + std::to_string(d % 50) + "," + tags[t] + "\n";
  // 20000 points of two series
  std::string twoSeries = "ID:INTEGER,X:DOUBLE,Z:DOUBLE\n";
  for (int i = 0; i < 20000; ++i)
    twoSeries += std::to_string(i) + "," + std::to_string(std::sin(i * 0.01) + (i > 10000 ? 1 : 0)) + "," +
                 std::to_string(std::cos(i * 0.37)) + "\n";
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::vector<std::string> what;  // texts the refusal holds
    std::uint64_t limitMiB;         // the host's limit beyond what the process holds
  };
  const std::vector<Case> cases = {
      // the copy of 200000 rows (about 10 MB) and the forest's fields of
      // its columns (7 MB)
      {"RANDOMFOREST_ANY",
       {{"DATA", forest}, {"PARAMETERS", params({{"HAS_ID", "1"}})}},
       {"the training data's copy and fields (200000 rows of 4 columns)"},
       8},
      {"DECISIONTREE_ANY",
       {{"DATA", forest}, {"PARAMETERS", params({{"ALGORITHM", "1"}, {"HAS_ID", "1"}})}},
       {"the training data's copy (200000 rows of 4 columns)"},
       8},
      {"HGBT_ANY",
       {{"DATA", forest}, {"PARAMETERS", params({{"HAS_ID", "1"}})}},
       {"the training data's copy (200000 rows of 4 columns)"},
       8},
      // the copy and then the features fit (10 and 5 MB); the rows' places
      // in each feature's order, their keys, the grower's lists and the
      // margins and gradients of three classes (about 43 MB) do not
      {"HGBT_ANY",
       {{"DATA", forestClasses(200000)}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"THREAD_NUMBER", "2"}})}},
       {"the boosting state of 200000 rows of 2 features"},
       20},
      // the sorted copy of 600000 tokens (about 53 MB)
      {"CRF_ANY",
       {{"DATA", sentences}, {"PARAMETERS", params({{"MAX_ITERATION", "1"}})}},
       {"the sorted copy of the tokens (600000 rows of 4 columns)"},
       32},
      // the copy, the rows' features, the class pair's copy of them and
      // the kernel object (about 26 MB) fit; the solver's vectors over the
      // pair (about 54 MB) do not
      {"SVMTRAIN_ANY",
       {{"DATA", svm.str()}, {"PARAMETERS", params({{"TYPE", "1"}, {"KERNEL_TYPE", "2"}, {"SVM_C", "10.0"}})}},
       {"the SMO solver of 200000 variables over 200000 rows"},
       zfntest::kAddressSanitized ? 48u : 40u},
      // the regressors of 20000 points by 200 and their copy (64 MB)
      {"AUTOARIMA_ANY",
       {{"DATA", series(20000)}, {"PARAMETERS", params({{"SEASONAL_PERIOD", "200"}})}},
       {"the seasonal unit-root test (choosing SEASONAL_D) of SEASONAL_PERIOD 200 on 20000 points"},
       32},
      // the kernel density's fitting values of 200000 rows (about 5 MB) and
      // their IDs: an allocation failure of the raw allocator text before
      {"KDE_ANY",
       {{"FITTING_DATA", svm.str()}, {"SCORING_DATA", svm.str()}, {"PARAMETERS", params({{"BANDWIDTH", "0.8"}})}},
       {"the fitting data of 200000 rows of 2 features"},
       2},
      // a model comparison's copy of the data (10 MB), then its index of
      // the partition's IDs: a raw allocation failure before
      {"MODEL_COMPARISON_REGRESSION_ANY",
       {{"DATA", forest},
        {"CONFIG", "ID:VARCHAR,METHOD:VARCHAR,CONFIG:VARCHAR\nm1,MLR,{}\n"},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"DEPENDENT_VARIABLE", "Y"}})}},
       {"the data's copy (200000 rows of 4 columns)"},
       8},
      // the discriminant's rows and scores of two classes (about 9 MB)
      {"LDACLASSIFY_ANY",
       {{"DATA", threeFeatures},
        {"PRIOR", "C:INTEGER,PRIOR:DOUBLE\n1,0.5\n2,0.5\n"},
        {"CLASSIFIER",
         "C:INTEGER,A1:DOUBLE,A2:DOUBLE,A3:DOUBLE,INTERCEPT:DOUBLE\n1,0.8,1.06,1.37,-13.5\n"
         "2,0.89,1.09,1.48,-15.7\n"},
        {"PARAMETERS", params({})}},
       {"the scores of 200000 rows over 2 classes (3 features)"},
       4},
      // a GLM's predictions of 200000 rows with their intervals (about
      // 20 MB): the rows' [1 X] and its product with the covariance were a
      // raw allocation failure
      {"GLMPREDICT_ANY",
       {{"DATA", twoFeatures},
        {"STATS",
         "STAT_NAME:VARCHAR,STAT_VALUE:VARCHAR\nfamily,gaussian\nlink,identity\nsolver,IRLS\np0,2\np,2\n"
         "c,1\niter,1\nconverged,1\nintercept,8.3\nphi,12.1\nnull-degree,11\nnull-deviance,113.7\n"
         "residual-degree,9\nresidual-deviance,109.3\nlog-lik,-30.3\naic,68.6\n"},
        {"COEFFICIENT",
         "VARIABLE_NAME:VARCHAR,COEFFICIENT:DOUBLE,SE:DOUBLE,SCORE:DOUBLE,PROBABILITY:DOUBLE,"
         "CI_LOWER:DOUBLE,CI_UPPER:DOUBLE\n__KIB_INTCP__,8.3,3.9,2.1,0.06,-0.6,17.2\n"
         "B,-0.18,0.3,-0.58,0.57,-0.86,0.51\nC,-0.15,0.53,-0.29,0.78,-1.36,1.05\n"},
        {"VCOV",
         "VARIABLE_I:VARCHAR,VARIABLE_J:VARCHAR,COVARIANCE:DOUBLE\n__KIB_INTCP__,__KIB_INTCP__,15.5\n"
         "__KIB_INTCP__,B,-0.95\nB,B,0.091\n__KIB_INTCP__,C,-1.54\nB,C,0.042\nC,C,0.285\n"},
        {"PARAMETERS", params({{"TYPE", "response"}})}},
       {"the predictions of 200000 rows and their intervals over 3 coefficients"},
       8},
      // the silhouette's index of 200000 class-table IDs (about 22 MB)
      {"VALIDATEKMEANS_ANY",
       {{"DATA", svm.str()}, {"CLASS_DATA", clusterOf}, {"PARAMETERS", params({{"VARIABLE_NUM", "2"}})}},
       {"the index of the 200000 IDs of table CLASS_DATA"},
       8},
      // the products of every pair of 20000 points (1.6 GB)
      {"CPDETECTION_ANY",
       {{"DATA", twoSeries}, {"PARAMETERS", params({{"COSTFUNCTION", "Normal_MHLB"}})}},
       {"the Mahalanobis cost's pairs of ", " samples"},
       64},
      // the sorted copy of 200000 points, their samples and row map (about
      // 7 MB): raw allocation failures before, under a limit below them
      {"CPDETECTION_ANY",
       {{"DATA", series(200000)}, {"PARAMETERS", params({})}},
       {"the sorted copy of the series and its samples (200000 rows of 2 columns)"},
       2},
      // the order of 200000 subjects by arm and time and the arms' rows
      // (about 5 MB), taken unasked before
      {"KMSURV_ANY",
       {{"DATA", survivalRows(200000)}, {"PARAMETERS", params({})}},
       {"the subjects of table DATA in group and time order (200000 rows)"},
       2},
      // the list of the 400000 rows kept for training (3 MB), before any
      // of them is coded
      {"FFM_ANY",
       {{"DATA", randomColumns(400000, 3, 7)}, {"PARAMETERS", params({{"HAS_ID", "1"}})}},
       {"the list of the kept rows of DATA (400000 rows)"},
       1},
  };
  for (const Case& c : cases) {
    const Outcome o =
        callEntryLimited(
            c.entry, c.inputs, [&](std::uint64_t resident) { return resident + (c.limitMiB << 20); }, 10.0)
            .call;
    EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry;
    EXPECT_NE(o.result.message.find("Memory allocation failed:" + c.what.front()), std::string::npos)
        << c.entry << ": " << o.result.message;
    for (const std::string& part : c.what)
      EXPECT_NE(o.result.message.find(part), std::string::npos) << c.entry << ": " << o.result.message;
    EXPECT_NE(o.result.message.find(" needs about "), std::string::npos) << c.entry << ": " << o.result.message;
  }
  // a cost the search method does not take is refused as such under the
  // same limit, before any of the search's memory is asked for
  const Outcome mismatch =
      callEntryLimited(
          "CPDETECTION_ANY",
          {{"DATA", series(200000)}, {"PARAMETERS", params({{"SOLVER", "Pelt"}, {"COSTFUNCTION", "Normal_M"}})}},
          [](std::uint64_t resident) { return resident + (std::uint64_t{2} << 20); }, 10.0)
          .call;
  EXPECT_EQ(mismatch.result.status, zfnhost::CallOutcome::Status::Failed);
  EXPECT_EQ(mismatch.result.message.find("Memory allocation failed:"), std::string::npos) << mismatch.result.message;
  EXPECT_NE(mismatch.result.message.find("The search method Pelt does not support parameter: Normal_M"),
            std::string::npos)
      << mismatch.result.message;
}

// Steps that filled large blocks without a poll, each cancelled at two
// moments of the call's own, told by what its node holds: PageRank's
// transition matrix (n x n, filled and then divided by the out-degrees:
// 14000 nodes ran on 1.2 s after a cancel as the fill began) and the
// column-pivoting QR of a polynomial's design (ALG 1), whose copy of the
// design (zeroed, copied and its column norms taken) ran on 1.3 s at
// POLYNOMIAL_NUM 400 on 200,000 rows. The moments: when the node holds the
// block, and a quarter of a second later.
TEST(LongCallStop, LargeBlocksAreFilledStoppably) {
  const std::uint64_t nodes = zfntest::kAddressSanitized ? 6000 : 14000;
  std::string graph = "A:INTEGER,B:INTEGER\n";
  std::uint32_t state = 3;
  for (std::uint64_t e = 0; e < 10 * nodes; ++e) {
    state = state * 1664525u + 1013904223u;
    const std::uint64_t a = (state >> 8) % nodes;
    state = state * 1664525u + 1013904223u;
    graph += std::to_string(a) + "," + std::to_string((state >> 8) % nodes) + "\n";
  }
  const std::uint64_t rows = zfntest::kAddressSanitized ? 50000 : 200000, degree = 400;
  std::ostringstream points;
  points.precision(17);
  points << "ID:INTEGER,Y:DOUBLE,X:DOUBLE\n";
  for (std::uint64_t i = 0; i < rows; ++i) {
    const double x = -1.0 + 2.0 * static_cast<double>((i * 7919) % rows) / static_cast<double>(rows);
    points << i << "," << std::sin(3.0 * x) + 0.1 * std::cos(17.0 * static_cast<double>(i)) << "," << x << "\n";
  }
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::string node;     // the call's allocator
    std::uint64_t bytes;  // what it holds once the block is taken
  };
  const std::vector<Case> cases = {
      {"PAGERANK_ANY", {{"DATA", graph}, {"PARAMETERS", params({})}}, "KIBPageRank", 8 * nodes * nodes},
      // the design, then the QR's copy of it
      {"POLYNOMIALREGRESSION_ANY",
       {{"DATA", points.str()},
        {"PARAMETERS", params({{"POLYNOMIAL_NUM", std::to_string(degree)}, {"ALG", "1"}, {"THREAD_NUMBER", "1"}})}},
       "PolynomialRegressionTraining",
       2 * 8 * rows * (degree + 1)},
  };
  zfnhost::test::setAllocatorLogEnabled(true);
  for (const Case& c : cases)
    for (const double delay : {0.0, 0.25}) {
      zfnhost::test::clearAllocatorLog();
      const EventOutcome o = callEntryCancelledAt(
          c.entry, c.inputs, [&] { return nodeHolds(c.node, c.bytes); }, delay);
      EXPECT_EQ(o.call.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry << " " << delay;
      EXPECT_NE(o.call.result.message.find(kCancelError + ":User canceled"), std::string::npos)
          << c.entry << " " << delay << ": " << o.call.result.message;
      EXPECT_GE(o.call.seconds, 0.0) << c.entry << " " << delay << ": ended before the cancel";
      EXPECT_LT(o.call.seconds, zfntest::kStopWithin) << c.entry << " " << delay << ": did not stop within "
                                                      << zfntest::kStopWithin << " s (" << o.call.seconds << " s)";
    }
  zfnhost::test::setAllocatorLogEnabled(false);
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

namespace {

// n rows of an ID, a text distinct in every row, a whole-number column of
// 13 values and a whole number of five values (the label): the rows of the
// naive Bayes and the factorization machines' cases of distinct texts.
std::string distinctTexts(int n, const std::string& header) {
  std::string s = header + "\n";
  for (int i = 0; i < n; ++i)
    s += std::to_string(i) + ",t" + std::to_string(i * 7919LL % n) + "," + std::to_string(i % 13) + "," +
         std::to_string(i % 5 + 1) + "\n";
  return s;
}

// 1,000 users (by whole number) and items (by text) of one feature each.
std::pair<std::string, std::string> sideTables() {
  std::string users = "U:INTEGER,A:DOUBLE\n", items = "I:VARCHAR,B:DOUBLE\n";
  for (int i = 0; i < 1000; ++i) {
    users += std::to_string(i) + "," + std::to_string(i % 7) + "\n";
    items += "t" + std::to_string(i) + "," + std::to_string(i % 5) + "\n";
  }
  return {users, items};
}

}  // namespace

// Inputs of millions of distinct texts, each call cancelled at two moments:
// the naive Bayes training's value codes of a text column and its model
// text, the factorization machine's features of a text column, the
// factorized regression's user and item indexes, the entropy of a
// column of distinct texts (its rows ordered, the detail rows written), the
// joins of millions of IDs of the model comparison and the silhouette, and
// the support vector training's value dictionary and features and the
// boosting's value map and codes of a text column: the indexes of millions
// of map nodes were freed one by one after the cancel, seconds late, the
// entropy came back whole after the cancel, and the joins, the dictionary,
// the features and the value maps polled nothing.
TEST(LongCallStop, IndexesOfMillionsOfDistinctTextsEndAtTheCancel) {
  const int n = zfntest::kAddressSanitized ? 500000 : 2000000;
  const std::vector<double> moments =
      zfntest::kAddressSanitized ? std::vector<double>{0.3, 0.9} : std::vector<double>{0.5, 1.5};
  const std::string factors = distinctTexts(n, "ID:INTEGER,USER:VARCHAR,ITEM:INTEGER,Y:DOUBLE");
  const auto [users, items] = sideTables();
  std::string column = "T:VARCHAR\n";
  for (int i = 0; i < n; ++i) column += "t" + std::to_string(i * 7919LL % n) + "\n";
  expectTheCancelEndsItAt("NBCTRAIN_ANY",
                          {{"DATA", distinctTexts(n, "ID:INTEGER,T:VARCHAR,C:INTEGER,Y:VARCHAR")},
                           {"PARAMETERS", params({{"HAS_ID", "1"}, {"LAPLACE", "1.0"}})}},
                          moments);
  expectTheCancelEndsItAt(
      "FFM_ANY",
      {{"DATA", factors}, {"PARAMETERS", params({{"K_NUM", "4"}, {"MAX_ITERATION", "1000"}, {"SEED", "1"}})}}, moments);
  expectTheCancelEndsItAt(
      "FRMTRAIN_ANY",
      {{"DATA", factors}, {"USER_INFO", users}, {"ITEM_INFO", items}, {"PARAMETERS", params({{"FACTOR_NUMBER", "8"}})}},
      moments);
  expectTheCancelEndsItAt("ENTROPY_ANY", {{"DATA", column}, {"PARAMETERS", params({})}}, moments);
  // the value dictionary of the distinct text column (its mode imputed),
  // then the features read from it
  expectTheCancelEndsItAt(
      "SVMTRAIN_ANY",
      {{"DATA", distinctTexts(n, "ID:INTEGER,T:VARCHAR,C:INTEGER,Y:INTEGER")}, {"PARAMETERS", params({{"TYPE", "1"}})}},
      moments);
  // the boosting's value map and codes of the distinct text column, and the
  // model's list of its values
  expectTheCancelEndsItAt("HGBT_ANY",
                          {{"DATA", distinctTexts(n, "ID:INTEGER,T:VARCHAR,C:INTEGER,Y:INTEGER")},
                           {"PARAMETERS", params({{"HAS_ID", "1"}, {"ITER_NUM", "3"}})}},
                          moments);
  // the join of the rows' IDs (as texts) with the partition's, before the
  // models are compared
  std::string numbers = "ID:INTEGER,A:INTEGER,B:INTEGER,C:INTEGER\n";
  for (int i = 0; i < n; ++i)
    numbers += std::to_string(i * 7919LL % n) + "," + std::to_string(i % 11) + "," + std::to_string(i % 17) + "," +
               std::to_string((i % 11) * 2 + i % 17 + i % 3) + "\n";
  expectTheCancelEndsItAt(
      "MODEL_COMPARISON_REGRESSION_ANY",
      {{"DATA", numbers},
       {"CONFIG", "MODEL_ID:VARCHAR,METHOD:VARCHAR,MODEL_CONFIG:VARCHAR\nm1,MLR,{}\nm2,CART,{}\n"},
       {"PARAMETERS", params({{"HAS_ID", "1"}, {"DEPENDENT_VARIABLE", "C"}, {"RANDOM_SEED", "3"}})}},
      moments);
  // the silhouette's join of the rows' IDs with the classes' (an index of
  // millions of texts)
  std::string classes = "ID:INTEGER,CLASS:INTEGER\n";
  for (int i = 0; i < n; ++i) classes += std::to_string(i) + "," + std::to_string(i % 3) + "\n";
  expectTheCancelEndsItAt("VALIDATEKMEANS_ANY",
                          {{"DATA", numbers}, {"CLASS_DATA", classes}, {"PARAMETERS", params({{"VARIABLE_NUM", "2"}})}},
                          moments);
}

// The same tables of 500,000 rows under a host limit a little beyond what
// the process holds: the value codes, features, indexes and the model text
// were taken until an allocation failed ("allocation of 48 bytes failed in
// allocator KIBFRM"), or outside the allocator tree past the limit (the
// naive Bayes model's document of every value), and are now each asked for
// before they are taken, the refusal naming the column or the values.
TEST(LongCallStop, IndexesOfMillionsOfDistinctTextsAreAskedForBeforeTheyAreTaken) {
  const int n = 500000;
  const std::string bayes = distinctTexts(n, "ID:INTEGER,T:VARCHAR,C:INTEGER,Y:VARCHAR");
  const std::string factors = distinctTexts(n, "ID:INTEGER,USER:VARCHAR,ITEM:INTEGER,Y:DOUBLE");
  const auto [users, items] = sideTables();
  // documents of a distinct word and a common one
  std::string documents = "ID:INTEGER,TEXT:VARCHAR\n";
  for (int i = 0; i < n; ++i)
    documents += std::to_string(i) + ",t" + std::to_string(i * 7919LL % n) + " w" + std::to_string(i % 13) + "\n";
  // a group of one row each, by a distinct text
  std::string groups = "G:VARCHAR,A:INTEGER,B:INTEGER,Y:INTEGER\n";
  for (int i = 0; i < n; ++i)
    groups += "g" + std::to_string(i * 7919LL % n) + "," + std::to_string(i % 7) + "," + std::to_string(i % 11) + "," +
              std::to_string(i % 2) + "\n";
  // a series of one point in each of those groups
  std::string series500k = "G:VARCHAR,T:INTEGER,V:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    series500k += "g" + std::to_string(i * 7919LL % n) + ",1," + std::to_string(i % 17) + "\n";
  const std::string groupParams =
      "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
      "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,ITER_NUM,2,,\n";
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    // the working sets the refusal may name (the first that meets the limit:
    // what the process already holds from earlier calls may serve the first)
    std::vector<std::string> what;
    std::uint64_t limitMiB;  // the host's limit beyond what the process holds
  };
  const std::vector<Case> cases = {
      // the rows' values and codes (38 MB) fit, the text column's codes
      // (84 MB) or the model text after them (about 90 MB) do not
      {"NBCTRAIN_ANY",
       {{"DATA", bayes}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"LAPLACE", "1.0"}})}},
       {"the value codes of column T (", "the model text of 500000 attribute values"},
       64},
      // the features of the text column (36 MB), the coded rows (45 MB)
      {"FFM_ANY",
       {{"DATA", factors}, {"PARAMETERS", params({{"K_NUM", "4"}, {"MAX_ITERATION", "1000"}, {"SEED", "1"}})}},
       {"the categories of column USER (", "the coded rows of 500000 rows"},
       16},
      // the distinct texts of the users' column (60 MB), their index (45 MB)
      {"FRMTRAIN_ANY",
       {{"DATA", factors},
        {"USER_INFO", users},
        {"ITEM_INFO", items},
        {"PARAMETERS", params({{"FACTOR_NUMBER", "8"}})}},
       {"the distinct texts of column ID (", "the index of column ID (500000 distinct ids)"},
       16},
      // the boosted trees' category map of the text column (about 150 MB
      // outside the allocator tree, and its values again in the model),
      // after the copy and the features (about 45 MB)
      {"HGBT_ANY",
       {{"DATA", bayes}, {"PARAMETERS", params({{"HAS_ID", "1"}})}},
       {"the category map of column T ("},
       64},
      // the factor model's index of the users (about 60 MB), after the rows
      // (8 MB): an allocation failure of the raw allocator text before
      {"ALS_ANY",
       {{"DATA", factors}, {"PARAMETERS", params({{"HAS_ID", "1"}})}},
       {"the index of column USER (", "the rating rows of 500000 rows"},
       16},
      // the topic model's documents, dictionary and tokens (about 100 MB)
      {"LDAESTIMATE_ANY",
       {{"DATA", documents}, {"PARAMETERS", params({{"TOPICS", "2"}, {"SEED", "1"}})}},
       {"the documents of column ID (", "the dictionary of column TEXT (", "the tokens of column TEXT ("},
       16},
      // the p-values' information matrix of the 20008 coefficients of 5000
      // distinct texts in 5 classes (3.2 GB, and its pseudo-inverse): a raw
      // allocation failure before
      {"LRMCTR_ANY",
       {{"DATA", distinctTexts(5000, "ID:INTEGER,T:VARCHAR,C:INTEGER,Y:VARCHAR")},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"STAT_INF", "1"}})}},
       {"the p-values (STAT_INF 1) of 20008 coefficients (5002 features, 5 classes)"},
       // under the address sanitizer the fit's threads hold more than that
       // before the statistics on many cores
       zfntest::kAddressSanitized ? 256u : 64u},
      // the smoothing of many series: the series of 500000 groups of one
      // point each and their results (about 370 MB)
      {"MULTIPLEFORECASTSMOOTHING",
       {{"input", series500k},
        {"parameter",
         "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,"
         "STRINGARGS:VARCHAR\ng0,FORECAST_MODEL_NAME,,,SESM\n"}},
       {"the series of table "},
       16},
      // the per-group driver's ids of 500000 groups (about 110 MB)
      {"MASSIVE_HGBT", {{"DATA", groups}, {"PARAMETERS", groupParams}}, {"the group ids of table "}, 16},
  };
  for (const Case& c : cases) {
    const Outcome o =
        callEntryLimited(c.entry, c.inputs, [&](std::uint64_t resident) { return resident + (c.limitMiB << 20); }).call;
    EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry;
    EXPECT_TRUE(std::any_of(c.what.begin(), c.what.end(),
                            [&](const std::string& w) {
                              return o.result.message.find("Memory allocation failed:" + w) != std::string::npos;
                            }))
        << c.entry << ": " << o.result.message;
    EXPECT_NE(o.result.message.find(" needs about "), std::string::npos) << c.entry << ": " << o.result.message;
  }
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

namespace {

// n rows of an integer ID (a permutation of 0..n-1) and three integer
// columns, C a sum of the other two and a wiggle.
std::string permutedSums(int n) {
  std::string s = "ID:INTEGER,A:INTEGER,B:INTEGER,C:INTEGER\n";
  for (int i = 0; i < n; ++i)
    s += std::to_string(i * 7919LL % n) + "," + std::to_string(i % 11) + "," + std::to_string(i % 17) + "," +
         std::to_string((i % 11) * 2 + i % 17 + i % 3) + "\n";
  return s;
}

// n rows of an ID, a text distinct in every row, a continuous feature and a
// label of two texts.
std::string distinctCategories(int n) {
  std::string s = "ID:INTEGER,T:VARCHAR,X:DOUBLE,C:VARCHAR\n";
  for (int i = 0; i < n; ++i)
    s += std::to_string(i) + ",t" + std::to_string(i * 7919LL % n) + "," + std::to_string(std::sin(i * 0.37)) + "," +
         (i % 3 == 0 ? "a" : "b") + "\n";
  return s;
}

struct AskedCase {
  std::string entry;
  std::map<std::string, std::string> inputs;
  std::string what;        // what the refusal names first
  std::uint64_t limitMiB;  // the host's limit beyond what the process holds
};

// Each call under its limit is refused with the memory error naming `what`.
void expectAskedFor(const std::vector<AskedCase>& cases) {
  for (const AskedCase& c : cases) {
    const Outcome o =
        callEntryLimited(
            c.entry, c.inputs, [&](std::uint64_t resident) { return resident + (c.limitMiB << 20); }, 10.0)
            .call;
    EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry;
    EXPECT_NE(o.result.message.find("Memory allocation failed:" + c.what), std::string::npos)
        << c.entry << ": " << o.result.message;
    EXPECT_NE(o.result.message.find(" needs about "), std::string::npos) << c.entry << ": " << o.result.message;
  }
}

}  // namespace

// The host's value dictionary of a column (its rows by value, a lookup of
// every distinct text), which the gradient boosting takes of each text
// column before it asks for its features: held outside the allocator tree,
// it took about 48 MB for 200,000 distinct texts (2,000,000 went to 668 MB
// under a limit of 256 MiB); now asked for as it grows, naming the column.
TEST(LongCallStop, HostDictionariesOfDistinctTextsAreAskedForBeforeTheyAreBuilt) {
  const std::string data = distinctCategories(200000);
  expectAskedFor({
      {"GBDT_ANY",
       {{"DATA", data}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"ITER_NUM", "3"}})}},
       "the value dictionary of column T (",
       16},
      {"GBDTTRAIN",
       {{"DATA", data}, {"PARAMETERS", params({{"FOLD_NUM", "0"}, {"ITER_NUM", "2"}})}},
       "the value dictionary of column T (",
       16},
  });
}

// The category maps of a text column of 200,000 distinct values: the
// forest's codes and the nearest neighbours' dictionary (inside the
// allocator tree, a raw allocation failure when the limit was met), the
// linear and logistic regressions' levels with their rows and names
// (outside it, taken past the limit before the design was asked for); each
// now asked for as the values are found, naming the column.
TEST(LongCallStop, CategoryMapsOfDistinctTextsAreAskedForBeforeTheyGrow) {
  const int n = 200000;
  const std::string forest = distinctCategories(n);
  std::string neighbours = "ID:INTEGER,Y:VARCHAR,X:DOUBLE,T:VARCHAR\n",
              regression = "ID:INTEGER,Y:DOUBLE,X:DOUBLE,T:VARCHAR\n",
              logistic = "ID:INTEGER,T:INTEGER,X:DOUBLE,Y:INTEGER\n";
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(i), text = "t" + std::to_string(i * 7919LL % n),
                      x = std::to_string(std::cos(i * 0.91));
    neighbours += id + "," + (i % 3 == 0 ? "a" : "b") + "," + x + ",a category of a fairly long name " + text + "\n";
    regression += id + "," + std::to_string(std::sin(i * 0.37) + i % 7) + "," + x + "," + text + "\n";
    logistic += id + "," + std::to_string(i * 7919LL % n) + "," + x + "," + std::to_string(i % 3 == 0 ? 1 : 0) + "\n";
  }
  expectAskedFor({
      // the copy and fields (17 MB) fit, the codes of the categories (38 MB) do not
      {"RANDOMFOREST_ANY",
       {{"DATA", forest}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"TREES_NUM", "3"}})}},
       "the categories of column T (",
       24},
      // the attributes (6 MB) fit, the dictionary of the long texts (about 40 MB) does not
      {"KNN_ANY",
       {{"TRAINING_DATA", neighbours},
        {"CLASS_DATA", "ID:INTEGER,X:DOUBLE,T:VARCHAR\n1,0.5,t1\n2,0.25,t2\n"},
        {"PARAMETERS", params({{"K_NEAREST_NEIGHBOURS", "3"}})}},
       "the categories of column T (",
       zfntest::kAddressSanitized ? 40u : 20u},
      // the levels with their rows and the features' names (46 MB), and of
      // 200,000 distinct whole numbers (39 MB) after their dictionary (22 MB)
      {"LRREGRESSION_ANY",
       {{"DATA", regression}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"CATEGORY_COL", "3"}})}},
       "the levels of column T (",
       24},
      {"LOGISTICREGRESSION_ANY",
       {{"DATA", logistic}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"CATEGORY_COL", "1"}})}},
       "the levels of column T (",
       zfntest::kAddressSanitized ? 52u : 36u},
      // with room for the levels, the Newton step's Hessian of every pair of
      // the 200,001 coefficients (640 GB): std::bad_alloc before
      {"LOGISTICREGRESSION_ANY",
       {{"DATA", logistic}, {"PARAMETERS", params({{"HAS_ID", "1"}, {"CATEGORY_COL", "1"}})}},
       "the Newton step's Hessian of 200001 coefficients",
       256},
  });
}

namespace {

// n rows of an ID, `features` continuous features and a class of two
// values, for the support vector machine's searches.
std::string svmSearchRows(int n, int features) {
  std::ostringstream s;
  s << "ID:INTEGER";
  for (int f = 0; f < features; ++f) s << ",X" << f << ":DOUBLE";
  s << ",C:INTEGER\n";
  for (int i = 0; i < n; ++i) {
    s << i;
    double sum = 0;
    for (int f = 0; f < features; ++f) {
      const double v = std::sin(i * (0.37 + 0.11 * f)) + std::cos(i * 0.011 * (f + 1));
      sum += v;
      s << "," << v;
    }
    s << "," << (sum + 0.3 * std::sin(i * 1.7) > 0 ? 1 : 0) << "\n";
  }
  return s.str();
}

}  // namespace

// The cross-validation's folds of the boosted trees: the boosting state of
// each fold of the candidates evaluated at once (four here), taken until an
// allocation of the allocator failed, is asked for before the first fold is
// made, naming FOLD_NUM. The support vector machine's search: the rows and
// the folds' copies (about 15 MB) fit; a candidate's copy of its fold of
// 100000 rows with its solver (about 33 MB) does not, and is refused before
// the copy (the copy was made and the solver's vectors refused after it).
TEST(LongCallStop, CrossValidationFoldsAreAskedForBeforeTheyAreTaken) {
  const int n = 200000;
  expectAskedFor({
      {"HGBT_ANY",
       {{"DATA", forestRows(n)},
        {"PARAMETERS",
         params({{"HAS_ID", "1"}, {"FOLD_NUM", "5"}, {"RANGE_ITER_NUM", "[1,4,4]"}, {"THREAD_NUMBER", "4"}})}},
       "FOLD_NUM 5 (the boosting states of 4 folds at a time, ",
       48},
  });
  // (made once the boosting has returned, not held while it runs)
  const std::string svmFoldRows = svmSearchRows(200000, 1);
  expectAskedFor({
      {"SVMTRAIN_ANY",
       {{"DATA", svmFoldRows},
        {"PARAMETERS", params({{"TYPE", "1"},
                               {"RESAMPLING_METHOD", "cv"},
                               {"PARAM_SEARCH_STRATEGY", "grid"},
                               {"FOLD_NUM", "2"},
                               {"EVALUATION_METRIC", "ACCURACY"},
                               {"SVM_C_VALUES", "{1,2}"}})}},
       "a fold's copy of ",
       28},
  });
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

namespace {

// n rows of an ID, a text of 1000 characters distinct in every row, a whole
// number of 13 values and a class of two texts: the distinct text's mapping
// goes whole into a tree's model text.
std::string distinctTextClasses(int n) {
  std::string s = "ID:INTEGER,T:VARCHAR,N:INTEGER,C:VARCHAR\n";
  const std::string pad(990, 'x');
  for (int i = 0; i < n; ++i)
    s += std::to_string(i) + ",t" + pad + std::to_string(1000000000LL + i * 7919LL % n) + "," + std::to_string(i % 13) +
         "," + (i % 13 < 6 ? "yes" : "no") + "\n";
  return s;
}

}  // namespace

// Calls whose steps after the training went on for seconds after a cancel
// on millions of rows, each cancelled at two moments inside them: the model
// comparison's pairing of each candidate's predictions with the testing
// rows, its result rows (a text per cell) and their copy into the output.
TEST(LongCallStop, ResultsOfMillionsOfRowsAreWrittenStoppably) {
  const int n = zfntest::kAddressSanitized ? 500000 : 2000000;
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::vector<double> moments;           // seconds
    std::vector<double> sanitizedMoments;  // under the address sanitizer
  };
  const std::string rows = permutedSums(n);
  const std::vector<Case> cases = {
      {"MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY",
       {{"TRAINING_DATA", rows},
        {"TESTING_DATA", rows},
        {"CONFIG", "MODEL_ID:VARCHAR,METHOD:VARCHAR,MODEL_CONFIG:VARCHAR\nm1,MLR,{}\nm2,CART,{}\n"},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"DEPENDENT_VARIABLE", "C"}})}},
       {1.0, 1.5},
       {1.5, 2.5}},
  };
  for (const Case& c : cases)
    expectTheCancelEndsItAt(c.entry, c.inputs, zfntest::kAddressSanitized ? c.sanitizedMoments : c.moments);
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// Models of tens of millions of coefficient rows, each call cancelled at
// moments of its own after its training has taken its coefficients (when
// the call's node holds them) and its last steps are the model's: a
// fraction of the way from then to the end of the same call run
// uncancelled on this machine. The factorization machine of 1,000,000
// distinct users and K_NUM 12 (25 million coefficient rows): its model
// text's document of every category was copied and then freed value by
// value, and the rows of the coefficient table were made in one step, all
// without a poll (a cancel ended up to 2.3 s late).
TEST(LongCallStop, ModelsOfMillionsOfCoefficientsAreWrittenStoppably) {
  const std::uint64_t users = zfntest::kAddressSanitized ? 200000 : 1000000, k = 12;
  std::string ratings = "ID:INTEGER,USER:VARCHAR,Y:DOUBLE\n";
  for (std::uint64_t i = 0; i < users; ++i)
    ratings += std::to_string(i) + ",u" + std::to_string(i * 7919 % users) + "," + std::to_string(i % 5 + 1) + "\n";
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::string node;     // the call's allocator
    std::uint64_t bytes;  // what it holds once the coefficients are taken
    std::vector<double> parts;
  };
  const std::vector<Case> cases = {
      // the latent factors: a feature per user and the ID, two fields, k each
      {"FFM_ANY",
       {{"DATA", ratings},
        {"PARAMETERS", params({{"K_NUM", std::to_string(k)}, {"MAX_ITERATION", "1"}, {"SEED", "1"}})}},
       "FFMEstimateDriverPop",
       8 * users * 2 * k,
       {0.25, 0.3, 0.35, 0.4, 0.45}},
  };
  zfnhost::test::setAllocatorLogEnabled(true);
  for (const Case& c : cases) {
    const auto taken = [&] { return nodeHolds(c.node, c.bytes); };
    zfnhost::test::clearAllocatorLog();
    const EventOutcome whole = callEntryCancelledAt(c.entry, c.inputs, taken, std::numeric_limits<double>::infinity());
    ASSERT_TRUE(whole.call.result.ok()) << c.entry << ": " << whole.call.result.message;
    ASSERT_GT(whole.eventToEnd, 0.0) << c.entry << ": its node never held " << c.bytes << " bytes";
    for (const double part : c.parts) {
      zfnhost::test::clearAllocatorLog();
      const EventOutcome o = callEntryCancelledAt(c.entry, c.inputs, taken, part * whole.eventToEnd);
      // a faster run may end with its result before the moment
      if (o.call.result.ok() && o.call.seconds < 0) continue;
      EXPECT_EQ(o.call.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry << " " << part;
      EXPECT_NE(o.call.result.message.find(kCancelError + ":User canceled"), std::string::npos)
          << c.entry << " " << part << ": " << o.call.result.message;
      EXPECT_LT(o.call.seconds, zfntest::kStopWithin)
          << c.entry << " " << part << ": did not stop within " << zfntest::kStopWithin << " s of the cancel ("
          << o.call.seconds << " s; " << whole.eventToEnd << " s from the moment to the end uncancelled)";
    }
  }
  zfnhost::test::setAllocatorLogEnabled(false);
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// n rows of the golf table (outlook, temperature, humidity, wind, whether
// to play) over and over, the outlook made a text of its own on every row
// after the first 14: a category of millions of levels.
std::string golfOfDistinctOutlooks(int n) {
  static const char* const rows[14] = {
      "Sunny,75,70,1,Play",    "Sunny,80,90,1,Do not Play", "Sunny,85,85,0,Do not Play", "Sunny,72,95,0,Do not Play",
      "Sunny,69,70,0,Play",    "Overcast,72,90,1,Play",     "Overcast,83,78,0,Play",     "Overcast,64,65,1,Play",
      "Overcast,81,75,0,Play", "Rain,71,80,1,Do not Play",  "Rain,65,70,1,Do not Play",  "Rain,75,80,0,Play",
      "Rain,68,80,0,Play",     "Rain,70,96,0,Play"};
  std::string s = "ID:INTEGER,OUTLOOK:VARCHAR,TEMP:INTEGER,HUMIDITY:INTEGER,WINDY:INTEGER,CLASS:VARCHAR\n";
  for (int i = 0; i < n; ++i) {
    const std::string row = rows[i % 14];
    const std::size_t comma = row.find(',');
    s += std::to_string(i) + "," + row.substr(0, comma) + (i >= 14 ? "_" + std::to_string(i) : "") + row.substr(comma) +
         "\n";
  }
  return s;
}

// A CART tree on a category of 2,000,000 levels, cancelled while its model
// text is made and written (at about 58 to 72 % of the uncancelled call,
// which is timed first): the model's document of millions of values and
// the OR groups' members were freed after the cancel, 1.7 to 2.5 seconds
// late; then the level's mapping, its millions of texts freed one by one
// (about half a second), and the text of the document's arrays of millions
// of values, written without a poll (a second and more late). Not under the
// address sanitizer, whose call of this size takes minutes.
TEST(LongCallStop, ATreeOfMillionsOfLevelsEndsAtTheCancelWhileItsModelIsWritten) {
  if (zfntest::kAddressSanitized) GTEST_SKIP() << "a call of minutes under the address sanitizer";
  const std::map<std::string, std::string> inputs = {{"DATA", golfOfDistinctOutlooks(2000000)},
                                                     {"PARAMETERS", params({{"ALGORITHM", "3"}, {"HAS_ID", "1"}})}};
  const Outcome whole = callEntry("DECISIONTREE_ANY", inputs, 0);
  ASSERT_TRUE(whole.result.ok()) << whole.result.message;
  expectTheCancelEndsItAt("DECISIONTREE_ANY", inputs,
                          {0.58 * whole.seconds, 0.62 * whole.seconds, 0.66 * whole.seconds, 0.72 * whole.seconds});
}

// A call the host has cancelled before it asked for a size it cannot hold
// reports the cancel, not the memory it would have refused (a refusal that
// came seconds after the cancel read as a failure of the call's own). The
// cancel is raised before the call starts, so that it precedes the request
// whatever the call polls on its way.
TEST(LongCallStop, ARefusalAfterTheCancelReportsTheCancel) {
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
  };
  const std::vector<Case> cases = {
      // the tree's copy of its training rows (about 10 MB), its first step
      {"DECISIONTREE_ANY", {{"DATA", forestRows(200000)}, {"PARAMETERS", params({{"HAS_ID", "1"}})}}},
      // the comparison's copy of its training table (about 3 MB)
      {"MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY",
       {{"TRAINING_DATA", permutedSums(200000)},
        {"TESTING_DATA", permutedSums(200000)},
        {"CONFIG", "MODEL_ID:VARCHAR,METHOD:VARCHAR,MODEL_CONFIG:VARCHAR\nm1,MLR,{}\n"},
        {"PARAMETERS", params({{"HAS_ID", "1"}, {"DEPENDENT_VARIABLE", "C"}})}}},
  };
  qtk::allocator& host = qtk::allocator::global_allocator();
  const std::uint64_t before = host.limit();
  // under a host limit 1 MiB beyond what the process holds, the cancel
  // raised before the call or not at all
  auto call = [&](const Case& c, bool cancelled) {
    return callEntryUnder(
        c.entry, c.inputs,
        [&] {
          host.set_limit(qtk::process_resident_bytes() + (std::uint64_t{1} << 20));
          auto timer = std::make_unique<zfntest::CancelTimer>(0);
          Execution::Context::createSelf().ensureTransaction().set_cancel_flag(cancelled);
          return timer;
        },
        [&](zfntest::CancelTimer& timer, Outcome& out) {
          out.seconds = timer.stop();
          host.set_limit(before);
        },
        "", {});
  };
  for (const Case& c : cases) {
    const Outcome refused = call(c, false);
    EXPECT_NE(refused.result.message.find("Memory allocation failed:"), std::string::npos)
        << c.entry << ": " << refused.result.message;
    const Outcome o = call(c, true);
    EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry;
    EXPECT_NE(o.result.message.find(kCancelError + ":User canceled"), std::string::npos)
        << c.entry << ": " << o.result.message;
  }
}

// Working sets of the older trainers that were taken without a request (the
// model text's document outside the allocator tree) or failed with the
// allocator's own text, under a limit a few MiB beyond what the process
// holds once the call's tables are made.
TEST(LongCallStop, WorkingSetsOfTheOlderTrainersAreAskedForBeforeTheyAreTaken) {
  const std::string trees = distinctTextClasses(20000);
  // 200000 rows of a target and two features, ids from 1
  std::ostringstream legacy;
  legacy << "ID:INTEGER,Y:DOUBLE,A:DOUBLE,B:DOUBLE\n";
  for (int i = 0; i < 200000; ++i)
    legacy << i + 1 << "," << std::sin(i * 0.37) << "," << std::cos(i * 0.011) << "," << (i % 7) * 0.5 << "\n";
  struct Case {
    std::string entry;
    std::map<std::string, std::string> inputs;
    std::map<std::string, std::string> layouts;  // of output tables the catalogue does not lay out
    std::vector<std::string> what;               // texts the refusal holds, the first right after the error's words
    std::uint64_t limitMiB;                      // the host's limit beyond what the process holds
                                                 // (a call that takes what it should refuse is cancelled at 10 s)
  };
  const std::vector<Case> cases = {
      // the training (about 70 MB, sanitized about 110) fits; the JSON document of the 20000
      // values of T's mapping and the text (about 100 MB, outside the
      // allocator tree) do not: taken with a success before
      {"CREATEDT",
       {{"training", trees}, {"args", params({{"HAS_ID", "1"}})}},
       {},
       {"the model text of ", " tree nodes and 20002 mapped values"},
       zfntest::kAddressSanitized ? 160u : 88u},
      {"CREATEDTWITHC45",
       {{"DATA", trees}, {"PARAMETERS", params({{"HAS_ID", "1"}})}},
       {},
       {"the model text of ", " tree nodes and 20002 mapped values"},
       zfntest::kAddressSanitized ? 160u : 88u},
      // the copy of the rows (3 MB) fits; their feature vectors and the
      // trainer's matrix (about 23 MB) do not: the allocator's own failure
      // before
      {"SVMTRAIN",
       {{"DATA", legacy.str()}, {"PARAMETERS", params({{"TYPE", "2"}})}},
       {{"MODEL2", "ID INTEGER, ALPHA DOUBLE, A DOUBLE, B DOUBLE"}},
       {"the training data of 200000 rows (4 columns)"},
       8},
      {"SVMTRAIN__OVERLOAD_2_3",
       {{"DATA", legacy.str()}, {"PARAMETERS", params({{"TYPE", "2"}})}},
       {{"MODEL2", "ID INTEGER, ALPHA DOUBLE, A DOUBLE, B DOUBLE"}},
       {"the training data of 200000 rows (4 columns)"},
       8},
      // the older trainer of a parameter selection's evaluation, the same
      {"PSME__OVERLOAD_3_4",
       {{"FUNCTION_NAME", "ID:INTEGER,NAME:VARCHAR\n1,SVMTRAIN\n"},
        {"DATA", legacy.str()},
        {"PARAMETERS", params({{"PARAM_SELECTION", "0"}, {"TYPE", "2"}, {"EVALUATION_SEED", "1"}})}},
       {{"OUTPUT", "ID INTEGER, VALUE DOUBLE"},
        {"FUNCTION_SPECIFIED_1", "ID INTEGER, ALPHA_COEFFICIENT DOUBLE, B INTEGER, C INTEGER"}},
       {"the training data of "},
       zfntest::kAddressSanitized ? 20u : 8u},
      // the large-data form over 200000 rows and three seeds: its three
      // tables (19 MB) were asked for, its convergence window of 100
      // iterations (21 MB) and its member lists were not
      {"AP",
       {{"DATA", blobs(200000, 2)},
        {"SEED_DATA", "ID:INTEGER,SEED:INTEGER\n1,0\n2,5\n3,9\n"},
        {"PARAMETERS", params({{"DISTANCE_METHOD", "2"}})}},
       {},
       {"affinity propagation"},
       32},
  };
  for (const Case& c : cases) {
    qtk::allocator& host = qtk::allocator::global_allocator();
    const std::uint64_t before = host.limit();
    const Outcome o = callEntryUnder(
        c.entry, c.inputs,
        [&] {
          host.set_limit(zfntest::settledResidentBytes() + (c.limitMiB << 20));
          return std::make_unique<zfntest::CancelTimer>(10.0);
        },
        [&](zfntest::CancelTimer& cancel, Outcome& out) {
          out.seconds = cancel.stop();
          host.set_limit(before);
        },
        "", c.layouts);
    EXPECT_EQ(o.result.status, zfnhost::CallOutcome::Status::Failed) << c.entry;
    EXPECT_NE(o.result.message.find("Memory allocation failed:" + c.what.front()), std::string::npos)
        << c.entry << ": " << o.result.message;
    for (const std::string& part : c.what)
      EXPECT_NE(o.result.message.find(part), std::string::npos) << c.entry << ": " << o.result.message;
    EXPECT_NE(o.result.message.find(" needs about "), std::string::npos) << c.entry << ": " << o.result.message;
  }
}

}  // namespace long_call_stop_test

namespace long_call_stop_test {

// A search's candidates train side by side, each on its own copy of the
// fold with its own solver. Each asked for them as a check of what the host
// had left, so that candidates that each fit took them together, far past
// the limit; now the running candidates' asks count against the room of
// the next, which waits for its turn. The limit holds the rows, the folds
// and one candidate (about 62 MB), not two; the call is cancelled once it
// has trained for a while.
TEST(LongCallStop, CandidatesSideBySideTakeNoMoreThanTheRoomTogether) {
  const std::uint64_t limit = std::uint64_t{zfntest::kAddressSanitized ? 96u : 80u} << 20;
  qtk::allocator& host = qtk::allocator::global_allocator();
  const std::uint64_t before = host.limit();
  std::uint64_t start = 0, peak = 0;
  const Outcome o = callEntryUnder(
      "SVMTRAIN_ANY",
      {{"DATA", svmSearchRows(200000, 4)},
       {"PARAMETERS", params({{"TYPE", "1"},
                              {"KERNEL_TYPE", "2"},
                              {"RESAMPLING_METHOD", "cv"},
                              {"PARAM_SEARCH_STRATEGY", "grid"},
                              {"FOLD_NUM", "2"},
                              {"EVALUATION_METRIC", "ACCURACY"},
                              {"SVM_C_VALUES", "{1,2,4,8}"},
                              {"THREAD_RATIO", "1.0"}})}},
      [&] {
        start = zfntest::settledResidentBytes();
        zfntest::resetPeakResident();
        host.set_limit(start + limit);
        return std::make_unique<zfntest::CancelTimer>(4.0);
      },
      [&](zfntest::CancelTimer& cancel, Outcome& out) {
        out.seconds = cancel.stop();
        peak = zfntest::peakResidentBytes();
        host.set_limit(before);
      },
      "", {});
  ASSERT_GT(peak, 0u);
  // each candidate fits alone: the call trains until the cancel (or ends
  // with its result), and is not refused
  EXPECT_TRUE(o.result.ok() || o.result.message.find(kCancelError + ":User canceled") != std::string::npos)
      << o.result.message;
  // (under the address sanitizer what the solvers free waits resident in
  // its quarantine, beside the shadow of what they hold)
  if (!zfntest::kAddressSanitized) {
    EXPECT_LE(peak, start + limit + (std::uint64_t{8} << 20))
        << "peak " << (peak >> 20) << " MiB, " << (start >> 20) << " MiB at the start, a limit of " << (limit >> 20)
        << " MiB beyond; " << o.result.message;
  }
}

}  // namespace long_call_stop_test
