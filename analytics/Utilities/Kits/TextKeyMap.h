// Maps keyed by texts held in an allocator: the keys are qtk::string of the
// map's own allocator (make them with textKey), looked up by any text's
// bytes (std::string, qtk::string, a string_view) without a copy.
//
//   TextKeyMap<std::int32_t> codes{TextKeyMap<std::int32_t>::allocator_type(allocator)};
//   codes.emplace(textKey(name, allocator), 0);
//   codes.find(std::string_view(other));
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <qtk/allocator.h>
#include <qtk/string.h>

namespace ZFN_KIB {

// The hash of std::string over a text's bytes.
struct TextKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
struct TextKeyEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

template <class V>
using TextKeyMap =
    std::unordered_map<qtk::string, V, TextKeyHash, TextKeyEqual, qtk::stl_allocator<std::pair<const qtk::string, V>>>;

// A key (or any text) in the allocator.
inline qtk::string textKey(std::string_view text, qtk::allocator& allocator) {
  return qtk::string(text, qtk::stl_allocator<char>(allocator));
}

}  // namespace ZFN_KIB
