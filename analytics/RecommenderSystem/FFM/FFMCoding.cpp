/*
 * Codes a table of mixed columns into sparse rows of (feature, field, value) entries plus one
 * label per row, for factorization machine training. readInput first numbers the categories of the
 * response and of every field, then gives each field its own range of feature numbers, and only
 * then codes the rows, looking each category up in the finished indexes. Both passes read the same
 * listed rows with the same delimiter, so each lookup finds its category. Long loops poll for
 * cancellation, and large blocks of memory are asked for before they are taken.
 */
#include "RecommenderSystem/FFM/FFMCoding.h"

#include <algorithm>

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace ffm {

using KoltCommonObjects::ColumnBase;

// Cuts the text at each delimiter, trims blanks and drops empty pieces. Being a set, the result
// holds a repeated token once: " a, b,,a " with "," gives a and b. An empty delimiter gives no
// tokens at all, since searching for it would never move forward.
std::set<std::string> splitTokens(const std::string& text, const std::string& delimiter) {
  std::set<std::string> out;
  if (delimiter.empty()) return out;
  static constexpr const char* kBlanks = " \t\n\r\f\v";
  std::size_t from = 0;
  for (;;) {
    const std::size_t to = text.find(delimiter, from);
    const std::size_t end = to == std::string::npos ? text.size() : to;
    // The search does not stop at the end of the piece, so b may lie in a later one; b < end rules
    // that out and also guarantees that end - 1 below is a valid position.
    const std::size_t b = text.find_first_not_of(kBlanks, from);
    if (b != std::string::npos && b < end) {
      const std::size_t e = text.find_last_not_of(kBlanks, end - 1);
      out.insert(text.substr(b, e - b + 1));
    }
    if (to == std::string::npos) break;
    from = to + delimiter.size();
  }
  return out;
}

namespace {

// The trace gets the full sentence, the raised error the short algorithm name and reason. It never
// returns, so callers need no else branch.
[[noreturn]] void ffmNotSupported(const char* trace, const char* alg, const char* msg) {
  KIB_TRACE(TRACE_KIB_FFM, 1) << trace;
  KIB_RAISE(ERR_KIB_FFM_NOT_SUPPORT_ALG, "ALG", std::string(alg), "MSG", std::string(msg));
}

// rows between two polls of the cancel, and categories between two asks
constexpr std::uint64_t kRowsBetweenPolls = std::uint64_t{1} << 16;
constexpr std::size_t kCategoriesBetweenAsks = std::size_t{1} << 16;

// Collects the distinct values with a placeholder index, then numbers them in the map's own order,
// since an index is final only once all values are known. categoryTexts[k] is the text of the
// category with index k.
void ffmNumberIntCategories(const ColumnBase* col, const qtk::vector<std::uint64_t>& rows, ColumnInfo& info) {
  KibCancelCounter poll(kRowsBetweenPolls);
  for (const std::uint64_t r : rows) {
    poll.add(1);
    std::int32_t v = 0;
    if (r < col->size64() && col->get(r, v)) info.intCategories.emplace(v, 0);
  }
  std::size_t k = 0;
  for (auto& [value, index] : info.intCategories) {
    index = k++;
    info.categoryTexts.push_back(std::to_string(value));
  }
}

// Gives the text categories their indexes 0, 1, 2, ... in map order and rebuilds categoryTexts to
// match; any indexes or texts set before are replaced.
void ffmRenumberStrings(ColumnInfo& info) {
  std::size_t k = 0;
  info.categoryTexts.clear();
  KibCancelCounter poll(kRowsBetweenPolls);
  for (auto& [text, index] : info.stringCategories) {
    poll.add(1);
    index = k++;
    info.categoryTexts.push_back(text);
  }
}

// The distinct tokens of a text column's listed cells, each asked for (its
// node, its text in index order and its bytes) in steps of 65,536 before
// the index takes them, naming the column and the tokens found.
void ffmCollectTokens(const ColumnBase* col, const qtk::vector<std::uint64_t>& rows, const std::string& delimiter,
                      qtk::allocator& allocator, PrefixTreeArena& nodes, ColumnInfo& info) {
  info.stringCategories = ColumnInfo::TextCategories(ColumnInfo::TextCategories::allocator_type(nodes));
  KibCancelCounter poll(kRowsBetweenPolls);
  std::string text;
  std::size_t asked = 0;
  for (const std::uint64_t r : rows) {
    poll.add(1);
    if (r >= col->size64() || !col->get(r, text)) continue;
    for (const std::string& token : splitTokens(text, delimiter)) {
      // `asked` starts at 0, so the first token triggers a request, the next one follows at 65,536
      // distinct tokens. A first token of 5 bytes asks for (128 + 10) * 65,536 = 9,043,968 bytes.
      if (info.stringCategories.size() >= asked) {
        kibRequireMemory(allocator, (128.0L + 2.0L * static_cast<long double>(token.size())) * kCategoriesBetweenAsks,
                         "the categories of column " + info.name + " (" +
                             std::to_string(info.stringCategories.size() + kCategoriesBetweenAsks) +
                             " distinct values)");
        asked += kCategoriesBetweenAsks;
      }
      info.stringCategories.emplace(token, 0);
    }
  }
}

}  // namespace

// The last column is the response, all others are fields, and `codes` has one type code per column
// in the same order. Besides filling `out` it sets args.nC, and for ranking args.includeConstant.
// Returns the total number of features. The table needs at least one column.
std::size_t readInput(const KoltCommonObjects::InternalTable* data, const qtk::vector<std::uint64_t>& rows,
                      const std::vector<std::int8_t>& codes, LArgs& args, const std::vector<std::string>& ordering,
                      CodedData& out) {
  const std::size_t nCol = data->getColumnCount();
  const std::size_t nField = nCol - 1;
  const std::size_t n = rows.size();
  std::string text;
  // The response's description.
  ColumnInfo response;
  const ColumnBase* ycol = data->getColumn(nField);
  response.name = std::string(ycol->getName().data(), ycol->getName().size());
  response.dataType = codes[nField];
  if (response.dataType == CODE_CATEGORICAL_INT) {
    ffmNumberIntCategories(ycol, rows, response);
  } else if (response.dataType == CODE_STRING) {
    response.stringCategories =
        ColumnInfo::TextCategories(ColumnInfo::TextCategories::allocator_type(out.categoryNodes));
    KibCancelCounter poll(kRowsBetweenPolls);
    for (const std::uint64_t r : rows) {
      poll.add(1);
      // A text response is one category per cell as it stands; it is not split at the delimiter as
      // text fields are.
      if (r < ycol->size64() && ycol->get(r, text)) response.stringCategories.emplace(text, 0);
    }
    ffmRenumberStrings(response);
  }
  const bool categorical = response.dataType == CODE_STRING || response.dataType == CODE_CATEGORICAL_INT;
  const std::size_t nCat = response.featureCount();
  if (categorical && args.task == TASK_CLASSIFICATION && nCat != 2)
    ffmNotSupported("Not binary categorical response does not support classification task.", "Classification",
                    "not binary class");
  if (categorical && args.task == TASK_RANKING && nCat < 2)
    ffmNotSupported("Less than two categories for ranking task.", "Ranking", "less than two categories");
  // Listed categories get the lowest indexes in the given order; names not in the data and repeats
  // are skipped, and the remaining categories follow in map order. With categories high, low, mid
  // and the ordering low, mid, the result is low 0, mid 1, high 2. The labels are taken from these
  // indexes, so this must come before the label loop.
  if (args.task == TASK_RANKING && response.dataType == CODE_STRING && !ordering.empty()) {
    std::size_t k = 0;
    std::vector<std::string> texts;
    std::map<std::string, bool> placed;
    for (const std::string& s : ordering) {
      auto it = response.stringCategories.find(s);
      if (it == response.stringCategories.end() || placed[s]) continue;
      placed[s] = true;
      it->second = k++;
      texts.push_back(s);
    }
    for (auto& [s, index] : response.stringCategories) {
      if (placed[s]) continue;
      index = k++;
      texts.push_back(s);
    }
    response.categoryTexts = std::move(texts);
  }
  if (args.task == TASK_RANKING) {
    // Three ordered categories give nC = 2.
    args.nC = nCat - 1;
    args.includeConstant = true;
  } else {
    args.nC = 1;
  }
  // Field descriptions and feature bases.
  out.columns.assign(nField, ColumnInfo());
  std::vector<std::size_t> base(nField, 0);
  std::size_t nFeature = 0;
  for (std::size_t k = 0; k < nField; ++k) {
    const ColumnBase* col = data->getColumn(k);
    ColumnInfo& info = out.columns[k];
    info.name = std::string(col->getName().data(), col->getName().size());
    info.dataType = codes[k];
    if (info.dataType == CODE_CATEGORICAL_INT) {
      ffmNumberIntCategories(col, rows, info);
    } else if (info.dataType == CODE_STRING) {
      ffmCollectTokens(col, rows, args.delimiter, out.allocator, out.categoryNodes, info);
      ffmRenumberStrings(info);
    }
    // A field's features start where the previous field's end. If the first field has 3 categories
    // and the second 4, their bases are 0 and 3, category 2 of the second is feature 5, and the
    // total is 7.
    base[k] = nFeature;
    nFeature += info.featureCount();
  }
  // Rows: their starts and counts, the labels, and an entry for every field
  // of a row (a text cell of several tokens one for each), asked for before
  // they are taken; entries beyond them are asked for as the list grows.
  const auto entryNeed = [&](std::size_t entries) {
    return "the coded rows of " + std::to_string(n) + " rows (" + std::to_string(entries) + " entries)";
  };
  // For 1,000 rows of 3 fields this asks for (24 + 72) * 1,000 = 96,000 bytes.
  kibRequireMemory(out.allocator, (24.0L + 24.0L * static_cast<long double>(nField)) * static_cast<long double>(n),
                   entryNeed(n * nField));
  SparseRows& sr = out.rows;
  sr.rowCount = n;
  sr.nonZeroCount.assign(n, 0);
  sr.rowStart.assign(n, 0);
  sr.entries.clear();
  sr.entries.reserve(n * nField);
  KibCancelCounter poll(kRowsBetweenPolls);
  for (std::size_t i = 0; i < n; ++i) {
    poll.add(1);
    // Before each row there must be room for 64 entries per field and 64 more, as a text cell can
    // bring many tokens. Growth at least doubles the capacity, so requests stay rare; with 2
    // fields and a capacity of 20, the 192 free places are missing and 1,024 are added.
    if (sr.entries.capacity() - sr.entries.size() < 64 * nField + 64) {
      const std::size_t more = std::max<std::size_t>(sr.entries.capacity(), 1024);
      kibRequireMemory(out.allocator, static_cast<long double>(sizeof(Xij)) * (sr.entries.capacity() + more),
                       entryNeed(sr.entries.capacity() + more));
      sr.entries.reserve(sr.entries.capacity() + more);
    }
    const std::uint64_t r = rows[i];
    sr.rowStart[i] = sr.entries.size();
    for (std::size_t k = 0; k < nField; ++k) {
      const ColumnBase* col = data->getColumn(k);
      // A null cell adds no entry, so a row may end up with fewer entries than fields, or with
      // none.
      if (r >= col->size64() || col->isNull(r)) continue;
      const ColumnInfo& info = out.columns[k];
      if (info.dataType == CODE_CATEGORICAL_INT) {
        std::int32_t v = 0;
        if (col->get(r, v)) sr.entries.push_back({base[k] + info.intCategories.at(v), k, 1.0});
      } else if (info.dataType == CODE_STRING) {
        // Each distinct token of the cell becomes its own entry of value 1.0, all under the same
        // field k.
        if (col->get(r, text))
          for (const std::string& token : splitTokens(text, args.delimiter))
            sr.entries.push_back({base[k] + info.stringCategories.at(token), k, 1.0});
      } else {
        double v = 0;
        // A numeric field uses its base as its single feature. Values below 1e-10 in size are left
        // out like zeros, which keeps the rows sparse.
        if (col->get(r, v) && std::abs(v) >= 1e-10) sr.entries.push_back({base[k], k, v});
      }
    }
    // Entries of row i are the nonZeroCount[i] ones from rowStart[i] on; a row without entries has
    // count 0.
    sr.nonZeroCount[i] = sr.entries.size() - sr.rowStart[i];
  }
  // Labels.
  out.labels.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    poll.add(1);
    const std::uint64_t r = rows[i];
    double y = 0;
    if (response.dataType == CODE_CATEGORICAL_INT) {
      std::int32_t v = 0;
      if (ycol->get(r, v)) y = static_cast<double>(response.intCategories.at(v));
    } else if (response.dataType == CODE_STRING) {
      if (ycol->get(r, text)) y = static_cast<double>(response.stringCategories.at(text));
    } else {
      ycol->get(r, y);
    }
    // Classification works with labels 1 and -1: of two categories, index 0 becomes -1 and index 1
    // becomes 1, while a numeric response is split at zero, with zero itself on the -1 side.
    if (args.task == TASK_CLASSIFICATION) y = y > 0 ? 1.0 : -1.0;
    out.labels[i] = y;
  }
  // Moved only now, because the label loop still reads its indexes. out.columns then follows the
  // table's column order, the response last.
  out.columns.push_back(std::move(response));
  return nFeature;
}

}  // namespace ffm
}  // namespace ZFN_KIB
