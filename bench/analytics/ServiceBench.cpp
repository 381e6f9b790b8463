// Speed of the data duplicator and of the per-group split on 10 million
// cells: 1,000,000 rows x 10 columns.
#include <benchmark/benchmark.h>

#include <string>

#include <KoltCommonObjects/InternalTable.h>

#include "services/DataAdaptor.h"
#include "MassProcessingFunctions/MassProcessingBase.h"
#include "services/kibDefines.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr std::uint32_t kRows = 1000000;
constexpr int kColumns = 10;

// kRows x kColumns doubles; with groups, column 0 is the group (integer or text).
InternalTable* makeData(int groups, bool textGroups) {
  InternalTable* t = InternalTable::create("DATA");
  for (int c = 0; c < kColumns; ++c) {
    const bool isGroup = groups > 0 && c == 0;
    const int code = isGroup ? (textGroups ? 83 : 73) : 100;
    ColumnBase* col = ColumnBase::create("C" + std::to_string(c), KoltTypes::TypeDefinition(code));
    if (isGroup && textGroups) {
      // Group numbers cycle with the row, so the rows of a group are spread over the whole table:
      // with 1000 groups, rows 1, 1001 and 2001 are all in G1.
      for (std::uint32_t r = 0; r < kRows; ++r) col->set(r, std::string_view("G" + std::to_string(r % groups)));
    } else if (isGroup) {
      std::vector<std::int32_t> v(kRows);
      for (std::uint32_t r = 0; r < kRows; ++r) v[r] = static_cast<std::int32_t>(r % groups);
      col->setNative(0, kRows, v.data(), 4);
    } else {
      std::vector<double> v(kRows);
      for (std::uint32_t r = 0; r < kRows; ++r) v[r] = r * 0.5 + c;
      col->setNative(0, kRows, v.data(), 8);
    }
    t->addColumnNoAddRef(col);
  }
  return t;
}

InternalTable* makeArgs() {
  InternalTable* t = InternalTable::create("ARGS");
  // Only the first element spells out std::pair: the element type of the list is deduced from it,
  // and the other braces convert to that type.
  for (auto [name, code] : {std::pair{"G", 83}, {"NAME", 83}, {"I", 73}, {"D", 100}, {"S", 83}})
    t->addColumnNoAddRef(ColumnBase::create(name, KoltTypes::TypeDefinition(code)));
  return t;
}

// The table is built once before the loop and stays out of the time; making and destroying the
// duplicator is part of it.
void BM_DuplicateColumns(benchmark::State& state) {
  InternalTable* t = makeData(0, false);
  for (auto _ : state) {
    ZFN_KIB::DataDuplicator<double, 0> dup(*t, ZFN_KIB::getGlobalKIBAllocator());
    benchmark::DoNotOptimize(dup.duplicate(1, kColumns + 1, 0));
  }
  // iterations() is 64 bits wide and comes first, so the whole product is formed in 64 bits; at 10
  // million cells per iteration, 32 bits would wrap after 429 of them.
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
  t->release();
}
BENCHMARK(BM_DuplicateColumns)->Unit(benchmark::kMillisecond);

void BM_DuplicateRows(benchmark::State& state) {
  InternalTable* t = makeData(0, false);
  for (auto _ : state) {
    ZFN_KIB::DataDuplicator<double, 1> dup(*t, ZFN_KIB::getGlobalKIBAllocator());
    benchmark::DoNotOptimize(dup.duplicate(kRows, 1, 0, 1, kColumns));
  }
  // Nine of the ten columns are counted, so the rate refers to 9 million cells per iteration.
  state.SetItemsProcessed(state.iterations() * kRows * (kColumns - 1));
  t->release();
}
BENCHMARK(BM_DuplicateRows)->Unit(benchmark::kMillisecond);

// A per-group driver whose groups do nothing: measures splitting, jobs and merge.
class CountDriver : public ZFN_KIB::MassProcessingBase {
public:
  CountDriver(qtk::allocator& a, InternalTable* err, InternalTable* data, InternalTable* args, InternalTable* out)
      : MassProcessingBase(a, err), m_data(data), m_args(args), m_out(out) {}
  // wrapExecute reads the data as in[0], so m_data has to be pushed first.
  bool getInputTables(qtk::vector<InternalTable*>& in) override {
    in.push_back(m_data);
    in.push_back(m_args);
    return true;
  }
  bool getOutputTables(qtk::vector<InternalTable*>& out) override {
    out.push_back(m_out);
    return true;
  }
  bool wrapExecute(qtk::vector<InternalTable*>& in, qtk::vector<InternalTable*>& out) override {
    out[0]->getColumn(0)->set(0, static_cast<std::int32_t>(in[0]->size()));
    return true;
  }

private:
  InternalTable* m_data;
  InternalTable* m_args;
  InternalTable* m_out;
};

// The first argument is the number of groups, the second chooses text or integer group keys. The
// driver fills the output table, so each iteration gets fresh tables, built and released with the
// clock stopped.
void BM_PerGroupSplit(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  const bool text = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    InternalTable* data = makeData(groups, text);
    InternalTable* args = makeArgs();
    InternalTable* out = InternalTable::create("OUT");
    out->addColumnNoAddRef(ColumnBase::create("G", KoltTypes::TypeDefinition(83)));
    out->addColumnNoAddRef(ColumnBase::create("N", KoltTypes::TypeDefinition(73)));
    InternalTable* err = InternalTable::create("ERR");
    state.ResumeTiming();
    {
      // The inner block ends the driver and then its allocator while the clock still runs, and
      // before the tables the driver points to are released.
      ZFN_KIB::KIBSubAllocator sub("KIB_MASSIVE_BENCH");
      CountDriver driver(sub.get(), err, data, args, out);
      driver.execute();
    }
    state.PauseTiming();
    // Each group writes one row, so a lost or extra group shows here and marks the run as failed;
    // the releases below still run.
    if (out->size64() != static_cast<std::uint64_t>(groups)) state.SkipWithError("wrong group count");
    data->release();
    args->release();
    out->release();
    err->release();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
// 1000 groups of 1000 rows with integer and then text keys, and 100000 integer groups of 10 rows,
// where the cost per group weighs more.
BENCHMARK(BM_PerGroupSplit)->Args({1000, 0})->Args({1000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
