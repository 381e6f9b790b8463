// UTF converters against Python's codecs (fixtures in data/UtfFixtures.tsv,
// made by data/UtfMakeFixtures.py) and the documented edge cases.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryTestEnv.h"
#include "charrt/QzvUtfConverters.h"
#include "core_common/CoreCodeCvt.h"
#include "core_common/CoreUtfConverter.h"

namespace utf_converter_test {

using namespace CORE;

namespace {

// Runs the converters inside a started and bound environment, undone in reverse order after each
// test. The tests go from the string converters, fed by a fixture table and by hand-made edge
// cases, down to the pointer-based primitives, the bounded copies and the locale facets. Inputs
// and results are compared as lists of plain numbers, so one set of helpers serves all three
// encodings.
class UtfConverterTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.start();
    env.bind(&env.sessionA);
  }
  void TearDown() override {
    env.unbind();
    env.stop();
  }
  EngineTestEnv env;
};

// Splits at white space, so "61 1F600" gives 0x61 and 0x1F600. An empty field gives an empty list,
// and a token that doesn't start as a hex number makes stoul throw.
std::vector<unsigned long> parseHex(const std::string& s) {
  std::vector<unsigned long> v;
  std::istringstream is(s);
  std::string tok;
  while (is >> tok) v.push_back(std::stoul(tok, nullptr, 16));
  return v;
}

// Goes through the unsigned type of the same width first: a signed char holding C3 would otherwise
// be sign-extended and never equal 0xC3.
template <class T>
std::vector<unsigned long> units(const T& s) {
  std::vector<unsigned long> v;
  for (auto c : s) v.push_back(static_cast<unsigned long>(static_cast<std::make_unsigned_t<decltype(c)>>(c)));
  return v;
}

// Each value is cut to the width of T without a check. The callers pass c_str() on, so a zero
// inside the list would end the input early.
template <class T>
std::basic_string<T> make(const std::vector<unsigned long>& v) {
  std::basic_string<T> s;
  for (unsigned long x : v) s.push_back(static_cast<T>(x));
  return s;
}

}  // namespace

TEST_F(UtfConverterTest, MatchesPythonCodecs) {
  std::ifstream in(ZFN_ENGINE_TEST_DATA "/UtfFixtures.tsv");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Three columns parted by tabs: kind, input and expected units. If the last one is missing,
    // expected stays empty and the row asks for an empty result.
    std::istringstream ls(line);
    std::string kind, input, expected;
    std::getline(ls, kind, '\t');
    std::getline(ls, input, '\t');
    std::getline(ls, expected, '\t');
    const auto inV = parseHex(input), exV = parseHex(expected);
    SCOPED_TRACE(line);
    // Each kind runs the plain converter and its NoMemMgr twin against the same expected units, so
    // the two can't drift apart.
    if (kind == "u32_u8") {
      const auto s = make<CoreUTF32>(inV);
      EXPECT_EQ(units(CoreUTF32ToUTF8(s.c_str())), exV);
      EXPECT_EQ(units(CoreUTF32ToUTF8NoMemMgr(s.c_str())), exV);
    } else if (kind == "u32_u16") {
      const auto s = make<CoreUTF32>(inV);
      EXPECT_EQ(units(CoreUTF32ToUTF16(s.c_str())), exV);
      EXPECT_EQ(units(CoreUTF32ToUTF16NoMemMgr(s.c_str())), exV);
    } else if (kind == "u16_u8") {
      const auto s = make<CoreUTF16>(inV);
      EXPECT_EQ(units(CoreUTF16ToUTF8(s.c_str())), exV);
      EXPECT_EQ(units(CoreUTF16ToUTF8NoMemMgr(s.c_str())), exV);
    } else if (kind == "u16_u32") {
      const auto s = make<CoreUTF16>(inV);
      EXPECT_EQ(units(CoreUTF16ToUTF32(s.c_str())), exV);
      EXPECT_EQ(units(CoreUTF16ToUTF32NoMemMgr(s.c_str())), exV);
    } else if (kind == "u8_u32") {
      const auto s = make<CoreUTF8>(inV);
      EXPECT_EQ(units(CoreUTF8ToUTF32(s.c_str())), exV);
      EXPECT_EQ(units(CoreUTF8ToUTF32NoMemMgr(s.c_str())), exV);
    } else if (kind == "u8_u16") {
      const auto s = make<CoreUTF8>(inV);
      EXPECT_EQ(units(CoreUTF8ToUTF16(s.c_str())), exV);
      EXPECT_EQ(units(CoreUTF8ToUTF16NoMemMgr(s.c_str())), exV);
    } else {
      ADD_FAILURE() << "unknown kind " << kind;
    }
    ++cases;
  }
  // Catches a fixture file that was cut short, which would otherwise pass with fewer rows. Adding
  // or removing rows means changing this number.
  EXPECT_EQ(cases, 360);
}

