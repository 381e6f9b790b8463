// The algorithm-independent parameter search: candidates x resamples run as
// host jobs, the choice of the best candidate and its output.
//
// A configuration Cfg supplies:
//   LoadArgs, TrainArgs, EvaluateArgs, Model (anything movable)
//   static constexpr int LoadOption = 0 or 1;
//   LoadOption 0:
//     static Model train(const LoadArgs&, const std::size_t* trnBegin, const std::size_t* trnEnd,
//                        const KoltCommonObjects::InternalTable* params, const TrainArgs&, std::size_t threads);
//     static double evaluate(const Model&, const LoadArgs&, const std::size_t* evaBegin,
//                            const std::size_t* evaEnd, const EvaluateArgs&, std::size_t threads);
//   LoadOption 1 (TrainData, PredictData, CompareData):
//     static std::unique_ptr<TrainData> loadTrainData(const DataTableViewBase&, const LoadArgs*);
//     static std::unique_ptr<PredictData> loadPredictData(const DataTableViewBase&, const LoadArgs*);
//     static std::unique_ptr<CompareData> loadCompareData(const DataTableViewBase&, const LoadArgs*);
//     static Model train(const TrainData&, const KoltCommonObjects::InternalTable* params, const TrainArgs&,
//                        std::size_t threads);
//     static double evaluate(const Model&, const PredictData&, const CompareData&, const EvaluateArgs&,
//                            std::size_t threads);
//     or, for a configuration that keeps more of a fold than its value, the
//     same with the task (candidate, fold, result slot) as a last argument.
#pragma once

#include <atomic>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <Basis/Timer.h>
#include <Execution/Context.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/Parallel.h>
#include <qtk/random.h>

#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"
#include "Utilities/CrossValidation/CVCore.h"

namespace ZFN_KIB {
namespace CV {

// The search's lists live in the allocator the search is made with (the
// driver's node): candidates and their writers, fold slots, results, task
// lists, resamples and jobs.
using FoldSlots = qtk::vector<std::pair<double, bool>>;

struct SearchResult {
  WriterList writers;
  FoldSlots folds;
  bool valid = false;
  double mean = 0;
  double variance = 0;
};

using SearchResults = qtk::vector<SearchResult>;
using CandidateList = qtk::vector<WriterList>;

// A task: candidate index, fold index, result slot.
struct JobInf {
  std::size_t candidate;
  std::size_t fold;
  std::size_t slot;
};
using TaskList = qtk::vector<JobInf>;

// What a search's lists take, about: per candidate its writer list with up
// to `writers` writers, its fold slot list and its result record, and per
// candidate and slot a slot and a task; beside them over `rows` rows the
// strata, the folds and the fold rows (five row lists at most at once). Each
// block counts an allocation header of 16 bytes. The candidates are a count
// beyond 64 bits too (a grid range's points).
inline long double searchListBytes(std::uint64_t rows, long double candidates, std::uint64_t slots,
                                   std::size_t writers) {
  constexpr long double header = 16;
  const long double perWriter = sizeof(void*) + sizeof(ParameterWriter<std::string>) + 2 * header;
  const long double perCandidate = sizeof(WriterList) + header + static_cast<long double>(writers) * perWriter +
                                   sizeof(FoldSlots) + header + sizeof(SearchResult);
  const long double perSlot = sizeof(std::pair<double, bool>) + sizeof(JobInf);
  return 5.0L * sizeof(std::size_t) * static_cast<long double>(rows) +
         candidates * (perCandidate + perSlot * static_cast<long double>(slots));
}

// A count of candidates as a text: its digits, or beyond 64 bits its
// magnitude (1e+600).
std::string candidateCountText(long double candidates);

// Jobs and inner threads for n tasks over T threads: (jobs, inner).
std::pair<std::size_t, std::size_t> splitThreads(std::size_t tasks, std::size_t threads);

// Builds "NAME=value;..." from the writers whose type meets mask 3.
std::string buildMsg(const WriterList& writers);

// Mean, variance and validity of every result (an unevaluated or NaN slot,
// or a NaN mean, makes its candidate invalid; infinite values count as they
// are); returns the optimal index (results.size() when none is valid).
std::size_t chooseOptimal(SearchResults& results, const std::function<bool(const double&, const double&)>& better);

// Statistics output.
std::string genStatisticsJson(const SearchResults& results, EvaluationMetric metric, std::size_t repeats);
void writeStatisticsJson(const SearchResults& results, EvaluationMetric metric, std::size_t repeats,
                         KoltCommonObjects::InternalTableBase* table, std::size_t pieceLength = 1000);
void writeOptimalParameterResult(const SearchResult& optimal, EvaluationMetric metric, std::size_t repeats,
                                 KoltCommonObjects::InternalTableBase* table);

// Load-option-0 containers: the K folds twice in a row, so that every
// training and evaluation range is contiguous.
class KFoldRows {
public:
  explicit KFoldRows(qtk::allocator& a = qtk::allocator::adaptor_allocator()) : m_rows(a), m_offsets(a) {}
  void rebuild(const Strata& folds);
  std::pair<const std::size_t*, const std::size_t*> getTrnRange(std::size_t f) const {
    return {m_rows.data() + m_offsets[f + 1], m_rows.data() + m_offsets[f + m_k]};
  }
  std::pair<const std::size_t*, const std::size_t*> getEvaRange(std::size_t f) const {
    return {m_rows.data() + m_offsets[f], m_rows.data() + m_offsets[f + 1]};
  }
  const RowList& rows() const { return m_rows; }
  const RowList& offsets() const { return m_offsets; }

private:
  std::size_t m_k = 0;
  RowList m_rows;
  RowList m_offsets;
};

// The seed of a search's container: SEED (or the time when 0) seeds a first
// generator whose first draw, mod 2^31 - 1, seeds the container's generator.
std::uint32_t containerSeed(std::int32_t seed);

template <class Cfg>
class ParameterSearchCommon {
public:
  using Result = SearchResult;
  using Comparer = std::function<bool(const double&, const double&)>;

