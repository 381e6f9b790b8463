// Solver parameters, the solver base class with the solve pipeline, and the
// registry in which the back ends register their solver keys.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core_common/CoreIterator.h"
#include "core_common/CoreMutex.h"
#include "vorpex/vorpex_callback.h"
#include "vorpex/vorpex_types.h"

namespace VORPEX {

struct NumericTolerances {
  double feasibility = 1e-6;
  double integrality = 1e-6;
  double optimality = 1e-6;
};

enum DumpModelFormat : int {
  DUMPFORMAT_LP = 0,
  DUMPFORMAT_XLP = 1,
  DUMPFORMAT_MPS = 2,
  DUMPFORMAT_NL = 3,
  DUMPFORMAT_CLP = 4
};
enum NumericParameter : int { UNDEFINED = -1, OFF = 0, AUTOMATIC = 1, SOFT = 2, STRONG = 3 };

struct VorpexSolverParameters {
  CORE_MEMMGR_OPERATORS
  double timeLimit = 2147483647.0;
  double reserveTime = 0.0;
  bool reduceTimeLimitByPreprocessingTime = true;
  bool useCpuTime = false;
  int64_t solutionLimit = INT64_MAX;
  int64_t nodeLimit = INT64_MAX;
  int64_t memoryLimit = INT64_MAX;
  bool useStartSolution = false;
  CoreString startSolutionFileName;
  VorpexLpAlgorithm lpAlgorithm = LPALG_AUTOMATIC;
  NumericTolerances tolerances;
  bool fuzzFilterModel = false;
  bool fuzzFilterSolution = true;
  bool binaryRoundModel = false;
  int64_t nrOfBinaryDigits = 20;
  bool verbosity = true;
  uint64_t threads = UINT64_MAX - 1;
  bool solveComponents = false;
  bool useOneThreadPerComponent = false;
  bool checkModel = true;
  bool checkSolution = true;
  bool analyseNumerics = false;
  bool dumpModel = false;
  CoreString dumpFilePrefix;
  DumpModelFormat dumpModelFormat = DUMPFORMAT_LP;
  bool dumpSolution = false;
  bool dumpNativeModel = false;
  bool dumpNativeParameters = false;
  bool dumpNativeMIPStart = false;
  bool dumpNativeSolution = false;
  bool dumpObjective = false;
  bool dumpIfFailed = false;
  bool setPerformanceValues = true;
  double timeRatioForPresolve = 0.1;
  bool isScaleDownObjectiveForPresolve = true;
  NumericParameter nNumericFocus = UNDEFINED;
  NumericParameter nNumericScaling = UNDEFINED;

  // Overlays the profile section "vorpex" of the current session.
  void readFromBlackboard();
};

// The record as the parameter report prints it (36 lines, each beginning with
// a line feed). Throws CORE::CoreException for a dump format or LP algorithm
// outside its enumeration, before anything is written.
std::wostream& operator<<(std::wostream& os, const VorpexSolverParameters& p);

// A time budget in seconds: the budget of the solve proper and the reserve
// that absorbs overdrafts.
struct TimeLimit {
  double timeLimit = 0.0;
  double reserveTime = 0.0;
};
// "time limit = <t>; reserve time = <r>".
CoreString toString(const TimeLimit& t);
// Smallest coefficient (signed) among the terms with a variable and a
// non-zero coefficient; 1.7976931348623153e308 when there is none.
double getMinNonZeroCoefficient(const VorpexLinearExpression& expression);
// "[<min>;<max>]", or "[;]" for an expression without terms.
CoreString coefficientRangeToString(const VorpexLinearExpression& expression);

// A back end: the pipeline calls its native operations in order for one solve.
class VorpexSolver {
public:
  CORE_MEMMGR_OPERATORS
  VorpexSolver() = default;
  // A back end's constructor may pass its key name; solvers made by the
  // registry get their key name in any case.
  explicit VorpexSolver(const CoreString& name) : m_name(name), m_nativeVersion(name) {}
  virtual ~VorpexSolver() = default;
  VorpexSolver(const VorpexSolver&) = delete;
  VorpexSolver& operator=(const VorpexSolver&) = delete;

  // The solve pipeline: parameters and thread count, tolerances, filters,
  // start solution, reports, numeric analysis, model check, dumps, the time
  // budget, the optional objective presolve, the native or component-wise
  // solve, then the result report, solution check, dumps and solution filter.
  VorpexSolverResult solve(VorpexModel& model, const VorpexSolverParameters& parameters);

  virtual CoreString getNativeSolverVersion() const = 0;

