/*
 * Trains one decision tree on a copy of the caller's table and writes the model, rules, confusion
 * matrix and search results into the output tables. execute() runs the whole path: prepare the
 * copy, check the table layouts, code the columns, load the container, search parameters if asked,
 * grow the tree and hand it to writeOutputs(). The output form, fixed in the constructor from the
 * algorithm code and anyForm, decides which table takes which result and which layouts are
 * accepted. The steps depend on their order: from verifyTables() on, the target is taken to be the
 * last column, and the row count is valid only after codeColumns() has removed rows.
 */
#include "Classification/DecisionTree/Driver/DcCreateModelDriver.h"

#include <cmath>
#include <map>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Classification/DecisionTree/DataContainer/KIBDataContainer.h"
#include "Classification/DecisionTree/DataContainer/Transformation.h"
#include "Classification/DecisionTree/DataContainer/impl/DiscreteVisitor.h"
#include "Classification/DecisionTree/DataContainer/impl/DupDataVisitor.h"
#include "Classification/DecisionTree/DecisionTreeCreateTreeModel.h"
#include "Classification/DecisionTree/Driver/DcMetrics.h"
#include "Classification/DecisionTree/Driver/DcTreeParameters.h"
#include "Classification/DecisionTree/Driver/DcTreeTraining.h"
#include "Classification/DecisionTree/Model/DcFieldsInformation.h"
#include "Classification/DecisionTree/Model/DecisionTreeJsonModel.h"
#include "Classification/DecisionTree/PruningTreeModel/TreeModelPruning.h"
#include "services/KIBTableTypeVerifier.h"
#include "Utilities/Kits/TableProcess.h"
#include <qtk/allocator.h>

#include "Utilities/PMML/Pmml.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace {

void verify(const char* pattern, const InternalTable* t) { TableVerifier(pattern).verify(t); }

// Lists the dictionary's fields in their own order for the JSON and PMML writers. The
// transformation is taken over from the field as it is, so the list is meant for use while dict is
// alive.
std::vector<DtModelField> modelFields(const KIBDataContainer& dict) {
  std::vector<DtModelField> fields;
  for (std::size_t i = 0; i < dict.size(); ++i) {
    const FieldBase* f = dict.field(i);
    const FieldDefinition& d = f->getDefinition();
    DtModelField m;
    m.id = static_cast<std::int32_t>(d.id);
    m.name = d.name;
    m.kind = d.opType;
    m.dataType = d.dataType;
    m.transformation = f->getTransformation();
    fields.push_back(m);
  }
  // Runs after the loop because it works on the complete list, not on a single field.
  DT::fillSource(fields);
  return fields;
}

}  // namespace

// The tables arrive by position and get their roles here. out2 is taken only in the any-algorithm
// form; the other two forms do not keep it.
DcCreateModelDriver::DcCreateModelDriver(qtk::allocator& allocator, int algorithm, InternalTable* data,
                                         InternalTable* params, InternalTable* out1, InternalTable* out2,
                                         InternalTable* out3, InternalTable* out4, InternalTable* out5, bool anyForm,
                                         tulm::ZFNProgressIndicator* progress)
    : m_allocator(allocator),
      m_algorithm(algorithm),
      m_source(data),
      m_params(params),
      m_anyForm(anyForm),
      m_form(formOf(algorithm, anyForm)),
      m_progress(progress) {
  m_out.model = out1;
  // These two may be null: verifyTables() then skips them, and searchParameters() raises an error
  // only if a search is requested.
  m_out.searchReport = out4;
  m_out.chosenParameters = out5;
  switch (m_form) {
    case Form::AnyForm:
      m_out.rules = out2;
      m_out.confusion = out3;
      break;
    case Form::C45OrChaid:
      // One table serves two results, so writeOutputs() puts either the rules or the PMML text
      // here, while the JSON model goes to the first output.
      m_out.rulesOrPmml = out3;
      break;
    case Form::Cart:
      m_out.confusion = out3;
      break;
  }
}