TEST_F(UtfConverterTest, EdgeCases) {
  using V = std::vector<unsigned long>;
  auto u8 = [](V v) { return make<CoreUTF8>(v); };
  // Empty sources and lengths.
  EXPECT_TRUE(CoreUTF32ToUTF8(L"").empty());
  // The cast gives the null pointer a type, so that the UTF-8 source is the one tested.
  EXPECT_TRUE(CoreUTF8ToUTF32(static_cast<const CoreUTF8*>(nullptr)).empty());
  EXPECT_EQ(CoreUTF32Len(L""), 0u);
  EXPECT_EQ(CoreUTF8Len(reinterpret_cast<const CoreUTF8*>("")), 0);
  // abc followed by a cut-off lead byte: empty string; in place: EUNIQ at C3.
  auto cut = u8({0x61, 0x62, 0x63, 0xC3});
  EXPECT_TRUE(CoreUTF8ToUTF16(cut.c_str()).empty());
  EXPECT_TRUE(CoreUTF8ToUTF32NoMemMgr(cut.c_str()).empty());
  {
    CoreUTF8* s = cut.data();
    CoreUTF16 out[8];
    CoreUTF16* t = out;
    // This form moves both pointers as it goes. On the error they tell how far it got: three units
    // stored, and the source left at the lead byte, where a caller can resume once more bytes
    // arrive.
    EXPECT_EQ(CoreUTF8ToUTF16(&s, cut.data() + 4, &t, out + 8), UTF_CONVERSION_EUNIQ);
    EXPECT_EQ(t - out, 3);
    EXPECT_EQ(s, cut.data() + 3);
  }
  // A target that fills up inside a run of one-byte characters, one that
  // fills up at a two-byte character after such a run (ETOOLONG, both
  // pointers behind the last character stored) and one that holds it all.
  {
    auto x = u8({0x61, 0x62, 0x63, 0x64, 0x65, 0xC3, 0xA4, 0x66});
    const V all{0x61, 0x62, 0x63, 0x64, 0x65, 0xE4, 0x66};
    struct Case {
      int room, rc;
      long stored, read;
    };
    // With room for 5, the letters a to e fit and the source stops at C3, not between C3 and A4.
    // With room for 8, the 8 bytes give only 7 characters, as C3 A4 becomes the single E4.
    for (const Case& k :
         {Case{3, UTF_CONVERSION_ETOOLONG, 3, 3}, Case{5, UTF_CONVERSION_ETOOLONG, 5, 5}, Case{8, 0, 7, 8}}) {
      CoreUTF8* s = x.data();
      CoreUTF32 out[8];
      CoreUTF32* t = out;
      EXPECT_EQ(CoreUTF8ToUTF32(&s, x.data() + 8, &t, out + k.room), k.rc) << k.room;
      EXPECT_EQ(V(out, t), V(all.begin(), all.begin() + k.stored)) << k.room;
      EXPECT_EQ(s - x.data(), k.read) << k.room;
    }
  }
  // E2 28 at the very end: EUNIQ at E2; E2 28 A1 inside text: FFFD ( FFFD.
  {
    auto x = u8({0xE2, 0x28});
    CoreUTF8* s = x.data();
    CoreUTF32 out[4];
    CoreUTF32* t = out;
    // Two bytes are too few for the three that E2 announces, so this counts as cut off even though
    // 28 can't continue a sequence.
    EXPECT_EQ(CoreUTF8ToUTF32(&s, x.data() + 2, &t, out + 4), UTF_CONVERSION_EUNIQ);
    EXPECT_EQ(s, x.data());
  }
  // Only the broken lead byte is replaced. 28 is read again as a character of its own, and the
  // stray A1 gets its own replacement.
  EXPECT_EQ(units(CoreUTF8ToUTF32(u8({0xE2, 0x28, 0xA1, 0x61}).c_str())), (V{0xFFFD, 0x28, 0xFFFD, 0x61}));
  // The overlong form of zero yields one replacement for both bytes, not a zero unit that would
  // end the string.
  EXPECT_EQ(units(CoreUTF8ToUTF16(u8({0xC0, 0x80}).c_str())), (V{0xFFFD}));
  EXPECT_EQ(units(CoreUTF8ToUTF16(u8({0xED, 0xA0, 0x80}).c_str())), (V{0xD800}));
  EXPECT_EQ(units(CoreUTF8ToUTF32(u8({0xED, 0xA0, 0x80}).c_str())), (V{0xD800}));
  // The bits give 4 * 0x40000 + 0x10 * 0x1000 = 0x110000. A surrogate pair reaches only 0x10FFFF,
  // hence the replacement in UTF-16, while UTF-32 can hold the value.
  EXPECT_EQ(units(CoreUTF8ToUTF16(u8({0xF4, 0x90, 0x80, 0x80}).c_str())), (V{0xFFFD}));
  EXPECT_EQ(units(CoreUTF8ToUTF32(u8({0xF4, 0x90, 0x80, 0x80}).c_str())), (V{0x110000}));
  // Values past U+10FFFF take the 31-bit scheme and surrogates their
  // three-byte form; the decoders give them back.
  const CoreUTF32 big[] = {0x110000, 0};
  EXPECT_EQ(units(CoreUTF32ToUTF8(big)), (V{0xF4, 0x90, 0x80, 0x80}));
  EXPECT_EQ(units(CoreUTF8ToUTF32(CoreUTF32ToUTF8(big).c_str())), (V{0x110000}));
  const CoreUTF32 lone32[] = {0xDC00, 0x41, 0};
  EXPECT_EQ(units(CoreUTF32ToUTF8(lone32)), (V{0xED, 0xB0, 0x80, 0x41}));
  EXPECT_EQ(units(CoreUTF8ToUTF32(CoreUTF32ToUTF8(lone32).c_str())), (V{0xDC00, 0x41}));
  EXPECT_EQ(units(CoreUTF32ToUTF16(big)), (V{0xFFFD}));
  const CoreUTF16 d800a[] = {0xD800, 0x41, 0};
  // A high surrogate followed by something other than a low one is encoded by itself. As the last
  // unit, as in highLast below, it counts as an incomplete pair and the whole result is empty.
  EXPECT_EQ(units(CoreUTF16ToUTF8(d800a)), (V{0xED, 0xA0, 0x80, 0x41}));
  EXPECT_EQ(units(CoreUTF8ToUTF16(CoreUTF16ToUTF8(d800a).c_str())), (V{0xD800, 0x41}));
  const CoreUTF16 lowAlone[] = {0xDC00, 0};
  EXPECT_EQ(units(CoreUTF16ToUTF8(lowAlone)), (V{0xED, 0xB0, 0x80}));
  const CoreUTF16 pair[] = {0xD83D, 0xDE00, 0};
  // 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, one four-byte sequence and not two three-byte ones.
  EXPECT_EQ(units(CoreUTF16ToUTF8(pair)), (V{0xF0, 0x9F, 0x98, 0x80}));
  const CoreUTF16 highLast[] = {0x61, 0xD800, 0};
  EXPECT_TRUE(CoreUTF16ToUTF8(highLast).empty());
  EXPECT_TRUE(CoreUTF16ToUTF32(highLast).empty());
  const CoreUTF32 topBit[] = {static_cast<CoreUTF32>(0x80000000u), 0};
  // Bit 31 lies outside the 31-bit scheme, so U+FFFD is written in its place.
  EXPECT_EQ(units(CoreUTF32ToUTF8(topBit)), (V{0xEF, 0xBF, 0xBD}));
  EXPECT_EQ(units(CoreUTF32ToUTF16(topBit)), (V{0xFFFD}));
  // Five- and six-byte forms: within 4n bytes they are written, beyond it
  // (one six-byte value alone) there is no partial result.
  const CoreUTF32 five[] = {0x200000, 0x41, 0};
  // Two characters allow 8 bytes and 5 + 1 are needed.
  EXPECT_EQ(units(CoreUTF32ToUTF8(five)), (V{0xF8, 0x88, 0x80, 0x80, 0x80, 0x41}));
  EXPECT_EQ(units(CoreUTF8ToUTF32(CoreUTF32ToUTF8(five).c_str())), (V{0x200000, 0x41}));
  const CoreUTF32 sixAndMore[] = {0x7FFFFFFF, 0x41, 0x42, 0};
  // Three characters allow 12 bytes, so the six-byte form fits here with 6 + 1 + 1 = 8. Alone,
  // further down, it has only 4.
  EXPECT_EQ(units(CoreUTF32ToUTF8(sixAndMore)), (V{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0x41, 0x42}));
  EXPECT_EQ(units(CoreUTF8ToUTF32(CoreUTF32ToUTF8(sixAndMore).c_str())), (V{0x7FFFFFFF, 0x41, 0x42}));
  const CoreUTF32 six[] = {0x7FFFFFFF, 0};
  EXPECT_TRUE(CoreUTF32ToUTF8(six).empty());
  // The byte-order mark is kept.
  EXPECT_EQ(units(CoreUTF32ToUTF8(L"\xFEFF"
                                  L"a")),
            (V{0xEF, 0xBB, 0xBF, 0x61}));
}

