/*
 * Runs a model through SCIP and brings the answer back: it owns one solver instance, builds the
 * native problem in it, sets parameters, solves, and writes values, duals and bounds into the
 * model. The instance and its parameters live as long as the solver object, while the native
 * problem is dropped and built again whenever a second solve is needed, for an answer of
 * infeasible or unbounded or for a run without presolving. Solver output and events come back
 * through C callbacks, which find their C++ objects through handler data and do not let exceptions
 * pass into the library. Objective values cross the border through withConstant(), as the native
 * objective lacks the share of inactive variables. Solution values must be read before the native
 * problem is destroyed.
 */
#include "vorpex_scip/vorpex_scip_solver.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "core_common/CoreConverter.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreUtils.h"
#include "core_supervisor/CoreMsgLimiter.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_messages.h"
#include "vorpex_scip/vorpex_native_parameters.h"
#include "vorpex_scip/vorpex_scip_memory.h"

// The back end's data behind the solver's handler-data types.
struct SCIP_MessagehdlrData {
  // One router per message handler takes the solver's text. createMessageHandler() allocates this
  // data and destroyMessageHandler() deletes it; the handler is created without a free callback,
  // so the solver does not delete it.
  CORE_MEMMGR_OPERATORS
  VORPEX::PureMessageRouter pureMessageRouter{CORE::MSGMGR_INFO_LEVEL};
};
struct SCIP_EventhdlrData {
  // Leads from the C callback back to the solver object. Once the event handler is included,
  // eventFreeEventHandler() is what deletes this data.
  CORE_MEMMGR_OPERATORS
  VORPEX::VorpexScipSolver* solver = nullptr;
};

