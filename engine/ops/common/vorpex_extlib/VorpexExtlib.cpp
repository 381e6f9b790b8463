// The exported model interface: wrappers over the engine model and its
// objects, one engine session per interface model, and the solve.
#include "vorpex_extlib/VorpexExtlib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <new>
#include <optional>
#include <set>
#include <vector>
#include <stdexcept>
#include <string>

#include "core_common/CoreException.h"
#include "core_common/CoreFileUtils.h"
#include "core_common/CoreRuntimeDefs.h"
#include "core_common/CoreSession.h"
#include "core_extlib/CoreRuntimeExports.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreProfileHelpers.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "core_version/CoreVersion.h"
#include "vorpex/vorpex_messages.h"
#include "vorpex/vorpex_solver.h"

namespace VORPEX_EXT {

namespace {

CORE::CoreString widen(const char* utf8) {
  if (!utf8) throw std::logic_error("null text");
  const std::wstring w = CORE::RT::fromUtf8(utf8);
  return CORE::CoreString(w.begin(), w.end());
}

// Reports an exception that is not one of the quietly answered kinds.
void reportCaught(const char* kind, const char* function) { std::fprintf(stderr, "caught %s in %s\n", kind, function); }

std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = wchar_t(std::towlower(wint_t(c)));
  return text;
}

// The back-end choice [vorpex]sSolver names the back end of the tasks of a
// component-wise solve, which needs worker threads in the session's pool.
// This interface's sessions have none and its solve always takes "scip": a
// value naming another back end is stored as any other profile value, with a
// warning that this interface's solve does not take it.
void warnBackEndChoice(const std::wstring& section, const std::wstring& key, const char* value,
                       const std::wstring& wideValue) {
  if (!value || lower(section) != L"vorpex" || lower(key) != L"ssolver") return;
  const std::wstring name = lower(wideValue);
  if (name.empty() || name == L"scip") return;
  VORPEX::VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
      << L"Extra parameter [" << section << L"]" << key << L"=" << wideValue
      << L": this interface solves with the back end \"scip\"; the value names the back end of component tasks only";
}

}  // namespace

class VorpexModelImpl;

// The name given at creation, held out of line only when it is not empty
// (large models are mostly built without names; each byte of a wrapper is
// written once per object).
class VorpexWrapperName {
public:
  explicit VorpexWrapperName(const char* name) {
    if (!name || !*name) return;
    const std::size_t size = std::strlen(name) + 1;
    m_text = static_cast<char*>(CORE::CoreMemoryManager::get().occupy(size));
    std::memcpy(m_text, name, size);
  }
  ~VorpexWrapperName() {
    if (m_text) CORE::CoreMemoryManager::release(m_text, std::strlen(m_text) + 1);
  }
  VorpexWrapperName(const VorpexWrapperName&) = delete;
  VorpexWrapperName& operator=(const VorpexWrapperName&) = delete;
  const char* c_str() const { return m_text ? m_text : ""; }

private:
  char* m_text = nullptr;
};

// Ended only as part of its wrapper (never through this base).
class VorpexObjectImpl {
public:
  VorpexObjectImpl(VorpexModelImpl& model, const char* name) : m_name(name), m_model(model) {}
  VorpexWrapperName m_name;
  VorpexModelImpl& m_model;

protected:
  ~VorpexObjectImpl() = default;
};

#define VORPEX_WRAPPER_ALLOCATION                                                                                      \
  static void* operator new(std::size_t size) { return ::CORE::CoreMemoryManager::getMemMgr()->occupy(size); }         \
  static void operator delete(void* p, std::size_t size) { ::CORE::CoreMemoryManager::getMemMgr()->freeMem(p, size); } \
  static void* operator new[](std::size_t size) { return ::CORE::CoreMemoryManager::getMemMgr()->occupy(size); }       \
  static void operator delete[](void* p, std::size_t size) { ::CORE::CoreMemoryManager::getMemMgr()->freeMem(p, size); }

