/*
 * Splits a model into independent components, plans how many threads each gets, solves each as a
 * submodel on the session's thread pool and combines the outcomes into one result.
 * SolveComponentsInParallel drives the order: compute components, check the constant constraints,
 * plan, solve, merge, then add the objective's constant part. Variable and constraint values
 * return through the submodel-to-model map inside the tasks, while statuses and objectives return
 * in a vector that runs parallel to the task specs. Tasks refer to the specs, the extractor and
 * the model, so these must stay alive and in place until the pool has finished.
 */
#include "vorpex/vorpex_parallel.h"

#include <cfloat>
#include <iomanip>
#include <memory>
#include <sstream>

#include "core_common/CoreException.h"
#include "core_common/CoreRunInfo.h"
#include "core_common/CoreThreadPool.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex/vorpex_messages.h"
#include "vorpex/vorpex_submodel.h"

namespace VORPEX {

namespace {

// Largest finite double, the marker for an objective or bound without a value. Being finite, it
// can be tested with ==, as the task report does for the gap.
constexpr double UNDEFINED_VALUE = 1.7976931348623157e308;

// Both the early return for a model without components and the preset result of a task that has
// not run yet.
VorpexSolverResult unknownResult() {
  VorpexSolverResult r;
  r.solutionStatus = SOLSTAT_UNKNOWN;
  r.objectiveValue = UNDEFINED_VALUE;
  r.objectiveBound = UNDEFINED_VALUE;
  return r;
}

// Plan for one task. The id is the position among the planned components plus one, so ids have
// gaps where an empty or threadless component was skipped.
struct ComponentTaskSpec {
  uint64_t id;
  Component component;
  VorpexSolverParameters param;
};

// One pool job: extracts a component into a submodel, solves it and copies the values back. It
// owns its solver and copies the parameters, but only refers to the component inside the spec, so
// the spec vector must not be changed or destroyed while tasks exist.
class ComponentTask : public CORE::CoreTask {
public:
  CORE_MEMMGR_OPERATORS
  ComponentTask(const ComponentTaskSpec& spec, const VorpexSubModelExtractor& extractor, const VorpexModel& model)
      : m_id(spec.id), m_extractor(extractor), m_model(model), m_component(spec.component), m_param(spec.param) {}
  ~ComponentTask() override { delete m_pSolver; }
  uint64_t getId() const { return m_id; }
  const VorpexSolverResult& getResult() const { return m_result; }
  void setSolver(VorpexSolver* s) { m_pSolver = s; }
  void setResult(const VorpexSolverResult& r) { m_result = r; }

  void operator()() override {
    // The submodel and its map live only for this call, so values have to be copied into the model
    // before it returns.
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"started task " << m_id;
    VorpexModel sub(L"");
    initSubmodel(sub);
    SubModel2ModelMap map;
    m_extractor.extractComponent(m_component, sub, map);
    const VorpexSolverResult result = m_pSolver->solve(sub, m_param);
    m_result = result;
    // Without a solution nothing is copied and the model keeps the values it had.
    if (result.nbSolutions != 0) {
      // Tasks may write to the shared model at the same time and no lock is taken; this relies on
      // components having no variable or constraint in common. Submodel objects that the map does
      // not lead back to a model object are skipped.
      for (auto it = sub.variables(); it.ok(); ++it)
        if (VorpexObject* o = map[*it]) {
          auto& v = static_cast<VorpexVariable&>(*o);
          v.setPrimalValue(it->getPrimalValue());
          v.setRCValue(it->getRCValue());
        }
      for (auto it = sub.constraints(); it.ok(); ++it)
        if (VorpexObject* o = map[*it]) {
          auto& c = static_cast<VorpexLinearConstraint&>(*o);
          c.setDualValue(it->getDualValue());
          c.setSlackValue(it->getSlackValue());
        }
    }
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"finished task " << m_id;
  }

private:
  // The component takes over the model's tolerances, so it is judged by the same limits as the
  // whole. Task 3 of a model "plan" solves "plan_component3".
  void initSubmodel(VorpexModel& sub) const {
    std::wostringstream name;
    name << m_model.getName() << L"_component" << m_id;
    const std::wstring text = name.str();
    sub.setName(CoreString(text.begin(), text.end()));
    sub.setFeasibilityTolerance(m_model.getFeasibilityTolerance());
    sub.setIntegralityTolerance(m_model.getIntegralityTolerance());
    sub.setOptimalityTolerance(m_model.getOptimalityTolerance());
  }

