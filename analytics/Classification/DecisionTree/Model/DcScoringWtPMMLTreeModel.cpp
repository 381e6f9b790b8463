// PMML tree-model scorer: the predicate tree of the PMML kit walked over the
// data table's values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/containers.h>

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

// Column values of one variable, typed as the predicate tree reads them:
// one range of rows, filled by the job that scores it, in the scoring's
// allocator; one missing byte per row.
struct VariableColumn {
  explicit VariableColumn(qtk::allocator& allocator)
      : texts(qtk::stl_allocator<std::string>(allocator)),
        ints(qtk::stl_allocator<std::int32_t>(allocator)),
        doubles(qtk::stl_allocator<double>(allocator)),
        missing(qtk::stl_allocator<char>(allocator)) {}
  int dataType = 3;
  qtk::vector<std::string> texts;
  qtk::vector<std::int32_t> ints;
  qtk::vector<double> doubles;
  qtk::vector<char> missing;
  const void* at(std::size_t r) const {
    if (missing[r]) return nullptr;
    switch (dataType) {
      case 0:
        return &texts[r];
      case 1:
        return &ints[r];
      default:
        return &doubles[r];
    }
  }
  // Bytes a row of a variable of this type takes.
  static std::size_t rowBytes(int dataType) {
    return 1 + (dataType == 0 ? sizeof(std::string) : dataType == 1 ? sizeof(std::int32_t) : sizeof(double));
  }
};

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
    auto model = std::make_unique<PdTreeModel>(info.first < 0 ? 1 : info.first, getGlobalKIBAllocator());
    model->parsePmml(text, info.second);
    m_model = std::move(model);
  }
  if (m_model->m_root == nullptr) return false;
  // Every node lists as many classes as the root: the verbose form reserves
  // that many result slots per row.
  const std::size_t k = classCount(m_model->m_root);
  for (const TreeNodeBase* n : m_model->m_nodes)
    if (n != nullptr && k > 0 && classCount(n) != k)
      invalidPmml("a node lists another number of classes than the root");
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
  const auto columns = dcSelectScoringColumns(m_fields, data);
  const std::size_t n = data->size64();
  const auto& variables = m_model->m_variables.variables;
  std::vector<const ColumnBase*> varColumns(variables.size());
  for (std::size_t v = 0; v < variables.size(); ++v)
    varColumns[v] = columns[static_cast<std::size_t>(variables[v].dictIndex)];
  std::size_t k = 1;
  if (verbose == 1) {
    const std::size_t c = classCount(m_model->m_root);
    k = c == 0 ? 1 : c;
  }
  // Each job loads the range it claimed into value columns of its own, one
  // range long and reused for every range it takes; a row ending in a node
  // gets that node's pairs, made once per node for the call. Both, and the
  // pairs, are asked for first.
  const std::size_t span = std::max<std::size_t>(1, std::min<std::size_t>(n, 5000));
  const std::size_t jobs = std::max<std::size_t>(1, dcScoringJobCount(n, threads));
  const std::size_t nodes = m_model->m_nodes.size();
  long double rowBytes = 0;
  for (const auto& v : variables) rowBytes += static_cast<long double>(VariableColumn::rowBytes(v.dataType));
  kibRequireMemory(allocator(),
                   rowBytes * static_cast<long double>(jobs * span) +
                       static_cast<long double>(nodes) * (static_cast<long double>(k) * sizeof(DcScoringPair) +
                                                          sizeof(std::uintptr_t) * 2 + 2 * sizeof(std::uint32_t)),
                   "the value columns of " + std::to_string(jobs) + " scoring jobs");
  qtk::vector<qtk::vector<VariableColumn>> perJob{qtk::stl_allocator<qtk::vector<VariableColumn>>(allocator())};
  perJob.reserve(jobs);
  for (std::size_t j = 0; j < jobs; ++j) {
    perJob.emplace_back(qtk::stl_allocator<VariableColumn>(allocator()));
    qtk::vector<VariableColumn>& vars = perJob.back();
    vars.reserve(variables.size());
    for (std::size_t v = 0; v < variables.size(); ++v) {
      vars.emplace_back(allocator());
      VariableColumn& vc = vars.back();
      vc.dataType = variables[v].dataType;
      vc.missing.resize(span);
      if (vc.dataType == 0)
        vc.texts.resize(span);
      else if (vc.dataType == 1)
        vc.ints.resize(span);
      else
        vc.doubles.resize(span);
    }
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
  // Rows [first, end) of every variable at positions 0 .. end - first.
  auto load = [&](qtk::vector<VariableColumn>& vars, std::size_t from, std::size_t end) {
    for (std::size_t v = 0; v < vars.size(); ++v) {
      VariableColumn& vc = vars[v];
      const ColumnBase* col = varColumns[v];
      for (std::size_t r = from; r < end; ++r) {
        const std::size_t i = r - from;
        bool ok = r < col->size64() && !col->isNull(r);
        if (ok) {
          if (vc.dataType == 0)
            ok = col->get(r, vc.texts[i]);
          else if (vc.dataType == 1)
            ok = col->get(r, vc.ints[i]);
          else
            ok = col->get(r, vc.doubles[i]) && !std::isnan(vc.doubles[i]);
        }
        vc.missing[i] = ok ? 0 : 1;
      }
    }
  };
  dcSizeScoringPairs(pairs, n * k);
  const PdTreeModel& model = *m_model;
  dcScoreInRanges(n, threads, [&](std::size_t from, std::size_t end, std::size_t job) {
    qtk::vector<VariableColumn>& vars = perJob[job];
    load(vars, from, end);
    std::vector<const void*> values(vars.size());
    DcScoringPairs alone;  // a node the model does not list (none expected)
    for (std::size_t r = from; r < end; ++r) {
      for (std::size_t v = 0; v < vars.size(); ++v) values[v] = vars[v].at(r - from);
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
