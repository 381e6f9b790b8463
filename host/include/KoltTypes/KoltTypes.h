// Value types of table cells: type codes, the type definition and the
// attribute values that typed reads and writes exchange.
//
// Host choices: code 73 is stored as int32 (76 is a numeric code of the
// platform that this host never makes); 70, 77, 100 and 66 (decimal,
// scale kept in the definition) as double; 240 as a raw int64 scaled by
// 10^scale; 241 and 242 as 16 raw bytes (a 128-bit integer scaled by
// 10^scale); 64 (long date) as int64 seconds; 83, 67, 86, 88, 89 as UTF-8
// text; 71 (GEOMETRY_CODE) as a point.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "zfnhost/Export.h"

namespace KoltTypes {

// Value-type codes read by the plug-ins.
enum ValueTypeCode : int {
  TYPE_LONGDATE = 64,
  TYPE_DECIMAL = 66,
  TYPE_TEXT_67 = 67,
  TYPE_FLOAT = 70,
  TYPE_GEOMETRY = 71,
  TYPE_INT = 73,
  TYPE_NUMERIC_76 = 76,
  TYPE_DOUBLE_77 = 77,
  TYPE_STRING = 83,
  TYPE_TEXT_86 = 86,
  TYPE_TEXT_88 = 88,
  TYPE_TEXT_89 = 89,
  TYPE_DOUBLE = 100,
  TYPE_FIXED8 = 240,
  TYPE_FIXED12 = 241,
  TYPE_FIXED16 = 242,
};

// The code of geometry columns (catalogue letter "G").
constexpr int GEOMETRY_CODE = TYPE_GEOMETRY;

inline bool isIntegerCode(int c) noexcept { return c == TYPE_INT; }
inline bool isDoubleCode(int c) noexcept { return c == TYPE_FLOAT || c == TYPE_DOUBLE_77 || c == TYPE_DOUBLE; }
inline bool isTextCode(int c) noexcept {
  return c == TYPE_STRING || c == TYPE_TEXT_67 || c == TYPE_TEXT_86 || c == TYPE_TEXT_88 || c == TYPE_TEXT_89;
}
inline bool isFixedCode(int c) noexcept { return c == TYPE_FIXED8 || c == TYPE_FIXED12 || c == TYPE_FIXED16; }
inline bool isDecimalCode(int c) noexcept { return c == TYPE_DECIMAL || isFixedCode(c); }
inline bool isKnownCode(int c) noexcept {
  return isIntegerCode(c) || isDoubleCode(c) || isTextCode(c) || isDecimalCode(c) || c == TYPE_LONGDATE ||
         c == TYPE_GEOMETRY;
}

// A column's value type: code (first field), scale (decimals), length (texts).
struct TypeDefinition {
  int code = TYPE_INT;
  int scale = 0;
  int length = 0;

  TypeDefinition() noexcept = default;
  TypeDefinition(int c, int s = 0, int len = 0) noexcept : code(c), scale(s), length(len) {}  // NOLINT

  int getValueType() const noexcept { return code; }
  int getScale() const noexcept { return scale; }
  int getLength() const noexcept { return length; }
  // Every kind but texts and geometries has a fixed cell size.
  bool isFixedSizeType() const noexcept { return !isTextCode(code) && code != TYPE_GEOMETRY; }
  bool operator==(const TypeDefinition& o) const noexcept {
    return code == o.code && scale == o.scale && length == o.length;
  }
};

// Type of a catalogue parameter column: value type 1073/1100/1083 (with SQL
// type 2003, 2007, 2009, 2011 or 2026) gives 73, 100 or 83; anything else 0.
ZFNHOST_API TypeDefinition typeForCatalogueKind(int valueType, int sqlType) noexcept;
// Type of a column-type pattern letter: "I" 73, "D" 100, "S" 83, "L" 64,
// "G" geometry, "F8_19_0" 240 with scale 0; code 0 for anything else.
ZFNHOST_API TypeDefinition typeForPatternLetter(std::string_view letter) noexcept;

// Cell values of the integer and double kinds.
struct IntAttributeValue {
  std::int32_t value = 0;
  IntAttributeValue() noexcept = default;
  IntAttributeValue(std::int32_t v) noexcept : value(v) {}  // NOLINT
  operator std::int32_t() const noexcept { return value; }
  std::int32_t get() const noexcept { return value; }
};

struct DoubleAttributeValue {
  double value = 0.0;
  DoubleAttributeValue() noexcept = default;
  DoubleAttributeValue(double v) noexcept : value(v) {}  // NOLINT
  operator double() const noexcept { return value; }
  double get() const noexcept { return value; }
};

// Raw bytes of 8- and 16-byte fixed-point cells (little-endian integers
// scaled by 10^scale).
struct FixedAttributeValue8 {
  unsigned char bytes[8] = {};
  std::int64_t asInt64() const noexcept {
    std::int64_t v;
    std::memcpy(&v, bytes, 8);
    return v;
  }
  static FixedAttributeValue8 fromInt64(std::int64_t v) noexcept {
    FixedAttributeValue8 r;
    std::memcpy(r.bytes, &v, 8);
    return r;
  }
};

struct FixedAttributeValue16 {
  unsigned char bytes[16] = {};
  __int128 asInt128() const noexcept {
    __int128 v;
    std::memcpy(&v, bytes, 16);
    return v;
  }
  static FixedAttributeValue16 fromInt128(__int128 v) noexcept {
    FixedAttributeValue16 r;
    std::memcpy(r.bytes, &v, 16);
    return r;
  }
};

// A point in time in whole seconds since 0001-01-01 00:00:00.
struct LongdateAttributeValue {
  std::int64_t seconds = 0;
  LongdateAttributeValue() noexcept = default;
  explicit LongdateAttributeValue(std::int64_t s) noexcept : seconds(s) {}
  // Difference this - other in seconds.
  std::int64_t sub(const LongdateAttributeValue& other) const noexcept { return seconds - other.seconds; }
};

}  // namespace KoltTypes

namespace KoltUtils {
// Compares two UTF-8 texts byte by byte (unsigned), a proper prefix first:
// <0, 0, >0. The same order as CESU-8 for texts without supplementary
// characters; the flag is accepted and ignored.
ZFNHOST_API int compareCESU8(std::string_view a, std::string_view b, bool flag = true) noexcept;
}  // namespace KoltUtils
