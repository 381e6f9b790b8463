// The wrappers around area methods, with the frame linked alone: this file
// supplies a few CKIB methods itself (strong definitions replacing the
// generated weak defaults) and watches what the wrappers do around them.
// Every other entry keeps its default body.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/KIBFactory.h"
#include "frame/KIBIspc.h"
#include "frame/KIBObj.h"
#include "KoltCommonObjects/InternalTable.h"
#include "frame/ZFNKIBException.h"

using KoltCommonObjects::InternalTable;

namespace {

// What the supplied methods saw and are told to do.
struct Probe {
  int calls = 0;
  std::vector<const InternalTable*> seen;
  std::vector<const qtk::string*> texts;
  std::vector<int> replace;  // output handles (from 0 among the outputs) that get a new table
  std::vector<InternalTable*> made;
  bool throwAfter = false;
};
Probe g_probe;

void replaceOutputs(std::vector<KIBTableHandle*> outs) {
  for (int k : g_probe.replace) {
    InternalTable* t = InternalTable::create("NEW");
    outs[static_cast<size_t>(k)]->reset_(t);
    t->releaseImp();  // the handle now holds the only reference
    g_probe.made.push_back(t);
  }
  if (g_probe.throwAfter) throw std::runtime_error("method failed");
}

}  // namespace

// Entry 1: two inputs, one output.
void CKIB::ABC(const KIBTableHandle& data, const KIBTableHandle& param, KIBTableHandle& result) const {
  ++g_probe.calls;
  g_probe.seen = {data.get(), param.get(), result.get()};
  replaceOutputs({&result});
}

// Six outputs and no input.
void CKIB::ALGORITHMINTERFACE(KIBTableHandle& a, KIBTableHandle& b, KIBTableHandle& c, KIBTableHandle& d,
                              KIBTableHandle& e, KIBTableHandle& f) const {
  ++g_probe.calls;
  g_probe.seen = {a.get(), b.get(), c.get(), d.get(), e.get(), f.get()};
  replaceOutputs({&a, &b, &c, &d, &e, &f});
}

// Six texts, then two outputs.
void CKIB::LOGISTIC_REGRESSION_SCALEOUT(const qtk::string* s1, const qtk::string* s2, const qtk::string* s3,
                                        const qtk::string* s4, const qtk::string* s5, const qtk::string* s6,
                                        KIBTableHandle& result, KIBTableHandle& statistic) const {
  ++g_probe.calls;
  g_probe.texts = {s1, s2, s3, s4, s5, s6};
  g_probe.seen = {result.get(), statistic.get()};
  replaceOutputs({&result, &statistic});
}

extern "C" int ABC__Wrapper(void*, void**, int32_t);
extern "C" int ALGORITHMINTERFACE__Wrapper(void*, void**, int32_t);
extern "C" int LOGISTIC_REGRESSION_SCALEOUT__Wrapper(void*, void**, int32_t);

namespace {

struct Counted {
  std::vector<std::pair<void*, std::string>> calls;
};
Counted g_counted;
void countCb(void* area, const char* name) { g_counted.calls.emplace_back(area, name); }

class FrameOverride : public ::testing::Test {
protected:
  void SetUp() override {
    g_probe = Probe();
    g_counted = Counted();
    void* base = nullptr;
    ASSERT_EQ(CreateZFNClassFactory(KIB_CLSID, ZFNClassFactory_IID, reinterpret_cast<void**>(&m_factory)), 0);
    ASSERT_EQ(m_factory->CreateInstance(KIB_IID, &base, &m_area), 0);
    Set_IncrementExecutionCount_Callback(&countCb);
  }
  void TearDown() override {
    Set_IncrementExecutionCount_Callback(nullptr);
    m_factory->DropInstance(KIB_IID, &m_area);
    delete m_factory;
    for (InternalTable* t : m_tables) t->releaseImp();
  }
  // A table owned by the test (one reference) and by a cell (one more).
  InternalTable* table(const char* name) {
    InternalTable* t = InternalTable::create(name);
    m_tables.push_back(t);
    t->addReference();  // the cell's reference
    return t;
  }
  // Drops the references the cells own (whatever table each holds now).
  static void dropCells(const std::vector<InternalTable*>& cells) {
    for (InternalTable* t : cells)
      if (t != nullptr) t->releaseImp();
  }
  std::vector<int> counts(const std::vector<InternalTable*>& ts) {
    std::vector<int> out;
    for (InternalTable* t : ts) out.push_back(t ? t->getReferenceCount() : -1);
    return out;
  }

