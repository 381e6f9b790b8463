// UTF-8 / UTF-16 / UCS-4 converters of the 16-bit character runtime.
#include "charrt/QzvUtfConverters.h"

#include <atomic>
#include <cstdint>

#include "charrt/QzvWordScan.h"

namespace charrt {

namespace {

// Module names handed to the error hook, which let a handler tell the converter families apart.
const QZV_UC kModule16[] = u"charrt/QzvUtfConverters utf16";
const QZV_UC kModuleU4[] = u"charrt/QzvUtfConverters ucs4";

// Shared by all threads and never null, because the setter puts the default handler in place of a
// null pointer; report can therefore call it without a test.
std::atomic<VOBUERROR_PROC> g_hook{&vobuh_vobue__error};

// Whatever the hook returns becomes the converter's return code. The converter stops (or, in
// Utf16nToUtf16n, goes on) regardless of that value, so with a hook that returns 0 only the source
// pointer shows that input was left over.
QZVRETURN report(const QZV_UC* module, int code, int lfdnr, int line, const QZV_UC* text) {
  return g_hook.load(std::memory_order_acquire)(code, u'O', -1, module, lfdnr, line, text, nullptr, nullptr, 0, nullptr,
                                                0);
}

// Continuation bytes that follow a lead byte; 6: cannot start a sequence.
struct Tables {
  unsigned char bytesFromUTF8[256];
  // Same counts, except that the single-byte control codes get 7. The decoder's fast path accepts
  // only 0, so this one table keeps control codes out of it without a further comparison.
  unsigned char bytesFromUTF8NoCC[256];
  // Being constexpr, the constructor fills both tables at compile time, and no order of static
  // initialization can matter.
  constexpr Tables() : bytesFromUTF8(), bytesFromUTF8NoCC() {
    for (int b = 0; b < 256; ++b) {
      unsigned char n = 0;
      if (b < 0x80)
        n = 0;
      else if (b < 0xC0)
        n = 6;
      else if (b < 0xE0)
        n = 1;
      else if (b < 0xF0)
        n = 2;
      else if (b < 0xF8)
        n = 3;
      else if (b < 0xFC)
        n = 4;
      else if (b < 0xFE)
        n = 5;
      else
        n = 6;
      bytesFromUTF8[b] = n;
      // Tab, line feed and carriage return lie below 0x20 and count as control codes too.
      bytesFromUTF8NoCC[b] = (b < 0x20 || b == 0x7F) ? 7 : n;
    }
  }
};
constexpr Tables kTables;
// What the marker bits of lead and continuation bytes add up to, indexed by the number of
// continuation bytes. Example: C2 A9 accumulates to 0xC2 * 64 + 0xA9 = 0x3129, and 0x3129 - 0x3080
// = 0xA9. The longest form wraps in 32 bits, and the unsigned subtraction wraps back.
constexpr std::uint32_t offsetsFromUTF8[8] = {0, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u, 0, 0};
// Smallest value that needs this many continuation bytes; a smaller result means an overlong
// sequence, as with C0 80, which decodes to 0.
constexpr std::uint32_t minValForLength[8] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000, 0, 0};
// Indexed by the total length of the sequence, not by the number of continuation bytes as the
// tables above.
constexpr unsigned char firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// Gives the shortest length. Six bytes hold 31 bits, so callers have to keep larger values away
// before they write.
inline int utf8Length(std::uint32_t v) {
  if (v < 0x80) return 1;
  if (v < 0x800) return 2;
  if (v < 0x10000) return 3;
  if (v < 0x200000) return 4;
  if (v < 0x4000000) return 5;
  return 6;
}

// Fills from the end, since the low six bits come off first. For 0x20AC and length 3 it writes AC,
// then 82, then 0x02 | 0xE0 = E2. The caller has already checked the room for len bytes.
inline void utf8Write(std::uint32_t v, int len, QZV_UTF8* t) {
  for (int i = len - 1; i > 0; --i) {
    t[i] = static_cast<QZV_UTF8>(0x80 | (v & 0x3F));
    v >>= 6;
  }
  t[0] = static_cast<QZV_UTF8>(v | firstByteMark[len]);
}

// Decodes a complete sequence of n continuation bytes at s; ok tells whether
// every continuation byte has the form 10xxxxxx.
inline std::uint32_t utf8Decode(const QZV_UTF8* s, int n, bool& ok) {
  std::uint32_t v = s[0];
  // One pass checks all continuation bytes without a branch: the OR leaves 0xBF as soon as a byte
  // has bit 0x40 set, and the AND loses 0x80 as soon as a byte has its top bit clear. The byte
  // 0x41 trips both.
  unsigned orv = 0xBF, andv = 0x80;
  for (int i = 1; i <= n; ++i) {
    v = v * 64u + s[i];
    orv |= s[i];
    andv &= s[i];
  }
  ok = (orv == 0xBF) && (andv == 0x80);
  // The value is computed even when ok is false; the lenient callers use it then. The caller must
  // have made sure that n bytes follow s[0].
  return v - offsetsFromUTF8[n];
}

inline bool isHigh(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLow(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// Default hook: ignores the details and passes the code through, so that converters return plain
// 32, 512 or 2048.
QZVRETURN vobuh_vobue__error(int p_code, QZV_UC, int, const QZV_UC*, int, int, const QZV_UC*, const QZV_UC*,
                             const QZV_UC*, int, const QZV_UC*, int) {
  return p_code;
}

// Null restores the default. The release store pairs with the acquire load in report, so what the
// installing thread wrote before is visible to a thread that calls the new hook.
void vobuSetHook_vobue__error(VOBUERROR_PROC proc) {
  g_hook.store(proc ? proc : &vobuh_vobue__error, std::memory_order_release);
}

// ------------------------------------------------------------------ UTF-16 -> UTF-8

namespace {

inline std::uint32_t swap16(std::uint32_t u) { return ((u & 0xFF) << 8) | ((u >> 8) & 0xFF); }
inline std::uint32_t swap32(std::uint32_t u) {
  return ((u & 0xFF) << 24) | ((u & 0xFF00) << 8) | ((u >> 8) & 0xFF00) | (u >> 24);
}

// Location numbers reported by one UTF-16 -> UTF-8 converter.
struct Loc16to8 {
  // The numbers differ between entry points although the conversion is shared; they go to the hook
  // only and never steer the conversion.
  int atEnd, overflow, middle, low, control;
};
constexpr Loc16to8 kLoc16Base{12, 13, 14, 15, 16};
constexpr Loc16to8 kLoc16NoCCOld{31, 33, 35, 36, 16};
constexpr Loc16to8 kLoc16GDOld{1, 2, 14, 15, 16};
constexpr Loc16to8 kLoc16SubstOld{12, 34, 14, 15, 16};

// Shared by all UTF-16 to UTF-8 forms. A character is either converted completely or not at all:
// both pointers are written back at the first character not converted, so a caller can continue
// from there with more room or more input.
template <bool swapSource>
QZVRETURN utf16ToUtf8(const QZV_UTF16** sourceStart, const QZV_UTF16* sourceEnd, QZV_UTF8** targetStart,
                      const QZV_UTF8* targetEnd, QZV_U4 substChar, CHECKSEVERITY16TO8 severity, const Loc16to8& loc) {
  // Swaps on reading; the source itself is not changed, and every later test sees platform order.
  auto unit = [](const QZV_UTF16* p) -> std::uint32_t { return swapSource ? swap16(*p) : std::uint32_t(*p); };
  const QZV_UTF16* s = *sourceStart;
  QZV_UTF8* t = *targetStart;
  QZVRETURN rc = 0;
  while (s < sourceEnd) {
    std::uint32_t u = unit(s);
    std::uint32_t v;
    int adv = 1;
    if (isHigh(u)) {
      // The low half may come with the next piece of input, so every severity except substitution
      // stops here with the position before the high half. That includes cs16to8_gd, which keeps
      // lone halves elsewhere.
      if (s + 1 >= sourceEnd) {
        if (severity == cs16to8_subst) {
          v = substChar;
        } else {
          rc = report(kModule16, 512, loc.atEnd, __LINE__, u"Half surrogate at end");
          break;
        }
      } else if (isLow(unit(s + 1))) {
        // Example: D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
        v = (u - 0xD800) * 0x400 + (unit(s + 1) - 0xDC00) + 0x10000;
        adv = 2;
      } else if (severity == cs16to8_gd) {
        // A lone surrogate is written as its own three-byte form, which the
        // decoders give back as the same unit.
        v = u;
      } else if (severity == cs16to8_subst) {
        // adv stays 1, so only the high half is dropped and the unit after it is examined as a
        // character of its own.
        v = substChar;
      } else {
        rc = report(kModule16, 2048, loc.middle, __LINE__, u"Half surrogate in middle");
        break;
      }
    } else if (isLow(u)) {
      if (severity == cs16to8_gd) {
        v = u;
      } else if (severity == cs16to8_subst) {
        v = substChar;
      } else {
        rc = report(kModule16, 2048, loc.low, __LINE__, u"Half low surrogate in middle");
        break;
      }
    } else {
      // Control codes are refused, not replaced, in this direction. The range takes in DEL and
      // U+0080 to U+009F besides the codes below the blank.
      if (severity == cs16to8_nocc && (u <= 0x1F || (u >= 0x7F && u <= 0x9F))) {
        rc = report(kModule16, 2048, loc.control, __LINE__, u"control code not allowed");
        break;
      }
      v = u;
    }
    // Only a caller's substChar can be that large, because pairs end at 0x10FFFF. Without this the
    // value would not fit the six-byte form.
    if (v > kMaximumUCS4) v = vobuReplacementCharacter;
    const int len = utf8Length(v);
    // The room is checked for the whole sequence before its first byte is written, so the target
    // never ends in a partial character.
    if (targetEnd - t < len) {
      rc = report(kModule16, 32, loc.overflow, __LINE__, u"dest buffer overflow");
      break;
    }
    utf8Write(v, len, t);
    t += len;
    s += adv;
  }
  *sourceStart = s;
  *targetStart = t;
  return rc;
}

}  // namespace

QZVRETURN Utf16nToUtf8nBase(const QZV_UTF16** sourceStart, const QZV_UTF16* sourceEnd, QZV_UTF8** targetStart,
                            const QZV_UTF8* targetEnd, QZV_U4 substChar, CHECKSEVERITY16TO8 severity) {
  // Source units are taken in platform order. The forms below differ only in the severity and the
  // replacement they pass.
  return utf16ToUtf8<false>(sourceStart, sourceEnd, targetStart, targetEnd, substChar, severity, kLoc16Base);
}

QZVRETURN Utf16nToUtf8n(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  // The replacement is just a filler argument: with this severity lone surrogates stop the
  // conversion with 2048, or 512 at the end.
  return Utf16nToUtf8nBase(s, se, t, te, vobuReplacementCharacter, cs16to8_normal);
}
QZVRETURN Utf16nToUtf8nNoCC(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return Utf16nToUtf8nBase(s, se, t, te, vobuReplacementCharacter, cs16to8_nocc);
}
QZVRETURN Utf16nToUtf8nGD(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return Utf16nToUtf8nBase(s, se, t, te, vobuReplacementCharacter, cs16to8_gd);
}
// With this severity a full target is the only reason to stop; a high half at the end is replaced
// as well, so text converted in pieces can lose a pair that is split between two of them.
QZVRETURN Utf16nToUtf8nSubst(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te,
                             QZV_U4 substChar) {
  return Utf16nToUtf8nBase(s, se, t, te, substChar, cs16to8_subst);
}
QZVRETURN Utf16nToUtf8nSubstAll(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return Utf16nToUtf8nBase(s, se, t, te, vobuReplacementCharacter, cs16to8_subst);
}

// ------------------------------------------------------------------ UTF-8 decoding core

namespace {

// Target of the shared UTF-8 decoder: UTF-16 (pairs above U+FFFF), UCS-2 (one
// unit per value, larger values replaced or refused) or UCS-4 (every value).
enum class Out { Utf16, U2, U4 };

// Location numbers reported by one UTF-8 decoder. The "Cut" forms are used when
// the sequence that starts at the byte is cut off by the end of the source.
struct Loc8 {
  // ccCut, startCut and cut stand apart from cc and start only for the hook's information, except
  // under cs8to16_gd, where a cut sequence also changes the code from 2048 to 512.
  int overflow, ccCut, startCut, cut, cc, start, twoByteCC, follow, overlong, surrogate, range, pairOverflow;
  const QZV_UC* rangeText;
};
constexpr Loc8 kLoc8Base{51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, u"UTF-8 beyond UTF-32"};
constexpr Loc8 kLoc8SubstOld{6, 52, 11, 7, 55, 10, 57, 8, 17, 60, 32, 9, u"UTF-8 bejond UTF-32"};
constexpr Loc8 kLoc8NoCCSubstOld{18, 19, 20, 21, 22, 23, 28, 25, 24, 60, 26, 27, u"UTF-8 bejond UTF-32"};
constexpr Loc8 kLoc8SubstAllOld{29, 52, 11, 7, 55, 10, 57, 8, 17, 60, 32, 30, u"UTF-8 bejond UTF-32"};
constexpr Loc8 kLoc8U2Subst{6, 52, 11, 7, 55, 10, 57, 8, 17, 60, 12, 9, u"UTF-8 bejond UCS-2"};
constexpr Loc8 kLoc8U2NoCCSubst{18, 19, 20, 21, 22, 23, 28, 25, 24, 60, 26, 27, u"UTF-8 bejond UCS-2"};
constexpr Loc8 kLoc8U4Subst{6, 52, 11, 7, 55, 10, 57, 8, 17, 60, 32, 9, u""};
constexpr Loc8 kLoc8U4NoCCSubst{18, 19, 20, 21, 22, 23, 28, 25, 24, 60, 26, 27, u""};

// For 16-bit targets the swap works on the low 16 bits; each half of a surrogate pair is passed
// and swapped separately.
template <Out kind, bool swapTarget, class TU>
inline TU outUnit(std::uint32_t v) {
  if constexpr (!swapTarget) {
    return static_cast<TU>(v);
  } else if constexpr (kind == Out::U4) {
    return static_cast<TU>(swap32(v));
  } else {
    return static_cast<TU>(swap16(v & 0xFFFF));
  }
}

// One decoder for every target. For UCS-4 every decoded value is stored (no
// range error).
template <Out kind, bool swapTarget, class TU>
QZVRETURN utf8Decoder(const QZV_UTF8** sourceStart, const QZV_UTF8* sourceEnd, TU** targetStart, const TU* targetEnd,
                      const QZV_U4* substPtr, QZV_UINT* substCntPtr, CHECKSEVERITY8TO16 severity, bool noSurrogate,
                      const QZV_UC* module, const Loc8& loc) {
  // The order of the tests below matters: room for one unit, the single-byte run, the lead byte,
  // the length left in the source, and only then the follow-up bytes, which must not be read
  // earlier. Every exit leaves s and t at a consistent pair of positions for the write-back.
  const QZV_UTF8* s = *sourceStart;
  TU* t = *targetStart;
  QZVRETURN rc = 0;
  // Substitute-all replaces even without a caller's replacement and then uses U+FFFD. The other
  // severities replace only when substPtr is given and otherwise stop with 2048.
  const bool canReplace = substPtr != nullptr || severity == cs8to16_substall;
  // A 16-bit target takes only the low 16 bits of the caller's value, so that a replacement always
  // fills exactly one unit.
  const std::uint32_t R = substPtr ? (kind == Out::U4 ? *substPtr : (*substPtr & 0xFFFF)) : vobuReplacementCharacter;
  const unsigned char* table = severity == cs8to16_noccsubst ? kTables.bytesFromUTF8NoCC : kTables.bytesFromUTF8;
  // Writes without a check of its own and relies on the test at the head of the loop, so it may
  // run once per pass. The counter is only increased; the caller sets its start value.
  auto replace = [&](std::size_t consume) {
    *t++ = outUnit<kind, swapTarget, TU>(R);
    if (substCntPtr) ++*substCntPtr;
    s += consume;
  };
  while (s < sourceEnd) {
    // Comes before any look at the source byte, so a full target gives 32 even when the next byte
    // is malformed.
    if (t >= targetEnd) {
      rc = report(module, 32, loc.overflow, __LINE__, u"dest buffer overflow");
      break;
    }
    // The do-while may write its first unit unchecked because the room was just tested; afterwards
    // both limits are checked for each byte.
    if (table[*s] == 0) {
      // A run of single-byte characters, the common case, in one tight loop.
      do *t++ = outUnit<kind, swapTarget, TU>(*s++);
      while (s < sourceEnd && t < targetEnd && table[*s] == 0);
      continue;
    }
    const QZV_UTF8 b = *s;
    const int n = table[b];
    // A byte that cannot start a sequence is treated as the start of one of seven bytes, so fewer
    // than seven bytes left count as cut off.
    const bool cut = (n >= 6) ? (sourceEnd - s < 7) : (sourceEnd - s < 1 + n);
    if (n == 7) {
      if (canReplace) {
        replace(1);
        continue;
      }
      rc = report(module, 2048, cut ? loc.ccCut : loc.cc, __LINE__, u"control codes not allowed here");
      break;
    }
    // Drops one byte at a time, so a run of three stray continuation bytes yields three
    // replacements.
    if (n == 6 && severity != cs8to16_gd) {
      if (canReplace) {
        replace(1);
        continue;
      }
      rc = report(module, 2048, cut ? loc.startCut : loc.start, __LINE__, u"illegal start byte");
      break;
    }
    // Under this severity a bad start byte is never replaced. Within the last six bytes of the
    // source it gives 512, further ahead 2048.
    if (n == 6 && severity == cs8to16_gd && cut) {
      rc = report(module, 512, loc.cut, __LINE__, u"source exhausted within a char");
      break;
    }
    if (n == 6) {
      rc = report(module, 2048, loc.start, __LINE__, u"illegal start byte");
      break;
    }
    if (sourceEnd - s < 1 + n) {
      // The source ends inside a character: substitute-all replaces its lead
      // byte and ends there with 0, the rest of the source unconverted; every
      // other severity stops at the lead byte with 512, so that the caller
      // puts the tail in front of the next piece of input.
      if (severity == cs8to16_substall) {
        replace(1);
        break;
      }
      rc = report(module, 512, loc.cut, __LINE__, u"source exhausted within a char");
      break;
    }
    if (n == 0) {
      *t++ = outUnit<kind, swapTarget, TU>(b);
      ++s;
      continue;
    }
    // C2 81 to C2 9F are the control codes U+0081 to U+009F. The table cannot tell them by the
    // lead byte alone, so the second byte is checked here, after the length test has shown that it
    // exists. Both bytes become one replacement.
    if (severity == cs8to16_noccsubst && b == 0xC2 && s[1] >= 0x81 && s[1] <= 0x9F) {
      if (canReplace) {
        replace(2);
        continue;
      }
      rc = report(module, 2048, loc.twoByteCC, __LINE__, u"control codes not allowed here");
      break;
    }
    bool contOk;
    const std::uint32_t v = utf8Decode(s, n, contOk);
    // cs8to16_gd skips these two checks and takes the computed value as it is, so C0 80 becomes
    // U+0000.
    if (severity != cs8to16_gd) {
      if (!contOk) {
        if (canReplace) {
          // Only the lead byte is dropped, because the bytes after it may be good characters: E2
          // 41 42 gives a replacement, then A and B.
          replace(1);
          continue;
        }
        rc = report(module, 2048, loc.follow, __LINE__, u"illegal follow-up byte");
        break;
      }
      if (v < minValForLength[n]) {
        if (canReplace) {
          // Here the sequence is well-formed, so all of it goes for one replacement; dropping just
          // the lead byte would turn each follow-up byte into a further one.
          replace(std::size_t(n) + 1);
          continue;
        }
        rc = report(module, 2048, loc.overlong, __LINE__, u"overlong UTF-8 sequence");
        break;
      }
    }
    // Without noSurrogate, ED A0 80 decodes to the unit D800. That is how lone halves written
    // under cs16to8_gd come back.
    if (noSurrogate && v >= 0xD800 && v <= 0xDFFF) {
      if (canReplace) {
        replace(std::size_t(n) + 1);
        continue;
      }
      rc = report(module, 2048, loc.surrogate, __LINE__, u"surrogate area");
      break;
    }
    if constexpr (kind == Out::U4) {
      *t++ = outUnit<kind, swapTarget, TU>(v);
      s += n + 1;
      continue;
    } else if constexpr (kind == Out::U2) {
      // UCS-2 has no pairs, so a larger value is one character that cannot be stored, not two
      // units.
      if (v <= 0xFFFF) {
        *t++ = outUnit<kind, swapTarget, TU>(v);
        s += n + 1;
        continue;
      }
      if (canReplace) {
        replace(std::size_t(n) + 1);
        continue;
      }
      s += n;  // this stop leaves the position at the last byte of the sequence
      rc = report(module, 2048, loc.range, __LINE__, loc.rangeText);
      break;
    } else {
      if (v <= 0xFFFF) {
        *t++ = outUnit<kind, swapTarget, TU>(v);
        s += n + 1;
        continue;
      }
      // Example: F4 90 80 80 decodes to 0x110000, one past the last value a pair can express, and
      // all four bytes give one replacement.
      if (v > kMaximumUTF16 && severity != cs8to16_gd) {
        if (canReplace) {
          replace(std::size_t(n) + 1);
          continue;
        }
        s += n;  // this stop leaves the position at the last byte of the sequence
        rc = report(module, 2048, loc.range, __LINE__, loc.rangeText);
        break;
      }
      // The loop head has secured one unit only. Stopping before the first half keeps pairs whole,
      // with the source still at the lead byte.
      if (targetEnd - t < 2) {
        rc = report(module, 32, loc.pairOverflow, __LINE__, u"dest buffer overflow");
        break;
      }
      *t++ = outUnit<kind, swapTarget, TU>((0xD800 + ((v - 0x10000) >> 10)) & 0xFFFF);
      *t++ = outUnit<kind, swapTarget, TU>(0xDC00 | (v & 0x3FF));
      // Reached only after both halves are stored. The low half could use v directly, since
      // subtracting 0x10000 leaves the low ten bits alone.
      s += n + 1;
    }
  }
  *sourceStart = s;
  *targetStart = t;
  return rc;
}

// The earlier lenient decoder: bytes that cannot start a sequence are written as
// their own value (and count as the start of a seven-byte sequence for the
// cut-off test), nothing else is checked, and values the target cannot hold
// become U+FFFD. Location numbers: cut off 3, overflow 4, pair overflow 5.
template <Out kind, bool swapTarget, class TU>
QZVRETURN utf8DecoderGDOld(const QZV_UTF8** sourceStart, const QZV_UTF8* sourceEnd, TU** targetStart,
                           const TU* targetEnd, const QZV_UC* module) {
  const QZV_UTF8* s = *sourceStart;
  TU* t = *targetStart;
  QZVRETURN rc = 0;
  while (s < sourceEnd) {
    const QZV_UTF8 b = *s;
    const int n = kTables.bytesFromUTF8[b];
    const int need = n >= 6 ? 7 : n + 1;
    // Here the source is tested before the room, the reverse of utf8Decoder: a cut sequence in
    // front of a full target gives 512, not 32.
    if (sourceEnd - s < need) {
      rc = report(module, 512, 3, __LINE__, u"source exhausted");
      break;
    }
    std::uint32_t v;
    int consume;
    if (n >= 6) {
      // The byte becomes a character of the same number, so 0xFF is written as U+00FF.
      v = b;
      consume = 1;
    } else {
      bool contOk;
      // contOk is left unread, as bad follow-up bytes are accepted here. E2 41 42 becomes the
      // single value 0x1002 and uses up all three bytes.
      v = n == 0 ? b : utf8Decode(s, n, contOk);
      consume = n + 1;
    }
    if constexpr (kind == Out::U4) {
      if (v > kMaximumUCS4) v = vobuReplacementCharacter;
    } else if constexpr (kind == Out::U2) {
      if (v > 0xFFFF) v = vobuReplacementCharacter;
    }
    // Only a UTF-16 target ever needs two units; the other kinds always take the one-unit branch.
    if (kind != Out::Utf16 || v <= 0xFFFF) {
      if (t >= targetEnd) {
        rc = report(module, 32, 4, __LINE__, u"dest buffer overflow");
        break;
      }
      *t++ = outUnit<kind, swapTarget, TU>(v);
    } else {
      if (targetEnd - t < 2) {
        rc = report(module, 32, 5, __LINE__, u"dest buffer overflow");
        break;
      }
      *t++ = outUnit<kind, swapTarget, TU>((0xD800 + ((v - 0x10000) >> 10)) & 0xFFFF);
      *t++ = outUnit<kind, swapTarget, TU>(0xDC00 | (v & 0x3FF));
    }
    // Moves on only after the units are stored, so a stop for lack of room leaves the character
    // unread.
    s += consume;
  }
  *sourceStart = s;
  *targetStart = t;
  return rc;
}

}  // namespace

QZVRETURN Utf8nToUtf16nBase(const QZV_UTF8** sourceStart, const QZV_UTF8* sourceEnd, QZV_UTF16** targetStart,
                            const QZV_UTF16* targetEnd, const QZV_U4* substPtr, QZV_UINT* substCntPtr,
                            CHECKSEVERITY8TO16 severity, bool noSurrogate) {
  return utf8Decoder<Out::Utf16, false>(sourceStart, sourceEnd, targetStart, targetEnd, substPtr, substCntPtr, severity,
                                        noSurrogate, kModule16, kLoc8Base);
}
QZVRETURN Utf8nToUtf16nGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te) {
  // Stops at a byte that cannot start a sequence, in contrast to Utf8nToUtf16nGDOld, which writes
  // such bytes out.
  return Utf8nToUtf16nBase(s, se, t, te, nullptr, nullptr, cs8to16_gd, false);
}
// A null sp turns replacement off, and malformed input then stops with 2048. In both cases a
// sequence cut off at the end gives 512 and stays unread, ready to be joined with the next piece.
QZVRETURN Utf8nToUtf16nSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                             const QZV_U4* sp, QZV_UINT* sc) {
  return Utf8nToUtf16nBase(s, se, t, te, sp, sc, cs8to16_subst, false);
}
QZVRETURN Utf8nToUtf16nNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                 const QZV_U4* sp, QZV_UINT* sc) {
  return Utf8nToUtf16nBase(s, se, t, te, sp, sc, cs8to16_noccsubst, false);
}
// Takes the input as complete: a cut-off last character costs one replacement for its lead byte,
// the bytes after it stay unread, and the result is 0. The source pointer shows whether that
// happened.
QZVRETURN Utf8nToUtf16nSubstAll(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                const QZV_U4* sp, QZV_UINT* sc) {
  return Utf8nToUtf16nBase(s, se, t, te, sp, sc, cs8to16_substall, false);
}
QZVRETURN Utf8nToUtf16nSubstStrict(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                   const QZV_U4* sp, QZV_UINT* sc) {
  // The only form that sets noSurrogate, so encoded surrogate values are treated as malformed.
  return Utf8nToUtf16nBase(s, se, t, te, sp, sc, cs8to16_subst, true);
}