  // Candidates, results, task lists, resamples and jobs are made in `a`.
  explicit ParameterSearchCommon(qtk::allocator& a) : m_results(a), m_timeout(a), m_alloc(&a) {
    m_progress.setMaxLength(256);
  }
  virtual ~ParameterSearchCommon() = default;

  qtk::allocator& allocator() const { return *m_alloc; }

  void setEvaluateResultCmp(const Comparer& cmp) {
    m_cmp = cmp;
    if (!m_cmp) throwInternalError("evaluation result comparer is invalid");
  }

  CandidateList genPrmCmbs(const ParameterGroup* group, const ParameterSelector* selector, std::size_t count) const {
    CandidateList out(*m_alloc);
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      out.emplace_back(*m_alloc);
      group->gen(i, *selector, out.back(), *m_alloc);
    }
    return out;
  }

  void appendResults(CandidateList&& writers, qtk::vector<FoldSlots>&& folds) {
    const std::size_t n = std::min(writers.size(), folds.size());
    for (std::size_t i = 0; i < n; ++i) {
      Result r{WriterList(*m_alloc), FoldSlots(*m_alloc)};
      r.writers = std::move(writers[i]);
      r.folds = std::move(folds[i]);
      m_results.push_back(std::move(r));
    }
  }

  void choose() {
    m_optimal = chooseOptimal(m_results, m_cmp);
    m_hasOptimal = m_optimal < m_results.size();
  }

  bool hasOptimal() const { return m_hasOptimal; }
  std::size_t optimalIndex() const { return m_optimal; }
  const SearchResults& results() const { return m_results; }

  void saveOptimalParameter(KoltCommonObjects::InternalTableBase* table, CandidateType mask) const {
    if (!(m_optimal < m_results.size())) throwInternalError("no optimal parameter");
    for (const auto& w : m_results[m_optimal].writers)
      if (w->type() & mask) w->write(table);
  }