namespace VORPEX {

namespace {

// Also the key by which attachScipCallback() finds out whether the handler is already included.
constexpr const char* kEventHandlerName = "Node-Solved Event";
// These events count as a finished node and lead to a node report. The LP events added in the next
// mask serve the stop check alone, which would otherwise have to wait for the end of a node.
constexpr SCIP_EVENTTYPE kNodeEvents =
    SCIP_EVENTTYPE_NODEFEASIBLE | SCIP_EVENTTYPE_NODEINFEASIBLE | SCIP_EVENTTYPE_NODEBRANCHED;
constexpr SCIP_EVENTTYPE kCaughtEvents = kNodeEvents | SCIP_EVENTTYPE_FIRSTLPSOLVED | SCIP_EVENTTYPE_LPSOLVED;

CORE::CoreSuperVisor& superVisor() {
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
}

// ------------------------------------------------------------------ output

void route(SCIP_MESSAGEHDLR* handler, FILE* file, const char* msg, CORE::MSGMGR_LEVEL level) {
  // Chooses the target in two steps: a real file gets the text directly, everything else goes to
  // the message router at the given level.
  if (!msg) return;
  // Dumps such as SCIPprintSol() arrive here with their own file. They must reach it unchanged,
  // without levels or routing; stdout and stderr, in contrast, mean the normal output.
  if (file && file != stdout && file != stderr) {
    std::fputs(msg, file);
    std::fflush(file);
    return;
  }
  // The data is null once destroyMessageHandler() has detached it. Text that the solver still
  // prints after that, while it is being freed, is dropped here.
  SCIP_MessagehdlrData* data = handler ? SCIPmessagehdlrGetData(handler) : nullptr;
  if (!data) return;
  try {
    data->pureMessageRouter.setLevel(level);
    data->pureMessageRouter << CORE::coreCharWiden(msg);
  } catch (...) {
    // output that cannot be routed is dropped; it never stops the solver
  }
}

void messageWarning(SCIP_MESSAGEHDLR* handler, FILE* file, const char* msg) {
  route(handler, file, msg, CORE::MSGMGR_WARN_LEVEL);
}
void messageDialog(SCIP_MESSAGEHDLR* handler, FILE* file, const char* msg) {
  route(handler, file, msg, CORE::MSGMGR_INFO_LEVEL);
}
void messageInfo(SCIP_MESSAGEHDLR* handler, FILE* file, const char* msg) {
  route(handler, file, msg, CORE::MSGMGR_INFO_LEVEL);
}
// Errors come through the library's static printing hook and not through the instance, so the
// handler arrives as the data pointer that createMessageHandler() registered. The file is ignored
// and errors go to the router.
void messageError(void* data, FILE*, const char* msg) {
  route(static_cast<SCIP_MESSAGEHDLR*>(data), nullptr, msg, CORE::MSGMGR_ERROR_LEVEL);
}

// ------------------------------------------------------------------ events

SCIP_RETCODE eventFreeEventHandler(SCIP*, SCIP_EVENTHDLR* handler) {
  // Runs when the solver frees the plugin, which happens within SCIPfree() in the destructor of
  // the solver class.
  delete SCIPeventhdlrGetData(handler);
  return SCIP_OKAY;
}
// Subscribes at the start of a solve. The mask and the null event data must match those in
// eventExitEventHandler(), or the subscription is not found when it is to be dropped.
SCIP_RETCODE eventInitEventHandler(SCIP* scip, SCIP_EVENTHDLR* handler) {
  const SCIP_RETCODE rc = SCIPcatchEvent(scip, kCaughtEvents, handler, nullptr, nullptr);
  if (rc != SCIP_OKAY) SCIPmessagePrintError("Error <%d> in function call\n", int(rc));
  return rc;
}
SCIP_RETCODE eventExitEventHandler(SCIP* scip, SCIP_EVENTHDLR* handler) {
  // The position -1 lets the solver search for the subscription, as the position was not kept when
  // it was made.
  const SCIP_RETCODE rc = SCIPdropEvent(scip, kCaughtEvents, handler, nullptr, -1);
  if (rc != SCIP_OKAY) SCIPmessagePrintError("Error <%d> in function call\n", int(rc));
  return rc;
}
// The border between the C library and C++: an exception must not unwind through the solver's
// frames, so it becomes a return code. A bad_alloc becomes SCIP_NOMEMORY, and runScip() throws
// bad_alloc again if SCIPsolve() hands that code back.
SCIP_RETCODE eventExecEventHandler(SCIP* scip, SCIP_EVENTHDLR* handler, SCIP_EVENT* event, SCIP_EVENTDATA*) {
  SCIP_EventhdlrData* data = SCIPeventhdlrGetData(handler);
  if (!data || !data->solver) return SCIP_OKAY;
  try {
    return data->solver->onScipEvent(scip, SCIPeventGetType(event));
  } catch (const std::bad_alloc&) {
    return SCIP_NOMEMORY;
  } catch (...) {
    return SCIP_ERROR;
  }
}

#if VORPEX_SCIP_STOP_CHECK_IN_LPS
// The layer's stop check within its LPs: the stop callback, as at the events.
SCIP_Bool stopCheckInLps(SCIP* scip, void* solver) {
  try {
    return static_cast<VorpexScipSolver*>(solver)->isStopToBeRequested(scip) ? TRUE : FALSE;
  } catch (...) {
    return TRUE;  // a stop callback that fails stops the solve rather than the process
  }
}
#endif

// ------------------------------------------------------------------ parameters

bool unlimited(int64_t v) { return v == INT64_MAX || v == INT64_MIN || v == INT64_MIN + 1; }

// The opening text must end with an opening quote, since this function appends the name and the
// closing one. A refused parameter is reported and the run goes on with the value the solver had
// before.
void reportRefusal(const wchar_t* opening, const char* name, const std::wstring& value, SCIP_RETCODE rc) {
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << opening << CORE::coreCharWiden(name) << L"', value " << value
                                          << L". RC was " << getRetCodeAsString(rc) << L" (" << int(rc) << L")";
}
template <class T>
std::wstring parameterValueText(T v) {
  std::wostringstream os;
  os << v;
  return os.str();
}

// ------------------------------------------------------------------ stages

// The stages in which the instance is settled (not between two stages of a
// transformation, of the solving set-up or of freeing): statistics are printed
// only then, and the instance may be freed then and in SCIP_STAGE_FREE.
bool isSettledStage(int stage) {
  switch (stage) {
    case SCIP_STAGE_INIT:
    case SCIP_STAGE_PROBLEM:
    case SCIP_STAGE_TRANSFORMED:
    case SCIP_STAGE_INITPRESOLVE:
    case SCIP_STAGE_PRESOLVING:
    case SCIP_STAGE_EXITPRESOLVE:
    case SCIP_STAGE_PRESOLVED:
    case SCIP_STAGE_SOLVING:
    case SCIP_STAGE_SOLVED:
      return true;
    // Reached by the stages between two settled ones, by SCIP_STAGE_FREE, which the destructor
    // tests separately, and by unknown numbers.
    default:
      return false;
  }
}

}  // namespace

// Like its two siblings below, it returns nothing: a refusal ends in an error message and does not
// stop the configuration. The value must have the type the solver registered for the parameter, or
// the call is refused.
void setAndCheckIntParam(SCIP* scip, const char* name, int value) {
  const SCIP_RETCODE rc = SCIPsetIntParam(scip, name, value);
  if (rc != SCIP_OKAY) reportRefusal(L"SCIPsetIntParam failed for parameter '", name, parameterValueText(value), rc);
}
void setAndCheckLongIntParam(SCIP* scip, const char* name, long long value) {
  const SCIP_RETCODE rc = SCIPsetLongintParam(scip, name, value);
  if (rc != SCIP_OKAY)
    reportRefusal(L"SCIPsetLongintParam failed for parameter '", name, parameterValueText(value), rc);
}
void setAndCheckRealParam(SCIP* scip, const char* name, double value) {
  const SCIP_RETCODE rc = SCIPsetRealParam(scip, name, value);
  if (rc != SCIP_OKAY) reportRefusal(L"SCIPsetRealParam failed for parameter '", name, parameterValueText(value), rc);
}

// Applies the user's own settings for the solver. It runs once in the constructor and again at the
// end of setScipParameters(), where it overrides what was derived from the general parameters. An
// entry that cannot be used is reported and skipped, and the remaining ones still apply.
void readAndSetNativeScipParameters(SCIP* scip) {
  for (const auto& [wideName, wideValue] : readNativeSolverParameters(L"scip")) {
    const CORE::CoreAsciiString asWritten = CORE::coreCharNarrow(wideName.c_str());
    // Without a usable narrow name there is nothing to look up; the message shows the wide name as
    // it was given.
    if (asWritten.empty()) {
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"setNativeScipParameters: invalid parameter-name '" << wideName << L"'!";
      continue;
    }
    // The name as written first (some names hold capitals), then in lower case.
    std::string name(asWritten.c_str());
    SCIP_PARAM* param = SCIPgetParam(scip, name.c_str());
    if (!param) {
      for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      param = SCIPgetParam(scip, name.c_str());
    }
    if (!param) {
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"setNativeScipParameters: parameter '" << wideName << L"' unknown in SCIP!";
      continue;
    }
    // The solver has a separate setter for each type and refuses the wrong one, so the registered
    // type, not the look of the text, decides how the value is converted.
    const int type = int(SCIPparamGetType(param));
    switch (type) {
      case SCIP_PARAMTYPE_BOOL: {
        const bool b = CORE::string2Bool(wideValue.c_str());
        const SCIP_RETCODE rc = SCIPsetBoolParam(scip, name.c_str(), b ? TRUE : FALSE);
        if (rc != SCIP_OKAY)
          reportRefusal(L"SCIPsetBoolParam failed for parameter '", name.c_str(), CORE::bool2String(b), rc);
        break;
      }
      case SCIP_PARAMTYPE_INT:
        setAndCheckIntParam(scip, name.c_str(), int(CORE::atoCI(wideValue.c_str())));
        break;
      case SCIP_PARAMTYPE_LONGINT:
        setAndCheckLongIntParam(scip, name.c_str(), (long long)CORE::atoCI64(wideValue.c_str()));
        break;
      case SCIP_PARAMTYPE_REAL:
        setAndCheckRealParam(scip, name.c_str(), std::wcstod(wideValue.c_str(), nullptr));
        break;
      case SCIP_PARAMTYPE_CHAR: {
        const CORE::CoreAsciiString narrow = CORE::coreCharNarrow(wideValue.c_str());
        // Only the first character counts and it is lowered, so "Depth" becomes 'd'. Empty text
        // becomes the null character, which the solver then accepts or refuses like any other
        // value.
        const char c = narrow.empty() ? '\0' : char(std::tolower(static_cast<unsigned char>(narrow[0])));
        const SCIP_RETCODE rc = SCIPsetCharParam(scip, name.c_str(), c);
        if (rc != SCIP_OKAY)
          reportRefusal(L"SCIPsetCharParam failed for parameter '", name.c_str(),
                        L"'" + std::wstring(1, wchar_t(static_cast<unsigned char>(c))) + L"'", rc);
        break;
      }
      case SCIP_PARAMTYPE_STRING: {
        // String values (file names among them) keep their case.
        const CORE::CoreAsciiString narrow = CORE::coreCharNarrow(wideValue.c_str());
        const SCIP_RETCODE rc = SCIPsetStringParam(scip, name.c_str(), narrow.c_str());
        if (rc != SCIP_OKAY)
          reportRefusal(L"SCIPsetStringParam failed for parameter '", name.c_str(),
                        L"'" + std::wstring(wideValue.c_str()) + L"'", rc);
        break;
      }
      default:
        VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"setNativeScipParameters: parameter type (" << type
                                                << L") of parameter '" << wideName << L"' unknown/not supported!";
    }
  }
}

// Counts the binary and integer variables whose value at the current node is not integral within
// the feasibility tolerance. Continuous and implicitly integral variables are left out.
CoreSizeType getNbOfInfeasibleIntVars(SCIP* scip) {
  SCIP_VAR** vars = SCIPgetVars(scip);
  const int n = SCIPgetNVars(scip);
  const double t = SCIPfeastol(scip);
  CoreSizeType count = 0;
  for (int j = 0; j < n; ++j) {
    const SCIP_VARTYPE type = SCIPvarGetType(vars[j]);
    if (type != SCIP_VARTYPE_BINARY && type != SCIP_VARTYPE_INTEGER) continue;
    const double x = SCIPgetVarSol(scip, vars[j]);
    // Adding t before rounding down lets values just below an integer count as that integer. With
    // t = 1e-6, 2.9999995 gives floor 3 and a negative difference, so it is not counted; 2.5 gives
    // 0.5 and is.
    if (x - std::floor(x + t) > t) ++count;
  }
  return count;
}

// For log texts. It takes an int so that a stage number the switch does not know is still
// described, by the default branch.
const wchar_t* getStageAsString(int stage) {
  switch (stage) {
    case SCIP_STAGE_INIT:
      return L"SCIP_STAGE_INIT - SCIP data structures are initialized, no problem exists";
    case SCIP_STAGE_PROBLEM:
      return L"SCIP_STAGE_PROBLEM - the problem is being created and modified";
    case SCIP_STAGE_TRANSFORMING:
      return L"SCIP_STAGE_TRANSFORMING - the problem is being transformed into solving data space";
    case SCIP_STAGE_TRANSFORMED:
      return L"SCIP_STAGE_TRANSFORMED - the problem was transformed into solving data space";
    case SCIP_STAGE_INITPRESOLVE:
      return L"SCIP_STAGE_INITPRESOLVE - presolving is initialized";
    case SCIP_STAGE_PRESOLVING:
      return L"SCIP_STAGE_PRESOLVING - the problem is being presolved";
    case SCIP_STAGE_EXITPRESOLVE:
      return L"SCIP_STAGE_EXITPRESOLVE - presolving is exited";
    case SCIP_STAGE_PRESOLVED:
      return L"SCIP_STAGE_PRESOLVED - the problem was presolved";
    case SCIP_STAGE_INITSOLVE:
      return L"SCIP_STAGE_INITSOLVE - the solving process data is being initialized";
    case SCIP_STAGE_SOLVING:
      return L"SCIP_STAGE_SOLVING - the problem is being solved";
    case SCIP_STAGE_SOLVED:
      return L"SCIP_STAGE_SOLVED - the problem was solved";
    case SCIP_STAGE_EXITSOLVE:
      return L"SCIP_STAGE_EXITSOLVE - the solving process data is being freed";
    case SCIP_STAGE_FREETRANS:
      return L"SCIP_STAGE_FREETRANS - the transformed problem is being freed";
    case SCIP_STAGE_FREE:
      return L"SCIP_STAGE_FREE - SCIP data structures are being freed";
    default:
      return L"unknown SCIP_STAGE!";
  }
}

// ------------------------------------------------------------------ solver

VorpexScipSolver::VorpexScipSolver(const CoreString& name) : VorpexSolver(name) {
  // Comes before SCIPcreate(), so that no instance of this object exists yet when the memory
  // callbacks change.
  installScipMemoryCallbacks();
  traceUnexpectedRetCode(SCIPcreate(&m_pScip), SCIP_OKAY, L"SCIPcreate");
  // Without an instance nothing else in this class can work, so construction ends here, whatever
  // code was returned and logged.
  if (!m_pScip) throw std::bad_alloc();
  // Plugins register their own parameters when they are included. They must be present before the
  // native parameters are read below, or those names would be reported as unknown.
  traceUnexpectedRetCode(SCIPincludeDefaultPlugins(m_pScip), SCIP_OKAY, L"SCIPincludeDefaultPlugins");
  setupScipVersion();
  createMessageHandler();
  readAndSetNativeScipParameters(m_pScip);
}

// The order matters: the native model needs the living instance to release its variables and rows,
// and the message handler is detached before the instance goes, so late output has no router left.
// Exceptions are swallowed because a destructor must not throw.
VorpexScipSolver::~VorpexScipSolver() {
  try {
    m_pVorpexScipModel.reset();
    destroyMessageHandler();
    if (m_pScip) {
      const int stage = int(SCIPgetStage(m_pScip));
      // Freeing in the middle of a stage change is not allowed by the solver. In that case the
      // instance is abandoned with an error message, which costs memory but keeps the process
      // running.
      if (isSettledStage(stage) || stage == SCIP_STAGE_FREE)
        traceUnexpectedRetCode(SCIPfree(&m_pScip), SCIP_OKAY, L"SCIPfree");
      else
        VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
            << L"couldn't call SCIPFree() as current SCIP-stage " << getStageAsString(stage) << L" (" << stage
            << L") doesn't allows it! Memory leaks are expected!";
      m_pScip = nullptr;
    }
  } catch (...) {
  }
}

void VorpexScipSolver::setupScipVersion() {
  std::wostringstream os;
  os << VORPEX_SCIP_NATIVE_NAME << SCIPmajorVersion() << L"." << SCIPminorVersion() << L"." << SCIPtechVersion() << L"."
     << SCIPsubversion() << L", " << CORE::coreCharWiden(SCIPlpiGetSolverName());
  setNativeVersion(CoreString(os.str().c_str()));
}

// On success the handler refers to data, and this class keeps the duty to delete it. On failure
// m_pMessageHandler stays null, which the verbosity methods and the destroy method accept, and the
// solve can run without routed output.
void VorpexScipSolver::createMessageHandler() {
  SCIP_MessagehdlrData* data = new SCIP_MessagehdlrData;
  if (SCIPmessagehdlrCreate(&m_pMessageHandler, FALSE, nullptr, FALSE, messageWarning, messageDialog, messageInfo,
                            nullptr, data) != SCIP_OKAY ||
      !m_pMessageHandler) {
    delete data;
    m_pMessageHandler = nullptr;
    return;
  }
  // The error printing hook belongs to the process and not to one instance, so it is connected to
  // this handler only when the profile asks for it. Otherwise the hook is cleared, and the
  // library's error texts are not printed.
  if (superVisor().getProfileValue(m_profileSection.c_str(), L"bStaticErrorPrinting", false)) {
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"activating SCIPmessageSetErrorPrinting (uses static variable!)";
    SCIPmessageSetErrorPrinting(messageError, m_pMessageHandler);
  } else {
    SCIPmessageSetErrorPrinting(nullptr, nullptr);
  }
  // The instance takes its own reference to the handler. The one held here is given back in
  // destroyMessageHandler().
  SCIPsetMessagehdlr(m_pScip, m_pMessageHandler);
}

// The static hook is cleared first because it holds a raw pointer to a handler that may be about
// to go.
void VorpexScipSolver::destroyMessageHandler() {
  SCIPmessageSetErrorPrinting(nullptr, nullptr);
  if (!m_pMessageHandler) return;
  // The data is fetched while the handler is certainly alive, and the handler is then emptied
  // before its release: the instance may still hold a reference, and route() must find null there
  // rather than a deleted router.
  SCIP_MessagehdlrData* data = SCIPmessagehdlrGetData(m_pMessageHandler);
  SCIPmessagehdlrSetData(m_pMessageHandler, nullptr);
  SCIPmessagehdlrRelease(&m_pMessageHandler);
  delete data;  // the router writes text still waiting in it
  m_pMessageHandler = nullptr;
}

bool VorpexScipSolver::isVerbosityOn() const { return m_pMessageHandler && !SCIPmessagehdlrIsQuiet(m_pMessageHandler); }

// Output needs both the solver parameter and a message level of at least info. Quiet mode stops
// the text inside the solver, before it is handed to the callbacks above.
void VorpexScipSolver::setupVerbosity() {
  if (!m_pMessageHandler) return;
  CORE::CoreSession& session = CORE::CoreSession::getSession();
  const CORE::MSGMGR_LEVEL level = session.getSessionSingleton<CORE::CoreMessageManager>().getLevel(
      session.getSessionSingleton<CORE::CoreSuperVisor>());
  const bool on = parameters().verbosity && level >= CORE::MSGMGR_INFO_LEVEL;
  SCIPmessagehdlrSetQuiet(m_pMessageHandler, on ? FALSE : TRUE);
}

void VorpexScipSolver::attachScipCallback() {
  // The handler stays in the instance across solves, and a second one of the same name would be
  // refused. It holds the solver object rather than the callbacks, and onScipEvent() asks for
  // those at each event, so callbacks changed between two solves take effect without a new
  // handler.
  if (SCIPfindEventhdlr(m_pScip, kEventHandlerName)) return;  // included by an earlier configuration
  SCIP_EventhdlrData* data = new SCIP_EventhdlrData;
  data->solver = this;
  // Ownership of data passes to the solver only when the inclusion succeeds; otherwise no free
  // callback would run, and it is deleted here.
  if (SCIPincludeEventhdlr(m_pScip, kEventHandlerName, "", nullptr, eventFreeEventHandler, eventInitEventHandler,
                           eventExitEventHandler, nullptr, nullptr, nullptr, eventExecEventHandler, data) != SCIP_OKAY)
    delete data;
}

// Node events are first reported to the node callback; after that, any caught event may lead to a
// stop. A failed interrupt is logged and the solve continues, as the method returns SCIP_OKAY in
// either case.
SCIP_RETCODE VorpexScipSolver::onScipEvent(SCIP* scip, SCIP_EVENTTYPE type) {
  if (getNodeCallback() && (type & kNodeEvents)) {
    VorpexNodeInfo info;
    // Without a solution the two objective fields keep the defaults of VorpexNodeInfo, so no
    // infinite bound is shown as if it were a result.
    if (SCIPgetBestSol(scip)) {
      info.bestObjectiveValue = withConstant(SCIPgetPrimalbound(scip));
      info.bestObjectiveBound = withConstant(SCIPgetDualbound(scip));
    }
    info.nrOfNodesSolved = uint64_t(std::max<SCIP_Longint>(0, SCIPgetNNodes(scip)));
    info.nrOfNodesLeft = uint64_t(std::max(0, SCIPgetNNodesLeft(scip)));
    info.nrOfSolutions = uint64_t(std::max<SCIP_Longint>(0, SCIPgetNBestSolsFound(scip)));
    // Once a solution has been found the count is given as 0 and the loop over the variables is
    // saved; before that, it shows how far the node is from integrality.
    info.nrOfInfeasibleIntVars = info.nrOfSolutions > 0 ? 0 : getNbOfInfeasibleIntVars(scip);
    reportNode(info);
  }
  // Asking the solver to interrupt makes SCIPsolve() return in an orderly way with the status user
  // interrupt, which translateScipSolutionStatus() turns into one of the abort states.
  if (isStopToBeRequested(scip)) traceUnexpectedRetCode(SCIPinterruptSolve(scip), SCIP_OKAY, L"SCIPinterruptSolve");
  return SCIP_OKAY;
}

// The tests run from left to right: a solver that is already stopping is not told again, so the
// message is not repeated at later events, and the stop question is put only if a callback exists.
bool VorpexScipSolver::isStopToBeRequested(SCIP* scip) {
  if (SCIPisStopped(scip) || !getStopCallback() || !isStopRequested()) return false;
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"checkForStop()==true. Telling SCIP to shut down as soon as possible.";
  return true;
}

// Adds the objective share of inactive variables. With a constant of 5, a bound of 12 becomes 17.
// Values at or beyond the solver's infinity mean that there is no bound and stay as they are, so
// callers can still recognize them.
double VorpexScipSolver::withConstant(double value) const {
  if (!m_pVorpexScipModel || !m_pScip) return value;
  const double c = m_pVorpexScipModel->getObjectiveConstant();
  if (c == 0.0 || std::fabs(value) >= SCIPinfinity(m_pScip)) return value;
  return value + c;
}

// Builds the native problem and refuses one with gaps. It can be called again at any time between
// solves, as the second solves below do; it replaces the earlier problem.
bool VorpexScipSolver::createNativeModel() {
  // What the native model (the SCIP layer's copy, CBC's and Clp's, their
  // copies while they solve) takes per column, row and nonzero, and per
  // integer column on top, as this back end measured on models of 200,000 to
  // 1,000,000 columns or rows: asked for before any of it is built. Libraries
  // that meet the end of the memory mid-solve do not all survive it.
  askForNativeModelMemory({320, 640, 128, 512});
  VorpexScipModelParameters p;
  // Names also for a start solution file, which names its variables.
  p.createNames = parameters().dumpNativeModel || parameters().dumpNativeSolution ||
                  (parameters().useStartSolution &&
                   *superVisor().getProfileValue(m_profileSection.c_str(), L"sScipStartSolutionFile", L"") != L'\0');
  // The old model must be gone before the new one is built. With a plain assignment the new
  // problem would be created first, and the old model's destructor would then call SCIPfreeProb()
  // on the instance and free the new one.
  m_pVorpexScipModel.reset();
  m_pVorpexScipModel = std::make_unique<VorpexScipModel>(model(), m_pScip, p);
  if (!m_pVorpexScipModel->isComplete()) {
    // A model with objects missing is not solved.
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"the model could not be passed to SCIP completely; not solved";
    return false;
  }
  return true;
}

void VorpexScipSolver::destroyNativeModel() { m_pVorpexScipModel.reset(); }

// Runs before each solve, since the remaining time, the verbosity and the callbacks may have
// changed. The event handler is needed only when a callback is set.
bool VorpexScipSolver::configureNativeSolver() {
  setScipParameters();
  setupVerbosity();
  if (getNodeCallback() || getStopCallback()) attachScipCallback();
#if VORPEX_SCIP_STOP_CHECK_IN_LPS
  // The stop callback also within the LPs (a long root LP has no node events).
  traceUnexpectedRetCode(SCIPcompatSetStopCheck(m_pScip, getStopCallback() ? stopCheckInLps : nullptr, this), SCIP_OKAY,
                         L"SCIPcompatSetStopCheck");
#endif
  return true;
}

void VorpexScipSolver::setScipParameters() {
  const VorpexSolverParameters& p = parameters();
  const double inf = SCIPinfinity(m_pScip);
  // The budget left now: elapsed time is taken from the time limit first, then from the reserve.
  const TimeLimit budget = getTimeLimit();
  // Time already used, measured against the sum of limit and reserve. With a limit of 100, a
  // reserve of 20 and 110 remaining, elapsed is 10, T is 90 and the reserve stays 20. With 15
  // remaining, elapsed is 105, T is 0 and the reserve has shrunk to 15.
  const double elapsed = std::max(0.0, budget.timeLimit + budget.reserveTime - remainingTime());
  const double T = std::min(std::max(0.0, budget.timeLimit - elapsed), inf);
  const double reserve = std::max(0.0, budget.reserveTime - std::max(0.0, elapsed - budget.timeLimit));
  // The hard limit includes the reserve, while the soft limit below takes effect once a solution
  // is known. In the first example the solver stops after 90 if it has a solution and otherwise
  // goes on looking for one until 110.
  setAndCheckRealParam(m_pScip, "limits/time", std::min(T + reserve, inf));
  setAndCheckRealParam(m_pScip, "limits/softtime", T);
  // For this limit and the node limit, -1 is the solver's own sign for no limit, so the extreme
  // integers that mean unlimited in the general parameters are mapped to it.
  setAndCheckIntParam(m_pScip, "limits/bestsol", unlimited(p.solutionLimit) ? -1 : int(p.solutionLimit));
  setAndCheckLongIntParam(m_pScip, "limits/nodes", unlimited(p.nodeLimit) ? -1 : (long long)p.nodeLimit);
  setAndCheckRealParam(m_pScip, "limits/gap", p.tolerances.optimality);
  // This parameter has no -1 form, so a large finite value is passed when no limit is wanted.
  setAndCheckRealParam(m_pScip, "limits/memory", unlimited(p.memoryLimit) ? 8796093022208.0 : double(p.memoryLimit));
  // Clock type 1 measures processor time and 2 measures wall clock time. The time limits above are
  // counted on this clock.
  setAndCheckIntParam(m_pScip, "timing/clocktype", p.useCpuTime ? 1 : 2);
  setAndCheckIntParam(m_pScip, "display/freq", 1000);
  setAndCheckRealParam(m_pScip, "numerics/feastol", p.tolerances.feasibility);
  // The zero tolerance has to be finer than the feasibility tolerance. With feasibility 1e-6,
  // epsilon becomes 1e-9, while sums and LP rows are compared with 1e-6.
  setAndCheckRealParam(m_pScip, "numerics/epsilon", 0.001 * p.tolerances.feasibility);
  setAndCheckRealParam(m_pScip, "numerics/sumepsilon", p.tolerances.feasibility);
  setAndCheckRealParam(m_pScip, "numerics/lpfeastol", p.tolerances.feasibility);
  setNumericScalingParameter(p.nNumericScaling);
  if (p.threads > 1)
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"SCIP does not support multi-threading, running in 1 thread only.";
  // Must stay last, so that a native setting wins over the value derived above for the same
  // parameter.
  readAndSetNativeScipParameters(m_pScip);
}

// OFF disables LP scaling and STRONG selects the aggressive kind. For other values nothing is
// written, and the parameter keeps what it held.
void VorpexScipSolver::setNumericScalingParameter(NumericParameter scaling) {
  if (scaling == OFF) setAndCheckIntParam(m_pScip, "lp/scaling", 0);
  if (scaling == STRONG) setAndCheckIntParam(m_pScip, "lp/scaling", 2);
}

// A limit of 0 rounds means that presolving is off; -1 means no limit. Since rounds starts at -1,
// a failed query counts as active, which leads to the more careful path in the callers.
bool VorpexScipSolver::isPresolverActive() const {
  int rounds = -1;
  traceUnexpectedRetCode(SCIPgetIntParam(m_pScip, "presolving/maxrounds", &rounds), SCIP_OKAY, L"SCIPgetIntParam");
  return rounds != 0;
}

// Asks the solver's problem and not the model. A relaxed model, passed as continuous throughout,
// therefore has none, and the indicator of a semi-continuous variable counts like any other
// binary.
bool VorpexScipSolver::hasDiscreteVariables() const { return SCIPgetNBinVars(m_pScip) + SCIPgetNIntVars(m_pScip) > 0; }

// Start solution, first solve, and a second solve without presolving if the first one claims
// infeasible or unbounded. Presolving can reach such a verdict by reductions within tolerances, so
// it is accepted only after a run without it. The second run begins from a fresh problem, without
// the start solution.
bool VorpexScipSolver::solveNativeModel(VorpexSolverResult& result) {
  if (isVerbosityOn()) SCIPprintVersion(m_pScip, nullptr);
  if (parameters().useStartSolution) loadStartSolutionIntoScip();
  bool ok = runScip(result);
  if (ok && (result.solutionStatus == SOLSTAT_INFEASIBLE || result.solutionStatus == SOLSTAT_UNBOUNDED) &&
      isPresolverActive())
    ok = restartScipWithoutPresolver(result);
  // Printed after the last run, so the statistics describe the run whose result is returned.
  if (isVerbosityOn() && isSettledStage(int(SCIPgetStage(m_pScip))))
    traceUnexpectedRetCode(SCIPprintStatistics(m_pScip, nullptr), SCIP_OKAY, L"SCIPprintStatistics");
  return ok;
}

// One call of SCIPsolve() with its result translated. False means that there is no usable answer;
// a lack of memory is thrown as bad_alloc. The restart and the zero-objective solve both come back
// through this method.
bool VorpexScipSolver::runScip(VorpexSolverResult& result) {
  // Cleared first, because the same result object may still hold the values of an earlier run.
  // DBL_MAX stays in the objective fields if the solver does not reach a stage in which it knows
  // bounds.
  result = VorpexSolverResult();
  result.usedRealTime = result.usedCpuTime = 0;
  result.nbSolutions = result.nbNodes = result.nbNodesLeft = 0;
  result.solutionStatus = SOLSTAT_UNKNOWN;
  result.objectiveValue = result.objectiveBound = DBL_MAX;

  const SCIP_RETCODE rc = SCIPsolve(m_pScip);
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"SCIPsolve() returned with " << getRetCodeAsString(rc) << L" (" << int(rc)
                                         << L")";
  if (rc == SCIP_NOMEMORY) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"scip returned with code SCIP_NOMEMORY - throwing bad_alloc";
    throw std::bad_alloc();
  }
  const int stage = int(SCIPgetStage(m_pScip));
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"SCIPgetStage() returned " << getStageAsString(stage) << L" (" << stage
                                         << L")";
  result.solutionStatus = translateScipSolutionStatus();
#if VORPEX_SCIP_ANSWER_NOTES
  // The layer's reason for an answer it cannot stand by.
  if (const char* note = SCIPcompatGetAnswerNote(m_pScip); note && *note)
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"the solver's answer is not confirmed: " << CORE::coreCharWiden(note);
#endif
  // Node counts and bounds may be asked only from these stages. Open nodes are read while the tree
  // still exists, that is, when a limit or an interrupt ended the solve; in the other two stages
  // the number stays 0.
  if (stage == SCIP_STAGE_PRESOLVED || stage == SCIP_STAGE_SOLVING || stage == SCIP_STAGE_SOLVED) {
    result.nbSolutions = CoreSizeType(std::max<SCIP_Longint>(0, SCIPgetNBestSolsFound(m_pScip)));
    result.nbNodes = CoreSizeType(std::max<SCIP_Longint>(0, SCIPgetNNodes(m_pScip)));
    if (stage == SCIP_STAGE_SOLVING) result.nbNodesLeft = CoreSizeType(std::max(0, SCIPgetNNodesLeft(m_pScip)));
    result.objectiveValue = withConstant(SCIPgetPrimalbound(m_pScip));
    result.objectiveBound = withConstant(SCIPgetDualbound(m_pScip));
  }
  // The number of solutions must agree with what can be read back: without a stored best solution
  // none is reported, whatever the counter says.
  if (!SCIPgetBestSol(m_pScip)) result.nbSolutions = 0;
  if (rc != SCIP_OKAY) {
    // The solver failed; its answer is not used.
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"SCIPsolve failed; the solve ends without a result";
    return false;
  }
  // The flag keeps the zero-objective solve, which comes through here as well, from starting
  // another one if it gets the same answer.
  if (SCIPgetStatus(m_pScip) == SCIP_STATUS_INFORUNBD && !m_decidingInfeasibleOrUnbounded)
    return decideInfeasibleOrUnbounded(result);
  return true;
}