// ------------------------------------------------------------------ UTF-16 -> UTF-16

QZVRETURN Utf16nToUtf16n(const QZV_UTF16** sourceStart, const QZV_UTF16* sourceEnd, QZV_UTF16** targetStart,
                         const QZV_UTF16* targetEnd) {
  // Unlike the other converters this one goes on after a lone surrogate: it writes '#', consumes
  // the unit and keeps the code. D83D 0041 gives "#A" and 2048 with the source fully read, so a
  // nonzero result does not mean that input is left.
  const QZV_UTF16* s = *sourceStart;
  QZV_UTF16* t = *targetStart;
  QZVRETURN rc = 0;
  while (s < sourceEnd) {
    const QZV_UTF16 u = *s;
    if (isHigh(u) && s + 1 < sourceEnd && isLow(s[1])) {
      // A pair is copied whole or not at all.
      if (targetEnd - t < 2) {
        rc = report(kModule16, 32, 8, __LINE__, u"dest buffer overflow");
        break;
      }
      *t++ = u;
      *t++ = s[1];
      s += 2;
      continue;
    }
    QZV_UTF16 out = u;
    int code = 0, loc = 0;
    const QZV_UC* text = nullptr;
    if (isHigh(u) && s + 1 < sourceEnd) {
      code = 2048, loc = 5, text = u"Half surrogate in middle";
    } else if (isHigh(u)) {
      code = 512, loc = 6, text = u"Half surrogate at end";
    } else if (isLow(u)) {
      code = 2048, loc = 7, text = u"Half low surrogate in middle";
    }
    if (code) {
      // A later report overwrites rc, so the caller gets the code of the last one. A high half at
      // the end is consumed too, although its code is 512.
      rc = report(kModule16, code, loc, __LINE__, text);
      out = u'#';
    }
    // Tested after the report, so a lone half in front of a full target calls the hook twice and
    // the result is that of the overflow.
    if (t >= targetEnd) {
      rc = report(kModule16, 32, 8, __LINE__, u"dest buffer overflow");
      break;
    }
    *t++ = out;
    ++s;
  }
  *sourceStart = s;
  *targetStart = t;
  return rc;
}