  const CoreString& getName() const { return m_name; }
  // Progress and stop callbacks, consulted by the back end during its native
  // solve. Not owned; null by default.
  VorpexNodeCallback* getNodeCallback() const { return m_pNodeCallback; }
  void setNodeCallback(VorpexNodeCallback* callback) { m_pNodeCallback = callback; }
  VorpexStopCallback* getStopCallback() const { return m_pStopCallback; }
  void setStopCallback(VorpexStopCallback* callback) { m_pStopCallback = callback; }
  // Objective terms solved first by the objective presolve (a copy is kept).
  void setMonomesToPresolve(const VorpexMonomVector& monomes) { m_monomesToPresolve = monomes; }
  bool hasMonomesToPresolve() const { return !m_monomesToPresolve.empty(); }
  // True when a native operation of the last solve answered false (the solve
  // then ended with SOLSTAT_FAIL_NOSOLUTION or SOLSTAT_FAIL_SOLUTION).
  bool hasNativeFailure() const { return m_nativeFailure; }

protected:
  // Each operation answers false when it failed; the pipeline then ends the
  // solve with a failure status and keeps the model's values.
  virtual bool createNativeModel() = 0;
  virtual bool configureNativeSolver() = 0;
  virtual bool solveNativeModel(VorpexSolverResult& result) = 0;
  virtual bool saveNativeSolution() = 0;
  virtual void destroyNativeModel() = 0;
  // Dumps of the back end's own model, parameters and solution; nothing by
  // default. File names come from createNativeDumpFilePath.
  virtual void dumpNativeModel() const {}
  virtual void dumpNativeParameters() const {}
  virtual void dumpNativeSolution() const {}

  // What a back end's native model takes, in bytes, per column, row and
  // nonzero (of the rows and the objective) of the model's active part and
  // per integer column on top.
  struct NativeModelCosts {
    CoreSizeType column, row, nonzero, integerColumn;
  };
  // Asks for the native model's memory before it is built: throws
  // CORE::CoreMemoryRefusal (a std::bad_alloc), naming the back end and the
  // model's size, when the process cannot take it. Like any exception of a
  // back-end call it leaves solve(); its caller reports the memory limit.
  void askForNativeModelMemory(const NativeModelCosts& costs) const;

  VorpexModel& model() const { return *m_pModel; }
  VorpexModel* getModel() const { return m_pModel; }
  // The working copy of the settings (time budget and threads as adapted by
  // the pipeline).
  const VorpexSolverParameters& parameters() const { return m_parameters; }
  const VorpexSolverParameters& getParameters() const { return m_parameters; }
  // Seconds left of the time budget (time limit plus reserve) of this solve,
  // counted from the last change of the budget.
  double remainingTime() const;
  TimeLimit getTimeLimit() const { return {m_parameters.timeLimit, m_parameters.reserveTime}; }

  // Progress and stop, for back ends: reportNode forwards to the node
  // callback when one is set; isStopRequested is true when a stop callback is
  // set and its checkForStop() answers true.
  void reportNode(const VorpexNodeInfo& info) const {
    if (m_pNodeCallback) (*m_pNodeCallback)(info);
  }
  bool isStopRequested() const { return m_pStopCallback && m_pStopCallback->checkForStop(); }

  const CoreString& getNativeVersion() const { return m_nativeVersion; }
  // Stores the native solver's version text and records it in the run
  // information ("sVorpexSolver").
  void setNativeVersion(const CoreString& version);
  // <dump dir>/<model name>_vorpex_<solver name>_<fileName><time stamp><extension>
  CoreString createNativeDumpFilePath(const CoreString& fileName, const CoreString& extension) const;

private:
  // Pipeline steps.
  void preprocess();
  void preprocessModel();
  void adaptNrOfThreads();
  VorpexSolverResult solveModel();
  VorpexSolverResult solveEmptyModel();
  VorpexSolverResult solveModelByNativeSolver();
  void postprocess(VorpexSolverResult& result);
  void saveObjectiveResult(const VorpexSolverResult& result);
  VorpexSolverResult presolveObjective();
  TimeLimit computeTimeLimitForPresolving() const;
  // Time budget.
  bool isTimeLeft() const { return m_parameters.timeLimit > 0 || m_parameters.reserveTime > 0; }
  void reduceTimeLimitBy(double seconds);
  // Time from now on counts against the budget; time before is not charged.
  void restartBudgetClock();
  void setTimeLimitToZero() { setTimeLimit(TimeLimit{}); }
  void setTimeLimit(const TimeLimit& t);
  // Reports and dumps.
  void reportParameters() const;
  void reportModelStatistics() const;
  void report(const VorpexSolverResult& result) const;
  CoreString createDumpFilePath(const CoreString& fileName, const CoreString& extension) const;
  void dumpModel() const;
  void dumpModelLp() const;
  void dumpModelExtendedLp() const;
  void dumpModelCompactLp() const;
  void dumpModelNL() const;
  void dumpModelMps() const;
  void dumpSolution() const;
  void dumpObjective() const;

