// The model layer of kernel density estimation:
//  - DataLoader: a table view into a dense row-major matrix (Data);
//  - ModelTrainer: reads the model parameters from a parameter table and
//    trains a Model on chosen rows of a matrix;
//  - Model::predict: log densities of many query rows, in parallel host jobs
//    that claim one row at a time and poll the cancel flag at their start
//    and every 1000 of their rows, optionally with the training positions
//    each query evaluated.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Statistics/KernelDensity/KernelEstimator.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace Utility {
class DataTableViewBase;
}

namespace KDE {

class DataLoader {
public:
  struct Data {
    std::uint64_t dimension = 0;
    std::vector<double, qtk::stl_allocator<double>> values;  // row r, column j at r * dimension + j
    std::uint64_t rows() const { return dimension == 0 ? 0 : values.size() / dimension; }
  };
  struct Args {};

  // Every row and column of the view (threads unused), the matrix and its
  // values in `allocator` (the library allocator when null).
  KibInPtr<Data> operator()(const Utility::DataTableViewBase& view, std::uint64_t threads = 1,
                            qtk::allocator* allocator = nullptr) const;
};

// A model, its estimator and calculator, its prediction's results and jobs
// live in the allocator it is made in (the trainer's).
class Model {
public:
  Model(std::uint64_t dimension, const Settings& settings, const std::uint64_t* trainingRows,
        qtk::allocator& allocator);

  // What fitting lists may take: the bytes each listed position costs (in
  // the lists and in what is written of them), the allocator whose limit
  // holds, and what a refusal names.
  struct ListCharge {
    qtk::allocator& allocator;
    std::uint64_t entryBytes;
    std::function<std::string()> what;
  };

  // log density of query positions 0 .. n-1 (row rows[b] of the query
  // matrix, or row b without a list), computed by `threads` jobs; fitting
  // lists (resized to n) receive the evaluated training positions. With a
  // charge, the lists are asked for before they are kept: at most, every
  // query lists every training point; when that does not fit, a first
  // prediction counts the positions (refused as soon as they pass what is
  // available) and a second one keeps them.
  qtk::vector<double> predict(const double* queries, std::uint64_t n, std::uint64_t threads,
                              qtk::vector<FittingList>* fittingLists, const std::uint64_t* rows,
                              const ListCharge* charge = nullptr) const;

  const Settings& settings() const { return m_settings; }
  std::uint64_t dimension() const { return m_dimension; }
  const KernelEstimator& estimator() const { return *m_estimator; }

private:
  friend class ModelTrainer;
  KibInPtr<KernelEstimator> m_estimator;
  // A counting prediction's refusal: once more than `entries` positions
  // are counted, what `queries` queries need at the rate counted is asked for.
  struct ListCountLimit {
    const ListCharge* charge;
    std::uint64_t queries;
    std::uint64_t entries;
  };
  // The jobs of one prediction; with `counted`, each query's positions are
  // counted into it instead of kept (none kept when fittingLists is null).
  qtk::vector<double> search(const double* queries, std::uint64_t n, std::uint64_t threads,
                             qtk::vector<FittingList>* fittingLists, const std::uint64_t* rows,
                             std::atomic<std::uint64_t>* counted, const ListCountLimit* limit) const;

  const std::uint64_t* m_trainingRows;
  std::uint64_t m_points = 0;  // training points
  std::uint64_t m_dimension;
  Settings m_settings;
  qtk::allocator& m_alloc;
};
using ModelPtr = KibInPtr<Model>;

class ModelTrainer {
public:
  struct Args {};
  // Models are made in `allocator`; without one, in the allocator that
  // holds the data they are trained on.
  explicit ModelTrainer(qtk::allocator* allocator = nullptr) : m_allocator(allocator) {}
  // Reads BUCKET_SIZE, METHOD, KERNEL, DISTANCE_LEVEL, MINKOWSKI_POWER
  // (DISTANCE_LEVEL 3 only), BANDWIDTH and the two tolerances. `finite` also
  // refuses an infinite BANDWIDTH or MINKOWSKI_POWER, for the model that is
  // the call's result; the bandwidth search scores an infinite candidate
  // like any other (its likelihood is 0, so it is never chosen over a finite
  // one).
  static Settings readSettings(const KoltCommonObjects::InternalTable* params, bool finite = false);
  // A model trained on n rows of the data (rows[i], or i without a list).
  ModelPtr operator()(const DataLoader::Data& data, std::uint64_t n, const KoltCommonObjects::InternalTable* params,
                      const std::uint64_t* rows) const;
  // The same with the settings already read.
  ModelPtr train(const Settings& settings, const DataLoader::Data& data, std::uint64_t n,
                 const std::uint64_t* rows) const;

private:
  qtk::allocator* m_allocator;
};

}  // namespace KDE
}  // namespace ZFN_KIB