class VorpexVariableImpl : public VorpexVariable, public VorpexObjectImpl {
public:
  VORPEX_WRAPPER_ALLOCATION
  VorpexVariableImpl(VorpexModelImpl& model, const char* name) : VorpexObjectImpl(model, name) {}
  const char* getName() const override { return m_name.c_str(); }
  VorpexModel& getModel() const override;
  DomainType getDomainType() const override { return DomainType(real().getDomainType()); }
  void setDomainType(DomainType t) override { real().setDomainType(VORPEX::VorpexVariable::DomainType(t)); }
  double getLowerBnd() const override { return real().getLowerBnd(); }
  double getUpperBnd() const override { return real().getUpperBnd(); }
  void setLowerBnd(double v) override { real().setLowerBnd(v); }
  void setUpperBnd(double v) override { real().setUpperBnd(v); }
  double getPrimalValue() const override { return real().getPrimalValue(); }
  void setPrimalValue(double v) override { real().setPrimalValue(v); }
  double getRCValue() const override { return real().getRCValue(); }
  // The engine variable: the wrapper lives in one block with it, right behind
  // it (see PairedVariable), so its address alone leads there.
  VORPEX::VorpexVariable& real() const;
};

// A variable's wrapper lives in one block with its engine variable (see
// VORPEX::VorpexPairedObject): a term finds the engine variable from the
// wrapper's address without reading the wrapper.
using PairedVariable = VORPEX::VorpexPairedObject<VORPEX::VorpexVariable, VorpexVariableImpl>;

inline VORPEX::VorpexVariable& VorpexVariableImpl::real() const {
  return PairedVariable::ofCompanion(const_cast<VorpexVariableImpl&>(*this));
}

// A term that needs the row to grow: growing may fail, and the failure is
// reported here (the interface's calls do not throw).
template <class Real>
[[gnu::noinline]] static void addGrowingTerm(Real& real, double coefficient, VORPEX::VorpexVariable& variable,
                                             const char* function) {
  try {
    real.addMonom(coefficient, variable);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: caught %s\n", function, "std::bad_alloc");
  } catch (const std::logic_error& e) {
    std::fprintf(stderr, "%s: caught %s\n", function, e.what());
  } catch (...) {
    reportCaught("unknown exception", function);
  }
}

// One term per call: while the row has room, the term is stored in place
// (a few instructions, so that the caller's loop runs ahead to its next
// term's memory reads); the growing case goes out of line.
template <class Real>
inline void addTerm(Real& real, double coefficient, VorpexVariable& variable, const char* function) {
  VORPEX::VorpexVariable& engineVariable = PairedVariable::ofCompanion(static_cast<VorpexVariableImpl&>(variable));
  if (!real.addMonomInPlace(coefficient, engineVariable)) addGrowingTerm(real, coefficient, engineVariable, function);
}

class VorpexLinearConstraintImpl : public VorpexLinearConstraint, public VorpexObjectImpl {
public:
  VORPEX_WRAPPER_ALLOCATION
  VorpexLinearConstraintImpl(VorpexModelImpl& model, const char* name, VORPEX::VorpexLinearConstraint* real)
      : VorpexObjectImpl(model, name), m_pRealVorpexLinearConstraint(real) {}
  const char* getName() const override { return m_name.c_str(); }
  VorpexModel& getModel() const override;
  Sense getSense() const override { return Sense(m_pRealVorpexLinearConstraint->getSense()); }
  void setSense(Sense s) override { m_pRealVorpexLinearConstraint->setSense(VORPEX::VorpexLinearConstraint::Sense(s)); }
  double getRhs() const override { return m_pRealVorpexLinearConstraint->getRhs(); }
  void setRhs(double v) override { m_pRealVorpexLinearConstraint->setRhs(v); }
  double getDualValue() const override { return m_pRealVorpexLinearConstraint->getDualValue(); }
  void addMonom(double c, VorpexVariable& v) override {
    addTerm(*m_pRealVorpexLinearConstraint, c, v, "VorpexLinearConstraintImpl::addMonom");
  }
  void addMonom(VorpexVariable& v) override { addMonom(1.0, v); }
  VORPEX::VorpexLinearConstraint* m_pRealVorpexLinearConstraint;
};