  const uint64_t m_id;
  const VorpexSubModelExtractor& m_extractor;
  const VorpexModel& m_model;
  // Refers to the component in the task's spec; not a copy.
  const Component& m_component;
  VorpexSolverParameters m_param;
  // Owned and deleted with the task. Has to be set before the task is queued, because the run
  // calls it directly.
  VorpexSolver* m_pSolver = nullptr;
  VorpexSolverResult m_result;
};

// The cases rest on the numeric values of the enumerators, so reordering or inserting a status
// there changes the labels here.
const wchar_t* shortStatus(VorpexSolutionStatus s) {
  switch (int(s)) {
    case 0:
    case 1:
    case 2:
      return L"optimal";
    case 3:
    case 4:
    case 6:
    case 8:
    case 10:
    case 12:
      return L"feasible";
    case 5:
    case 7:
    case 9:
    case 11:
    case 13:
      return L"no solution";
    case 14:
      return L"infeasible";
    case 15:
      return L"unbounded";
    default:
      return L"unknown";
  }
}

// Writes the task table, either as a plan (no results, 7 columns) or with results (13 columns).
// Widths and titles are matched by column index, so a new column needs an entry in both lists and
// a new count in writeHeader.
class ReportTasksImpl {
public:
  ReportTasksImpl(const std::vector<ComponentTaskSpec>& specs, const std::vector<VorpexSolverResult>* results,
                  std::wostream& out)
      : m_taskSpecs(specs), m_pResults(results), m_output(out), m_fieldWidths{8,  8,  12, 16, 12, 12, 12,
                                                                              16, 16, 16, 12, 12, 16} {
    // The total has to be known before the first row, since each row shows its share of it.
    for (const ComponentTaskSpec& s : specs) m_nrOfAllVars += s.component.size();
  }
  void operator()() {
    writeHeader();
    // Results belong to specs by position. A spec without a result gets only the first seven
    // cells.
    for (std::size_t i = 0; i < m_taskSpecs.size(); ++i)
      write(m_taskSpecs[i], m_pResults && i < m_pResults->size() ? &(*m_pResults)[i] : nullptr);
    m_output << m_lineFeed;
  }

private:
  template <class T>
  void cell(std::size_t col, const T& v) {
    m_output << std::setw(int(m_fieldWidths[col])) << v << m_tab;
  }
  // The width covers the number only; the percent sign follows it. Fixed notation with two
  // decimals stays set on the stream, so later floating-point cells must choose their own format.
  void percentCell(std::size_t col, double v) {
    m_output << std::fixed << std::setprecision(2) << std::setw(int(m_fieldWidths[col])) << v << L"%" << m_tab;
  }
  void writeHeader() {
    m_output << m_lineFeed << m_lineFeed << (m_pResults ? L"Tasks results:" : L"Tasks:") << m_lineFeed;
    static const wchar_t* const titles[] = {L"id",
                                            L"threads",
                                            L"vars",
                                            L"% of total vars",
                                            L"cont.vars",
                                            L"bin.vars",
                                            L"int.vars",
                                            L"solution status",
                                            L"objective bound",
                                            L"objective",
                                            L"rel.gap",
                                            L"real time",
                                            L"% of time limit"};
    const std::size_t n = m_pResults ? 13 : 7;
    for (std::size_t i = 0; i < n; ++i) cell(i, titles[i]);
  }
  void write(const ComponentTaskSpec& spec, const VorpexSolverResult* result) {
    m_output << m_lineFeed;
    uint64_t cont = 0, bin = 0, integer = 0;
    for (const VorpexVariable* v : spec.component) {
      // A null entry still counts in the component's size, so the three kinds can add up to less
      // than the "vars" column.
      if (!v) continue;
      if (v->getDomainType() == VorpexVariable::Continuous) ++cont;
      if (v->getDomainType() == VorpexVariable::Binary) ++bin;
      if (v->getDomainType() == VorpexVariable::Integer) ++integer;
    }
    cell(0, spec.id);
    cell(1, spec.param.threads);
    cell(2, spec.component.size());
    percentCell(3, m_nrOfAllVars ? double(spec.component.size()) / double(m_nrOfAllVars) * 100.0 : 0.0);
    cell(4, cont);
    cell(5, bin);
    cell(6, integer);
    if (!result) return;
    cell(7, shortStatus(result->solutionStatus));
    // Resets the format left behind by the percent cell; it applies to both objective cells.
    m_output << std::scientific << std::setprecision(4);
    cell(8, result->objectiveBound);
    cell(9, result->objectiveValue);
    const double gap = computeRelativeGap(*result);
    // A dash stands for a gap that is undefined, infinite or NaN. NaN fails both range
    // comparisons, so the negated test catches it.
    if (gap == UNDEFINED_VALUE || !(gap > -UNDEFINED_VALUE && gap < VORPEX_INFINITY))
      cell(10, L"-");
    else
      percentCell(10, gap * 100.0);
    m_output << std::fixed << std::setprecision(3);
    cell(11, result->usedRealTime);
    // A limit of 0 would divide by zero and is shown as 0%. With a limit of 120 s, a solve of 30 s
    // gives 25.00%.
    percentCell(12, spec.param.timeLimit != 0 ? result->usedRealTime / spec.param.timeLimit * 100.0 : 0.0);
  }

