/*
 * Turns the node records of a running solver into trace lines and run information of the current
 * session. Each call shifts the newest record to the previous one, and comparing the two selects
 * at most one report. The selected report takes a snapshot of the figures and passes it to
 * reportCurrentNode, which writes it and restarts the report timer. The lines go out under a
 * module of their own, registered by the constructor and removed by the destructor. Call init
 * before another solve, since records and timers otherwise carry over; without a session nothing
 * is written.
 */
#include "vorpex/vorpex_callback.h"

#include <cfloat>
#include <cwchar>
#include <sstream>

#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreRunInfo.h"
#include "core_common/CoreSession.h"
#include "core_module/CoreBasicModule.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace VORPEX {

namespace {

// The module under which the progress lines are written: no source position,
// date or scope in their header.
class DummyModuleForTracing : public CORE::CoreUserModule {
public:
  DummyModuleForTracing() : CORE::CoreUserModule(L"DummyModuleForTracing") {}
  long long getInstanceID() const override { return CORE::COREINT_UNDEFINED; }
};

// Does not test for a session itself; the report functions call it inside their hasSession checks.
CORE::CoreRunInformationManager& callbackRunInfo() {
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreRunInformationManager>();
}

std::wstring twoDecimals(double v) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%.2f", v);
  return buf;
}

}  // namespace

std::wostream& operator<<(std::wostream& os, const FormatTime& t) {
  os << twoDecimals(t.fTime) << L"s";
  // The hours appear strictly above 3600 seconds: 3600 gives "3600.00s", 5400 gives "5400.00s
  // (1.50h)".
  if (t.fTime > 3600.0) os << L" (" << twoDecimals(t.fTime / 3600.0) << L"h)";
  return os;
}

VorpexNodeCallback::VorpexNodeCallback() {
  // Without a session m_moduleForTracing stays null, which line and the destructor test for.
  if (!CORE::CoreSession::hasSession()) return;
  CORE::CoreSession& session = CORE::CoreSession::getSession();
  CORE::CoreSuperVisor& sv = session.getSessionSingleton<CORE::CoreSuperVisor>();
  auto* module = new DummyModuleForTracing();
  sv.setCurrentModule(*module);
  // From here on the super visor holds the module and removeModule deletes it, so this class must
  // not delete it.
  sv.insertModule(*module);
  sv.resetCurrentModule();
  CORE::CoreMessageManager& mgr = session.getSessionSingleton<CORE::CoreMessageManager>();
  // The switches are set for this module, so the message headers of other modules keep their form.
  mgr.setFileAndLine(*module, CORE::OFF);
  mgr.setDateStamped(*module, CORE::OFF);
  mgr.setShowScope(*module, CORE::OFF);
  m_moduleForTracing = module;
}

VorpexNodeCallback::~VorpexNodeCallback() {
  if (!m_moduleForTracing) return;
  // An exception that left a destructor would end the program, so failures during removal are
  // swallowed.
  try {
    if (!CORE::CoreSession::hasSession()) return;
    CORE::CoreSuperVisor& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
    sv.setCurrentModule(*m_moduleForTracing);
    sv.removeModule(*m_moduleForTracing);  // deletes the module
    sv.resetCurrentModule();
  } catch (...) {
  }
}

void VorpexNodeCallback::init() {
  // With both records at zero, the first node and the first solution of the next solve are
  // recognized as such again.
  m_lastNodeInfo = VorpexNodeInfo();
  m_nodeInfo = VorpexNodeInfo();
  m_solveTimer.start();
  m_reportTimer.start();
}

void VorpexNodeCallback::operator()(const VorpexNodeInfo& nodeInfo) {
  // Must come before the next line, or the previous record would equal the newest and no change
  // could be seen.
  m_lastNodeInfo = m_nodeInfo;
  m_nodeInfo = nodeInfo;
  onNodeSolved();
}