class VorpexObjectiveImpl : public VorpexObjective, public VorpexObjectImpl {
public:
  VORPEX_WRAPPER_ALLOCATION
  VorpexObjectiveImpl(VorpexModelImpl& model, const char* name, VORPEX::VorpexObjective* real)
      : VorpexObjectImpl(model, name), m_pRealVorpexObjective(real) {}
  const char* getName() const override { return m_name.c_str(); }
  VorpexModel& getModel() const override;
  Sense getSense() const override { return Sense(m_pRealVorpexObjective->getSense()); }
  void setSense(Sense s) override { m_pRealVorpexObjective->setSense(VORPEX::VorpexObjective::Sense(s)); }
  double getValue() const override { return m_pRealVorpexObjective->getValue(); }
  void setValue(double v) override { m_pRealVorpexObjective->setValue(v); }
  double getBound() const override { return m_pRealVorpexObjective->getBound(); }
  void addMonom(double c, VorpexVariable& v) override {
    addTerm(*m_pRealVorpexObjective, c, v, "VorpexObjectiveImpl::addMonom");
  }
  void addMonom(VorpexVariable& v) override { addMonom(1.0, v); }
  VORPEX::VorpexObjective* m_pRealVorpexObjective;
};

VorpexSolutionStatus convertInt2ExtSolutionStatus(VORPEX::VorpexSolutionStatus s) {
  switch (s) {
    case VORPEX::SOLSTAT_OPTIMAL:
    case VORPEX::SOLSTAT_OPTIMAL_MIP_GAP_TOLERANCE:
    case VORPEX::SOLSTAT_OPTIMAL_UNSCALED_INFEASIBILITIES:
      return SOLSTAT_OPTIMAL;
    case VORPEX::SOLSTAT_SOLUTION_LIMIT:
    case VORPEX::SOLSTAT_MEMORY_LIMIT_SOLUTION:
    case VORPEX::SOLSTAT_NODE_LIMIT_SOLUTION:
    case VORPEX::SOLSTAT_TIME_LIMIT_SOLUTION:
    case VORPEX::SOLSTAT_ABORT_SOLUTION:
    case VORPEX::SOLSTAT_FAIL_SOLUTION:
      return SOLSTAT_FEASIBLE;
    case VORPEX::SOLSTAT_INFEASIBLE:
      return SOLSTAT_INFEASIBLE;
    case VORPEX::SOLSTAT_UNBOUNDED:
      return SOLSTAT_UNBOUNDED;
    default:
      return SOLSTAT_NOSOLUTION;
  }
}

class VorpexModelImpl : public VorpexModel2 {
public:
  VorpexModelImpl(const char* name, traceCallback traceHook, void* traceUserData, allocateCallback allocateHook,
                  void* allocateUserData, deallocateCallback deallocateHook, void* deallocateUserData)
      : m_name(name ? name : "") {
    CORE::CoreSession* current = CORE::CoreSession::getCurrentSessionOrNull();
    if (current && current != CORE::CoreSession::getGlobalSession())
      throw std::logic_error("the thread holds a live model already");
    const std::wstring wname = CORE::RT::fromUtf8(m_name);
    m_pCoreSession = new CORE::CoreSession(wname.c_str());
    CORE::CoreSession::setSession(m_pCoreSession);
    try {
      if (allocateHook && deallocateHook)
        m_pCoreSession->getSessionSingleton<CORE::SessionAllocator>().setAllocDeallocCallbacks(
            allocateHook, allocateUserData, deallocateHook, deallocateUserData);
      if (traceHook)
        m_pCoreSession->getSessionSingleton<CORE::CoreMessageManager>().setTraceCallbackUTF8(traceHook, traceUserData);
      m_pCoreSession->getSessionSingleton<CORE::CoreSuperVisor>().setProfileValue(L"general", L"sTracePrefix",
                                                                                  L"vorpex");
      m_pRealVorpexModel = new VORPEX::VorpexModel(CORE::CoreString(wname.begin(), wname.end()));
    } catch (...) {
      endSession();
      throw;
    }
  }

