// The earlier (Old), byte-swapped (Sw) and UCS-2 forms of the character
// runtime's converters: documented edge cases, location numbers through the
// error hook, and swapped forms against the plain ones on random text.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "charrt/QzvUtfConverters.h"

namespace utf_converter_variants_test {

using namespace charrt;

namespace {
using Bytes = std::vector<QZV_UTF8>;
template <class T>
using Units = std::vector<T>;

// Runs one converter over src and reports what it did. The converter gets the addresses of s and t
// and moves both, so the written length and the consumed count come from how far the pointers
// went. This holds after a failure too: the tests can check what was written before the stop.
template <class S, class T, class F>
QZVRETURN run(F f, const std::vector<S>& src, std::vector<T>& out, std::size_t room, std::size_t* consumed = nullptr) {
  // Filled to the full room first, so that the converter has real units to write to up to its end
  // pointer.
  out.assign(room, T(0));
  const S* s = src.data();
  T* t = out.data();
  QZVRETURN rc = f(&s, src.data() + src.size(), &t, out.data() + room);
  // Cut back to what was written: with room 16 and t moved by 7, seven units stay.
  out.resize(static_cast<std::size_t>(t - out.data()));
  if (consumed) *consumed = static_cast<std::size_t>(s - src.data());
  return rc;
}

// Lives at namespace scope, so the lambdas below can pass its address without a capture.
const QZV_U4 kFFFD = 0xFFFD;

// Keeps the last reported number until the next report, so it says nothing about a call that
// returned 0.
int g_lastLoc = 0;
// Returns the code it was given, and the tests under the hook still see 512, 32 and 2048 as the
// converters' results.
QZVRETURN recordingHook(int code, QZV_UC, int, const QZV_UC*, int lfd, int, const QZV_UC*, const QZV_UC*, const QZV_UC*,
                        int, const QZV_UC*, int) {
  g_lastLoc = lfd;
  return code;
}
// Installs the hook for one block and takes it out at the end. Scopes do not nest: the end of an
// inner one would leave the outer one without a hook.
struct HookScope {
  HookScope() {
    vobuSetHook_vobue__error(&recordingHook);
    g_lastLoc = 0;
  }
  ~HookScope() { vobuSetHook_vobue__error(nullptr); }
};

// The shift works on an int, so the cast has to drop the bits above 16: 0x20AC gives 0x20AC00 |
// 0x20, cut to 0xAC20. Applying it twice gives the input back, which the random test uses.
std::uint16_t sw16(std::uint16_t u) { return static_cast<std::uint16_t>((u << 8) | (u >> 8)); }
std::uint32_t sw32(std::uint32_t u) { return __builtin_bswap32(u); }
}  // namespace

TEST(UtfVariants, Utf8ToUtf16GDOld) {
  Units<QZV_UTF16> out;
  std::size_t used = 0;
  // A byte that cannot start a sequence is written as its own value when six more bytes follow.
  Bytes b{0x80, 'a', 'b', 'c', 'd', 'e', 'f'};
  EXPECT_EQ(run(Utf8nToUtf16nGDOld, b, out, 16), 0);
  EXPECT_EQ(out, (Units<QZV_UTF16>{0x80, 'a', 'b', 'c', 'd', 'e', 'f'}));
  // ... and stops with 512 among the last six bytes.
  EXPECT_EQ(run(Utf8nToUtf16nGDOld, Bytes{'x', 0xFF, 'a'}, out, 16, &used), 512);
  // The x was written before the stop, and the source pointer stays on the FF at index 1.
  EXPECT_EQ(out, (Units<QZV_UTF16>{'x'}));
  EXPECT_EQ(used, 1u);
  // Continuation bytes are not checked; a pair needs two units of room.
  EXPECT_EQ(run(Utf8nToUtf16nGDOld, Bytes{0xF0, 0x9F, 0x98, 0x80}, out, 1, &used), 32);
  // A pair that does not fit leaves both pointers where they were: no half pair is written and no
  // byte is consumed.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(run(Utf8nToUtf16nGDOld, Bytes{0xF0, 0x9F, 0x98, 0x80}, out, 2), 0);
  // The bytes are U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits 0x3D and lower ten
  // bits 0x200 give D83D and DE00.
  EXPECT_EQ(out, (Units<QZV_UTF16>{0xD83D, 0xDE00}));
  {
    HookScope h;
    // The location tells apart what the code does not: 3 is the cut sequence, 4 the overflow on a
    // single unit, 5 the overflow on a pair.
    EXPECT_EQ(run(Utf8nToUtf16nGDOld, Bytes{'a', 0xE2, 0x82}, out, 8), 512);
    EXPECT_EQ(g_lastLoc, 3);
    EXPECT_EQ(run(Utf8nToUtf16nGDOld, Bytes{'a', 'b'}, out, 1), 32);
    EXPECT_EQ(g_lastLoc, 4);
    EXPECT_EQ(run(Utf8nToUtf16nGDOld, Bytes{0xF0, 0x9F, 0x98, 0x80}, out, 1), 32);
    EXPECT_EQ(g_lastLoc, 5);
  }
}

TEST(UtfVariants, OldFormsKeepResultsWithTheirOwnLocations) {
  // The hook stays in for the whole test, so each location check has to follow its failing call
  // directly.
  HookScope h;
  Bytes out8;
  Units<QZV_UTF16> out16;
  // 16 -> 8 NoCC: control 16, overflow 33, middle 35, low 36.
  EXPECT_EQ(run(Utf16nToUtf8nNoCCOld, Units<QZV_UTF16>{0x09}, out8, 8), 2048);
  EXPECT_EQ(g_lastLoc, 16);
  EXPECT_EQ(run(Utf16nToUtf8nNoCCOld, Units<QZV_UTF16>{0xD800, 0x41}, out8, 8), 2048);
  EXPECT_EQ(g_lastLoc, 35);
  EXPECT_EQ(run(Utf16nToUtf8nNoCCOld, Units<QZV_UTF16>{0xDC00}, out8, 8), 2048);
  EXPECT_EQ(g_lastLoc, 36);
  EXPECT_EQ(run(Utf16nToUtf8nNoCCOld, Units<QZV_UTF16>{0x20AC}, out8, 2), 32);
  EXPECT_EQ(g_lastLoc, 33);
  // A high surrogate as the last unit may still get its partner, so this is 512 and not an invalid
  // pair. Below, with 0x41 after it, the same unit is written as the three bytes ED A0 80.
  EXPECT_EQ(run(Utf16nToUtf8nGDOld, Units<QZV_UTF16>{0x41, 0xD800}, out8, 8), 512);
  EXPECT_EQ(g_lastLoc, 1);
  EXPECT_EQ(out8, (Bytes{0x41}));
  EXPECT_EQ(run(Utf16nToUtf8nGDOld, Units<QZV_UTF16>{0xD800, 0x41}, out8, 8), 0);
  EXPECT_EQ(out8, (Bytes{0xED, 0xA0, 0x80, 0x41}));
  EXPECT_EQ(run(Utf16nToUtf8nSubstAllOld, Units<QZV_UTF16>{0xDC00, 0x41}, out8, 8), 0);
  EXPECT_EQ(out8, (Bytes{0xEF, 0xBF, 0xBD, 0x41}));
  EXPECT_EQ(run(Utf16nToUtf8nSubstAllOld, Units<QZV_UTF16>{0x20AC}, out8, 1), 32);
  EXPECT_EQ(g_lastLoc, 34);
  EXPECT_EQ(run(Utf16nToUtf8nOld, Units<QZV_UTF16>{0xD800, 0x41}, out8, 8), 2048);
  EXPECT_EQ(g_lastLoc, 14);
  // 8 -> 16 Subst: start byte 10 (11 when cut off), range 32 with the earlier text.
  auto substOld = [](const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te) {
    // The null replacement makes invalid input stop with 2048 instead of being replaced. The
    // lambda brings the six arguments down to the four that run passes.
    return Utf8nToUtf16nSubstOld(s, se, t, te, nullptr, nullptr);
  };
  std::size_t used = 0;
  EXPECT_EQ(run(substOld, Bytes{0x80, 'a', 'b', 'c', 'd', 'e', 'f'}, out16, 8), 2048);
  EXPECT_EQ(g_lastLoc, 10);
  EXPECT_EQ(run(substOld, Bytes{0x80}, out16, 8), 2048);
  EXPECT_EQ(g_lastLoc, 11);
  // F4 90 80 80 decodes to 0x110000, one past the last code point 0x10FFFF.
  EXPECT_EQ(run(substOld, Bytes{0xF4, 0x90, 0x80, 0x80}, out16, 8, &used), 2048);
  EXPECT_EQ(g_lastLoc, 32);
  EXPECT_EQ(used, 3u);  // at the last byte of the sequence
  // C0 80 is a two-byte spelling of the value 0, which fits in one byte.
  EXPECT_EQ(run(substOld, Bytes{0xC0, 0x80}, out16, 8), 2048);
  EXPECT_EQ(g_lastLoc, 17);
  auto noccOld = [](const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te) {
    return Utf8nToUtf16nNoCCSubstOld(s, se, t, te, nullptr, nullptr);
  };
  // C2 85 is U+0085, a control character outside ASCII, with a location of its own. The tab below
  // reports 22 with six bytes after it and 19 near the end of the input.
  EXPECT_EQ(run(noccOld, Bytes{0xC2, 0x85}, out16, 8), 2048);
  EXPECT_EQ(g_lastLoc, 28);
  EXPECT_EQ(run(noccOld, Bytes{0x09, 'a', 'b', 'c', 'd', 'e', 'f'}, out16, 8), 2048);
  EXPECT_EQ(g_lastLoc, 22);
  EXPECT_EQ(run(noccOld, Bytes{0x09}, out16, 8), 2048);
  EXPECT_EQ(g_lastLoc, 19);
  // SubstAll: replaces everything, a cut sequence's lead byte too (then 0 at
  // once), pair overflow 30.
  auto allOld = [](const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te) {
    return Utf8nToUtf16nSubstAllOld(s, se, t, te, nullptr, nullptr);
  };
  EXPECT_EQ(run(allOld, Bytes{'a', 0xE2, 0x82}, out16, 8, &used), 0);
  EXPECT_EQ(out16, (Units<QZV_UTF16>{'a', 0xFFFD}));
  // The call returns 0 with the byte 82 still unread, so a result of 0 does not mean that the
  // whole source was consumed.
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(run(allOld, Bytes{'a', 0xFF, 'b'}, out16, 8, &used), 0);
  EXPECT_EQ(out16, (Units<QZV_UTF16>{'a', 0xFFFD, 'b'}));
  EXPECT_EQ(run(allOld, Bytes{0xF0, 0x9F, 0x98, 0x80}, out16, 1), 32);
  EXPECT_EQ(g_lastLoc, 30);
}

TEST(UtfVariants, Ucs2) {
  Bytes out8;
  Units<QZV_U2> out2;
  std::size_t used = 0;
  // In UCS-2 surrogates are units like others: D83D and DE00 become three bytes each, not one
  // four-byte sequence.
  EXPECT_EQ(run(U2nToUtf8n, Units<QZV_U2>{0xD83D, 0xDE00}, out8, 8), 0);
  EXPECT_EQ(out8, (Bytes{0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
  EXPECT_EQ(run(U2nToUtf8nNoCC, Units<QZV_U2>{0xA0, 0x85}, out8, 8, &used), 2048);
  EXPECT_EQ(out8, (Bytes{0xC2, 0xA0}));
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(run(U2nSwToUtf8n, Units<QZV_U2>{sw16(0x20AC)}, out8, 8), 0);
  EXPECT_EQ(out8, (Bytes{0xE2, 0x82, 0xAC}));
  auto subst = [](const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te) {
    return Utf8nToU2nSubst(s, se, t, te, nullptr, nullptr);
  };
  {
    HookScope h;
    // U+1F600 does not fit in one 16-bit unit, and without a replacement that is an error.
    EXPECT_EQ(run(subst, Bytes{0xF0, 0x9F, 0x98, 0x80}, out2, 8, &used), 2048);
    EXPECT_EQ(used, 3u);  // at the byte 80
    EXPECT_EQ(g_lastLoc, 12);
  }
  auto substR = [](const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te) {
    // Only gives the converter a counter to write to; the value is not looked at.
    QZV_UINT n = 0;
    return Utf8nToU2nSubst(s, se, t, te, &kFFFD, &n);
  };
  // The four-byte sequence gives one replacement, not four. ED A0 80 is the surrogate D800 and
  // passes unchanged.
  EXPECT_EQ(run(substR, Bytes{'a', 0xF0, 0x9F, 0x98, 0x80, 0xED, 0xA0, 0x80}, out2, 8), 0);
  EXPECT_EQ(out2, (Units<QZV_U2>{'a', 0xFFFD, 0xD800}));
  EXPECT_EQ(run(Utf8nToU2nGD, Bytes{0xF0, 0x9F, 0x98, 0x80}, out2, 8), 0);
  EXPECT_EQ(out2, (Units<QZV_U2>{0xFFFD}));
  EXPECT_EQ(run(Utf8nToU2nSwGD, Bytes{0xE2, 0x82, 0xAC}, out2, 8), 0);
  EXPECT_EQ(out2, (Units<QZV_U2>{sw16(0x20AC)}));
  auto nocc = [](const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te) {
    return Utf8nToU2nNoCCSubst(s, se, t, te, &kFFFD, nullptr);
  };
  // Tab and U+0085 are replaced while U+0080 is kept, so not every value from 0x80 to 0x9F counts
  // as a control here.
  EXPECT_EQ(run(nocc, Bytes{0x09, 0xC2, 0x85, 0xC2, 0x80}, out2, 8), 0);
  EXPECT_EQ(out2, (Units<QZV_U2>{0xFFFD, 0xFFFD, 0x80}));
}

TEST(UtfVariants, Ucs4EarlierAndSwapped) {
  Units<QZV_U4> out4;
  Bytes out8;
  // This form does not check the range, so 0x110000 comes out as it is. The fifth byte 80 starts
  // nothing and, with six bytes after it, is written as its own value.
  EXPECT_EQ(run(Utf8nToU4nGD, Bytes{0xF4, 0x90, 0x80, 0x80, 0x80, 'a', 'b', 'c', 'd', 'e', 'f'}, out4, 16), 0);
  EXPECT_EQ(out4, (Units<QZV_U4>{0x110000, 0x80, 'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_EQ(run(U4nSwToUtf8nGD, Units<QZV_U4>{sw32(0x80000000u)}, out8, 8), 0);
  EXPECT_EQ(out8, (Bytes{0xEF, 0xBF, 0xBD}));
  // The largest value six bytes can carry: one bit in the lead byte and five times six bits, 31 in
  // all. The value above needs a 32nd bit and becomes U+FFFD.
  EXPECT_EQ(run(U4nSwToUtf8n, Units<QZV_U4>{sw32(0x7FFFFFFF)}, out8, 8), 0);
  EXPECT_EQ(out8, (Bytes{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}));
  EXPECT_EQ(run(U4nSwToUtf8nNoCC, Units<QZV_U4>{sw32(0x0A)}, out8, 8), 2048);
  auto sw = [](const QZV_UTF8** s, const QZV_UTF8* se, QZV_U4** t, const QZV_U4* te) {
    // The replacement is passed in plain byte order and comes out swapped like other units.
    return Utf8nToU4nSwSubst(s, se, t, te, &kFFFD, nullptr);
  };
  EXPECT_EQ(run(sw, Bytes{0xC0, 0x80, 'a'}, out4, 8), 0);
  EXPECT_EQ(out4, (Units<QZV_U4>{sw32(0xFFFD), sw32('a')}));
}

// Swapped forms give the plain forms' results on byte-swapped units, on random
// text with surrogates, invalid bytes and cut sequences.
TEST(UtfVariants, SwappedFormsMatchPlainForms) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 rng(12);
  for (int round = 0; round < 300; ++round) {
    Units<QZV_UTF16> u16(rng() % 12);
    for (auto& u : u16) {
      const int k = static_cast<int>(rng() % 4);
      // A quarter of the units are surrogates, a quarter ASCII and half are any value; uniform
      // units would seldom form pairs.
      u = static_cast<QZV_UTF16>(k == 0 ? 0xD800 + rng() % 0x800 : (k == 1 ? rng() % 0x80 : rng() % 0x10000));
    }
    Units<QZV_UTF16> u16sw(u16);
    for (auto& u : u16sw) u = sw16(u);
    // Up to 11 units need at most 33 bytes, so rooms of 0 to 39 give both overflows and complete
    // runs.
    const std::size_t room = rng() % 40;
    Bytes a, b;
    std::size_t ua = 0, ub = 0;
    EXPECT_EQ(run(Utf16nToUtf8nOld, u16, a, room, &ua), run(Utf16nSwToUtf8n, u16sw, b, room, &ub));
    EXPECT_EQ(a, b);
    EXPECT_EQ(ua, ub);
    EXPECT_EQ(run(Utf16nToUtf8nGDOld, u16, a, room, &ua), run(Utf16nSwToUtf8nGD, u16sw, b, room, &ub));
    EXPECT_EQ(a, b);
    EXPECT_EQ(run(Utf16nToUtf8nNoCCOld, u16, a, room, &ua), run(Utf16nSwToUtf8nNoCC, u16sw, b, room, &ub));
    EXPECT_EQ(a, b);

    Bytes u8(rng() % 16);
    // A third of the bytes are forced to 0x80 or above; with the high ones among the rest, about
    // two thirds are.
    for (auto& c : u8) c = static_cast<QZV_UTF8>(rng() % 3 == 0 ? 0x80 + rng() % 0x80 : rng() % 0x100);
    const std::size_t room16 = rng() % 20;
    Units<QZV_UTF16> p, q;
    EXPECT_EQ(run(Utf8nToUtf16nGDOld, u8, p, room16, &ua), run(Utf8nToUtf16nSwGD, u8, q, room16, &ub));
    // Swapped back before the comparison, since p holds plain units.
    for (auto& x : q) x = sw16(x);
    EXPECT_EQ(p, q);
    EXPECT_EQ(ua, ub);
    auto plain = [](const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te) {
      return Utf8nToUtf16nSubstOld(s, se, t, te, &kFFFD, nullptr);
    };
    auto swapped = [](const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te) {
      return Utf8nToUtf16nSwSubst(s, se, t, te, &kFFFD, nullptr);
    };
    EXPECT_EQ(run(plain, u8, p, room16, &ua), run(swapped, u8, q, room16, &ub));
    for (auto& x : q) x = sw16(x);
    EXPECT_EQ(p, q);
    EXPECT_EQ(ua, ub);
    // The earlier Subst form gives the same units as the current one.
    Units<QZV_UTF16> r;
    auto current = [](const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te) {
      return Utf8nToUtf16nSubst(s, se, t, te, &kFFFD, nullptr);
    };
    // Only codes and units are compared here; the consumed counts are fetched but not checked.
    EXPECT_EQ(run(current, u8, r, room16, &ub), run(plain, u8, p, room16, &ua));
    EXPECT_EQ(r, p);
  }
}

}  // namespace utf_converter_variants_test
