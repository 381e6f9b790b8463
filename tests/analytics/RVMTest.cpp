// The relevance-vector-machine forecaster: calendar features, the candidate
// objective, RVMTRAIN's model table (134 rows with the defaults, day numbers) and the
// train-predict round trip through the area object, with the refusals.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EntryTestSupport.h"
#include "../support/JobCapture.h"
#include "frame/KIBObj.h"
#include "TimeSeries/RVM/BBFPredict.h"
#include "TimeSeries/RVM/BBFTrain.h"

namespace rvm_test {

using namespace kibtest;
using ZFN_KIB::BBFPredict;
using ZFN_KIB::BBFTrain;

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Booking {
  int recorded, referred;
  double value;
};

TableHandle bookings(const std::vector<Booking>& b, const std::string& name = "dataset") {
  Col id{"ID", 73, {}}, rec{"RECORDED", 73, {}}, ref{"REFERRED", 73, {}}, val{"VALUE", 100, {}};
  for (std::size_t i = 0; i < b.size(); ++i) {
    id.cells.push_back(static_cast<int>(i));
    rec.cells.push_back(b[i].recorded);
    ref.cells.push_back(b[i].referred);
    val.cells.push_back(b[i].value);
  }
  return makeTable(name, {id, rec, ref, val});
}

// A booking history: for every day 0 .. days-1, bookings 0, 1 and 2 days ahead.
std::vector<Booking> history(int first, int days) {
  std::vector<Booking> b;
  for (int d = 0; d < days; ++d)
    for (int ahead = 0; ahead < 3; ++ahead)
      b.push_back({first + d, first + d + ahead, 5.0 + 2 * ahead + 3 * std::sin(0.9 * d) + (d % 7 == 3 ? 4 : 0)});
  return b;
}

TableHandle modelTable() { return makeTable("modelFile1", {{"KEY", 73, {}}, {"VALUE", 100, {}}}); }
TableHandle historyTable() { return makeTable("modelFile2", {{"X", 73, {}}}); }
TableHandle resultTable() { return makeTable("result", {{"DAY", 73, {}}, {"TOTAL", 100, {}}}); }

std::string train(const TableHandle& data, const std::vector<ParamRow>& p, TableHandle& model, TableHandle& hist) {
  CKIB kib;
  return nonFatal([&] { kib.RVMTRAIN(data, makeParams(p), model, hist); });
}

std::string predict(const TableHandle& model, const TableHandle& hist, const std::vector<ParamRow>& p,
                    TableHandle& result) {
  CKIB kib;
  return nonFatal([&] { kib.RVMPREDICT(model, hist, makeParams(p), result); });
}

}  // namespace

TEST(RVMFeatures, PhaseZeroBlocksAndDayNumber) {
  std::vector<double> f;
  for (std::int64_t t : {std::int64_t{0}, std::int64_t{86399}, std::int64_t{86400}, std::int64_t{-1},
                         std::int64_t{3 * 86400}, std::int64_t{(31 + 28) * 86400LL}}) {
    BBFPredict::featextract_timestamp(f, &t);
    ASSERT_EQ(f.size(), 20u);
    // both calendar blocks at phase 0: the pairs (1, 0) whatever the time stamp
    for (int k = 0; k < 18; ++k) EXPECT_EQ(f[k], k % 2 == 0 ? 1.0 : 0.0) << t << " " << k;
    EXPECT_EQ(f[18], 1.0);
    EXPECT_EQ(f[19], std::trunc(static_cast<double>(t) / 86400.0)) << t;  // truncated toward zero
  }
  std::vector<double> block;
  for (auto [p, size] : {std::pair{7, 6u}, std::pair{12, 12u}, std::pair{1, 0u}}) {
    BBFPredict::featextract_fourier(block, p, 0);
    EXPECT_EQ(block.size(), size);
  }
  // w = 6.2831852 / P, not 2 pi to full precision
  BBFPredict::featextract_fourier(block, 7, 7);
  EXPECT_EQ(block[3], std::sin(6.2831852 / 7 * 1 * 7));
  EXPECT_NE(block[3], std::sin(kTwoPi / 7 * 1 * 7));
}