  IZFNClassFactory_Internal* m_factory = nullptr;
  void* m_area = nullptr;
  std::vector<InternalTable*> m_tables;
};

}  // namespace

TEST_F(FrameOverride, WrongCountIsRefusedAfterCounting) {
  std::vector<InternalTable*> cells = {table("DATA"), table("PARAMETERS"), table("RESULT"), table("EXTRA")};
  const auto before = counts(cells);
  std::vector<void*> argv;
  for (auto& c : cells) argv.push_back(&c);
  for (int32_t count : {2, 4, 0, -1}) {
    g_counted = Counted();
    EXPECT_EQ(ABC__Wrapper(m_area, argv.data(), count), 1) << count;
    ASSERT_EQ(g_counted.calls.size(), 1u);
    EXPECT_EQ(g_counted.calls[0].first, m_area);
    EXPECT_EQ(g_counted.calls[0].second, "ABC");
  }
  EXPECT_EQ(g_probe.calls, 0);
  EXPECT_EQ(counts(cells), before);
  EXPECT_EQ(cells[2]->getName(), "RESULT");
  dropCells(cells);
}

TEST_F(FrameOverride, InPlaceOutputKeepsItsCount) {
  std::vector<InternalTable*> cells = {table("DATA"), table("PARAMETERS"), table("RESULT")};
  const std::vector<InternalTable*> original = cells;
  const auto before = counts(cells);
  std::vector<void*> argv = {&cells[0], &cells[1], &cells[2]};
  EXPECT_EQ(ABC__Wrapper(m_area, argv.data(), 3), 0);
  EXPECT_EQ(g_probe.calls, 1);
  // The method saw the cells' tables in catalogue order.
  EXPECT_EQ(g_probe.seen, (std::vector<const InternalTable*>{original[0], original[1], original[2]}));
  EXPECT_EQ(cells, original);
  EXPECT_EQ(counts(cells), before);
  ASSERT_EQ(g_counted.calls.size(), 1u);
  EXPECT_EQ(g_counted.calls[0].second, "ABC");
  dropCells(cells);
}

TEST_F(FrameOverride, NewOutputTableReachesTheCell) {
  std::vector<InternalTable*> cells = {table("DATA"), table("PARAMETERS"), table("RESULT")};
  InternalTable* oldResult = cells[2];
  g_probe.replace = {0};
  std::vector<void*> argv = {&cells[0], &cells[1], &cells[2]};
  EXPECT_EQ(ABC__Wrapper(m_area, argv.data(), 3), 0);
  ASSERT_EQ(g_probe.made.size(), 1u);
  EXPECT_EQ(cells[2], g_probe.made[0]);
  EXPECT_EQ(cells[2]->getReferenceCount(), 1);   // the handle's reference, now the cell's
  EXPECT_EQ(oldResult->getReferenceCount(), 1);  // lost the cell's; the test's remains
  EXPECT_EQ(cells[0]->getReferenceCount(), 2);
  dropCells(cells);
}

TEST_F(FrameOverride, NullOutputCellReceivesTheTable) {
  std::vector<InternalTable*> cells = {table("DATA"), table("PARAMETERS"), nullptr};
  g_probe.replace = {0};
  std::vector<void*> argv = {&cells[0], &cells[1], &cells[2]};
  EXPECT_EQ(ABC__Wrapper(m_area, argv.data(), 3), 0);
  EXPECT_EQ(g_probe.seen[2], nullptr);
  ASSERT_EQ(g_probe.made.size(), 1u);
  EXPECT_EQ(cells[2], g_probe.made[0]);
  EXPECT_EQ(cells[2]->getReferenceCount(), 1);
  dropCells(cells);
}

