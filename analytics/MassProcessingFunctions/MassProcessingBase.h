// Per-group ("MASSIVE_") execution: MassProcessingBase splits every input
// table by its first (group) column, runs the single-group algorithm of a
// derived driver once per group in host jobs, and appends each group's
// results, with the group id in front, to the caller's result tables; a group
// that fails becomes one row of the error table "SSIS" (group id, time stamp,
// error number, message), and the result rows it wrote before it failed are
// appended too (nothing is rolled back). The call starts
// min(threads, groups) jobs in the context "KIB_MASS_PROCESSING_FUNCTIONS",
// and no other: each group's results (and its error row) are appended by the
// group jobs themselves, under mass_mutex, as soon as the groups before it
// are done, so the result rows stand in group order whatever the scheduling.
// A group's input tables are made in its job just before it runs and freed
// once it has run; the caller's input tables are only read.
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
#include <string_view>
#include <vector>

#include <Synchronization/Mutex.h>
#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

extern const char* const MASSIVE_PROCESSING_SPECIAL_GROUP_ID;
// Serialises the writes into result and error tables of all per-group calls.
extern Synchronization::Mutex mass_mutex;

// One input table cut into per-group parts (without the group column). The
// parts are row lists into the table; a part's table is made when its group
// runs, so the parts are built in the groups' jobs and freed as each group
// ends.
class MassProcessingTabContainer {
public:
  MassProcessingTabContainer(qtk::allocator& allocator, KoltCommonObjects::InternalTable* table);
  ~MassProcessingTabContainer();
  MassProcessingTabContainer(const MassProcessingTabContainer&) = delete;
  MassProcessingTabContainer& operator=(const MassProcessingTabContainer&) = delete;

  // Finds the groups (ordered by id text) and the rows of each, on the
  // calling thread (the splitting comes before any job of the call); false
  // when the table has no rows.
  bool splitTable();
  std::size_t getNumGroups() const { return m_groupIds.size(); }
  bool isEnd() const { return m_cursor >= m_groupIds.size(); }
  const qtk::string& getGroupId() const { return m_groupIds[m_cursor]; }
  // The current part's number; advances.
  std::size_t takePart() { return m_cursor++; }
  void nextIndex() { ++m_cursor; }
  const qtk::vector<qtk::string>& groupIds() const { return m_groupIds; }
  // A new table (one reference) of part p's rows, the columns after the
  // group column. Reads only: calls may run in parallel.
  KoltCommonObjects::InternalTable* makePart(std::size_t p) const;
  // Part p's rows of the table, in row order.
  const std::uint32_t* partRows(std::size_t p, std::size_t& count) const {
    count = m_first[p + 1] - m_first[p];
    return m_rows.data() + m_first[p];
  }
  const KoltCommonObjects::InternalTable* table() const { return m_table; }
  // Reads the parts from `copy` (a copy of the table, kept by the caller).
  void readFrom(KoltCommonObjects::InternalTable* copy) { m_table = copy; }

private:
  // the ids, the row lists and the splitting's scratch are the call's
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_table;
  qtk::vector<qtk::string> m_groupIds;
  qtk::vector<std::uint32_t> m_rows;   // the rows of part 0, then of part 1, ...
  qtk::vector<std::uint32_t> m_first;  // part p: m_rows[m_first[p] .. m_first[p + 1])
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
  // groups' jobs with the appending of their results and error rows, and
  // what was left to append after the jobs ended: nothing unless a job
  // ended early).
  struct PhaseTimes {
    double splitMs = 0, groupMs = 0, mergeMs = 0;
  };
  const PhaseTimes& lastPhaseTimes() const { return m_phaseTimes; }
  const qtk::vector<qtk::string>& groupIds() const { return m_groupIds; }

  // Thread count: the first group's GROUP_THREAD_NUMBER that is not -1, or
  // max(2, min(cores / 2, groups / 4)).
  unsigned getNumThreads();

  struct GroupOutcome;
  struct OrderedMerge;
  struct JobScratch;

protected:
  qtk::allocator& m_allocator;

private:
  void writeErrorRow(std::string_view groupId, std::string_view stamp, int number, std::string_view message);
  // Appends group g's results to the caller's result tables, or its error
  // row to the error table, under mass_mutex.
  void mergeGroup(std::size_t g, GroupOutcome& outcome);
  void runGroup(std::size_t g, GroupOutcome& outcome, JobScratch& scratch);
  // A group's failure text with the row it names (a row of the group's own table) given as
  // the row of the caller's table too, and the group named.
  std::string withTableRow(std::size_t g, const std::string& message) const;
  // Group g's input tables, in the driver's order: the job's tables of its
  // last group refilled, or new ones (held by the scratch).
  void useGroupInputs(std::size_t g, JobScratch& scratch, qtk::vector<KoltCommonObjects::InternalTable*>& inputs) const;
  // The value of the first group's GROUP_THREAD_NUMBER that is not -1, or -1.
  int groupThreadNumber() const;
  // Fills m_groupIds and m_groupParts from the split containers, with room
  // for `room` groups reserved first.
  void lineUpGroups(std::size_t room);
  friend class MassProcessingJobNode;

  // The group ids, the groups' parts, the containers and the groups'
  // outcomes are held by the call's allocator.
  static constexpr std::uint32_t kNoPart = 0xffffffffu;
  qtk::vector<qtk::string> m_groupIds;
  // Per group, per input table: the part of its container, or kNoPart (the
  // placeholder for a data table, the shared parameters for the parameter
  // table).
  qtk::vector<std::uint32_t> m_groupParts;
  qtk::vector<KoltCommonObjects::InternalTable*> m_inputTables;
  qtk::vector<KoltCommonObjects::InternalTable*> m_outputTables;
  std::vector<KoltCommonObjects::InternalTable*> m_outputTemplates;
  KoltCommonObjects::InternalTable* m_errorTable;
  unsigned m_parmTableIndex = 1;
  qtk::vector<MassProcessingTabContainer*> m_tabContainers;
  // Own copies of inputs that are also written by the call (one reference
  // each), the shared parameter rows and the "EMPTY" placeholder.
  std::vector<KoltCommonObjects::InternalTable*> m_ownedTables;
  KoltCommonObjects::InternalTable* m_defaults = nullptr;
  KoltCommonObjects::InternalTable* m_placeholder = nullptr;
  unsigned m_lastThreadCount = 0;
  unsigned m_lastJobCount = 0;
  PhaseTimes m_phaseTimes;
  std::string m_mergeFailure;  // the first result that did not fit its table
  std::string m_emptyInput;    // the name of the data table whose lack of rows ended the split
};

// Time stamp text of the host's micro clock (error rows).
std::string kibTimestampNow();

}  // namespace ZFN_KIB
