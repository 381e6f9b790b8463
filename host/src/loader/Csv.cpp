/*
 * Loads CSV text, splits it into records, and converts fields to typed values and back.
 * CsvText::open and fromString settle where the bytes live, in a file mapping or an owned string,
 * and m_bytes is a view into that storage. csvHeader reads just the first record and reports where
 * the body starts, while parseCsv copies the whole text into cells; both step through it with the
 * csvscan cursor. The writing functions keep null apart from the empty string: null is written as
 * nothing, an empty string as a pair of quotes.
 */
#include "zfnhost/Csv.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>

#include "CsvScan.h"

namespace zfnhost {

using csvscan::where;

namespace {

std::string systemReason(int err) { return std::strerror(err); }

// Reads a descriptor to its end into `out`; false (errno set) on a read
// error. More than `limit` bytes (0: no limit) is a CsvError, before the text
// grows past it.
bool readAll(int fd, std::string& out, uint64_t limit, const std::string& source) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      // A signal interrupted the read before data arrived, so it is simply tried again.
      if (errno == EINTR) continue;
      return false;
    }
    // Checked before the append, so `out` never holds more than `limit` bytes; exactly `limit`
    // bytes are still accepted.
    if (limit != 0 && out.size() + static_cast<size_t>(n) > limit)
      throw CsvError(source + ": more than " + std::to_string(limit) +
                     " bytes, beyond the memory the call may take (--memory-limit)");
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

// ---- CsvText ----

std::shared_ptr<const CsvText> CsvText::open(const std::string& path, uint64_t readLimit) {
  std::shared_ptr<CsvText> t(new CsvText());
  const bool standardInput = path == "-";
  t->m_source = standardInput ? "standard input" : path;
  const std::string what = standardInput ? "standard input: cannot read" : path + ": cannot open file";
  int fd = standardInput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CsvError(what + " (" + systemReason(errno) + ")");
  // Takes the error number as an argument, so the close() before the throw cannot change the
  // reported reason.
  auto fail = [&](int err) {
    if (!standardInput) ::close(fd);
    throw CsvError(what + " (" + systemReason(err) + ")");
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(errno);
  // Opening a directory read-only succeeds, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) fail(EISDIR);
  // A regular file (standard input redirected from one, read from its
  // start) is mapped; anything else is read to its end.
  if (S_ISREG(st.st_mode) && st.st_size > 0 && ::lseek(fd, 0, SEEK_CUR) == 0) {
    // readLimit does not apply to a mapped file, whose pages are loaded on demand. If mapping
    // fails, control falls through to plain reading.
    void* m = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (m != MAP_FAILED) {
      // The mapping outlives the descriptor, so the file can be closed at once.
      if (!standardInput) ::close(fd);
      ::madvise(m, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
      t->m_map = m;
      t->m_mapSize = static_cast<size_t>(st.st_size);
      // The view may start a few bytes into the mapping, so m_map and m_mapSize keep the full
      // extent for munmap.
      t->m_bytes = csvscan::withoutBom(std::string_view(static_cast<const char*>(m), t->m_mapSize));
      return t;
    }
  }
  // Reserving saves regrowth while reading. A size over the limit is not reserved, since readAll
  // would reject the text anyway.
  if (S_ISREG(st.st_mode) && (readLimit == 0 || static_cast<uint64_t>(st.st_size) <= readLimit))
    t->m_owned.reserve(static_cast<size_t>(st.st_size));
  try {
    if (!readAll(fd, t->m_owned, readLimit, t->m_source)) fail(errno);
  } catch (...) {
    if (!standardInput) ::close(fd);
    throw;
  }
  if (!standardInput) ::close(fd);
  // The view is taken only after the last append, because growth can move the string's buffer.
  t->m_bytes = csvscan::withoutBom(t->m_owned);
  return t;
}

std::shared_ptr<const CsvText> CsvText::fromString(std::string text, std::string source) {
  std::shared_ptr<CsvText> t(new CsvText());
  t->m_source = std::move(source);
  t->m_owned = std::move(text);
  // Must follow the move into m_owned: a view of the parameter could dangle, and a short string's
  // characters change address when moved.
  t->m_bytes = csvscan::withoutBom(t->m_owned);
  return t;
}

CsvText::~CsvText() {
  // Text held in m_owned has no mapping and frees itself.
  if (m_map) ::munmap(m_map, m_mapSize);
}

// Lets the system drop the pages of text already processed; reading them again loads them from the
// file. The range counts from the start of m_bytes, and owned text is left alone.
void CsvText::dropPages(size_t from, size_t to) const {
  if (!m_map || from >= to) return;
  const auto* base = static_cast<const char*>(m_map);
  const size_t offset = static_cast<size_t>(m_bytes.data() - base);
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // Whole pages inside [from, to) only.
  size_t a = (offset + from + page - 1) / page * page;
  // Rounds down where the start rounds up, so bytes outside the range keep their pages. With
  // 4096-byte pages, offset 3 and range 0 to 10000, a is 4096 and b is 8192 in a large enough
  // file: one page is dropped.
  size_t b = std::min(offset + to, m_mapSize) / page * page;
  if (a < b) ::madvise(const_cast<char*>(base) + a, b - a, MADV_DONTNEED);
}

// Returns a copy made under the lock, so the caller can walk it while other threads add warnings.
std::vector<std::string> CsvText::warnings() const {
  std::lock_guard<std::mutex> lock(m_warningsMutex);
  return m_warnings;
}

void CsvText::addWarning(std::string text) const {
  std::lock_guard<std::mutex> lock(m_warningsMutex);
  m_warnings.push_back(std::move(text));
}

// ---- parsing ----

CsvData parseCsv(std::string_view text, const std::string& source) {
  text = csvscan::withoutBom(text);
  const size_t end = csvscan::recordsEnd(text);
  if (end == 0) throw CsvError(source + ": empty file, a header row is needed");
  csvscan::Cursor c{text.data(), text.data() + end, text.data() + text.size(), 1};
  std::string scratch;
  std::vector<std::vector<CsvCell>> records;
  std::vector<size_t> recordLines;
  while (c.p < c.end) {
    std::vector<CsvCell> rec;
    // Taken before the fields are scanned, so errors name the line where the record starts even if
    // the cursor's line moves on within it.
    const size_t recLine = c.line;
    do {
      csvscan::Field f = csvscan::scanField(c, scratch, source);
      if (f.null())
        rec.emplace_back(std::nullopt);
      else
        rec.emplace_back(std::string(f.text));
    } while (csvscan::nextField(c));
    records.push_back(std::move(rec));
    recordLines.push_back(recLine);
  }

  CsvData data;
  // There is at least one record here, because an end of 0 was refused above. The reference stays
  // valid below, as only records from index 1 on are moved away.
  const auto& head = records.front();
  for (size_t k = 0; k < head.size(); ++k) {
    if (!head[k] || head[k]->empty())
      throw CsvError(where(source, 1) + "header column " + std::to_string(k + 1) + " has no name");
    data.header.push_back(*head[k]);
  }
  for (size_t r = 1; r < records.size(); ++r) {
    // Short and long rows are both errors; nothing is padded or cut off.
    if (records[r].size() != head.size())
      throw CsvError(where(source, recordLines[r]) + "row has " + std::to_string(records[r].size()) +
                     " fields, the header has " + std::to_string(head.size()));
    data.rows.push_back(std::move(records[r]));
    data.rowLines.push_back(recordLines[r]);
  }
  return data;
}

// Reads only the first record. Both output pointers may be null; otherwise they receive the body's
// byte offset within text.bytes() and its line number.
std::vector<std::string> csvHeader(const CsvText& text, size_t* bodyStart, size_t* bodyLine) {
  std::string_view bytes = text.bytes();
  const size_t end = csvscan::recordsEnd(bytes);
  if (end == 0) throw CsvError(text.source() + ": empty file, a header row is needed");
  csvscan::Cursor c{bytes.data(), bytes.data() + end, bytes.data() + bytes.size(), 1};
  std::string scratch;
  std::vector<std::string> header;
  do {
    csvscan::Field f = csvscan::scanField(c, scratch, text.source());
    if (f.text.empty())
      throw CsvError(where(text.source(), 1) + "header column " + std::to_string(header.size() + 1) + " has no name");
    header.emplace_back(f.text);
  } while (csvscan::nextField(c));
  if (bodyStart) *bodyStart = static_cast<size_t>(c.p - bytes.data());
  if (bodyLine) *bodyLine = c.line;
  return header;
}

const char* csvTypeName(CsvType t) {
  switch (t) {
    case CsvType::Integer:
      return "INTEGER";
    case CsvType::Double:
      return "DOUBLE";
    case CsvType::Varchar:
      return "VARCHAR";
    case CsvType::Bigint:
      return "BIGINT";
    case CsvType::Geometry:
      return "GEOMETRY";
    default:
      return "UNKNOWN";
  }
}

// Splits "name:TYPE" at the last colon, so "a:b:int" is the column "a:b" of type INTEGER. Type
// words ignore case. Without a type the whole field is the name and the type is Unknown.
std::pair<std::string, CsvType> splitTypedHeader(const std::string& field) {
  auto pos = field.rfind(':');
  if (pos == std::string::npos) return {field, CsvType::Unknown};
  std::string word = field.substr(pos + 1);
  std::string up;
  // A type word starts with a letter and holds letters and digits
  // (FLOAT128 is an unknown type, not part of the name).
  bool letters = !word.empty() && std::isalpha(static_cast<unsigned char>(word[0]));
  for (char ch : word) {
    // Clears the flag for words such as "3d" or "my type", which then count as part of the name
    // instead of raising an unknown-type error.
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) letters = false;
    up.push_back(static_cast<char>((ch >= 'a' && ch <= 'z') ? ch - 32 : ch));
  }
  std::string name = field.substr(0, pos);
  CsvType t = CsvType::Unknown;
  if (up == "INTEGER" || up == "INT")
    t = CsvType::Integer;
  else if (up == "DOUBLE")
    t = CsvType::Double;
  else if (up == "VARCHAR" || up == "NVARCHAR")
    t = CsvType::Varchar;
  else if (up == "BIGINT")
    t = CsvType::Bigint;
  else if (up == "GEOMETRY")
    t = CsvType::Geometry;
  else if (letters)
    throw CsvError("column \"" + field + "\": unknown type \"" + word +
                   "\" (use INTEGER, DOUBLE, VARCHAR, BIGINT or GEOMETRY)");
  else
    return {field, CsvType::Unknown};  // a colon that is part of the name
  // Reached only with a known type, so ":INT" fails here.
  if (name.empty()) throw CsvError("column \"" + field + "\" has no name");
  return {name, t};
}

namespace {

// Optional sign and 1..maxDigits decimal digits; the value in `out`.
bool parseDigits(std::string_view s, int64_t& out, size_t maxDigits) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  const size_t digits = s.size() - i;
  if (digits == 0 || digits > maxDigits) return false;
  int64_t v = 0;
  for (size_t k = i; k < s.size(); ++k) {
    // Characters below '0' wrap to large unsigned values, so the one comparison with 9 rejects
    // everything but digits.
    const unsigned d = static_cast<unsigned>(s[k]) - '0';
    if (d > 9) return false;
    v = v * 10 + static_cast<int64_t>(d);
  }
  out = s[0] == '-' ? -v : v;
  return true;
}

}  // namespace

bool parseInt32(std::string_view s, int32_t& out) {
  const size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i == s.size()) return false;
  int64_t v = 0;
  for (size_t k = i; k < s.size(); ++k) {
    const unsigned d = static_cast<unsigned>(s[k]) - '0';
    if (d > 9) return false;
    v = v * 10 + static_cast<int64_t>(d);
    // Allows one more than INT32_MAX so that "-2147483648" gets through. Stopping at the first
    // excess also keeps the 64-bit sum from overflowing, however many digits follow.
    if (v > int64_t(INT32_MAX) + 1) return false;
  }
  if (s[0] == '-') v = -v;
  // Rejects the positive 2147483648 that the loop let pass.
  if (v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// At most 18 digits, leading zeros included, so the sum stays below 10^18 and cannot overflow
// int64_t.
bool parseInt64(std::string_view s, int64_t& out) { return parseDigits(s, out, 18); }

// The whole text must be a number; trailing characters or spaces make it fail. `out` is written
// only on success.
bool parseDouble(std::string_view s, double& out, bool requireDigit) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  bool negative = false;
  // The sign is handled by hand because std::from_chars accepts no leading plus. A second sign is
  // refused, or "+-1" would pass as -1.
  if (*b == '+' || *b == '-') {
    negative = *b == '-';
    ++b;
    if (b == e || *b == '+' || *b == '-') return false;
  }
  // Decimal numbers only: "0x1p3" is no number of a DOUBLE column.
  if (e - b > 1 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) return false;
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e) {
    // also a magnitude beyond the doubles (1e400, 1e-400): no silent
    // infinity or zero (doubleOutOfRange tells it from a text)
    return false;
  } else if (requireDigit && !std::isfinite(v)) {
    return false;  // "inf", "nan": text for inference
  }
  out = negative ? -v : v;
  return true;
}