  const std::vector<ComponentTaskSpec>& m_taskSpecs;
  const std::vector<VorpexSolverResult>* m_pResults;
  std::wostream& m_output;
  std::vector<uint64_t> m_fieldWidths;
  const wchar_t m_tab = L'\t';
  const wchar_t m_lineFeed = L'\n';
  uint64_t m_nrOfAllVars = 0;
};

CORE::CoreThreadPool& sessionPool() {
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::ThreadPoolSessionSingleton>();
}

// Runs one task per spec and blocks until all have finished. The results come back in the order of
// the specs, whatever order the tasks end in; the report depends on that.
std::vector<VorpexSolverResult> solveInParallelTasks(const VorpexModel& model,
                                                     const std::vector<ComponentTaskSpec>& specs,
                                                     VorpexStopCallback* stop) {
  VorpexSubModelExtractor extractor(model);
  CORE::CoreThreadPool& pool = sessionPool();
  std::vector<std::unique_ptr<ComponentTask>> tasks;
  // Every solver is created before the first task is queued, so a missing
  // back end leaves no task running against this frame.
  for (const ComponentTaskSpec& spec : specs) {
    auto task = std::make_unique<ComponentTask>(spec, extractor, model);
    VorpexSolver* solver = CreateSolverFromProfile();
    task->setSolver(solver);
    // Stays in place until the task's solve has returned, so a task that never gets that far
    // reports an unknown status.
    task->setResult(unknownResult());
    // Leaving here destroys the tasks built so far, and with them their solvers.
    if (!solver) throw CORE::CoreException(L"no solver available");
    solver->setStopCallback(stop);
    tasks.push_back(std::move(task));
  }
  CORE::TaskHandleVector handles;
  // The vector keeps ownership of the tasks, and they use the local extractor, so this function
  // must not return before the wait below is over.
  for (const auto& t : tasks) handles.push_back(pool.add(*t));
  pool.waitUntilTasksFinished(handles);
  std::vector<VorpexSolverResult> results;
  for (const auto& t : tasks) results.push_back(t->getResult());
  return results;
}

}  // namespace

VorpexSolver* CreateSolverFromProfile() { return CreateSolverFromProfile(L"vorpex", L"sSolver", L""); }

void allocateOneThreadPerComponent(const ComponentVector& components, uint64_t n, ComponentVector& newComponents,
                                   ThreadDistribution& threadDistribution) {
  newComponents = components;
  mergeComponents(newComponents, n);
  // Sized after the merge, because merging can change the number of components.
  threadDistribution.assign(newComponents.size(), 1);
}

// Gives each size one thread first, then hands out the rest one at a time to the entry with the
// most variables per thread. Sizes 60, 30, 10 with 6 threads start at 1, 1, 1; the three spare
// threads go to the first, the first again (30 against 30, the lower index wins) and the second,
// giving 3, 2, 1.
ThreadDistribution distributeThreadsByComponentSizes(const std::vector<uint64_t>& sizes, uint64_t n) {
  const std::size_t m = sizes.size();
  ThreadDistribution d(m, 0);
  if (m == 0) return d;
  bool allZero = true;
  for (uint64_t s : sizes) allZero = allZero && s == 0;
  if (allZero) return d;
  // With too few threads the first n entries get one each, by position and not by size, and the
  // others get 0. planComponents passes at least as many threads as sizes, so there no entry is
  // left at 0 for this reason.
  if (n <= m) {
    for (std::size_t i = 0; i < n; ++i) d[i] = 1;
    return d;
  }
  d.assign(m, 1);
  for (uint64_t left = n - m; left > 0; --left) {
    double best = 0.0;
    std::size_t bestIdx = m;
    for (std::size_t i = 0; i < m; ++i) {
      const double ratio = double(sizes[i]) / double(d[i]);
      // The strict comparison settles ties in favour of the lower index and keeps extra threads
      // away from entries of size 0.
      if (ratio > best) {
        best = ratio;
        bestIdx = i;
      }
    }
    if (bestIdx == m) break;
    ++d[bestIdx];
  }
  return d;
}

// Components of at least the average load per thread get threads by size; the smaller ones are
// pooled and share what their sum earns. Sizes 50, 30, 5, 5, 5, 5 with T = 4 give a threshold of
// 25, so 50 and 30 are large and the rest sum to 20. Distributing 4 threads over 50, 30, 20 yields
// 2, 1, 1, and the small ones are merged for one thread.
void planComponents(const ComponentVector& components, uint64_t T, bool oneThreadPerComponent,
                    ComponentVector& newComponents, ThreadDistribution& dist) {
  if (oneThreadPerComponent) return allocateOneThreadPerComponent(components, T, newComponents, dist);
  if (T <= 1) return allocateOneThreadPerComponent(components, 1, newComponents, dist);
  const uint64_t threshold = uint64_t(double(computeSizeSum(components)) / double(T));
  ComponentVector large, small;
  for (const Component& c : components) (c.size() < threshold ? small : large).push_back(c);
  // Nothing large, or enough large components to occupy all threads: no component can usefully get
  // more than one thread, so the plan is one each. Past this point large.size() + 1 is at most T.
  if (large.empty() || large.size() >= T) return allocateOneThreadPerComponent(components, T, newComponents, dist);
  std::vector<uint64_t> sizes;
  for (const Component& c : large) sizes.push_back(c.size());
  if (small.empty()) {
    newComponents = large;
    dist = distributeThreadsByComponentSizes(sizes, T);
    return;
  }
  // The small components enter the distribution as one last entry, whose share is taken off again
  // below.
  sizes.push_back(computeSizeSum(small));
  dist = distributeThreadsByComponentSizes(sizes, T);
  const uint64_t k = dist.back();
  dist.pop_back();
  mergeComponents(small, k);
  // Must follow the merge, which settles how many small components remain. The added entries get
  // one thread each, in the same order in which the components are appended.
  dist.resize(large.size() + small.size(), 1);
  newComponents = large;
  newComponents.insert(newComponents.end(), small.begin(), small.end());
}

// Combines component results as parts of one model: it has a solution only if each part has one.
// An empty list gives an optimal status, one solution and an objective of 0.
VorpexSolverResult mergeResults(const std::vector<VorpexSolverResult>& results, const COREHelpers::Timer& timer) {
  VorpexSolverResult merged;
  merged.objectiveValue = UNDEFINED_VALUE;
  merged.objectiveBound = UNDEFINED_VALUE;
  bool all = true;
  for (const VorpexSolverResult& r : results) all = all && r.nbSolutions != 0;
  merged.nbSolutions = all ? 1 : 0;
  // Ordered by precedence: the first status found in any result becomes the status of the whole.
  // If one component is infeasible and another hit the time limit with a solution, the model is
  // infeasible, but a single unknown outranks both. A status not listed here leaves the result
  // optimal.
  static const VorpexSolutionStatus priority[] = {SOLSTAT_UNKNOWN,
                                                  SOLSTAT_INFEASIBLE,
                                                  SOLSTAT_UNBOUNDED,
                                                  SOLSTAT_FAIL_NOSOLUTION,
                                                  SOLSTAT_ABORT_NOSOLUTION,
                                                  SOLSTAT_MEMORY_LIMIT_NOSOLUTION,
                                                  SOLSTAT_NODE_LIMIT_NOSOLUTION,
                                                  SOLSTAT_TIME_LIMIT_NOSOLUTION,
                                                  SOLSTAT_FAIL_SOLUTION,
                                                  SOLSTAT_ABORT_SOLUTION,
                                                  SOLSTAT_MEMORY_LIMIT_SOLUTION,
                                                  SOLSTAT_NODE_LIMIT_SOLUTION,
                                                  SOLSTAT_SOLUTION_LIMIT,
                                                  SOLSTAT_TIME_LIMIT_SOLUTION,
                                                  SOLSTAT_OPTIMAL_UNSCALED_INFEASIBILITIES,
                                                  SOLSTAT_OPTIMAL_MIP_GAP_TOLERANCE};
  merged.solutionStatus = SOLSTAT_OPTIMAL;
  for (VorpexSolutionStatus s : priority) {
    bool found = false;
    for (const VorpexSolverResult& r : results) found = found || r.solutionStatus == s;
    if (found) {
      merged.solutionStatus = s;
      break;
    }
  }
  // Value and bound are sums over the components. If one component has no solution, both stay
  // undefined, even when the others were solved.
  if (all) {
    merged.objectiveValue = 0.0;
    merged.objectiveBound = 0.0;
    for (const VorpexSolverResult& r : results) {
      merged.objectiveValue += r.objectiveValue;
      merged.objectiveBound += r.objectiveBound;
    }
  }
  // Times of the whole parallel phase, not the sum of the components' own times.
  merged.usedCpuTime = timer.getElapsedCPUTime();
  merged.usedRealTime = timer.getElapsedRealTime();
  return merged;
}

VorpexSolverResult SolveComponentsInParallel(VorpexModel& model, const VorpexSolverParameters& parameters,
                                             VorpexStopCallback* stop) {
  uint64_t T = parameters.threads == 0 ? 1 : parameters.threads;
  CORE::CoreThreadPool& pool = sessionPool();
  uint64_t P = pool.getNrOfThreads();
  if (P == 0) P = 1;
  // The two highest values of T give no warning, but the cap below still applies to them.
  if (T <= UINT64_MAX - 2 && P < T)
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
        << L"less threads available than requested; available: " << P << L" requested: " << T;
  if (P < T) T = P;
  const std::wstring stars(79, L'*');
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"\n\n"
                                         << stars << L"\nSolving model " << model.getName() << L" in components on "
                                         << T << L" parallel threads\n"
                                         << stars << L"\n";
  const ComponentVector components = ComputeComponents(model);
  ReportComponents(components, 10);
  CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreRunInformationManager>().add(
      CORE::ri_nVorpexComponents, CORE::CoreInt(components.size()));
  if (components.empty()) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"no components found";
    return unknownResult();
  }
  // Constraints over fixed values only belong to no component; violated, they
  // make the whole model infeasible.
  if (!ConstantConstraintsHold(model)) {
    VorpexSolverResult infeasible = unknownResult();
    infeasible.solutionStatus = SOLSTAT_INFEASIBLE;
    return infeasible;
  }
  ComponentVector newComponents;
  ThreadDistribution dist;
  planComponents(components, T, parameters.useOneThreadPerComponent, newComponents, dist);

