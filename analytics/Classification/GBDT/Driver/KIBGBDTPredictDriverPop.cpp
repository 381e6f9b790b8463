#include "Classification/GBDT/Driver/KIBGBDTPredictDriverPop.h"

#include <map>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/GBDT/Booster/Learner.h"
#include "Classification/GBDT/DataStructure/Cat2Cont.h"
#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Classification/GBDT/DataStructure/ItabIO.h"
#include "Classification/GBDT/GBDTCtrlArgs.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

void gbdtReadPredictArgs(const InternalTable* params, gbdt::GBDTPredictArgs& p) {
  KibParameters<int> ip(params);
  ip.registerParameter("VERBOSE", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("PRED_MARGIN", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("NTREE_LIMIT", 0, new btChecker<int>(0, true));
  p.verbose = static_cast<std::uint8_t>(ip["VERBOSE"]);
  p.predMargin = static_cast<std::uint8_t>(ip["PRED_MARGIN"]);
  p.ntreeLimit = ip["NTREE_LIMIT"];
}

struct GbdtResultWriter {
  InternalTable* out;
  const InternalTable* data;
  std::uint64_t row = 0;

  void reserve(std::uint64_t n) {
    out->resize(n);
    for (std::size_t c = 0; c < 3; ++c) out->getColumn(c)->resize(n);
  }
  void put(std::uint64_t dataRow, const std::string& label, const double* score) {
    impl_kib::copyCell(data->getColumn(0), dataRow, out->getColumn(0), row);
    out->getColumn(1)->set(row, label);
    if (score)
      out->getColumn(2)->set(row, *score);
    else
      out->getColumn(2)->setNull(row);
    ++row;
  }
};

// One row per data row, or per data row and class (verbose), in blocks of
// one class.
void gbdtWriteResults(const InternalTable* data, InternalTable* result,
                      const std::map<std::string, std::string>& labels, const std::vector<double>& preds, bool verbose,
                      bool margins) {
  const std::uint64_t n = data->getColumn(0)->size64();
  const std::size_t k = labels.size();
  GbdtResultWriter w{result, data};
  auto label = [&](std::size_t code) {
    auto it = labels.find(std::to_string(code));
    return it == labels.end() ? std::string() : it->second;
  };
  if (k == 0) {
    w.reserve(n);
    for (std::uint64_t r = 0; r < n; ++r) w.put(r, gbdt::exactText(preds[r]), nullptr);
  } else if (k == 2) {
    w.reserve(verbose ? 2 * n : n);
    // With margins (PRED_MARGIN 1) class 1 starts at margin 0 and the
    // score is the margin itself.
    const double threshold = margins ? 0.0 : gbdt::kBinaryThreshold;
    for (int cls = verbose ? 0 : -1; cls < (verbose ? 2 : 0); ++cls)
      for (std::uint64_t r = 0; r < n; ++r) {
        const double p = preds[r];
        const int c = cls >= 0 ? cls : (p >= threshold ? 1 : 0);
        const double score = c == 1 || margins ? p : 1.0 - p;
        w.put(r, label(static_cast<std::size_t>(c)), &score);
      }
  } else if (k >= 3) {
    w.reserve(verbose ? k * n : n);
    if (verbose) {
      for (std::size_t c = 0; c < k; ++c)
        for (std::uint64_t r = 0; r < n; ++r) w.put(r, label(c), &preds[r * k + c]);
    } else {
      for (std::uint64_t r = 0; r < n; ++r) {
        std::size_t best = 0;
        for (std::size_t c = 1; c < k; ++c)
          if (preds[r * k + c] - gbdt::kTieEps > preds[r * k + best]) best = c;
        w.put(r, label(best), &preds[r * k + best]);
      }
    }
  }
}

}  // namespace

void gbdtPredictWithModel(const InternalTable* data, const InternalTable* params, const gbdt::ItabIO& io,
                          InternalTable* result) {
  if (!io.readable()) {
    KIB_TRACE(TRACE_KIB_GBDT, 1) << "Load GBDT model in PreictDriverPop fails";
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "Model row indexes");
  }
  gbdt::Cat2Cont coder(data, nullptr);
  if (!coder.loadFromIO(io)) {
    KIB_TRACE(TRACE_KIB_GBDT, 1) << "Load GBDT model in PreictDriverPop fails";
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "Transform predict table");
  }
  gbdt::GBDTPredictArgs predict;
  gbdtReadPredictArgs(params, predict);
  gbdt::GBDTCtrlArgs args;
  args.numThreads = static_cast<std::int32_t>(impl_kib::readNumThreads(params, 1.0));
  args.predictArgs = &predict;
  gbdt::DMatrix store(std::move(coder.columns()), std::move(coder.labels()));
  store.init(false);
  gbdt::LearnerImpl learner(&store);
  learner.load(io, args);
  // The label map must match the learner's classes.
  const std::size_t k = coder.labelMap().size();
  if (!(k == args.numClass || (k == 0 && args.numClass <= 1)) || k == 1) {
    KIB_TRACE(TRACE_KIB_GBDT, 1) << "Load GBDT model in PreictDriverPop fails";
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "LABEL_MAP does not match the classes");
  }
  std::vector<double> preds;
  learner.predict(store, preds, predict.predMargin != 0, static_cast<std::uint32_t>(predict.ntreeLimit));
  // One value per row, or one per row and class: the output groups must
  // match the label map.
  if (preds.size() != data->getColumn(0)->size64() * (k >= 3 ? k : 1)) {
    KIB_TRACE(TRACE_KIB_GBDT, 1) << "Load GBDT model in PreictDriverPop fails";
    KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "output groups do not match the classes");
  }
  gbdtWriteResults(data, result, coder.labelMap(), preds, predict.verbose != 0, predict.predMargin != 0);
}

void KIBGBDTPredictDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_GBDT, 3) << "GBDT prediction starts ...";
  if (m_data->getColumnCount() == 0 || m_data->getColumn(0)->size64() == 0) return;
  TableVerifier v("[IS][IdS]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("ISS");
  v.verify(m_model);
  v.setRegExp("[IS]Sd");
  v.verify(m_result);
  const gbdt::ItabIO io(m_model);
  gbdtPredictWithModel(m_data, m_params, io, m_result);
  KIB_TRACE(TRACE_KIB_GBDT, 3) << "GBDT prediction completes.";
}

}  // namespace ZFN_KIB
