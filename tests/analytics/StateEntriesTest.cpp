// Model states: the factory's ids, create / predict with / delete entries and
// the get-or-create of the _ANY prediction entries, with a test algorithm.
#include <gtest/gtest.h>

#include <string>

#include "../support/JobCapture.h"
#include "frame/KIBObj.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "StateEnabledFunctions/StateFunctions.h"
#include "frame/ZFNKIBException.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"
#include "services/kibDefines.h"

namespace state_entries_test {

using namespace kibtest;
using namespace ZFN_KIB;

namespace {

// Test model: the sum of the first model table's integer column; the
// predictor writes sum + data value for every data row. The old form adds 1000.
struct SumModel : PredictionModel {
  SumModel(qtk::allocator& a, int algorithm, bool old) : PredictionModel(a, algorithm), oldForm(old) {}
  // Adds up column 0 over the rows where get() reports a value, so an empty table leaves sum at 0.
  // Only the first table of the list is read, so the further tables of the _ANY entry don't change
  // the result.
  void process(const KIBTableList& models, KoltCommonObjects::InternalTable*) override {
    const auto* col = models.front()->getColumn(0);
    for (std::uint64_t r = 0; r < col->size64(); ++r) {
      std::int32_t v = 0;
      if (col->get(r, v)) sum += v;
    }
    // Gives the tests a fill that fails on demand: a model column holding just -10 ends here. The
    // check runs after the whole column is summed, so a negative cell among larger positive ones
    // passes.
    if (sum < 0) KIB_RAISE(ERR_KIB_COMM_READ_MODEL_FAIL, "MOD", "negative");
  }
  long sum = 0;
  bool oldForm;
};

struct SumPredictor : PredictorWithModel {
  SumPredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool old)
      : PredictorWithModel(a, std::move(m)), oldForm(old) {}
  void predict(KIBTableList& data, KoltCommonObjects::InternalTable*, const KIBTableList& results) override {
    // The cast is unchecked. It holds because SetUp registers makeModel and makePredictor together
    // for both ids, so a SumPredictor is handed a SumModel. Registering either one with a
    // different partner would break it.
    const auto& model = static_cast<const SumModel&>(*m_model);
    const auto* in = data.front()->getColumn(0);
    auto* out = results.front()->getColumn(0);
    for (std::uint64_t r = 0; r < in->size64(); ++r) {
      std::int32_t v = 0;
      in->get(r, v);
      // With a model of 1, 2, 3 and a data value of 10 this writes 6 + 10 = 16, or 1016 when the
      // predictor was made with old set. The flag read here is the predictor's own, not the
      // model's.
      out->set(r, static_cast<std::int32_t>(model.sum + v + (oldForm ? 1000 : 0)));
    }
  }
  bool oldForm;
};

// The registered functions receive an allocator and the form flag but no algorithm id, so the id
// is a template argument and each registration gets its own function.
template <int Id>
qtk::smart_ptr<PredictionModel> makeModel(qtk::allocator& a, bool old) {
  // The allocator is passed twice: make_smart takes the first for the object itself and forwards
  // the second to the SumModel constructor.
  return qtk::make_smart<SumModel>(a, a, Id, old);
}
// The algorithm id of the predictor made last.
int lastPredictorId = 0;

template <int Id>
qtk::smart_ptr<PredictorWithModel> makePredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool old) {
  // Recorded as a side effect because the prediction values are the same for ids 9 and 10. Without
  // it a test could not tell which registration served a call.
  lastPredictorId = Id;
  return qtk::make_smart<SumPredictor>(a, a, std::move(m), old);
}

