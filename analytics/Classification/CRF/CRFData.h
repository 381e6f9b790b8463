// The token sequences of one CRF call: documents in ascending order of their
// ids, the words and (training) label numbers of their tokens in position
// order, the word shapes, the label dictionary (background label 0, the
// others 1, 2, ... in the ascending order of the label column's distinct
// values) and the known lower-case words.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <qtk/allocator.h>

#include "Classification/CRF/CRFArgs.h"
#include "Classification/CRF/CRFWordShape.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace CRF {

// A list of the call's allocator.
template <class T>
using InCall = std::vector<T, qtk::stl_allocator<T>>;
using WordList = InCall<std::string>;

class CRFData {
public:
  // The documents' lists live in `allocator` (the host's adaptor allocator
  // by default).
  CRFData() : CRFData(qtk::allocator::adaptor_allocator()) {}
  explicit CRFData(qtk::allocator& allocator)
      : words(allocator), labels(allocator), wordForms(allocator), knownLCWords(allocator), m_allocator(&allocator) {}

  // `sorted` is ordered by document id (column 1), then position (column 2);
  // column 3 holds the word, column 4 (training) the label; every cell is
  // read as text.
  void loadWordAndLabel(const KoltCommonObjects::InternalTable& sorted, const CRFArgs& args);
  void loadPredictWord(const KoltCommonObjects::InternalTable& sorted);
  // The word-shape pass over all documents in order (on this thread).
  void wordForm(const CRFArgs& args);

  InCall<WordList> words;
  std::unordered_map<std::string, std::uint64_t> labelIndex;
  std::unordered_map<std::uint64_t, std::string> indexLabel;
  InCall<InCall<std::uint64_t>> labels;
  InCall<WordList> wordForms;
  KnownWords knownLCWords;
  std::uint64_t labelCount = 0;
  std::uint64_t docCount = 0;

  qtk::allocator& allocator() const { return *m_allocator; }

private:
  void loadWords(const KoltCommonObjects::InternalTable& sorted, bool withLabels);
  qtk::allocator* m_allocator;
};

}  // namespace CRF
}  // namespace ZFN_KIB
