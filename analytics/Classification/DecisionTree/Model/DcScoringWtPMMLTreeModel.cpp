// PMML tree-model scorer: the predicate tree of the PMML kit walked over the
// data table's values.
#include <cmath>
#include <map>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/PdTree/PdTreeModel.h"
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

// Column values of one variable, typed as the predicate tree reads them.
struct VariableColumn {
  int dataType = 3;
  std::vector<std::string> texts;
  // One range of rows, filled by the job that scores it; one missing byte per row.
  std::unique_ptr<std::int32_t[]> ints;
  std::unique_ptr<double[]> doubles;
  std::unique_ptr<char[]> missing;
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
};

}  // namespace

DcScoringWtPMMLTreeModel::DcScoringWtPMMLTreeModel(int threads, int verbose) : DcTreeScorer(threads, verbose) {}
DcScoringWtPMMLTreeModel::~DcScoringWtPMMLTreeModel() = default;

bool DcScoringWtPMMLTreeModel::deserialize(const std::string& text) {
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
  // Each job loads the range it claimed into value columns of its own, one
  // range long and reused for every range it takes.
  const std::size_t span = std::max<std::size_t>(1, std::min<std::size_t>(n, 5000));
  const std::size_t jobs = std::max<std::size_t>(1, dcScoringJobCount(n, threads));
  std::vector<std::vector<VariableColumn>> perJob(jobs);
  for (auto& vars : perJob) {
    vars.resize(variables.size());
    for (std::size_t v = 0; v < variables.size(); ++v) {
      VariableColumn& vc = vars[v];
      vc.dataType = variables[v].dataType;
      vc.missing.reset(new char[span]);
      if (vc.dataType == 0)
        vc.texts.resize(span);
      else if (vc.dataType == 1)
        vc.ints.reset(new std::int32_t[span]);
      else
        vc.doubles.reset(new double[span]);
    }
  }
  // Rows [first, end) of every variable at positions 0 .. end - first.
  auto load = [&](std::vector<VariableColumn>& vars, std::size_t first, std::size_t end) {
    for (std::size_t v = 0; v < vars.size(); ++v) {
      VariableColumn& vc = vars[v];
      const ColumnBase* col = varColumns[v];
      for (std::size_t r = first; r < end; ++r) {
        const std::size_t i = r - first;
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
  std::size_t k = 1;
  if (verbose == 1) {
    const std::size_t c = classCount(m_model->m_root);
    k = c == 0 ? 1 : c;
  }
  pairs.assign(n * k, {});
  const PdTreeModel& model = *m_model;
  dcScoreInRanges(n, threads, [&](std::size_t first, std::size_t end, std::size_t job) {
    std::vector<VariableColumn>& vars = perJob[job];
    load(vars, first, end);
    std::vector<const void*> values(vars.size());
    std::map<std::string, SDValue> textSD;
    std::map<int, SDValue> intSD;
    for (std::size_t r = first; r < end; ++r) {
      for (std::size_t v = 0; v < vars.size(); ++v) values[v] = vars[v].at(r - first);
      const TreeNodeBase* node = model.walk(values);
      if (node == nullptr) {
        KIB_TRACE(TRACE_KIB_DECISIONTREE, 1)
            << "Null tree node passed to PmmlScoringFunctor::operator()(uint32_t, uint32_t)";
        KIB_RAISE(ERR_KIB_COMM_NULL_POINTER, "PARA", "node");
      }
      textSD.clear();
      intSD.clear();
      node->getSD(textSD);
      if (textSD.empty()) node->getSD(intSD);
      if (k > 1) {
        std::size_t j = 0;
        if (!textSD.empty()) {
          for (const auto& [key, sd] : textSD)
            if (j < k) pairs[r * k + j++] = {key, sd.probability};
        } else {
          for (const auto& [key, sd] : intSD)
            if (j < k) pairs[r * k + j++] = {std::to_string(key), sd.probability};
        }
        continue;
      }
      std::string label;
      node->getScore(label);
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
      pairs[r] = {label, conf};
    }
  });
  return 1;
}

}  // namespace ZFN_KIB