// Replaces algorithms 9 and 10 with the test pair for the length of one test. The factory's
// registrations and the host's states outlive a fixture object, so TearDown has to put both back.
class StateEntries : public ::testing::Test {
protected:
  void SetUp() override {
    zfnhost::fillZFNBase(&kib);
    for (int id : {9, 10}) {
      // Has to run before the registerAlgorithm calls below, otherwise the test functions would be
      // saved as the originals and TearDown would leave them registered.
      ModelPredictorFactory::getRegistration(id, saved[id].first, saved[id].second);
    }
    ModelPredictorFactory::registerAlgorithm(9, makeModel<9>, makePredictor<9>);
    ModelPredictorFactory::registerAlgorithm(10, makeModel<10>, makePredictor<10>);
  }
  void TearDown() override {
    for (int id : {9, 10}) {
      // A null model function means the id had no registration before the test, so it is removed
      // again instead of being registered with null functions.
      if (saved[id].first)
        ModelPredictorFactory::registerAlgorithm(id, saved[id].first, saved[id].second);
      else
        ModelPredictorFactory::unregisterAlgorithm(id);
    }
    // Several tests end with states still kept, such as KEEP and K1. Clearing them stops a later
    // test from finding a model it did not create and keeps the stateCount() comparisons
    // independent of test order.
    zfnhost::clearStates();
  }
  static TableHandle model(std::vector<Cell> values) { return makeTable("MODEL", {{"V", 73, std::move(values)}}); }
  static TableHandle stateTable() { return makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}}); }
  static TableHandle result() { return makeTable("RESULT", {{"R", 73, {}}}); }
  static std::string nonFatal(auto&& f) {
    try {
      f();
    } catch (const tulm::ZFNTech::ZFNNonFatalException& e) {
      return e.what();
    } catch (...) {
      return "<other>";
    }
    return "<none>";
  }
  // Fills st through the classic create entry and returns row 0 of its value column, which is the
  // state id because the STATE_ID key is written first. The default model sums to 6, the base of
  // the expected predictions. Errors pass through to the caller.
  std::string create(int algorithm, TableHandle& st, std::vector<Cell> values = {1, 2, 3}) {
    auto m = model(std::move(values));
    auto p = makeParams({{"ALGORITHM", algorithm, {}, {}}});
    kib.CREATE_KIB_MODEL_STATE(m, p, st);
    return textAt(st.get(), 1, 0);
  }
  CKIB kib;
  // Indexed directly by algorithm id, so its size has to stay above the highest id saved. The
  // empty initializer makes the pairs start out null.
  std::pair<ModelFactoryFn, PredictorFactoryFn> saved[28] = {};
};

}  // namespace

TEST_F(StateEntries, UnknownIdsAreRejected) {
  // Covers both ends of the range as well as gaps inside it: 0 and -1 below, 28 above, and 12, 17,
  // 21 and 22 in between.
  for (int id : {0, 12, 17, 21, 22, 28, -1}) {
    qtk::smart_ptr<PredictionModel> m;
    int a = id;
    try {
      ModelPredictorFactory::createInitialModel(m, a, getGlobalKIBAllocator(), false);
      // Reached only when the factory accepted the id. FAIL also returns from the test, so the
      // remaining ids are not tried after that.
      FAIL() << id;
    } catch (const qtk::exception& e) {
      EXPECT_EQ(kibExceptionText(e),
                "Function executes failed:Specified algorithm " + std::to_string(id) + " is not valid..");
      EXPECT_FALSE(m);
    }
  }
}

