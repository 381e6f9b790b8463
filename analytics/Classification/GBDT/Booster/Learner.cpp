/*
 * Carries one boosted-tree model through training, prediction and storage by pairing a booster,
 * which sums leaf values, with an objective, which derives gradients and outputs from those sums.
 * Training calls configure, then initModel, then singleUpdate once per round; load instead builds
 * the booster and objective from a stored model. One of the two must have created them before an
 * update, a prediction or a save. Prediction runs from tree sums, through the base score or base
 * margins, to the objective's output conversion.
 */
#include "Classification/GBDT/Booster/Learner.h"

#include <map>

#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Classification/GBDT/DataStructure/ItabIO.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace gbdt {

namespace {
// The one booster name initModel and load accept, since BoostTree is the only booster they create.
constexpr const char* kGbdtBoosterName = "gbtree";

[[noreturn]] void gbdtLearnerLoadFail() {
  KIB_TRACE(TRACE_KIB_GBDT, 1) << "Load GBDT model in Learner fails";
  KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", "Learner");
}
}  // namespace

void LearnerImpl::configure(GBDTCtrlArgs& args) {
  m_args = &args;
  // Once a booster exists, the counts, base score and names belong to that model, and later
  // arguments do not change them.
  if (!m_booster) {
    m_numClass = args.numClass;
    m_numFeature = args.numFeature;
    if (args.boostArgs) m_baseScore = args.boostArgs->baseScore;
    if (args.learnArgs) {
      m_boosterName = args.learnArgs->boosterName;
      m_objName = args.learnArgs->objective;
    }
  }
  if (m_booster) m_booster->configure(args);
  if (m_obj) m_obj->configure(args);
}

void LearnerImpl::initModel() {
  if (m_booster || !m_args) return;
  // The matrix can raise the feature count but not lower it: 10 configured and 12 columns give 12,
  // while 8 columns leave 10. The result goes back into the arguments before the booster is
  // configured from them.
  if (m_matrix && m_matrix->getInfo().num_col > m_numFeature)
    m_numFeature = static_cast<std::uint32_t>(m_matrix->getInfo().num_col);
  m_args->numFeature = m_numFeature;
  std::unique_ptr<Obj> obj = createObjective(m_objName);
  if (m_boosterName != kGbdtBoosterName || !obj)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "unknown booster or objective " + m_boosterName + "/" + m_objName);
  m_booster = std::make_unique<BoostTree>(*m_allocator);
  m_booster->configure(*m_args);
  m_obj = std::move(obj);
  m_obj->configure(*m_args);
  // The early return above keeps this conversion from running twice. From here on the base score
  // is a margin; save writes it as such and load does not convert it again.
  m_baseScore = m_obj->y2F(m_baseScore);
  if (m_args->learnArgs)
    for (const std::string& name : m_args->learnArgs->metrics) {
      auto metric = createMetric(name);
      if (!metric) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "unknown metric " + name);
      m_metrics.push_back(std::move(metric));
    }
}

void LearnerImpl::evalModel(const DMatrix& data, std::vector<std::pair<std::string, double>>& out) const {
  Doubles preds{qtk::stl_allocator<double>(*m_allocator)};
  predict(data, preds, false, 0);
  out.clear();
  for (const auto& m : m_metrics) out.emplace_back(m->getName(), m->eval(preds, data.getInfo()));
}

void LearnerImpl::singleUpdate(DMatrix& train) {
  if (!train.inited()) train.init(true);
  // The tree sums of the training rows are kept between rounds; each round
  // adds only the trees grown since (the same sums as a full prediction).
  const std::uint64_t slots = train.getInfo().num_row * m_booster->numOutputGroup();
  // The kept sums hold for one matrix, recognised by its address, and for a tree list that has
  // only grown. Otherwise they restart at zero and all trees are walked again.
  if (m_sumsOf != &train || m_summedTrees > m_booster->getNumTrees() || m_treeSums.size() != slots) {
    m_sumsOf = &train;
    m_summedTrees = 0;
    m_treeSums.assign(slots, 0.0);
  }
  m_booster->addTreeSums(train, m_treeSums, m_summedTrees);
  // Recorded before boost, so the trees grown below are added in the next round. With 3 groups and
  // a new model, round one adds nothing and grows trees 0 to 2; round two adds those three and
  // records 3.
  m_summedTrees = m_booster->getNumTrees();
  // A copy takes the base score, because adding it to m_treeSums would count it again in every
  // round.
  m_preds = m_treeSums;
  addBase(train, m_preds);
  m_obj->calcGradient(m_preds, train.getInfo(), m_gpair);
  m_booster->boost(m_gpair, train);
}

