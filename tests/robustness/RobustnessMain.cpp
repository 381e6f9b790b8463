// robustness_sweep: calls every entry of the given plug-ins, loaded through
// the host loader in this one process, with the fixed table of malformed
// cases built from each entry's catalogue signature (RobustnessCases.h), and
// the named fixture cases. Exit code 0 when every case ended with success or
// the library's error, 1 otherwise (a crash or a call over the time limit
// ends the program itself, naming the case).
//
//   robustness_sweep --plugin build/lib/libzfnkib.so --plugin build/lib/libzfndoq.so
//                    --fixtures tests/robustness/fixtures
//
// scripts/robustness-sweep runs the longer randomized form (--random-seeds,
// --max-rows, --isolate: every call in a child process with a memory limit).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "RobustnessCases.h"
#include "RobustnessFixtures.h"
#include "RobustnessModels.h"
#include "RobustnessPlan.h"
#include "RobustnessRunner.h"
#include "RobustnessTables.h"
#include "zfnhost/Csv.h"
#include "zfnhost/PlanningFixture.h"
#include "zfnhost/PluginLoader.h"
#include "qtk/allocator.h"
#include "zfnhost/TableIO.h"
#include "zfnhost/TestHooks.h"

#if defined(__SANITIZE_ADDRESS__) || defined(ZFN_ROBUSTNESS_SANITIZED)
#define ROBUSTNESS_SANITIZED_BUILD 1
#endif

// The time limit catches a call that never returns. Code under the sanitizers
// runs five to ten times slower, and ctest runs the shards beside other tests
// on two cores. The slowest sanitized cases are linear but heavy: ALS_ANY at
// 20,000 rows about 9 s on a free core (an alternating least squares sweep per
// iteration; 17 s on a loaded machine), RANDOMFOREST_ANY about 5 s, the
// per-group entries with 20,000 one-row groups 2.5 to 4.5 s; the sanitized
// sweep allows a few times the slowest on a loaded machine.
#if defined(ROBUSTNESS_SANITIZED_BUILD)
constexpr double kDefaultTimeLimit = 60;
#else
constexpr double kDefaultTimeLimit = 10;
#endif

#if defined(__SANITIZE_ADDRESS__)
// A single allocation beyond 3 GB, or more than 6 GB resident, ends the sweep
// with AddressSanitizer's report (and the case named by the death report)
// instead of letting the machine swap or the kernel kill it. ASAN_OPTIONS
// still overrides these.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=3072:hard_rss_limit_mb=6144"; }
#endif

using namespace robustness;

