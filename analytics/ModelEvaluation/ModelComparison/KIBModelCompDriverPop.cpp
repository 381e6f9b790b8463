/*
 * Trains and tests a list of candidate regression models on one data set and collects their
 * models, predictions, statistics and failure messages. execute copies the inputs, builds the
 * training and testing sets, stages empty output tables per candidate and starts jobs that draw
 * candidate numbers from a shared counter. A job fills its candidate's staged tables without a
 * lock; finished candidates are then appended to the caller's tables under a process-wide mutex,
 * in configuration order. Actual values are kept in ascending ID order, and predictions are
 * brought into the same order and matched by ID before they are scored.
 */
#include "ModelEvaluation/ModelComparison/KIBModelCompDriverPop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string_view>

#include <Basis/Timer.h>
#include <Execution/JobExecutor.h>
#include <json/json.h>
#include <qtk/allocator.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltCommonObjects/SortedVector.h>
#include <qtk/exception.h>
#include <qtk/string.h>

#include "Classification/DecisionTree/DcTreeAlgorithm.h"
#include "Classification/GBT/Driver/KIBGBTPredictDriverPop.h"
#include "Classification/GBT/Driver/KIBGBTTrainDriverPop.h"
#include "Classification/SVM/kibSVMPredict.h"
#include "Classification/SVM/kibSVMTrain.h"
#include "Classification/DecisionTree/Driver/DcCreateModelDriver.h"
#include "Classification/DecisionTree/Driver/DcScoringDriverPop.h"
#include "DataPreProcessing/Partition/KIBPartitionDriverPop.h"
#include "ModelEvaluation/ModelComparison/MCHelpers.h"
#include "Regression/LinearRegression/MassiveKIBMLRDriverPop.h"
#include "Regression/NonLinearRegression/MassiveTransformedRegression.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/EvaluationMeasures/EvaluationLabels.h"
#include "services/kibCommonFunction.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibJobs.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

// IDs the join of DATA and PARTITION takes between two looks at the cancel.
constexpr std::uint64_t kIdsBetweenPolls = 1u << 16;

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using MODELCOMP::TableHandle;
using McTable = qtk::smartptr_handle<InternalTable>;

// Output tables of each method (names, columns, type letters; "0" is the
// type of the training table's ID column).
constexpr const char* MLR_TAB_INFO =
    R"({"ColumnNames":[["ID","Ai","tVal","pVal"],["ID","FITTED"],["NAME","VALUE"],["ID","PMMLMODEL"],)"
    R"(["PARAM","INT_VAL","DOUBLE_VAL","STRING_VAL"]],"ColumnTypes":["Sddd","0d","SS","IS","SIdS"],)"
    R"("TableNames":["COEFFICIENT","FITTED","STATISTICS","PMML_MODEL","SELECT_PARMS"]})";
// trainAndTest addresses these tables by position, so their order is fixed: 0 coefficients, 1
// fitted values (emptied and used again for the predictions), 2 statistics, 3 the model text.
constexpr const char* NLR_TAB_INFO =
    R"({"ColumnNames":[["VARIABLE_NAME","COEFFICIENT_VALUE"],["Id","VALUE"],["STAT_NAME","STAT_VALUE"],)"
    R"(["ROW_INDEX","MODEL_CONTENT"]],"ColumnTypes":["Sd","0d","Sd","IS"],)"
    R"("TableNames":["COEFFICIENTS","FITTED","SIGNIFICANCE","PMML"]})";
// Training fills tables 0 to 2. Table 3 is left for the prediction on the testing set, and its
// last column is dropped before the scoring.
constexpr const char* SVM_TAB_INFO =
    R"({"ColumnNames":[["ID","MODEL"],["STAT_NAME","STAT_VALUE"],)"
    R"(["PARM_NAME","INT_VALUE","DOUBLE_VALUE","STR_VALUE"],["ID","FITTED","PROB"]],)"
    R"("ColumnTypes":["IS","SS","SIdS","0dd"],"TableNames":["MODEL","STATISTIC","OPTMAL_PARM","FITTED"]})";
// Training gets tables 0 to 4; table 5 is filled by the scoring of the testing set. Its SCORE
// column is text, so the predicted values have to be parsed back into numbers.
constexpr const char* CART_TAB_INFO =
    R"({"ColumnNames":[["ROW_INDEX","MODEL_CONTENT"],["ROW_INDEX","RULES_CONTENT"],)"
    R"(["ACTUAL_CLASS","PREDICTED_CLASS","COUNT"],["STAT_NAME","STAT_VALUE"],)"
    R"(["PARM_NAME","INT_VALUE","DOUBLE_VALUE","STRING_VALUE"],["ID","SCORE","CONFIDENCE"]],)"
    R"("ColumnTypes":["IS","IS","SSI","SS","SIdS","0Sd"],"TableNames":["MODEL","RULE","CONFUSION","STAT","CV","RESULT"]})";
// The boosted-tree engine's model table keeps its TREE_INDEX column (the
// trainer writes and the predictor reads three columns); "RULE" holds the
// variable importance.
constexpr const char* HGBT_TAB_INFO =
    R"({"ColumnNames":[["ROW_INDEX","TREE_INDEX","MODEL_CONTENT"],["VARIABLE_NAME","IMPORTANCE"],)"
    R"(["ACTUAL_CLASS","PREDICTED_CLASS","COUNT"],["STAT_NAME","STAT_VALUE"],)"
    R"(["PARM_NAME","INT_VALUE","DOUBLE_VALUE","STRING_VALUE"],["ID","SCORE","CONFIDENCE"]],)"
    R"("ColumnTypes":["IIS","Sd","SSI","SS","SIdS","0Sd"],"TableNames":["MODEL","RULE","CONFUSION","STAT","CV","RESULT"]})";

// Takes over the reference that create or clone hands back without adding one, so the table is
// released with its last handle and callers have nothing to release by hand.
McTable mcAdopt(InternalTable* t) {
  McTable h;
  h.adopt(t);
  return h;
}

std::string mcText(const InternalTable* t, std::size_t col, std::uint64_t row) {
  std::string s;
  t->getColumn(col)->get(row, s);
  return s;
}

// A cell as a double; texts are parsed (the SCORE column of the tree results).
double mcNumberAt(const ColumnBase* c, std::uint64_t row) {
  // NaN stands for "no number" here: a NULL cell, an empty text or a text that does not start with
  // a number. It spreads through the sums of writeTestingStat, so one such cell among the actual
  // or predicted values turns all five test statistics into NULL.
  if (c->isNull(row)) return std::numeric_limits<double>::quiet_NaN();
  if (c->getValueType() == KoltTypes::TYPE_STRING) {
    std::string s;
    c->get(row, s);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod leaves end at the start of the text when it converted nothing, which tells "abc"
    // (NaN) from a real "0". It stops at the first character it cannot use, so "12x" gives 12.
    return end == s.c_str() ? std::numeric_limits<double>::quiet_NaN() : v;
  }
  double v = 0;
  c->get(row, v);
  return v;
}