DcCreateModelDriver::~DcCreateModelDriver() = default;

// Admits only the metrics offered to the kind of tree at hand, so args must already hold
// isRegression and numClasses. For example, numClasses = 3 without regression selects
// kMultiClassTree, while 2 or fewer selects kTwoClassTree.
DT::DcMetric DcCreateModelDriver::readCVMetric(const InternalTable* params, const DT::DC_CR_TREE_ARGS& args) {
  const unsigned kind = args.isRegression      ? DT::kRegressionTree
                        : args.numClasses <= 2 ? DT::kTwoClassTree
                                               : DT::kMultiClassTree;
  std::vector<qtk::string> names;
  for (const DT::DcMetricInfo& m : DT::dcMetrics())
    if ((m.offeredTo & kind) != 0) names.emplace_back(m.name);
  KibParameters<qtk::string> sp(params);
  sp.registerParameter("EVALUATION_METRIC", qtk::string(args.isRegression ? "RMSE" : "ERROR_RATE"),
                       new discreteChecker<qtk::string>(names));
  const std::string name(sp["EVALUATION_METRIC"].data(), sp["EVALUATION_METRIC"].size());
  // Repeats the mask test used for the admitted names, so a name resolves only to a metric offered
  // to this kind of tree.
  for (const DT::DcMetricInfo& m : DT::dcMetrics())
    if ((m.offeredTo & kind) != 0 && name == m.name) return m.metric;
  return DT::DcMetric::ErrorRate;  // not reached: the checker admits only the names above
}

// Appends k * k rows, one for each pair of class labels, pairs without a count included. Nothing
// is written for a regression tree, a tree without classes or a missing table.
void DcCreateModelDriver::calcConfusionMatrix(const DecisionTreeCreateTreeModel& tree) {
  InternalTable* out = m_out.confusion;
  const std::size_t k = static_cast<std::size_t>(tree.getNumOfClasses());
  if (out == nullptr || k == 0 || tree.args.isRegression) return;
  const auto counts = tree.confusionCounts();
  // Read once before the first write, so that the whole block is offset from the same point and
  // follows rows already in the table.
  const std::uint64_t base = out->getColumn(0)->size64();
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t p = 0; p < k; ++p) {
      // With base = 10, k = 3, a = 1 and p = 2 this is row 10 + 3 + 2 = 15, and its count is entry
      // 5 of counts.
      const std::uint64_t row = base + a * k + p;
      out->getColumn(0)->set(row, tree.classLabels[a]);
      out->getColumn(1)->set(row, tree.classLabels[p]);
      // A counts vector shorter than k * k gives 0 for the pairs it does not reach.
      const std::uint64_t c = a * k + p < counts.size() ? counts[a * k + p] : 0;
      out->getColumn(2)->set(row, static_cast<std::int32_t>(c));
    }
}

// Clears, for CART only, the null indicator of fields that have a transformation. It changes info
// in place, so it has to run before the JSON is written, and whatever reads info afterwards sees
// the cleared indicators too.
void DcCreateModelDriver::adjustTransInfoForCART(std::int32_t splitCriterion, const KIBDataContainer& dict,
                                                 DcFieldsInformation& info) {
  if (!DT::isCartCriterion(splitCriterion)) return;
  for (std::size_t i = 0; i < dict.size(); ++i) {
    const FieldBase* f = dict.field(i);
    const auto id = static_cast<std::int32_t>(f->getDefinition().id);
    // The position test comes first, so the null indicator is asked for only with fields that info
    // knows.
    if (info.position(id) >= 0 && f->getTransformation() != nullptr && info.getNullIndicator(id).first)
      info.setNullIndicator(id, {false, -1});
  }
}