TEST(RVMFeatures, CandidateObjective) {
  std::vector<double> o(2, 7.0);
  BBFTrain::subobj_batch(o, {1.0}, 5, 0, {1.0}, {1.0}, {1.0});
  EXPECT_EQ(o[0], 7.0);  // m = 0 writes nothing
  // c = e^2 / (a + d): f = 0 and the objective is +inf
  BBFTrain::subobj_batch(o, {1.0, 2.0}, 3, 2, {0.5, 10.0}, {1.0, 2.0}, {1.0, 2.0});
  EXPECT_TRUE(std::isinf(o[0]) && o[0] > 0);
  EXPECT_NEAR(o[1], -0.5 * 4 * std::log(10.0 - 4.0 / 4.0) + 0.5 * std::log(0.5), 1e-14);
}

TEST(RVMEntry, ModelTableAndRoundTrip) {
  const std::vector<Booking> b = history(2000000, 30);  // day numbers far above 10^6
  TableHandle model = modelTable(), hist = historyTable();
  ASSERT_EQ(train(bookings(b), {}, model, hist), "<none>");
  // defaults B = 3, LAG = 1, F = 20: P = 43 and 5 + 3 x 43 = 134 rows
  ASSERT_EQ(model->size64(), 134u);
  const double head[5] = {3, 43, 1, 86400, 86400000};
  for (std::size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(doubleAt(model, 0, r), static_cast<double>(r + 1));
    EXPECT_EQ(doubleAt(model, 1, r), head[r]);
  }
  EXPECT_EQ(doubleAt(model, 0, 133), 134.0);
  // the history is a copy of the training data
  ASSERT_EQ(hist->getColumnCount(), 4u);
  ASSERT_EQ(hist->size64(), b.size());
  EXPECT_EQ(doubleAt(hist, 1, 5), b[5].recorded);
  EXPECT_EQ(doubleAt(hist, 3, 5), b[5].value);

  TableHandle result = resultTable();
  ASSERT_EQ(predict(model, hist, {{"PRED_H", 2, {}, {}}}, result), "<none>");
  ASSERT_EQ(result->size64(), 32u);  // D + H
  for (std::size_t v = 0; v < 32; ++v) EXPECT_EQ(doubleAt(result, 0, v), 2000000.0 + v);
  // a past day's total is everything recorded for it (here from day 2 on: leads 0, 1, 2)
  for (std::size_t v = 2; v < 30; ++v) {
    double want = 0;
    for (const Booking& k : b)
      if (k.referred == 2000000 + static_cast<int>(v)) want += k.value;
    EXPECT_NEAR(doubleAt(result, 1, v), want, 1e-9) << v;
  }
  for (std::size_t v = 30; v < 32; ++v) EXPECT_GE(doubleAt(result, 1, v), 0.0);
  EXPECT_TRUE(std::isfinite(doubleAt(result, 1, 31)));
}

TEST(RVMEntry, TrainingFitsAFullyDeterminedSeries) {
  // every value equal: the model forecasts close to the same totals for new
  // days (the sparse prior shrinks the weights a little)
  std::vector<Booking> b;
  for (int d = 0; d < 40; ++d)
    for (int ahead = 0; ahead < 2; ++ahead) b.push_back({100 + d, 100 + d + ahead, 4.0});
  TableHandle model = modelTable(), hist = historyTable(), result = resultTable();
  ASSERT_EQ(train(bookings(b), {{"BOOKING_ADV", 2, {}, {}}, {"LAG", 2, {}, {}}}, model, hist), "<none>");
  EXPECT_EQ(model->size64(), 5u + 2 * 44u);
  ASSERT_EQ(predict(model, hist, {{"PRED_H", 3, {}, {}}}, result), "<none>");
  ASSERT_EQ(result->size64(), 43u);
  for (std::size_t v = 40; v < 43; ++v) EXPECT_NEAR(doubleAt(result, 1, v), 8.0, 0.15) << v;
}

