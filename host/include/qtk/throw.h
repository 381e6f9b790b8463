// Raising helpers of the containers and conversions, kept out of line so that
// the container and string headers need not include the exception classes.
#pragma once

#include <cstddef>
#include <string_view>

#include "zfnhost/Export.h"

namespace qtk::impl {

// Raises qtk::out_of_range "index <index> out of range [<low>, <high>)".
[[noreturn]] ZFNHOST_API void throw_out_of_range(const char* file, int line, std::size_t index, std::size_t low,
                                                 std::size_t high);
// Raises qtk::out_of_range with the given text.
[[noreturn]] ZFNHOST_API void throw_out_of_range(const char* file, int line, std::string_view message);
// Raises qtk::invalid_argument with the given text.
[[noreturn]] ZFNHOST_API void throw_invalid_argument(const char* file, int line, std::string_view message);

}  // namespace qtk::impl