// "Infeasible or unbounded" is settled by the problem with a zero objective:
// a solution of it makes the problem unbounded, none infeasible. The native
// model is then built again with its objective.
bool VorpexScipSolver::decideInfeasibleOrUnbounded(VorpexSolverResult& result) {
  // With a zero objective the problem cannot be unbounded, so the second solve tells whether a
  // feasible point exists at all.
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"SCIP answered infeasible or unbounded; solving with a zero objective";
  // The initializer sets the member to true and binds the reference to it. The destructor clears
  // it on each way out, including the bad_alloc that runScip() may throw, so that a later solve
  // can decide again.
  struct Deciding {
    bool& flag;
    ~Deciding() { flag = false; }
  } deciding{m_decidingInfeasibleOrUnbounded = true};
  // The problem is built anew because the first solve has left the instance in a later stage with
  // transformed data.
  destroyNativeModel();
  if (!createNativeModel()) return false;
  // Covers the variables of the model. Indicator variables were created with the coefficient 0.0
  // and are not touched by the objective, so nothing remains to be cleared for them.
  for (auto it = model().activeVariables(); it.ok(); ++it)
    if (SCIP_VAR* var = m_pVorpexScipModel->getScipVariable(*it))
      traceUnexpectedRetCode(SCIPchgVarObj(m_pScip, var, 0.0), SCIP_OKAY, L"SCIPchgVarObj");
  VorpexSolverResult feasibility;
  const bool ok = runScip(feasibility);
  // Read before the problem is destroyed, since its solutions go with it.
  const bool hasPoint = ok && SCIPgetBestSol(m_pScip) != nullptr;
  destroyNativeModel();
  if (!ok || !createNativeModel()) return false;
  result.nbSolutions = 0;
  // A feasible point leaves unbounded as the remaining reading of the first answer. Without a
  // point the answer is infeasible only if the second solve proved it; a time limit there, for
  // example, gives unknown.
  result.solutionStatus = hasPoint                                           ? SOLSTAT_UNBOUNDED
                          : feasibility.solutionStatus == SOLSTAT_INFEASIBLE ? SOLSTAT_INFEASIBLE
                                                                             : SOLSTAT_UNKNOWN;
  return true;
}