  ~VorpexModelImpl() override {
    try {
      // The wrappers of variables and constraints end with their engine objects.
      delete m_pObjectiveImpl;
      m_pObjectiveImpl = nullptr;
      delete m_pRealVorpexModel;
      m_pRealVorpexModel = nullptr;
    } catch (const std::logic_error& e) {
      std::fprintf(stderr, "~VorpexObjectiveImpl caught %s\n", e.what());
    } catch (...) {
      reportCaught("unknown exception", "~VorpexModelImpl");
    }
    endSession();
  }

  void release() override { delete this; }
  const char* getName() const override { return m_name.c_str(); }

  VorpexVariable* createVariable(VorpexVariable::DomainType type, double lb, double ub, const char* name) override {
    try {
      auto make = [this, name](void* where, VORPEX::VorpexVariable*) {
        return ::new (where) VorpexVariableImpl(*this, name);
      };
      return &m_pRealVorpexModel
                  ->createPaired<VORPEX::VorpexVariable, VorpexVariableImpl>(
                      make, VORPEX::VorpexVariable::DomainType(type), lb, ub, EngineName(name).text())
                  ->companion();
    } catch (...) {
      return quiet<VorpexVariable>("createVariable");
    }
  }
  VorpexVariable* createVariable(VorpexVariable::DomainType type, double lb, const char* name) override {
    return createVariable(type, lb, type == VorpexVariable::Binary ? 1.0 : VORPEX::VORPEX_INFINITY, name);
  }
  VorpexVariable* createVariable(VorpexVariable::DomainType type, const char* name) override {
    return createVariable(type, 0.0, name);
  }
  size_t getNbOfVariables() const override { return m_pRealVorpexModel->getNbOfVariables(); }

  VorpexLinearConstraint* createLinearConstraint(VorpexLinearConstraint::Sense sense, double rhs,
                                                 const char* name) override {
    try {
      // Rows of a model tend to have alike lengths: the new row gets room for
      // as many terms as the previous one holds (at most kReservedTermsCap),
      // so that rows of a fixed length never grow. The wrapper lives in one
      // block with the engine constraint.
      const CORE::CoreSizeType reserved =
          m_pLastConstraint ? std::min(m_pLastConstraint->getNbOfMonoms(), kReservedTermsCap) : 0;
      auto make = [this, name](void* where, VORPEX::VorpexLinearConstraint* real) {
        return ::new (where) VorpexLinearConstraintImpl(*this, name, real);
      };
      auto* paired = m_pRealVorpexModel->createPaired<VORPEX::VorpexLinearConstraint, VorpexLinearConstraintImpl>(
          make, reserved, VORPEX::VorpexLinearConstraint::Sense(sense), rhs, EngineName(name).text());
      m_pLastConstraint = paired;
      return &paired->companion();
    } catch (...) {
      return quiet<VorpexLinearConstraint>("createLinearConstraint");
    }
  }
  size_t getNbOfLinearConstraints() const override { return m_pRealVorpexModel->getNbOfLinearConstraints(); }

