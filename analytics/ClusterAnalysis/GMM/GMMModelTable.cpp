/*
 * Stores a trained mixture as JSON texts in a table and turns such a table back into a model that
 * can score rows. Writing cuts the texts into numbered, keyed pieces; reading sorts and joins
 * them, parses each document and checks the header against the components. A GMMStoredModel is
 * then set up in two steps, prepare and initialize, which pass the parsed components on through
 * m_components. Scoring needs both steps done: it codes the data with the restored processor and
 * runs whichever of the two mixtures was built.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "ClusterAnalysis/GMM/GMMModelTable.h"

#include <algorithm>
#include <map>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <json/json.h>

#include "Utilities/Kits/JsonRead.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr unsigned kGmmModelPiece = 5000;
// Must stay equal to the key the writer gives its first text. The writer computes its keys as t -
// 1, not from this constant: text 0, the header, gets -1 and text 2 gets 1.
constexpr std::int32_t kGmmHeaderKey = -1;

// A member of an object that must be an integer when present.
bool gmmOptionalInt(const Json::Value& object, const char* name, std::int32_t& out) {
  // An absent member returns false and leaves out as the caller set it, so callers preset their
  // default; a present member of another type is an error.
  const Json::Value* v = jsonMember(object, name);
  if (v == nullptr) return false;
  if (!v->isInt()) gmmRaise(std::string("\"") + name + "\" of the model is not an integer.");
  out = v->asInt();
  return true;
}

}  // namespace

void writeGMMJsonModelTable(const std::vector<std::string>& texts, InternalTable* models) {
  if (models->getColumnCount() == 1) {
    ColumnBase* content = models->getColumn(0);
    content->resize(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) content->set(i, std::string_view(texts[i]));
    return;
  }
  struct Piece {
    std::int32_t key;
    qtk::string text;
  };
  std::vector<Piece> pieces;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::string_view text(texts[t]);
    // An empty text adds no piece. Otherwise start advances by the count splitStringBlock returns,
    // so each piece begins where the last one ended: 12000 single-byte characters give pieces of
    // 5000, 5000 and 2000.
    for (unsigned start = 0; start < text.size();) {
      Piece p{static_cast<std::int32_t>(t) - 1, {}};
      start += splitStringBlock(text, p.text, start, kGmmModelPiece);
      pieces.push_back(std::move(p));
    }
  }
  models->resize(pieces.size());
  ColumnBase* index = models->getColumn(0);
  ColumnBase* key = models->getColumn(1);
  ColumnBase* content = models->getColumn(2);
  for (std::size_t r = 0; r < pieces.size(); ++r) {
    index->set(r, static_cast<std::int32_t>(r));
    key->set(r, pieces[r].key);
    content->set(r, std::string_view(pieces[r].text));
  }
}

void parseGMMJsonModel(const InternalTable* model, Json::Value& root, std::vector<Json::Value>& components) {
  struct Piece {
    std::int32_t index;
    std::int32_t key;
    std::string text;
  };
  const std::uint64_t rows = model->size64();
  std::vector<Piece> pieces(static_cast<std::size_t>(rows));
  for (std::uint64_t r = 0; r < rows; ++r) {
    Piece& p = pieces[static_cast<std::size_t>(r)];
    // A cell that cannot be fetched rejects the whole model, as a lost piece would leave a gap
    // inside a document.
    if (!model->getColumn(0)->get(r, p.index) || !model->getColumn(1)->get(r, p.key) ||
        !model->getColumn(2)->get(r, p.text))
      gmmRaise("parse json failed.");
  }
  // Table rows may arrive in any order, so the index column decides how pieces are joined; the
  // stable sort keeps equal indexes in table order. Pieces of different keys may lie interleaved,
  // since the map below collects them per key.
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.index < b.index; });
  std::map<std::int32_t, std::string> parts;
  for (Piece& p : pieces) parts[p.key] += p.text;
  const auto parse = [&](std::int32_t key, Json::Value& value) {
    const auto it = parts.find(key);
    if (it == parts.end() || !ModelTextWriter::parseJson(it->second, value)) gmmRaise("parse json failed.");
  };
  Json::Value header;
  parse(kGmmHeaderKey, header);
  const Json::Value* metadata = jsonMember(header, "Metadata");
  if (metadata == nullptr || !metadata->isObject()) gmmRaise("the model header has no \"Metadata\" object.");
  // Copied out, because metadata points into header, which ends with this function.
  root = *metadata;
  const Json::Value* parameters = jsonMember(root, "ModelParameters");
  if (parameters == nullptr || !parameters->isObject()) gmmRaise("the model header has no \"ModelParameters\" object.");
  std::int32_t K = 0;
  if (!gmmOptionalInt(*parameters, "nClusters", K) || K < 1)
    gmmRaise("\"nClusters\" of the model is not a positive integer.");
  components.clear();
  for (std::int32_t k = 0; k < K; ++k) {
    Json::Value c;
    parse(k, c);
    components.push_back(std::move(c));
  }
  // The header and components 0 to K - 1 were all found above, so an equal count proves that no
  // other key is present. With nClusters 3 and keys -1 to 3 there are 5 parts against 4, and the
  // message reports 4 component parts.
  if (parts.size() != static_cast<std::size_t>(K) + 1)
    gmmRaise("the model table holds " + std::to_string(parts.size() - 1) + " component parts, its header names " +
             std::to_string(K) + ".");
}

GMMStoredModel::GMMStoredModel(qtk::allocator& allocator) : m_allocator(allocator), m_processor(allocator) {}
GMMStoredModel::~GMMStoredModel() = default;

void GMMStoredModel::prepare(const InternalTable* model, const Diagnose::TraceTopic& topic) {
  Json::Value root;
  m_components.clear();
  parseGMMJsonModel(model, root, m_components);
  KIB_TRACE(topic, 3) << "parse json model finished.";
  const Json::Value* encoding = jsonMember(root, "DataProcessor");
  if (encoding == nullptr) gmmRaise("the model has no \"DataProcessor\" object.");
  m_processor.preparePredict(*encoding);
  if (m_processor.dimension() == 0) gmmRaise("the model uses no feature column.");
  const Json::Value& parameters = root["ModelParameters"];
  // 0 selects the full covariance, any other value the diagonal one
  m_covarianceType = static_cast<std::int32_t>(GMMCovarianceType::FULL);
  // Absent members leave the presets: full covariance, not shared. Only the value 1 turns sharing
  // on.
  std::int32_t shared = 0;
  gmmOptionalInt(parameters, "covariance_type", m_covarianceType);
  gmmOptionalInt(parameters, "shared_covariance", shared);
  m_shared = shared == 1;
}

// Uses up what prepare left: the parsed components are released once the mixture has been built
// from them, so a further call needs a new prepare.
void GMMStoredModel::initialize(const Diagnose::TraceTopic& topic) {
  if (m_covarianceType == static_cast<std::int32_t>(GMMCovarianceType::FULL)) {
    m_full = std::make_unique<GMM<GMMFullSigma>>(m_allocator);
    m_full->initializeFromJson(m_components, m_processor.dimension(), m_shared);
  } else {
    m_diagonal = std::make_unique<GMM<GMMDiagonalSigma>>(m_allocator);
    m_diagonal->initializeFromJson(m_components, m_processor.dimension(), m_shared);
  }
  m_components.clear();
  KIB_TRACE(topic, 3) << "GMM initialization finished.";
}

void GMMStoredModel::load(const InternalTable* model, const Diagnose::TraceTopic& topic) {
  prepare(model, topic);
  KIB_TRACE(topic, 3) << "data processor preparation finished.";
  initialize(topic);
}

std::int32_t GMMStoredModel::components() const { return m_full ? m_full->K() : m_diagonal ? m_diagonal->K() : 0; }

void GMMStoredModel::encode(const InternalTable* data, std::int32_t threads, const Diagnose::TraceTopic& topic,
                            GMMCodedRows& coded) const {
  m_processor.process(data, coded.values, coded.n, coded.d, threads);
  KIB_TRACE(topic, 3) << "processing data finished.";
}

void GMMStoredModel::score(const GMMCodedRows& coded, const InternalTable* data, InternalTable* result,
                           std::int32_t threads, const Diagnose::TraceTopic& topic) const {
  if (!m_full && !m_diagonal) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "the mixture model is not loaded.");
  // MatrixXd is column-major like the coded rows, so the buffer is viewed in place; coded must not
  // be resized while X is in use.
  const Eigen::Map<const Eigen::MatrixXd> X(coded.values.data(), coded.n, coded.d);
  // the posteriors beside the coded rows
  qtk::allocator& work = coded.values.get_allocator().get_allocator();
  qtk::vector<double> cells(static_cast<std::size_t>(coded.n) * static_cast<std::size_t>(components()), 0.0,
                            qtk::stl_allocator<double>(work));
  Eigen::Map<Eigen::MatrixXd> R(cells.data(), coded.n, components());
  if (m_full)
    m_full->estimate(X, R, threads, 0);
  else
    m_diagonal->estimate(X, R, threads, 0);
  KIB_TRACE(topic, 3) << "GMM estimating finished.";
  // Checked before any row is written, so a failed estimate leaves the result untouched. If X is
  // finite, the overflow arose against the model's components; otherwise the message names the
  // input values.
  if (!R.allFinite())
    gmmRaise("table " + std::string(data->getName()) +
             (X.allFinite() ? " holds values too large for the model: their squared distances to its components are "
                              "not finite numbers."
                            : " holds values that are not finite numbers."));
  // The writer takes only the posteriors, so the full-covariance instance serves both mixtures.
  GMM<GMMFullSigma>::writeRToTable(R, data, result, work);
  KIB_TRACE(topic, 3) << "writing tables finished.";
}

void GMMStoredModel::assign(const InternalTable* data, InternalTable* result, std::int32_t threads,
                            const Diagnose::TraceTopic& topic, qtk::allocator& work) const {
  // Tested before encoding, so an unloaded model fails without the cost of coding the table; score
  // repeats the test for callers that run the steps themselves.
  if (!m_full && !m_diagonal) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "the mixture model is not loaded.");
  GMMCodedRows coded(work);
  encode(data, threads, topic, coded);
  score(coded, data, result, threads, topic);
}

void checkGMMResultIdType(const InternalTable* data, const InternalTable* result) {
  if (impl_kib::idTypeCode(data->getColumn(0)) != impl_kib::idTypeCode(result->getColumn(0)))
    gmmRaise("inconsistant column value type: value type of table " + std::string(result->getName()) + ", column " +
             std::string(result->getColumn(0)->getName()) + " should be same with table " +
             std::string(data->getName()) + ", column " + std::string(data->getColumn(0)->getName()) + ".");
}

void verifyGMMAssignmentTables(const InternalTable* data, const InternalTable* params, const InternalTable* result) {
  TableVerifier verifier("[IS][IdS]+");
  verifier.verify(data);
  verifier.setRegExp("SIdS");
  verifier.verify(params);
  verifier.setRegExp("[IS]Id");
  verifier.verify(result);
  checkGMMResultIdType(data, result);
}

}  // namespace ZFN_KIB