// The rows at the positions, all columns.
McTable mcRowsOf(const InternalTable* source, const qtk::vector<unsigned>& positions) {
  McTable t = mcAdopt(InternalTable::create(std::string_view(source->getName())));
  const KoltCommonObjects::SortedVector<unsigned> list(std::vector<unsigned>(positions.begin(), positions.end()));
  // Every column is rebuilt from the same positions, so the cells of a row stay together. The
  // table takes over the reference to the rebuilt column instead of adding a second one.
  for (std::size_t c = 0; c < source->getColumnCount(); ++c) t->addColumnNoAddRef(source->getColumn(c)->sort(list));
  return t;
}

// The rows [0, n) of the column in ascending order as its type orders it
// (NULL last), equal cells in row order. Millions of rows take a good part
// of a second: the comparisons poll the cancel.
qtk::vector<unsigned> mcAscending(const ColumnBase* column, std::uint64_t n, qtk::allocator& a) {
  // Row numbers are sorted, not cells, so the column itself stays as it is and the result can be
  // applied to other columns of the same table. The cells 30, 10, 20 give the order 1, 2, 0.
  qtk::vector<unsigned> order(n, 0u, qtk::stl_allocator<unsigned>(a));
  for (std::uint64_t i = 0; i < n; ++i) order[i] = static_cast<unsigned>(i);
  KibCancelCounter polls(kIdsBetweenPolls);
  std::stable_sort(order.begin(), order.end(), [&](unsigned x, unsigned y) {
    polls.add(1);
    return column->compareRows(x, y) < 0;
  });
  return order;
}

// A cell as a label text, in the allocator.
qtk::string mcLabel(const ColumnBase* column, std::uint64_t row, qtk::allocator& a) {
  return qtk::string(std::string_view(ModelEvaluation::labelText(column, row)), qtk::stl_allocator<char>(a));
}

std::string mcTimeStamp() {
  char buffer[48] = {};
  return Basis::Timer::formatTimestamp(Basis::Timer::s_fMicroTimer(), buffer, sizeof(buffer), 0);
}

// The candidate's JSON object as parameter rows (members in byte order).
TableHandle mcParseConfig(std::string_view text) {
  Json::Value root;
  // The JSON text null is accepted as a configuration without members and gives an empty parameter
  // table. Arrays and plain values are refused like text that does not parse, and the exception
  // becomes the candidate's MESSAGE row in runCandidate.
  if (!ModelTextWriter::parseJson(text, root) || !(root.isObject() || root.isNull())) {
    KIB_TRACE(TRACE_KIB_MODELCOMP, 1) << "JSON: can not parse the source string of configuration!";
    KIB_RAISE(ERR_KIB_MODEL_COMPARISON_ERROR, "ERROR", "JSON: can not parse the source string of configuration!");
  }
  TableHandle t = MODELCOMP::createParameterTable();
  if (root.isNull()) return t;
  std::vector<std::string> names = root.getMemberNames();
  std::sort(names.begin(), names.end());
  for (std::uint64_t r = 0; r < names.size(); ++r) {
    const Json::Value& v = root[names[r]];
    std::int32_t i = 0;
    double d = 0.0;
    std::string s;
    // The order of these tests matters: in JsonCpp isDouble also holds for integers, so the
    // integral test has to come before it. A whole number fills both number cells, 5 giving 5 and
    // 5.0. One beyond 32 bits keeps 0 in the integer cell and its value in the double cell, as
    // 3000000000 does.
    if (v.isBool()) {
      i = v.asBool() ? 1 : 0;
      d = i;
      s = v.asBool() ? "true" : "false";
    } else if (v.isIntegral()) {
      d = v.asDouble();
      if (v.isInt()) i = v.asInt();
    } else if (v.isDouble()) {
      d = v.asDouble();
      // The range is tested before the cast because converting a double that does not fit the
      // integer type is undefined in C++. 2.7 gives 2 and -2.7 gives -2, while 3000000000.5 leaves
      // the integer at 0 and is kept as a double alone.
      if (d >= -2147483648.0 && d <= 2147483647.0) i = static_cast<std::int32_t>(std::trunc(d));
    } else if (v.isString()) {
      s = v.asString();
    }
    // A member whose value is null, an array or an object matched no branch above. It still gets
    // its row, with 0, 0.0 and an empty text.
    t->getColumn(0)->set(r, std::string_view(names[r]));
    t->getColumn(1)->set(r, i);
    t->getColumn(2)->set(r, d);
    t->getColumn(3)->set(r, std::string_view(s));
  }
  return t;
}

// A failure of the step becomes the candidate's MESSAGE row; the host's
// cancel is no failure of the candidate: it ends the job, and the call
// reports it.
template <class F>
bool mcReportFailure(KIBModelCompRegressionDriverPop& driver, std::uint32_t candidate, const char* trace, F&& step) {
  try {
    step();
    return true;
  } catch (...) {
    // The inner try exists to bring whatever was thrown into the host's exception type, so that
    // one handler can read its number and text. The callers use the result false to skip the steps
    // that would need this one's output.
    try {
      impl_kib::rethrowAsHostException();
    } catch (const qtk::exception& e) {
      // The bare throw passes the cancel on before a MESSAGE row is written. It leaves
      // runCandidate without candidateDone, so the candidate's staged rows are not released for
      // output.
      if (e.error_no() == ZFN_KIB__ERR_KIB_COMM_CANCEL().number) throw;
      KIB_TRACE(TRACE_KIB_MODELCOMP, 1) << trace;
      driver.writeError(candidate, e);
    }
    return false;
  }
}

// False, with the candidate's MESSAGE row, when the step did not get the
// count of output tables it expects; the step then ends (it would touch a
// missing table).
bool checkNumOfTables(KIBModelCompRegressionDriverPop& driver, std::uint32_t candidate, std::size_t expected,
                      const std::vector<TableHandle>& tables, const char* name) {
  if (tables.size() == expected) return true;
  const std::string text = std::string(name) + ": number of output table not equal to " + std::to_string(expected);
  KIB_TRACE(TRACE_KIB_MODELCOMP, 1) << text;
  driver.writeErrorMsg(candidate, text);
  return false;
}

}  // namespace