  VorpexObjective* createObjective(VorpexObjective::Sense sense, const char* name) override {
    try {
      // The engine model keeps one objective; its old wrapper goes with it.
      delete m_pObjectiveImpl;
      m_pObjectiveImpl = nullptr;
      VORPEX::VorpexObjective* real =
          m_pRealVorpexModel->createObjective(VORPEX::VorpexObjective::Sense(sense), EngineName(name).text());
      m_pObjectiveImpl = new VorpexObjectiveImpl(*this, name, real);
      return m_pObjectiveImpl;
    } catch (...) {
      return quiet<VorpexObjective>("createObjective");
    }
  }

  void addExtraParameter(const char* name, const char* value) override {
    try {
      if (!name) return;
      // Byte by byte: the texts are not decoded as UTF-8.
      auto widenBytes = [](const std::string& t) {
        std::wstring w;
        w.reserve(t.size());
        for (unsigned char c : t) w.push_back(wchar_t(c));
        return w;
      };
      const std::string full(name);
      std::string section = "VORPEX", key = full;
      const std::size_t slash = full.find('/');
      if (slash != std::string::npos) {
        if (slash + 1 == full.size()) return;
        section = full.substr(0, slash);
        key = full.substr(slash + 1);
      }
      const std::wstring wsection = widenBytes(section), wkey = widenBytes(key);
      const std::wstring wvalue = value ? widenBytes(value) : std::wstring();
      VORPEX::VorpexMessage(CORE::MSGMGR_INFO_LEVEL)
          << L"Setting extra parameter: [" << wsection << L"]" << wkey << L"=" << wvalue;
      warnBackEndChoice(wsection, wkey, value, wvalue);
      if (!value) {
        CORE::deleteProfileValue(wsection.c_str(), wkey.c_str());
        return;
      }
      // Values keep their case.
      m_pCoreSession->getSessionSingleton<CORE::CoreSuperVisor>().setProfileValue(wsection.c_str(), wkey.c_str(),
                                                                                  wvalue.c_str());
    } catch (const std::bad_alloc&) {
    } catch (const std::logic_error&) {
    } catch (const CORE::CoreException&) {
      reportCaught("C-string exception", "addExtraParameter");
    } catch (...) {
      reportCaught("unknown exception", "addExtraParameter");
    }
  }

  VorpexSolverResult solve(const VorpexSolverParameters& p) override {
    VorpexSolverParameters2 q;
    q.timeLimit = p.timeLimit;
    q.reserveTime = p.reserveTime;
    q.useCpuTime = p.useCpuTime;
    q.solutionLimit = p.solutionLimit;
    q.nodeLimit = p.nodeLimit;
    q.memoryLimit = p.memoryLimit;
    q.startSolutionFileName = p.startSolutionFileName;
    q.lpAlgorithm = p.lpAlgorithm;
    q.tolerances = p.tolerances;
    q.fuzzFilterModel = p.fuzzFilterModel;
    q.fuzzFilterSolution = p.fuzzFilterSolution;
    q.binaryRoundModel = p.binaryRoundModel;
    q.nrOfBinaryDigits = p.nrOfBinaryDigits;
    q.verbosity = p.verbosity;
    q.threads = p.threads;
    q.checkModel = p.checkModel;
    q.checkSolution = p.checkSolution;
    q.analyseNumerics = p.analyseNumerics;
    q.dumpModel = p.dumpModel;
    q.dumpModelFormat = p.dumpModelFormat;
    q.dumpSolution = p.dumpSolution;
    q.dumpNativeModel = p.dumpNativeModel;
    q.dumpNativeParameters = p.dumpNativeParameters;
    q.dumpNativeSolution = p.dumpNativeSolution;
    q.dumpIfFailed = p.dumpIfFailed;
    return static_cast<VorpexModel2*>(this)->solve(q);
  }