TEST(RVMEntry, Refusals) {
  TableHandle model = modelTable(), hist = historyTable(), result = resultTable();
  // fewer recording days than LAG; no row recorded on or before its referred day
  EXPECT_NE(train(bookings(history(10, 2)), {{"LAG", 3, {}, {}}}, model, hist).find("insufficient data"),
            std::string::npos);
  EXPECT_NE(train(bookings({{5, 3, 1.0}, {6, 2, 1.0}}), {}, model, hist).find("insufficient data"), std::string::npos);
  // two recording days four billion days apart: the dense day-by-lead
  // matrices would not fit, a memory error before anything is allocated
  const std::string far =
      train(bookings({{-2147483647, -2147483647, 1.0}, {2147483647, 2147483647, 1.0}}), {}, model, hist);
  EXPECT_NE(far.find("the booking days span 4294967295 days"), std::string::npos) << far;
  EXPECT_EQ(model->size64(), 0u);
  // an empty dataset writes nothing and is no error
  EXPECT_EQ(train(bookings({}), {}, model, hist), "<none>");
  EXPECT_EQ(model->size64(), 0u);
  ASSERT_EQ(train(bookings(history(10, 12)), {}, model, hist), "<none>");
  // a model that does not fit its layout, too few weights
  auto cut = [&](std::size_t rows, double p) {
    TableHandle m = modelTable();
    for (std::size_t r = 0; r < rows; ++r) {
      m->getColumn(0)->set(r, static_cast<int>(r + 1));
      m->getColumn(1)->set(r, r == 1 ? p : doubleAt(model, 1, r));
    }
    return m;
  };
  // a model of 3 or 4 rows without NULLs writes nothing and is no error
  for (std::size_t rows : {3u, 4u}) {
    TableHandle untouched = resultTable();
    EXPECT_EQ(predict(cut(rows, 43), hist, {}, untouched), "<none>");
    EXPECT_EQ(untouched->size64(), 0u);
  }
  EXPECT_NE(predict(cut(134, 42), hist, {}, result).find("does not match its layout"), std::string::npos);
  EXPECT_NE(predict(cut(100, 43), hist, {}, result).find("fewer weights"), std::string::npos);
  // a history shorter than LAG days
  TableHandle lag3 = modelTable(), h3 = historyTable();
  ASSERT_EQ(train(bookings(history(10, 12)), {{"LAG", 3, {}, {}}}, lag3, h3), "<none>");
  EXPECT_NE(predict(lag3, bookings(history(10, 2), "modelFile2"), {}, result).find("insufficient data"),
            std::string::npos);
  EXPECT_EQ(result->size64(), 0u);
  // an empty history writes nothing
  EXPECT_EQ(predict(model, bookings({}, "modelFile2"), {}, result), "<none>");
  EXPECT_EQ(result->size64(), 0u);
  EXPECT_NE(predict(model, hist, {{"PRED_H", 0, {}, {}}}, result).find("PRED_H"), std::string::npos);
}