  CoreString m_name;
  VorpexModel* m_pModel = nullptr;
  VorpexSolverParameters m_parameters;
  VorpexNodeCallback* m_pNodeCallback = nullptr;
  VorpexStopCallback* m_pStopCallback = nullptr;
  CoreString m_nativeVersion;
  VorpexMonomVector m_monomesToPresolve;
  double m_budgetStamp = 0.0;  // clock reading of the last budget change
  bool m_modelCheckFailed = false;
  bool m_nativeFailure = false;
};

// Answers a model without active variables: optimal when every active
// constraint holds for the constant left-hand side, else infeasible.
VorpexSolverResult SolveConstantModel(VorpexModel& model);
// Whether every active constraint without a term of an active variable holds
// for the fixed values (violations are reported as info messages).
bool ConstantConstraintsHold(const VorpexModel& model);

// A back end's factory: one static object per back end, alive for the whole
// life of the library. Its constructor registers it in the registry; its
// destructor does not remove it (the registry does not own its keys). The name
// lives on the general heap: keys exist before any engine session.
class VorpexSolverKey {
public:
  // A new solver of this back end; the caller owns and deletes it.
  virtual VorpexSolver* createSolver() const = 0;
  virtual ~VorpexSolverKey() = default;
  VorpexSolverKey(const VorpexSolverKey&) = delete;
  VorpexSolverKey& operator=(const VorpexSolverKey&) = delete;
  const wchar_t* getName() const { return m_name.c_str(); }

protected:
  // Stores the name, then registers the key (std::logic_error
  // "Solver key already exists" for a name already registered).
  explicit VorpexSolverKey(const wchar_t* name);

private:
  std::wstring m_name;
};

// The key of solver class T: createSolver() builds a T named after the key
// (T's memory comes from the engine memory manager and goes back to it when
// T's constructor throws).
template <class T>
class VorpexSolverKeyTmpl : public VorpexSolverKey {
public:
  explicit VorpexSolverKeyTmpl(const wchar_t* name) : VorpexSolverKey(name) {}
  VorpexSolver* createSolver() const override { return new T(CoreString(getName())); }
};

// The back ends of the process by name, in registration order. The back ends
// add their keys while the library loads, on one thread; from then on the
// registry is only read, so only add() takes the lock. The solve layer and the
// runtime name no back end.
class VorpexRegistry {
public:
  using KeyList = std::list<VorpexSolverKey*>;

  // Walks the keys in registration order and yields each key as a reference.
  class SolverKeyIterator {
  public:
    explicit SolverKeyIterator(const KeyList& keys) : m_iter(keys) {}
    VorpexSolverKey& operator*() { return **m_iter; }
    VorpexSolverKey* operator->() { return *m_iter; }
    void operator++() { ++m_iter; }
    bool ok() const { return m_iter.ok(); }
    void reset() { m_iter.reset(); }

  private:
    CORE::STL2CoreIteratorAdaptor<KeyList> m_iter;
  };

  // The one registry of the process, made on first use (by the first key
  // while the library loads) and destroyed with the library. It outlives
  // the runtime's start and end (GlobalInit, GlobalClear), which may run
  // more than once in one process.
  static VorpexRegistry& getInstance();
  virtual ~VorpexRegistry() = default;
  VorpexRegistry(const VorpexRegistry&) = delete;
  VorpexRegistry& operator=(const VorpexRegistry&) = delete;

  // Adds a key under its name; a name already present throws
  // std::logic_error("Solver key already exists") and changes nothing.
  void add(VorpexSolverKey& key);
  // The key of exactly this name (case-sensitive), or null. No lock.
  VorpexSolverKey* findSolverKey(const wchar_t* name) const;
  std::size_t getNbOfSolverKeys() const { return m_solverKeys.size(); }
  operator SolverKeyIterator() const { return SolverKeyIterator(m_solverKeys); }
  void setDefaultSolverKey(VorpexSolverKey* key) { m_pDefaultKey = key; }
  VorpexSolverKey* getDefaultSolverKey() const { return m_pDefaultKey; }

private:
  VorpexRegistry() : m_mutex(L"VorpexRegistry") {}

  CORE::CoreMutex m_mutex;
  KeyList m_solverKeys;
  std::map<std::wstring, VorpexSolverKey*> m_name2Key;
  VorpexSolverKey* m_pDefaultKey = nullptr;
};

// A new back end of that name (the default one for the empty name), or null.
VorpexSolver* CreateSolverFromRegistry(const std::wstring& name);
// The registry's default back end ("scip"), or null; no message.
VorpexSolver* CreateDefaultSolverFromRegistry();
// The back end named by a profile key (lower-cased; "file..." and "dl..."
// names normalised), falling back to the default one with an error message
// when no back end has that name; null (with a message) without a default.
VorpexSolver* CreateSolverFromProfile(const CoreString& section, const CoreString& parameter,
                                      const CoreString& defaultValue);

// Maps an engine status to whether a solution is at hand.
bool HasSolution(VorpexSolutionStatus status);

}  // namespace VORPEX