// A job of one comparison: takes candidates one at a time from the counter
// the jobs share until none is left. For each it turns the candidate's JSON
// configuration into a parameter table, lets the derived job complete it and
// train and test the candidate. A candidate that fails (its configuration
// not JSON, or a failure around its training and testing) gives its MESSAGE
// row and the job goes on with the next one: ending the job there would drop
// the candidates it had still to take without a row that says so, while the
// call reports success. The host's cancel ends the job, and with it the call.
class ModelingJobBase : public Execution::JobNode {
public:
  // The counter is held by reference and shared by the jobs of one call, and so is the driver.
  // Both must outlive the jobs; count is the number of candidates and stays the same while they
  // run.
  ModelingJobBase(qtk::allocator& allocator, std::atomic<std::uint32_t>& next, std::uint32_t count,
                  KIBModelCompRegressionDriverPop& driver)
      : Execution::JobNode(allocator, 0), m_driver(driver), m_next(next), m_count(count) {}
  void run(Execution::Context&, Execution::JobObject&) override {
    standardOutputLine("ModelingJobBase executed");
    runCandidates();
  }
  void runCandidates() {
    // fetch_add hands each number to one job alone, so no candidate runs twice and no lock is
    // needed. With 3 candidates and 2 jobs the numbers 0, 1 and 2 are worked on, then one job
    // draws 3, the other 4, and both stop.
    for (std::uint32_t i = m_next.fetch_add(1); i < m_count; i = m_next.fetch_add(1)) {
      kibPollCancel();
      runCandidate(i);
    }
  }
  void getMethod(std::ostream& os) const override { os << "ModelComparison: ModelingJobBase"; }
  void getDetails(std::ostream&) const override {}

protected:
  // Runs inside mcReportFailure: an exception other than the cancel becomes the candidate's
  // MESSAGE row and the job goes on. An implementation can therefore simply throw when a candidate
  // cannot be finished.
  virtual void trainingAndTesting(std::uint32_t candidate, KoltCommonObjects::InternalTable* parameters) = 0;
  // Called between the parsing and the training, on the table parsed for this one candidate, so
  // changes to it are not seen by other candidates.
  virtual void customizeParmTable(KoltCommonObjects::InternalTable* parameters) = 0;
  // Shared by all jobs of the call. What a job writes through it goes to the staged tables of its
  // current candidate; the caller's output tables change under the mutex.
  KIBModelCompRegressionDriverPop& m_driver;

private:
  void runCandidate(std::uint32_t candidate) {
    TableHandle parameters;
    if (!mcReportFailure(m_driver, candidate, "JSON: can not parse the source string of configuration!",
                         [&] { parameters = parseConfigToTbl(m_driver.m_candidates[candidate].config); })) {
      // A candidate that could not be parsed must be marked done as well. flushFinished stops at
      // the first candidate that is not done, so leaving this one out would hold back the rows of
      // those after it until the end of the call.
      m_driver.candidateDone(candidate);
      return;
    }
    customizeParmTable(parameters.get());
    // The result is not needed: a failed candidate has its MESSAGE row already, and the rows it
    // staged before the failure are kept. Both outcomes go on to candidateDone.
    mcReportFailure(m_driver, candidate, "Get exception when calling training and testing!",
                    [&] { trainingAndTesting(candidate, parameters.get()); });
    m_driver.candidateDone(candidate);
  }
  static TableHandle parseConfigToTbl(std::string_view config) {
    KIB_TRACE(TRACE_KIB_MODELCOMP, 3) << "Information: ModelingJobBase::parseConfigToTbl begin";
    TableHandle parameters = mcParseConfig(config);
    KIB_TRACE(TRACE_KIB_MODELCOMP, 3) << "Information: ModelingJobBase::parseConfigToTbl end";
    return parameters;
  }

  std::atomic<std::uint32_t>& m_next;
  std::uint32_t m_count;
};

// The job of the regression comparison: the call-wide parameters added to the
// candidate's, and the candidate's algorithm trained and tested.
class ModelingJobRegression final : public ModelingJobBase {
public:
  using ModelingJobBase::ModelingJobBase;
  void getMethod(std::ostream& os) const override { os << "ModelComparison: ModelingJobRegression"; }

protected:
  void customizeParmTable(KoltCommonObjects::InternalTable* parameters) override {
    MODELCOMP::insertIntParm(parameters, "HAS_ID", m_driver.m_hasId);
    MODELCOMP::insertStrParm(parameters, "DEPENDENT_VARIABLE", m_driver.m_dependent);
    // A candidate gets one parameter row per categorical column, all under the same name, the way
    // readParms collected them from the call's own parameters.
    for (const qtk::string& c : m_driver.m_categorical) MODELCOMP::insertStrParm(parameters, "CATEGORICAL_VARIABLE", c);
  }
  void trainingAndTesting(std::uint32_t candidate, KoltCommonObjects::InternalTable* parameters) override {
    m_driver.trainAndTest(candidate, parameters);
  }
};

// Serialises the appends to the output tables of every model comparison of
// the process; made when the library is loaded.
Synchronization::Mutex mc_mutex("ZFN_KIB::ModelComparison");

// candidateDone and the final flush in execute hold this mutex while they append. flushFinished
// does not take it and relies on its callers for that.
Synchronization::Mutex& modelComparisonMutex() { return mc_mutex; }

void KIBModelCompRegressionDriverPop::checkTables() const {
  // Each letter or bracket stands for one column and the plus repeats the last one, so the data
  // needs an ID and at least one more column. A pattern stays in force until the next setRegExp,
  // which holds the testing table to the same one.
  TableVerifier v("[Id][IdS]+");
  v.verify(m_t.data);
  if (m_split == Split::WithTestingTable) v.verify(m_t.testing);
  v.setRegExp("[IdS]SS");
  v.verify(m_t.config);
  v.setRegExp("SIdS");
  v.verify(m_t.parameters);
  v.setRegExp("SSS");
  v.verify(m_t.model);
  v.setRegExp("SSSS");
  v.verify(m_t.predict);
  // TRAINING_STAT: MODEL_ID, STAT_NAME, INT_VALUE, DOUBLE_VALUE, STRING_VALUE,
  // or the three-column form MODEL_ID, STAT_NAME, STAT_VALUE.
  v.setRegExp(m_t.trainingStat->getColumnCount() == 3 ? "SSS" : "SSIdS");
  v.verify(m_t.trainingStat);
  v.setRegExp("SSS");
  v.verify(m_t.testingStat);
  // With a testing table there is no join and PARTITION is not looked at. In the other modes
  // makeSets reads it by position, also when the call's own partitioner fills it first, so its
  // shape is checked up front.
  if (m_split != Split::WithTestingTable) {
    v.setRegExp("[Id]I");
    v.verify(m_t.partition);
  }
  v.setRegExp("SSIS");
  v.verify(m_t.message);
}

