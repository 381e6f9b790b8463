// Training driver of SVMTRAIN_ANY (five tables) and SVMTRAIN__OVERLOAD_2_1
// (three): reads the parameters, prepares a working copy of DATA (generated
// ID column with HAS_ID 0, the dependent column moved last, a "label"
// column of 1 for one-class, missing values imputed with HANDLE_MISSING 1),
// finds the categorical columns, loads and scales the data, trains one SVM
// of TYPE 1 classification, 2 regression, 3 ranking or 4 one-class and
// writes the model as compact JSON text in 5000-character pieces, plus the
// "obj" and "iter" rows into STATISTICS. The caller's DATA and PARAMETERS
// are never changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}
namespace tulm {
struct ZFNProgressIndicator;
}
namespace Json {
class Value;
}

namespace ZFN_KIB {

class KIBSVMTrainDriverPop {
public:
  KIBSVMTrainDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                       KoltCommonObjects::InternalTable* parameters, KoltCommonObjects::InternalTable* model,
                       KoltCommonObjects::InternalTable* statistics = nullptr,
                       KoltCommonObjects::InternalTable* cvParameters = nullptr,
                       tulm::ZFNProgressIndicator* progress = nullptr)
      : m_allocator(allocator),
        m_data(data),
        m_parameters(parameters),
        m_model(model),
        m_statistics(statistics),
        m_cvParameters(cvParameters),
        m_progress(progress) {}
  void execute();

  // Settings read from PARAMETERS (TYPE as given, 1 to 4).
  struct Settings {
    int hasId = 1;
    int handleMissing = 1;
    int type = 1;
    int kernelType = 2;
    int polyDegree = 3;
    double gamma = 0;
    bool gammaGiven = false;
    double coefLin = 0;
    double coefConst = 0;
    double svmC = 100;
    double nu = 0.5;
    double regressionEps = 0.1;
    double errorTol = 0.001;
    int shrink = 1;
    int scaleInfo = 1;
    int scaleLabel = 1;
    int probability = 0;
    double categoryWeight = 0.707;
    std::uint32_t threads = 1;
  };
  static Settings readParameter(const KoltCommonObjects::InternalTable* parameters);
  static double readGamma(const KoltCommonObjects::InternalTable* parameters, double defaultValue);
  // Refuses a kernel or solver number that is not finite where the training
  // reads it (see the source); `categorical`: DATA has a categorical column.
  static void refuseNonFiniteWhereRead(const KoltCommonObjects::InternalTable* parameters, const Settings& s,
                                       bool categorical);

private:
  void handleDependentVariable(KoltCommonObjects::InternalTable* work, KoltCommonObjects::InternalTable* params,
                               int hasId);
  std::vector<bool> categoricalFlags(const KoltCommonObjects::InternalTable* work,
                                     const KoltCommonObjects::InternalTable* params, const Settings& s) const;
  void writeModelRows(const std::string& text);
  void writeStatistics(const std::vector<std::string>& names, const std::vector<double>& objectives,
                       const std::vector<std::int64_t>& iterations, int type);

  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_parameters;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_cvParameters;
  tulm::ZFNProgressIndicator* m_progress;  // the search's fold reports, or none
};

}  // namespace ZFN_KIB
