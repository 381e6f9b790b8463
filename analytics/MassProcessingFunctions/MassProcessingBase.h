// Per-group ("MASSIVE_") execution: MassProcessingBase splits every input
// table by its first (group) column, runs the single-group algorithm of a
// derived driver once per group in host jobs, and appends each group's
// results, with the group id in front, to the caller's result tables; a group
// that fails becomes one row of the error table "SSIS" (group id, time stamp,
// error number, message) and contributes no result rows. Each group's
// results are merged under mass_mutex as soon as the groups before it are
// merged, and its input parts are cleared once it has run; the caller's
// input tables are only read.
//
// A derived driver lists its tables and runs one group:
//
//   class MassiveFooDriverPop : public MassProcessingBase {
//   public:
//       MassiveFooDriverPop(qtk::allocator& a, InternalTable* err, InternalTable* data,
//                           InternalTable* params, InternalTable* result)
//           : MassProcessingBase(a, err), m_data(data), m_params(params), m_result(result) {}
//       bool getInputTables(qtk::vector<InternalTable*>& in) override
//       { in.push_back(m_data); in.push_back(m_params); return true; }
//       bool getOutputTables(qtk::vector<InternalTable*>& out) override
//       { out.push_back(m_result); return true; }
//       bool wrapExecute(qtk::vector<InternalTable*>& in, qtk::vector<InternalTable*>& out) override
//       {
//           if (in.size() != 2 || out.size() != 1) return false;
//           FooDriverPop driver(in[0], in[1], out[0]);   // the plain entry's driver
//           driver.execute();
//           return true;
//       }
//   };
//
// Groups are ordered by the bytes of their id texts in every table (an
// integer group 10 comes before 9), and results and error rows are appended
// in that order. The parameter table's rows whose group is
// "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID" are shared by every group without
// parameter rows of its own. "GROUP_THREAD_NUMBER" (a positive integer)
// fixes the number of jobs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Synchronization/Mutex.h>
#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

extern const char* const MASSIVE_PROCESSING_SPECIAL_GROUP_ID;
// Serialises the writes into result and error tables of all per-group calls.
extern Synchronization::Mutex mass_mutex;

// One input table cut into per-group parts (without the group column).
class MassProcessingTabContainer {
public:
  MassProcessingTabContainer(qtk::allocator& allocator, KoltCommonObjects::InternalTable* table);
  ~MassProcessingTabContainer();
  MassProcessingTabContainer(const MassProcessingTabContainer&) = delete;
  MassProcessingTabContainer& operator=(const MassProcessingTabContainer&) = delete;

  // Finds the groups (ordered by id text) and splits the table, the parts
  // built in up to `threads` jobs; false when the table has no rows. Raises
  // when a part cannot be made.
  bool splitTable(std::uint32_t threads = 1);
  std::size_t getNumGroups() const { return m_groupIds.size(); }
  bool isEnd() const { return m_cursor >= m_groupIds.size(); }
  const std::string& getGroupId() const { return m_groupIds[m_cursor]; }
  // Hands the current part to the caller (who owns it) and advances.
  KoltCommonObjects::InternalTable* getTable();
  void nextIndex() { ++m_cursor; }
  const std::vector<std::string>& groupIds() const { return m_groupIds; }

private:
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_table;
  std::vector<std::string> m_groupIds;
  std::vector<KoltCommonObjects::InternalTable*> m_groupTables;
  std::size_t m_cursor = 0;
};

class MassProcessingBase {
public:
  MassProcessingBase(qtk::allocator& allocator, KoltCommonObjects::InternalTable* errorTable);
  virtual ~MassProcessingBase();
  MassProcessingBase(const MassProcessingBase&) = delete;
  MassProcessingBase& operator=(const MassProcessingBase&) = delete;

  // Input tables in the driver's order, the parameter table at
  // getParmTableIndex(); result tables in order. Each has the group column
  // first.
  virtual bool getInputTables(qtk::vector<KoltCommonObjects::InternalTable*>& inputs);
  virtual bool getOutputTables(qtk::vector<KoltCommonObjects::InternalTable*>& outputs);
  virtual unsigned getParmTableIndex();
  // Runs one group: inputs without the group column (an empty table
  // "EMPTY" where a data table has no rows for the group), outputs as
  // fresh copies of the result tables without their group column. Runs
  // concurrently for different groups: keep state in locals.
  virtual bool wrapExecute(qtk::vector<KoltCommonObjects::InternalTable*>& inputs,
                           qtk::vector<KoltCommonObjects::InternalTable*>& outputs);

  // The whole per-group run. Returns normally whatever the groups reported;
  // raises for a failing split without error table and for a bad
  // GROUP_THREAD_NUMBER.
  void execute();
  bool splitInternalTables();

  // After execute(): the thread count chosen and the number of jobs run.
  unsigned lastThreadCount() const { return m_lastThreadCount; }
  unsigned lastJobCount() const { return m_lastJobCount; }
  // After execute(): milliseconds of its three phases (splitting, the
  // groups' jobs with the merging of each finished group's results and
  // error row, and what was left to merge after the jobs ended).
  struct PhaseTimes {
    double splitMs = 0, groupMs = 0, mergeMs = 0;
  };
  const PhaseTimes& lastPhaseTimes() const { return m_phaseTimes; }
  const std::vector<std::string>& groupIds() const { return m_groupIds; }

  // Thread count: the first group's GROUP_THREAD_NUMBER that is not -1, or
  // max(2, min(cores / 2, groups / 4)).
  unsigned getNumThreads();

  struct GroupOutcome;
  struct OrderedMerge;

protected:
  qtk::allocator& m_allocator;

private:
  void writeErrorRow(const std::string& groupId, const std::string& stamp, int number, const std::string& message);
  // Appends group g's results to the caller's result tables, or its error
  // row to the error table, under mass_mutex.
  void mergeGroup(std::size_t g, GroupOutcome& outcome);
  void runGroup(std::size_t g, GroupOutcome& outcome);
  friend class MassProcessingJobNode;

  std::vector<std::string> m_groupIds;
  std::vector<std::shared_ptr<qtk::vector<KoltCommonObjects::InternalTable*>>> m_groupInputs;
  qtk::vector<KoltCommonObjects::InternalTable*> m_inputTables;
  qtk::vector<KoltCommonObjects::InternalTable*> m_outputTables;
  std::vector<KoltCommonObjects::InternalTable*> m_outputTemplates;
  KoltCommonObjects::InternalTable* m_errorTable;
  unsigned m_parmTableIndex = 1;
  std::vector<MassProcessingTabContainer*> m_tabContainers;
  unsigned m_lastThreadCount = 0;
  unsigned m_lastJobCount = 0;
  PhaseTimes m_phaseTimes;
  std::string m_mergeFailure;  // the first result that did not fit its table
};

// Time stamp text of the host's micro clock (error rows).
std::string kibTimestampNow();

}  // namespace ZFN_KIB