namespace {

struct Options {
  std::vector<std::string> plugins;
  std::string fixtures;
  bool noSweep = false;
  bool noFixtures = false;
  std::vector<std::string> entries;
  std::string shard;
  std::vector<std::uint64_t> rows;
  std::size_t randomSeeds = 0;
  std::size_t randomCases = 4;
  std::uint64_t firstSeed = 1;
  std::uint64_t maxRows = 100000;
  bool isolate = false;
  std::uint64_t memoryMb = 4096;
  double timeLimit = kDefaultTimeLimit;
  std::size_t slowest = 10;
  bool verbose = false;
  bool each = false;
  bool describe = false;
  std::string dump;
  bool foreignModels = true;
  bool onlyForeignModels = false;
  bool twice = true;
  double secondRunLimit = -1;          // seconds; < 0: every success on malformed input runs twice
  double cancelAfter = 1;              // seconds before the INT_MAX cases are cancelled
  bool onlyIntMax = false;             // the baseline and the INT_MAX cases only
  std::vector<std::string> onlyCases;  // the baseline and the cases whose names hold one of these
  bool cancelAll = false;              // every case cancelled after cancelAfter seconds
  std::string reach;
  // The fixtures that are trainers' fitting data ("bank" in their case.txt).
  std::vector<FixtureCase> bankData;
};

struct Record {
  std::string entry;
  std::string caseName;
  Outcome outcome;
};

// How far an entry's malformed calls got: past the host's argument checks
// into the function (success or the library's error), and past its
// table-type checks as well (success or another error than a table's type).
struct Reach {
  std::string entry;
  bool built = true;
  std::size_t malformed = 0, reached = 0, pastTableChecks = 0;
};

struct Totals {
  std::size_t entries = 0, answering = 0, notAvailable = 0, calls = 0, ok = 0, errors = 0, twice = 0;
  std::vector<Record> failures;
  std::vector<Record> slowest;
  std::vector<Reach> reach;
  double seconds = 0;
};

// The clocks every call of the sweep sees (ZFN_NOW_US, ZFN_TODAY): a run
// of a call repeats exactly what an earlier run of it did.
constexpr std::uint64_t kSweepNowMicros = 1710504000000000ull;  // 2024-03-15 12:00:00 UTC

// The table-type refusal's number (the verifier's error).
constexpr const char* kTableTypeError = "[73001022]";
// The cancel error's number.
constexpr const char* kCancelError = "[73001065]";

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void keepSlowest(std::vector<Record>& slowest, const Record& r, std::size_t keep) {
  slowest.push_back(r);
  std::sort(slowest.begin(), slowest.end(),
            [](const Record& a, const Record& b) { return a.outcome.seconds > b.outcome.seconds; });
  if (slowest.size() > keep) slowest.resize(keep);
}

void count(Totals& t, const Record& r, std::size_t keep) {
  ++t.calls;
  t.seconds += r.outcome.seconds;
  switch (r.outcome.verdict) {
    case Verdict::Ok:
      ++t.ok;
      break;
    case Verdict::LibraryError:
    case Verdict::NotAvailable:
      ++t.errors;
      break;
    case Verdict::Failure:
      t.failures.push_back(r);
      std::cout << "FAILED " << r.entry << " " << r.caseName << ": " << r.outcome.detail << std::endl;
      break;
  }
  keepSlowest(t.slowest, r, keep);
}

// "K/N": this run takes the entries whose catalogue index is K-1 modulo N.
bool inShard(const std::string& shard, std::size_t index) {
  if (shard.empty()) return true;
  const auto slash = shard.find('/');
  const std::size_t k = std::stoul(shard.substr(0, slash)), n = std::stoul(shard.substr(slash + 1));
  return n == 0 || index % n == (k + n - 1) % n;
}

const char* roleName(Role r) {
  switch (r) {
    case Role::DataTable:
      return "data table";
    case Role::ParameterTable:
      return "parameter table";
    case Role::ModelTable:
      return "model table";
    case Role::OutputTable:
      return "output table";
    case Role::Column:
      return "column";
    case Role::IntScalar:
      return "integer scalar";
    case Role::TextScalar:
      return "text scalar";
  }
  return "?";
}

void describePlan(const EntryPlan& plan) {
  std::cout << plan.entry->name << "\n";
  for (const ParamPlan& p : plan.params) {
    std::cout << "  " << p.param->name << ": " << roleName(p.role);
    for (const auto& c : p.layout) std::cout << " " << c.name << " " << zfnhost::columnTypeName(c.type) << ";";
    std::cout << "\n";
  }
  for (const auto& r : plan.requiredParameters)
    std::cout << "  required " << r.name << " = "
              << (r.type == RequiredParameter::Type::Integer  ? std::to_string(r.intValue)
                  : r.type == RequiredParameter::Type::Double ? std::to_string(r.doubleValue)
                                                              : r.text)
              << "\n";
}

std::string shortName(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The case's input tables and columns as CSV files (with typed headers), for
// turning a failing case into a fixture.
void dumpInputs(const std::string& root, const EntryPlan& plan, const PreparedCall& call) {
  std::string caseDir = call.caseName;
  std::replace(caseDir.begin(), caseDir.end(), '/', '_');
  const std::filesystem::path dir = std::filesystem::path(root) / plan.entry->name / caseDir;
  std::filesystem::create_directories(dir);
  std::ofstream columns;
  for (std::size_t i = 0; i < plan.params.size(); ++i) {
    const ParamPlan& p = plan.params[i];
    if (p.role == Role::Column) {
      TableRef one(KoltCommonObjects::InternalTable::create(shortName(p.param->name)));
      one.get()->addColumn(call.inputs.columns[i].get());
      std::ofstream out(dir / (shortName(p.param->name) + ".csv"));
      zfnhost::writeTableCsv(out, one.get());
    } else if (call.inputs.tables[i]) {
      std::ofstream out(dir / (p.param->name + ".csv"));
      zfnhost::writeTableCsv(out, call.inputs.tables[i].get());
    } else if (p.role == Role::IntScalar || p.role == Role::TextScalar) {
      std::ofstream out(dir / "scalars.txt", std::ios::app);
      out << p.param->name << " "
          << (p.role == Role::IntScalar ? std::to_string(call.inputs.ints[i]) : call.inputs.texts[i]) << "\n";
    }
  }
}

// ---- the sweep -------------------------------------------------------------------

// Entries whose column jobs each append their rows to the shared result tables
// as they end: the rows of two runs agree as sets, in an order of their own.
bool rowsInAnyOrder(const std::string& entry) { return entry == "DATASUMMARY" || entry == "DATASUMMARY_ANY"; }

// Non-finite cases whose empty result is the answer, not a result of nothing:
// no pair's score reaches an infinite LINKPREDICTION MIN_SCORE.
bool emptyIsTheAnswer(const std::string& entry, const std::string& caseName) {
  return (entry == "LINKPREDICTION" || entry == "LINKPREDICTION_ANY") && caseName == "param/MIN_SCORE/inf";
}

// A call that succeeded on malformed input runs once more: the same inputs
// under the same clocks must give the same outputs.
void runAgain(Runner& runner, const EntryPlan& plan, const CaseSpec& c, const CaseOptions& caseOptions,
              const std::vector<zfnhost::Layout>& outputs, TableCache& cache, Outcome& first) {
  PreparedCall again;
  again.caseName = c.name + " (second run)";
  again.outputs = outputs;
  again.fingerprintOutputs = true;
  again.rowsInAnyOrder = rowsInAnyOrder(plan.entry->name);
  again.cancelAfterSeconds = c.cancelAfter;
  again.inputs = buildInputs(plan, c, caseOptions, cache);
  const Outcome o = runner.run(plan, again);
  first.seconds += o.seconds;
  // a call under a cancel may be stopped in one run and not in the other
  if (c.cancelAfter > 0 && o.verdict == Verdict::LibraryError && o.detail.find(kCancelError) != std::string::npos)
    return;
  if (o.verdict == Verdict::Failure) {
    first.verdict = Verdict::Failure;
    first.detail = "the second run of the call failed: " + o.detail;
  } else if (o.verdict != Verdict::Ok) {
    first.verdict = Verdict::Failure;
    first.detail = "the call succeeded, its second run raised: " + o.detail;
  } else if (o.outputs != first.outputs) {
    // Name the first output that differs.
    std::size_t k = 0, at = 0;
    while (at < o.outputs.size() && at < first.outputs.size() && o.outputs[at] == first.outputs[at]) {
      if (o.outputs[at] == ';') ++k;
      ++at;
    }
    std::size_t outputIndex = 0;
    std::string name = "?";
    for (const ParamPlan& p : plan.params)
      if (p.role == Role::OutputTable && outputIndex++ == k) name = p.param->name;
    first.verdict = Verdict::Failure;
    first.detail = "two runs of the same call gave different outputs (first in " + name + ")";
  }
}

PreparedCall prepareFixture(const FixtureCase& fc, EntryPlan& plan);

void sweepPlugin(const zfnhost::Plugin& plugin, const Options& opt, Totals& totals) {
  CaseOptions caseOptions;
  caseOptions.largeRows = opt.rows;
  caseOptions.cancelAfter = opt.cancelAfter;
  RunnerOptions ro;
  ro.timeLimitSeconds = opt.timeLimit;
  ro.isolate = opt.isolate;
  ro.memoryLimitMb = opt.memoryMb;
  Runner runner(plugin, ro);
  TableCache cache;
  ModelBank bank;
  // The entries some trainer documents as reading its models.
  std::set<std::string> scorers;
  if (opt.foreignModels)
    for (const zfnhost::CatalogueEntry& e : plugin.catalogue())
      for (const std::string& name : resolveScorers(planEntry(e).scorers, plugin.catalogue())) scorers.insert(name);

  for (const zfnhost::CatalogueEntry& e : plugin.catalogue()) {
    if (!inShard(opt.shard, e.index)) continue;
    if (!opt.entries.empty() && std::find(opt.entries.begin(), opt.entries.end(), e.name) == opt.entries.end())
      continue;
    EntryPlan plan = planEntry(e);
    if (!opt.onlyForeignModels) settleInputs(plan, runner, caseOptions);
    std::string upperName = e.name;
    for (char& ch : upperName) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const bool readsModels = !plan.modelInputs().empty() || scorers.count(upperName) > 0;
    if (opt.onlyForeignModels && !readsModels) continue;
    ++totals.entries;
    if (opt.describe) describePlan(plan);
    std::vector<CaseSpec> cases;
    if (opt.onlyForeignModels) {
      CaseSpec baseline;
      baseline.name = "baseline";
      cases.push_back(baseline);
    } else {
      cases = caseTable(plan, caseOptions);
      if (opt.onlyIntMax)
        cases.erase(
            std::remove_if(cases.begin(), cases.end(),
                           [](const CaseSpec& c) { return c.kind != CaseKind::Baseline && c.cancelAfter == 0; }),
            cases.end());
      if (!opt.onlyCases.empty())
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [&opt](const CaseSpec& c) {
                                     return c.kind != CaseKind::Baseline &&
                                            std::none_of(opt.onlyCases.begin(), opt.onlyCases.end(),
                                                         [&c](const std::string& part) {
                                                           return c.name.find(part) != std::string::npos;
                                                         });
                                   }),
                    cases.end());
      if (opt.cancelAll)
        for (CaseSpec& c : cases) c.cancelAfter = opt.cancelAfter;
      for (std::size_t s = 0; s < opt.randomSeeds; ++s) {
        auto more = randomCases(plan, opt.firstSeed + s, opt.randomCases, opt.maxRows);
        cases.insert(cases.end(), more.begin(), more.end());
      }
    }
    bool foreignAdded = !(opt.foreignModels && readsModels);
    const auto start = std::chrono::steady_clock::now();
    std::size_t ran = 0;
    bool answers = true;
    bool answered = false;  // the call the non-finite cases change answered something
    Reach reach;
    reach.entry = e.name;
    std::vector<zfnhost::Layout> outputs = outputLayouts(plan);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const CaseSpec c = cases[k];
      PreparedCall call;
      call.caseName = c.name;
      call.outputs = outputs;
      call.fingerprintOutputs = c.malformed() && opt.twice;
      call.rowsInAnyOrder = rowsInAnyOrder(e.name);
      call.cancelAfterSeconds = c.cancelAfter;
      call.inputs = buildInputs(plan, c, caseOptions, cache);
      if (!opt.dump.empty()) dumpInputs(opt.dump, plan, call);
      Record r{e.name, c.name, runner.run(plan, call)};
      ++ran;
      // A number that is not finite may be refused or taken, but a success
      // must answer something where the same call with finite numbers did:
      // the baseline, or for a model's cell the entry's own model as its
      // trainer wrote it ("own/TRAINER/TABLE").
      const bool reference =
          c.kind == CaseKind::Baseline || (c.kind == CaseKind::ForeignModel && c.name.rfind("own/", 0) == 0 &&
                                           std::count(c.name.begin(), c.name.end(), '/') == 2);
      if (reference) answered = r.outcome.verdict == Verdict::Ok && r.outcome.nothing.empty();
      if (r.outcome.verdict == Verdict::Ok && !r.outcome.nothing.empty() && c.nonFinite() && answered &&
          !emptyIsTheAnswer(e.name, c.name)) {
        r.outcome.verdict = Verdict::Failure;
        r.outcome.detail = "a result of nothing reported as success (" + r.outcome.nothing + ")";
      }
      if (c.kind == CaseKind::Baseline && r.outcome.verdict == Verdict::NotAvailable) {
        // An entry not built yet: its one call must answer that, cleanly.
        ++totals.notAvailable;
        count(totals, r, opt.slowest);
        answers = false;
        reach.built = false;
        break;
      }
      // Output tables the baseline refuses for their type get the layout
      // that passes, for every case of the entry.
      if (c.kind == CaseKind::Baseline) outputs = settledOutputs(plan, runner, caseOptions, r.outcome);
      // Every parameter at once at an extreme: the ones the call refuses go
      // back to their required values, one by one, so that the others get
      // past the parameter checks.
      CaseSpec next;
      if (r.outcome.verdict == Verdict::LibraryError && nextAllParametersCase(plan, c, r.outcome.detail, next))
        cases.insert(cases.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::move(next));
      if (c.malformed()) {
        ++reach.malformed;
        const Verdict v = r.outcome.verdict;
        if (v == Verdict::Ok || v == Verdict::LibraryError) ++reach.reached;
        if (v == Verdict::Ok ||
            (v == Verdict::LibraryError && r.outcome.detail.find(kTableTypeError) == std::string::npos))
          ++reach.pastTableChecks;
        if (v == Verdict::Ok && opt.twice && (opt.secondRunLimit < 0 || r.outcome.seconds <= opt.secondRunLimit)) {
          ++totals.twice;
          runAgain(runner, plan, c, caseOptions, outputs, cache, r.outcome);
        }
      }
      if (opt.each)
        std::cout << "    " << e.name << " " << c.name << ": " << verdictName(r.outcome.verdict) << " "
                  << r.outcome.detail.substr(0, 160) << std::endl;
      if (r.outcome.verdict == Verdict::Failure || r.outcome.inputsChanged) cache.clear();  // shared tables
      count(totals, r, opt.slowest);
      if (k + 1 == cases.size() && !foreignAdded) {
        // The foreign models last, once the entry is known to be built.
        foreignAdded = true;
        if (!bank.harvested()) {
          bank.harvest(plugin, runner, caseOptions, [&opt](EntryPlan& trainer, PreparedCall& call) {
            for (const FixtureCase& fc : opt.bankData)
              if (std::find(fc.entries.begin(), fc.entries.end(), trainer.entry->name) != fc.entries.end()) {
                call = prepareFixture(fc, trainer);
                return true;
              }
            return false;
          });
          std::cout << "model bank: " << bank.tableCount() << " model tables of " << bank.trainers().size() << " of "
                    << bank.trainerCount() << " trainers (" << bank.fitted().size() << " on their fitting data)"
                    << std::endl;
          if (opt.verbose)
            for (const auto& [name, why] : bank.withoutModels())
              std::cout << "  no model from " << name << ": " << why.substr(0, 200) << std::endl;
        }
        auto more = foreignModelCases(plan, bank);
        cases.insert(cases.end(), more.begin(), more.end());
      }
    }
    totals.reach.push_back(reach);
    if (!answers) continue;
    ++totals.answering;
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (opt.verbose || secs > 5)
      std::cout << "  " << e.name << ": " << ran << " cases in " << std::fixed << std::setprecision(2) << secs << " s"
                << std::endl;
  }
}

