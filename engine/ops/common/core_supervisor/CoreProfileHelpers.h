// Conveniences over the current session's profile: set a value only when none
// is there yet, delete a key or a section, read numbered lists (P1, P2, ...
// up to the first missing number) and the message limit.
#pragma once

#include <vector>

#include "core_common/CoreString.h"

namespace CORE {

class CoreOptions;

using CoreBoolVector = std::vector<bool, CoreAllocator<bool>>;
using CoreIntVector = std::vector<CoreInt, CoreAllocator<CoreInt>>;
using CoreDoubleVector = std::vector<CoreDouble, CoreAllocator<CoreDouble>>;
using CoreStringList = std::vector<CoreString, CoreAllocator<CoreString>>;

// The profile of the calling thread's current session (its supervisor).
CoreOptions& currentProfile();

void setProfileValueAsDefault(const wchar_t* section, const wchar_t* parameter, const wchar_t* value);
void setProfileValueAsDefault(const wchar_t* section, const wchar_t* parameter, bool value);
void setProfileValueAsDefault(const wchar_t* section, const wchar_t* parameter, CoreInt value);
void setProfileValueAsDefault(const wchar_t* section, const wchar_t* parameter, CoreDouble value);
void deleteProfileValue(const wchar_t* section, const wchar_t* parameter);
void deleteProfileSection(const wchar_t* section);
CoreBoolVector getNumberedBoolProfileValues(const CoreString& section, const CoreString& parameterPrefix);
CoreIntVector getNumberedIntProfileValues(const CoreString& section, const CoreString& parameterPrefix);
CoreDoubleVector getNumberedDoubleProfileValues(const CoreString& section, const CoreString& parameterPrefix);
CoreStringList getNumberedStringProfileValues(const CoreString& section, const CoreString& parameterPrefix);
// [general] nMsgLimit, or the default; 0 or below means no limit (COREINT_MAX).
CoreInt readMessageLimitFromBlackboard(CoreInt defaultMessageLimit);

}  // namespace CORE
