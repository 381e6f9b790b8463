// The booking history of the relevance-vector-machine forecaster: rows of
// (id, recording day, referred day, value), and the day-by-lead matrix built
// from them: M[day - d0][lead] = ln(1 + value) with lead = referred day -
// recording day clamped to [0, B - 1]; d0 is the smallest recording day of
// the rows recorded on or before their referred day, D the number of days up
// to the largest such recording day. Rows whose recording day lies outside
// that range are left out; cells that no row writes stay 0 and a later row
// overwrites an earlier one of the same cell.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// The rows' columns live in the allocator it is made with (the call's).
class readDataRVM {
public:
  explicit readDataRVM(qtk::allocator& a)
      : bookingDays(qtk::stl_allocator<std::int32_t>(a)),
        targetDays(qtk::stl_allocator<std::int32_t>(a)),
        values(qtk::stl_allocator<double>(a)) {}

  // Reads columns 2, 3 and 4 of a "[IS]IId" table (column 1 is not read).
  void readData(const KoltCommonObjects::InternalTable* table);

  qtk::vector<std::int32_t> bookingDays;
  qtk::vector<std::int32_t> targetDays;
  qtk::vector<double> values;
};

// The matrix's cells live in the allocator it is made with (the call's).
struct BookingMatrix {
  explicit BookingMatrix(qtk::allocator& a) : cells(qtk::stl_allocator<double>(a)) {}

  std::int64_t d0 = 0;        // first recording day
  std::uint64_t days = 0;     // D
  std::uint64_t leads = 0;    // B
  qtk::vector<double> cells;  // D x B, row-major

  // The days from the first to the last recording day of the rows recorded
  // on or before their referred day (d0 and days); false when there is none.
  bool span(const readDataRVM& data);
  // span(), then the D x B matrix of log(1 + value) by day and lead; false
  // when there is no day range.
  bool build(const readDataRVM& data, std::uint64_t leads);
  double& at(std::uint64_t day, std::uint64_t lead) { return cells[day * leads + lead]; }
  double at(std::uint64_t day, std::uint64_t lead) const { return cells[day * leads + lead]; }
};

// The time stamp of day d0 + index (+ lead) with K seconds per day number and
// offset L: floor((day) * K + L).
std::int64_t rvmTimeStamp(double day, double K, double L);

}  // namespace ZFN_KIB

namespace ZFN_KIB {

// The P = 2F + B * lag inputs of lead h at day index k (k >= lag):
// phi(t1), phi(t2) (t1 the stamp of day d0 + k, t2 that of day d0 + k + h),
// then the rows k - lag .. k - 1 of the matrix, B leads each.
void buildRVMInputs(const BookingMatrix& m, std::uint64_t k, std::uint64_t h, std::uint64_t lag, double K, double L,
                    qtk::vector<double>& out);

}  // namespace ZFN_KIB