// ---- the fixtures -------------------------------------------------------------------

// A fixture file as CSV text, its data rows repeated up to `repeat` rows.
std::shared_ptr<const zfnhost::CsvText> readRepeated(const std::string& path, std::size_t repeat) {
  std::shared_ptr<const zfnhost::CsvText> text = zfnhost::CsvText::open(path);
  if (repeat == 0) return text;
  zfnhost::CsvData csv = zfnhost::parseCsv(text->bytes(), path);
  if (repeat <= csv.rows.size() || csv.rows.empty()) return text;
  std::ostringstream out;
  zfnhost::writeCsvRow(out, std::vector<zfnhost::CsvCell>(csv.header.begin(), csv.header.end()));
  for (std::size_t r = 0; r < repeat; ++r) zfnhost::writeCsvRow(out, csv.rows[r % csv.rows.size()]);
  return zfnhost::CsvText::fromString(out.str(), path);
}

PreparedCall prepareFixture(const FixtureCase& fc, EntryPlan& plan) {
  const zfnhost::CatalogueEntry& e = *plan.entry;
  PreparedCall call;
  call.caseName = "fixture/" + fc.name;
  const std::size_t n = plan.params.size();
  call.inputs.tables.resize(n);
  call.inputs.columns.resize(n);
  call.inputs.ints.assign(n, 0);
  call.inputs.texts.assign(n, "");
  std::map<std::string, zfnhost::Layout> inputLayouts;
  std::shared_ptr<const zfnhost::CsvText> columns;
  if (!fc.columnsFile.empty()) columns = readRepeated(fc.folder + "/" + fc.columnsFile, fc.repeat);
  std::size_t inputTable = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ParamPlan& p = plan.params[i];
    if (p.role == Role::DataTable || p.role == Role::ParameterTable || p.role == Role::ModelTable) {
      ++inputTable;
      std::string file;
      for (const auto& [key, f] : fc.tables)
        if (key == p.param->name || key == "@" + std::to_string(inputTable)) file = f;
      if (file.empty()) {
        call.inputs.tables[i] = makeTable(p.param->name, p.layout, 0, nullptr);
        inputLayouts[p.param->name] = p.layout;
        continue;
      }
      const std::string path = fc.folder + "/" + file;
      const std::shared_ptr<const zfnhost::CsvText> csv = readRepeated(path, fc.repeat);
      zfnhost::Layout layout;
      call.inputs.tables[i] = TableRef(zfnhost::readCsvTable(p.param->name, *csv, p.param, nullptr, &layout));
      inputLayouts[p.param->name] = layout;
    } else if (p.role == Role::Column) {
      if (!columns) throw std::runtime_error(fc.name + ": " + e.name + " takes columns; give a columns file");
      const std::string want = shortName(p.param->name);
      const std::vector<std::string> header = zfnhost::csvHeader(*columns);
      std::size_t index = header.size();
      for (std::size_t c = 0; c < header.size(); ++c)
        if (zfnhost::splitTypedHeader(header[c]).first == want) index = c;
      if (index == header.size()) throw std::runtime_error(fc.name + ": no column " + want + " in " + fc.columnsFile);
      std::vector<zfnhost::CsvColumnPlan> plans(header.size());
      for (auto& plan : plans) plan.mode = zfnhost::CsvColumnPlan::Mode::Skip;
      plans[index] = {zfnhost::CsvColumnPlan::Mode::Fixed, want, p.layout.front().type, {}};
      call.inputs.columns[i] = ColumnRef(zfnhost::readCsvColumns(*columns, plans)[index]);
    } else if (p.role == Role::IntScalar || p.role == Role::TextScalar) {
      for (const auto& [name, value] : fc.scalars)
        if (name == p.param->name) {
          call.inputs.texts[i] = value;
          if (p.role == Role::IntScalar && !zfnhost::parseInt32(value, call.inputs.ints[i]))
            throw std::runtime_error(fc.name + ": scalar " + name + " is not an integer");
        }
    }
  }
  deriveOutputs(plan, inputLayouts);
  call.outputs = outputLayouts(plan);
  for (const auto& [name, text] : fc.layouts) {
    // A layout applies to the fixture's entries that have that output.
    const int i = e.findParameter(name);
    if (i < 0 || plan.params[static_cast<std::size_t>(i)].role != Role::OutputTable) continue;
    call.outputs[static_cast<std::size_t>(i)] = zfnhost::parseLayoutText(text);
  }
  return call;
}

