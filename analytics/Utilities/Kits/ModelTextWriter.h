// The one writer of numbers and JSON texts in model tables.
//
// Text form of every model: one line without whitespace, the members of each
// object in ascending byte order of their keys, a line feed at the end.
// Doubles are printed with "%#.16g" (16 significant digits) and then
// shortened: a plain decimal text that ends in zeros keeps exactly one zero
// after its last other character (1 -> "1.0", 0.5 -> "0.50", 0.1 -> "0.10",
// 100 -> "100.0"); a text in exponent notation stays as printed
// (1e-5 -> "1.000000000000000e-05"). Values within a few units of the
// largest double, which 16 digits would round up to infinity, keep 17 digits
// ("1.7976931348623157e+308"). Sixteen digits do not always give the
// same double back (0.1 + 0.2 reads back as 0.3): that is the model format.
#pragma once

#include <string>
#include <string_view>

namespace Json {
class Value;
}

namespace ZFN_KIB {
namespace ModelTextWriter {

// A double in the model number format above. NaN and the infinities are
// written "NaN", "Infinity" and "-Infinity" (JsonCpp's special-float words,
// which parseJson reads back).
std::string formatDouble(double v);

// A JSON string literal: quotes, backslashes and control characters escaped
// (\b \f \n \r \t, other bytes below 32 as \u00XX with upper-case hex),
// other bytes (UTF-8 included) kept as they are.
std::string quoteString(std::string_view s);

// JSON text of a value. Compact: one line, no whitespace, a line feed at the
// end. Otherwise indented with a tab per level. Keys sorted, doubles as
// formatDouble, strings escaped ('"', '\\', control characters; UTF-8 bytes
// are kept as they are).
std::string writeJson(const Json::Value& value, bool compact = true);

// JSON text in JsonCpp's compact stream-writer form, the form of model texts
// that other readers exchange with us (scale-out steps, JSON model rows):
// one line, no line feed at the end, keys in ascending byte order, doubles
// with 17 significant digits ("0.10000000000000001"), non-ASCII characters
// escaped as \uXXXX.
std::string writeCompactJson(const Json::Value& value);

// Parses a JSON text strictly: one value and nothing after it (no comment
// either), no repeated keys (the special-float words are read). False (and
// `error` filled) when it is not such a text.
bool parseJson(std::string_view text, Json::Value& value, std::string* error = nullptr);

}  // namespace ModelTextWriter
}  // namespace ZFN_KIB
