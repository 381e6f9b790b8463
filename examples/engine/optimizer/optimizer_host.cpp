// A host program that embeds one engine run through the external optimizer:
// it creates the optimizer, sets parameters, reads a zipped input table
// (items with a value and a weight), installs message, stop and progress
// callbacks, runs a 0-1 knapsack as the main script (one binary variable per
// item, solved by the engine's MIP back end) and reads the chosen items back
// from the session's table store.
//
//   optimizer_host --pack TABLE.in ARCHIVE.zip   packs a table file into an archive the engine reads
//   optimizer_host ARCHIVE.zip CAPACITY [--trace-dir DIR] [--stream]
//
// With --stream the run is in console mode: the engine streams its run
// information on 127.0.0.1 (the port is printed as "stream port N"); after the
// run the program waits for a line on standard input before it releases the
// optimizer, so that a client (runinfo_client.py) can read the whole stream.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core_common/CoreSession.h"
#include "core_extoptimizer/CoreExtOptimizer.h"
#include "core_helpers/CoreZipArchive.h"
#include "core_supervisor/CoreGlobalInit.h"
#include "core_supervisor/CoreMainFunction.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vedivodo_extlib/vedivodo_extlib_rmitf.h"
#include "vorpex/vorpex_model.h"
#include "vorpex/vorpex_solver.h"

namespace {

// Trace lines: warnings and errors to standard error; the stream's port to standard output.
void onTrace(int level, const char* text, const char*, int, void*) {
  const char* port = std::strstr(text, "opened server socket on: ");
  if (port) {
    const char* colon = std::strrchr(port, ':');
    std::printf("stream port %s\n", colon ? colon + 1 : "?");
    std::fflush(stdout);
  }
  if (level >= 1 && level <= 3) std::fprintf(stderr, "engine: %s\n", text);
}

void onMessage(const char* msgClass, int msgNo, CORE_EXT::MsgType type, const char* p1, int, const char* p2, int,
               const char*, int, const char*, int, const char*, int, const char*, int, const char*, int, const char*,
               int, const char*, int, const char*, int, const char*, int, const char*, int, const char* defaultText,
               void*) {
  static const char* const kinds[] = {"?", "info", "warning", "error"};
  std::string text = defaultText;
  for (auto [mark, value] : {std::pair<const char*, const char*>{"&1", p1}, {"&2", p2}}) {
    const std::size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, 2, value);
  }
  std::printf("message %s %d (%s): %s\n", msgClass, msgNo, kinds[type <= 3 ? static_cast<unsigned>(type) : 0u],
              text.c_str());
}

struct StopState {
  int asked = 0;
};
int onCheckForStop(void* user) {
  ++static_cast<StopState*>(user)->asked;
  return 0;  // never stop this run
}

void onProgress(unsigned int progress, void*) { std::printf("progress %u%%\n", progress); }

std::string cellText(RM_EXT::Row& row, std::size_t column) {
  std::vector<char> buf(row.getStringSize(column) + 1);
  row.getString(column, buf.data(), buf.size());
  return buf.data();
}

// The work of the run: the knapsack over the table ITEMS (NAME, VALUE, WEIGHT)
// with the capacity of parameter knapsack/fCapacity; the chosen items go into
// the table RESULT (NAME, TAKEN).
class KnapsackScript : public CORE::CoreMainScript {
public:
  explicit KnapsackScript(CORE_EXT::CoreExtOptimizer& optimizer) : m_optimizer(optimizer) {}