// ------------------------------------------------------------------ UCS-4

namespace {

// Shared by the UCS-4 to UTF-8 forms: nocc refuses control codes, gd replaces values over 31 bits
// instead of stopping, and swapSource reads units of the other byte order. Surrogate values are
// not an error in any of them.
template <class U4T, bool nocc, bool gd, bool swapSource = false>
QZVRETURN u4ToUtf8(const U4T** sourceStart, const U4T* sourceEnd, QZV_UTF8** targetStart, const QZV_UTF8* targetEnd) {
  const U4T* s = *sourceStart;
  QZV_UTF8* t = *targetStart;
  QZVRETURN rc = 0;
  while (s < sourceEnd) {
    std::uint32_t v = static_cast<std::uint32_t>(*s);
    // Has to come before the range tests, which would otherwise judge the bytes in the wrong
    // order.
    if (swapSource) v = swap32(v);
    if (nocc && (v <= 0x1F || (v >= 0x7F && v <= 0x9F))) {
      rc = report(kModuleU4, 2048, 16, __LINE__, u"control code not allowed");
      break;
    }
    // Keeps utf8Length and utf8Write within the six-byte form.
    if (v > kMaximumUCS4) {
      if (gd) {
        v = vobuReplacementCharacter;
      } else {
        rc = report(kModuleU4, 2048, 14, __LINE__, u"UCS-4 has only 31 bits.");
        break;
      }
    }
    // Every 31-bit value takes its shortest form of the UTF-8 scheme:
    // surrogate values three bytes, values past U+10FFFF four to six, which
    // the UCS-4 decoders give back as they were.
    const int len = utf8Length(v);
    if (targetEnd - t < len) {
      rc = report(kModuleU4, 32, gd ? 2 : (nocc ? 33 : 13), __LINE__, u"dest buffer overflow");
      break;
    }
    utf8Write(v, len, t);
    t += len;
    ++s;
  }
  *sourceStart = s;
  *targetStart = t;
  return rc;
}

// Stops only for lack of room. Values beyond UTF-16 become U+FFFD without a report, and surrogate
// values are copied as single units.
template <class U4T>
QZVRETURN u4ToUtf16(const U4T** sourceStart, const U4T* sourceEnd, QZV_UTF16** targetStart,
                    const QZV_UTF16* targetEnd) {
  const U4T* s = *sourceStart;
  QZV_UTF16* t = *targetStart;
  QZVRETURN rc = 0;
  while (s < sourceEnd) {
    std::uint32_t v = static_cast<std::uint32_t>(*s);
    if (v <= 0xFFFF || v > kMaximumUTF16) {
      if (t >= targetEnd) {
        rc = report(kModuleU4, 32, 1, __LINE__, u"dest buffer overflow");
        break;
      }
      *t++ = static_cast<QZV_UTF16>(v <= 0xFFFF ? v : vobuReplacementCharacter);
    } else {
      if (targetEnd - t < 2) {
        rc = report(kModuleU4, 32, 2, __LINE__, u"dest buffer overflow");
        break;
      }
      // Leaves 20 bits, ten for each half: 0x10FFFF becomes 0xFFFFF and is written as DBFF DFFF.
      v -= 0x10000;
      *t++ = static_cast<QZV_UTF16>(0xD800 + (v >> 10));
      *t++ = static_cast<QZV_UTF16>(0xDC00 + (v & 0x3FF));
    }
    ++s;
  }
  *sourceStart = s;
  *targetStart = t;
  return rc;
}

// Joins surrogate pairs and passes lone halves through as values of their own, without a report,
// except for a high half at the very end.
template <class U4T>
QZVRETURN utf16ToU4(const QZV_UTF16** sourceStart, const QZV_UTF16* sourceEnd, U4T** targetStart,
                    const U4T* targetEnd) {
  const QZV_UTF16* s = *sourceStart;
  U4T* t = *targetStart;
  QZVRETURN rc = 0;
  while (s < sourceEnd) {
    const std::uint32_t u = *s;
    std::uint32_t v = u;
    int adv = 1;
    if (isHigh(u)) {
      // The other half may still follow in the next piece of input, so the unit is left unread.
      if (s + 1 >= sourceEnd) {
        rc = report(kModuleU4, 512, 3, __LINE__, u"half surrogate at end");
        break;
      }
      if (isLow(s[1])) {
        v = (u - 0xD800) * 0x400 + (s[1] - 0xDC00u) + 0x10000;
        adv = 2;
      }
    }
    // One unit is enough for a pair as well; the source moves by adv only after the value is
    // stored.
    if (t >= targetEnd) {
      rc = report(kModuleU4, 32, 4, __LINE__, u"dest buffer overflow");
      break;
    }
    *t++ = static_cast<U4T>(v);
    s += adv;
  }
  *sourceStart = s;
  *targetStart = t;
  return rc;
}

}  // namespace