  VorpexSolverResult solve(const VorpexSolverParameters2& p) override {
    VorpexSolverResult result;
    try {
      solveInto(p, result);
    } catch (const std::bad_alloc&) {
      result.nbSolutions = 0;
      result.solutionStatus = SOLSTAT_NOSOLUTION;
    } catch (const std::logic_error&) {
      result.nbSolutions = 0;
      result.solutionStatus = SOLSTAT_NOSOLUTION;
    } catch (const CORE::CoreException& e) {
      // Bad profile values (for example an unknown LP algorithm name) and
      // failures inside the engine end here.
      VORPEX::VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"caught C-string exception in solve: " << e.what();
      reportCaught("C-string exception", "solve");
      result.nbSolutions = 0;
      result.solutionStatus = SOLSTAT_INTERNAL_ERROR;
    } catch (const std::exception& e) {
      VORPEX::VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"caught std::exception in solve: " << e.what();
      reportCaught("std::exception", "solve");
      result.nbSolutions = 0;
      result.solutionStatus = SOLSTAT_INTERNAL_ERROR;
    } catch (...) {
      reportCaught("unknown exception", "solve");
      result.nbSolutions = 0;
      result.solutionStatus = SOLSTAT_INTERNAL_ERROR;
    }
    return result;
  }

  // For tests: the engine model behind the interface.
  VORPEX::VorpexModel& engineModel() { return *m_pRealVorpexModel; }

private:
  void solveInto(const VorpexSolverParameters2& p, VorpexSolverResult& result) {
    using VORPEX::VorpexMessage;
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"entering solve()";
    CORE::CoreMessageManager& msg = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreMessageManager>();
    msg.setLevel(CORE::MSGMGR_DEBUG2_LEVEL);
    msg.setTraceParametersFromOptions();
    // The two texts as the library's exports give them (the version text
    // after the file name "libz3rk.so"), each in a 256-byte buffer.
    char buffer[256] = {};
    ::getVersionString(buffer, sizeof buffer);
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"libz3rk version   : " << widen(buffer);
    buffer[0] = '\0';
    ::getPatchInfoString(buffer, sizeof buffer);
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"libz3rk patch info: " << widen(buffer);
    CORE::CoreSuperVisor& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
    sv.showOptions(false);

    VORPEX::VorpexSolverParameters e;
    e.timeLimit = p.timeLimit;
    e.reserveTime = p.reserveTime;
    e.useCpuTime = p.useCpuTime;
    e.solutionLimit = p.solutionLimit;
    e.nodeLimit = p.nodeLimit;
    e.memoryLimit = p.memoryLimit;
    e.nrOfBinaryDigits = p.nrOfBinaryDigits;
    e.threads = static_cast<uint64_t>(static_cast<int64_t>(p.threads));
    e.lpAlgorithm = (p.lpAlgorithm >= 1 && p.lpAlgorithm <= 3) ? VORPEX::VorpexLpAlgorithm(int(p.lpAlgorithm))
                                                               : VORPEX::LPALG_AUTOMATIC;
    e.dumpModelFormat = (p.dumpModelFormat >= 1 && p.dumpModelFormat <= 4)
                            ? VORPEX::DumpModelFormat(int(p.dumpModelFormat))
                            : VORPEX::DUMPFORMAT_LP;
    e.startSolutionFileName = widen(p.startSolutionFileName);
    e.tolerances.feasibility = p.tolerances.feasibility;
    e.tolerances.integrality = p.tolerances.integrality;
    e.tolerances.optimality = p.tolerances.optimality;
    e.fuzzFilterModel = p.fuzzFilterModel;
    e.fuzzFilterSolution = p.fuzzFilterSolution;
    e.binaryRoundModel = p.binaryRoundModel;
    e.verbosity = p.verbosity;
    e.checkModel = p.checkModel;
    e.checkSolution = p.checkSolution;
    e.analyseNumerics = p.analyseNumerics;
    e.dumpModel = p.dumpModel;
    e.dumpSolution = p.dumpSolution;
    e.dumpNativeModel = p.dumpNativeModel;
    e.dumpNativeParameters = p.dumpNativeParameters;
    e.dumpNativeSolution = p.dumpNativeSolution;
    e.dumpIfFailed = p.dumpIfFailed;

    CORE::CoreString dir = sv.getProfileValue(L"general", L"sTraceDir", L".");
    if (!CORE::isDirectory(dir.c_str())) {
      VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
          << L"given dump-directory '" << dir << L"' does not exist. Using CWD instead!";
      dir = L".";
    }
    e.dumpFilePrefix = dir + L"/" + sv.getProfileValue(L"general", L"sTracePrefix", L"vorpex") +
                       CORE::CoreSession::getSession().getTimestamp() + L"_";
    e.readFromBlackboard();

    std::unique_ptr<VORPEX::VorpexSolver> solver(VORPEX::CreateSolverFromRegistry(L"scip"));
    if (!solver) {
      result.nbSolutions = 0;
      result.solutionStatus = SOLSTAT_NOSOLUTION;
      return;
    }
    // The caller's stop (the session's output interfaces) ends the solve, also
    // within a long LP.
    VORPEX::VorpexStopCallback stop;
    solver->setStopCallback(&stop);
    const VORPEX::VorpexSolverResult r = solver->solve(*m_pRealVorpexModel, e);
    const bool backEndFailed = solver->hasNativeFailure();
    solver.reset();
    result.usedRealTime = r.usedRealTime;
    result.usedCpuTime = r.usedCpuTime;
    result.nbSolutions = r.nbSolutions;
    result.nbNodes = r.nbNodes;
    result.nbNodesLeft = r.nbNodesLeft;
    result.objectiveValue = r.objectiveValue;
    result.objectiveBound = r.objectiveBound;
    result.solutionStatus = convertInt2ExtSolutionStatus(r.solutionStatus);
    // A back-end call that failed leaves no solution (the engine's failure
    // status maps to it; the values in the model are not to be trusted).
    if (backEndFailed) {
      result.nbSolutions = 0;
      result.solutionStatus = SOLSTAT_NOSOLUTION;
    }
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"leaving solve()";
  }