TEST_F(UtfConverterTest, RuntimePrimitives) {
  using namespace charrt;
  // Hook: receives the report and its result comes back.
  static int seenCode = 0, seenLfd = 0;
  // The lambda has to be free of captures to serve as a plain function pointer, which is why it
  // reports through static variables. Its 7 is an arbitrary mark that must turn up as the
  // converter's own result.
  vobuSetHook_vobue__error([](int code, QZV_UC src, int mask, const QZV_UC*, int lfd, int, const QZV_UC*,
                              const QZV_UC* key, const QZV_UC*, int l1, const QZV_UC*, int l2) -> QZVRETURN {
    seenCode = code;
    seenLfd = lfd;
    EXPECT_EQ(src, u'O');
    EXPECT_EQ(mask, -1);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(l1 + l2, 0);
    return 7;
  });
  const QZV_UTF16 in[] = {0xD800, 0x41};
  const QZV_UTF16* s = in;
  QZV_UTF8 out[16];
  QZV_UTF8* t = out;
  EXPECT_EQ(Utf16nToUtf8n(&s, in + 2, &t, out + 16), 7);
  EXPECT_EQ(seenCode, 2048);
  EXPECT_EQ(seenLfd, 14);
  // The source pointer stays on the unpaired D800.
  EXPECT_EQ(s, in);
  // The hook outlives the call that set it, so it is taken out before the checks below, which
  // expect the converters' own codes.
  vobuSetHook_vobue__error(nullptr);
  s = in;
  t = out;
  EXPECT_EQ(Utf16nToUtf8nSubst(&s, in + 2, &t, out + 16, 0x3F), 0);
  // One substitute for D800 and one byte for 41.
  EXPECT_EQ(t - out, 2);
  EXPECT_EQ(out[0], 0x3F);
  // Counted substitutions.
  const QZV_UTF8 bad[] = {0xE2, 0x28, 0xA1};
  const QZV_UTF8* bs = bad;
  QZV_UTF16 o16[8];
  QZV_UTF16* t16 = o16;
  QZV_UINT count = 0;
  const QZV_U4 repl = 0xFFFD;
  EXPECT_EQ(Utf8nToUtf16nSubst(&bs, bad + 3, &t16, o16 + 8, &repl, &count), 0);
  // E2 and A1 are counted; the 28 between them is an ordinary character.
  EXPECT_EQ(count, 2u);
  // Without a substitution value the range error stops at the last byte.
  const QZV_UTF8 range[] = {0xF4, 0x90, 0x80, 0x80};
  bs = range;
  t16 = o16;
  EXPECT_EQ(Utf8nToUtf16nSubst(&bs, range + 4, &t16, o16 + 8, nullptr, nullptr), 2048);
  // The pointer rests on the fourth byte, not on F4, so it can't be taken for the start of the bad
  // sequence.
  EXPECT_EQ(bs, range + 3);
  // SubstAll replaces a cut sequence's lead byte and returns 0 at once, the
  // rest of the source unconverted.
  const QZV_UTF8 cutAll[] = {0x61, 0xE2, 0x82};
  bs = cutAll;
  t16 = o16;
  // A result of 0 doesn't prove that all input was used: 82 is still unread here. Callers have to
  // compare the source pointer with the end.
  EXPECT_EQ(Utf8nToUtf16nSubstAll(&bs, cutAll + 3, &t16, o16 + 8, nullptr, nullptr), 0);
  EXPECT_EQ(t16 - o16, 2);
  EXPECT_EQ(o16[1], 0xFFFD);
  EXPECT_EQ(bs, cutAll + 2);
  // A pair with one unit of room left writes neither half.
  const QZV_UTF8 emoji[] = {0xF0, 0x9F, 0x98, 0x80};
  bs = emoji;
  t16 = o16;
  // The character needs two units and o16 + 1 leaves one, so the call returns 32 with the target
  // pointer unmoved.
  EXPECT_EQ(Utf8nToUtf16nSubst(&bs, emoji + 4, &t16, o16 + 1, &repl, nullptr), 32);
  EXPECT_EQ(t16, o16);
  // UTF-16 copy with '#' for broken surrogates.
  const QZV_UTF16 broken[] = {0x41, 0xDC00, 0x42};
  const QZV_UTF16* bs16 = broken;
  t16 = o16;
  // The code reports the broken surrogate, yet output was written: a nonzero result doesn't mean
  // an untouched target.
  EXPECT_EQ(Utf16nToUtf16n(&bs16, broken + 3, &t16, o16 + 8), 2048);
  EXPECT_EQ(o16[1], u'#');
  // Bounded copies.
  QZV_UTF16 buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // With size 0 not even a terminator may be stored, so the 9 survives.
  EXPECT_EQ(strcpy_sU16(buf, 0, u"abcd"), 34);
  EXPECT_EQ(buf[0], 9);
  // Four characters and the terminator fill the 5 units exactly.
  EXPECT_EQ(strcpy_sU16(buf, 5, u"abcd"), 0);
  // One unit short: the target becomes an empty string by its first unit alone, and the d at index
  // 3 shows that the rest isn't wiped.
  EXPECT_EQ(strcpy_sU16(buf, 4, u"abcd"), 34);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[3], u'd');
  QZV_UTF16 big[20];
  // Unlike strcpy_sU16, this one shortens and still returns 0: a size of 4 keeps three characters
  // and the terminator, though 8 were asked for.
  EXPECT_EQ(strncpy_sU16(big, 4, u"0123456789", 8), 0);
  EXPECT_EQ(std::u16string(big), u"012");
  // Here the count is the limit, and the terminator is added after the five characters.
  EXPECT_EQ(strncpy_sU16(big, 20, u"0123456789", 5), 0);
  EXPECT_EQ(std::u16string(big), u"01234");
  EXPECT_EQ(strlenU16(u"hello"), 5u);
}