// Defines the seven UCS-4 converters as overloads for one unit type. It is used for QZV_U4 and
// wchar_t, which therefore must be distinct types, and values are cast to the unit type, so that
// type needs 32 bits to hold all of them.
#define CHARRT_U4_DEFS(U4T)                                                                                          \
  QZVRETURN U4nToUtf8n(const U4T** s, const U4T* se, QZV_UTF8** t, const QZV_UTF8* te) {                             \
    return u4ToUtf8<U4T, false, false>(s, se, t, te);                                                                \
  }                                                                                                                  \
  QZVRETURN U4nToUtf8nNoCC(const U4T** s, const U4T* se, QZV_UTF8** t, const QZV_UTF8* te) {                         \
    return u4ToUtf8<U4T, true, false>(s, se, t, te);                                                                 \
  }                                                                                                                  \
  QZVRETURN U4nToUtf8nGD(const U4T** s, const U4T* se, QZV_UTF8** t, const QZV_UTF8* te) {                           \
    return u4ToUtf8<U4T, false, true>(s, se, t, te);                                                                 \
  }                                                                                                                  \
  QZVRETURN Utf8nToU4nSubst(const QZV_UTF8** s, const QZV_UTF8* se, U4T** t, const U4T* te, const QZV_U4* sp,        \
                            QZV_UINT* sc) {                                                                          \
    return utf8Decoder<Out::U4, false>(s, se, t, te, sp, sc, cs8to16_subst, false, kModuleU4, kLoc8U4Subst);         \
  }                                                                                                                  \
  QZVRETURN Utf8nToU4nNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, U4T** t, const U4T* te, const QZV_U4* sp,    \
                                QZV_UINT* sc) {                                                                      \
    return utf8Decoder<Out::U4, false>(s, se, t, te, sp, sc, cs8to16_noccsubst, false, kModuleU4, kLoc8U4NoCCSubst); \
  }                                                                                                                  \
  QZVRETURN U4nToUtf16n(const U4T** s, const U4T* se, QZV_UTF16** t, const QZV_UTF16* te) {                          \
    return u4ToUtf16<U4T>(s, se, t, te);                                                                             \
  }                                                                                                                  \
  QZVRETURN Utf16nToU4n(const QZV_UTF16** s, const QZV_UTF16* se, U4T** t, const U4T* te) {                          \
    return utf16ToU4<U4T>(s, se, t, te);                                                                             \
  }
