// PMML tree-model scorer: the predicate tree of the PMML kit walked over the
// values of the data table, loaded into a scoring container.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/containers.h>

#include "Classification/DecisionTree/DataContainer/KIBDataContainer.h"
#include "Classification/DecisionTree/DataContainer/impl/DupDataVisitor.h"
#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/PdTree/PdTreeModel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace DT {

std::pair<int, int> getPmmlInfo(std::string_view text) {
  int naming = -1;
  int depth = -1;
  constexpr std::string_view key = "version=";
  if (text.size() <= 160) return {naming, depth};
  const std::size_t pos = text.find(key, 160);
  if (pos == std::string_view::npos) return {naming, depth};
  const std::size_t end = pos + 11 <= text.size() ? text.find("/>", pos + 11) : std::string_view::npos;
  if (pos + 11 < text.size() && text[pos + 11] >= '0' && text[pos + 11] <= '9') naming = text[pos + 11] - '0';
  if (end != std::string_view::npos && pos + 17 < end) {
    int v = 0;
    bool any = false;
    for (std::size_t i = pos + 17; i < end && text[i] != '"'; ++i) {
      if (text[i] < '0' || text[i] > '9' || v > 100000000) {
        any = false;
        break;
      }
      v = v * 10 + (text[i] - '0');
      any = true;
    }
    if (any) depth = v;
  }
  return {naming, depth};
}

}  // namespace DT

namespace {

[[noreturn]] void invalidPmml(const char* why) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "Invalid tree model: " << why;
  KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL);
}

std::size_t classCount(const TreeNodeBase* node) {
  std::map<std::string, SDValue> s;
  if (node->getSD(s) && !s.empty()) return s.size();
  std::map<int, SDValue> i;
  if (node->getSD(i) && !i.empty()) return i.size();
  return 0;
}

// Bytes a row of a container field of this data type takes.
std::size_t fieldRowBytes(int dataType) {
  return dataType == FieldTypes::STRING    ? sizeof(std::string)
         : dataType == FieldTypes::INTEGER ? sizeof(std::int32_t)
                                           : sizeof(double);
}

// The values of one variable in the loaded container: its field's value
// array and null rows, typed as the predicate tree reads them.
struct VariableValues {
  int dataType = FieldTypes::DOUBLE;
  const void* values = nullptr;
  const NullsIndexSet* nulls = nullptr;
  const void* at(std::size_t r) const {
    switch (dataType) {
      case FieldTypes::STRING:
        return static_cast<const std::string*>(values) + r;
      case FieldTypes::INTEGER:
        return static_cast<const std::int32_t*>(values) + r;
      default: {
        const double* v = static_cast<const double*>(values) + r;
        return std::isnan(*v) ? nullptr : v;  // a NaN cell scores as missing
      }
    }
  }
};

template <class T>
const T* fieldValues(FieldBase* f) {
  auto* w = dynamic_cast<FieldWrapper<T>*>(f);
  if (w == nullptr) invalidPmml("a field does not hold its data type");
  return w->data();
}

// The pairs a row ending in `node` gets: k pairs of the node's classes in
// the verbose form (fewer when the node lists fewer), else its label and
// confidence; appended to `out`.
void nodePairs(const TreeNodeBase& node, std::size_t k, DcScoringPairs& out) {
  std::map<std::string, SDValue> textSD;
  std::map<int, SDValue> intSD;
  node.getSD(textSD);
  if (textSD.empty()) node.getSD(intSD);
  if (k > 1) {
    std::size_t j = 0;
    if (!textSD.empty()) {
      for (const auto& [key, sd] : textSD)
        if (j++ < k) out.emplace_back(key, sd.probability);
    } else {
      for (const auto& [key, sd] : intSD)
        if (j++ < k) out.emplace_back(std::to_string(key), sd.probability);
    }
    return;
  }
  std::string label;
  node.getScore(label);
  if (label.empty()) label = "$Unknown$";
  double conf = 0.0;
  const auto it = textSD.find(label);
  if (it != textSD.end()) {
    conf = it->second.probability;
  } else if (!intSD.empty()) {
    try {
      std::size_t used = 0;
      const int key = std::stoi(label, &used);
      const auto jt = intSD.find(key);
      if (jt != intSD.end()) conf = jt->second.probability;
    } catch (const std::exception&) {
      conf = 0.0;
    }
  }
  out.emplace_back(std::move(label), conf);
}

}  // namespace