void DcCreateModelDriver::serializeToJson(bool split, const KIBDataContainer& dict,
                                          const DecisionTreeCreateTreeModel& tree, const DcFieldsInformation& info,
                                          InternalTable* table) {
  // Without a table or a root there is nothing to write, and the memory request below is skipped
  // as well.
  if (table == nullptr || tree.root == nullptr) return;
  // The model text is built as a JSON document of the whole tree, outside
  // the call's allocator, about 2 KiB a node (its score distribution 48 bytes
  // a class), and of every value the fields' mappings hold, two array
  // entries of about 160 bytes together, the value's characters copied into
  // the document and the text as it grows: asked for before it is built.
  const std::size_t classes = tree.args.isRegression ? 0 : tree.classLabels.size();
  // Floating point keeps the products of the estimate from wrapping around as integers could.
  const long double nodes = static_cast<long double>(tree.nodeCount) + 1;
  std::uint64_t values = 0, characters = 0;
  // Fields without a transformation, or with one that is not a value mapping, fail the cast and
  // add nothing to the estimate.
  for (std::size_t i = 0; i < dict.size(); ++i)
    if (const auto* mapping = dynamic_cast<const ValueMappingBase*>(dict.field(i)->getTransformation())) {
      values += mapping->getDistinct();
      characters += mapping->valueCharacters();
    }
  // For nodeCount = 99, 3 classes and 10 mapped values with 50 characters, this asks for 100 *
  // (2048 + 144) + 1600 + 250 = 221050 bytes.
  kibRequireMemory(qtk::allocator::global_allocator(),
                   nodes * (2048.0L + 48.0L * classes) + 160.0L * values + 5.0L * characters,
                   "the model text of " + std::to_string(tree.nodeCount + 1) + " tree nodes and " +
                       std::to_string(values) + " mapped values");
  const std::string text = DT::writeTreeJson(modelFields(dict), *tree.root, tree.getAlgorithmCode(),
                                             tree.args.isRegression ? 0 : tree.classLabels.size(), info);
  DT::writeJsonModelRows(table, text, split);
}

// Only shrink == 1 turns shrinking on; other values, nonzero ones included, leave it off. split
// affects just how the finished text is laid out in rows.
void DcCreateModelDriver::serializeToPmml(bool split, int shrink, const KIBDataContainer& dict,
                                          const DecisionTreeCreateTreeModel& tree, const DcFieldsInformation& info,
                                          InternalTable* table) {
  if (table == nullptr || tree.root == nullptr) return;
  const std::string text = DT::writeTreePmml(modelFields(dict), *tree.root, tree.getAlgorithmCode(), tree.classLabels,
                                             tree.deepestDepth, tree.nodeCount, shrink == 1, info);
  DT::writePmmlModelRows(table, text, split);
}

// Appends one row per rule: its number, its text and, where the table has a third column, its
// value.
void DcCreateModelDriver::extractRules(DecisionTreeCreateTreeModel& tree, const DcFieldsInformation& info,
                                       InternalTable* table, qtk::allocator& allocator) {
  if (table == nullptr) return;
  // the rules' texts and values in the call's node until the table takes them
  qtk::vector<qtk::string> texts{qtk::stl_allocator<qtk::string>(allocator)};
  qtk::vector<double> values{qtk::stl_allocator<double>(allocator)};
  tree.extractRules(texts, values, info);
  const std::uint64_t base = table->getColumn(0)->size64();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Numbers start at 0 in each call, whatever the table already holds: with base = 4 the second
    // rule goes to row 5 with number 1.
    table->getColumn(0)->set(base + i, static_cast<std::int32_t>(i));
    table->getColumn(1)->set(base + i, texts[i]);
    // The table may have two columns or three. A rule without a matching value gets 0.0.
    if (table->getColumnCount() >= 3) table->getColumn(2)->set(base + i, i < values.size() ? values[i] : 0.0);
  }
}

// Works from its arguments alone, because the constructor calls it while the members are still
// being initialised. anyForm takes precedence over the algorithm code.
DcCreateModelDriver::Form DcCreateModelDriver::formOf(int algorithm, bool anyForm) {
  if (anyForm) return Form::AnyForm;
  return DT::algorithmOfDriverCode(algorithm) == DT::DcTreeAlgorithm::CART ? Form::Cart : Form::C45OrChaid;
}