void VorpexNodeCallback::onNodeSolved() {
  const VorpexNodeInfo& prev = m_lastNodeInfo;
  const VorpexNodeInfo& cur = m_nodeInfo;
  // The order of the tests ranks the reports. If the first record already shows 1 node and 1
  // solution, the first solution is reported and the first-node report does not follow later,
  // since the previous node count is then no longer 0. A jump from 1 to 3 solutions gives one
  // report.
  if (prev.nrOfSolutions != 0 && prev.nrOfSolutions < cur.nrOfSolutions) {
    reportNewSolution();
  } else if (prev.nrOfSolutions == 0 && cur.nrOfSolutions != 0) {
    reportFirstSolution();
  } else if (prev.nrOfNodesSolved == 0 && cur.nrOfNodesSolved != 0) {
    reportFirstNodeSolved();
  } else if (isTimeToReport() || isNodeToReport()) {
    line(L"Interim solver result:");
    reportCurrentNode(createCurrentResult());
  }
}

bool VorpexNodeCallback::isTimeToReport() const {
  // The cast drops the fraction: at the default of 120, a timer at 120.9 counts as 120 and is not
  // yet due, while 121.0 is. Since reports of all kinds restart the timer, this measures the time
  // since the last one.
  return static_cast<int64_t>(reportTimerSeconds()) > m_reportTimeFrequency;
}

bool VorpexNodeCallback::isNodeToReport() const {
  // Zero nodes would otherwise match, as 0 % n is 0, and a zero frequency would divide by zero.
  // With a frequency of 100 the counts 100 and 200 match; a count that jumps from 99 to 101 does
  // not.
  return m_nodeInfo.nrOfNodesSolved != 0 && m_reportNodeFrequency != 0 &&
         m_nodeInfo.nrOfNodesSolved % m_reportNodeFrequency == 0;
}

VorpexSolverResult VorpexNodeCallback::createCurrentResult() const {
  VorpexSolverResult r;
  r.usedRealTime = m_solveTimer.getElapsedRealTime();
  r.usedCpuTime = m_solveTimer.getElapsedCPUTime();
  r.nbSolutions = m_nodeInfo.nrOfSolutions;
  r.nbNodes = m_nodeInfo.nrOfNodesSolved;
  r.nbNodesLeft = m_nodeInfo.nrOfNodesLeft;
  // The solve is still running, so no final status can be given.
  r.solutionStatus = SOLSTAT_UNKNOWN;
  r.objectiveValue = m_nodeInfo.bestObjectiveValue;
  r.objectiveBound = m_nodeInfo.bestObjectiveBound;
  return r;
}

void VorpexNodeCallback::reportFirstNodeSolved() {
  line(L"First node solved:");
  // One snapshot feeds both the run information and the trace lines, so their times agree.
  const VorpexSolverResult r = createCurrentResult();
  if (CORE::CoreSession::hasSession()) {
    callbackRunInfo().add(CORE::riAdd_fVorpexFirstNodeRealTime, CORE::CoreDouble(r.usedRealTime));
    callbackRunInfo().add(CORE::riAdd_fVorpexFirstNodeCPUTime, CORE::CoreDouble(r.usedCpuTime));
    callbackRunInfo().add(CORE::riAdd_fVorpexFirstNodeBound, CORE::CoreDouble(r.objectiveBound));
  }
  reportCurrentNode(r);
}

void VorpexNodeCallback::reportFirstSolution() {
  line(L"First solution found:");
  const VorpexSolverResult r = createCurrentResult();
  if (CORE::CoreSession::hasSession()) {
    callbackRunInfo().add(CORE::riAdd_fVorpex_FirstSolutionRealTime, CORE::CoreDouble(r.usedRealTime));
    callbackRunInfo().add(CORE::riAdd_fVorpex_FirstSolutionCPUTime, CORE::CoreDouble(r.usedCpuTime));
    callbackRunInfo().add(CORE::riAdd_fVorpex_FirstSolutionObjective, CORE::CoreDouble(r.objectiveValue));
    callbackRunInfo().add(CORE::riAdd_fVorpex_FirstSolutionObjectiveBound, CORE::CoreDouble(r.objectiveBound));
    callbackRunInfo().add(CORE::riAdd_fVorpex_FirstSolutionObjectiveRelativeGap,
                          CORE::CoreDouble(computeRelativeGap(r)));
  }
  reportCurrentNode(r);
}