void LearnerImpl::predictLink(const DMatrix& data, Doubles& out, std::uint32_t ntreeLimit) const {
  m_booster->predict(data, out, ntreeLimit);
  addBase(data, out);
}

void LearnerImpl::addBase(const DMatrix& data, std::span<double> out) const {
  const Doubles& margin = data.getInfo().base_margin;
  // Base margins need one value per row and group, so 2 rows and 3 groups take 6. When given, they
  // replace the base score and are not added to it.
  if (!margin.empty() && margin.size() != out.size())
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "base margins do not match the predictions");
  for (std::size_t i = 0; i < out.size(); ++i) out[i] += margin.empty() ? m_baseScore : margin[i];
}

void LearnerImpl::predict(const DMatrix& data, Doubles& out, bool outputMargin, std::uint32_t ntreeLimit,
                          bool predLeaf) const {
  // Leaf ids are not margins, so neither the base score nor the output conversion may touch them.
  if (predLeaf) {
    m_booster->leafPredict(data, out, ntreeLimit);
    return;
  }
  predictLink(data, out, ntreeLimit);
  if (!outputMargin) m_obj->F2y(out);
}

void LearnerImpl::save(ItabIO& io) const {
  // The count in each header equals the number of entries in the block after it, so a new entry
  // needs a higher count.
  io.writeHeader("LEARNER_MODEL_PARAM", 3);
  io.writeBlock(std::map<std::string, std::string>{{"base_score", exactText(m_baseScore)},
                                                   {"num_class", std::to_string(m_numClass)},
                                                   {"num_feaure", std::to_string(m_numFeature)}});
  io.writeHeader("NAMES", 2);
  io.writeBlock(std::map<std::string, std::string>{{"name_gbm", m_boosterName}, {"name_obj", m_objName}});
  m_booster->save(io);
}

void LearnerImpl::load(const ItabIO& io, GBDTCtrlArgs& args) {
  m_args = &args;
  std::map<std::string, std::string> params, names;
  if (!io.readNamedBlock("LEARNER_MODEL_PARAM", params) || !io.readNamedBlock("NAMES", names)) gbdtLearnerLoadFail();
  if (!convert(params["base_score"], m_baseScore) || !convert(params["num_feaure"], m_numFeature) ||
      !convert(params["num_class"], m_numClass))
    gbdtLearnerLoadFail();
  m_boosterName = names["name_gbm"];
  m_objName = names["name_obj"];
  std::unique_ptr<Obj> obj = createObjective(m_objName);
  // A name absent from the block reads as empty text, so a missing booster name also fails here.
  if (m_boosterName != kGbdtBoosterName || !obj) gbdtLearnerLoadFail();
  auto booster = std::make_unique<BoostTree>(*m_allocator);
  booster->load(io, args);
  // The class count must fit the booster's output groups.
  if (booster->numFeature() != m_numFeature ||
      (booster->numOutputGroup() != 1 && booster->numOutputGroup() != m_numClass) ||
      (m_objName == "multi:softmax" && m_numClass < 3))
    gbdtLearnerLoadFail();
  // The previous booster and objective are replaced only after the loaded ones have passed the
  // checks above.
  m_booster = std::move(booster);
  // Sums of the old trees are wrong for the new ones even if matrix, tree count and size agree, so
  // the next singleUpdate must start over.
  m_sumsOf = nullptr;
  m_obj = std::move(obj);
  args.numClass = m_numClass;
  args.numFeature = m_numFeature;
  m_obj->configure(args);
}

}  // namespace gbdt
}  // namespace ZFN_KIB