CHARRT_U4_DEFS(QZV_U4)
CHARRT_U4_DEFS(wchar_t)
#undef CHARRT_U4_DEFS

// ------------------------------------------------------------------ earlier and byte-swapped forms

namespace {
const QZV_UC kModuleU2[] = u"charrt/QzvUtfConverters ucs2";

// UCS-2 to UTF-8: every value to one to three bytes (surrogate values too).
template <bool nocc, bool swapSource>
QZVRETURN u2ToUtf8(const QZV_U2** sourceStart, const QZV_U2* sourceEnd, QZV_UTF8** targetStart,
                   const QZV_UTF8* targetEnd) {
  // No pairs are joined: D83D DE00 becomes two sequences of three bytes, ED A0 BD and ED B8 80,
  // where the UTF-16 converters write one of four bytes.
  const QZV_U2* s = *sourceStart;
  QZV_UTF8* t = *targetStart;
  QZVRETURN rc = 0;
  while (s < sourceEnd) {
    // The control-code test and the length need the value in platform order.
    const std::uint32_t v = swapSource ? swap16(*s) : std::uint32_t(*s);
    if (nocc && (v <= 0x1F || (v >= 0x7F && v <= 0x9F))) {
      rc = report(kModuleU2, 2048, 16, __LINE__, u"control code not allowed");
      break;
    }
    const int len = utf8Length(v);
    if (targetEnd - t < len) {
      rc = report(kModuleU2, 32, nocc ? 33 : 13, __LINE__, u"dest buffer overflow");
      break;
    }
    utf8Write(v, len, t);
    t += len;
    ++s;
  }
  *sourceStart = s;
  *targetStart = t;
  return rc;
}
}  // namespace

