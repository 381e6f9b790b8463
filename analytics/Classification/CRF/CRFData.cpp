/*
 * Turns a sorted table into per-document lists of words, label numbers and word shapes. Training
 * numbers the label texts first and then loads the rows, because each row's label is looked up in
 * that numbering; prediction loads words only and leaves the label maps as they are. Rows of one
 * document must be adjacent, since a change of id is what starts a new document. wordForm fills
 * the shape lists and has to follow a load.
 */
#include "Classification/CRF/CRFData.h"

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/ColumnDictBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace CRF {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

void CRFData::loadWordAndLabel(const InternalTable& sorted, const CRFArgs& args) {
  labelIndex.clear();
  indexLabel.clear();
  // The background label is number 0 whether or not the data contains it. labelCount leaves it
  // out: with O, A and B the numbers are 0 to 2 and labelCount is 2.
  labelIndex.emplace(args.defaultSymbol, 0);
  indexLabel.emplace(0, args.defaultSymbol);
  labelCount = 0;
  const ColumnBase* labelColumn = sorted.getColumn(3);
  if (labelColumn != nullptr && !sorted.empty()) {
    const KoltCommonObjects::ColumnDictBase* dict = ZFN_KIB::kibColumnDict(*labelColumn);
    std::string text;
    for (std::size_t id = 0; dict != nullptr && id < dict->size(); ++id) {
      if (!dict->getValue(static_cast<KoltCommonObjects::ColumnDictBase::ValueId>(id), text)) continue;
      if (text == args.defaultSymbol) continue;
      // The count moves only when the text is new, so the numbers stay without gaps.
      if (labelIndex.emplace(text, labelCount + 1).second) {
        indexLabel.emplace(labelCount + 1, text);
        ++labelCount;
      }
    }
  }
  loadWords(sorted, true);
}

void CRFData::loadPredictWord(const InternalTable& sorted) { loadWords(sorted, false); }

void CRFData::loadWords(const InternalTable& sorted, bool withLabels) {
  words.clear();
  labels.clear();
  wordForms.clear();
  docCount = 0;
  const ColumnBase* ids = sorted.getColumn(0);
  const ColumnBase* wordColumn = sorted.getColumn(2);
  const ColumnBase* labelColumn = withLabels ? sorted.getColumn(3) : nullptr;
  const std::uint64_t rows = sorted.size64();
  // a document is a run of rows of one id
  const auto startsDocument = [&](std::uint64_t r) { return r == 0 || ids->compareRows(r - 1, r) != 0; };
  std::uint64_t documents = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if ((r & 65535u) == 0) kibPollCancel();
    if (startsDocument(r)) ++documents;
  }
  // each token's word and shape (and its label number), and each document's
  // lists of them (a list and its block's header), asked for before they
  // are read; every list is made at its length
  constexpr long double kListBytes = sizeof(WordList) + 48.0L;
  const long double lists = withLabels ? 3.0L : 2.0L;
  kibRequireMemory(*m_allocator,
                   static_cast<long double>(rows) * (2.0L * sizeof(std::string) + (withLabels ? 8.0L : 0.0L)) +
                       static_cast<long double>(documents) * lists * kListBytes,
                   "the words of " + std::to_string(rows) + " tokens");
  words.reserve(documents);
  if (withLabels) labels.reserve(documents);
  wordForms.reserve(documents);
  std::string word, label;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if ((r & 1023u) == 0) kibPollCancel();
    if (startsDocument(r)) {
      // Measures the run ahead so that each list is reserved once: ids 7, 7, 9 give lengths 2 and
      // 1.
      std::uint64_t length = 1;
      while (r + length < rows && !startsDocument(r + length)) ++length;
      words.emplace_back(*m_allocator).reserve(length);
      if (withLabels) labels.emplace_back(*m_allocator).reserve(length);
    }
    // Cleared before each read so that a row without a value cannot carry over the previous
    // token's word.
    word.clear();
    if (wordColumn != nullptr) wordColumn->get(r, word);
    words.back().push_back(word);
    if (withLabels) {
      label.clear();
      if (labelColumn != nullptr) labelColumn->get(r, label);
      // A label the dictionary did not list counts as the background label.
      const auto it = labelIndex.emplace(label, 0).first;
      // An unlisted text is entered in labelIndex as 0 but not in indexLabel, so number 0 still
      // maps back to the background text.
      labels.back().push_back(it->second);
    }
  }
  docCount = words.size();
  wordForms.reserve(docCount);
  // One empty shape per word, giving wordForm a list of matching length to fill.
  for (std::uint64_t d = 0; d < docCount; ++d) wordForms.emplace_back(words[d].size(), std::string(), *m_allocator);
}

void CRFData::wordForm(const CRFArgs& args) {
  // With a thread number of 0 the shapes stay empty strings.
  if (args.threadNumber == 0 || docCount == 0) return;
  for (std::uint64_t d = 0; d < docCount; ++d) {
    if ((d % 1000) == 0) kibPollCancel();
    // Documents are handled one after another and share knownLCWords.
    WordFormClassifier::wordForm(words[d], knownLCWords, wordForms[d]);
  }
}

}  // namespace CRF
}  // namespace ZFN_KIB
