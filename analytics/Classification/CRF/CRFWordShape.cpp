/*
 * Reduces words to short shape strings, classing characters as digit, lower case, upper case or
 * Greek name and keeping others as they are. Words of up to four characters keep the class of each
 * step, while longer ones keep both ends and a sorted set of the classes between. Purely
 * alphabetic words whose lower-case form is known get a final k. The set of known words grows
 * while a list is processed, so word order affects the shapes.
 */
#include "Classification/CRF/CRFWordShape.h"

#include <cstdint>

#include "Classification/CRF/CRFString.h"

namespace ZFN_KIB {
namespace CRF {

const char* const WordFormClassifier::KIB_CRF_GREEK[16] = {"alpha", "beta", "gamma",   "delta",  "epsilon", "zeta",
                                                           "theta", "iota", "kappa",   "lambda", "omicron", "rho",
                                                           "sigma", "tau",  "upsilon", "omega"};

namespace {

// The class of character number i of `word` and the number of characters
// after it that a Greek name covers.
std::string classify(std::string_view word, std::int32_t i, std::int32_t& skip) {
  std::string ch = CRFString::sub_str(word, static_cast<std::uint64_t>(i), 1);
  std::string m = ch;
  if (ch.size() <= 1) {
    const unsigned char b = ch.empty() ? 0 : static_cast<unsigned char>(ch[0]);
    if (b >= '0' && b <= '9')
      m = "d";
    else if (b >= 'a' && b <= 'z')
      m = "x";
    else if (b >= 'A' && b <= 'Z')
      m = "X";
  } else if (ch.size() == 2) {
    if (CRFString::is_lower(ch))
      m = "x";
    else if (CRFString::is_upper(ch))
      m = "X";
  }
  skip = 0;
  const std::size_t p = CRFString::charOffset(word, static_cast<std::uint64_t>(i));
  const std::string_view rest = word.substr(p);
  for (const char* name : WordFormClassifier::KIB_CRF_GREEK) {
    const std::string_view g(name);
    if (rest.substr(0, g.size()) == g) {
      m = "g";
      skip = static_cast<std::int32_t>(g.size()) - 1;
      break;
    }
  }
  return m;
}

bool isLetterClass(const std::string& m) { return m == "x" || m == "X"; }

void appendKnownSuffix(std::string_view word, const KnownWords& known, bool allLetters, std::string& out) {
  if (!allLetters) return;
  std::string lower(word);
  WordFormClassifier::convertLower(lower);
  if (known.count(lower) != 0) out += 'k';
}

}  // namespace

void WordFormClassifier::wordForm(std::span<const std::string> words, KnownWords& known,
                                  std::span<std::string> shapes) {
  for (std::size_t j = 0; j < words.size() && j < shapes.size(); ++j) {
    const std::string& w = words[j];
    // The word is added before its own shape is formed. With an empty set, "the", "The" give xxxk,
    // Xxxk, but "The", "the" give Xxx, xxxk.
    if (!w.empty() && CRFString::is_lower(CRFString::sub_str(w, 0, 1))) known.insert(w);
    // The shape functions append, so old text has to go first.
    shapes[j].clear();
    getForm(w, known, shapes[j]);
  }
}

void WordFormClassifier::getForm(std::string_view word, const KnownWords& known, std::string& out) {
  const std::int32_t n = CRFString::str_len(word);
  // The limit counts characters, not bytes, so umlauts do not make a word long.
  if (n <= 4)
    wordFormShort(word, known, n, out);
  else
    wordFormLong(word, known, n, out);
}

void WordFormClassifier::wordFormShort(std::string_view word, const KnownWords& known, std::int32_t n,
                                       std::string& out) {
  bool allLetters = true;
  for (std::int32_t i = 0; i < n;) {
    std::int32_t skip = 0;
    const std::string m = classify(word, i, skip);
    if (!isLetterClass(m)) allLetters = false;
    out += m;
    i += skip + 1;
  }
  appendKnownSuffix(word, known, allLetters, out);
}

// "Protein12" becomes Xx, x and dd, joined as Xxxdd. The middle set drops repeats and sorts by
// byte value, so X comes before d and d before x. A Greek name can jump over a zone: "xalpha1"
// gives xgd.
void WordFormClassifier::wordFormLong(std::string_view word, const KnownWords& known, std::int32_t n,
                                      std::string& out) {
  std::vector<std::string> begin, end;
  std::set<std::string> middle;
  bool allLetters = true;
  for (std::int32_t i = 0; i < n;) {
    std::int32_t skip = 0;
    std::string m = classify(word, i, skip);
    if (!isLetterClass(m)) allLetters = false;
    if (i <= 1) {
      if (begin.size() < 2) begin.push_back(m);
    } else if (i < n - 2) {
      middle.insert(m);
    } else if (end.size() < 2) {
      end.push_back(m);
    }
    i += skip + 1;
  }
  for (const std::string& m : begin) out += m;
  for (const std::string& m : middle) out += m;
  for (const std::string& m : end) out += m;
  appendKnownSuffix(word, known, allLetters, out);
}

void WordFormClassifier::convertLower(std::string& s) {
  const std::int32_t n = CRFString::str_len(s);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::size_t p = CRFString::charOffset(s, static_cast<std::uint64_t>(i));
    const std::string ch = CRFString::sub_str(s, static_cast<std::uint64_t>(i), 1);
    // Both conversions keep the byte length, so offsets and the character count taken at the start
    // stay valid while the string is edited.
    if (ch.size() == 2 && CRFString::is_upper(ch)) {
      s[p + 1] = static_cast<char>(static_cast<unsigned char>(s[p + 1]) + 0x20);  // C3 84/96/9C -> C3 A4/B6/BC
    } else if (ch.size() <= 1 && p < s.size()) {
      const unsigned char b = static_cast<unsigned char>(s[p]);
      if (b >= 'A' && b <= 'Z') s[p] = static_cast<char>(b + 0x20);
    }
  }
}

}  // namespace CRF
}  // namespace ZFN_KIB