// Works on m_parameters, the copy execute has made, so the rows added here do not reach the
// caller's parameter table. Afterwards both percentages are in that copy whatever the caller gave,
// ready for the partitioner in makeSets. It also finds the dependent column's position, which
// makeSets needs.
void KIBModelCompRegressionDriverPop::readParms() {
  standardOutputLine("KIBModelComparisonRegression:: read Parms BEGIN");
  Table* p = m_parameters.get();
  KibParameters<double> dp(p);
  const bool training = dp.checkItem("TRAINING_PERCENT"), testing = dp.checkItem("TESTING_PERCENT");
  if (!training && !testing) {
    MODELCOMP::insertDoubleParm(p, "TRAINING_PERCENT", 0.8);
    MODELCOMP::insertDoubleParm(p, "TESTING_PERCENT", 0.2);
  } else if (!training) {
    // With one share given, the other is its complement: a testing share of 0.25 adds a training
    // share of 0.75. The range excludes 0 and 1, so the added share lies strictly between them
    // too.
    KibParameters<double> r(p);
    r.registerParameter("TESTING_PERCENT", 0.2, new rangeChecker<double>(0, 1, false, false));
    MODELCOMP::insertDoubleParm(p, "TRAINING_PERCENT", 1.0 - r["TESTING_PERCENT"]);
  } else if (!testing) {
    KibParameters<double> r(p);
    r.registerParameter("TRAINING_PERCENT", 0.8, new rangeChecker<double>(0, 1, false, false));
    MODELCOMP::insertDoubleParm(p, "TESTING_PERCENT", 1.0 - r["TRAINING_PERCENT"]);
  } else {
    KibParameters<double> r(p);
    r.registerParameter("TRAINING_PERCENT", 0.8, new rangeChecker<double>(0, 1, false, false));
    r.registerParameter("TESTING_PERCENT", 0.2, new rangeChecker<double>(0, 1, false, false));
    // Each share has passed its own range check by now; this ties the two together, so 0.75 with
    // 0.2 is refused.
    if (r["TRAINING_PERCENT"] + r["TESTING_PERCENT"] != 1.0)
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "Parameter TRAINING_PERCENT and TESTING_PERCENT should sum to 1.0!");
  }
  m_threads = impl_kib::readNumThreads(p, "THREAD_NUMBER", 1.0);

  KibParameters<int> ip(p);
  ip.registerParameter("HAS_ID", 2, new rangeChecker<int>(0, 1, true, true));
  // Only stored here; customizeParmTable adds it to the parameters of every candidate that is
  // trained.
  m_hasId = ip["HAS_ID"];
  KibParameters<qtk::string> sp(p);
  sp.registerParameter("DEPENDENT_VARIABLE", qtk::string());
  m_dependent = std::string(sp["DEPENDENT_VARIABLE"]);
  if (m_dependent.empty())
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "Parameter DEPENDENT_VARIABLE is mandatory and cannot be empty!");
  // The column is looked up by name once and used by position from then on, in both tables. A
  // separate testing table must therefore have the same name at the same position: with the
  // dependent column third in the data, it must be third there as well. A testing table with too
  // few columns is refused by the same test.
  const std::size_t column = m_t.data->findColumnIndex(m_dependent);
  bool found = column != InternalTable::npos;
  if (found && m_split == Split::WithTestingTable) {
    const ColumnBase* c = m_t.testing->getColumn(column);
    found = c != nullptr && std::string_view(c->getName()) == m_dependent;
  }
  if (!found) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "The column defined by DEPENDENT_VARIABLE does not exist.");
  m_dependentColumn = static_cast<std::uint32_t>(column);
  // The parameter may occur several times, one column name per row, and it may be missing, which
  // leaves the list empty.
  if (sp.registerParameterVec("CATEGORICAL_VARIABLE"))
    for (const auto& v : sp.getParameterVec("CATEGORICAL_VARIABLE"))
      m_categorical.emplace_back(std::string_view(v), qtk::stl_allocator<char>(m_allocator));
}

// Fills m_training and m_testing, and from the latter m_testingIds and m_actual. Everything is
// taken from copies, so the caller's data and testing tables keep their rows and columns. It needs
// the percentages and the dependent column's position from readParms, and must be done before any
// job starts, because the jobs read these members without a lock.
void KIBModelCompRegressionDriverPop::makeSets() {
  if (m_split == Split::WithTestingTable) {
    kibRequireTableCopy(m_allocator, *m_t.data, "the training table's copy");
    m_training = mcAdopt(m_t.data->clone());
    kibRequireTableCopy(m_allocator, *m_t.testing, "the testing table's copy");
    m_testing = mcAdopt(m_t.testing->clone());
  } else {
    const Table* partition = m_t.partition;
    kibRequireTableCopy(m_allocator, *m_t.data, "the data's copy");
    McTable data = mcAdopt(m_t.data->clone());
    if (m_split == Split::Partitioned) {
      // The training and testing shares already make up 1.0, so nothing is left for validation.
      // The partitioner writes its result into the caller's PARTITION table, which the join below
      // then reads through the partition pointer.
      MODELCOMP::insertDoubleParm(m_parameters.get(), "VALIDATION_PERCENT", 0.0);
      KIBPartitionDriverPop partitioner(data.get(), m_parameters.get(), m_t.partition);
      partitioner.execute();
    }
    // Join on ID: every DATA ID exactly once in PARTITION, nothing else.
    qtk::allocator& a = m_allocator;
    const ColumnBase* dataIds = data->getColumn(0);
    const std::uint64_t n = dataIds->size64();
    // Maps each ID of PARTITION, as text, to its type. The IDs of DATA go through the same
    // conversion to text before they are looked up, so the two columns need not have the same
    // number type to be compared.
    qtk_adp::map<qtk::string, std::int64_t> typeById{qtk::stl_allocator<std::pair<const qtk::string, std::int64_t>>(a)};
    const std::uint64_t m = partition->getColumn(0)->size64();
    // the index of PARTITION's IDs (a node and its text each), the data
    // rows' order, types and sets, and the sets' copy of the data
    kibRequireMemory(a, 112.0L * static_cast<long double>(m) + 20.0L * static_cast<long double>(n),
                     "the index of the " + std::to_string(m) + " IDs of PARTITION");
    kibRequireTableCopy(a, *data, "the training and testing sets");
    // millions of IDs take seconds: the cancel is polled in both passes
    KibCancelCounter polls(kIdsBetweenPolls);
    for (std::uint64_t r = 0; r < m; ++r) {
      polls.add(1);
      std::int64_t type = 0;
      // A cell that gives no value counts as type 0. Type 2 is the one that marks a testing row.
      if (!partition->getColumn(1)->get(r, type)) type = 0;
      qtk::string id = mcLabel(partition->getColumn(0), r, a);
      // emplace inserts nothing and returns false when the ID is already there, so a repeated ID
      // ends the call instead of one row's type silently winning over the other's.
      if (!typeById.emplace(id, type).second)
        KIB_RAISE(ERR_KIB_MODEL_COMPARISON_ERROR, "ERROR", "PARTITION holds the ID " + std::string(id) + " twice");
    }
    // Unequal counts end the call before the sort and the look-ups. As long as the IDs of DATA are
    // distinct, equal counts and a hit for each of them also mean that no ID of PARTITION is left
    // over.
    if (m != n) KIB_RAISE(ERR_KIB_MODEL_COMPARISON_ERROR, "ERROR", "the IDs of PARTITION and DATA differ");
    const qtk::vector<unsigned> order = mcAscending(dataIds, n, a);
    qtk::vector<unsigned> train{qtk::stl_allocator<unsigned>(a)}, test{qtk::stl_allocator<unsigned>(a)};
    qtk::vector<std::int64_t> typeOf(n, 0, qtk::stl_allocator<std::int64_t>(a));
    bool anyTesting = false;
    for (std::uint64_t r = 0; r < n; ++r) {
      polls.add(1);
      const qtk::string id = mcLabel(dataIds, r, a);
      const auto it = typeById.find(id);
      if (it == typeById.end())
        KIB_RAISE(ERR_KIB_MODEL_COMPARISON_ERROR, "ERROR",
                  "the ID " + std::string(id) + " of DATA is not in PARTITION");
      // Stored by row number, not by rank, because the loop that deals out the rows visits them in
      // ID order and looks the type up by row.
      typeOf[r] = it->second;
      anyTesting = anyTesting || it->second == 2;
    }
    // The rows are taken in ascending ID order rather than in table order, so both sets come out
    // sorted by ID however DATA was ordered.
    for (unsigned r : order) (anyTesting && typeOf[r] < 2 ? train : test).push_back(r);
    m_training = mcRowsOf(data.get(), train);
    m_testing = mcRowsOf(data.get(), test);
  }
  // Actual values of the testing set in ascending ID order; the dependent
  // column leaves the copy.
  const ColumnBase* ids = m_testing->getColumn(0);
  const std::uint64_t n = ids->size64();
  const ColumnBase* dependent = m_testing->getColumn(m_dependentColumn);
  kibRequireMemory(m_allocator, (sizeof(qtk::string) + 16.0L + 8.0L + 4.0L) * static_cast<long double>(n),
                   "the IDs and actual values of the " + std::to_string(n) + " testing rows");
  m_testingIds.reserve(n);
  m_actual.reserve(n);
  // Both lists grow together, so index i means the same testing row in m_testingIds and m_actual.
  // pairedPredictions brings predictions into this same order, and the scoring and the result rows
  // depend on it.
  for (unsigned r : mcAscending(ids, n, m_allocator)) {
    m_testingIds.push_back(mcLabel(ids, r, m_allocator));
    m_actual.push_back(mcNumberAt(dependent, r));
    // Sorting has put equal IDs next to each other, so comparing with the previous one is enough:
    // for 3, 5, 5 the third step finds the repeat. A repeated ID would leave it open which
    // prediction belongs to which actual value.
    if (m_testingIds.size() > 1 && m_testingIds.back() == m_testingIds[m_testingIds.size() - 2])
      KIB_RAISE(ERR_KIB_MODEL_COMPARISON_ERROR, "ERROR",
                "the testing set holds the ID " + std::string(m_testingIds.back()) + " twice");
  }
  // Has to come after the loop, which still reads the column. The models then predict from a
  // testing set without the answers, and the columns behind the removed one move down by one.
  m_testing->removeColumn(m_dependentColumn);
}

