/*
 * Computes a score for each data row as a weighted sum over the attribute columns and writes it
 * beside the row's id. execute() copies the ids, checks and loads the weights, then takes the
 * attributes one after another, each with its own mapper run over ranges of rows. All of them add
 * into one float array, which is written to the result after the last attribute. The ids are
 * written before the weights and the map table are checked, so a later error comes when the id
 * column is already filled.
 */
#include "OtherAlgorithms/ScoreWeightedTable/kibCalWeightTable.h"

#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "OtherAlgorithms/ScoreWeightedTable/WeightedTable.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

void weightedOut(const char* text) { KIB_TRACE(TRACE_KIB_WEIGHTEDTABLE, 3) << text; }

[[noreturn]] void weightedShape(const KoltCommonObjects::InternalTable* table, std::size_t has, std::size_t wants) {
  KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(has), "TAB", table->getName(), "EXP_COL_SIZE",
            static_cast<int>(wants));
}

}  // namespace

void CalWeightTable::execute() {
  weightedOut("CalWeightTable: Begin to get the arguments !");
  KibParameters<int> ip(m_params);
  // The lower limit of 1 also keeps the division of the rows by T defined.
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  const int T = ip["THREAD_NUMBER"];
  weightedOut("CalWeightTable: Ok, finished getting the arguments !");

  weightedOut("CalWeightTable: Begin to copy the input table IDs...");
  const auto* ids = m_data->getColumn(0);
  const std::uint64_t n = ids->size64();
  // Empty data is an error here, not an empty result.
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  if (m_data->getColumnCount() < 2) weightedShape(m_data, m_data->getColumnCount(), 2);
  if (m_result->getColumnCount() < 2) weightedShape(m_result, m_result->getColumnCount(), 2);
  auto* idOut = m_result->getColumn(0);
  if (!idOut->resize(n) || !ids->writeTo(0, n, *idOut, 0)) {
    KIB_TRACE(TRACE_KIB_WEIGHTEDTABLE, 1) << "CalWeightTable: copyIdInTab2ResultTab()"
                                          << " writeTo column " << idOut->getName() << " not success";
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
  }
  weightedOut("CalWeightTable: Ok, finished copying the IDs !");
  weightedOut("CalWeightTable: Begin to calculate the result.");

  // The two-column check above makes U at least 1.
  const std::size_t U = m_data->getColumnCount() - 1;
  if (m_weights->getColumnCount() < 3) weightedShape(m_weights, m_weights->getColumnCount(), 3);
  if (m_weights->getColumn(2)->size64() < U) KIB_RAISE(ERR_KIB_MISCELLANEOUS_WEIGHTEDTAB);
  const std::uint64_t weightRows = m_weights->size64();
  // All rows of the weights table are tested, not just the first U: with two attributes, a null in
  // a third row still raises.
  for (std::size_t c = 0; c < 3; ++c) {
    const auto* column = m_weights->getColumn(c);
    for (std::uint64_t r = 0; r < weightRows; ++r)
      if (column->isNull(r)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", column->getName());
  }
  std::vector<float, qtk::stl_allocator<float>> weight(U, 0.0f, qtk::stl_allocator<float>(m_allocator));
  std::vector<int, qtk::stl_allocator<int>> discrete(U, 0, qtk::stl_allocator<int>(m_allocator)),
      rowCount(U, 0, qtk::stl_allocator<int>(m_allocator));
  // Weights row p belongs to data column p + 1, because column 0 holds the ids.
  for (std::size_t p = 0; p < U; ++p) {
    double w = 0.0;
    m_weights->getColumn(0)->get(p, w);
    weight[p] = static_cast<float>(w);
    m_weights->getColumn(1)->get(p, discrete[p]);
    m_weights->getColumn(2)->get(p, rowCount[p]);
  }
  // Three attributes need six map columns; further columns are ignored.
  if (m_mapFunction->getColumnCount() < 2 * U) weightedShape(m_mapFunction, m_mapFunction->getColumnCount(), 2 * U);

  weightedOut("CalWeightTable: Begin to real calculate the result.");
  std::vector<float, qtk::stl_allocator<float>> score(m_data->getColumn(1)->size64(), 0.0f,
                                                      qtk::stl_allocator<float>(m_allocator));
  // The score array is sized by the first attribute column and the result by the ids, so the
  // shorter length bounds every later loop.
  const std::uint64_t rows = std::min<std::uint64_t>(n, score.size());
  for (std::size_t p = 0; p < U; ++p) {
    const auto* column = m_data->getColumn(p + 1);
    // The mapper is scoped to one pass of the loop, so each attribute starts with an empty map.
    const KibInPtr<Key2WeightBase> map = makeKey2Weight(discrete[p], column->getValueType(), m_allocator);
    if (map == nullptr) KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", column->getName());
    map->getData(*column);
    // run() indexes the held values by row without a bounds check, so a column shorter than `rows`
    // has to stop here.
    if (column->size64() < rows) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", column->getName());
    const auto* keys = m_mapFunction->getColumn(2 * p);
    const auto* values = m_mapFunction->getColumn(2 * p + 1);
    // Must come before the cast below, which would turn -1 into a huge unsigned count.
    if (rowCount[p] <= 0) KIB_RAISE(ERR_KIB_MISCELLANEOUS_WEIGHTEDTAB);
    const auto used = static_cast<std::uint64_t>(rowCount[p]);
    // CreateMapFun() reads `used` rows from both columns, so each must be long enough. The message
    // counts attributes from one.
    if (used > keys->size64() || used > values->size64())
      KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", rowCount[p], "MSG",
                "the ROW_NUMBER of attribute " + std::to_string(p + 1) + " is larger than the rows of table " +
                    std::string(m_mapFunction->getName().data(), m_mapFunction->getName().size()));
    map->CreateMapFun(used, *keys, *values);
    // With T = 4, 7 rows give a chunk of 1 and so a single job, while 8 rows give a chunk of 2 and
    // four jobs.
    const std::uint64_t chunk = rows / static_cast<std::uint64_t>(T);
    const std::uint32_t jobs = (chunk <= 1 || T <= 1) ? 1u : static_cast<std::uint32_t>(T);
    // The lambda holds the mapper and the scores by reference, so every range must be finished
    // when this call returns. The ranges must not overlap either, as the scores are updated
    // without a lock.
    runChunkedRanges(
        rows, jobs, chunk,
        RangeJobTexts{"CalculateJob", rangeDetails("Start index: ", " End index: "), nullptr, &m_allocator},
        [&](std::uint64_t begin, std::uint64_t end, std::uint64_t) {
          // Cancellation is polled once per range, not per row.
          kibPollCancel();
          map->run(score.data(), begin, end, weight[p]);
        });
  }
  weightedOut("CalWeightTable: Ok, finished the real calculate.");
  weightedOut("CalWeightTable: Ok, finished calculating the result.");

  weightedOut("CalWeightTable: Begin to save the result.");
  auto* scoreOut = m_result->getColumn(1);
  bool ok = scoreOut->resize(n);
  // The first failed write ends the loop and is raised below. Widening keeps the float's rounding:
  // a score of 0.1f is stored as about 0.1000000015.
  for (std::uint64_t r = 0; ok && r < rows; ++r) ok = scoreOut->set(r, static_cast<double>(score[r]));
  if (!ok) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
  weightedOut("CalWeightTable: Ok,finished saving the result.");
}

}  // namespace ZFN_KIB
