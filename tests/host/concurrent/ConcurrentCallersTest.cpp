// Many callers at once, as a database host runs them in one process: a mixed
// set of entries of the analytics and business plug-ins (training, prediction
// from a kept model, a per-group form, a business function on columns) and
// the optimization engine through its C interface, on 16 threads, 200 calls
// each. Every result must equal the one zfncall gives for the same call run
// alone in its own process. The CTest test "concurrent_callers" (label tsan)
// runs it; scripts/tsan-check builds and runs it under ThreadSanitizer. A
// program of its own, so that the ThreadSanitizer build needs only it, the
// libraries and zfncall.
//
// ZFN_CONCURRENT_CALLS sets the calls per thread (default 200).
#include <gtest/gtest.h>

#if defined(ZFNCALL_PATH) && defined(ZFN_CONCURRENT_KIB) && defined(ZFN_CONCURRENT_DOQ) && defined(ZFN_CONCURRENT_Z3RK)

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../support/ZfncallRun.h"
#include "KoltCommonObjects/InternalTable.h"
#include "VorpexExtlib.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/TableIO.h"

namespace concurrent_callers_test {

namespace {

using KoltCommonObjects::InternalTable;

const std::string kSource = ZFN_SOURCE_DIR;
constexpr int kThreads = 16;

// One call: the library, the entry, its inputs by parameter name (CSV
// texts; for a column parameter the text holds a column of its short name).
struct CallSpec {
  CallSpec(std::string l, const zfnhost::Plugin* p, std::string e, std::map<std::string, std::string> in)
      : label(std::move(l)), plugin(p), entry(std::move(e)), inputs(std::move(in)) {}
  std::string label;
  const zfnhost::Plugin* plugin = nullptr;
  std::string entry;
  std::map<std::string, std::string> inputs;
  // The outputs zfncall printed for the call run alone ("# NAME" then the
  // table): the expected answer, and the layouts of the output tables.
  std::string expected;
  std::map<std::string, zfnhost::Layout> outputLayouts;
};

std::string fileText(const std::string& path) { return zfntest::slurp(kSource + "/" + path); }

std::string shortName(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The sections "# NAME\n<csv>\n" zfncall prints without --out.
std::map<std::string, std::string> sections(const std::string& printed) {
  std::map<std::string, std::string> out;
  std::istringstream in(printed);
  std::string line, name, body;
  auto flush = [&] {
    if (!name.empty()) out[name] = body;
  };
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      flush();
      name = line.substr(2);
      body.clear();
    } else if (!line.empty()) {
      body += line + "\n";
    }
  }
  flush();
  return out;
}

// What a call's outputs hold, printed as zfncall prints them.
std::string printOutputs(const zfnhost::CatalogueEntry& e, const zfnhost::CallArgs& args,
                         const std::map<std::string, size_t>& cells) {
  std::ostringstream out;
  for (const auto& p : e.parameters) {
    if (p.input || !p.table) continue;
    out << "# " << p.name << "\n";
    zfnhost::writeTableCsv(out, args.table(cells.at(p.name)));
    out << "\n";
  }
  return out.str();
}

// Calls the entry in this process; the outputs printed, or "failed: ...".
std::string callHere(const CallSpec& c) {
  const zfnhost::CatalogueEntry* e = c.plugin->find(c.entry);
  if (e == nullptr) return "no entry " + c.entry;
  zfnhost::CallArgs args;
  std::map<std::string, size_t> cells;
  for (const auto& p : e->parameters) {
    if (p.table && p.input) {
      auto text = zfnhost::CsvText::fromString(c.inputs.at(p.name), p.name);
      cells[p.name] = args.addTable(zfnhost::readCsvTable(p.name, *text, &p));
    } else if (p.table) {
      cells[p.name] = args.addTable(zfnhost::createTable(p.name, c.outputLayouts.at(p.name)));
    } else if (p.column) {
      auto text = zfnhost::CsvText::fromString(c.inputs.at(p.name), p.name);
      const std::vector<std::string> header = zfnhost::csvHeader(*text);
      std::vector<zfnhost::CsvColumnPlan> plans(header.size());
      size_t at = 0;
      for (size_t k = 0; k < header.size(); ++k) {
        plans[k].mode = zfnhost::CsvColumnPlan::Mode::Skip;
        if (header[k] == shortName(p.name)) at = k;
      }
      plans[at] = {zfnhost::CsvColumnPlan::Mode::Fixed,
                   shortName(p.name),
                   zfnhost::explicitColumnType(p.valueType, p.sqlType, p.size),
                   {}};
      auto columns = zfnhost::readCsvColumns(*text, plans, 1);
      args.addColumn(columns[at]);
    } else {
      return "scalar parameters are not used here";
    }
  }
  const zfnhost::CallOutcome r = c.plugin->call(c.entry, args);
  if (!r.ok()) return "failed: " + r.message;
  return printOutputs(*e, args, cells);
}

// The engine: max x + y subject to 2x + y <= 7.5 (+ variant) and x + 3y <= 9,
// x and y integer in [0, 10], through the loaded library's C interface.
class Engine {
public:
  Engine() {
    m_handle = dlopen(ZFN_CONCURRENT_Z3RK, RTLD_NOW | RTLD_LOCAL);
    if (m_handle != nullptr)
      m_create = reinterpret_cast<decltype(&CreateVorpexModel2)>(dlsym(m_handle, "CreateVorpexModel2"));
  }
  ~Engine() {
    if (m_handle != nullptr) dlclose(m_handle);
  }
  bool loaded() const { return m_create != nullptr; }
  std::string solve(int variant) const {
    VORPEX_EXT::VorpexModel2* model =
        m_create("concurrent", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (model == nullptr) return "no model";
    auto* x = model->createVariable(VORPEX_EXT::VorpexVariable::Integer, 0, 10, "x");
    auto* y = model->createVariable(VORPEX_EXT::VorpexVariable::Integer, 0, 10, "y");
    auto* c1 = model->createLinearConstraint(VORPEX_EXT::VorpexLinearConstraint::leq, 7.5 + variant, "c1");
    c1->addMonom(2, *x);
    c1->addMonom(1, *y);
    auto* c2 = model->createLinearConstraint(VORPEX_EXT::VorpexLinearConstraint::leq, 9, "c2");
    c2->addMonom(1, *x);
    c2->addMonom(3, *y);
    auto* o = model->createObjective(VORPEX_EXT::VorpexObjective::Maximize, "o");
    o->addMonom(1, *x);
    o->addMonom(1, *y);
    VORPEX_EXT::VorpexSolverParameters2 parameters;
    const VORPEX_EXT::VorpexSolverResult result = model->solve(parameters);
    std::ostringstream out;
    out << "status " << result.solutionStatus << " x+y " << x->getPrimalValue() + y->getPrimalValue();
    model->release();
    return out.str();
  }

private:
  void* m_handle = nullptr;
  decltype(&CreateVorpexModel2) m_create = nullptr;
};

int callsPerThread() {
  const char* v = std::getenv("ZFN_CONCURRENT_CALLS");
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 200;
}

}  // namespace

TEST(ConcurrentCallers, MixedEntriesOfBothPluginsAndTheEngineGiveTheirAloneResults) {
  std::unique_ptr<zfnhost::Plugin> kib = zfnhost::Plugin::load(ZFN_CONCURRENT_KIB);
  std::unique_ptr<zfnhost::Plugin> doq = zfnhost::Plugin::load(ZFN_CONCURRENT_DOQ);
  Engine engine;
  ASSERT_TRUE(engine.loaded()) << dlerror();
  zfntest::ZfncallRunner zfncall(ZFNCALL_PATH);

  // Each call run alone by zfncall, in a process of its own; its printed
  // outputs are the expected answer.
  auto alone = [&](CallSpec& c, const std::string& lib) {
    std::vector<std::string> argv = {"call", lib, c.entry, "--quiet"};
    for (const auto& [name, text] : c.inputs) {
      const std::string file = c.label + "_" + shortName(name) + ".csv";
      zfncall.file(file, text);
      argv.push_back("--in");
      argv.push_back(name + "=" + zfncall.dir() + "/" + file);
    }
    const zfntest::ZfncallResult r = zfncall.run(argv);
    ASSERT_EQ(r.exit, 0) << c.label << ": " << r.err;
    c.expected = r.out;
    for (const auto& [name, body] : sections(r.out)) {
      zfnhost::Layout layout;
      auto text = zfnhost::CsvText::fromString(body, name);
      zfnhost::releaseTable(zfnhost::readCsvTable(name, *text, nullptr, nullptr, &layout));
      c.outputLayouts[name] = layout;
    }
  };

  std::vector<CallSpec> calls;
  CallSpec gbdt{
      "gbdt",
      kib.get(),
      "GBDT_ANY",
      {{"DATA", fileText("examples/gbdt/customers.csv")}, {"PARAMETERS", fileText("examples/gbdt/params_binary.csv")}}};
  alone(gbdt, ZFN_CONCURRENT_KIB);
  CallSpec predict{"gbdtpredict",
                   kib.get(),
                   "GBDTPREDICT",
                   {{"DATA", fileText("examples/gbdt/new_customers.csv")},
                    {"PARAMETERS", fileText("examples/gbdt/params_predict.csv")},
                    {"MODEL", sections(gbdt.expected).at("MODEL")}}};
  alone(predict, ZFN_CONCURRENT_KIB);
  CallSpec perGroup{
      "shops",
      kib.get(),
      "MASSIVE_GBDTTRAIN",
      {{"DATA", fileText("examples/gbdt/shops.csv")}, {"PARAMETERS", fileText("examples/gbdt/params_shops.csv")}}};
  alone(perGroup, ZFN_CONCURRENT_KIB);
  CallSpec als{"als",
               kib.get(),
               "ALS_ANY",
               {{"DATA", fileText("examples/recommender/ratings.csv")},
                {"PARAMETERS", fileText("examples/recommender/params_als.csv")}}};
  alone(als, ZFN_CONCURRENT_KIB);
  const auto model = sections(als.expected);
  CallSpec alsPredict{"alspredict",
                      kib.get(),
                      "ALSPREDICT_ANY",
                      {{"DATA", fileText("examples/recommender/pairs.csv")},
                       {"MODEL_METADATA", model.at("MODEL_METADATA")},
                       {"MODEL", model.at("MODEL_MAP")},
                       {"MODEL_FACTORS", model.at("MODEL_FACTORS")},
                       {"PARAMETERS", fileText("examples/recommender/params_als_predict.csv")}}};
  alone(alsPredict, ZFN_CONCURRENT_KIB);
  // The same prediction from a kept model: the state is made once from the
  // model tables, then every call names it and gives empty model tables.
  CallSpec kept = alsPredict;
  kept.label = "kept";
  kept.inputs["PARAMETERS"] =
      "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
      "STATE_ID,,,concurrent-als\nTHREAD_RATIO,,0.5,\n";
  ASSERT_EQ(callHere(kept), alsPredict.expected);
  for (const char* name : {"MODEL_METADATA", "MODEL", "MODEL_FACTORS"})
    kept.inputs[name] = kept.inputs[name].substr(0, kept.inputs[name].find('\n') + 1);
  CallSpec payment{"payment", doq.get(), "PAYMENT", {}};
  for (const auto& p : doq->find("PAYMENT")->parameters)
    if (p.column) payment.inputs[p.name] = fileText("examples/business/finance/payment.csv");
  alone(payment, ZFN_CONCURRENT_DOQ);
  calls = {gbdt, predict, perGroup, als, alsPredict, kept, payment};
  for (const CallSpec& c : calls) ASSERT_GT(sections(c.expected).size(), 0u) << c.label << " printed nothing";
  ASSERT_NE(perGroup.expected.find("\nA,"), std::string::npos) << perGroup.expected;
  const std::string engineAlone[2] = {engine.solve(0), engine.solve(1)};

  // Every thread runs the calls in its own order, and the engine in between.
  const int perThread = callsPerThread();
  std::mutex mutex;
  std::vector<std::string> wrong;
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) {
        const size_t pick = static_cast<size_t>(t * 7 + i) % (calls.size() + 1);
        std::string got, want, label;
        if (pick == calls.size()) {
          got = engine.solve(i % 2);
          want = engineAlone[i % 2];
          label = "engine";
        } else {
          got = callHere(calls[pick]);
          want = calls[pick].expected;
          label = calls[pick].label;
        }
        done.fetch_add(1);
        if (got != want) {
          std::lock_guard<std::mutex> lock(mutex);
          if (wrong.size() < 5) wrong.push_back(label + ":\n" + got + "\nexpected:\n" + want);
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(done.load(), kThreads * perThread);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong results, the first: " << (wrong.empty() ? "" : wrong[0]);
}

}  // namespace concurrent_callers_test

#endif