// Tells a well-formed number that no double can hold, such as "1e400", from text that is no number
// at all. parseDouble returns false for both.
bool doubleOutOfRange(std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && (*b == '+' || *b == '-')) ++b;
  double v = 0;
  const auto r = std::from_chars(b, e, v, std::chars_format::general);
  return r.ec == std::errc::result_out_of_range && r.ptr == e;
}

// ---- writing ----

void appendCsvField(std::string& out, std::string_view s) {
  // An empty string needs quotes because a null cell is written as an empty field without them.
  bool quote = s.empty() || s.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) {
    out.append(s);
    return;
  }
  out.push_back('"');
  for (char ch : s) {
    // A quote inside the field is doubled: a"b is written as "a""b".
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  out.push_back('"');
}

std::string csvField(const CsvCell& cell) {
  std::string out;
  if (cell) appendCsvField(out, *cell);
  return out;
}

// Builds the whole line first and hands it to the stream in one piece. Null cells leave nothing
// between their commas.
void writeCsvRow(std::ostream& out, const std::vector<CsvCell>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) line.push_back(',');
    if (cells[i]) appendCsvField(line, *cells[i]);
  }
  line.push_back('\n');
  out << line;
}

// Writes infinities and NaN in fixed spellings. Other values get the shortest text that reads back
// as the same double, so 0.1 is written as 0.1.
void appendDouble(std::string& out, double v) {
  if (std::isnan(v)) {
    out.append("nan");
    return;
  }
  if (std::isinf(v)) {
    out.append(v > 0 ? "inf" : "-inf");
    return;
  }
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // 32 are enough and the result needs no error check.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::string formatDouble(double v) {
  std::string s;
  appendDouble(s, v);
  return s;
}

}  // namespace zfnhost