  // The mean of the chosen candidate.
  const double& optimalEvaluateResult() const {
    if (!(m_optimal < m_results.size())) throwInternalError("no optimal evaluate result");
    return m_results[m_optimal].mean;
  }
  const Result& optimalResult() const {
    if (!(m_optimal < m_results.size())) throwInternalError("no optimal evaluate result");
    return m_results[m_optimal];
  }

  // Before the runs: the time limit in seconds (0 = none), the progress
  // indicator (or null) and the number of tasks reported as total.
  void startGuards(std::int64_t timeoutSeconds, tulm::ZFNProgressIndicator* indicator, std::uint64_t total) {
    m_timeout.setTimeout(timeoutSeconds > 0 ? static_cast<std::uint64_t>(timeoutSeconds) : 0);
    m_progress.setIndicator(indicator);
    m_progress.reset(total, Basis::Timer::s_fMicroTimer ? Basis::Timer::s_fMicroTimer() : rte::timer::us());
    m_timeout.startTiming();
  }
  // After the runs: true when the search stopped on its time limit.
  bool finishGuards() {
    m_timeout.stopTiming();
    return m_timeout.isTimeout();
  }

  TimeoutGuard& timeoutGuard() { return m_timeout; }
  ProgressGuard& progressGuard() { return m_progress; }

protected:
  using SlotLists = qtk::vector<FoldSlots>;
  using TaskBody = std::function<double(const JobInf&, const KoltCommonObjects::InternalTable*, std::size_t)>;

  // Per candidate `slots` unevaluated fold slots.
  SlotLists makeSlots(std::size_t candidates, std::size_t slots) const {
    return SlotLists(candidates, FoldSlots(slots, {0.0, false}, *m_alloc), *m_alloc);
  }
  TaskList makeTasks() const { return TaskList(*m_alloc); }

  // Asks the search's allocator for its lists before they grow
  // (searchListBytes) for `candidates` of `group` with `slots` fold slots
  // each over `rows` rows. A grid takes every combination of the group, which
  // are counted beyond 64 bits too (its count() stops at 2^64 - 1).
  void requireLists(std::uint64_t rows, std::uint64_t candidates, std::uint64_t slots,
                    const ParameterGroup* group) const {
    const long double n =
        group && candidates == group->count() ? group->points() : static_cast<long double>(candidates);
    kibRequireMemory(
        *m_alloc, searchListBytes(rows, n, slots, group ? group->depth() : 1),
        "parameter search of " + candidateCountText(n) + " candidates over " + std::to_string(rows) + " rows");
  }

  // Runs the tasks over `threads` threads as host jobs; `runTask(task,
  // innerThreads)` trains and evaluates one task and returns its value.
  void runTasks(const TaskList& tasks, SlotLists& slots, const CandidateList& cands, std::size_t threads,
                const TaskBody& runTask) {
    if (tasks.empty() || threads == 0) return;
    const auto [jobs, inner] = splitThreads(tasks.size(), threads);
    KoltUtils::Parallel::SimpleBlockPartitioner<std::size_t> dispenser(0, tasks.size(), 1);
    Execution::Context* ctx = Execution::Context::self();
    norq::Transaction* trans = ctx ? ctx->getTransaction() : nullptr;
    KoltUtils::Parallel::Context pc(3);
    for (std::size_t j = 0; j < jobs; ++j) {
      auto* job = new (*m_alloc)
          CrossValidationJob(tasks, slots, cands, dispenser, m_timeout, m_progress, trans, inner, runTask);
      KOLT_PARALLEL_PUSH(pc, job);
      job->release();
    }
    pc.runThrows(4);
  }

