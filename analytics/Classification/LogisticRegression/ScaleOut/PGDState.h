// The per-partition state of the scale-out logistic regression and the steps
// that the host runs once per partition (procedures KIB_SCALEOUT_POC_*):
// SUM_COUNT loads the partition into a new PGD_State and returns its column
// sums, row count, parameters and feature names; STD returns the squared
// deviations from the global means; STANDARDIZE scales the kept features
// (every call scales them again); FVAL and FVAL_GRAD return the unpenalised loss (and its gradient) at
// a coefficient row; DELETE_STATE removes the state. Every later step finds
// its state through the mapping table (partition id -> state id); a missing
// state, or a state of another kind under that id, is an error naming the
// partition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <ZFN/ZFNBase.h>
#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class PGD_State final : public ZFNState {
public:
  // the design and the labels live in the state's own allocator
  explicit PGD_State(qtk::allocator& allocator) : X(allocator), y(allocator) { m_allocator = &allocator; }
  ~PGD_State() override = default;

  std::string key;        // the partition id
  qtk::vector<double> X;  // m x (F + 1), column-major; column 0 all ones
  qtk::vector<double> y;  // -1 (label 0) or +1
  std::uint32_t N = 0;    // rows
};

// Separator of the feature names in COL_NAME; a name's own "," and "\" are
// written with a "\" in front.
std::string joinFeatureNames(const qtk::vector<std::string>& names);
std::vector<std::string> splitFeatureNames(const std::string& text);

class PGD_Inner_Std_DriverPop {
public:
  // The state id of this run's partition: row 0 of the partition table's
  // column 0 looked up in the mapping table's column 0; `stateId` is left
  // as passed when no row matches. Returns the partition id.
  static std::string getState(const KoltCommonObjects::InternalTable* partition,
                              const KoltCommonObjects::InternalTable* mapping, std::string& stateId);
};

namespace PGDInner {

// The state of this call's partition as the host gives it: the mapping
// lookup and the host's state call, which the steps make before their
// guarded section (only the host's own exceptions leave here). The steps
// below refuse a partition without a state, naming it.
template <class Handle>
struct Found {
  std::string partitionId;
  std::string stateId;
  Handle state;
};
Found<ZFNStateSharedPtr<PGD_State>> findShared(const ZFNBase& base, const KoltCommonObjects::InternalTable* partition,
                                               const KoltCommonObjects::InternalTable* mapping);
Found<ZFNStateExclusivePtr<PGD_State>> findExclusive(const ZFNBase& base,
                                                     const KoltCommonObjects::InternalTable* partition,
                                                     const KoltCommonObjects::InternalTable* mapping);

// SUM_COUNT over the state that the host created for it ("Inner_Sum_Count_State"):
// the object is built in it and filled before the parameters are read; a
// refused call deletes the state, whose id it does not hand back.
void sumCount(const ZFNBase& base, ZFNStateExclusivePtr<PGD_State>& handle,
              const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
              KoltCommonObjects::InternalTable* result);
void std_(const Found<ZFNStateSharedPtr<PGD_State>>& found, const KoltCommonObjects::InternalTable* means,
          KoltCommonObjects::InternalTable* result);
void standardize(Found<ZFNStateExclusivePtr<PGD_State>>& found, const KoltCommonObjects::InternalTable* means,
                 const KoltCommonObjects::InternalTable* stds, KoltCommonObjects::InternalTable* result);
void fval(const Found<ZFNStateSharedPtr<PGD_State>>& found, const KoltCommonObjects::InternalTable* coefficients,
          KoltCommonObjects::InternalTable* result, bool withGradient);
// Raises the framework's non-fatal error "Deletion of state failed (stateId: <id>)".
void deleteState(const ZFNBase& base, const KoltCommonObjects::InternalTable* partition,
                 const KoltCommonObjects::InternalTable* mapping);

}  // namespace PGDInner
}  // namespace ZFN_KIB