TEST_F(FrameOverride, ExceptionPassesThroughAndCellsStay) {
  std::vector<InternalTable*> cells = {table("DATA"), table("PARAMETERS"), table("RESULT")};
  const std::vector<InternalTable*> original = cells;
  const auto before = counts(cells);
  g_probe.replace = {0};
  g_probe.throwAfter = true;
  std::vector<void*> argv = {&cells[0], &cells[1], &cells[2]};
  try {
    ABC__Wrapper(m_area, argv.data(), 3);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "method failed");
  }
  EXPECT_EQ(cells, original);
  EXPECT_EQ(counts(cells), before);
  dropCells(cells);
}

TEST_F(FrameOverride, NoCallbackChangesNothingElse) {
  Set_IncrementExecutionCount_Callback(nullptr);
  std::vector<InternalTable*> cells = {table("DATA"), table("PARAMETERS"), table("RESULT")};
  std::vector<void*> argv = {&cells[0], &cells[1], &cells[2]};
  EXPECT_EQ(ABC__Wrapper(m_area, argv.data(), 2), 1);
  EXPECT_EQ(ABC__Wrapper(m_area, argv.data(), 3), 0);
  EXPECT_TRUE(g_counted.calls.empty());
  EXPECT_EQ(g_probe.calls, 1);
  dropCells(cells);
}

TEST_F(FrameOverride, AlgorithmInterfaceHandsBackAllSix) {
  std::vector<InternalTable*> cells;
  for (const char* n : {"category", "function", "tableType", "funTableType", "argsRow", "tableColumn"})
    cells.push_back(table(n));
  const std::vector<InternalTable*> original = cells;
  g_probe.replace = {0, 1, 2, 3, 4, 5};
  std::vector<void*> argv;
  for (auto& c : cells) argv.push_back(&c);
  EXPECT_EQ(ALGORITHMINTERFACE__Wrapper(m_area, argv.data(), 5), 1);
  EXPECT_EQ(ALGORITHMINTERFACE__Wrapper(m_area, argv.data(), 6), 0);
  EXPECT_EQ(g_probe.seen, (std::vector<const InternalTable*>(original.begin(), original.end())));
  ASSERT_EQ(g_probe.made.size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(cells[k], g_probe.made[k]) << k;
    EXPECT_EQ(cells[k]->getReferenceCount(), 1);
    EXPECT_EQ(original[k]->getReferenceCount(), 1);
  }
  dropCells(cells);
}

TEST_F(FrameOverride, ScaleOutPassesTextsAndHandsBackItsTwoOutputs) {
  std::vector<qtk::string> texts = {"PSCHEMA", "PTABLE", "DSCHEMA", "DTABLE", "ASCHEMA", "ATABLE"};
  std::vector<const qtk::string*> textCells;
  for (auto& t : texts) textCells.push_back(&t);
  std::vector<InternalTable*> outs = {table("RESULT"), table("STATISTIC")};
  InternalTable* keptResult = outs[0];
  InternalTable* oldStatistic = outs[1];
  g_probe.replace = {1};
  std::vector<void*> argv;
  for (auto& c : textCells) argv.push_back(&c);
  argv.push_back(&outs[0]);
  argv.push_back(&outs[1]);
  EXPECT_EQ(LOGISTIC_REGRESSION_SCALEOUT__Wrapper(m_area, argv.data(), 7), 1);
  EXPECT_EQ(LOGISTIC_REGRESSION_SCALEOUT__Wrapper(m_area, argv.data(), 8), 0);
  EXPECT_EQ(g_probe.texts, textCells);  // by pointer, no copies
  EXPECT_EQ(*g_probe.texts[5], "ATABLE");
  EXPECT_EQ(outs[0], keptResult);
  EXPECT_EQ(keptResult->getReferenceCount(), 2);
  ASSERT_EQ(g_probe.made.size(), 1u);
  EXPECT_EQ(outs[1], g_probe.made[0]);
  EXPECT_EQ(oldStatistic->getReferenceCount(), 1);
  for (size_t k = 0; k < textCells.size(); ++k) EXPECT_EQ(textCells[k], &texts[k]);
  dropCells(outs);
  ASSERT_EQ(g_counted.calls.size(), 2u);
  EXPECT_EQ(g_counted.calls[1].second, "LOGISTIC_REGRESSION_SCALEOUT");
}