  bool startMain() override {
    using namespace VORPEX;
    CORE::CoreMessageManager& msg = CORE::getMsgMgr();
    CORE::CoreSuperVisor& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
    RM_EXT::VedivodO& store = *m_optimizer.getVedivodO();
    RM_EXT::Table* items = store.getTable("ITEMS");
    if (!items) return false;
    const double capacity = sv.getProfileValue(L"knapsack", L"fCapacity", 0.0, 0.0, 1e300);
    {
      CORE::CoreGuiMsgParams p;
      p.addParam(CORE::CoreGuiMsgParameter::make(CORE::GUIMSG_PARAM_COREINT64,
                                                 static_cast<CORE::CoreInt64>(items->getNbOfRows())));
      p.addParam(CORE::CoreGuiMsgParameter::make(CORE::GUIMSG_PARAM_COREDOUBLE, capacity));
      msg.sendGuiMsg(sv, L"KNAPSACK", CORE::CoreGuiMsg(1, L"&1 items, capacity &2"), CORE::GUIMSG_INFO_LEVEL, p);
    }
    VorpexModel model(L"knapsack");
    VorpexLinearConstraint* weight = model.createLinearConstraint(static_cast<CORE::CoreInt>(items->getNbOfRows()),
                                                                  VorpexLinearConstraint::leq, capacity, L"capacity");
    VorpexObjective* value = model.createObjective(VorpexObjective::Maximize, L"value");
    std::vector<VorpexVariable*> take;
    std::vector<std::string> names;
    for (std::size_t r = 0; r < items->getNbOfRows(); ++r) {
      RM_EXT::Row& row = *items->getRow(r);
      names.push_back(cellText(row, 0));
      VorpexVariable* x =
          model.createVariable(VorpexVariable::Binary, CORE::CoreString(names.back().begin(), names.back().end()));
      value->addMonom(row.getReal(1), *x);
      weight->addMonom(row.getReal(2), *x);
      take.push_back(x);
    }
    msg.sendGuiProgress(L"knapsack", 10);
    if (msg.checkForStop()) return false;
    std::unique_ptr<VorpexSolver> solver(CreateSolverFromRegistry(L"scip"));
    if (!solver) return false;
    VorpexSolverParameters parameters;
    parameters.timeLimit = 60;
    const VorpexSolverResult result = solver->solve(model, parameters);
    msg.sendGuiProgress(L"knapsack", 100);
    if (result.solutionStatus != SOLSTAT_OPTIMAL) return false;

    RM_EXT::RowStructure* structure = store.createRowStructure();
    structure->addColumn("NAME", RM_EXT::STRING);
    structure->addColumn("TAKEN", RM_EXT::BOOL);
    RM_EXT::Table* out = store.createTable("RESULT", structure);
    store.deleteRowStructure(structure);
    for (std::size_t i = 0; i < take.size(); ++i) {
      RM_EXT::Row* row = out->addRow();
      row->set(0, names[i].c_str());
      row->set(1, take[i]->getPrimalValue() > 0.5);
    }
    CORE::CoreGuiMsgParams p;
    p.addParam(CORE::CoreGuiMsgParameter::make(CORE::GUIMSG_PARAM_COREDOUBLE, result.objectiveValue));
    msg.sendGuiMsg(sv, L"KNAPSACK", CORE::CoreGuiMsg(2, L"best value &1"), CORE::GUIMSG_INFO_LEVEL, p);
    return true;
  }

private:
  CORE_EXT::CoreExtOptimizer& m_optimizer;
};

int pack(const char* table, const char* archive) {
  CORE::CoreSession session(L"pack");
  CORE::CoreSession::setSession(&session);
  bool ok;
  {
    std::ofstream out(archive, std::ios::binary);
    COREHelpers::ZipArchive zip(out);
    const std::string t(table);
    ok = zip.addFile(CORE::CoreString(t.begin(), t.end()).c_str(), nullptr, true);
    zip.close();
    ok = ok && zip.good();
  }
  session.clear(true, true);
  CORE::CoreSession::setSession(nullptr);
  return ok ? 0 : 1;
}

int run(const char* archive, const char* capacity, const char* traceDir, bool stream) {
  StopState stop;
  CORE_EXT::CoreExtOptimizer* optimizer =
      CreateOptimizer("optimizer_host", &onTrace, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!optimizer) return 1;
  optimizer->setParameter("knapsack/fCapacity", capacity);
  optimizer->setParameter("GENERAL/sTraceDir", traceDir);
  optimizer->setParameter("GENERAL/bTraceOut", "true");  // the trace file goes into the run archive
  if (stream) {
    optimizer->setParameter("general/sInvokeMode", "console");
    optimizer->setParameter("general/nRunInfoStreamPort", "0");  // a free port the system chooses
  }
  optimizer->setMessageCallback(&onMessage, nullptr);
  optimizer->setCheckForStopCallback(&onCheckForStop, &stop);
  optimizer->setProgressInfoCallback(&onProgress, nullptr);
  int rc = 1;
  if (optimizer->getInputDataFromFile(archive)) {
    KnapsackScript script(*optimizer);
    CORE::setMainScript(&script);
    const int result = optimizer->execute(60);
    CORE::setMainScript(nullptr);
    std::printf("run result %d\n", result);
    if (RM_EXT::Table* chosen = optimizer->getVedivodO()->getTable("RESULT")) {
      std::printf("taken:");
      for (std::size_t r = 0; r < chosen->getNbOfRows(); ++r)
        if (chosen->getRow(r)->getBool(1)) std::printf(" %s", cellText(*chosen->getRow(r), 0).c_str());
      std::printf("\n");
    }
    std::printf("stop asked %d times (the engine asks at most once per 5 s of the session)\n", stop.asked);
    std::printf("run archive %s\n", optimizer->getZipFileName());
    rc = result == CORE::CORE_MAIN_SUCCESS ? 0 : 1;
  }
  std::fflush(stdout);
  if (stream) {
    std::printf("stream waiting\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
  }
  optimizer->release();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  CORE::GlobalInit(CORE::library);
  int rc = 2;
  if (argc == 4 && std::string(argv[1]) == "--pack") {
    rc = pack(argv[2], argv[3]);
  } else if (argc >= 3) {
    const char* traceDir = ".";
    bool stream = false;
    for (int i = 3; i < argc; ++i) {
      if (std::string(argv[i]) == "--stream")
        stream = true;
      else if (std::string(argv[i]) == "--trace-dir" && i + 1 < argc)
        traceDir = argv[++i];
    }
    rc = run(argv[1], argv[2], traceDir, stream);
  } else {
    std::fprintf(
        stderr,
        "usage: optimizer_host --pack TABLE.in ARCHIVE.zip | ARCHIVE.zip CAPACITY [--trace-dir DIR] [--stream]\n");
  }
  CORE::GlobalClear();
  return rc;
}