// The steps depend on each other in this order: readParms completes the copied parameters,
// makeSets uses what it found, and the jobs need the sets, the candidate list and the staged
// tables in place. None of these is resized once the jobs run, so they can index them without a
// lock.
void KIBModelCompRegressionDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_MODELCOMP, 3) << "Information: KIBModelCompDriverPop::execute() begin";
  checkTables();
  m_parameters = mcAdopt(m_t.parameters->clone());
  readParms();
  makeSets();
  const std::uint64_t configRows = m_t.config->getColumn(0)->size64();
  m_candidates.reserve(configRows);
  for (std::uint64_t r = 0; r < configRows; ++r) {
    const qtk::stl_allocator<char> texts(m_allocator);
    // The position in this list is the candidate's number everywhere else: the jobs draw it,
    // m_staged is indexed by it, and the output follows its order.
    m_candidates.push_back(KIB_MODEL{mcLabel(m_t.config->getColumn(0), r, m_allocator),
                                     qtk::string(std::string_view(mcText(m_t.config, 1, r)), texts),
                                     qtk::string(std::string_view(mcText(m_t.config, 2, r)), texts)});
  }
  const auto count = static_cast<std::uint32_t>(m_candidates.size());
  stageOutputs();
  // More jobs than candidates would find nothing to do: 3 candidates with 8 threads give 3 jobs. A
  // thread count of 0 is raised to 1, and no candidates give no job at all.
  const std::uint32_t jobs = std::min(count, std::max<std::uint32_t>(1, m_threads));
  standardOutputLine("nJobs = " + std::to_string(jobs));
  // Lives on this call's stack while the jobs hold a reference to it, so the jobs must have ended
  // before execute leaves.
  std::atomic<std::uint32_t> next{0};
  const auto makeJob = [&](std::size_t) {
    standardOutputLine("KIBModelComparisonRegression::getModelJob BEGIN-----------");
    return qtk::refcounted_handle<ModelingJobRegression>(
        qtk::create_refcounted<ModelingJobRegression>(m_allocator, next, count, *this));
  };
  // Whatever ends the jobs but the host's cancel, the rows written so far
  // reach the output tables (a cancelled call reports no rows, and a
  // candidate's millions of rows would take a second to copy).
  auto flushAll = [&] {
    Synchronization::Mutex::ScopedLock lock(modelComparisonMutex());
    // Marks unfinished candidates as done too, so flushFinished does not stop at them and the rows
    // they staged before the jobs ended go out. After a normal end every candidate has been
    // flushed by its own job and nothing is left to append here.
    for (Staged& staged : m_staged) staged.done = true;
    flushFinished();
  };
  try {
    // One job per candidate up to the thread count, a lone one too; none for
    // no candidates.
    if (jobs > 0) kibRunNamedJobs("KIB_MODEL_COMPARISON_FUNCTIONS", jobs, makeJob);
  } catch (...) {
    if (!kibCancelRequested()) flushAll();
    throw;
  }
  flushAll();
  // a cancel that came after the last candidate's last poll: the call is
  // not a success
  kibPollCancel();
  KIB_TRACE(TRACE_KIB_MODELCOMP, 3) << "Information: KIBModelCompDriverPop::execute() end";
}

