// Feature-selection interceptors of the regression and logistic drivers.
//
// After a selector has run the driver sees: optional id column first, the
// features in input-table order, the dependent column last (training). The
// category rows ("CATEGORY_COL") are rewritten in a private copy of the
// parameter table (the caller's table is never changed) and always hold
// positions in the table the driver sees, the id column included; the
// driver's set of categorical columns holds feature positions without the id
// column.
#pragma once

#include <memory>
#include <set>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/ProcessBase/ProcessBase.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using TableHandle = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;

// The tables a selector reads and replaces; the driver exposes it through
// `FeatureSelectionTables& featureSelectionTables()`.
struct FeatureSelectionTables {
  KoltCommonObjects::InternalTable* input = nullptr;   // data table (replaced by the selection)
  KoltCommonObjects::InternalTable* model = nullptr;   // forecast: the coefficient table
  KoltCommonObjects::InternalTable* params = nullptr;  // parameter table (replaced by a private copy)
  TableHandle inputCopy;                               // owns a copy of the input table
  TableHandle paramCopy;                               // owns the copy of the parameter table
  std::set<unsigned>* categorical = nullptr;           // logistic training: categorical feature positions
  bool multiClassPass = false;                         // multi-class: last-to-first pass, NULL ends it
  bool copyParamsForForecast = true;                   // logistic forecast rewrites its category rows
  // Training without SELECTED_FEATURES: the private table holds the caller's
  // columns (not copies), for a driver that changes no cell in place or
  // copies before it does.
  bool shareInputColumns = false;
  // HAS_ID when the parameter table has none.
  int hasIdDefault = 0;
  // Without DEPENDENT_VARIABLE the dependent column is the one after the id
  // column (the first column without one) instead of the last.
  bool dependentFollowsId = false;
};

namespace impl_kib {
void selectTrainingFeatures(FeatureSelectionTables& t, TableHandle& selected);
// The data columns the model's coefficient names mention (each name cut at
// "__KIB_DELIMIT__"); the names' set is held in `allocator`.
void selectForecastFeatures(FeatureSelectionTables& t, TableHandle& selected, qtk::allocator& allocator);
}  // namespace impl_kib

// The allocator of a selector's tables: the driver's, when it hands one
// over before the selector runs, else a sub-allocator of the library
// allocator of the selector's own, named `defaultName`.
class SelectorAllocator {
public:
  void set(const qtk::refcounted_handle<qtk::allocator>& allocator) { m_handle = allocator; }
  void ensure(const char* defaultName) {
    if (!m_handle) m_handle = KIBSubAllocator(defaultName).handle();
  }
  const qtk::refcounted_handle<qtk::allocator>& handle() const { return m_handle; }

private:
  qtk::refcounted_handle<qtk::allocator> m_handle;
};

template <class Driver>
class FeatureSelector final : public Interceptor {
public:
  explicit FeatureSelector(Driver* driver) : m_driver(driver) {}
  void setAllocator(const qtk::refcounted_handle<qtk::allocator>& allocator) { m_allocator.set(allocator); }
  void handle() override {
    m_allocator.ensure("KIBFeatureSelectorDefault");
    impl_kib::selectTrainingFeatures(m_driver->featureSelectionTables(), m_selected);
  }
  KoltCommonObjects::InternalTable* selectedTable() const { return m_selected.get(); }

private:
  Driver* m_driver;
  SelectorAllocator m_allocator;
  TableHandle m_selected;
};

template <class Driver>
class FeatureSelectorForecast final : public Interceptor {
public:
  explicit FeatureSelectorForecast(Driver* driver) : m_driver(driver) {}
  void setAllocator(const qtk::refcounted_handle<qtk::allocator>& allocator) { m_allocator.set(allocator); }
  void handle() override {
    m_allocator.ensure("KIBFeatureSelectorForecastDefault");
    impl_kib::selectForecastFeatures(m_driver->featureSelectionTables(), m_selected, *m_allocator.handle());
  }

private:
  Driver* m_driver;
  SelectorAllocator m_allocator;
  TableHandle m_selected;
};

}  // namespace ZFN_KIB
