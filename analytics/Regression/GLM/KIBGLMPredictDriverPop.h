// GLMPREDICT and GLMPREDICT_ANY: applies a model written by the GLM
// estimation (MODEL or STATS, COEFFICIENT, VCOV) to the rows of DATA and
// fills PREDICTION (ID, predicted mean / linear predictor / class, standard
// error, confidence and prediction bounds). Covariates are matched to data
// columns by name; categorical levels the model never saw predict like the
// reference level. The caller's tables stay as they are.
#pragma once

#include <string>

#include "Regression/GLM/GLMModelReader.h"
#include "Regression/GLM/GLMPredictDriverFrame.h"

namespace ZFN_KIB {

class KIBGLMPredictDriverPop : private GLMPredictDriverFrame {
public:
  KIBGLMPredictDriverPop(qtk::allocator& alloc, Table* data, Table* model, Table* coeff, Table* vcov, Table* params,
                         Table* prediction)
      : GLMPredictDriverFrame(alloc, data, coeff, vcov, params), m_model(model), m_prediction(prediction) {}

  void execute();

private:
  void checkTables() const;
  void readModelTables(GLMModelReader& reader);
  void readArguments();
  // Data column of each covariate (name order), after the type checks.
  qtk::vector<std::size_t> matchCovariates(const Table* data, const GLMModelReader& reader) const;
  void buildDesign(const Table* data, const GLMModelReader& reader, const qtk::vector<std::size_t>& columns,
                   GLMVector& design) const;
  void writePrediction(const class GLMPrediction& prediction) const;

  Table* m_model;
  Table* m_prediction;
  GLMPredArgs m_args;
};

}  // namespace ZFN_KIB
