// The SCIP-style solver layer over CBC (scip_compat), called directly:
// parameters by name and type, stages, statuses, handlers, solutions, files
// and memory callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "scip_compat/scip_compat.h"

namespace scip_compat_test {

namespace {

// Owns one solver instance for the length of a scope and can fill it with a small problem of known
// optimum. Callback data handed to the instance must outlive it, because the destructor frees the
// solver and that can still run handler callbacks.
struct Instance {
  SCIP* scip = nullptr;
  // EXPECT is used here and in the destructor because the ASSERT macros return from the function,
  // which GoogleTest does not support in constructors and destructors.
  Instance() {
    EXPECT_EQ(SCIPcreate(&scip), SCIP_OKAY);
    EXPECT_EQ(SCIPincludeDefaultPlugins(scip), SCIP_OKAY);
  }
  ~Instance() {
    // Skips the free when no instance was created.
    if (scip) {
      EXPECT_EQ(SCIPfree(&scip), SCIP_OKAY);
    }
  }
  // max 5x + 4y + 3z, 2x+3y+z <= 5, 4x+y+2z <= 11, 3x+4y+2z <= 8, integers >= 0
  // (expected: scipy 1.10 milp, 13 at (2, 0, 1)); with continuous variables the
  // LP optimum is 13 as well.
  std::vector<SCIP_VAR*> vars;
  // Variables and rows are kept in creation order, so vars[0] is x, vars[2] is z and conss[1] is
  // the row c2.
  std::vector<SCIP_CONS*> conss;
  // Call it once on a fresh instance; it leaves the stage at PROBLEM. A failed ASSERT ends only
  // this function, not the test that called it. At (2, 0, 1) the objective is 10 + 0 + 3 = 13 and
  // the rows reach 5, 10 and 8 against 5, 11 and 8, so the first and third are tight and the
  // second has slack 1.
  void buildSmall(SCIP_VARTYPE type) {
    ASSERT_EQ(SCIPcreateProbBasic(scip, "small"), SCIP_OKAY);
    ASSERT_EQ(SCIPsetObjsense(scip, SCIP_OBJSENSE_MAXIMIZE), SCIP_OKAY);
    const double obj[3] = {5, 4, 3};
    const char* names[3] = {"x", "y", "z"};
    for (int j = 0; j < 3; ++j) {
      SCIP_VAR* v = nullptr;
      ASSERT_EQ(SCIPcreateVarBasic(scip, &v, names[j], 0, SCIPinfinity(scip), obj[j], type), SCIP_OKAY);
      ASSERT_EQ(SCIPaddVar(scip, v), SCIP_OKAY);
      vars.push_back(v);
    }
    const double rows[3][3] = {{2, 3, 1}, {4, 1, 2}, {3, 4, 2}};
    const double rhs[3] = {5, 11, 8};
    for (int i = 0; i < 3; ++i) {
      SCIP_CONS* c = nullptr;
      std::string name = "c" + std::to_string(i + 1);
      // The row starts without terms, and a left side of minus infinity makes it a pure "<=" row.
      // The coefficients follow one by one before the row is added to the problem.
      ASSERT_EQ(SCIPcreateConsLinear(scip, &c, name.c_str(), 0, nullptr, nullptr, -SCIPinfinity(scip), rhs[i], TRUE,
                                     TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE),
                SCIP_OKAY);
      for (int j = 0; j < 3; ++j) ASSERT_EQ(SCIPaddCoefLinear(scip, c, vars[j], rows[i][j]), SCIP_OKAY);
      ASSERT_EQ(SCIPaddCons(scip, c), SCIP_OKAY);
      conss.push_back(c);
    }
  }
};

// A file that cannot be opened gives an empty string, so the searches for expected text then fail
// in the calling test.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process id keeps test processes that run at the same time from writing to each other's
// files.
std::string tempPath(const char* name) {
  return std::string(::testing::TempDir()) + "scip_compat_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace

TEST(ScipCompat, ParametersByNameAndType) {
  Instance in;
  SCIP* scip = in.scip;
  // one parameter of each type
  ASSERT_NE(SCIPgetParam(scip, "misc/catchctrlc"), nullptr);
  struct Case {
    const char* name;
    SCIP_PARAMTYPE type;
  } cases[] = {{"misc/catchctrlc", SCIP_PARAMTYPE_BOOL},  {"presolving/maxrounds", SCIP_PARAMTYPE_INT},
               {"limits/nodes", SCIP_PARAMTYPE_LONGINT},  {"limits/time", SCIP_PARAMTYPE_REAL},
               {"lp/initalgorithm", SCIP_PARAMTYPE_CHAR}, {"visual/vbcfilename", SCIP_PARAMTYPE_STRING}};
  for (const Case& c : cases) {
    SCIP_PARAM* p = SCIPgetParam(scip, c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(SCIPparamGetType(p), c.type) << c.name;
    EXPECT_STREQ(SCIPparamGetName(p), c.name);
  }
  // names are exact: no case folding in the layer
  EXPECT_EQ(SCIPgetParam(scip, "Limits/Time"), nullptr);
  // A name that does not exist and a name of another type are told apart: UNKNOWN here, WRONGTYPE
  // for the calls below.
  EXPECT_EQ(SCIPsetRealParam(scip, "no/such", 1.0), SCIP_PARAMETERUNKNOWN);
  // a setter of another type
  EXPECT_EQ(SCIPsetIntParam(scip, "limits/time", 5), SCIP_PARAMETERWRONGTYPE);
  // The value 5 would fit a long integer, but the setter does not convert between types. The same
  // holds for the one-letter string offered to the char parameter next.
  EXPECT_EQ(SCIPsetRealParam(scip, "limits/nodes", 5), SCIP_PARAMETERWRONGTYPE);
  EXPECT_EQ(SCIPsetStringParam(scip, "lp/initalgorithm", "p"), SCIP_PARAMETERWRONGTYPE);
  int iv = 0;
  EXPECT_EQ(SCIPgetIntParam(scip, "limits/gap", &iv), SCIP_PARAMETERWRONGTYPE);
  // values outside the range keep the old value
  EXPECT_EQ(SCIPsetIntParam(scip, "display/verblevel", 9), SCIP_PARAMETERWRONGVAL);
  ASSERT_EQ(SCIPgetIntParam(scip, "display/verblevel", &iv), SCIP_OKAY);
  // The rejected 9 left the earlier value 4 in place.
  EXPECT_EQ(iv, 4);
  EXPECT_EQ(SCIPsetRealParam(scip, "limits/gap", -1.0), SCIP_PARAMETERWRONGVAL);
  // NaN is neither below nor above a limit, so a plain comparison with the ends of the range would
  // not catch it.
  EXPECT_EQ(SCIPsetRealParam(scip, "limits/gap", NAN), SCIP_PARAMETERWRONGVAL);
  EXPECT_EQ(SCIPsetCharParam(scip, "lp/initalgorithm", 'x'), SCIP_PARAMETERWRONGVAL);
  EXPECT_EQ(SCIPsetCharParam(scip, "lp/initalgorithm", 'P'), SCIP_PARAMETERWRONGVAL);  // chars are exact
  EXPECT_EQ(SCIPsetBoolParam(scip, "misc/catchctrlc", 2), SCIP_PARAMETERWRONGVAL);
  // accepted values read back
  EXPECT_EQ(SCIPsetBoolParam(scip, "misc/catchctrlc", FALSE), SCIP_OKAY);
  EXPECT_EQ(SCIPsetIntParam(scip, "presolving/maxrounds", 0), SCIP_OKAY);
  // Larger than 32 bits can hold, so a value cut down on the way in or out would be noticed.
  EXPECT_EQ(SCIPsetLongintParam(scip, "limits/nodes", 12345678901LL), SCIP_OKAY);
  EXPECT_EQ(SCIPsetRealParam(scip, "limits/time", 2.5), SCIP_OKAY);
  EXPECT_EQ(SCIPsetCharParam(scip, "lp/initalgorithm", 'p'), SCIP_OKAY);
  EXPECT_EQ(SCIPsetStringParam(scip, "visual/vbcfilename", "Tree_A.VBC"), SCIP_OKAY);
  // Each output starts with a value other than the expected one, so a getter that reports success
  // without writing fails the test. `iv` still holds 4 from above, where 0 is expected.
  SCIP_Bool b = TRUE;
  SCIP_Longint l = 0;
  double r = 0;
  char ch = 0;
  char* s = nullptr;
  EXPECT_EQ(SCIPgetBoolParam(scip, "misc/catchctrlc", &b), SCIP_OKAY);
  EXPECT_EQ(b, FALSE);
  EXPECT_EQ(SCIPgetIntParam(scip, "presolving/maxrounds", &iv), SCIP_OKAY);
  EXPECT_EQ(iv, 0);
  EXPECT_EQ(SCIPgetLongintParam(scip, "limits/nodes", &l), SCIP_OKAY);
  EXPECT_EQ(l, 12345678901LL);
  EXPECT_EQ(SCIPgetRealParam(scip, "limits/time", &r), SCIP_OKAY);
  EXPECT_EQ(r, 2.5);
  EXPECT_EQ(SCIPgetCharParam(scip, "lp/initalgorithm", &ch), SCIP_OKAY);
  EXPECT_EQ(ch, 'p');
  EXPECT_EQ(SCIPgetStringParam(scip, "visual/vbcfilename", &s), SCIP_OKAY);
  EXPECT_STREQ(s, "Tree_A.VBC");  // string values keep their case
}

TEST(ScipCompat, StagesAndStatusesOfASolve) {
  Instance in;
  EXPECT_EQ(SCIPgetStage(in.scip), SCIP_STAGE_INIT);
  // Solving before a problem exists is refused with a return code.
  EXPECT_EQ(SCIPsolve(in.scip), SCIP_NOPROBLEM);
  in.buildSmall(SCIP_VARTYPE_INTEGER);
  EXPECT_EQ(SCIPgetStage(in.scip), SCIP_STAGE_PROBLEM);
  EXPECT_EQ(SCIPgetNIntVars(in.scip), 3);
  ASSERT_EQ(SCIPsolve(in.scip), SCIP_OKAY);
  EXPECT_EQ(SCIPgetStage(in.scip), SCIP_STAGE_SOLVED);
  EXPECT_EQ(SCIPgetStatus(in.scip), SCIP_STATUS_OPTIMAL);
  SCIP_SOL* best = SCIPgetBestSol(in.scip);
  ASSERT_NE(best, nullptr);
  EXPECT_NEAR(SCIPgetPrimalbound(in.scip), 13.0, 1e-9);
  // Equal primal and dual bounds mean that the optimum is proven, which fits the count of 0 open
  // nodes below.
  EXPECT_NEAR(SCIPgetDualbound(in.scip), 13.0, 1e-9);
  EXPECT_NEAR(SCIPgetSolVal(in.scip, best, in.vars[0]), 2.0, 1e-9);
  EXPECT_NEAR(SCIPgetSolVal(in.scip, best, in.vars[2]), 1.0, 1e-9);
  EXPECT_GE(SCIPgetNBestSolsFound(in.scip), 1);
  EXPECT_EQ(SCIPgetNNodesLeft(in.scip), 0);
  // the problem can no longer be changed; freeing it goes back to INIT
  SCIP_VAR* extra = nullptr;
  // In stage SOLVED the call is refused as invalid; the variable is not created.
  EXPECT_EQ(SCIPcreateVarBasic(in.scip, &extra, "w", 0, 1, 0, SCIP_VARTYPE_BINARY), SCIP_INVALIDCALL);
  // The loops run over references because the release calls take the address of the handle. The
  // test gives back its own handles before it frees the problem they belong to.
  for (SCIP_VAR*& v : in.vars) EXPECT_EQ(SCIPreleaseVar(in.scip, &v), SCIP_OKAY);
  for (SCIP_CONS*& c : in.conss) EXPECT_EQ(SCIPreleaseCons(in.scip, &c), SCIP_OKAY);
  EXPECT_EQ(SCIPfreeProb(in.scip), SCIP_OKAY);
  EXPECT_EQ(SCIPgetStage(in.scip), SCIP_STAGE_INIT);
  EXPECT_EQ(SCIPgetBestSol(in.scip), nullptr);
}

TEST(ScipCompat, InfeasibleUnboundedAndTimeLimit) {
  // Each case has a single variable x with cost 1, a lower bound and no upper bound, plus the row
  // x <= rhs. With lb 3 and rhs 1 nothing fits. The side 1e30 lies beyond the layer's infinity of
  // 1e20, so that row leaves x free to grow.
  struct Case {
    SCIP_VARTYPE type;
    double lb, rhs;  // x >= lb, x <= rhs
    SCIP_OBJSENSE sense;
    SCIP_STATUS expected;
  } cases[] = {
      {SCIP_VARTYPE_INTEGER, 3, 1, SCIP_OBJSENSE_MINIMIZE, SCIP_STATUS_INFEASIBLE},
      {SCIP_VARTYPE_CONTINUOUS, 3, 1, SCIP_OBJSENSE_MINIMIZE, SCIP_STATUS_INFEASIBLE},
      // max x with x >= 3 and a row that does not bound x
      {SCIP_VARTYPE_CONTINUOUS, 3, 1e30, SCIP_OBJSENSE_MAXIMIZE, SCIP_STATUS_UNBOUNDED},
      // an integer problem with an unbounded relaxation that has a solution is unbounded
      {SCIP_VARTYPE_INTEGER, 3, 1e30, SCIP_OBJSENSE_MAXIMIZE, SCIP_STATUS_UNBOUNDED},
  };
  for (const Case& c : cases) {
    // A fresh instance per case, because a solved one no longer accepts changes to its problem.
    Instance in;
    ASSERT_EQ(SCIPcreateProbBasic(in.scip, "p"), SCIP_OKAY);
    ASSERT_EQ(SCIPsetObjsense(in.scip, c.sense), SCIP_OKAY);
    SCIP_VAR* x = nullptr;
    ASSERT_EQ(SCIPcreateVarBasic(in.scip, &x, "x", c.lb, SCIPinfinity(in.scip), 1.0, c.type), SCIP_OKAY);
    ASSERT_EQ(SCIPaddVar(in.scip, x), SCIP_OKAY);
    SCIP_CONS* row = nullptr;
    // Passed by address as a coefficient array of length 1, next to &x as the matching variable
    // array.
    double one = 1.0;
    ASSERT_EQ(SCIPcreateConsBasicLinear(in.scip, &row, "r", 1, &x, &one, -SCIPinfinity(in.scip), c.rhs), SCIP_OKAY);
    ASSERT_EQ(SCIPaddCons(in.scip, row), SCIP_OKAY);
    ASSERT_EQ(SCIPsolve(in.scip), SCIP_OKAY);
    EXPECT_EQ(SCIPgetStatus(in.scip), c.expected) << int(c.type) << " " << c.rhs;
    EXPECT_EQ(SCIPgetStage(in.scip), SCIP_STAGE_SOLVED);
    // An unbounded problem offers no best solution either, although feasible points exist.
    EXPECT_EQ(SCIPgetBestSol(in.scip), nullptr);
  }
  Instance in;
  in.buildSmall(SCIP_VARTYPE_INTEGER);
  // A limit of 0 seconds is used up at once. The solve call itself still returns OKAY; only the
  // status tells that it stopped early.
  ASSERT_EQ(SCIPsetRealParam(in.scip, "limits/time", 0.0), SCIP_OKAY);
  ASSERT_EQ(SCIPsolve(in.scip), SCIP_OKAY);
  EXPECT_EQ(SCIPgetStatus(in.scip), SCIP_STATUS_TIMELIMIT);
  // A solve that was cut short stays in SOLVING, whereas the infeasible and unbounded cases above,
  // being decided, reach SOLVED.
  EXPECT_EQ(SCIPgetStage(in.scip), SCIP_STAGE_SOLVING);
}

namespace {
struct Collected {
  std::string info, warning;
};
// The handler's data pointer is opaque to the layer and is cast back here, so it must be the
// Collected passed at creation. Text is appended, as one output may arrive in several calls.
void collectInfo(SCIP_MESSAGEHDLR* h, FILE*, const char* msg) {
  reinterpret_cast<Collected*>(SCIPmessagehdlrGetData(h))->info += msg;
}
void collectWarning(SCIP_MESSAGEHDLR* h, FILE*, const char* msg) {
  reinterpret_cast<Collected*>(SCIPmessagehdlrGetData(h))->warning += msg;
}
// A global, so the test that counts with it resets it first.
int g_freed = 0;
SCIP_RETCODE countFree(SCIP_MESSAGEHDLR*) {
  ++g_freed;
  return SCIP_OKAY;
}
}  // namespace

TEST(ScipCompat, MessageHandlerRoutesOutputUnlessQuiet) {
  Collected out;
  g_freed = 0;
  SCIP_MESSAGEHDLR* h = nullptr;
  // Warnings go to one string, and the two other kinds of output share the second. `out` is
  // declared before the handler and outlives it.
  ASSERT_EQ(SCIPmessagehdlrCreate(&h, FALSE, nullptr, FALSE, collectWarning, collectInfo, collectInfo, countFree,
                                  reinterpret_cast<SCIP_MESSAGEHDLRDATA*>(&out)),
            SCIP_OKAY);
  {
    // The inner block ends the instance, and with it the instance's hold on the handler, before
    // the free count is checked.
    Instance in;
    ASSERT_EQ(SCIPsetMessagehdlr(in.scip, h), SCIP_OKAY);
    SCIPprintVersion(in.scip, nullptr);
    EXPECT_NE(out.info.find("CBC"), std::string::npos) << out.info;
    in.buildSmall(SCIP_VARTYPE_INTEGER);
    ASSERT_EQ(SCIPsetIntParam(in.scip, "display/verblevel", 4), SCIP_OKAY);
    ASSERT_EQ(SCIPsolve(in.scip), SCIP_OKAY);
    // Drops what the solve printed, so that "optimal" can come only from the statistics.
    out.info.clear();
    EXPECT_EQ(SCIPprintStatistics(in.scip, nullptr), SCIP_OKAY);
    EXPECT_NE(out.info.find("optimal"), std::string::npos) << out.info;
    EXPECT_EQ(out.info.back(), '\n');
    // quiet: nothing
    SCIPmessagehdlrSetQuiet(h, TRUE);
    EXPECT_EQ(SCIPmessagehdlrIsQuiet(h), TRUE);
    out.info.clear();
    SCIPprintVersion(in.scip, nullptr);
    EXPECT_EQ(SCIPprintStatistics(in.scip, nullptr), SCIP_OKAY);
    EXPECT_TRUE(out.info.empty());
  }
  // the instance held its own reference; ours is the last
  EXPECT_EQ(g_freed, 0);
  // Releasing the last reference runs the free callback and sets the caller's pointer to null.
  ASSERT_EQ(SCIPmessagehdlrRelease(&h), SCIP_OKAY);
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(h, nullptr);
}

namespace {
// Counts what the event callbacks see; the handler's data pointer leads to it, so it must live
// longer than the instance.
struct EventLog {
  int init = 0, exit = 0, freed = 0;
  int nodes = 0, lps = 0;
  long long lastNodes = 0;
  // The node count is raised before it is compared, so it starts at 1 and the default of -1 never
  // matches.
  int interruptAt = -1;  // interrupt at this node event
  bool stoppedSeen = false;
};
// An event handler receives only the events it has asked for, so the subscription is made in the
// init callback. Its return code is passed on, which lets a failed subscription fail the solve.
SCIP_RETCODE evInit(SCIP* scip, SCIP_EVENTHDLR* h) {
  reinterpret_cast<EventLog*>(SCIPeventhdlrGetData(h))->init++;
  return SCIPcatchEvent(scip, SCIP_EVENTTYPE_NODESOLVED | SCIP_EVENTTYPE_LPEVENT, h, nullptr, nullptr);
}
// Drops the same mask that evInit caught. The position is -1 because evInit did not ask for one.
SCIP_RETCODE evExit(SCIP* scip, SCIP_EVENTHDLR* h) {
  reinterpret_cast<EventLog*>(SCIPeventhdlrGetData(h))->exit++;
  return SCIPdropEvent(scip, SCIP_EVENTTYPE_NODESOLVED | SCIP_EVENTTYPE_LPEVENT, h, nullptr, -1);
}
SCIP_RETCODE evFree(SCIP*, SCIP_EVENTHDLR* h) {
  reinterpret_cast<EventLog*>(SCIPeventhdlrGetData(h))->freed++;
  return SCIP_OKAY;
}
// Anything that is not a solved node is counted as an LP event. That holds only as long as evInit
// subscribes to no third kind.
SCIP_RETCODE evExec(SCIP* scip, SCIP_EVENTHDLR* h, SCIP_EVENT* e, SCIP_EVENTDATA*) {
  EventLog& log = *reinterpret_cast<EventLog*>(SCIPeventhdlrGetData(h));
  if (SCIPeventGetType(e) & SCIP_EVENTTYPE_NODESOLVED) {
    ++log.nodes;
    log.lastNodes = SCIPgetNNodes(scip);
    // The stop flag is checked on both sides of the interrupt: it is clear before and set at once
    // afterwards. The callback then returns OKAY as usual, so the solve ends with a status and not
    // with an error.
    if (log.nodes == log.interruptAt) {
      EXPECT_EQ(SCIPisStopped(scip), FALSE);
      EXPECT_EQ(SCIPinterruptSolve(scip), SCIP_OKAY);
      EXPECT_EQ(SCIPisStopped(scip), TRUE);
    }
  } else {
    ++log.lps;
  }
  return SCIP_OKAY;
}

// A knapsack-like equality problem that needs branching.
void buildHard(SCIP* scip, int n) {
  ASSERT_EQ(SCIPcreateProbBasic(scip, "hard"), SCIP_OKAY);
  ASSERT_EQ(SCIPsetObjsense(scip, SCIP_OBJSENSE_MAXIMIZE), SCIP_OKAY);
  // A fixed seed makes the problem the same on every run. The unsigned arithmetic wraps by
  // definition, and the shift drops the low bits, which are the least random ones of such a
  // generator.
  unsigned seed = 12345;
  auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::vector<SCIP_VAR*> x(n);
  for (int j = 0; j < n; ++j) {
    ASSERT_EQ(SCIPcreateVarBasic(scip, &x[j], "", 0, 1, double(next() % 10), SCIP_VARTYPE_BINARY), SCIP_OKAY);
    ASSERT_EQ(SCIPaddVar(scip, x[j]), SCIP_OKAY);
  }
  for (int i = 0; i < 3; ++i) {
    std::vector<double> a(n);
    double sum = 0;
    // Fills the row with weights from 0 to 99 and adds them up in the same pass.
    for (int j = 0; j < n; ++j) sum += (a[j] = double(next() % 100));
    SCIP_CONS* c = nullptr;
    // Both sides are equal, so the chosen weights must hit half of the total exactly: weights
    // adding up to 1485 would have to reach 742. Three such rows at once are hard to meet with 0/1
    // values.
    ASSERT_EQ(SCIPcreateConsBasicLinear(scip, &c, "", n, x.data(), a.data(), std::floor(sum / 2), std::floor(sum / 2)),
              SCIP_OKAY);
    ASSERT_EQ(SCIPaddCons(scip, c), SCIP_OKAY);
  }
}
}  // namespace

TEST(ScipCompat, EventHandlerSeesNodeAndLpEventsAndInterrupts) {
  // Declared outside the block because evFree still writes to it while the instance is being
  // destroyed.
  EventLog log;
  {
    Instance in;
    ASSERT_EQ(SCIPincludeEventhdlr(in.scip, "log", "", nullptr, evFree, evInit, evExit, nullptr, nullptr, nullptr,
                                   evExec, reinterpret_cast<SCIP_EVENTHDLRDATA*>(&log)),
              SCIP_OKAY);
    // A second handler of the same name is refused. Its null data pointer therefore never reaches
    // a callback, which would dereference it.
    EXPECT_EQ(SCIPincludeEventhdlr(in.scip, "log", "", nullptr, evFree, evInit, evExit, nullptr, nullptr, nullptr,
                                   evExec, nullptr),
              SCIP_KEYALREADYEXISTING);
    in.buildSmall(SCIP_VARTYPE_INTEGER);
    ASSERT_EQ(SCIPsolve(in.scip), SCIP_OKAY);
    EXPECT_EQ(log.init, 1);
    EXPECT_EQ(log.lps, 1);  // the first LP
    EXPECT_GE(log.nodes, 1);
    EXPECT_EQ(SCIPgetStatus(in.scip), SCIP_STATUS_OPTIMAL);
    EXPECT_EQ(SCIPfreeProb(in.scip), SCIP_OKAY);
    // Freeing the problem runs the exit callback, while the handler itself stays until the
    // instance is freed.
    EXPECT_EQ(log.exit, 1);
  }
  // Exactly one: the refused duplicate did not lead to a second call.
  EXPECT_EQ(log.freed, 1);

  // an interrupt at the third node ends the solve with the user-interrupt status
  EventLog stop;
  // `stop` is declared before the instance and so is destroyed after it, which keeps the exit
  // callback's target alive to the end of the test.
  stop.interruptAt = 3;
  Instance in;
  ASSERT_EQ(SCIPincludeEventhdlr(in.scip, "stop", "", nullptr, nullptr, evInit, evExit, nullptr, nullptr, nullptr,
                                 evExec, reinterpret_cast<SCIP_EVENTHDLRDATA*>(&stop)),
            SCIP_OKAY);
  // The small problem promises only one node event, too few for an interrupt at the third.
  buildHard(in.scip, 30);
  ASSERT_EQ(SCIPsolve(in.scip), SCIP_OKAY);
  EXPECT_EQ(SCIPgetStatus(in.scip), SCIP_STATUS_USERINTERRUPT);
  EXPECT_EQ(SCIPgetStage(in.scip), SCIP_STAGE_SOLVING);
  // Exactly 3, so no further node event arrived after the interrupt.
  EXPECT_EQ(stop.nodes, 3);
  EXPECT_EQ(SCIPisStopped(in.scip), TRUE);
}

TEST(ScipCompat, PartialFiniteSolutionsDualsAndFiles) {
  // LP duals of the relaxation of the small problem (expected: scipy 1.10.1
  // linprog/HiGHS: 13 at (2, 0, 1), marginals -1, 0, -1 of the minimized
  // negative objective, i.e. duals 1, 0, 1 of the maximization)
  Instance lp;
  // Continuous variables, because dual values belong to a linear program.
  lp.buildSmall(SCIP_VARTYPE_CONTINUOUS);
  ASSERT_EQ(SCIPsolve(lp.scip), SCIP_OKAY);
  ASSERT_EQ(SCIPgetStatus(lp.scip), SCIP_STATUS_OPTIMAL);
  EXPECT_NEAR(SCIPgetPrimalbound(lp.scip), 13.0, 1e-9);
  double y[3];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SCIPgetDualSolVal(lp.scip, lp.conss[i], &y[i], nullptr), SCIP_OKAY);
  // The duals reproduce the optimum from the right sides: 1 * 5 + 0 * 11 + 1 * 8 = 13. The second
  // row is not tight (10 of 11), so its dual must be 0.
  EXPECT_NEAR(y[0], 1.0, 1e-9);
  EXPECT_NEAR(y[1], 0.0, 1e-9);
  EXPECT_NEAR(y[2], 1.0, 1e-9);

  // a partial solution (x = 1) completed by the layer; the solve then finds the optimum
  Instance in;
  in.buildSmall(SCIP_VARTYPE_INTEGER);
  SCIP_SOL* part = nullptr;
  ASSERT_EQ(SCIPcreatePartialSol(in.scip, &part, nullptr), SCIP_OKAY);
  // Only x gets a value; y and z stay open for the layer to fill in.
  ASSERT_EQ(SCIPsetSolVal(in.scip, part, in.vars[0], 1.0), SCIP_OKAY);
  SCIP_Bool stored = FALSE;
  // The call takes the solution over and clears the pointer, so the test must not free it.
  // `stored` tells separately whether it was accepted.
  ASSERT_EQ(SCIPaddSolFree(in.scip, &part, &stored), SCIP_OKAY);
  EXPECT_EQ(stored, TRUE);
  EXPECT_EQ(part, nullptr);
  ASSERT_EQ(SCIPsolve(in.scip), SCIP_OKAY);
  EXPECT_EQ(SCIPgetStatus(in.scip), SCIP_STATUS_OPTIMAL);
  EXPECT_GE(SCIPgetNBestSolsFound(in.scip), 1);
  SCIP_SOL* copy = nullptr;
  SCIP_Bool ok = FALSE;
  ASSERT_EQ(SCIPcreateFiniteSolCopy(in.scip, &copy, SCIPgetBestSol(in.scip), &ok), SCIP_OKAY);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ok, TRUE);
  EXPECT_NEAR(SCIPgetSolVal(in.scip, copy, in.vars[0]), 2.0, 1e-9);
  // The copy belongs to the caller, unlike the best solution it was made from, and is freed here.
  EXPECT_EQ(SCIPfreeSol(in.scip, &copy), SCIP_OKAY);
  EXPECT_EQ(copy, nullptr);

  // the three files
  const std::string cip = tempPath("model.cip"), set = tempPath("param.set"), sol = tempPath("solution.sol");
  // Gives the parameter file something to hold, since only changed parameters are written.
  ASSERT_EQ(SCIPsetIntParam(in.scip, "display/freq", 1000), SCIP_OKAY);
  ASSERT_EQ(SCIPwriteOrigProblem(in.scip, cip.c_str(), nullptr, FALSE), SCIP_OKAY);
  ASSERT_EQ(SCIPwriteParams(in.scip, set.c_str(), TRUE, TRUE), SCIP_OKAY);
  FILE* f = std::fopen(sol.c_str(), "w");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(SCIPprintSol(in.scip, SCIPgetBestSol(in.scip), f, FALSE), SCIP_OKAY);
  // Closed before the file is read back, so that buffered text has reached it.
  std::fclose(f);
  const std::string model = readFile(cip);
  EXPECT_NE(model.find("Problem name     : small"), std::string::npos) << model;
  EXPECT_NE(model.find("Sense            : maximize"), std::string::npos);
  EXPECT_NE(model.find("[integer] <x>: obj=5, bounds=[0,+inf]"), std::string::npos) << model;
  EXPECT_NE(model.find("[linear] <c1>: +2<x> +3<y> +1<z> <= 5;"), std::string::npos) << model;
  EXPECT_EQ(model.substr(model.size() - 4), "END\n");
  const std::string params = readFile(set);
  EXPECT_NE(params.find("display/freq = 1000\n"), std::string::npos) << params;
  EXPECT_EQ(params.find("limits/time"), std::string::npos);  // unchanged ones are left out
  const std::string solution = readFile(sol);
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the heading.
  EXPECT_EQ(solution.rfind("objective value:", 0), 0u) << solution;
  EXPECT_NE(solution.find("x "), std::string::npos);
  EXPECT_EQ(solution.find("y "), std::string::npos);  // zero values are not printed

  // the solution file read back as a start solution of a fresh problem
  Instance again;
  // The same problem gives the fresh instance the variable names x, y and z that the solution file
  // refers to.
  again.buildSmall(SCIP_VARTYPE_INTEGER);
  // The solution is read after the problem has been transformed and before it is solved.
  ASSERT_EQ(SCIPtransformProb(again.scip), SCIP_OKAY);
  EXPECT_EQ(SCIPgetStage(again.scip), SCIP_STAGE_TRANSFORMED);
  EXPECT_EQ(SCIPreadSol(again.scip, sol.c_str()), SCIP_OKAY);
  // A file that cannot be found is reported by its own code and does not disturb the solve that
  // follows.
  EXPECT_EQ(SCIPreadSol(again.scip, "/nonexistent/file.sol"), SCIP_NOFILE);
  ASSERT_EQ(SCIPsolve(again.scip), SCIP_OKAY);
  EXPECT_NEAR(SCIPgetPrimalbound(again.scip), 13.0, 1e-9);
  std::remove(cip.c_str());
  std::remove(set.c_str());
  std::remove(sol.c_str());
}

namespace {
// Numbers of blocks, not bytes: equal counts mean that each block handed out by countingAlloc has
// come back through countingFree.
long long g_allocated = 0, g_released = 0;
void* countingAlloc(size_t n) {
  ++g_allocated;
  return std::malloc(n);
}
void countingFree(void* p) {
  ++g_released;
  std::free(p);
}
// Not counted, because a resized block is still one block: it was counted when taken and will be
// counted when freed.
void* countingRealloc(void* p, size_t n) { return std::realloc(p, n); }
std::string g_error;
void captureError(void*, FILE*, const char* msg) { g_error += msg; }
}  // namespace

TEST(ScipCompat, MemoryCallbacksServeTheLayersOwnAllocations) {
  // a block taken before the registration is released by its own allocator after it
  void* before = BMSallocMemory_call(10, __FILE__, __LINE__);
  ASSERT_NE(before, nullptr);
  // Reset after `before` was taken, so that block belongs to neither count.
  g_allocated = g_released = 0;
  SCIPSetMemoryCallbacks(countingAlloc, countingFree, countingRealloc);
  {
    Instance in;
    in.buildSmall(SCIP_VARTYPE_INTEGER);
    ASSERT_EQ(SCIPsolve(in.scip), SCIP_OKAY);
    // Only shows that the layer really uses the callbacks; the exact number does not matter.
    EXPECT_GT(g_allocated, 10);
  }
  // Checked after the block, because the instance returns its memory in its destructor.
  EXPECT_EQ(g_allocated, g_released);  // everything the layer took came back
  BMSfreeMemory_call(&before, __FILE__, __LINE__);
  EXPECT_EQ(before, nullptr);
  // Still equal, so `before` did not go through countingFree although the callbacks are
  // registered.
  EXPECT_EQ(g_allocated, g_released);
  // size 0 asks for one byte; cleared memory is zero
  void* one = BMSallocMemory_call(0, __FILE__, __LINE__);
  ASSERT_NE(one, nullptr);
  // 3 elements of 5 bytes, hence the 15 bytes checked below.
  unsigned char* zeros = static_cast<unsigned char*>(BMSallocClearMemory_call(3, 5, __FILE__, __LINE__));
  ASSERT_NE(zeros, nullptr);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(zeros[i], 0);
  // Takes the place of `zeros`, which must not be used from here on.
  void* grown = BMSreallocMemory_call(zeros, 4000, __FILE__, __LINE__);
  ASSERT_NE(grown, nullptr);
  // arrays: num x typesize bytes through the same functions, 0 served as 1
  const long long allocatedBefore = g_allocated;
  auto* array = static_cast<int*>(BMSallocMemoryArray_call(6, sizeof(int), __FILE__, __LINE__));
  ASSERT_NE(array, nullptr);
  for (int i = 0; i < 6; ++i) array[i] = i;
  // The block grows from 6 to 3000 ints. The old six must survive the move, and writing to the
  // last one uses the block's full length.
  array = static_cast<int*>(BMSreallocMemoryArray_call(array, 3000, sizeof(int), __FILE__, __LINE__));
  ASSERT_NE(array, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(array[i], i);
  array[2999] = 7;
  void* empty = BMSallocMemoryArray_call(0, 8, __FILE__, __LINE__);
  ASSERT_NE(empty, nullptr);
  // Two new blocks, `array` and `empty`; growing the array added none.
  EXPECT_EQ(g_allocated, allocatedBefore + 2);
  BMSfreeMemory_call(&empty, __FILE__, __LINE__);
  // The free function wants the address of a void pointer, and an int** does not convert to that,
  // hence the copy.
  void* arrayBlock = array;
  BMSfreeMemory_call(&arrayBlock, __FILE__, __LINE__);
  // `one` and `grown` are still held here on purpose. They came from the counting functions and
  // must return to them even though these are no longer registered.
  SCIPSetMemoryCallbacks(nullptr, nullptr, nullptr);  // back to the standard library
  BMSfreeMemory_call(&one, __FILE__, __LINE__);
  BMSfreeMemoryNull_call(&grown, __FILE__, __LINE__);
  // Four blocks were taken since the last comparison (`one`, `zeros`, `array`, `empty`). Two were
  // freed before the callbacks were reset and two after, so the counts match only if each block
  // remembers its own allocator.
  EXPECT_EQ(g_allocated, g_released);
  // freeing null: an error text through the error printer, nothing released
  SCIPmessageSetErrorPrinting(captureError, nullptr);
  g_error.clear();
  void* none = nullptr;
  BMSfreeMemory_call(&none, "file.c", 7);
  EXPECT_NE(g_error.find("Tried to free null pointer.\n"), std::string::npos) << g_error;
  g_error.clear();
  // This variant accepts a null pointer silently, in contrast to the call above.
  BMSfreeMemoryNull_call(&none, "file.c", 8);
  EXPECT_TRUE(g_error.empty());
  // a product beyond size_t: the error text and null, nothing allocated
  EXPECT_EQ(BMSallocMemoryArray_call(SIZE_MAX / 2, 3, "file.c", 9), nullptr);
  EXPECT_NE(g_error.find("Insufficient memory for allocation of"), std::string::npos) << g_error;
  g_error.clear();
  void* small = BMSallocMemory_call(8, __FILE__, __LINE__);
  // A refused reallocation returns null but leaves the old block untouched, so `small` is still
  // valid and has to be freed below.
  EXPECT_EQ(BMSreallocMemoryArray_call(small, SIZE_MAX / 2, 3, "file.c", 10), nullptr);
  EXPECT_NE(g_error.find("Insufficient memory for reallocation of"), std::string::npos) << g_error;
  BMSfreeMemory_call(&small, __FILE__, __LINE__);
  // Ends the capture, so that later error texts no longer go to g_error.
  SCIPmessageSetErrorPrinting(nullptr, nullptr);
}

}  // namespace scip_compat_test