void VorpexNodeCallback::reportNewSolution() {
  line(L"New solution found:");
  const VorpexSolverResult r = createCurrentResult();
  if (CORE::CoreSession::hasSession()) {
    callbackRunInfo().add(CORE::riAdd_fVorpex_LastSolutionRealTime, CORE::CoreDouble(r.usedRealTime));
    callbackRunInfo().add(CORE::riAdd_fVorpex_LastSolutionCPUTime, CORE::CoreDouble(r.usedCpuTime));
    callbackRunInfo().add(CORE::ri_fInterimObjectiveFunctionValue, CORE::CoreDouble(r.objectiveValue));
    callbackRunInfo().add(CORE::ri_fInterimObjectiveFunctionBound, CORE::CoreDouble(r.objectiveBound));
    callbackRunInfo().add(CORE::ri_fInterimObjectiveFunctionRelativeGap, CORE::CoreDouble(computeRelativeGap(r)));
  }
  reportCurrentNode(r);
}

void VorpexNodeCallback::reportCurrentNode(const VorpexSolverResult& r) {
  auto text = [](auto&&... parts) {
    // The fold streams the parts from left to right into one string; FormatTime parts use the
    // operator above.
    std::wostringstream os;
    (os << ... << parts);
    return os.str();
  };
  line(text(L"  solutions found     = ", static_cast<unsigned long long>(r.nbSolutions)));
  line(text(L"  objective value     = ", r.objectiveValue));
  line(text(L"  objective bound     = ", r.objectiveBound));
  {
    std::wostringstream os;
    os << L"  objective gap       = " << computeAbsoluteGap(r);
    const double rel = computeRelativeGap(r);
    // DBL_MAX marks a relative gap without a usable value, and the percentage is then left out. A
    // value of 0.05 is shown as 5%.
    if (rel != DBL_MAX) os << L" (" << rel * 100.0 << L"%)";
    line(os.str());
  }
  line(text(L"  nodes solved        = ", static_cast<unsigned long long>(r.nbNodes)));
  line(text(L"  nodes left          = ", static_cast<unsigned long long>(r.nbNodesLeft)));
  line(text(L"  infeasible int.vars = ", static_cast<unsigned long long>(m_nodeInfo.nrOfInfeasibleIntVars)));
  line(text(L"  used real time      = ", FormatTime{r.usedRealTime}));
  line(text(L"  used CPU  time      = ", FormatTime{r.usedCpuTime}));
  unsigned long long sessionBytes = 0;
  if (CORE::CoreMemoryManager* mm = CORE::CoreMemoryManager::getMemMgr()) sessionBytes = mm->getAllocatedMemorySize();
  // Shifting by 20 bits divides by 1048576 and rounds down, so 1572864 bytes show as 1MB.
  line(text(L"  used memory         = ", sessionBytes >> 20, L"MB (process: ",
            static_cast<unsigned long long>(COREHelpers::getCurrMemUsage()) >> 20, L"MB)"));
  // Comes after the lines, so an override can rely on the report being written.
  sendResult();
  m_reportTimer.start();
}

void VorpexNodeCallback::line(const std::wstring& text) const {
  if (!CORE::CoreSession::hasSession() || !m_moduleForTracing) return;
  CORE::CoreMessageManager& mgr = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreMessageManager>();
  mgr.initMessage(*m_moduleForTracing, CORE::MSGMGR_INFO_LEVEL, __LINE__, L"vorpex_callback") << text.c_str();
  mgr.exitMessage();
}

bool VorpexStopCallback::checkForStop() const {
  // Without a session nobody can ask for a stop, so the solve goes on.
  if (!CORE::CoreSession::hasSession()) return false;
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreMessageManager>().checkForUserStop();
}

}  // namespace VORPEX