TEST_F(UtfConverterTest, BoundedSixteenBitCopies) {
  // Room for three characters and the terminator.
  CoreUTF16 field[4];
  EXPECT_EQ(QzvstrcpyU(field, 4, u"abc"), field);
  EXPECT_EQ(std::u16string(field), u"abc");
  // On overflow the exception is a wide string pointer, so a handler for std::exception won't
  // catch it. The field is emptied before the throw and a message is left.
  EXPECT_THROW(QzvstrcpyU(field, 4, u"abcd"), const wchar_t*);
  EXPECT_EQ(field[0], 0);
  EXPECT_TRUE(env.hasMessage(L"QzvstrcpyU: Buffer overflow when copying '"));
  EXPECT_THROW(QzvstrcpyU(field, 0, u"abc"), const wchar_t*);  // no room at all
  // The cutting variant takes the same overflow as normal and keeps the first three characters; a
  // missing destination still throws.
  EXPECT_EQ(std::u16string(QzvstrcpyUCut(field, 4, CoreUTF16String(u"abcdef"))), u"abc");
  EXPECT_EQ(std::u16string(QzvstrcpyUCut(field, 4, CoreUTF16String(u"ab"))), u"ab");
  EXPECT_THROW(QzvstrcpyUCut(nullptr, 4, CoreUTF16String(u"ab")), const wchar_t*);
  EXPECT_TRUE(env.hasMessage(L"QzvstrcpyUCat: no destination not avaialable"));
}

