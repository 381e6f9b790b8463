/*
 * Expands each attribute column into indicator columns in two stages: transform() first codes the
 * values of every attribute as integers, then execute() compares those codes with each possible
 * code and writes one column per comparison. The output width is known only after coding, so it is
 * checked between the two stages, before RESULT is written.
 */
#include "DataPreProcessing/OneHotEncoding/KIBConv2BinaryVector.h"

#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/ColumnEncoding/ColsInfoHandle.h"
#include "Utilities/ColumnEncoding/ConvVisitor.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

// The coding of a table's attribute columns, released with the object.
class OneHotCoding {
public:
  OneHotCoding(qtk::allocator& allocator, Attri2IntRep* rep) : m_allocator(allocator), m_rep(rep) {}
  // The coding goes back to the allocator it was made with, held by reference, so that allocator
  // must outlive this object. Copying is deleted because two owners would release it twice.
  ~OneHotCoding() { destroyAttri2IntRep(m_rep, m_allocator); }
  OneHotCoding(const OneHotCoding&) = delete;
  OneHotCoding& operator=(const OneHotCoding&) = delete;
  Attri2IntRep& rep() { return *m_rep; }

private:
  qtk::allocator& m_allocator;
  Attri2IntRep* m_rep;
};

}  // namespace

void KIBConv2BinaryVector::execute() {
  // Comes before every check, so an empty DATA raises no error even with bad parameters.
  if (m_data->getColumnCount() == 0 || m_data->getColumn(0)->empty()) return;
  impl_kib::checkNulls(m_data);
  TableVerifier verifier("[IS][IS]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("[IS]I+");
  verifier.verify(m_result);
  KibParameters<int> ip(m_params);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  ip.registerParameter("OUT_PUT_COLUMNS");
  const int threads = ip["THREAD_NUMBER"];
  const int width = ip["OUT_PUT_COLUMNS"];

  KIBSubAllocator sub("KIBConv2BinaryVector");
  if (static_cast<std::size_t>(width) != m_result->getColumnCount() || width < 0)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", width, "PARA", "OUT_PUT_COLUMNS", "APPEND",
              "It should be same with column size of output table.");
  // Counts the ID column as well.
  const int attributes = static_cast<int>(m_data->getColumnCount());
  Conv2BinaryHandle handle(sub.get());
  handle.fetchColsInfo(1, attributes, m_data, m_params);
  OneHotCoding coding(sub.get(), transform(1, attributes, threads, &handle, sub.get(), m_data, 0));
  // Starts at 1 for the ID: attributes with 3 and 2 distinct values need 1 + 3 + 2 = 6 columns.
  std::size_t expected = 1;
  for (const _Attri2IntBase* c : coding.rep().coders()) expected += c->getNumDistinct();
  if (m_result->getColumnCount() != expected)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(m_result->getColumnCount()), "TAB",
              m_result->getName(), "EXP_COL_SIZE", static_cast<int>(expected));

  const std::uint64_t m = m_data->size64();
  impl_kib::copyRows(m_data->getColumn(0), m_result->getColumn(0), m);
  std::vector<std::int32_t> indicator(m);
  std::size_t out = 1;
  for (_Attri2IntBase* c : coding.rep().coders()) {
    const unsigned k = c->getNumDistinct();
    for (unsigned v = 0; v < k; ++v) {
      // The k > 1 test is what turns an attribute with a single value into zeros instead of ones.
      for (std::uint64_t r = 0; r < m; ++r) indicator[r] = k > 1 && c->get(static_cast<unsigned>(r)) == v ? 1 : 0;
      impl_kib::writeColumn(m_result->getColumn(out + v), indicator.data(), m);
    }
    // Moves to the next attribute's block: with 3 and 2 distinct values, the blocks start at
    // columns 1 and 4.
    out += k;
  }
}

}  // namespace ZFN_KIB