// Driver codes and values of the ALGORITHM parameter go through different mappings and must not be
// interchanged. The parameter, limited to 1 to 3, counts only in the any-algorithm form, where the
// constructor's code is not consulted.
DT::DcTreeAlgorithm DcCreateModelDriver::readAlgorithm() const {
  if (!m_anyForm) return DT::algorithmOfDriverCode(m_algorithm);
  KibParameters<int> ap(m_params);
  ap.registerParameter("ALGORITHM", new rangeChecker<int>(1, 3, true, true));
  return DT::algorithmOfParameter(ap["ALGORITHM"]);
}

std::string DcCreateModelDriver::moveDependentLast(InternalTable* data) const {
  qtk::string dependent;
  // The last column's name is the starting value given to adjustDependent(). The test avoids
  // computing an index of -1 for a table without columns.
  if (data->getColumnCount() > 0) {
    const auto& n = data->getColumn(data->getColumnCount() - 1)->getName();
    dependent.assign(n.data(), n.size());
  }
  // A result of 1 means that the dependent variable was not found; it becomes an error naming the
  // variable.
  const bool notFound = impl_kib::adjustDependent<false, true>(data, m_params, dependent) == 1;
  std::string name(dependent.data(), dependent.size());
  if (notFound) {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "Cannot find defined dependent variable " << name;
    KIB_RAISE(ERR_KIB_COMM_DEPENDENT_NOT_FOUND, "VAR", name);
  }
  return name;
}

// Must run after the ID column is gone and the target is last, as the final group of the data
// pattern describes the target. CART also accepts a double there, for regression; C4.5 and CHAID
// take only integer or string.
void DcCreateModelDriver::verifyTables(const InternalTable* data, DT::DcTreeAlgorithm algorithm) const {
  verify(algorithm == DT::DcTreeAlgorithm::CART ? "[ISd]+[ISd]" : "[ISd]+[IS]", data);
  switch (m_form) {
    case Form::AnyForm:
      verify("IS", m_out.model);
      verify("IS", m_out.rules);
      verify("SSI", m_out.confusion);
      break;
    case Form::C45OrChaid:
      verify("IS", m_out.model);
      // This table must not be null in this form, since its column count picks the pattern. The
      // optional third column receives the rule values.
      verify(m_out.rulesOrPmml->getColumnCount() == 3 ? "ISd" : "IS", m_out.rulesOrPmml);
      break;
    case Form::Cart:
      // Rules may go into the model table in this form, hence the optional value column here as
      // well.
      verify(m_out.model->getColumnCount() == 3 ? "ISd" : "IS", m_out.model);
      verify("SSI", m_out.confusion);
      break;
  }
  verify("SIdS", m_params);
  if (m_out.searchReport != nullptr) verify("SS", m_out.searchReport);
  if (m_out.chosenParameters != nullptr) verify("SIdS", m_out.chosenParameters);
}