// UTF-16 -> UTF-8, earlier forms and byte-swapped source.
QZVRETURN Utf16nToUtf8nOld(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  // Same severity and location numbers as Utf16nToUtf8n, so the two behave alike.
  return utf16ToUtf8<false>(s, se, t, te, vobuReplacementCharacter, cs16to8_normal, kLoc16Base);
}
QZVRETURN Utf16nToUtf8nNoCCOld(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  // Differs from Utf16nToUtf8nNoCC only in the location numbers given to the hook, for example 33
  // instead of 13 for a full target.
  return utf16ToUtf8<false>(s, se, t, te, vobuReplacementCharacter, cs16to8_nocc, kLoc16NoCCOld);
}
QZVRETURN Utf16nToUtf8nGDOld(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return utf16ToUtf8<false>(s, se, t, te, vobuReplacementCharacter, cs16to8_gd, kLoc16GDOld);
}
QZVRETURN Utf16nToUtf8nSubstOld(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te,
                                QZV_U4 substChar) {
  // A full target is reported with location 34 here and 13 in Utf16nToUtf8nSubst; the bytes
  // written are the same.
  return utf16ToUtf8<false>(s, se, t, te, substChar, cs16to8_subst, kLoc16SubstOld);
}
QZVRETURN Utf16nToUtf8nSubstAllOld(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return Utf16nToUtf8nSubstOld(s, se, t, te, vobuReplacementCharacter);
}
QZVRETURN Utf16nSwToUtf8n(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  // Each unit is swapped before it is tested, so surrogates are recognized and the output equals
  // that for the same text in platform order.
  return utf16ToUtf8<true>(s, se, t, te, vobuReplacementCharacter, cs16to8_normal, kLoc16Base);
}
QZVRETURN Utf16nSwToUtf8nNoCC(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return utf16ToUtf8<true>(s, se, t, te, vobuReplacementCharacter, cs16to8_nocc, kLoc16NoCCOld);
}
QZVRETURN Utf16nSwToUtf8nGD(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return utf16ToUtf8<true>(s, se, t, te, vobuReplacementCharacter, cs16to8_gd, kLoc16GDOld);
}

