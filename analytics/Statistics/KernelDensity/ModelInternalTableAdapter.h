// Between host tables and the density model: train turns a fitting table
// (ID, features...) into a trained model and keeps the fitting IDs as texts;
// predict writes the log density of every scoring row (NULL for a zero
// density) and, when asked, the fitting IDs each scoring row evaluated.
// predict only reads the adapter, so trained adapters serve concurrent calls
// (the kept model of KDE_ANY holds one).
#pragma once

#include <cstdint>

#include <qtk/string.h>

#include "Statistics/KernelDensity/KDEModel.h"

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace KDE {

class ModelInternalTableAdapter {
public:
  void train(const KoltCommonObjects::InternalTable* fitting, const KoltCommonObjects::InternalTable* params,
             qtk::allocator& allocator);
  // Raises for an untrained adapter, scoring data with another feature
  // count than the fitting data, and mismatched ID column types.
  void predict(const KoltCommonObjects::InternalTable* scoring, const KoltCommonObjects::InternalTable* params,
               KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistics,
               qtk::allocator& allocator) const;

  bool trained() const { return m_model != nullptr; }
  std::uint32_t threads() const { return m_threads; }
  const Model* model() const { return m_model.get(); }

private:
  std::uint32_t m_threads = 1;
  // the fitting matrix, its model and the fitting IDs' texts, in the
  // allocator training was given
  ModelPtr m_model;
  KibInPtr<DataLoader::Data> m_fittingData;
  qtk::vector<qtk::string> m_fittingIds;
};

// The integer part of (workers x THREAD_RATIO), at least 1, for a ratio in
// [0, 1]; `current` otherwise or without THREAD_RATIO.
std::uint32_t kdeThreadsFromRatio(const KoltCommonObjects::InternalTable* params, std::uint32_t current);

}  // namespace KDE
}  // namespace ZFN_KIB