  // The engine name of an interface name. Objects of large models mostly have
  // none: then no text is made and the shared empty one is passed on.
  class EngineName {
  public:
    explicit EngineName(const char* name) {
      if (name && *name) m_text.emplace(widen(name));
    }
    const CORE::CoreString& text() const { return m_text ? *m_text : none(); }

  private:
    static const CORE::CoreString& none() {
      static const CORE::CoreString empty;
      return empty;
    }
    std::optional<CORE::CoreString> m_text;
  };

  template <class T>
  static T* quiet(const char* function) {
    try {
      throw;
    } catch (const std::bad_alloc&) {
    } catch (const std::logic_error&) {
    } catch (const CORE::CoreException&) {
      reportCaught("C-string exception", function);
    } catch (...) {
      reportCaught("unknown exception", function);
    }
    return nullptr;
  }

  void endSession() {
    if (!m_pCoreSession) return;
    try {
      m_pCoreSession->clear(true, true);
    } catch (const std::logic_error& e) {
      std::fprintf(stderr, "~VorpexObjectiveImpl caught %s\n", e.what());
    } catch (...) {
      reportCaught("unknown exception", "~VorpexModelImpl");
    }
    if (CORE::CoreSession::getCurrentSessionOrNull() == m_pCoreSession) CORE::CoreSession::setSession(nullptr);
    delete m_pCoreSession;
    m_pCoreSession = nullptr;
  }

  // Room reserved for a new row's terms follows the previous row, up to this
  // many terms (longer rows grow as they fill).
  static constexpr CORE::CoreSizeType kReservedTermsCap = 64;

  std::string m_name;
  // The constraint created last (constraints live as long as the model: this
  // interface deletes none).
  const VORPEX::VorpexLinearConstraint* m_pLastConstraint = nullptr;
  // Wrappers of variables and constraints live in one block with their engine
  // objects and end with the engine model; the objective's wrapper is replaced
  // with the objective.
  VorpexObjectiveImpl* m_pObjectiveImpl = nullptr;
  VORPEX::VorpexModel* m_pRealVorpexModel = nullptr;
  CORE::CoreSession* m_pCoreSession = nullptr;
};