void runFixtures(const zfnhost::Plugin& plugin, const std::vector<FixtureCase>& fixtures, const Options& opt,
                 Totals& totals) {
  RunnerOptions ro;
  ro.timeLimitSeconds = opt.timeLimit;
  ro.isolate = opt.isolate;
  ro.memoryLimitMb = opt.memoryMb;
  Runner runner(plugin, ro);
  for (const FixtureCase& fc : fixtures) {
    if (fc.library != baseName(plugin.path())) continue;
    std::cout << "fixture " << fc.name << ": " << fc.description << std::endl;
    for (const std::string& name : fc.entries) {
      Record r{name, "fixture/" + fc.name, {}};
      const zfnhost::CatalogueEntry* e = plugin.find(name);
      if (e == nullptr) {
        r.outcome.verdict = Verdict::Failure;
        r.outcome.detail = "no entry " + name + " in " + plugin.path();
        count(totals, r, opt.slowest);
        continue;
      }
      EntryPlan plan = planEntry(*e);
      const PreparedCall call = prepareFixture(fc, plan);
      r.outcome = runner.run(plan, call);
      // The verdict against what the fixture expects.
      const Verdict got = r.outcome.verdict;
      if (got != Verdict::Failure) {
        const bool raised = got != Verdict::Ok;
        if (raised != fc.expectError) {
          r.outcome.verdict = Verdict::Failure;
          r.outcome.detail = std::string("expected ") + (fc.expectError ? "an error" : "success") + ", got " +
                             (raised ? "the error: " + r.outcome.detail : std::string("success"));
        } else if (raised && r.outcome.detail.find(fc.expectText) == std::string::npos) {
          r.outcome.verdict = Verdict::Failure;
          r.outcome.detail = "expected an error containing \"" + fc.expectText + "\", got: " + r.outcome.detail;
        }
      }
      if (r.outcome.verdict != Verdict::Failure)
        std::cout << "  " << name << ": " << verdictName(r.outcome.verdict) << " as expected (" << std::fixed
                  << std::setprecision(2) << r.outcome.seconds << " s)"
                  << (r.outcome.detail.empty() ? "" : ": " + r.outcome.detail.substr(0, 200)) << std::endl;
      count(totals, r, opt.slowest);
    }
  }
}

