// The data of one fold of the multiple-linear-regression parameter search:
// the training rows coded from themselves (reference levels, constant
// columns and one-level columns judged on those rows only), the held-out
// rows coded into the same columns, and the held-out responses. The loader
// keeps the coding of its last training load for the prediction load of the
// same fold, so it serves one fold at a time.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <memory>

#include <qtk/allocator.h>

#include <Eigen/Core>

#include "Regression/LinearRegression/MLRArgument.h"
#include "Regression/LinearRegression/MLRTrainData.h"
#include "Utilities/Matrix/DSMatrix.h"

namespace ZFN_KIB::MLR {

// Ends a loaded object and returns its memory to the allocator it was made
// in (the loader's).
struct MLRLoadedDelete {
  template <class T>
  void operator()(T* p) const noexcept {
    if (!p) return;
    qtk::allocator* owner = qtk::allocator::owner_of(p);
    p->~T();
    owner->deallocate(p);
  }
};
template <class T>
using MLRLoaded = std::unique_ptr<T, MLRLoadedDelete>;

// Held-out rows in the training data's column order: the intercept column
// (when fitted) and the numeric columns in the dense part, every indicator
// column in the sparse part; unscaled, not reduced by a variable selection.
// A value the training rows coded no column for (their reference level, or
// a level they lack) is 0 in all indicator columns of its column.
struct MLRPredictData {
  explicit MLRPredictData(qtk::allocator& allocator) : X(allocator) {}
  dense_sparse_matrix::DSMatrix X;
};

// The true responses of the held-out rows, in row order.
struct MLRCompareData {
  Eigen::VectorXd response;
};

class MLRDataLoader {
public:
  struct Args {
    MLR_ARGUMENT* argument = nullptr;                    // variableNum is written by every training load
    const std::vector<bool>* categoricalMask = nullptr;  // by view column of the training view
    MLRFeatureNames* featureNames = nullptr;             // appended to by every training load
    bool isCrossValidation = false;
  };

  explicit MLRDataLoader(qtk::allocator& allocator) : m_allocator(allocator) {}

  // Each load makes its object in the loader's allocator.
  // Training view: response in column 0, the features after it.
  MLRLoaded<MLRTrainData> loadTrainData(const Utility::DataTableViewBase& view, const Args& args, std::uint64_t index);
  // Prediction view: the training view's columns without the response
  // (training column i is column i - 1 here).
  MLRLoaded<MLRPredictData> loadPredictData(const Utility::DataTableViewBase& view, const Args& args,
                                            std::uint64_t index) const;
  // Comparison view: the response as column 0.
  MLRLoaded<MLRCompareData> loadCompareData(const Utility::DataTableViewBase& view, const Args& args,
                                            std::uint64_t index) const;

  const MLRCodingRecord& coding() const { return m_coding; }

private:
  qtk::allocator& m_allocator;
  MLRCodingRecord m_coding;
};

}  // namespace ZFN_KIB::MLR
