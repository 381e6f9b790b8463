// One bit per row in 64-bit words (ElemType); all bits 0 at creation. Used
// for NULL marks (bit set = NULL) and for row removal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KoltUtils {

class BitVector {
public:
  using ElemType = std::uint64_t;
  static constexpr std::size_t BITS = sizeof(ElemType) * 8;

  BitVector() noexcept = default;
  explicit BitVector(std::size_t bits) : m_bits(bits), m_words((bits + BITS - 1) / BITS, 0) {}

  std::size_t size() const noexcept { return m_bits; }
  bool empty() const noexcept { return m_bits == 0; }
  // New bits are 0.
  void resize(std::size_t bits) {
    m_words.resize((bits + BITS - 1) / BITS, 0);
    m_bits = bits;
    clearTail();
  }
  void set(std::size_t i) noexcept { m_words[i / BITS] |= ElemType(1) << (i % BITS); }
  void set(std::size_t i, bool v) noexcept { v ? set(i) : unset(i); }
  void unset(std::size_t i) noexcept { m_words[i / BITS] &= ~(ElemType(1) << (i % BITS)); }
  void clear(std::size_t i) noexcept { unset(i); }
  bool test(std::size_t i) const noexcept { return (m_words[i / BITS] >> (i % BITS)) & 1u; }
  bool get(std::size_t i) const noexcept { return test(i); }
  bool operator[](std::size_t i) const noexcept { return test(i); }
  // All bits 0 / all bits 1.
  void clearAll() noexcept {
    for (auto& w : m_words) w = 0;
  }
  void setAll() noexcept {
    for (auto& w : m_words) w = ~ElemType(0);
    clearTail();
  }
  std::size_t count() const noexcept {
    std::size_t n = 0;
    for (auto w : m_words) n += static_cast<std::size_t>(__builtin_popcountll(w));
    return n;
  }
  bool any() const noexcept {
    for (auto w : m_words)
      if (w) return true;
    return false;
  }
  bool none() const noexcept { return !any(); }
  ElemType* data() noexcept { return m_words.data(); }
  const ElemType* data() const noexcept { return m_words.data(); }
  std::size_t wordCount() const noexcept { return m_words.size(); }
  bool operator==(const BitVector& o) const noexcept { return m_bits == o.m_bits && m_words == o.m_words; }

private:
  void clearTail() noexcept {
    if (m_bits % BITS) m_words.back() &= (ElemType(1) << (m_bits % BITS)) - 1;
  }
  std::size_t m_bits = 0;
  std::vector<ElemType> m_words;
};

}  // namespace KoltUtils