// Limits and interrupts split into two states each, depending on whether a solution is stored, so
// callers can tell a usable early end from an empty one. The stall limit is reported as a time
// limit, and statuses not listed become unknown.
VorpexSolutionStatus VorpexScipSolver::translateScipSolutionStatus() const {
  const bool has = SCIPgetBestSol(m_pScip) != nullptr;
  switch (int(SCIPgetStatus(m_pScip))) {
    case SCIP_STATUS_USERINTERRUPT:
      return has ? SOLSTAT_ABORT_SOLUTION : SOLSTAT_ABORT_NOSOLUTION;
    case SCIP_STATUS_NODELIMIT:
    case SCIP_STATUS_TOTALNODELIMIT:
      return has ? SOLSTAT_NODE_LIMIT_SOLUTION : SOLSTAT_NODE_LIMIT_NOSOLUTION;
    case SCIP_STATUS_STALLNODELIMIT:
    case SCIP_STATUS_TIMELIMIT:
      return has ? SOLSTAT_TIME_LIMIT_SOLUTION : SOLSTAT_TIME_LIMIT_NOSOLUTION;
    case SCIP_STATUS_MEMLIMIT:
      return has ? SOLSTAT_MEMORY_LIMIT_SOLUTION : SOLSTAT_MEMORY_LIMIT_NOSOLUTION;
    case SCIP_STATUS_GAPLIMIT:
      return SOLSTAT_OPTIMAL_MIP_GAP_TOLERANCE;
    case SCIP_STATUS_SOLLIMIT:
    case SCIP_STATUS_BESTSOLLIMIT:
      return SOLSTAT_SOLUTION_LIMIT;
    case SCIP_STATUS_OPTIMAL:
      return SOLSTAT_OPTIMAL;
    case SCIP_STATUS_INFEASIBLE:
      return SOLSTAT_INFEASIBLE;
    case SCIP_STATUS_INFORUNBD:
      return SOLSTAT_UNKNOWN;  // settled by runScip
    case SCIP_STATUS_UNBOUNDED:
      return SOLSTAT_UNBOUNDED;
    default:
      return SOLSTAT_UNKNOWN;
  }
}