  // A job of the search, made in the search's allocator; its last release
  // returns the memory there.
  class CrossValidationJob : public KoltUtils::Parallel::JobBase, public KibPlaced {
  public:
    CrossValidationJob(const TaskList& tasks, SlotLists& slots, const CandidateList& cands,
                       KoltUtils::Parallel::SimpleBlockPartitioner<std::size_t>& dispenser, const TimeoutGuard& timeout,
                       const ProgressGuard& progress, norq::Transaction* trans, std::size_t inner,
                       const TaskBody& runTask)
        : m_tasks(tasks),
          m_slots(slots),
          m_cands(cands),
          m_dispenser(dispenser),
          m_timeout(timeout),
          m_progress(progress),
          m_trans(trans),
          m_inner(inner),
          m_runTask(runTask),
          m_params(createParameterTable()) {}
    ~CrossValidationJob() override { m_params->release(); }
    int run() override {
      std::size_t b = 0, e = 0;
      while (m_dispenser.getNextBlock(b, e)) {
        for (std::size_t t = b; t < e; ++t) {
          if (m_trans != nullptr && m_trans->get_cancel_flag()) throwCancel();
          if (m_timeout.isTimeout()) return finished;
          const JobInf& task = m_tasks[t];
          m_params->resize(0);
          for (const auto& w : m_cands[task.candidate])
            if (w->type() & 7) w->write(m_params);
          const double v = m_runTask(task, m_params, m_inner);
          m_slots[task.candidate][task.slot] = {v, true};
          m_progress.record(buildMsg(m_cands[task.candidate]));
        }
      }
      return finished;
    }
    bool isTransactional() const override { return true; }
    void getDetails(std::ostream& os) const override { os << "ZFN_KIB::CV::ParameterSearchCommon::CrossValidationJob"; }
    void getMethod(std::ostream& os) const override { os << "ZFN_KIB::CV::ParameterSearchCommon::CrossValidationJob"; }

  private:
    const TaskList& m_tasks;
    SlotLists& m_slots;
    const CandidateList& m_cands;
    KoltUtils::Parallel::SimpleBlockPartitioner<std::size_t>& m_dispenser;
    const TimeoutGuard& m_timeout;
    const ProgressGuard& m_progress;
    norq::Transaction* m_trans;
    std::size_t m_inner;
    const TaskBody& m_runTask;
    KoltCommonObjects::InternalTable* m_params;
  };

  Comparer m_cmp = std::less<double>();
  SearchResults m_results;
  std::size_t m_optimal = static_cast<std::size_t>(-1);
  bool m_hasOptimal = false;
  ProgressGuard m_progress;
  TimeoutGuard m_timeout;
  qtk::allocator* m_alloc;
};

template <class Cfg>
class ParameterMultipleSearch : public ParameterSearchCommon<Cfg> {
public:
  using Base = ParameterSearchCommon<Cfg>;
  using LoadArgs = typename Cfg::LoadArgs;
  using TrainArgs = typename Cfg::TrainArgs;
  using EvaluateArgs = typename Cfg::EvaluateArgs;

  explicit ParameterMultipleSearch(qtk::allocator& a) : Base(a) {}