// Every supported method takes the same path: create its tables, train, stage the training
// statistics, empty the parameters, predict the testing set, then stage the test statistics, the
// predictions and the model. A step that fails has written its MESSAGE row, and the function
// returns with the rows staged so far. Jobs run this at the same time for different candidates.
void KIBModelCompRegressionDriverPop::trainAndTest(std::uint32_t candidate, Table* parameters) {
  using transformed::Kind;
  const qtk::string& method = m_candidates[candidate].method;
  // Each candidate gets tables of its own: the algorithms take them as writable, and several jobs
  // may be using the shared sets at this moment.
  McTable training = mcAdopt(m_training->clone());
  McTable testing = mcAdopt(m_testing->clone());
  std::vector<TableHandle> out;
  // The argument carries the regression kind in its type, which makes it usable as a template
  // argument, so one body serves the four transformed regressions.
  auto nonlinear = [&](auto kind) {
    constexpr Kind K = decltype(kind)::value;
    MODELCOMP::changeOrAddIntParm(parameters, "PMML_EXPORT", 1);
    MODELCOMP::createTableByJson(out, NLR_TAB_INFO, training.get());
    if (!checkNumOfTables(*this, candidate, 4, out, "runGEOR")) return;
    // Each output table's position and column count, before the training.
    for (std::size_t i = 0; i < out.size(); ++i)
      standardOutputLine(std::to_string(i) + " " + std::to_string(out[i]->getColumnCount()));
    if (!mcReportFailure(*this, candidate, "Get exception when calling GEOR training!", [&] {
          transformed::TransformedTrainRun<K> run(training.get(), parameters, out[0].get(), out[1].get(), out[2].get(),
                                                  out[3].get());
          run.execute();
        })) {
      standardOutputLine(MODELCOMP::sourceLocation("ModelEvaluation/ModelComparison/KIBModelCompDriverPop", __LINE__));
      return;
    }
    writeTrainingStat(candidate, out[2].get());
    // The training parameters are not meant for the prediction, which gets the same table empty.
    parameters->clear();
    // The table still holds the fit of the training rows. Without emptying it, pairedPredictions
    // would meet IDs that are not in the testing set and refuse the candidate.
    out[1]->clear();
    if (!mcReportFailure(*this, candidate, "Get exception when calling GEOR predict!", [&] {
          transformed::TransformedForecastRun<K> run(testing.get(), out[0].get(), parameters, out[1].get());
          run.execute();
        }))
      return;
    // Comes before writeResults on purpose or not, its effect is fixed: when the predicted IDs do
    // not match, it throws, runCandidate reports the failure, and neither predictions nor model
    // are staged.
    writeTestingStat(candidate, out[1].get());
    writeResults(candidate, out[1].get(), out[3].get());
  };
  if (method == "MLR") {
    MODELCOMP::changeOrAddIntParm(parameters, "PMML_EXPORT", 1);
    MODELCOMP::createTableByJson(out, MLR_TAB_INFO, training.get());
    if (!checkNumOfTables(*this, candidate, 5, out, "runMLR")) return;
    if (!mcReportFailure(*this, candidate, "Get exception when calling MLR training!", [&] {
          MLR::KIBMLRTrainRun run(training.get(), parameters, out[0].get(), out[1].get(), out[2].get(), out[3].get(),
                                  out[4].get());
          run.execute();
        }))
      return;
    writeTrainingStat(candidate, out[2].get());
    // The selected parameters come in four columns instead of name and value. writeTrainingStat
    // takes both shapes, so they follow the statistics in the same output table.
    writeTrainingStat(candidate, out[4].get());
    parameters->clear();
    out[1]->clear();
    if (!mcReportFailure(*this, candidate, "Get exception when calling MLR predict!", [&] {
          MLR::KIBLRForecastRun run(testing.get(), out[0].get(), parameters, out[1].get());
          run.execute();
        }))
      return;
    writeTestingStat(candidate, out[1].get());
    writeResults(candidate, out[1].get(), out[3].get());
  } else if (method == "CART") {
    // Replaces any ALGORITHM of the configuration. The training driver below is told to take its
    // algorithm from the parameter table, so this value decides which tree is grown.
    MODELCOMP::changeOrAddIntParm(parameters, "ALGORITHM", 3);
    MODELCOMP::createTableByJson(out, CART_TAB_INFO, training.get());
    if (!checkNumOfTables(*this, candidate, 6, out, "runCART")) return;
    if (!mcReportFailure(*this, candidate, "Get exception when calling CART decision tree training!", [&] {
          // Trained in the comparison's allocator; only the scoring has a node of its own.
          DcCreateModelDriver driver(m_allocator, DT::kAlgorithmFromParameter, training.get(), parameters, out[0].get(),
                                     out[1].get(), out[2].get(), out[3].get(), out[4].get(), true);
          driver.execute();
        }))
      return;
    writeTrainingStat(candidate, out[3].get());
    parameters->clear();
    if (!mcReportFailure(*this, candidate, "Get exception when calling CART decision tree predict!", [&] {
          KIBSubAllocator sub("KIB_ScoringWtTreeModel");
          DcScoringDriverPop driver(sub.get(), testing.get(), parameters, out[0].get(), out[5].get());
          driver.execute();
        }))
      return;
    writeTestingStat(candidate, out[5].get());
    writeResults(candidate, out[5].get(), out[0].get());
  } else if (method == "GEOR") {
    nonlinear(std::integral_constant<Kind, Kind::Geometric>());
  } else if (method == "LOGARITHMIC") {
    nonlinear(std::integral_constant<Kind, Kind::Logarithmic>());
  } else if (method == "EXP") {
    nonlinear(std::integral_constant<Kind, Kind::Exponential>());
  } else if (method == "POLYNOMIAL") {
    nonlinear(std::integral_constant<Kind, Kind::Polynomial>());
  } else if (method == "SVM") {
    // Support vector regression, whatever TYPE the configuration gives.
    MODELCOMP::changeOrAddIntParm(parameters, "TYPE", 2);
    MODELCOMP::createTableByJson(out, SVM_TAB_INFO, training.get());
    if (!checkNumOfTables(*this, candidate, 4, out, "runSVM")) return;
    if (!mcReportFailure(*this, candidate, "Get exception when calling SVM training!", [&] {
          KIBSVMTrainDriverPop driver(m_allocator, training.get(), parameters, out[0].get(), out[1].get(),
                                      out[2].get());
          driver.execute();
        }))
      return;
    writeTrainingStat(candidate, out[1].get());
    writeTrainingStat(candidate, out[2].get());
    parameters->clear();
    if (!mcReportFailure(*this, candidate, "Get exception when calling SVM predict!", [&] {
          KIBSVMPredictDriverPop driver(testing.get(), parameters, out[0].get(), out[3].get());
          driver.execute();
        }))
      return;
    // Leaves the ID and the fitted value, the two columns pairedPredictions reads.
    out[3]->removeColumn(out[3]->getColumnCount() - 1);
    writeTestingStat(candidate, out[3].get());
    writeResults(candidate, out[3].get(), out[0].get());
  } else if (method == "HGBT") {
    MODELCOMP::createTableByJson(out, HGBT_TAB_INFO, training.get());
    if (!checkNumOfTables(*this, candidate, 6, out, "runHGBT")) return;
    if (!mcReportFailure(*this, candidate, "Get exception when calling HGBT training!", [&] {
          KIBGBTTrainDriverPop driver(training.get(), parameters, out[0].get(), out[1].get(), out[2].get(),
                                      out[3].get(), out[4].get());
          driver.execute();
        }))
      return;
    writeTrainingStat(candidate, out[3].get());
    writeTrainingStat(candidate, out[4].get());
    parameters->clear();
    // Predictions go to table 5, which the training did not touch, so only the parameters had to
    // be emptied before this step.
    if (!mcReportFailure(*this, candidate, "Get exception when calling HGBT predict!", [&] {
          KIBGBTPredictDriverPop driver(testing.get(), out[0].get(), parameters, out[5].get());
          driver.execute();
        }))
      return;
    writeTestingStat(candidate, out[5].get());
    // The model table has three columns here. writeResults takes the first and the last, so the
    // tree index in the middle does not reach the output.
    writeResults(candidate, out[5].get(), out[0].get());
  } else {
    // Any other method takes the transformed regressions' step, which makes
    // their tables and then finds no regression of that name.
    MODELCOMP::changeOrAddIntParm(parameters, "PMML_EXPORT", 1);
    MODELCOMP::createTableByJson(out, NLR_TAB_INFO, training.get());
    checkNumOfTables(*this, candidate, 4, out, "runGEOR");
    KIB_TRACE(TRACE_KIB_MODELCOMP, 1) << "The no linear regression model is not supported";
    writeErrorMsg(candidate, "The model is not supported");
  }
}