// The change to the presolving limit is meant for this run alone, so the old value is read first
// and written back on both ways out, by return and by exception. Otherwise later solves of this
// object would run without presolving.
bool VorpexScipSolver::restartScipWithoutPresolver(VorpexSolverResult& result) {
  VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"restarting SCIP without presolver";
  destroyNativeModel();
  if (!createNativeModel()) return false;
  int rounds = -1;
  traceUnexpectedRetCode(SCIPgetIntParam(m_pScip, "presolving/maxrounds", &rounds), SCIP_OKAY, L"SCIPgetIntParam");
  setAndCheckIntParam(m_pScip, "presolving/maxrounds", 0);
  bool ok = false;
  try {
    ok = runScip(result);
  } catch (...) {
    setAndCheckIntParam(m_pScip, "presolving/maxrounds", rounds);
    throw;
  }
  setAndCheckIntParam(m_pScip, "presolving/maxrounds", rounds);
  return ok;
}

// A file named in the profile takes precedence over the values in the model. Without a file, only
// discrete values are passed on, so a purely continuous problem gets no start solution.
void VorpexScipSolver::loadStartSolutionIntoScip() {
  const CoreString file = superVisor().getProfileValue(m_profileSection.c_str(), L"sScipStartSolutionFile", L"");
  if (!file.empty())
    readScipSolutionFile(file);
  else if (hasDiscreteVariables())
    loadDiscreteSolutionIntoScip();
}