  std::vector<ComponentTaskSpec> specs;
  const std::size_t n = std::min(newComponents.size(), dist.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (newComponents[i].empty() || dist[i] == 0) continue;
    ComponentTaskSpec spec{i + 1, newComponents[i], parameters};
    // Without this, each task's solve could split its component again.
    spec.param.solveComponents = false;
    spec.param.setPerformanceValues = false;
    spec.param.threads = dist[i];
    specs.push_back(std::move(spec));
  }
  {
    std::wostringstream os;
    ReportTasksImpl(specs, nullptr, os)();
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << os.str();
  }
  // Started after planning and stopped before merging, so the reported times cover only
  // extracting, solving and copying back.
  COREHelpers::Timer timer;
  const std::vector<VorpexSolverResult> results = solveInParallelTasks(model, specs, stop);
  timer.stop();
  {
    std::wostringstream os;
    ReportTasksImpl(specs, &results, os)();
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << os.str();
  }
  VorpexSolverResult merged = mergeResults(results, timer);
  if (VorpexObjective* obj = model.getObjective()) {
    if (merged.nbSolutions != 0) {
      // Terms of inactive variables are constants of the whole objective that
      // no component carries.
      double constant = 0.0;
      // Runs on value and bound alike, which leaves their difference as it was: a coefficient of 3
      // on an inactive variable with value 2 adds 6 to both.
      for (const VorpexMonom& m : obj->getMonoms())
        if (!m.pVar->isActive()) constant += m.coefficient * m.pVar->getPrimalValue();
      merged.objectiveValue += constant;
      merged.objectiveBound += constant;
      obj->setValue(merged.objectiveValue);
      obj->setBound(merged.objectiveBound);
    } else {
      // The objective object is set to 0, while the returned result keeps the undefined marker.
      obj->setValue(0.0);
      obj->setBound(0.0);
    }
  }
  const double real = timer.getElapsedRealTime();
  // Shows how busy the threads were: 36 s of CPU time on 4 threads in 10 s of real time gives 0.9.
  // A real time of 0 yields 0 instead of a division by zero.
  const double ratio = (real == 0 || T == 0) ? 0.0 : (timer.getElapsedCPUTime() / double(T)) / real;
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"\n\n"
                                         << stars << L"\nFinished solving model " << model.getName()
                                         << L" in parallel components\n"
                                         << stars << L"\nResult:" << merged << L"\ncpu/real time ratio per thread: "
                                         << ratio << L"\n";
  CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreRunInformationManager>().add(
      CORE::ri_fVorpexCpuToRealTimeRatioPerThread, CORE::CoreDouble(ratio));
  return merged;
}

}  // namespace VORPEX