DcScoringWtPMMLTreeModel::DcScoringWtPMMLTreeModel(int threads, int verbose, qtk::allocator& allocator)
    : DcTreeScorer(threads, verbose, allocator) {}
DcScoringWtPMMLTreeModel::~DcScoringWtPMMLTreeModel() = default;

bool DcScoringWtPMMLTreeModel::deserialize(std::string_view text) {
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "DcScoringWtPMMLTreeModel: Begin scoring()";
  if (!m_model) {
    const auto info = DT::getPmmlInfo(text);
    auto model = std::make_unique<PdTreeModel>(info.first < 0 ? 1 : info.first, allocator());
    model->parsePmml(text, info.second);
    m_model = std::move(model);
  }
  if (m_model->m_root == nullptr) return false;
  m_fields.clear();
  const PmmlDataDictionary& dict = m_model->m_common->m_dataDictionary;
  for (int i = 0; i + 1 < dict.fieldCount(); ++i) {
    const PmmlDataFieldBase* f = dict.getField(i);
    if (f == nullptr) invalidPmml("a data dictionary field is missing");
    DcScoringField sf;
    sf.id = i;
    sf.name = f->m_name;
    sf.kind = f->m_optype;
    sf.dataType = f->m_dataType == 0 || f->m_dataType == 1 || f->m_dataType == 3 ? f->m_dataType : 17;
    m_fields.push_back(std::move(sf));
  }
  for (const auto& v : m_model->m_variables.variables)
    if (v.dictIndex < 0 || static_cast<std::size_t>(v.dictIndex) >= m_fields.size())
      invalidPmml("a predicate tests a field that is not an input");
  return true;
}