void VorpexScipSolver::readScipSolutionFile(const CoreString& fileName) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading SCIP solution from file " << fileName << L"...";
  // The file is not opened in this mode, and the solve starts without a solution.
  if (superVisor().isKWIBConnected()) {
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"Refused to call SCIPreadSol, since KWIB-connected";
    return;
  }
  // The problem is transformed before the file is read, and SCIPsolve() then goes on from the
  // transformed problem. A file that cannot be read is reported and does not stop the solve.
  traceUnexpectedRetCode(SCIPtransformProb(m_pScip), SCIP_OKAY, L"SCIPtransformProb");
  const CORE::CoreAsciiString narrow = CORE::coreCharNarrow(fileName.c_str());
  const SCIP_RETCODE rc = SCIPreadSol(m_pScip, narrow.c_str());
  if (rc == SCIP_OKAY)
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading SCIP solution from file " << fileName << L"...done";
  else
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"SCIPreadSol failed with error " << getRetCodeAsString(rc) << L" (" << int(rc) << L")";
}

// Passes the discrete values as a partial solution and leaves the continuous ones open for the
// solver to complete. A partial solution can be created only before the problem is transformed, so
// this must happen before SCIPsolve().
void VorpexScipSolver::loadDiscreteSolutionIntoScip() {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Loading discrete solution part into SCIP...";
  SCIP_SOL* sol = nullptr;
  if (SCIPcreatePartialSol(m_pScip, &sol, nullptr) != SCIP_OKAY || !sol) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"SCIPcreatePartialSol failed";
    return;
  }
  CORE::CoreSuperVisor& sv = superVisor();
  const CORE::CoreInt limit = sv.getProfileValue(L"general", L"nMsgLimit", CORE::CoreInt(10), 0, INT64_MAX);
  // A bad start can fail for a great many variables, so the limiter caps the number of messages
  // and afterwards says how many were held back.
  CORE::MsgLimiter limiter(sv, CORE::MSGMGR_ERROR_LEVEL, limit);
  CoreSizeType counter = 0;
  for (auto it = model().activeVariables(); it.ok(); ++it) {
    const VorpexVariable& v = *it;
    if (!HasDiscreteDomain(v)) continue;
    SCIP_VAR* var = m_pVorpexScipModel ? m_pVorpexScipModel->getScipVariable(v) : nullptr;
    if (!var) continue;
    if (SCIPsetSolVal(m_pScip, sol, var, v.getPrimalValue()) == SCIP_OKAY) {
      ++counter;
    } else {
      std::wostringstream os;
      os << L"SCIPsetSolVal failed to set solution value of " << v << L" in SCIP model";
      limiter.initMessage(__LINE__, L"vorpex_scip_solver.cpp") << os.str().c_str() << CORE::MsgEndline;
    }
  }
  limiter.reportIfSuppressed(L"");
  SCIP_Bool stored = FALSE;
  // The solver takes the solution over and frees it, so sol must not be used after this call. A
  // return of SCIP_OKAY does not yet mean that it was kept; that is what stored tells.
  if (SCIPaddSolFree(m_pScip, &sol, &stored) != SCIP_OKAY) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"SCIPaddSolFree failed to add discrete solution part to SCIP model";
    return;
  }
  if (stored)
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL)
        << L"Loading discrete solution part into SCIP...done. Set solution for " << counter << L" variables.";
  else
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"SCIPaddSolFree failed to store any variable solution.";
}