// Settles for each column whether it is categorical (1) or continuous (0), then removes unusable
// rows from data in place. A string column always becomes 1 and a double column 0, whatever the
// caller asked; an integer column keeps the requested flag.
DcCreateModelDriver::CodedColumns DcCreateModelDriver::codeColumns(InternalTable* data, DT::DcTreeAlgorithm algorithm,
                                                                   const DT::DcTreeParameters& prm,
                                                                   const std::string& dependent) const {
  CodedColumns coded;
  const auto flags = impl_kib::retrieveCategorical(data, m_params);
  const std::size_t ncol = data->getColumnCount();
  coded.categorical.assign(flags.begin(), flags.end());
  // Gives one flag per column: columns beyond the retrieved flags start as continuous.
  coded.categorical.resize(ncol, 0);
  for (std::size_t j = 0; j < ncol; ++j) {
    const int t = data->getColumn(j)->getValueType();
    std::int8_t& flag = coded.categorical[j];
    if (t == KoltTypes::TYPE_STRING)
      flag = 1;
    else if (t == KoltTypes::TYPE_DOUBLE)
      flag = 0;
    else if (t != KoltTypes::TYPE_INT && flag != 0)
      flag = 0;  // a real-number column of another host type cannot be coded: it stays continuous
    // The target counts here too, but a continuous target is rejected just below for C4.5 and
    // CHAID and the result is reset for CART, so a true value that leaves this method comes from
    // an attribute.
    if (flag == 0) coded.continuousPresent = true;
  }
  // Catches an integer target that was not declared categorical; the table check lets it pass
  // because it sees only the column type.
  if (algorithm != DT::DcTreeAlgorithm::CART && coded.categorical[ncol - 1] == 0) {
    const char* word = algorithm == DT::DcTreeAlgorithm::CHAID ? "CHAID" : "C45";
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << word << " supports only classification";
    KIB_RAISE(ERR_KIB_CLASSIFY_NOT_SUPPORT_ALG, "ALG", word);
  }
  if (algorithm == DT::DcTreeAlgorithm::CART) coded.continuousPresent = false;  // CART never discretizes

  // A null target drops its row only when the caller allows it; otherwise a single one ends the
  // training with an error.
  if (prm.allowMissingDependent == 1) {
    qtk::vector<std::uint64_t> cols;
    cols.push_back(ncol - 1);
    impl_kib::removeMissingRows(data, cols);
  } else if (data->getColumn(ncol - 1)->hasNulls()) {
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", dependent);
  }
  impl_kib::removeAllMissingRows(data, 0, ncol - 1);
  // Counted after both removals, because execute() passes this number on as the number of training
  // records.
  coded.rows = data->size64();
  // Checked before the empty table, so a categorical target with 0 or 1 rows reports missing
  // labels. A single row with a continuous target passes both checks.
  if (coded.rows <= 1 && coded.categorical[ncol - 1] == 1) KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_LABEL, "VAL", 2);
  // a regression tree over no rows would predict the mean of nothing
  if (coded.rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_source->getName());
  return coded;
}

// Does nothing without a resampling method. Otherwise it replaces args with the chosen parameters,
// so it has to run before the final tree is grown.
void DcCreateModelDriver::searchParameters(const DT::DcTreeParameters& prm, const CodedColumns& coded,
                                           const InternalTable* data, DT::DC_CR_TREE_ARGS& args) const {
  if (prm.resamplingMethod.empty()) return;
  if (m_out.searchReport == nullptr || m_out.chosenParameters == nullptr)
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG",
              "RESAMPLING_METHOD needs the statistics and parameter outputs, which this function does not have");
  DT::runParameterSearch(prm, args, coded.categorical, data, m_params, m_out.searchReport, m_out.chosenParameters,
                         m_progress, m_allocator, readCVMetric(m_params, args));
  // Only now is the chosen-parameter table filled; the current args go in along with it.
  args = DT::readParameters(m_out.chosenParameters, args);
  // Read only when a continuous attribute has to be discretized, which is never the case for CART.
  if (args.needDiscretization) {
    KibParameters<int> dp(m_out.chosenParameters);
    dp.registerParameter("DISCRETIZATION_TYPE", 0, new rangeChecker<int>(0, 1, true, true));
    args.discretizationType = dp["DISCRETIZATION_TYPE"];
  }
}

