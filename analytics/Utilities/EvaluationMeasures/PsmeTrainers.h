// Trainers that the model evaluation and parameter selection function (PSME)
// runs with evaluation on, by the name in its FUNCTION_NAME table. A family
// that supports evaluation registers its trainer once at load:
//
//   const bool registered = ZFN_KIB::registerPsmeTrainer("NBCTRAIN", &runNbcForPsme);
//
// A name without a registered trainer answers "<NAME> is not available in
// this build". The trainer gets working copies (the caller's tables never
// change): DATA with its ID column first (sorted by ID when EVALUATION_SEED
// is not 0), PARAMETERS, and PSME's output tables.
#pragma once

#include <functional>
#include <string>

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

struct PsmeCall {
  qtk::allocator* allocator = nullptr;
  KoltCommonObjects::InternalTable* data = nullptr;        // working copy, ID column first
  KoltCommonObjects::InternalTable* parameters = nullptr;  // working copy
  KoltCommonObjects::InternalTable* evaluation = nullptr;  // EVALUATION_RESULT (ID, name, text)
  KoltCommonObjects::InternalTable* selected = nullptr;    // SELECTED_PARAMETER (ID, name, text)
  KoltCommonObjects::InternalTable* output = nullptr;      // the model table
  KoltCommonObjects::InternalTable* specified[3] = {nullptr, nullptr, nullptr};
  bool parameterSelection = false;  // PARAM_SELECTION = 1
};

using PsmeTrainer = std::function<void(const PsmeCall&)>;

// Registers (or replaces) the trainer of a function name; returns true.
bool registerPsmeTrainer(const std::string& name, PsmeTrainer trainer);
// Removes a registration (tests); returns whether there was one.
bool unregisterPsmeTrainer(const std::string& name);
// The trainer of a name, or an empty function.
PsmeTrainer findPsmeTrainer(const std::string& name);

}  // namespace ZFN_KIB