// Primal values come first, because saveDualValues() computes the slacks from constraint values
// that depend on them.
bool VorpexScipSolver::saveNativeSolution() {
  savePrimalValues();
  saveDualValues();
  if (model().getObjective()) saveObjectiveValues();
  return true;
}

// Without a solution the model's values stay as they were. Otherwise a copy without infinite
// values is preferred, and if none can be made, the best solution itself is read.
void VorpexScipSolver::savePrimalValues() {
  SCIP_SOL* best = SCIPgetBestSol(m_pScip);
  if (!best) return;
  SCIP_SOL* copy = nullptr;
  SCIP_Bool success = FALSE;
  const SCIP_RETCODE rc = SCIPcreateFiniteSolCopy(m_pScip, &copy, best, &success);
  if (rc == SCIP_OKAY && copy) {
    if (!success)
      VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
          << L"SCIPcreateFiniteSolCopy was not successful, but still yielded finite solution";
  } else if (rc == SCIP_OKAY) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"SCIPcreateFiniteSolCopy yielded no solution";
  } else {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"SCIPcreateFiniteSolCopy returned: " << getRetCodeAsString(rc) << L" (" << int(rc) << L")";
  }
  SCIP_SOL* sol = copy ? copy : best;
  for (auto it = model().activeVariables(); it.ok(); ++it) {
    VorpexVariable& v = *it;
    SCIP_VAR* var = m_pVorpexScipModel ? m_pVorpexScipModel->getScipVariable(v) : nullptr;
    if (!var) {
      // A variable the solver does not know gets the value of its domain nearest to 0: a domain of
      // 2 to 5 gives 2, one of -3 to -1 gives -1, and one of -1 to 4 gives 0.
      v.setPrimalValue(std::max(GetDomainMin(v), std::min(GetDomainMax(v), 0.0)));
      continue;
    }
    double value = SCIPgetSolVal(m_pScip, sol, var);
    // Integral values within the solver's tolerance are stored as exact integers.
    if (HasDiscreteDomain(v)) value = std::round(value);
    v.setPrimalValue(value);
  }
  // Only the copy belongs to this method; the best solution stays the property of the solver.
  if (copy) traceUnexpectedRetCode(SCIPfreeSol(m_pScip, &copy), SCIP_OKAY, L"SCIPfreeSol");
}