  // Load option 0, k-fold.
  void kFoldSearch(const DataTableViewBase& data, std::uint64_t stratCol, std::size_t K, std::size_t R,
                   const LoadArgs* load, const TrainArgs* train, const EvaluateArgs* eval, const ParameterGroup* group,
                   const ParameterSelector* selector, std::size_t count, std::int32_t seed,
                   std::size_t threads) requires(Cfg::LoadOption == 0) {
    qtk::allocator& a = this->allocator();
    this->requireLists(data.size(), count, K * R, group);
    const LoadArgs loadCopy = *load;
    qtk::rng_mt gen(static_cast<long long>(containerSeed(seed)));
    Strata strata = Resample::stratify(data, stratCol, a);
    CandidateList cands = this->genPrmCmbs(group, selector, count);
    auto slots = this->makeSlots(cands.size(), K * R);
    KFoldRows rows(a);
    for (std::size_t r = 0; r < R; ++r) {
      const auto folds = Resample::kFold(strata, K, drawSeed(gen), a);
      for (const auto& f : folds)
        if (f.empty()) throwInternalError("not enough data for resampling");
      rows.rebuild(folds);
      TaskList tasks = this->makeTasks();
      tasks.reserve(cands.size() * K);
      for (std::size_t i = 0; i < cands.size(); ++i)
        for (std::size_t f = 0; f < K; ++f) tasks.push_back({i, f, r * K + f});
      this->runTasks(tasks, slots, cands, threads,
                     [&](const JobInf& t, const KoltCommonObjects::InternalTable* params, std::size_t inner) {
                       const auto trn = rows.getTrnRange(t.fold);
                       const auto eva = rows.getEvaRange(t.fold);
                       auto model = Cfg::train(loadCopy, trn.first, trn.second, params, *train, inner);
                       return Cfg::evaluate(model, loadCopy, eva.first, eva.second, *eval, inner);
                     });
    }
    this->appendResults(std::move(cands), std::move(slots));
  }

  // Load option 0, bootstrap.
  void bootstrapSearch(const DataTableViewBase& data, std::uint64_t stratCol, std::size_t R, const LoadArgs* load,
                       const TrainArgs* train, const EvaluateArgs* eval, const ParameterGroup* group,
                       const ParameterSelector* selector, std::size_t count, std::int32_t seed,
                       std::size_t threads) requires(Cfg::LoadOption == 0) {
    qtk::allocator& a = this->allocator();
    this->requireLists(data.size(), count, R, group);
    const LoadArgs loadCopy = *load;
    qtk::rng_mt gen(static_cast<long long>(containerSeed(seed)));
    Strata strata = Resample::stratify(data, stratCol, a);
    CandidateList cands = this->genPrmCmbs(group, selector, count);
    auto slots = this->makeSlots(cands.size(), R);
    for (std::size_t r = 0; r < R; ++r) {
      const auto sample = Resample::bootstrap(strata, drawSeed(gen), a);
      if (sample.first.empty() || sample.second.empty()) throwInternalError("not enough data for resampling");
      TaskList tasks = this->makeTasks();
      tasks.reserve(cands.size());
      for (std::size_t i = 0; i < cands.size(); ++i) tasks.push_back({i, 0, r});
      this->runTasks(tasks, slots, cands, threads,
                     [&](const JobInf&, const KoltCommonObjects::InternalTable* params, std::size_t inner) {
                       const auto& trn = sample.first;
                       const auto& eva = sample.second;
                       auto model = Cfg::train(loadCopy, trn.data(), trn.data() + trn.size(), params, *train, inner);
                       return Cfg::evaluate(model, loadCopy, eva.data(), eva.data() + eva.size(), *eval, inner);
                     });
    }
    this->appendResults(std::move(cands), std::move(slots));
  }

  // Load option 1, k-fold: each fold's data are loaded once for all candidates.
  void kFoldSearch(const DataTableViewBase& data, std::uint64_t stratCol, std::size_t targetBegin,
                   std::size_t targetEnd, std::size_t K, std::size_t R, const LoadArgs* load, const TrainArgs* train,
                   const EvaluateArgs* eval, const ParameterGroup* group, const ParameterSelector* selector,
                   std::size_t count, std::int32_t seed, std::size_t threads) requires(Cfg::LoadOption == 1) {
    qtk::allocator& a = this->allocator();
    this->requireLists(data.size(), count, K * R, group);
    qtk::rng_mt gen(static_cast<long long>(containerSeed(seed)));
    Strata strata = Resample::stratify(data, stratCol, a);
    CandidateList cands = this->genPrmCmbs(group, selector, count);
    auto slots = this->makeSlots(cands.size(), K * R);
    for (std::size_t r = 0; r < R; ++r) {
      const auto folds = Resample::kFold(strata, K, drawSeed(gen), a);
      for (const auto& f : folds)
        if (f.empty()) throwInternalError("not enough data for resampling");
      for (std::size_t k = 0; k < K; ++k) {
        RowList trn(a);
        trn.reserve(data.size() - folds[k].size());
        for (std::size_t o = 0; o < K; ++o)
          if (o != k) trn.insert(trn.end(), folds[o].begin(), folds[o].end());
        runLoaded(data, targetBegin, targetEnd, trn, folds[k], load, train, eval, cands, slots, r * K + k, threads);
      }
    }
    this->appendResults(std::move(cands), std::move(slots));
  }

