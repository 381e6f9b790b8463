#include "Utilities/FFT/KIBFFTDriverPop.h"

#include <cstdint>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>
#include <qtk/smartptr_handle.h>

#include "services/KIBTableTypeVerifier.h"
#include "Utilities/FFT/FFT.h"
#include "Utilities/FFT/FFTPlan.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

namespace {

std::string tableLabel(const InternalTable* t) {
  const std::string name(t->getName().data(), t->getName().size());
  return name.empty() ? std::string("DataTab") : name;
}

bool holdsNull(const InternalTable* t) {
  const std::uint64_t rows = t->size64();
  for (std::size_t c = 0; c < t->getColumnCount(); ++c) {
    const ColumnBase* col = t->getColumn(c);
    if (col->size64() < rows || col->hasNulls()) return true;
  }
  return false;
}

// Column values as doubles (every number kind converts).
template <class Vector>
void readDoubles(const ColumnBase* col, std::uint64_t n, Vector& out) {
  out.assign(n, 0.0);
  KoltUtils::BitVector nulls;
  if (!col->getNative(0, n, out.data(), sizeof(double), nulls)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
}

void writeDoubles(ColumnBase* col, const double* v, std::uint64_t n) {
  col->resize(n);
  if (col->setNative(0, n, v, sizeof(double))) return;
  for (std::uint64_t i = 0; i < n; ++i) col->set(i, v[i]);
}

}  // namespace

void KIBFFTDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_FFT, 3) << "Information: KIBFFTDriverpop::execute() begin";
  KIBSubAllocator sub("KIBFFTAllocator");

  KIB_TRACE(TRACE_KIB_FFT, 3) << "Begin check table type";
  TableVerifier verifier("I[Id]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("I[Id][Id]");
  verifier.verify(m_result);

  if (holdsNull(m_data)) {
    KIB_TRACE(TRACE_KIB_FFT, 1) << "Null value in the data table.";
    impl_kib::raiseNullsOfTable(tableLabel(m_data));
  }
  const std::uint64_t n = m_data->size64();
  if (n == 0) {
    KIB_TRACE(TRACE_KIB_FFT, 1) << "Empty data table.";
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableLabel(m_data));
  }
  KIB_TRACE(TRACE_KIB_FFT, 3) << "End check table type";
  KIB_TRACE(TRACE_KIB_FFT, 3) << "Begin read data.";

  int inverse = 0;
  int numberType = 1;
  {
    KibParameters<int> ip(m_params);
    ip.registerParameter("INVERSE", 0, new rangeChecker<int>(0, 1, true, true));
    ip.registerParameter("NUMBER_TYPE", 1, new rangeChecker<int>(1, 2, true, true));
    inverse = ip["INVERSE"];
    numberType = ip["NUMBER_TYPE"];
  }

  // One value that is not finite spreads over the whole spectrum (every
  // output NaN): refused, naming its row and column, in the columns read.
  refuseNonFiniteCells(*m_data, 1);
  if (m_data->getColumnCount() > 2) refuseNonFiniteCells(*m_data, 2);

  qtk::smartptr_handle<InternalTable> sorted;
  sorted.adopt(m_data->sort(0, true));
  if (!sorted) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);

  // the inputs, the transform object, its work arrays and tables live in
  // the run's allocator: at most 2 n inputs, 2 m work values, the chirp and
  // its spectrum (2 n + 2 m) and the twiddles (below 2 m), m the length
  // transformed
  {
    const std::uint64_t m = (n & (n - 1)) == 0 ? n : fftplan::chirpLength(n);
    kibRequireMemory(sub.get(), 8.0L * (4.0L * n + 6.0L * m), "FFT of " + std::to_string(n) + " values");
  }
  const qtk::stl_allocator<double> work(sub.get());
  std::vector<double, qtk::stl_allocator<double>> re(work), im(work);
  bool hasRe = true, hasIm = true;
  if (sorted->getColumnCount() > 2) {
    readDoubles(sorted->getColumn(1), n, re);
    readDoubles(sorted->getColumn(2), n, im);
  } else if (numberType == 1) {
    readDoubles(sorted->getColumn(1), n, re);
    hasIm = false;
  } else {
    readDoubles(sorted->getColumn(1), n, im);
    hasRe = false;
  }
  KIB_TRACE(TRACE_KIB_FFT, 3) << "End read data.";

  const qtk::smart_ptr<FFT<double>> transform =
      qtk::make_smart<FFT<double>>(sub.get(), sub.get(), hasRe ? re.data() : nullptr, hasIm ? im.data() : nullptr, n);
  transform->solve(inverse != 0 ? -1 : 1);

  // Everything is computed; only now is the result table written.
  ColumnBase* idOut = m_result->getColumn(0);
  idOut->resize(n);
  if (!sorted->getColumn(0)->writeTo(0, n, *idOut, 0)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  writeDoubles(m_result->getColumn(1), transform->resultReal(), n);
  writeDoubles(m_result->getColumn(2), transform->resultImag(), n);
  KIB_TRACE(TRACE_KIB_FFT, 3) << "Information: KIBFFTDriverPop::execute() end";
}

}  // namespace ZFN_KIB
