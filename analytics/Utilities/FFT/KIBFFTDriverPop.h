// Driver of the catalogue function FFT (and FFT_ANY): reads one sequence
// (ID, real part[, imaginary part]) from the data table, transforms it
// forward or inverse and writes (ID, real, imaginary) in ascending ID order.
// Parameters: "INVERSE" (0 forward, 1 inverse), "NUMBER_TYPE" (two-column
// data only: 1 the column is the real part, 2 the imaginary part).
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBFFTDriverPop {
public:
  KIBFFTDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                  KoltCommonObjects::InternalTable* result)
      : m_data(data), m_params(params), m_result(result) {}
  // The whole call; raises the host exception on failure, leaving the
  // result table unchanged.
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
