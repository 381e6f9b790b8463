// Word shapes of the conditional random field: one class per character
// ("d" digit, "x" lower-case letter, "X" upper-case letter, "g" for the
// name of a Greek letter, the character itself otherwise), the whole word
// for words of at most four characters, else the first two classes, the
// distinct middle classes in byte order and the last two classes; the suffix
// "k" when the word is all letters and its lower-case form is a known
// lower-case word.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {
namespace CRF {

// The known lower-case words, in an allocator of the call (the host's
// adaptor allocator by default).
using KnownWords = std::set<std::string, std::less<>, qtk::stl_allocator<std::string>>;

class WordFormClassifier {
public:
  static const char* const KIB_CRF_GREEK[16];

  // The shapes of one document, in word order; every word that begins with
  // a lower-case character joins `known` before its own shape is made.
  // `shapes` has as many entries as `words`.
  static void wordForm(std::span<const std::string> words, KnownWords& known, std::span<std::string> shapes);
  // The same into a list sized to the words first.
  static void wordForm(std::span<const std::string> words, KnownWords& known, std::vector<std::string>& shapes) {
    shapes.resize(words.size());
    wordForm(words, known, std::span<std::string>(shapes));
  }
  static void getForm(std::string_view word, const KnownWords& known, std::string& out);
  static void convertLower(std::string& s);

private:
  static void wordFormShort(std::string_view word, const KnownWords& known, std::int32_t n, std::string& out);
  static void wordFormLong(std::string_view word, const KnownWords& known, std::int32_t n, std::string& out);
};

}  // namespace CRF
}  // namespace ZFN_KIB