// Returns the predicted values in ascending ID order, lined up with m_testingIds and m_actual,
// after checking that the IDs are the same ones. Predictions for the IDs 3, 1, 2 are read in the
// row order 1, 2, 0. A missing, additional or repeated ID raises an error, because the values
// would otherwise be scored against the wrong rows.
qtk::vector<double> KIBModelCompRegressionDriverPop::pairedPredictions(const Table* predictions) const {
  const ColumnBase* ids = predictions->getColumn(0);
  const std::uint64_t n = ids->size64();
  const qtk::vector<unsigned> order = mcAscending(ids, n, m_allocator);
  KibCancelCounter polls(kIdsBetweenPolls);
  // The counts are compared first, so the loop cannot run past the end of m_testingIds.
  bool same = n == m_testingIds.size();
  for (std::uint64_t i = 0; same && i < n; ++i) {
    polls.add(1);
    same = mcLabel(ids, order[i], m_allocator) == m_testingIds[i];
  }
  if (!same) {
    KIB_TRACE(TRACE_KIB_MODELCOMP, 1) << "size of actual & predicted value are different";
    KIB_RAISE(ERR_KIB_MODEL_COMPARISON_ERROR, "ERROR", "size of actual & predicted value are different");
  }
  qtk::vector<double> out{qtk::stl_allocator<double>(m_allocator)};
  out.reserve(n);
  for (unsigned r : order) {
    polls.add(1);
    out.push_back(mcNumberAt(predictions->getColumn(1), r));
  }
  return out;
}

// Stages five rows for the candidate, one per measure. Actual values 1 and 3 with predictions 2
// and 3 have the mean 2, squared errors summing to 1 and squared distances from the mean summing
// to 2. That gives MSE 0.5, RMSE about 0.707, MAE 0.5, MAPE 50 and R2 0.5.
void KIBModelCompRegressionDriverPop::writeTestingStat(std::uint32_t candidate, const Table* predictions) {
  const qtk::vector<double> predicted = pairedPredictions(predictions);
  const std::size_t n = predicted.size();
  double mean = 0;
  for (double a : m_actual) mean += a;
  mean /= static_cast<double>(n);
  double sse = 0, sae = 0, sre = 0, sst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = m_actual[i], p = predicted[i];
    sse += (a - p) * (a - p);
    sae += std::fabs(a - p);
    sst += (a - mean) * (a - mean);
    // every row counts, an actual value of 0 with the term its division gives
    sre += std::fabs(a - p) / std::fabs(a);
  }
  // R2 of a constant testing set has no value: its cell stays NULL rather
  // than a made-up -1 that reads like a fit worse than the mean. MAPE divides
  // by |a| so that a negative actual value cannot lower it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double mse = sse / static_cast<double>(n);
  const double values[5] = {mse, std::sqrt(mse), sae / static_cast<double>(n), 100.0 * sre / static_cast<double>(n),
                            sst == 0 ? nan : 1.0 - sse / sst};
  static const char* const names[5] = {"MSE", "RMSE", "MAE", "MAPE", "R2"};
  Table* t = m_staged[candidate].testingStat.get();
  const std::uint64_t r = t->getColumn(0)->size64();
  for (std::uint64_t k = 0; k < 5; ++k) {
    t->getColumn(0)->set(r + k, std::string_view(m_candidates[candidate].id));
    t->getColumn(1)->set(r + k, std::string_view(names[k]));
    // NaN is written as NULL. Besides unreadable values it comes from an empty testing set, where
    // each sum is divided by 0, and from an actual value of 0 that was predicted as 0, which makes
    // MAPE 0/0.
    if (std::isnan(values[k]))
      t->getColumn(2)->setNull(r + k);
    else
      t->getColumn(2)->set(r + k, std::string_view(ModelEvaluation::numberText(values[k])));
  }
}

void KIBModelCompRegressionDriverPop::writeResults(std::uint32_t candidate, const Table* predictions,
                                                   const Table* model) {
  // Pairs the predictions a second time, as writeTestingStat does not keep its result. Index i
  // then names one testing row in the IDs, the actual values and the predictions.
  const qtk::vector<double> predicted = pairedPredictions(predictions);
  const qtk::string& id = m_candidates[candidate].id;
  Table* p = m_staged[candidate].predict.get();
  const std::uint64_t base = p->getColumn(0)->size64();
  KibCancelCounter polls(kIdsBetweenPolls);
  for (std::uint64_t i = 0; i < predicted.size(); ++i) {
    polls.add(1);
    p->getColumn(0)->set(base + i, std::string_view(id));
    p->getColumn(1)->set(base + i, std::string_view(m_testingIds[i]));
    p->getColumn(2)->set(base + i, std::string_view(ModelEvaluation::numberText(m_actual[i])));
    p->getColumn(3)->set(base + i, std::string_view(ModelEvaluation::numberText(predicted[i])));
  }
  // The model's row index and content (its last column).
  Table* m = m_staged[candidate].model.get();
  const std::uint64_t mb = m->getColumn(0)->size64();
  // The model tables differ in width, but each has its row index first and its text last, so
  // taking the last column works for all of them.
  const std::size_t content = model->getColumnCount() - 1;
  for (std::uint64_t j = 0; j < model->getColumn(0)->size64(); ++j) {
    m->getColumn(0)->set(mb + j, std::string_view(id));
    m->getColumn(1)->set(mb + j, std::string_view(ModelEvaluation::labelText(model->getColumn(0), j)));
    m->getColumn(2)->set(mb + j, std::string_view(mcText(model, content, j)));
  }
}