// Every other entry reaches its own default method: the message names the
// entry, so wrapper k and method k belong together for all 381.
TEST_F(FrameOverride, EveryOtherEntryReportsItIsNotAvailable) {
  int reached = 0;
  for (uint16_t i = 1; i <= 381; ++i) {
    const char* name = nullptr;
    uint16_t index = 0, rows = 0, props = 0;
    ZFNParamFn pf = nullptr;
    ZFNPropFn qf = nullptr;
    int32_t attr = 0, kind = 0;
    const char* tag = nullptr;
    IntrospectAppFunc(1, &name, i, &index, &rows, &pf, &attr, &kind, &props, &qf, &tag);
    ASSERT_NE(pf, nullptr);
    int32_t params = 0;
    for (uint16_t p = 1; p <= rows; ++p) {
      const char* dir = nullptr;
      const char* text = nullptr;
      int16_t s[6];
      int32_t l[3];
      uint8_t flag;
      pf(p, &dir, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &l[0], &l[1], &l[2], &flag, &text);
      if (std::string(dir) != "I/O") ++params;
    }
    const std::string wrapperName = std::string(name) + "__Wrapper";
    auto fn = reinterpret_cast<ZFNWrapperFn>(dlsym(RTLD_DEFAULT, wrapperName.c_str()));
    ASSERT_NE(fn, nullptr) << wrapperName;
    const std::string n(name);
    if (n == "ABC" || n == "ALGORITHMINTERFACE" || n == "LOGISTIC_REGRESSION_SCALEOUT") continue;
    std::vector<void*> slots(static_cast<size_t>(params), nullptr);
    std::vector<void*> argv;
    for (auto& s : slots) argv.push_back(&s);
    g_counted = Counted();
    try {
      fn(m_area, argv.data(), params);
      ADD_FAILURE() << n << " returned";
    } catch (const tulm::ZFNTech::ZFNBaseException2& e) {
      EXPECT_EQ(std::string(e.what()), n + " is not available in this build");
      EXPECT_EQ(e.getZFNBaseExceptionIntValue(1), 1);
      ++reached;
    }
    ASSERT_EQ(g_counted.calls.size(), 1u);
    EXPECT_EQ(g_counted.calls[0].second, n);
    for (void* s : slots) EXPECT_EQ(s, nullptr);
  }
  EXPECT_EQ(reached, 378);
}

TEST(FrameException, CarriesItsOwnCopyOfTheText) {
  qtk::string text("Failed to get instance of with specified state.");
  ZFN_KIB::ZFNKIBNonFatalException e(text);
  text.assign("changed");
  EXPECT_STREQ(e.what(), "Failed to get instance of with specified state.");
  ZFN_KIB::ZFNKIBNonFatalException copy(e);
  EXPECT_STREQ(copy.what(), e.what());
  EXPECT_NE(copy.what(), e.what());
  const tulm::ZFNTech::ZFNBaseException2& base = copy;
  EXPECT_EQ(base.getZFNBaseExceptionIntValue(1), 1);
  EXPECT_EQ(base.getZFNBaseExceptionIntValue(2), 0);
  EXPECT_EQ(base.getZFNBaseExceptionStringValue(1), nullptr);
  EXPECT_EQ(base.getZFNBaseExceptionPtrValue(1), nullptr);
}
