/*
 * Converts text between UTF-8 and UTF-16 through per-character helpers, under loops that differ in
 * how they find the end of the source and how they treat a full target. Towards UTF-16, decodeUtf8
 * yields a value and putUnits stores it as one unit or a pair; towards UTF-8, takeUnits fetches a
 * unit, utf8Bytes measures it and putBytes stores it. The operations that can count run the same
 * steps without storing, so a caller can measure first and convert second. Nothing is kept between
 * calls apart from errno, which some failures set.
 */
#include "charrt/QzvErrnoConverters.h"

#include <cerrno>

namespace charrt {

namespace errno_conv_detail {

constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

// Decodes one character at src[0] (at most avail bytes; kUnbounded for a
// zero-terminated source, whose terminator stops a sequence as a bad
// continuation byte). Returns the bytes used, or 0 for malformed input.
std::size_t decodeUtf8(const unsigned char* src, std::size_t avail, std::uint32_t& value) {
  // src[0] is read before avail is looked at, so a bounded caller must have at least one byte
  // left.
  const unsigned b = src[0];
  std::size_t n;
  std::uint32_t v;
  if (b < 0x80) {
    value = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    n = 1, v = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 2, v = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 3, v = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of a bounded source is refused before its missing bytes are
  // read.
  if (avail != kUnbounded && avail < n + 1) return 0;
  for (std::size_t i = 1; i <= n; ++i) {
    if ((src[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (src[i] & 0x3F);
  }
  // Four-byte forms can exceed the Unicode range: F4 90 80 80 gives 0x110000 and is refused, with
  // value left untouched.
  if (v > 0x10FFFF) return 0;
  value = v;
  return n + 1;
}

// Writes a value as one unit or a pair into dest[i..] with room units in all;
// the second half of a pair only when it fits. Returns the units written.
std::size_t putUnits(QZV_UTF16* dest, std::size_t i, std::size_t room, std::uint32_t v) {
  if (v < 0x10000) {
    if (dest) dest[i] = static_cast<QZV_UTF16>(v);
    return 1;
  }
  // U+1F600 leaves 0xF600 here: its upper bits 0x3D make D83D and its lower ten bits 0x200 make
  // DE00.
  v -= 0x10000;
  if (dest) dest[i] = static_cast<QZV_UTF16>(0xD800 + (v >> 10));
  // Slot i must be free on entry, as only i + 1 is tested here.
  if (room != kUnbounded && !(i + 1 < room)) return 1;
  if (dest) dest[i + 1] = static_cast<QZV_UTF16>(0xDC00 | (v & 0x3FF));
  return 2;
}

// The character at ucs[0]: every unit is a character of its own, so a
// surrogate pair leaves as two three-byte sequences (U+D83D U+DE00 gives
// ED A0 BD ED B8 80), which the decoders above give back unit by unit.
std::size_t takeUnits(const QZV_UTF16* ucs, std::size_t, std::uint32_t& value) {
  value = ucs[0];
  return 1;
}

// One to three bytes: a unit is below 0x10000.
inline std::size_t utf8Bytes(std::uint32_t v) { return v < 0x80 ? 1 : v < 0x800 ? 2 : 3; }

void putBytes(char* dest, std::uint32_t v) {
  const std::size_t n = utf8Bytes(v);
  static constexpr unsigned char lead[4] = {0, 0, 0xC0, 0xE0};
  // Fills from the last byte back, six bits at a time, until only the lead byte's bits remain:
  // 0x20AC stores AC, then 82, then 2 | 0xE0 = E2.
  for (std::size_t i = n - 1; i > 0; --i) {
    dest[i] = static_cast<char>(0x80 | (v & 0x3F));
    v >>= 6;
  }
  dest[0] = static_cast<char>(v | lead[n]);
}

}  // namespace errno_conv_detail

using namespace errno_conv_detail;

std::size_t Utf8s_To_U16(QZV_UTF16* dest, const char* src, std::size_t len) {
  // The loop stores before it tests for a full target, so a target without room must leave here,
  // before the source is read.
  if (dest && len == 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  const std::size_t room = dest ? len : kUnbounded;
  std::size_t i = 0;
  for (;;) {
    std::uint32_t v = 0;
    const std::size_t used = decodeUtf8(s, kUnbounded, v);
    if (!used) {
      errno = EILSEQ;
      return static_cast<std::size_t>(-1);
    }
    s += used;
    if (v == 0) {
      if (dest) dest[i] = 0;
      return i;
    }
    i += putUnits(dest, i, room, v);
    // Testing after each store keeps i < len at the top of the loop. "ab" with len 2 returns 2
    // without a terminator; with len 3 it also returns 2, but terminated.
    if (dest && i >= len) return len;
  }
}
std::size_t Utf8sToU2s(QZV_UTF16* dest, const char* src, std::size_t len) { return Utf8s_To_U16(dest, src, len); }

std::size_t Utf8n_To_U16(QZV_UTF16* dest, std::size_t dest_len, const char* src, std::size_t src_len,
                         std::size_t* repl_count, QZV_UTF16 repl_char) {
  if (repl_count) *repl_count = 0;
  const bool writing = dest && dest_len != 0;
  QZV_UTF16* out = writing ? dest : nullptr;
  const std::size_t room = writing ? dest_len : kUnbounded;
  const bool terminated = src_len == kZeroTerminated;
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  std::size_t pos = 0, i = 0;
  while (terminated || pos < src_len) {
    // Tested only while source remains, so a bounded source that fills the target exactly still
    // succeeds.
    if (writing && i >= room) {
      errno = ERANGE;
      return 0;
    }
    std::uint32_t v = 0;
    std::size_t used = decodeUtf8(s + pos, terminated ? kUnbounded : src_len - pos, v);
    if (!used) {
      if (!repl_count) {
        // i < room holds here, so the part converted so far can be terminated.
        if (out) out[i] = 0;
        errno = EILSEQ;
        return 0;
      }
      ++*repl_count;
      v = repl_char;
      // Decoding resumes at the very next byte, so stray continuation bytes are replaced too: E2
      // 82 41 gives two replacements and then 'A'.
      used = 1;
    }
    pos += used;
    i += putUnits(out, i, room, v);
    if (v == 0 && terminated) break;
  }
  return i;
}
std::size_t Utf8snToU2n(QZV_UTF16* dest, std::size_t dest_len, const char* src, std::size_t src_len,
                        std::size_t* repl_count, QZV_UTF16 repl_char) {
  return Utf8n_To_U16(dest, dest_len, src, src_len, repl_count, repl_char);
}

std::size_t U16s_To_Utf8s_U16(char* dest, const QZV_UTF16* ucs, std::size_t len) {
  std::size_t n = 0, k = 0;
  if (!dest) {
    while (ucs[k]) {
      std::uint32_t v;
      k += takeUnits(ucs + k, kUnbounded, v);
      n += utf8Bytes(v);
    }
    return n;
  }
  while (n < len) {
    if (!ucs[k]) {
      dest[n] = 0;
      return n;
    }
    std::uint32_t v;
    const std::size_t units = takeUnits(ucs + k, kUnbounded, v);
    const std::size_t bytes = utf8Bytes(v);
    // A sequence is not split. With len 3, "ab" followed by U+20AC stops at n = 2, writes the
    // terminator there and returns 2.
    if (n + bytes > len) {
      dest[n] = 0;
      return n;
    }
    putBytes(dest + n, v);
    n += bytes;
    k += units;
  }
  return len;
}
std::size_t U2sToUtf8s(char* dest, const QZV_UTF16* ucs, std::size_t len) { return U16s_To_Utf8s_U16(dest, ucs, len); }

std::size_t U16n_To_Utf8_U16(char* dest, const QZV_UTF16* ucs, std::size_t len) {
  if (!dest) return static_cast<std::size_t>(-1);
  std::size_t n = 0;
  for (std::size_t k = 0; k < len;) {
    std::uint32_t v;
    k += takeUnits(ucs + k, len - k, v);
    putBytes(dest + n, v);
    n += utf8Bytes(v);
  }
  return n;
}
std::size_t U2nToUtf8(char* dest, const QZV_UTF16* ucs, std::size_t len) { return U16n_To_Utf8_U16(dest, ucs, len); }

std::size_t U16n_To_Utf8n_U16(char* dest, std::size_t dest_len, const QZV_UTF16* src, std::size_t src_len) {
  const bool terminated = src_len == kZeroTerminated;
  std::size_t n = 0;
  if (!dest || dest_len == 0) {
    for (std::size_t k = 0; terminated || k < src_len;) {
      if (terminated && !src[k]) return n + 1;
      std::uint32_t v;
      k += takeUnits(src + k, terminated ? kUnbounded : src_len - k, v);
      n += utf8Bytes(v);
    }
    return n;
  }
  for (std::size_t k = 0; terminated || k < src_len;) {
    // This test comes before the terminator is stored, so the terminator needs room as well: "abc"
    // into 3 bytes fails when zero-terminated, but succeeds with src_len 3.
    if (n >= dest_len) {
      errno = ERANGE;
      return 0;
    }
    if (terminated && !src[k]) {
      dest[n] = 0;
      return n + 1;
    }
    std::uint32_t v;
    const std::size_t units = takeUnits(src + k, terminated ? kUnbounded : src_len - k, v);
    if (n + utf8Bytes(v) > dest_len) {
      errno = ERANGE;
      return 0;
    }
    putBytes(dest + n, v);
    n += utf8Bytes(v);
    k += units;
  }
  return n;
}
std::size_t U2snToUtf8n(char* dest, std::size_t dest_len, const QZV_UTF16* src, std::size_t src_len) {
  return U16n_To_Utf8n_U16(dest, dest_len, src, src_len);
}

}  // namespace charrt