void KIBModelCompRegressionDriverPop::writeTrainingStat(std::uint32_t candidate, const Table* statistics) {
  const std::size_t columns = statistics->getColumnCount();
  // Two input shapes are known: name and value, or name with an integer, a double and a text
  // value. A table of any other width adds no rows.
  if (columns != 2 && columns != 4) return;
  Table* t = m_staged[candidate].trainingStat.get();
  const std::uint64_t base = t->getColumn(0)->size64();
  for (std::uint64_t i = 0; i < statistics->getColumn(0)->size64(); ++i) {
    const std::uint64_t row = base + i;
    t->getColumn(0)->set(row, std::string_view(m_candidates[candidate].id));
    t->getColumn(1)->set(row, std::string_view(mcText(statistics, 0, i)));
    if (t->getColumnCount() == 3) {
      // The value as text: the first value column that is not NULL.
      const std::size_t first =
          columns == 2 ? 1
                       : 1 + (statistics->getColumn(1)->isNull(i) ? (statistics->getColumn(2)->isNull(i) ? 2 : 1) : 0);
      // With four input columns, a row whose integer is NULL and whose double is 0.1 takes column
      // 2. When both numbers are NULL, column 3 is taken, and if that is NULL too the output cell
      // is NULL.
      const ColumnBase* c = statistics->getColumn(first);
      if (c->isNull(i))
        t->getColumn(2)->setNull(row);
      else
        t->getColumn(2)->set(row, std::string_view(ModelEvaluation::labelText(c, i)));
    } else if (columns == 2) {
      // A plain name and value pair has no typed number, so it goes to the text column and the two
      // number columns stay NULL.
      t->getColumn(2)->setNull(row);
      t->getColumn(3)->setNull(row);
      impl_kib::copyCell(statistics->getColumn(1), i, t->getColumn(4), row);
      // Overwrites the copied cell when the value was a number, so that it is written in the same
      // number format as the testing statistics. NULLs and texts stay as copied.
      if (!statistics->getColumn(1)->isNull(i) && statistics->getColumn(1)->getValueType() != KoltTypes::TYPE_STRING) {
        double v = 0;
        statistics->getColumn(1)->get(i, v);
        t->getColumn(4)->set(row, std::string_view(ModelEvaluation::numberText(v)));
      }
    } else {
      // The output starts with the model's ID, so each input column lands one place further right:
      // 1 to 3 become 2 to 4.
      for (std::size_t c = 1; c < 4; ++c) impl_kib::copyCell(statistics->getColumn(c), i, t->getColumn(c + 1), row);
    }
  }
}

// For failures found by this driver itself, which have no host error number: that cell is NULL.
// The row goes to the candidate's staged table, which its own job alone writes at this time, so no
// lock is taken.
void KIBModelCompRegressionDriverPop::writeErrorMsg(std::uint32_t candidate, const std::string& message) {
  Table* t = m_staged[candidate].message.get();
  const std::uint64_t r = t->getColumn(0)->size64();
  t->getColumn(0)->set(r, std::string_view(m_candidates[candidate].id));
  t->getColumn(1)->set(r, std::string_view(mcTimeStamp()));
  t->getColumn(2)->setNull(r);
  t->getColumn(3)->set(r, std::string_view(message));
}

// The counterpart of writeErrorMsg for a caught exception, with the error number filled in. A
// candidate can collect several MESSAGE rows, since each call appends behind those already staged.
void KIBModelCompRegressionDriverPop::writeError(std::uint32_t candidate, const qtk::exception& e) {
  const std::string text = kibExceptionText(e);
  Table* t = m_staged[candidate].message.get();
  const std::uint64_t r = t->getColumn(0)->size64();
  t->getColumn(0)->set(r, std::string_view(m_candidates[candidate].id));
  t->getColumn(1)->set(r, std::string_view(mcTimeStamp()));
  t->getColumn(2)->set(r, static_cast<std::int32_t>(e.error_no()));
  t->getColumn(3)->set(r, std::string_view(text));
}

// Cloning and then clearing gives an empty table with the caller's columns. That keeps the choice
// between three and five columns in the training statistics, which writeTrainingStat looks up on
// the staged table. It has to run before the jobs start, because they use elements of m_staged
// without a lock.
void KIBModelCompRegressionDriverPop::stageOutputs() {
  auto empty = [](const Table* t) {
    McTable c = mcAdopt(t->clone());
    c->clear();
    return c;
  };
  m_staged.clear();
  m_staged.resize(m_candidates.size());
  for (Staged& s : m_staged) {
    s.model = empty(m_t.model);
    s.predict = empty(m_t.predict);
    s.trainingStat = empty(m_t.trainingStat);
    s.testingStat = empty(m_t.testingStat);
    s.message = empty(m_t.message);
  }
  m_nextFlush = 0;
}

// Ends the job's hold on the candidate's staged tables. Once done is set, any job that flushes may
// append and empty them, so nothing may be staged for this candidate afterwards. The flag is set
// under the mutex because other jobs read it while they flush.
void KIBModelCompRegressionDriverPop::candidateDone(std::uint32_t candidate) {
  Synchronization::Mutex::ScopedLock lock(modelComparisonMutex());
  m_staged[candidate].done = true;
  flushFinished();
}

void KIBModelCompRegressionDriverPop::flushFinished() {
  // in slices, the cancel polled before each: a candidate's rows are the
  // testing set's, millions of texts
  auto append = [](Table* from, Table* to) {
    // Read once before the columns are copied: column 0 is the first to grow, and taking its size
    // again would put the later columns too far down.
    const std::uint64_t base = to->getColumn(0)->size64();
    for (std::size_t c = 0; c < from->getColumnCount(); ++c) {
      const ColumnBase* f = from->getColumn(c);
      ColumnBase* t = to->getColumn(c);
      const std::uint64_t n = f->size64();
      for (std::uint64_t first = 0; first < n; first += kIdsBetweenPolls) {
        kibPollCancel();
        const std::uint64_t count = std::min<std::uint64_t>(kIdsBetweenPolls, n - first);
        // writeTo copies the whole slice at once. When it returns false, the same rows are copied
        // cell by cell.
        if (f->writeTo(first, count, *t, base + first)) continue;
        for (std::uint64_t r = first; r < first + count; ++r) impl_kib::copyCell(f, r, t, base + r);
      }
    }
    from->clear();
  };
  // Stops at the first candidate that is not done, which keeps the output in configuration order.
  // If candidates 1 and 2 finish before 0, nothing is appended for them; when 0 finishes, its job
  // appends all three.
  while (m_nextFlush < m_staged.size() && m_staged[m_nextFlush].done) {
    Staged& s = m_staged[m_nextFlush];
    append(s.model.get(), m_t.model);
    append(s.predict.get(), m_t.predict);
    append(s.trainingStat.get(), m_t.trainingStat);
    append(s.testingStat.get(), m_t.testingStat);
    append(s.message.get(), m_t.message);
    ++m_nextFlush;
  }
}

}  // namespace ZFN_KIB