// UTF-8 -> UTF-16, earlier forms and byte-swapped target.
QZVRETURN Utf8nToUtf16nGDOld(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te) {
  // Uses the lenient decoder, not utf8Decoder with cs8to16_gd, so the two GD forms treat bad start
  // bytes differently.
  return utf8DecoderGDOld<Out::Utf16, false>(s, se, t, te, kModule16);
}
QZVRETURN Utf8nToUtf16nSubstOld(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                const QZV_U4* sp, QZV_UINT* sc) {
  // Decodes as Utf8nToUtf16nSubst does; location numbers and the wording of the range message
  // differ.
  return utf8Decoder<Out::Utf16, false>(s, se, t, te, sp, sc, cs8to16_subst, false, kModule16, kLoc8SubstOld);
}
QZVRETURN Utf8nToUtf16nNoCCSubstOld(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                    const QZV_U4* sp, QZV_UINT* sc) {
  return utf8Decoder<Out::Utf16, false>(s, se, t, te, sp, sc, cs8to16_noccsubst, false, kModule16, kLoc8NoCCSubstOld);
}
QZVRETURN Utf8nToUtf16nSubstAllOld(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                   const QZV_U4* sp, QZV_UINT* sc) {
  return utf8Decoder<Out::Utf16, false>(s, se, t, te, sp, sc, cs8to16_substall, false, kModule16, kLoc8SubstAllOld);
}
QZVRETURN Utf8nToUtf16nSwGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te) {
  // Lenient decoding with both halves of a pair swapped one by one; their order, high half first,
  // stays.
  return utf8DecoderGDOld<Out::Utf16, true>(s, se, t, te, kModule16);
}
QZVRETURN Utf8nToUtf16nSwSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                               const QZV_U4* sp, QZV_UINT* sc) {
  // Replacements pass through the same swap, so U+FFFD is stored as FDFF. The caller gives *sp in
  // platform order.
  return utf8Decoder<Out::Utf16, true>(s, se, t, te, sp, sc, cs8to16_subst, false, kModule16, kLoc8SubstOld);
}
QZVRETURN Utf8nToUtf16nSwNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                   const QZV_U4* sp, QZV_UINT* sc) {
  return utf8Decoder<Out::Utf16, true>(s, se, t, te, sp, sc, cs8to16_noccsubst, false, kModule16, kLoc8NoCCSubstOld);
}

