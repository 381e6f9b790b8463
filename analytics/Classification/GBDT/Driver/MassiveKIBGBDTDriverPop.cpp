/*
 * Connects per-group boosted-tree training to KIBGBDTTrainDriverPop: the two getters append the
 * stored table pointers in constructor order, and wrapExecute picks tables by position, so that
 * order must not change.
 */
#include "Classification/GBDT/Driver/MassiveKIBGBDTDriverPop.h"

#include "Classification/GBDT/Driver/KIBGBDTTrainDriverPop.h"

namespace ZFN_KIB {

bool MassiveKIBGBDTTrainDriverPop::getInputTables(qtk::vector<KoltCommonObjects::InternalTable*>& inputs) {
  for (auto* t : m_inputs) inputs.push_back(t);
  return true;
}

bool MassiveKIBGBDTTrainDriverPop::getOutputTables(qtk::vector<KoltCommonObjects::InternalTable*>& outputs) {
  for (auto* t : m_outputs) outputs.push_back(t);
  return true;
}

bool MassiveKIBGBDTTrainDriverPop::wrapExecute(qtk::vector<KoltCommonObjects::InternalTable*>& inputs,
                                               qtk::vector<KoltCommonObjects::InternalTable*>& outputs) {
  if (inputs.size() != 2) return false;
  if (outputs.size() == 2) {
    KIBGBDTTrainDriverPop(inputs[0], inputs[1], outputs[0], outputs[1], nullptr, nullptr, nullptr).execute();
    return true;
  }
  // In this layout the model comes first and the CV table last, so outputs[4] is passed ahead of
  // outputs[0] to fit the driver's constructor.
  if (outputs.size() == 5) {
    KIBGBDTTrainDriverPop(inputs[0], inputs[1], outputs[4], outputs[0], outputs[1], outputs[2], outputs[3]).execute();
    return true;
  }
  return false;
}

}  // namespace ZFN_KIB