// The reach report (into `path`): one line per entry swept. A built
// entry none of whose malformed calls reached the function fails the sweep
// (a stale signature reader would otherwise pass while calling nothing).
bool reportReach(const std::string& path, const std::string& lib, const Totals& t) {
  bool ok = true;
  std::ofstream out;
  if (!path.empty()) {
    // The first plug-in of the run starts the file afresh.
    static bool first = true;
    out.open(path, first ? std::ios::trunc : std::ios::app);
    first = false;
    out << "# " << lib << ": entry, built, malformed calls, reached the function, past its table-type checks\n";
  }
  std::size_t built = 0, reached = 0;
  for (const Reach& r : t.reach) {
    if (out)
      out << r.entry << " " << (r.built ? "built" : "not-available") << " " << r.malformed << " " << r.reached << " "
          << r.pastTableChecks << "\n";
    if (!r.built) continue;
    ++built;
    if (r.reached > 0) ++reached;
    if (r.malformed > 0 && r.pastTableChecks == 0)
      std::cout << "note: " << r.entry << ": no malformed call got past its table-type checks" << std::endl;
    if (r.malformed > 0 && r.reached == 0) {
      std::cout << "FAILED " << r.entry << ": none of its " << r.malformed << " malformed calls reached the function"
                << std::endl;
      ok = false;
    }
  }
  std::cout << lib << " reach: " << reached << " of " << built << " built entries reached by malformed calls"
            << (path.empty() ? "" : " (report: " + path + ")") << std::endl;
  return ok;
}