// UCS-2 <-> UTF-8.
QZVRETURN U2nToUtf8n(const QZV_U2** s, const QZV_U2* se, QZV_UTF8** t, const QZV_UTF8* te) {
  // Can stop only for a full target, as every 16-bit value has a UTF-8 form here.
  return u2ToUtf8<false, false>(s, se, t, te);
}
QZVRETURN U2nToUtf8nNoCC(const QZV_U2** s, const QZV_U2* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return u2ToUtf8<true, false>(s, se, t, te);
}
QZVRETURN U2nSwToUtf8n(const QZV_U2** s, const QZV_U2* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return u2ToUtf8<false, true>(s, se, t, te);
}
QZVRETURN U2nSwToUtf8nNoCC(const QZV_U2** s, const QZV_U2* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return u2ToUtf8<true, true>(s, se, t, te);
}
QZVRETURN Utf8nToU2nGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te) {
  // Values above 0xFFFF turn into U+FFFD without a report, so the result code does not show the
  // loss.
  return utf8DecoderGDOld<Out::U2, false>(s, se, t, te, kModuleU2);
}
QZVRETURN Utf8nToU2nSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te, const QZV_U4* sp,
                          QZV_UINT* sc) {
  // F0 9F 98 80 gives one replacement instead of a pair. With a null sp it stops with 2048.
  return utf8Decoder<Out::U2, false>(s, se, t, te, sp, sc, cs8to16_subst, false, kModuleU2, kLoc8U2Subst);
}
QZVRETURN Utf8nToU2nNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te, const QZV_U4* sp,
                              QZV_UINT* sc) {
  return utf8Decoder<Out::U2, false>(s, se, t, te, sp, sc, cs8to16_noccsubst, false, kModuleU2, kLoc8U2NoCCSubst);
}
QZVRETURN Utf8nToU2nSwGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te) {
  return utf8DecoderGDOld<Out::U2, true>(s, se, t, te, kModuleU2);
}
QZVRETURN Utf8nToU2nSwSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te, const QZV_U4* sp,
                            QZV_UINT* sc) {
  return utf8Decoder<Out::U2, true>(s, se, t, te, sp, sc, cs8to16_subst, false, kModuleU2, kLoc8U2Subst);
}
QZVRETURN Utf8nToU2nSwNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te, const QZV_U4* sp,
                                QZV_UINT* sc) {
  return utf8Decoder<Out::U2, true>(s, se, t, te, sp, sc, cs8to16_noccsubst, false, kModuleU2, kLoc8U2NoCCSubst);
}

// UCS-4: the earlier lenient decoder and byte-swapped forms.
QZVRETURN Utf8nToU4nGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U4** t, const QZV_U4* te) {
  // Stores values up to 31 bits unchanged, also those past U+10FFFF.
  return utf8DecoderGDOld<Out::U4, false>(s, se, t, te, kModuleU4);
}
QZVRETURN Utf8nToU4nSwGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U4** t, const QZV_U4* te) {
  return utf8DecoderGDOld<Out::U4, true>(s, se, t, te, kModuleU4);
}
QZVRETURN Utf8nToU4nSwSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U4** t, const QZV_U4* te, const QZV_U4* sp,
                            QZV_UINT* sc) {
  // The range check of the 16-bit targets does not apply, so only bad start bytes, bad follow-up
  // bytes and overlong forms are replaced.
  return utf8Decoder<Out::U4, true>(s, se, t, te, sp, sc, cs8to16_subst, false, kModuleU4, kLoc8U4Subst);
}
QZVRETURN Utf8nToU4nSwNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U4** t, const QZV_U4* te, const QZV_U4* sp,
                                QZV_UINT* sc) {
  return utf8Decoder<Out::U4, true>(s, se, t, te, sp, sc, cs8to16_noccsubst, false, kModuleU4, kLoc8U4NoCCSubst);
}
QZVRETURN U4nSwToUtf8n(const QZV_U4** s, const QZV_U4* se, QZV_UTF8** t, const QZV_UTF8* te) {
  // The fourth template argument selects the swapped source; the checks then run on the swapped
  // value.
  return u4ToUtf8<QZV_U4, false, false, true>(s, se, t, te);
}
QZVRETURN U4nSwToUtf8nNoCC(const QZV_U4** s, const QZV_U4* se, QZV_UTF8** t, const QZV_UTF8* te) {
  return u4ToUtf8<QZV_U4, true, false, true>(s, se, t, te);
}
QZVRETURN U4nSwToUtf8nGD(const QZV_U4** s, const QZV_U4* se, QZV_UTF8** t, const QZV_UTF8* te) {
  // A value over 31 bits after the swap is written as U+FFFD, so a full target is the only stop.
  return u4ToUtf8<QZV_U4, false, true, true>(s, se, t, te);
}

// ------------------------------------------------------------------ UTF-16 strings

// Eight bytes at a time (charrt/QzvWordScan.h).
size_tU strlenU16(const QZV_UTF16* s) { return wordScanLength(s, SIZE_MAX); }

// strcpy_sU16 and strncpy_sU16: charrt/QzvStringsU16.cpp.

}  // namespace charrt
