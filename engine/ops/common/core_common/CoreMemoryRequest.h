// Memory asked for before it is taken: a size the process cannot hold is
// refused, naming what needs it and how much, before any of it is taken.
#pragma once

#include <new>
#include <string>
#include <utility>

#include "core_common/CoreTypes.h"

namespace CORE {

// The refusal: a memory error whose text names what needs the memory, the
// size and what the process can still take.
class CoreMemoryRefusal : public std::bad_alloc {
public:
  explicit CoreMemoryRefusal(std::string text) : m_text(std::move(text)) {}
  const char* what() const noexcept override { return m_text.c_str(); }

private:
  std::string m_text;
};

// MiB of a byte count, rounded up.
CoreUInt64 mebibytesOf(CoreUInt64 bytes);

// Throws CoreMemoryRefusal "<what> needs about N MiB, M MiB are available"
// when `bytes` are more than the process can still take
// (COREHelpers::getProcessMemoryAvailable).
void requireMemory(CoreUInt64 bytes, const std::string& what);

}  // namespace CORE
