// Loading and growing of one decision tree, shared by the training driver
// and the tasks of the tree search.
#include "Classification/DecisionTree/Driver/DcTreeTraining.h"

#include <cmath>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/DecisionTree/DataContainer/Transformation.h"
#include "Classification/DecisionTree/DataContainer/impl/DiscreteVisitor.h"
#include "Classification/DecisionTree/DataContainer/impl/DupDataVisitor.h"
#include "Classification/DecisionTree/PruningTreeModel/TreeModelPruning.h"
#include "Utilities/PMML/Pmml.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {
namespace DT {

// Builds the container in a fixed order: define the fields, load the rows, flag the entirely null
// attributes, code the categorical columns, then settle the target. Regression or classification
// follows from the target's field type, not from what args held on entry. The table needs at least
// one column, and categorical one flag per column, the target included.
std::unique_ptr<KIBDataContainer> loadTrainingContainer(const InternalTable* data, const std::uint64_t* first,
                                                        const std::uint64_t* last,
                                                        const std::vector<std::int8_t>& categorical, int threads,
                                                        qtk::allocator& allocator, std::vector<std::int8_t>& invalid,
                                                        DC_CR_TREE_ARGS& args, const char* name) {
  // Training container: one field per column, the target last.
  auto owner = makeContainer(name, allocator);
  KIBDataContainer& container = *owner;
  const std::size_t ncol = data->getColumnCount();
  for (std::size_t j = 0; j < ncol; ++j) {
    const ColumnBase* col = data->getColumn(j);
    FieldDefinition def;
    def.id = static_cast<std::uint32_t>(j);
    def.name.assign(col->getName().data(), col->getName().size());
    def.dataType = getDataTypeOfColumn(col);
    // A string column is categorical whatever its flag says; a column of another type is
    // continuous unless flagged.
    def.opType = categorical[j]
                     ? FieldTypes::CATEGORICAL
                     : (def.dataType == FieldTypes::STRING ? FieldTypes::CATEGORICAL : FieldTypes::CONTINUOUS);
    def.target = j + 1 == ncol ? 1 : 0;
    if (container.createAppend(def) == nullptr) KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", def.name);
  }
  // the rows' values and codes, asked for before they are loaded
  container.requireRows(first != nullptr && first != last ? static_cast<std::uint64_t>(last - first) : data->size64());
  {
    // Sized once up front because pairs keeps pointers to its elements; growing it later would
    // leave them dangling. Both vectors must live until accept returns.
    std::vector<int> index(ncol);
    std::vector<KIBDataContainer::Pair> pairs;
    for (std::size_t j = 0; j < ncol; ++j) {
      index[j] = static_cast<int>(j);
      pairs.emplace_back(static_cast<std::uint32_t>(j), &index[j]);
    }
    DupDataNullCheckVisitor loader(data, first, last);
    container.accept(&loader, pairs, threads);
  }
  // One flag per attribute; the target, being last, gets none. An attribute is flagged when its
  // null count equals the row count, so 100 nulls in 100 rows give 1 and 99 give 0.
  invalid.assign(ncol - 1, 0);
  for (std::size_t j = 0; j + 1 < ncol; ++j) {
    const NullsIndexSet* nulls = container.field(j)->getNullsIndexSet();
    invalid[j] = (nulls != nullptr && nulls->size() == container.field(0)->size()) ? 1 : 0;
  }
  // Has to come before the target is examined: the class branch below expects integer codes and
  // takes the number of classes from the mapping.
  container.mapCategorical2Integer(threads);

  FieldBase* target = container.field(container.size() - 1);
  if (target->getDefinition().opType == FieldTypes::CONTINUOUS) {
    args.isRegression = true;
    args.numClasses = 0;
  } else {
    if (dynamic_cast<CategoricalField<int>*>(target) == nullptr || target->getTransformation() == nullptr)
      KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Empty field.");
    args.numClasses = static_cast<std::int32_t>(getDistinct(target->getTransformation()));
    // A target with a single distinct label leaves nothing to separate, so the call ends with an
    // error.
    if (args.numClasses < 2) {
      KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "The number of classes should be at least 2.";
      KIB_RAISE(ERR_KIB_CLASSIFY_LACK_OF_LABEL, "VAL", 2);
    }
    args.isRegression = false;
  }

  // A regression target stored as integers trains on a double copy.
  if (args.isRegression) {
    // The cast fails for a target already held as doubles, which then stays as it is.
    if (auto* it = dynamic_cast<ContinuousField<int>*>(target)) {
      FieldDefinition def = it->getDefinition();
      def.name += "Derived";
      def.dataType = FieldTypes::DOUBLE;
      auto* dbl = dynamic_cast<ContinuousField<double>*>(createDoubleContinuousField(def, allocator));
      if (dbl == nullptr) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null double continues field");
      dbl->resize(it->size());
      // Null rows become NaN and the null set is copied as well, so both ways of marking a missing
      // target agree.
      for (std::size_t r = 0; r < it->size(); ++r)
        dbl->values()[r] =
            it->isNull(static_cast<std::uint32_t>(r)) ? std::nan("") : static_cast<double>(it->values()[r]);
      dbl->nulls() = it->nulls();
      // The double copy takes the last position, where growTree looks for the target, and keeps a
      // link to the integer field it replaces. From here on the local target still points to the
      // integer field.
      FieldBase* old = container.swap(container.size() - 1, dbl);
      dbl->setLinkedField(old);
    }
  }

  return owner;
}

// Changes the container it is given: continuous fields may be discretized and the flagged fields
// are removed. The results are left in out, which owns them.
void growTree(KIBDataContainer& container, const std::vector<std::int8_t>& invalid, DC_CR_TREE_ARGS& args,
              const InternalTable* binParams, const InternalTable* priorTable, int seed, int threads,
              qtk::allocator& allocator, GrownTree& out, const char* dictName) {
  // Discretization of the continuous attributes (C4.5, CHAID).
  if (args.needDiscretization) {
    KibParameters<int> bins(binParams);
    std::map<std::string, int*> dargs;
    int type = args.discretizationType;
    dargs["DISCRETIZATION_TYPE"] = &type;
    // dargs holds addresses of these elements and of type, so counts must keep its size and both
    // must outlive the visitor. A field named AGE reads its bin count from AGE_BIN_, or gets 10.
    std::vector<int> counts(container.size(), 10);
    for (std::size_t i = 0; i < container.size(); ++i) {
      const std::string key = container.field(i)->getDefinition().name + "_BIN_";
      bins.registerParameter(key, 10, new btChecker<int>(2, true));
      counts[i] = bins[key];
      dargs[key] = &counts[i];
    }
    std::unique_ptr<DummyVisitor> visitor(createDiscreteVisitor(&container, dargs, allocator));
    container.discretization(visitor.get(), threads);
  }

  // Taken before the invalid fields are removed, so the dictionary still lists the entirely null
  // columns that the tree cannot use.
  out.dict = makeContainer(dictName, allocator);
  out.dict->cloneWithOutData(container);
  removeInvalidFields(container, invalid);
  out.heldOut.reset(splitKIBDataContainer(seed, 1.0 - args.percentage, &container));
  auto& heldOut = out.heldOut;
  // For algorithms other than CART the null sets of the held-out rows are emptied, which must
  // happen before these rows are used for pruning.
  if (heldOut && args.algorithm != DcTreeAlgorithm::CART)
    for (std::size_t i = 0; i < heldOut->size(); ++i)
      if (NullsIndexSet* s = heldOut->field(i)->getNullsIndexSet()) s->clear();
  DcFieldsInformation& info = out.info;
  // Filled after the removal and the split, so it describes the fields the tree is really grown
  // on.
  info.create(container);

  std::map<std::string, double> priors;
  if (!args.isRegression) {
    KibParameters<double> pp(priorTable);
    const auto* mapping =
        dynamic_cast<const ValueMappingBase*>(container.field(container.size() - 1)->getTransformation());
    // The target is still the last field here, since the invalid flags cover attributes only.
    // Class codes run from 0 to numClasses - 1 and are turned back into labels to form the keys.
    for (std::int32_t c = 0; mapping != nullptr && c < args.numClasses; ++c) {
      std::string label;
      mapping->get(c, label);
      const std::string key = label + "_PRIOR_";
      // Only classes listed in the table get an entry. With classes yes and no and a single row
      // yes_PRIOR_ = 0.7, the map holds that one key, suffix included, and no is absent rather
      // than 0.
      if (pp.checkItem(key)) {
        pp.registerParameter(key, 0.0, new btChecker<double>(0.0, true));
        priors[key] = pp[key];
      }
    }
  }
  // Regression, and classification without any listed prior, passes a null pointer instead of an
  // empty map.
  out.tree.reset(Learner::training(container, priors.empty() ? nullptr : &priors, args, info));
  auto& tree = out.tree;
  // Must stay ahead of the pruning, which dereferences the tree.
  if (!tree || tree->root == nullptr) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Empty field.");
  // Without held-out rows the tree stays as grown.
  if (heldOut) pruningTreeModel(args, *heldOut, *tree);
}

}  // namespace DT
}  // namespace ZFN_KIB
