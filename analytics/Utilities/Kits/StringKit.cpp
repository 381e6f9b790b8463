/*
 * Trims and splits texts and converts numbers, flags and lists of doubles to text and back. All
 * splitting goes through forEachPiece, and the functions differ in what they do with a piece: the
 * set and list splitters drop empty ones, while the deserialise overloads pass them on. The
 * deserialise overloads clear their output first, but the hash set overload of splitStr adds to
 * what is there.
 */
#include "Utilities/Kits/StringKit.h"

#include <set>
#include <string>

#include "Utilities/Kits/Serialisation.h"

namespace ZFN_KIB {

namespace impl_kib {

namespace {
constexpr std::string_view kWhite = " \t\n\r\f\v";
}

// The result points into the caller's text and must not outlive it; a text of white space alone
// gives an empty view.
std::string_view trimView(std::string_view s) {
  const std::size_t b = s.find_first_not_of(kWhite);
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(kWhite);
  return s.substr(b, e - b + 1);
}

void trim(qtk::string& s) {
  const std::size_t e = std::string_view(s).find_last_not_of(kWhite);
  if (e == std::string_view::npos) {
    s.clear();
    return;
  }
  s.erase(e + 1);
  // The text still holds the non-white character found above, so the search cannot fail and erase
  // the whole string.
  s.erase(0, std::string_view(s).find_first_not_of(kWhite));
}

qtk_adp::set<qtk::string> splitStrSet(std::string_view text, std::string_view delimiter) {
  qtk_adp::set<qtk::string> out;
  forEachPiece(text, delimiter, [&](std::string_view piece) {
    const std::string_view t = trimView(piece);
    if (!t.empty()) out.insert(qtk::string(t));
  });
  return out;
}

template <bool Trim, bool Unique>
qtk_adp::vector<qtk::string> splitStr(std::string_view text, std::string_view delimiter) {
  qtk_adp::vector<qtk::string> out;
  std::set<std::string, std::less<>> seen;
  forEachPiece(text, delimiter, [&](std::string_view piece) {
    const std::string_view t = Trim ? trimView(piece) : piece;
    if (t.empty()) return;
    // With Unique the first occurrence keeps its place: "b, a,b" split at "," with both flags set
    // gives b, a. Trimming comes first, so " b" and "b" count as one value.
    if (Unique && !seen.emplace(t).second) return;
    out.emplace_back(t);
  });
  return out;
}

// The template's body is visible in this file alone, so a combination used elsewhere needs its
// instantiation here.
template qtk_adp::vector<qtk::string> splitStr<true, true>(std::string_view, std::string_view);
template qtk_adp::vector<qtk::string> splitStr<true, false>(std::string_view, std::string_view);
template qtk_adp::vector<qtk::string> splitStr<false, false>(std::string_view, std::string_view);

void splitStr(std::string_view text, std::string_view delimiter, qtk_adp::hash_set<double>& out) {
  forEachPiece(text, delimiter, [&](std::string_view piece) {
    if (!piece.empty()) out.insert(qtk::stod(piece));
  });
}

}  // namespace impl_kib

void Serialisation::serialise(unsigned long value, qtk::string& out) { out = qtk::to_string(value); }
void Serialisation::serialise(double value, qtk::string& out) { out = qtk::to_string(value); }
void Serialisation::serialise(bool value, qtk::string& out) { out.assign(1, value ? '1' : '0'); }

void Serialisation::serialise(const qtk::vector<double>& values, qtk::string& out, std::string_view delimiter) {
  serialise(values.data(), values.size(), out, delimiter);
}

void Serialisation::serialise(const double* values, std::size_t count, qtk::string& out, std::string_view delimiter) {
  out.clear();
  // A null array gives the empty text, whatever the count.
  if (values == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.append(delimiter.data(), delimiter.size());
    out += qtk::to_string(values[i]);
  }
}

void Serialisation::deserialise(std::string_view text, qtk::vector<double>& out, std::string_view delimiter) {
  out.clear();
  // Empty inner pieces are not skipped: "1,,2" hands stod an empty text between the two numbers.
  impl_kib::forEachPiece(text, delimiter, [&](std::string_view piece) { out.push_back(qtk::stod(piece)); });
}

void Serialisation::deserialise(std::string_view text, qtk::vector<qtk::string>& out, std::string_view delimiter) {
  out.clear();
  // "a,,b," gives three entries, a, an empty one and b; the final delimiter adds none.
  impl_kib::forEachPiece(text, delimiter, [&](std::string_view piece) { out.emplace_back(piece); });
}

}  // namespace ZFN_KIB