// Duals and reduced costs are defined for a pure LP, so they are reported as 0 when discrete
// variables are present. The same holds if presolving ran and the solver layer does not carry
// duals back through it. Slacks are stored in either case.
void VorpexScipSolver::saveDualValues() {
  const bool noDuals = hasDiscreteVariables() || (!VORPEX_SCIP_DUALS_SURVIVE_PRESOLVE && isPresolverActive());
  for (auto it = model().activeConstraints(); it.ok(); ++it) {
    VorpexLinearConstraint& c = *it;
    // The slack is signed: with a right-hand side of 10, a row value of 7 gives 3 and a value of
    // 12 gives -2, so a satisfied greater-or-equal row has a slack of 0 or less.
    c.setSlackValue(c.getRhs() - GetValue(c));
    SCIP_CONS* cons = m_pVorpexScipModel ? m_pVorpexScipModel->getScipConstraint(c) : nullptr;
    double dual = 0.0;
    if (!noDuals && cons) {
      SCIP_Bool boundConstraint = FALSE;
      traceUnexpectedRetCode(SCIPgetDualSolVal(m_pScip, cons, &dual, &boundConstraint), SCIP_OKAY,
                             L"SCIPgetDualSolVal");
    }
    c.setDualValue(dual);
  }
  for (auto it = model().activeVariables(); it.ok(); ++it) {
    SCIP_VAR* var = m_pVorpexScipModel ? m_pVorpexScipModel->getScipVariable(*it) : nullptr;
    it->setRCValue(!noDuals && var ? SCIPgetVarRedcost(m_pScip, var) : 0.0);
  }
}

// Called only when the model has an objective, which is why the pointer is not tested here. Value
// and bound get the constant of the inactive variables back.
void VorpexScipSolver::saveObjectiveValues() {
  VorpexObjective* objective = model().getObjective();
  objective->setValue(withConstant(SCIPgetPrimalbound(m_pScip)));
  objective->setBound(withConstant(SCIPgetDualbound(m_pScip)));
}

// ------------------------------------------------------------------ native dumps

namespace {
// Makes a quiet handler talk for the time of one write.
struct Unquiet {
  // A null handler leaves wasQuiet false, and the destructor then does nothing. The old state is
  // remembered, so a handler that was already talking is not silenced afterwards.
  explicit Unquiet(SCIP_MESSAGEHDLR* h) : handler(h), wasQuiet(h && SCIPmessagehdlrIsQuiet(h)) {
    if (wasQuiet) SCIPmessagehdlrSetQuiet(handler, FALSE);
  }
  ~Unquiet() {
    if (wasQuiet) SCIPmessagehdlrSetQuiet(handler, TRUE);
  }
  SCIP_MESSAGEHDLR* handler;
  bool wasQuiet;
};
}  // namespace

void VorpexScipSolver::dumpNativeModel() const { dumpScipProblem(createNativeDumpFilePath(L"model", L".cip")); }

// Writes the problem as it was passed in, before any presolving. The solver picks the format from
// the file's extension, and the original names are kept.
void VorpexScipSolver::dumpScipProblem(const CoreString& fileName) const {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing SCIP model to file " << fileName << L"...";
  SCIP_RETCODE rc;
  {
    // The solver writes the file through its message handler, so a quiet handler would suppress
    // the contents. The inner block ends before the messages below, which restores the quiet state
    // right after the write.
    Unquiet talk(m_pMessageHandler);
    rc = SCIPwriteOrigProblem(m_pScip, CORE::coreCharNarrow(fileName.c_str()).c_str(), nullptr, FALSE);
  }
  if (rc == SCIP_OKAY)
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing SCIP model to file " << fileName << L"...done";
  else
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"SCIPwriteOrigProblem failed with return code " << getRetCodeAsString(rc) << L" (" << int(rc) << L")";
}

void VorpexScipSolver::dumpNativeParameters() const {
  const CoreString path = createNativeDumpFilePath(L"param", L".set");
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing SCIP parameters to file " << path << L"...";
  SCIP_RETCODE rc;
  {
    Unquiet talk(m_pMessageHandler);
    // The two flags ask for explaining comments and for changed parameters only, so the file shows
    // how this run differs from the solver's defaults.
    rc = SCIPwriteParams(m_pScip, CORE::coreCharNarrow(path.c_str()).c_str(), TRUE, TRUE);
  }
  if (rc == SCIP_OKAY)
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing SCIP parameters to file " << path << L"...done";
  else
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"SCIPwriteParams failed with return code " << getRetCodeAsString(rc) << L" (" << int(rc) << L")";
}

void VorpexScipSolver::dumpNativeSolution() const {
  SCIP_SOL* best = SCIPgetBestSol(m_pScip);
  // Tested before the file is opened, so a run without a solution leaves no empty file behind.
  if (!best) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"No SCIP solution found";
    return;
  }
  const CoreString path = createNativeDumpFilePath(L"solution", L".sol");
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing SCIP solution to file " << path << L"...";
  FILE* f = std::fopen(CORE::coreCharNarrow(path.c_str()).c_str(), "w");
  if (!f) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Failed to open file " << path;
    return;
  }
  SCIP_RETCODE rc;
  {
    Unquiet talk(m_pMessageHandler);
    // The text reaches f through messageInfo() and route(), which write to a given file directly.
    // Variables with the value 0 are left out.
    rc = SCIPprintSol(m_pScip, best, f, FALSE);
  }
  // Closed before the outcome is reported, so the file is complete when the message says so.
  std::fclose(f);
  if (rc == SCIP_OKAY)
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing SCIP solution to file " << path << L"...done";
  else
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"SCIPprintSol failed with error " << getRetCodeAsString(rc) << L" (" << int(rc) << L")";
}

// ------------------------------------------------------------------ registration

// "scip" is the library's default back end. The key registers itself while
// the library loads; the default is set right after it.
VorpexSolverKeyTmpl<VorpexScipSolver> instanceOfVorpexScipSolverKey(L"scip");

namespace {
// The variable exists only to run the lambda while the library loads. Within one source file such
// objects are initialized in the order of their definition, so the key above is already built when
// its address is registered; the two must not change places.
[[maybe_unused]] const bool scipIsDefault = [] {
  VorpexRegistry::getInstance().setDefaultSolverKey(&instanceOfVorpexScipSolverKey);
  return true;
}();
}  // namespace

}  // namespace VORPEX
