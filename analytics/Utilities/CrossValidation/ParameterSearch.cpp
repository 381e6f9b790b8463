/*
 * Turns the fold values of a parameter search into a chosen candidate and its table output, and
 * supplies helpers the search template needs before and during its runs. Jobs fill one slot per
 * candidate and resample; chooseOptimal then derives mean, variance and validity from these slots.
 * The statistics writers read those derived fields, so they have to run after it. Slots lie repeat
 * by repeat, which lets the writers recover the folds of a repeat from the slot count alone.
 */
#include "Utilities/CrossValidation/ParameterSearch.h"

#include <algorithm>
#include <sstream>

#include <KoltCommonObjects/ColumnBase.h>

namespace ZFN_KIB {
namespace CV {

std::string candidateCountText(long double candidates) {
  // Converting a floating value outside the 64-bit range to an integer is undefined, so larger
  // counts go through the stream instead.
  if (candidates < 18446744073709551615.0L) return std::to_string(static_cast<std::uint64_t>(candidates));
  std::ostringstream os;
  os << candidates;
  return os.str();
}

std::pair<std::size_t, std::size_t> splitThreads(std::size_t tasks, std::size_t threads) {
  if (tasks == 0 || threads == 0) return {0, 0};
  // With fewer threads than tasks, each job works on one thread and takes further tasks from the
  // shared dispenser.
  if (threads < tasks) return {threads, 1};
  const std::size_t q = threads / tasks;
  const double overshoot = static_cast<double>(tasks * (q + 1)) - static_cast<double>(threads);
  // Rounds the inner count up if that oversubscribes the threads by at most 20 %. For 4 tasks, 7
  // threads give 8 in use (14 % over), so inner is 2; 6 threads would be 33 % over, so inner stays
  // 1.
  std::size_t inner = overshoot / static_cast<double>(threads) > 0.2 ? q : q + 1;
  if (inner == 0) inner = 1;
  return {tasks, inner};
}

std::string buildMsg(const WriterList& writers) {
  std::ostringstream os;
  // Training parameters are written with mask 7, so a writer whose only type bit is 4 reaches the
  // training but not this text.
  for (const auto& w : writers)
    if (w->type() & 3) w->write(os);
  return os.str();
}

std::size_t chooseOptimal(SearchResults& results, const std::function<bool(const double&, const double&)>& better) {
  for (SearchResult& r : results) {
    // Cleared first, so that each early exit below leaves the candidate invalid; its mean and
    // variance are then not to be read.
    r.valid = false;
    if (r.folds.empty()) continue;
    double sum = 0;
    bool ok = true;
    for (const auto& s : r.folds) {
      // An unevaluated fold invalidates the candidate, and so does a NaN
      // value: no comparer orders a NaN mean, which would keep or lose the
      // candidate by its place in the list alone. An infinite value is
      // summed (the comparers order infinite means).
      if (!s.second || std::isnan(s.first)) {
        ok = false;
        break;
      }
      sum += s.first;
    }
    if (!ok) continue;
    const double n = static_cast<double>(r.folds.size());
    r.mean = sum / n;
    double ss = 0;
    for (const auto& s : r.folds) ss += (s.first - r.mean) * (s.first - r.mean);
    // Sample variance: folds 1, 2, 3 give mean 2, squares 2 and variance 1. A single fold would
    // divide by zero, hence 0.
    r.variance = r.folds.size() > 1 ? ss / (n - 1) : 0.0;
    // folds of +inf and -inf: a NaN mean
    r.valid = !std::isnan(r.mean);
  }
  std::size_t best = results.size();
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!results[i].valid) continue;
    // The comparer gets the current best first and returns true when the second value beats it.
    // Ties keep the earlier candidate: under std::less, means 0.7, 0.9, 0.9 choose index 1.
    if (best == results.size() || better(results[best].mean, results[i].mean)) best = i;
  }
  return best;
}

namespace {
std::string slotText(const std::pair<double, bool>& s, bool json) {
  if (!s.second) return json ? "\"n/a\"" : "n/a";
  return json ? formatJsonDouble(s.first) : formatStreamDouble(s.first);
}
}  // namespace