TEST_F(UtfConverterTest, CodeCvtFacets) {
  // The locale takes the facet over, so it must not be deleted here. It fills the standard wchar_t
  // to char slot, which is how use_facet finds it.
  CoreUTF8CodeCvt* utf8 = new CoreUTF8CodeCvt;
  std::locale loc(std::locale::classic(), utf8);
  std::mbstate_t st{};
  const wchar_t e[] = L"\u00E9";
  const wchar_t* fn = nullptr;
  char out[8];
  char* tn = nullptr;
  const auto& f = std::use_facet<std::codecvt<wchar_t, char, std::mbstate_t>>(loc);
  EXPECT_EQ(f.out(st, e, e + 1, fn, out, out + 8, tn), std::codecvt_base::ok);
  EXPECT_EQ(tn - out, 2);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xC3);
  // Two bytes are needed and one is free. Neither pointer moves, so no half character is left
  // behind and the call can be repeated with more room.
  EXPECT_EQ(f.out(st, e, e + 1, fn, out, out + 1, tn), std::codecvt_base::partial);
  EXPECT_EQ(fn, e);
  EXPECT_EQ(tn, out);
  const char in[] = "A\xC3";
  const char* fin = nullptr;
  wchar_t w[4];
  wchar_t* wn = nullptr;
  // The lone C3 may be continued by later input, so it is partial and not an error; the source
  // pointer stops right before it.
  EXPECT_EQ(f.in(st, in, in + 2, fin, w, w + 4, wn), std::codecvt_base::partial);
  EXPECT_EQ(fin, in + 1);
  EXPECT_EQ(w[0], L'A');
  // Counts source bytes, here those used for at most one character.
  EXPECT_EQ(f.length(st, in, in + 2, 1), 1);
  std::locale aloc(std::locale::classic(), new CoreASCIICodeCvt);
  const auto& a = std::use_facet<std::codecvt<wchar_t, char, std::mbstate_t>>(aloc);
  const wchar_t aeb[] = L"a\u00E9b";
  // The result is ok although b is still unread, since the target of two bytes is full. Only the
  // source pointer shows that input remains.
  EXPECT_EQ(a.out(st, aeb, aeb + 3, fn, out, out + 2, tn), std::codecvt_base::ok);
  EXPECT_EQ(std::string(out, tn), "a?");
  EXPECT_EQ(fn, aeb + 2);
  // The limit of 20 isn't reached, as counting stops in front of the non-ASCII byte.
  EXPECT_EQ(a.length(st, in, in + 2, 20), 1);
}

}  // namespace utf_converter_test
