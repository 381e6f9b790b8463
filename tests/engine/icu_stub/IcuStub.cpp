// A stand-in for the ICU common library, to test how the character runtime's
// loader meets a broken one: ICU_STUB_NO_STRTOUPPER leaves out u_strToUpper,
// otherwise every utility and character function is there but the upper case
// of U+0101 is U+0101 (data that does not behave).
#include <cstdint>

// Exports C functions whose names end in the major version from ICU_STUB_MAJOR, which the build
// must define. They keep no state: each answers a constant, writes one zero byte or hands its
// argument back. Default visibility keeps the symbols open to a lookup by name even when the
// library is built with hidden visibility.
#define STUB_NAME2(name, major) name##_##major
// This extra step lets ICU_STUB_MAJOR expand before ## pastes it: with 70, STUB(u_toupper) becomes
// u_toupper_70, where pasting directly would give u_toupper_ICU_STUB_MAJOR.
#define STUB_NAME1(name, major) STUB_NAME2(name, major)
#define STUB(name) STUB_NAME1(name, ICU_STUB_MAJOR)

extern "C" {
__attribute__((visibility("default"))) void STUB(u_versionToString)(const unsigned char*, char* out) { out[0] = 0; }
__attribute__((visibility("default"))) const char* STUB(u_errorName)(int) { return ""; }
// Sets the first byte only; the others keep what the caller's array held.
__attribute__((visibility("default"))) void STUB(u_getVersion)(unsigned char* v) { v[0] = 0; }
__attribute__((visibility("default"))) void STUB(u_getUnicodeVersion)(unsigned char* v) { v[0] = 0; }
__attribute__((visibility("default"))) int STUB(u_charType)(int) { return 0; }
__attribute__((visibility("default"))) int STUB(u_getIntPropertyValue)(int, int) { return 0; }
__attribute__((visibility("default"))) int STUB(u_charDirection)(int) { return 0; }
__attribute__((visibility("default"))) int STUB(u_getPropertyEnum)(const char*) { return 0; }
__attribute__((visibility("default"))) const char* STUB(u_getPropertyValueName)(int, int, int) { return ""; }
// Null at the first call ends an enumeration at once, in line with the count of 0 below.
__attribute__((visibility("default"))) const char* STUB(uenum_unext)(void*, int*, int*) { return nullptr; }
__attribute__((visibility("default"))) int STUB(uenum_count)(void*, int*) { return 0; }
#ifndef ICU_STUB_NO_STRTOUPPER
// Reports length 0 and leaves both the target buffer and the status untouched.
__attribute__((visibility("default"))) int STUB(u_strToUpper)(void*, int, const void*, int, const char*, int*) {
  return 0;
}
#endif
__attribute__((visibility("default"))) std::int8_t STUB(u_isalnum)(std::int32_t) { return 0; }
__attribute__((visibility("default"))) std::int8_t STUB(u_isalpha)(std::int32_t) { return 0; }
__attribute__((visibility("default"))) std::int8_t STUB(u_iscntrl)(std::int32_t) { return 0; }
__attribute__((visibility("default"))) std::int8_t STUB(u_islower)(std::int32_t) { return 0; }
__attribute__((visibility("default"))) std::int8_t STUB(u_isprint)(std::int32_t) { return 0; }
__attribute__((visibility("default"))) std::int8_t STUB(u_isspace)(std::int32_t) { return 0; }
__attribute__((visibility("default"))) std::int8_t STUB(u_isupper)(std::int32_t) { return 0; }
// The identity for all code points: U+0101 stays as it is instead of becoming U+0100.
__attribute__((visibility("default"))) std::int32_t STUB(u_toupper)(std::int32_t c) { return c; }
__attribute__((visibility("default"))) std::int32_t STUB(u_tolower)(std::int32_t c) { return c; }
}