// Expects a grown tree with its dictionary, as both are dereferenced at once. The form selects the
// tables, and the output flags select what goes into them.
void DcCreateModelDriver::writeOutputs(const DT::DcTreeParameters& prm, DT::GrownTree& grown) {
  auto& tree = *grown.tree;
  auto& dict = *grown.dict;
  auto& info = grown.info;
  switch (m_form) {
    case Form::AnyForm:
      if (prm.outputConfusionMatrix == 1) calcConfusionMatrix(tree);
      if (prm.modelFormat == 1) {
        // The change to info lasts, so rules extracted below after a JSON model are built with the
        // cleared null indicators; after a PMML model they are not.
        adjustTransInfoForCART(prm.splitCriteria, dict, info);
        // Any nonzero outputRules splits the model text, but only the value 1 also writes rules: 2
        // would give a split model and no rules.
        serializeToJson(prm.outputRules != 0, dict, tree, info, m_out.model);
      } else {
        serializeToPmml(prm.outputRules != 0, prm.shrinkPmml, dict, tree, info, m_out.model);
      }
      if (prm.outputRules == 1) extractRules(tree, info, m_out.rules, m_allocator);
      break;
    case Form::C45OrChaid:
      // The shared table takes one result, and rules win if both rules and PMML are requested.
      if (prm.outputRules == 1)
        extractRules(tree, info, m_out.rulesOrPmml, m_allocator);
      else if (prm.pmmlExport != 0)
        serializeToPmml(prm.splitModel != 0, prm.shrinkPmml, dict, tree, info, m_out.rulesOrPmml);
      // Written in each case, whatever went into the shared table.
      serializeToJson(prm.splitModel != 0, dict, tree, info, m_out.model);
      break;
    case Form::Cart:
      // the first that applies: rules, PMML or JSON, all into the model table
      if (prm.outputConfusionMatrix == 1) calcConfusionMatrix(tree);
      if (prm.outputRules == 1) {
        extractRules(tree, info, m_out.model, m_allocator);
      } else if (prm.pmmlExport != 0) {
        serializeToPmml(prm.splitModel != 0, prm.shrinkPmml, dict, tree, info, m_out.model);
      } else {
        adjustTransInfoForCART(prm.splitCriteria, dict, info);
        serializeToJson(prm.splitModel != 0, dict, tree, info, m_out.model);
      }
      break;
  }
}

void DcCreateModelDriver::execute() {
  // The caller's table stays as it is: id removal, column moves and row
  // removals act on a copy, held while the tree grows: asked for first.
  kibRequireTableCopy(m_allocator, *m_source, "the training data's copy");
  // The handle owns the clone; data is a plain pointer into it and is valid only until this method
  // returns.
  qtk::smartptr_handle<InternalTable> copy;
  copy.adopt(m_source->clone());
  if (!copy) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  InternalTable* data = copy.get();
  // Done first, so that the ID column is neither taken for the last column nor trained on as an
  // attribute.
  impl_kib::removeID(data, m_params);
  const DT::DcTreeAlgorithm algorithm = readAlgorithm();
  const std::string dependent = moveDependentLast(data);

  // verify
  verifyTables(data, algorithm);
  const DT::DcTreeParameters prm(m_params, algorithm, m_anyForm);
  // A thread count of 0 is raised to 1.
  const int threads = static_cast<int>(std::max<std::uint32_t>(1, impl_kib::readNumThreads(m_params, 0.0)));

  // code
  const CodedColumns coded = codeColumns(data, algorithm, prm, dependent);
  DT::DC_CR_TREE_ARGS args = prm.treeArgs(algorithm);
  args.threads = threads;
  args.needDiscretization = coded.continuousPresent;
  // The count after row removal, not the caller's table size.
  args.numRecords = static_cast<std::int32_t>(coded.rows);
  std::vector<std::int8_t> invalid;
  std::unique_ptr<KIBDataContainer> container =
      DT::loadTrainingContainer(data, nullptr, nullptr, coded.categorical, threads, m_allocator, invalid, args);
  args.splitCriterion = DT::splitCriterionOf(algorithm);

  // train: the class priors are the caller's, with or without a search
  // (the chosen-parameter table holds only the searched parameters, and
  // the search's own trees weigh their classes by the caller's priors too)
  searchParameters(prm, coded, data, args);
  DT::GrownTree grown;
  // The invalid flags come from loading the container and must be passed on together with it.
  DT::growTree(*container, invalid, args, m_params, m_params, prm.seed, threads, m_allocator, grown);
  if (prm.outputStatistics == 1) grown.tree->statTreeModelInfo();

  // write
  writeOutputs(prm, grown);
}

}  // namespace ZFN_KIB
