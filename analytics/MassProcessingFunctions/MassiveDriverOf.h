// MassiveDriverOf<Driver, In, Out>: the per-group driver of an algorithm whose
// plain driver is built over its In input tables and Out output tables, in
// that order, and run with execute(). The parameter table is input 1.
//
//   class MassiveKIBTrendTestDriverPop : public MassiveDriverOf<KIBTrendTestDriverPop, 2, 2> {
//       using MassiveDriverOf::MassiveDriverOf;
//   };
//   kibRunMassive<MassiveKIBTrendTestDriverPop>("KIB_MASSIVE_TRENDTEST", err, data, args, trend, detrended);
//
// A group whose table counts are not exactly In and Out is not run
// (wrapExecute returns false).
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "MassProcessingFunctions/MassProcessingBase.h"

namespace ZFN_KIB {

template <class Driver, std::size_t In, std::size_t Out>
class MassiveDriverOf : public MassProcessingBase {
public:
  template <class... Tables>
  MassiveDriverOf(qtk::allocator& allocator, KoltCommonObjects::InternalTable* errorTable, Tables*... tables)
      : MassProcessingBase(allocator, errorTable), m_tables{tables...} {
    static_assert(sizeof...(Tables) == In + Out, "one table per input and output");
  }

  bool getInputTables(qtk::vector<KoltCommonObjects::InternalTable*>& inputs) override {
    for (std::size_t i = 0; i < In; ++i) inputs.push_back(m_tables[i]);
    return true;
  }
  bool getOutputTables(qtk::vector<KoltCommonObjects::InternalTable*>& outputs) override {
    for (std::size_t i = In; i < In + Out; ++i) outputs.push_back(m_tables[i]);
    return true;
  }
  unsigned getParmTableIndex() override { return 1; }
  bool wrapExecute(qtk::vector<KoltCommonObjects::InternalTable*>& inputs,
                   qtk::vector<KoltCommonObjects::InternalTable*>& outputs) override {
    if (inputs.size() != In || outputs.size() != Out) return false;
    run(inputs, outputs, std::make_index_sequence<In>(), std::make_index_sequence<Out>());
    return true;
  }

private:
  template <std::size_t... I, std::size_t... O>
  static void run(qtk::vector<KoltCommonObjects::InternalTable*>& inputs,
                  qtk::vector<KoltCommonObjects::InternalTable*>& outputs, std::index_sequence<I...>,
                  std::index_sequence<O...>) {
    Driver driver(inputs[I]..., outputs[O]...);
    driver.execute();
  }

  std::array<KoltCommonObjects::InternalTable*, In + Out> m_tables;
};

}  // namespace ZFN_KIB
