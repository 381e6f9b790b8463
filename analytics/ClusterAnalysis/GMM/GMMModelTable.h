// The stored form of a Gaussian mixture. JSON model: K + 1 documents (the
// header {"Algorithm", "Version", "Metadata": {"DataProcessor",
// "ModelParameters"}}, then one {"GaussModel": {"weight", "mean",
// "covariance"}} per component) in JsonCpp's compact form, either in a
// three-column table (ROW_INDEX from 0, CLUSTER_ID -1 for the header and k
// for component k, MODEL_CONTENT pieces of at most 5000 bytes) or one document
// per row of a one-column table. Only the three-column table is read back.
//
// The reader trusts nothing: the parts must be exactly the header and the
// components 0 .. nClusters - 1, every member has to have its JSON type, the
// encoding's dimension must agree with every mean and covariance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClusterAnalysis/GMM/GMM.h"
#include "ClusterAnalysis/GMM/GMMDataProcessor.h"
#include "services/kibDefines.h"

namespace Json {
class Value;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// Writes the document texts (header first) into a one-column table (one
// text per row) or a three-column table (pieces of 5000 bytes).
void writeGMMJsonModelTable(const std::vector<std::string>& texts, KoltCommonObjects::InternalTable* models);

// Reads a three-column model table: root = the header's "Metadata" object,
// components = the K component documents. "parse json failed." when a
// document does not parse or a part is missing.
void parseGMMJsonModel(const KoltCommonObjects::InternalTable* model, Json::Value& root,
                       std::vector<Json::Value>& components);

// DATA coded by the model's data processor: n rows of d values, column-major.
struct GMMCodedRows {
  explicit GMMCodedRows(qtk::allocator& allocator) : values(qtk::stl_allocator<double>(allocator)) {}
  std::vector<double, qtk::stl_allocator<double>> values;
  std::int32_t n = 0;
  std::int32_t d = 0;
};

// A stored mixture made ready to score: its encoding and the model of its
// covariance form (full for covariance_type 0, diagonal for 1 and 2).
class GMMStoredModel {
public:
  // The mixture's matrices live in `allocator`.
  explicit GMMStoredModel(qtk::allocator& allocator);
  ~GMMStoredModel();
  GMMStoredModel(const GMMStoredModel&) = delete;
  GMMStoredModel& operator=(const GMMStoredModel&) = delete;

  // The whole model (the kept model's reading): prepare, then initialize.
  void load(const KoltCommonObjects::InternalTable* model, const Diagnose::TraceTopic& topic);
  // Encodes DATA, scores it and writes the n x K assignment rows; the coded
  // rows, the posteriors and the rows' cluster numbers live in `work` (the
  // predicting call's allocator).
  void assign(const KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* result,
              std::int32_t threads, const Diagnose::TraceTopic& topic, qtk::allocator& work) const;

  // The steps, each tracing its end on `topic` at level 3. prepare parses
  // the documents and sets up the data processor; initialize builds the
  // mixture of the parsed components; encode codes DATA with the processor;
  // score estimates the posteriors of the coded rows (in the coded rows'
  // allocator) and writes them.
  void prepare(const KoltCommonObjects::InternalTable* model, const Diagnose::TraceTopic& topic);
  void initialize(const Diagnose::TraceTopic& topic);
  void encode(const KoltCommonObjects::InternalTable* data, std::int32_t threads, const Diagnose::TraceTopic& topic,
              GMMCodedRows& coded) const;
  void score(const GMMCodedRows& coded, const KoltCommonObjects::InternalTable* data,
             KoltCommonObjects::InternalTable* result, std::int32_t threads, const Diagnose::TraceTopic& topic) const;
  std::int32_t covarianceType() const { return m_covarianceType; }
  std::int32_t components() const;
  const GMMDataProcessor& processor() const { return m_processor; }

private:
  qtk::allocator& m_allocator;
  GMMDataProcessor m_processor;
  std::int32_t m_covarianceType = 0;
  std::unique_ptr<GMM<GMMFullSigma>> m_full;
  std::unique_ptr<GMM<GMMDiagonalSigma>> m_diagonal;
  // The parsed components between prepare and initialize.
  std::vector<Json::Value> m_components;
  bool m_shared = false;
};

// The ID rule of every assignment table: the first columns of DATA and of
// the result have one value-type code (fixed-point codes counted as the
// decimal code); otherwise the GMM error "inconsistant column value type".
void checkGMMResultIdType(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* result);
// The tables of an assignment: DATA "[IS][IdS]+", PARAMETERS "SIdS", the
// result "[IS]Id", in this order, then the ID rule.
void verifyGMMAssignmentTables(const KoltCommonObjects::InternalTable* data,
                               const KoltCommonObjects::InternalTable* params,
                               const KoltCommonObjects::InternalTable* result);

}  // namespace ZFN_KIB