  // Load option 1, bootstrap.
  void bootstrapSearch(const DataTableViewBase& data, std::uint64_t stratCol, std::size_t targetBegin,
                       std::size_t targetEnd, std::size_t R, const LoadArgs* load, const TrainArgs* train,
                       const EvaluateArgs* eval, const ParameterGroup* group, const ParameterSelector* selector,
                       std::size_t count, std::int32_t seed, std::size_t threads) requires(Cfg::LoadOption == 1) {
    qtk::allocator& a = this->allocator();
    this->requireLists(data.size(), count, R, group);
    qtk::rng_mt gen(static_cast<long long>(containerSeed(seed)));
    Strata strata = Resample::stratify(data, stratCol, a);
    CandidateList cands = this->genPrmCmbs(group, selector, count);
    auto slots = this->makeSlots(cands.size(), R);
    for (std::size_t r = 0; r < R; ++r) {
      const auto sample = Resample::bootstrap(strata, drawSeed(gen), a);
      if (sample.first.empty() || sample.second.empty()) throwInternalError("not enough data for resampling");
      runLoaded(data, targetBegin, targetEnd, sample.first, sample.second, load, train, eval, cands, slots, r, threads);
    }
    this->appendResults(std::move(cands), std::move(slots));
  }

private:
  using SlotLists = typename Base::SlotLists;

  static std::int32_t drawSeed(qtk::rng_mt& gen) { return static_cast<std::int32_t>(gen.uRand0() % 2147483647u); }

  void runLoaded(const DataTableViewBase& data, std::size_t targetBegin, std::size_t targetEnd, const RowList& trnRows,
                 const RowList& evaRows, const LoadArgs* load, const TrainArgs* train, const EvaluateArgs* eval,
                 const CandidateList& cands, SlotLists& slots, std::size_t slot,
                 std::size_t threads) requires(Cfg::LoadOption == 1) {
    qtk::allocator& a = this->allocator();
    Utility::DataTableRowMappingView trnView(&data, qtk::vector<std::uint64_t>(trnRows.begin(), trnRows.end(), a));
    Utility::DataTableRowMappingView evaView(&data, qtk::vector<std::uint64_t>(evaRows.begin(), evaRows.end(), a));
    Utility::DataTableColFilterView predView(&evaView, targetBegin, targetEnd, 1);
    Utility::DataTableColFilterView cmpView(&evaView, targetBegin, targetEnd, 0);
    auto trnData = Cfg::loadTrainData(trnView, load);
    auto predData = Cfg::loadPredictData(predView, load);
    auto cmpData = Cfg::loadCompareData(cmpView, load);
    TaskList tasks = this->makeTasks();
    tasks.reserve(cands.size());
    for (std::size_t i = 0; i < cands.size(); ++i) tasks.push_back({i, 0, slot});
    this->runTasks(tasks, slots, cands, threads,
                   [&](const JobInf& task, const KoltCommonObjects::InternalTable* params, std::size_t inner) {
                     auto model = Cfg::train(*trnData, params, *train, inner);
                     if constexpr (requires { Cfg::evaluate(model, *predData, *cmpData, *eval, inner, task); })
                       return Cfg::evaluate(model, *predData, *cmpData, *eval, inner, task);
                     else
                       return Cfg::evaluate(model, *predData, *cmpData, *eval, inner);
                   });
  }
};

}  // namespace CV
}  // namespace ZFN_KIB