VorpexModel& VorpexVariableImpl::getModel() const { return m_model; }
VorpexModel& VorpexLinearConstraintImpl::getModel() const { return m_model; }
VorpexModel& VorpexObjectiveImpl::getModel() const { return m_model; }

}  // namespace VORPEX_EXT

using namespace VORPEX_EXT;

extern "C" {

VorpexModel2* CreateVorpexModel2(const char* name, traceCallback traceHook, void* traceCallbackUserData,
                                 allocateCallback allocateHook, void* allocateCallbackUserData,
                                 deallocateCallback deallocateHook, void* deallocateCallbackUserData,
                                 reallocateCallback, void*) {
  try {
    return new VorpexModelImpl(name, traceHook, traceCallbackUserData, allocateHook, allocateCallbackUserData,
                               deallocateHook, deallocateCallbackUserData);
  } catch (const std::bad_alloc&) {
  } catch (const std::logic_error&) {
  } catch (const CORE::CoreException&) {
    std::fprintf(stderr, "caught C-string exception in CreateVorpexModel2\n");
  } catch (...) {
    std::fprintf(stderr, "caught unknown exception in CreateVorpexModel2\n");
  }
  return nullptr;
}

VorpexModel* CreateVorpexModel(const char* name, traceCallback traceHook, void* traceCallbackUserData,
                               allocateCallback allocateHook, void* allocateCallbackUserData,
                               deallocateCallback deallocateHook, void* deallocateCallbackUserData, reallocateCallback,
                               void*) {
  return CreateVorpexModel2(name, traceHook, traceCallbackUserData, allocateHook, allocateCallbackUserData,
                            deallocateHook, deallocateCallbackUserData, nullptr, nullptr);
}

static const char* const kDomainTexts[] = {"Continuous", "Binary", "Integer", "SemiContinuous", "SemiInteger"};
static const char* const kConstraintSenseTexts[] = {"leq", "geq", "equal"};
static const char* const kObjectiveSenseTexts[] = {"Maximize", "Minimize"};

const char* VorpexVariableDomainTypeToString(VorpexVariable::DomainType t) {
  return (int(t) >= 0 && int(t) <= 4) ? kDomainTexts[int(t)] : "<unknown type>";
}
VorpexVariable::DomainType StringToVorpexVariableDomainType(const char* s) {
  for (int i = 0; s && i < 5; ++i)
    if (std::strcmp(s, kDomainTexts[i]) == 0) return VorpexVariable::DomainType(i);
  return VorpexVariable::Continuous;
}
const char* VorpexLinearConstraintSenseToString(VorpexLinearConstraint::Sense s) {
  return (int(s) >= 0 && int(s) <= 2) ? kConstraintSenseTexts[int(s)] : "<unknown sense>";
}
VorpexLinearConstraint::Sense StringToVorpexLinearConstraintSense(const char* s) {
  for (int i = 0; s && i < 3; ++i)
    if (std::strcmp(s, kConstraintSenseTexts[i]) == 0) return VorpexLinearConstraint::Sense(i);
  return VorpexLinearConstraint::leq;
}
const char* VorpexObjectiveSenseToString(VorpexObjective::Sense s) {
  return (int(s) >= 0 && int(s) <= 1) ? kObjectiveSenseTexts[int(s)] : "<unknown type>";
}
VorpexObjective::Sense StringToVorpexObjectiveSense(const char* s) {
  for (int i = 0; s && i < 2; ++i)
    if (std::strcmp(s, kObjectiveSenseTexts[i]) == 0) return VorpexObjective::Sense(i);
  return VorpexObjective::Minimize;
}
}