void printTotals(const std::string& what, const Totals& t) {
  std::cout << what << ": ";
  if (t.entries > 0)
    std::cout << t.entries << " entries (" << t.answering << " answering, " << t.notAvailable << " not available), ";
  std::cout << t.calls << " calls: " << t.ok << " succeeded, " << t.errors << " refused with the library's error, "
            << t.failures.size() << " failed";
  if (t.twice > 0) std::cout << "; " << t.twice << " successes on malformed input run twice";
  std::cout << "; " << std::fixed << std::setprecision(1) << t.seconds << " s in calls" << std::endl;
  if (!t.slowest.empty()) {
    std::cout << "  slowest:";
    for (const Record& r : t.slowest)
      std::cout << " " << r.entry << " " << r.caseName << " " << std::setprecision(2) << r.outcome.seconds << " s;";
    std::cout << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "robustness_sweep: calls every catalogue entry of the given plug-ins with malformed inputs "
      "built from its signature, and the named fixture cases; every call must end with success or "
      "the library's error, within the time limit, leaving its inputs unchanged and writing no output "
      "after an error."};
  Options opt;
#ifdef ROBUSTNESS_SANITIZED_BUILD
  // The 100,000-row case would take most of the sanitized run; plain builds
  // and scripts/robustness-sweep run it. A call gets the same 10 s as in a
  // plain build before it counts as a hang.
  opt.rows = {20000};
#else
  opt.rows = {20000, 100000};
#endif
  app.add_option("--plugin", opt.plugins, "Plug-in library to load (repeatable)")->required();
  app.add_option("--fixtures", opt.fixtures, "Folder of named fixture cases (and models/ with the sample model)");
  app.add_flag("--no-sweep", opt.noSweep, "Run the fixture cases only");
  app.add_flag("--no-fixtures", opt.noFixtures,
               "Run the sweep only (the fixtures folder still gives the sample model)");
  app.add_option("--entry", opt.entries, "Sweep only this entry (repeatable)");
  app.add_option("--shard", opt.shard, "K/N: sweep the entries whose catalogue index is K modulo N");
  app.add_option("--rows", opt.rows,
                 "Row counts of the large-table cases (default 20000, and 100000 "
                 "without sanitizers)");
  app.add_option("--random-seeds", opt.randomSeeds, "Randomized rounds per entry (default 0)");
  app.add_option("--random-cases", opt.randomCases, "Randomized cases per round (default 4)");
  app.add_option("--first-seed", opt.firstSeed, "Seed of the first randomized round (default 1)");
  app.add_option("--max-rows", opt.maxRows, "Largest table of the randomized cases (default 100000)");
  app.add_flag("--isolate", opt.isolate, "Every call in a child process with a memory and a time limit");
  app.add_option("--memory-mb", opt.memoryMb,
                 "The host's memory limit (its allocator's), and with --isolate each child's (default 4096)");
  app.add_option("--time-limit", opt.timeLimit, "Seconds a call may take (default 10, 60 in a sanitized build)");
  app.add_option("--slowest", opt.slowest, "How many of the slowest cases to list (default 10)");
  app.add_flag("--verbose", opt.verbose, "One line per entry");
  app.add_flag("--each", opt.each, "One line per case");
  app.add_flag("--describe", opt.describe, "Print each entry's plan (roles and baseline layouts)");
  app.add_flag("!--no-foreign-models", opt.foreignModels,
               "Leave out the foreign-model cases (other trainers' models, broken copies of the own)");
  app.add_flag("--only-foreign-models", opt.onlyForeignModels,
               "Run only the baseline and the foreign-model cases of the entries that read models");
  app.add_flag("!--no-second-run", opt.twice, "Do not run a success on malformed input a second time");
  app.add_option("--second-run-limit", opt.secondRunLimit,
                 "Run a success on malformed input twice only when its first run took at most this many seconds "
                 "(the quick battery; default: always)");
  app.add_option("--cancel-after", opt.cancelAfter,
                 "Seconds after which the INT_MAX cases of integer parameters and scalars are cancelled; each "
                 "must then end within a second (default 1)")
      ->check(CLI::PositiveNumber);
  app.add_flag("--only-int-max", opt.onlyIntMax, "Sweep the baseline and the INT_MAX cases only");
  app.add_option(
      "--only-cases", opt.onlyCases,
      "Sweep the baseline and the cases whose names hold this text only (repeatable: rows/, /nan, cell/, ...)");
  app.add_flag("--cancel-all", opt.cancelAll,
               "Cancel every case after --cancel-after seconds (finds the loops that do not poll the cancel)");
  app.add_option("--reach", opt.reach, "Write the reach report (one line per entry swept) to FILE");
  app.add_option("--dump", opt.dump,
                 "Write each case's input tables as CSV to DIR/ENTRY/CASE/ before the call (to make a fixture)");
  CLI11_PARSE(app, argc, argv);

  installCrashReport();
  // Fixed clocks: the second run of a call sees what the first saw.
  zfnhost::test::setNowMicros(kSweepNowMicros);
  zfnhost::test::setToday(2024, 3, 15);
  // The host's memory limit, as a database sets one: functions that size
  // their output by it refuse beyond it, and an allocation past it fails.
  qtk::allocator::global_allocator().set_limit(opt.memoryMb << 20);
  std::vector<FixtureCase> fixtures;
  try {
    if (!opt.fixtures.empty()) {
      fixtures = readFixtures(opt.fixtures);
      for (const FixtureCase& fc : fixtures)
        if (fc.bank) opt.bankData.push_back(fc);
      const std::string model = opt.fixtures + "/models/dt_model.json";
      if (std::filesystem::exists(model)) loadSampleJsonModel(model);
    }
  } catch (const std::exception& e) {
    std::cerr << "robustness_sweep: " << e.what() << "\n";
    return 2;
  }

  // Planning calls run on this thread's connection (owner, grants and kernel
  // folder from the environment, as in zfncall).
  zfnhost::test::setupPlanningFromEnvironment();
  bool failed = false;
  for (const std::string& path : opt.plugins) {
    std::unique_ptr<zfnhost::Plugin> plugin;
    try {
      plugin = zfnhost::Plugin::load(path);
    } catch (const std::exception& e) {
      std::cerr << "robustness_sweep: " << e.what() << "\n";
      return 2;
    }
    const std::string lib = baseName(path);
    try {
      if (!fixtures.empty() && !opt.noFixtures) {
        Totals t;
        runFixtures(*plugin, fixtures, opt, t);
        if (t.calls > 0) printTotals(lib + " fixtures", t);
        failed = failed || !t.failures.empty();
      }
      if (!opt.noSweep) {
        Totals t;
        sweepPlugin(*plugin, opt, t);
        printTotals(lib + " sweep" + (opt.shard.empty() ? "" : " " + opt.shard), t);
        const bool reached = reportReach(opt.reach, lib, t);
        failed = failed || !t.failures.empty() || !reached;
      }
    } catch (const std::exception& e) {
      std::cerr << "robustness_sweep: " << lib << ": " << e.what() << "\n";
      return 2;
    }
  }
  std::cout << (failed ? "robustness: FAILED" : "robustness: passed") << std::endl;
  return failed ? 1 : 0;
}