TEST_F(StateEntries, CreatePredictDeleteWithOldForms) {
  auto st = stateTable();
  const std::string id = create(9, st);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(textAt(st.get(), 0, 0), "STATE_ID");
  EXPECT_EQ(textAt(st.get(), 0, 3), "PORT");

  auto data = makeTable("DATA", {{"X", 73, {10, 20}}});
  auto res = result();
  auto params = makeParams({});
  kib.PREDICT_WITH_KIB_MODEL_STATE(data, st, params, res);
  EXPECT_EQ(textAt(res.get(), 0, 0), "1016");  // sum 6 + 10, old form +1000
  EXPECT_EQ(textAt(res.get(), 0, 1), "1026");

  // the call's own sub-allocator first, holding the lists of its input and
  // output tables (a table pointer each), then the driver's
  const auto report = zfntest::allocatorReportOf([&] { kib.PREDICT_WITH_KIB_MODEL_STATE(data, st, params, res); });
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[0].name, "Predict_with_KIB_Model_State");
  EXPECT_GE(report[0].peakBytes, 2 * sizeof(void*));
  EXPECT_EQ(report[1].name, "KIB_PredictWithState");

  auto msg = makeTable("MESSAGE", {{"ID", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  kib.DELETE_KIB_MODEL_STATE(st, params, msg);
  // The first delete removed the state, so the second must fail. The comparison with rfind(..., 0)
  // is a prefix test, which leaves the hint text at the end of the message open.
  const std::string again = nonFatal([&] { kib.DELETE_KIB_MODEL_STATE(st, params, msg); });
  EXPECT_EQ(again.rfind("Deletion of state failed (stateId: " + id + ", hint: ", 0), 0u) << again;
  EXPECT_EQ(nonFatal([&] { kib.PREDICT_WITH_KIB_MODEL_STATE(data, st, params, res); }),
            "Specified state doesn't exist. Please check the validity of the state ID.");
}

TEST_F(StateEntries, CreateRefusesBadAlgorithmWithoutLeavingAState) {
  // Baseline for the whole test. The count is compared with it after the failures below, because a
  // state left behind by a failed create would have no id in st through which it could be deleted.
  const std::size_t before = zfnhost::stateCount();
  auto st = stateTable();
  // an empty model table: success with an empty state table, and no state that no id reaches
  {
    auto empty = model({});
    auto p = makeParams({{"ALGORITHM", 9, {}, {}}});
    EXPECT_EQ(nonFatal([&] { kib.CREATE_KIB_MODEL_STATE(empty, p, st); }), "<none>");
    EXPECT_EQ(st->size64(), 0u);
    EXPECT_EQ(zfnhost::stateCount(), before);
  }
  // ALGORITHM and the algorithm's empty model come before the guarded section:
  // their errors reach the host as its own exception, and before the model
  // table's types are checked
  EXPECT_EQ(textOf([&] { create(101, st); }), "KIB error[73001043]:Value [101] of parameter ALGORITHM is invalid. ");
  {
    auto noColumns = makeTable("MODEL", {});
    auto p = makeParams({{"ALGORITHM", 12, {}, {}}});
    EXPECT_EQ(textOf([&] { kib.CREATE_KIB_MODEL_STATE(noColumns, p, st); }),
              "Function executes failed:Specified algorithm 12 is not valid..");
    auto p9 = makeParams({{"ALGORITHM", 9, {}, {}}});
    // Id 9 is registered by SetUp, so this call gets past the algorithm check that stopped id 12
    // and fails on the table without columns. The error now arrives as the non-fatal exception,
    // unlike the two before it.
    EXPECT_EQ(nonFatal([&] { kib.CREATE_KIB_MODEL_STATE(noColumns, p9, st); }).rfind("KIB error[73001022]:", 0), 0u);
    EXPECT_EQ(zfnhost::stateCount(), before);
  }
  // a known id whose algorithm this build does not register
  for (int unbuilt : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 20, 23, 24, 25, 26, 27}) {
    // Ids 9 and 10 are skipped here since the fixture registers them. The break below ends the
    // loop after the first unregistered id, and if every listed id is registered nothing is
    // checked.
    if (ZFN_KIB::ModelPredictorFactory::isRegistered(unbuilt)) continue;
    EXPECT_EQ(textOf([&] { create(unbuilt, st); }),
              "Function executes failed:Specified algorithm " + std::to_string(unbuilt) + " is not valid..");
    break;
  }
  // a failing fill removes the half-made state
  EXPECT_EQ(nonFatal([&] { create(9, st, {-10}); }), "KIB error[73001049]:Read model negative fails");
  EXPECT_EQ(zfnhost::stateCount(), before);
}

TEST_F(StateEntries, StateTableShapeAndKeys) {
  auto params = makeParams({});
  auto data = makeTable("DATA", {{"X", 73, {1}}});
  auto res = result();
  auto three = makeTable("STATE", {{"K", 83, {std::string("STATE_ID"), std::string("HINT"), std::string("HOST")}},
                                   {"V", 83, {std::string("a"), std::string("b"), std::string("c")}}});
  EXPECT_EQ(nonFatal([&] { kib.PREDICT_WITH_KIB_MODEL_STATE(data, three, params, res); }),
            "Information of state is inalid. It should contain State ID, Host, Port and Hint.");
  // Has the four rows that the table above lacked, so the count check passes and the key check is
  // reached. One lower-case key is enough to fail, which shows that keys are compared with case.
  auto lower = makeTable(
      "STATE", {{"K", 83, {std::string("state_id"), std::string("HINT"), std::string("HOST"), std::string("PORT")}},
                {"V", 83, {std::string("a"), std::string("b"), std::string("c"), std::string("d")}}});
  EXPECT_EQ(nonFatal([&] { kib.PREDICT_WITH_KIB_MODEL_STATE(data, lower, params, res); }),
            "Valid key should be STATE_ID, HINT, HOST, or PORT.");
  auto msg = makeTable("MESSAGE", {{"ID", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  EXPECT_EQ(nonFatal([&] { kib.DELETE_KIB_MODEL_STATE(lower, params, msg); }),
            "Function executes failed:Invalid key from state table. Valid key should be STATE_ID, HINT, HOST, or "
            "PORT..");
  // any order of the four keys is read
  qtk::string id, hint, host, port;
  auto reversed = makeTable(
      "STATE", {{"K", 83, {std::string("PORT"), std::string("HOST"), std::string("HINT"), std::string("STATE_ID")}},
                {"V", 83, {std::string("p"), std::string("h"), std::string("i"), std::string("s")}}});
  // Called directly because the entries don't expose the parsed fields. The table lists the keys
  // in reverse, so values assigned by row position instead of by key would come out swapped.
  PredictWithStateDriverPop::getStateInfo(reversed.get(), id, hint, host, port);
  EXPECT_EQ(id, std::string("s"));
  EXPECT_EQ(port, std::string("p"));
}

TEST_F(StateEntries, GetInstanceCreatesOnceAndChecksTheAlgorithm) {
  KIBSubAllocator sub("StateTest");
  auto data = makeTable("DATA", {{"X", 73, {1}}});
  auto res = result();
  KIBTableList dataList{data.get()};
  const KIBTableList results{res.get()};
  // Does what an _ANY entry does: get or create the driver for the given id, then execute it under
  // the guard. The data value is 1 in every run, so the result is the kept sum plus 1.
  auto run = [&](int algorithm, TableHandle& m, TableHandle& p) {
    const KIBTableList models{m.get()};
    qtk::smart_ptr<PredictWithStateDriverPop> driver;
    PredictWithStateDriverPop::getInstance(algorithm, &kib, dataList, models, p.get(), results, sub.get(), driver);
    kibRunGuarded([&] { driver->execute(); });
  };
  auto emptyModel = model({});
  auto noId = makeParams({});
  EXPECT_EQ(nonFatal([&] { run(10, emptyModel, noId); }), "Model table is empty and state ID is not provided.");
  auto unknown = makeParams({{"STATE_ID", {}, {}, "nope"}});
  EXPECT_EQ(nonFatal([&] { run(10, emptyModel, unknown); }), "Provided state ID is not valid");

  auto first = model({5});
  auto withId = makeParams({{"STATE_ID", {}, {}, "S1"}, {"STATE_ID", {}, {}, "KEEP"}});
  run(10, first, withId);  // the later STATE_ID row is used
  EXPECT_EQ(textAt(res.get(), 0, 0), "6");
  auto second = model({100});
  // Had the new table been used, the result would be 100 + 1 = 101. The 6 comes from the 5 kept
  // under KEEP.
  run(10, second, withId);  // the kept model, not the new table
  EXPECT_EQ(textAt(res.get(), 0, 0), "6");
  run(10, emptyModel, withId);
  EXPECT_EQ(textAt(res.get(), 0, 0), "6");
  // a state of algorithm 10 used by an entry of algorithm 9 predicts with
  // the state's algorithm: the entry's id is not compared with it
  lastPredictorId = 0;
  auto ninth = model({50});
  EXPECT_EQ(nonFatal([&] { run(9, ninth, withId); }), "<none>");
  EXPECT_EQ(lastPredictorId, 10);
  EXPECT_EQ(textAt(res.get(), 0, 0), "6");
}

TEST_F(StateEntries, DataTablesAreImputedBeforeTheStateIsChecked) {
  auto st = makeTable(
      "STATE", {{"KEY", 83, {std::string("STATE_ID"), std::string("HINT"), std::string("HOST"), std::string("PORT")}},
                {"VALUE", 83, {std::string("gone"), std::string(), std::string(), std::string()}}});
  auto res = result();
  auto deleteNulls = makeParams({{"NULL_VALUE_ELIMINATE", 2, {}, {}}});
  // the row with the NULL is deleted, then the missing state is reported
  auto data = makeTable("DATA", {{"X", 73, {Cell(), 5}}});
  EXPECT_EQ(nonFatal([&] { kib.PREDICT_WITH_KIB_MODEL_STATE(data, st, deleteNulls, res); }),
            "Specified state doesn't exist. Please check the validity of the state ID.");
  // The caller's table shrank from two rows to one although the call failed, so the imputation
  // works on that table in place and is not undone.
  EXPECT_EQ(data->size64(), 1u);
  // an imputation that empties the data table is reported first
  auto onlyNull = makeTable("DATA", {{"X", 73, {Cell()}}});
  const std::string emptied = nonFatal([&] { kib.PREDICT_WITH_KIB_MODEL_STATE(onlyNull, st, deleteNulls, res); });
  EXPECT_NE(emptied.find("table DATA is empty after applying the imputation strategy"), std::string::npos) << emptied;
}

TEST_F(StateEntries, AnyCreateUsesCurrentForms) {
  auto m = model({1});
  auto empty = makeTable("EMPTY", {{"V", 73, {}}});
  auto p = makeParams({{"ALGORITHM", 9, {}, {}}});
  auto st = stateTable();
  kib.CREATE_KIB_MODEL_STATE_ANY(m, empty, empty, empty, empty, p, st);
  auto data = makeTable("DATA", {{"X", 73, {1}}});
  auto res = result();
  auto params = makeParams({});
  kib.PREDICT_WITH_KIB_MODEL_STATE(data, st, params, res);
  // the kept model is of the current form; the predictor of the classic entry adds 1000
  EXPECT_EQ(textAt(res.get(), 0, 0), "1002");
}

TEST_F(StateEntries, KeptModelPathChoice) {
  auto data = makeTable("DATA", {{"X", 73, {1}}});
  auto res = result();
  auto filled = model({4});
  auto empty = model({});
  auto noId = makeParams({});
  auto withId = makeParams({{"STATE_ID", {}, {}, "K1"}});
  // a filled model table without STATE_ID: the entry's own driver runs
  EXPECT_FALSE(kibPredictWithKeptModel(&kib, 10, {data.get()}, {filled.get()}, noId.get(), {res.get()}));
  // This call creates state K1 from the filled table and predicts 4 + 1 = 5. The next one depends
  // on it: its model table is empty, so it can only succeed through the kept K1.
  EXPECT_TRUE(kibPredictWithKeptModel(&kib, 10, {data.get()}, {filled.get()}, withId.get(), {res.get()}));
  EXPECT_EQ(textAt(res.get(), 0, 0), "5");
  EXPECT_TRUE(kibPredictWithKeptModel(&kib, 10, {data.get()}, {empty.get()}, withId.get(), {res.get()}));
  EXPECT_EQ(nonFatal([&] { kibPredictWithKeptModel(&kib, 10, {data.get()}, {empty.get()}, noId.get(), {res.get()}); }),
            "Model table is empty and state ID is not provided.");
}

}  // namespace state_entries_test
