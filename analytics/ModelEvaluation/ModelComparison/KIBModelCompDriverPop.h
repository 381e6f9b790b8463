// Driver of the regression model comparison (MODEL_COMPARISON_REGRESSION,
// ..._WITH_PARTITION_TABLE, ..._WITH_TESTING_TABLE and their _ANY forms).
//
// The training and testing sets: the partition function's split of DATA
// (PARTITION is written), the caller's PARTITION (joined with DATA by ID;
// every ID of DATA once, nothing else), or the caller's two tables. Type 1
// rows train, every other type tests (all rows test when none has type 2).
// Each CONFIG row (MODEL_ID, method, JSON parameters) is one candidate;
// min(candidates, threads) host jobs (ModelingJobRegression, in the job
// context "KIB_MODEL_COMPARISON_FUNCTIONS") train and test the candidates on their
// own copies: "MLR", "CART", "GEOR", "LOGARITHMIC", "EXP", "POLYNOMIAL",
// "SVM" (support vector regression) and "HGBT" (boosted trees, JSON model).
// Per candidate: TRAINING_STAT rows, the testing statistics MSE, RMSE, MAE,
// MAPE (over the nonzero actual values, relative to |actual|) and R2 (NULL
// when the actual values do not vary), PREDICT rows paired with the actual
// values by ID, MODEL rows; a candidate that fails (bad configuration,
// unknown method, a failing trainer) gives one MESSAGE row and the others go
// on. The host's cancel is no candidate's failure: the call ends with it, the
// rows written so far in the output tables. No input table changes: the added
// parameter rows go to a copy.
#pragma once

#include <cstdint>
#include <Synchronization/Mutex.h>
#include <string>

#include <qtk/containers.h>
#include <qtk/smartptr_handle.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
class exception;
}  // namespace qtk

namespace ZFN_KIB {

// A candidate: its CONFIG cells as texts, in the comparison's allocator.
struct KIB_MODEL {
  qtk::string id;
  qtk::string method;
  qtk::string config;
};

class KIBModelCompRegressionDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  enum class Split { Partitioned, WithPartitionTable, WithTestingTable };
  struct Tables {
    const Table* data = nullptr;     // DATA or DATA_TRAINING
    const Table* testing = nullptr;  // DATA_TESTING
    const Table* config = nullptr;
    const Table* parameters = nullptr;
    Table* partition = nullptr;  // written in the Partitioned form, read with the partition table
    Table* model = nullptr;
    Table* predict = nullptr;
    Table* trainingStat = nullptr;
    Table* testingStat = nullptr;
    Table* message = nullptr;
  };

  KIBModelCompRegressionDriverPop(qtk::allocator& allocator, Split split, const Tables& tables)
      : m_allocator(allocator),
        m_split(split),
        m_t(tables),
        m_testingIds(qtk::stl_allocator<qtk::string>(allocator)),
        m_actual(qtk::stl_allocator<double>(allocator)),
        m_candidates(qtk::stl_allocator<KIB_MODEL>(allocator)),
        m_categorical(qtk::stl_allocator<qtk::string>(allocator)),
        m_staged(qtk::stl_allocator<Staged>(allocator)) {}
  void execute();

  // Write operations of the jobs. Each appends one block to the candidate's
  // own rows; a candidate's rows reach the output tables when it and every
  // candidate before it have finished, so the blocks follow the candidate
  // order (and within a candidate the order of its calls) on any number of
  // jobs.
  void writeResults(std::uint32_t candidate, const Table* predictions, const Table* model);
  void writeTrainingStat(std::uint32_t candidate, const Table* statistics);
  void writeTestingStat(std::uint32_t candidate, const Table* predictions);
  void writeErrorMsg(std::uint32_t candidate, const std::string& message);
  void writeError(std::uint32_t candidate, const qtk::exception& e);
  // The candidate has written its last block.
  void candidateDone(std::uint32_t candidate);

private:
  friend class ModelingJobBase;
  friend class ModelingJobRegression;
  using Owned = qtk::smartptr_handle<Table>;
  void checkTables() const;
  void readParms();
  void makeSets();
  void trainAndTest(std::uint32_t candidate, Table* parameters);
  // The predicted values in ascending ID order (as the ID column's type
  // orders it), checked against the testing IDs.
  qtk::vector<double> pairedPredictions(const Table* predictions) const;
  // The rows a candidate has written so far, one table per output table.
  struct Staged {
    Owned model, predict, trainingStat, testingStat, message;
    bool done = false;
  };
  void stageOutputs();
  // Appends the rows of the finished candidates that follow the last
  // flushed one without a gap; the caller holds the lock.
  void flushFinished();

  qtk::allocator& m_allocator;
  Split m_split;
  Tables m_t;
  Owned m_parameters;  // working copy
  Owned m_training, m_testing;
  // The testing set's IDs as texts and their dependent values, in ascending
  // ID order.
  qtk::vector<qtk::string> m_testingIds;
  qtk::vector<double> m_actual;
  qtk::vector<KIB_MODEL> m_candidates;
  std::int32_t m_hasId = 0;
  std::string m_dependent;
  std::uint32_t m_dependentColumn = 0;
  std::uint32_t m_threads = 1;
  qtk::vector<qtk::string> m_categorical;
  qtk::vector<Staged> m_staged;
  std::uint32_t m_nextFlush = 0;
};

// Serialises the appends of every running comparison.
Synchronization::Mutex& modelComparisonMutex();

}  // namespace ZFN_KIB