// The forecasts read K, L, the B x P weights and the bookings of the last
// LAG days: a cell that is not finite there is refused, naming it; one
// elsewhere is taken. With LAG 2, a NaN on the oldest day leaves the seven
// forecasts those of the clean history (finite), and rows after the weights
// are not read.
TEST(RVMEntry, NonFiniteCellsAreRefusedOnlyWhereTheForecastsReadThem) {
  const std::vector<Booking> b = history(10, 12);
  TableHandle model = modelTable(), hist = historyTable();
  ASSERT_EQ(train(bookings(b), {{"LAG", 2, {}, {}}}, model, hist), "<none>");
  const std::size_t rows = model->size64();  // 5 + B x P
  TableHandle clean = resultTable();
  ASSERT_EQ(predict(model, bookings(b, "modelFile2"), {{"PRED_H", 7, {}, {}}}, clean), "<none>");
  ASSERT_EQ(clean->size64(), 19u);
  const double nan = std::nan(""), inf = HUGE_VAL;
  std::vector<Booking> oldest = b;
  oldest[0].value = nan;  // day 10, lead 0
  oldest[4].value = inf;  // day 11, lead 1
  TableHandle result = resultTable();
  ASSERT_EQ(predict(model, bookings(oldest, "modelFile2"), {{"PRED_H", 7, {}, {}}}, result), "<none>");
  ASSERT_EQ(result->size64(), 19u);
  for (std::size_t v = 12; v < 19; ++v) {
    EXPECT_TRUE(std::isfinite(doubleAt(result, 1, v))) << v;
    EXPECT_EQ(doubleAt(result, 1, v), doubleAt(clean, 1, v)) << v;
  }
  // a model row after the weights
  TableHandle longer = modelTable();
  for (std::size_t r = 0; r <= rows; ++r) {
    longer->getColumn(0)->set(r, static_cast<int>(r + 1));
    longer->getColumn(1)->set(r, r < rows ? doubleAt(model, 1, r) : nan);
  }
  EXPECT_EQ(predict(longer, bookings(b, "modelFile2"), {{"PRED_H", 7, {}, {}}}, result), "<none>");
  EXPECT_EQ(doubleAt(result, 1, 18), doubleAt(clean, 1, 18));
  // refused: a booking of the last two days (day 20, the 31st row), K, and
  // the last weight
  std::vector<Booking> late = b;
  late[30].value = nan;
  EXPECT_NE(predict(model, bookings(late, "modelFile2"), {}, result)
                .find("row 31 of column VALUE of table modelFile2 is not a finite number"),
            std::string::npos);
  for (std::size_t row : {std::size_t{3}, rows - 1}) {
    TableHandle bad = modelTable();
    for (std::size_t r = 0; r < rows; ++r) {
      bad->getColumn(0)->set(r, static_cast<int>(r + 1));
      bad->getColumn(1)->set(r, r == row ? inf : doubleAt(model, 1, r));
    }
    EXPECT_NE(
        predict(bad, bookings(b, "modelFile2"), {}, result)
            .find("row " + std::to_string(row + 1) + " of column VALUE of table modelFile1 is not a finite number"),
        std::string::npos)
        << row;
  }
  // the checks the function makes first still come first: a NaN in a model
  // of 4 rows writes nothing, an empty history writes nothing
  TableHandle four = modelTable();
  for (std::size_t r = 0; r < 4; ++r) {
    four->getColumn(0)->set(r, static_cast<int>(r + 1));
    four->getColumn(1)->set(r, r == 3 ? nan : doubleAt(model, 1, r));
  }
  TableHandle untouched = resultTable();
  EXPECT_EQ(predict(four, bookings(b, "modelFile2"), {}, untouched), "<none>");
  EXPECT_EQ(untouched->size64(), 0u);
  EXPECT_EQ(predict(model, bookings({}, "modelFile2"), {}, untouched), "<none>");
  EXPECT_EQ(untouched->size64(), 0u);
}

// Training and prediction work in their calls' allocators: the booking
// matrix, the training values, the targets and residuals, the weights and a
// sample's inputs; the prediction's model values, its matrix with the
// forecast days and a sample's inputs. A forecast far beyond the memory is
// refused before it is taken.
TEST(RVMEntry, TrainingAndPredictionWorkInTheirAllocators) {
  TableHandle model = modelTable(), hist = historyTable(), result = resultTable();
  const auto training =
      zfntest::allocatorReportOf([&] { ASSERT_EQ(train(bookings(history(10, 30)), {}, model, hist), "<none>"); });
  // D = 30 days, B = 3 leads, LAG 1: P = 43 inputs, N = 29 samples; the
  // training values 43 x 29 doubles and the matrix 30 x 3 doubles alone
  EXPECT_GE(zfntest::peakBytesOf(training, "KIBRVMTrainAllocator"), 8u * (43 * 29 + 30 * 3)) << [&] {
    std::string s;
    for (const auto& a : training) s += a.path + " " + std::to_string(a.peakBytes) + "\n";
    return s;
  }();
  const auto predicting = zfntest::allocatorReportOf([&] {
    ASSERT_EQ(predict(model, hist, {{"PRED_H", 2, {}, {}}}, result), "<none>");
  });
  ASSERT_EQ(result->size64(), 32u);
  // the model's 134 values and the matrix of 30 + 2 days by 3 leads
  EXPECT_GE(zfntest::peakBytesOf(predicting, "KIBRVMPredictAllocator"), 8u * (134 + 32 * 3));
  TableHandle far = resultTable();
  const std::string refused = predict(model, hist, {{"PRED_H", 2147483647, {}, {}}}, far);
  EXPECT_NE(refused.find("the booking matrix of 30 days and 2147483647 forecast days needs about"), std::string::npos)
      << refused;
  EXPECT_EQ(far->size64(), 0u);
}

}  // namespace rvm_test
