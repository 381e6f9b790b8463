/*
 * Loads booking rows, arranges them as a grid of logged values by recording day and lead, and cuts
 * the model inputs for one day and lead out of that grid. readData must run before span or build,
 * and build before buildRVMInputs, which reads d0, leads and cells. Training and prediction both
 * take their inputs from here, which keeps the two layouts the same.
 */
#include "TimeSeries/RVM/readDataRVM.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <KoltCommonObjects/InternalTable.h>

#include "TimeSeries/RVM/BBFPredict.h"

namespace ZFN_KIB {

void readDataRVM::readData(const KoltCommonObjects::InternalTable* table) {
  const std::uint64_t rows = table->size64();
  bookingDays.assign(rows, 0);
  targetDays.assign(rows, 0);
  values.assign(rows, 0.0);
  for (std::uint64_t r = 0; r < rows; ++r) {
    table->getColumn(1)->get(r, bookingDays[r]);
    table->getColumn(2)->get(r, targetDays[r]);
    table->getColumn(3)->get(r, values[r]);
  }
}

bool BookingMatrix::span(const readDataRVM& data) {
  std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
  for (std::size_t r = 0; r < data.values.size(); ++r)
    if (data.bookingDays[r] <= data.targetDays[r]) {
      lo = std::min<std::int64_t>(lo, data.bookingDays[r]);
      hi = std::max<std::int64_t>(hi, data.bookingDays[r]);
    }
  if (lo > hi) return false;
  d0 = lo;
  days = static_cast<std::uint64_t>(hi - lo + 1);
  return true;
}

bool BookingMatrix::build(const readDataRVM& data, std::uint64_t leadCount) {
  if (!span(data)) return false;
  leads = leadCount;
  cells.assign(days * leads, 0.0);
  for (std::size_t r = 0; r < data.values.size(); ++r) {
    const std::int64_t day = static_cast<std::int64_t>(data.bookingDays[r]) - d0;
    if (day < 0 || day >= static_cast<std::int64_t>(days)) continue;
    const std::int64_t ahead = static_cast<std::int64_t>(data.targetDays[r]) - data.bookingDays[r];
    // With 3 leads, a row 5 days ahead lands in lead 2 and one recorded after its referred day in
    // lead 0; the latter does not widen the range in span but still fills a cell inside it.
    const std::int64_t lead = std::clamp<std::int64_t>(ahead, 0, static_cast<std::int64_t>(leads) - 1);
    at(static_cast<std::uint64_t>(day), static_cast<std::uint64_t>(lead)) = std::log(1.0 + data.values[r]);
  }
  return true;
}

// The cast drops any fraction toward zero; day 3 with K = 86400 and L = 86400000 gives 86659200.
std::int64_t rvmTimeStamp(double day, double K, double L) { return static_cast<std::int64_t>(day * K + L); }

}  // namespace ZFN_KIB

namespace ZFN_KIB {

void buildRVMInputs(const BookingMatrix& m, std::uint64_t k, std::uint64_t h, std::uint64_t lag, double K, double L,
                    qtk::vector<double>& out) {
  out.clear();
  std::vector<double> phi;
  for (std::uint64_t extra : {std::uint64_t{0}, h}) {
    const std::int64_t t = rvmTimeStamp(static_cast<double>(m.d0 + static_cast<std::int64_t>(k + extra)), K, L);
    BBFPredict::featextract_timestamp(phi, &t);
    out.insert(out.end(), phi.begin(), phi.end());
  }
  // k must be at least lag, or the unsigned k - lag wraps. Row k itself stays out because it holds
  // the value being learned or forecast.
  for (std::uint64_t day = k - lag; day < k; ++day)
    for (std::uint64_t lead = 0; lead < m.leads; ++lead) out.push_back(m.at(day, lead));
}

}  // namespace ZFN_KIB