int DcScoringWtPMMLTreeModel::predict(const InternalTable* data, DcScoringPairs& pairs, int verbose,
                                      int threads) const {
  if (!m_model || m_model->m_root == nullptr) invalidPmml("no tree nodes");
  DcScoringFieldsSelector selector;
  selector.execute(m_fields, data);
  const std::size_t n = data->size64();
  const auto& variables = m_model->m_variables.variables;
  // The scoring container: one field per model input, loaded from its
  // column with null cells recorded (from two threads on in the
  // container's visiting jobs), asked for first with the per-node results.
  std::size_t k = 1;
  if (verbose == 1) {
    const std::size_t c = classCount(m_model->m_root);
    k = c == 0 ? 1 : c;
  }
  // The verbose form gives every row as many pairs as the root lists
  // classes: a node listing another number would leave slots empty or
  // drop classes.
  if (k > 1)
    for (const TreeNodeBase* node : m_model->m_nodes)
      if (node != nullptr && classCount(node) != k) invalidPmml("a node lists another number of classes than the root");
  const std::size_t nodes = m_model->m_nodes.size();
  long double rowBytes = 0;
  for (const DcScoringField& f : m_fields) rowBytes += static_cast<long double>(fieldRowBytes(f.dataType));
  kibRequireMemory(allocator(),
                   rowBytes * static_cast<long double>(n) +
                       static_cast<long double>(nodes) * (static_cast<long double>(k) * sizeof(DcScoringPair) +
                                                          sizeof(std::uintptr_t) * 2 + 2 * sizeof(std::uint32_t)),
                   "the scoring container of " + std::to_string(n) + " rows");
  KIBDataContainer container("ScoringData", allocator());
  std::vector<int> index(m_fields.size());
  std::vector<KIBDataContainer::Pair> load;
  load.reserve(m_fields.size());
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    const DcScoringField& f = m_fields[i];
    FieldDefinition def;
    def.id = static_cast<std::uint32_t>(f.id);
    def.name = f.name;
    def.opType = f.kind;
    def.dataType = f.dataType;
    // a kind the container keeps no such values for (a continuous text, a
    // categorical double) holds them as the kind that does
    if (container.createAppend(def) == nullptr) {
      def.opType = f.dataType == FieldTypes::STRING ? FieldTypes::CATEGORICAL : FieldTypes::CONTINUOUS;
      if (container.createAppend(def) == nullptr) invalidPmml("a field of an unsupported data type");
    }
    index[i] = static_cast<int>(i + 1);  // the field's column in the input table
    load.emplace_back(static_cast<std::uint32_t>(i), &index[i]);
  }
  DupDataNullCheckVisitor loader(selector.table());
  container.accept(&loader, load, threads);
  std::vector<VariableValues> vars(variables.size());
  for (std::size_t v = 0; v < variables.size(); ++v) {
    FieldBase* f = container.field(static_cast<std::size_t>(variables[v].dictIndex));
    VariableValues& vv = vars[v];
    vv.dataType = f->getDefinition().dataType;
    vv.nulls = f->getNullsIndexSet();
    vv.values = vv.dataType == FieldTypes::STRING    ? static_cast<const void*>(fieldValues<std::string>(f))
                : vv.dataType == FieldTypes::INTEGER ? static_cast<const void*>(fieldValues<std::int32_t>(f))
                                                     : static_cast<const void*>(fieldValues<double>(f));
  }
  // The nodes by address (the walk hands back a node), and each node's pairs
  // at pairsOf[first[i], first[i + 1]).
  qtk::vector<std::pair<const TreeNodeBase*, std::uint32_t>> byAddress{
      qtk::stl_allocator<std::pair<const TreeNodeBase*, std::uint32_t>>(allocator())};
  byAddress.reserve(nodes);
  qtk::vector<std::uint32_t> first{qtk::stl_allocator<std::uint32_t>(allocator())};
  first.reserve(nodes + 1);
  DcScoringPairs pairsOf{qtk::stl_allocator<DcScoringPair>(allocator())};
  pairsOf.reserve(nodes * k);
  for (const TreeNodeBase* node : m_model->m_nodes) {
    if (node == nullptr) continue;
    first.push_back(static_cast<std::uint32_t>(pairsOf.size()));
    byAddress.emplace_back(node, static_cast<std::uint32_t>(byAddress.size()));
    nodePairs(*node, k, pairsOf);
  }
  first.push_back(static_cast<std::uint32_t>(pairsOf.size()));
  std::sort(byAddress.begin(), byAddress.end());
  dcSizeScoringPairs(pairs, n * k);
  const PdTreeModel& model = *m_model;
  dcScoreInRanges(n, threads, [&](std::size_t from, std::size_t end) {
    // each variable's null rows from `from` on, stepped along with the rows
    std::vector<NullsIndexSet::const_iterator> nextNull(vars.size());
    for (std::size_t v = 0; v < vars.size(); ++v)
      nextNull[v] = vars[v].nulls->lower_bound(static_cast<std::uint32_t>(from));
    std::vector<const void*> values(vars.size());
    DcScoringPairs alone;  // a node the model does not list (none expected)
    for (std::size_t r = from; r < end; ++r) {
      for (std::size_t v = 0; v < vars.size(); ++v) {
        auto& nn = nextNull[v];
        if (nn != vars[v].nulls->end() && *nn == r) {
          values[v] = nullptr;
          ++nn;
        } else {
          values[v] = vars[v].at(r);
        }
      }
      const TreeNodeBase* node = model.walk(values);
      if (node == nullptr) {
        KIB_TRACE(TRACE_KIB_DECISIONTREE, 1)
            << "Null tree node passed to PmmlScoringFunctor::operator()(uint32_t, uint32_t)";
        KIB_RAISE(ERR_KIB_COMM_NULL_POINTER, "PARA", "node");
      }
      const auto at =
          std::lower_bound(byAddress.begin(), byAddress.end(), std::pair<const TreeNodeBase*, std::uint32_t>(node, 0));
      const DcScoringPair* own = nullptr;
      std::size_t count = 0;
      if (at != byAddress.end() && at->first == node) {
        own = pairsOf.data() + first[at->second];
        count = first[at->second + 1] - first[at->second];
      } else {
        alone.clear();
        nodePairs(*node, k, alone);
        own = alone.data();
        count = alone.size();
      }
      if (k > 1) {
        for (std::size_t j = 0; j < count; ++j) pairs[r * k + j] = own[j];
      } else {
        pairs[r] = own[0];
      }
    }
  });
  return 1;
}

}  // namespace ZFN_KIB