std::string genStatisticsJson(const SearchResults& results, EvaluationMetric metric, std::size_t repeats) {
  if (repeats == 0) return std::string();
  const std::string M = convertToStr(metric);
  std::string out = "{\"candidates\":";
  if (results.empty()) {
    out += "null";
  } else {
    out += '[';
    for (std::size_t c = 0; c < results.size(); ++c) {
      const SearchResult& r = results[c];
      if (c) out += ',';
      // members in ascending byte order of their keys
      out += '{';
      out += jsonQuote("TEST_" + M) + ":[";
      // Folds per repeat: 6 slots over 2 repeats give 3, and fold 2 of repeat 1 is slot 5.
      const std::size_t n = r.folds.size() / repeats;
      for (std::size_t k = 0; k < repeats; ++k) {
        if (k) out += ',';
        if (n == 0) {
          out += "null";
          continue;
        }
        out += '[';
        for (std::size_t i = 0; i < n; ++i) {
          if (i) out += ',';
          out += slotText(r.folds[k * n + i], true);
        }
        out += ']';
      }
      out += "],";
      out += jsonQuote("TEST_" + M + ".MEAN") + ":" + (r.valid ? formatJsonDouble(r.mean) : "\"n/a\"") + ",";
      out += jsonQuote("TEST_" + M + ".VAR") + ":" + (r.valid ? formatJsonDouble(r.variance) : "\"n/a\"") + ",";
      out += "\"parameters\":" + jsonQuote(buildMsg(r.writers));
      out += '}';
    }
    out += ']';
  }
  out += ",\"version\":\"1.0\"}\n";
  return out;
}

void writeStatisticsJson(const SearchResults& results, EvaluationMetric metric, std::size_t repeats,
                         KoltCommonObjects::InternalTableBase* table, std::size_t pieceLength) {
  const std::string text = genStatisticsJson(results, metric, repeats);
  // A piece length of 0 would never advance the loop below.
  if (text.empty() || table == nullptr || table->getColumnCount() == 0 || pieceLength == 0) return;
  const std::uint64_t base = table->size64();
  // 2500 characters in pieces of 1000 make three rows, the last with 500. Names count from 1 even
  // when the table already holds rows, and joining the pieces in row order restores the text.
  for (std::size_t i = 0, row = 0; i < text.size(); i += pieceLength, ++row) {
    setTableText(table, 0, base + row, "EVAL_RESULTS_" + std::to_string(row + 1));
    setTableText(table, 1, base + row, std::string_view(text).substr(i, pieceLength));
  }
}

void writeOptimalParameterResult(const SearchResult& optimal, EvaluationMetric metric, std::size_t repeats,
                                 KoltCommonObjects::InternalTableBase* table) {
  if (repeats == 0 || table == nullptr || table->getColumnCount() == 0) return;
  const std::string M = convertToStr(metric);
  const std::uint64_t s = table->size64();
  const std::size_t g = optimal.folds.size() / repeats;
  for (std::size_t k = 0; k < repeats; ++k) {
    const std::string name = repeats > 1 ? "TEST_" + std::to_string(k + 1) + "_" + M : "TEST_" + M;
    std::string value;
    for (std::size_t i = 0; i < g; ++i) {
      if (i) value += ", ";
      value += slotText(optimal.folds[k * g + i], false);
    }
    setTableText(table, 0, s + k, name);
    setTableText(table, 1, s + k, value);
  }
  // An invalid candidate gets its fold rows only, without mean and variance.
  if (optimal.valid) {
    setTableText(table, 0, s + repeats, "TEST_" + M + ".MEAN");
    setTableText(table, 1, s + repeats, formatStreamDouble(optimal.mean));
    setTableText(table, 0, s + repeats + 1, "TEST_" + M + ".VAR");
    setTableText(table, 1, s + repeats + 1, formatStreamDouble(optimal.variance));
  }
}

void KFoldRows::rebuild(const Strata& folds) {
  m_k = folds.size();
  m_rows.clear();
  m_offsets.clear();
  // For folds A, B, C the rows become A B C A B C with six offsets. Fold 1 evaluates on B and
  // trains on the unbroken run C A. Rebuilding invalidates the row pointers handed out before.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& f : folds) {
      m_offsets.push_back(m_rows.size());
      m_rows.insert(m_rows.end(), f.begin(), f.end());
    }
}

std::uint32_t containerSeed(std::int32_t seed) {
  // A nonzero seed makes the search's resamples repeatable; 0 ties them to the clock.
  const long long s = seed == 0 ? static_cast<long long>(rte::timer::s()) : static_cast<long long>(seed);
  qtk::rng_mt first(s);
  return first.uRand0() % 2147483647u;
}

}  // namespace CV
}  // namespace ZFN_KIB
