#include "zfnhost/Csv.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

namespace zfnhost {

namespace {

std::string where(const std::string& source, size_t line) {
  return source + " line " + std::to_string(line) + ": ";
}

}  // namespace

CsvData parseCsv(std::string_view text, const std::string& source) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);

  std::vector<std::vector<CsvCell>> records;
  std::vector<size_t> recordLines;
  size_t line = 1;
  size_t i = 0;
  const size_t n = text.size();

  // Trailing blank lines (and the final line end) are not records.
  size_t end = n;
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  if (end == 0) throw CsvError(source + ": empty file, a header row is needed");

  while (i < end) {
    std::vector<CsvCell> rec;
    const size_t recLine = line;
    for (;;) {
      // One field.
      if (i < end && text[i] == '"') {
        const size_t openLine = line;
        ++i;
        std::string val;
        for (;;) {
          if (i >= n) throw CsvError(where(source, openLine) + "quoted field is not closed");
          char c = text[i];
          if (c == '"') {
            if (i + 1 < n && text[i + 1] == '"') {
              val.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (c == '\n') ++line;
          val.push_back(c);
          ++i;
        }
        if (i < end && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
          throw CsvError(where(source, line) + "unexpected character after a closing quote");
        rec.emplace_back(std::move(val));
      } else {
        size_t start = i;
        while (i < end && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          if (text[i] == '"')
            throw CsvError(where(source, line) +
                           "quote inside an unquoted field (quote the whole field and double "
                           "the quote)");
          ++i;
        }
        if (i == start)
          rec.emplace_back(std::nullopt);
        else
          rec.emplace_back(std::string(text.substr(start, i - start)));
      }
      if (i < end && text[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    // Line end: LF or CRLF (a lone CR is taken as a line end too).
    if (i < end) {
      if (text[i] == '\r') {
        ++i;
        if (i < end && text[i] == '\n') ++i;
      } else if (text[i] == '\n') {
        ++i;
      }
      ++line;
    }
    records.push_back(std::move(rec));
    recordLines.push_back(recLine);
  }

  CsvData data;
  const auto& head = records.front();
  for (size_t c = 0; c < head.size(); ++c) {
    if (!head[c] || head[c]->empty())
      throw CsvError(where(source, 1) + "header column " + std::to_string(c + 1) + " has no name");
    data.header.push_back(*head[c]);
  }
  for (size_t r = 1; r < records.size(); ++r) {
    if (records[r].size() != head.size())
      throw CsvError(where(source, recordLines[r]) + "row has " +
                     std::to_string(records[r].size()) + " fields, the header has " +
                     std::to_string(head.size()));
    data.rows.push_back(std::move(records[r]));
    data.rowLines.push_back(recordLines[r]);
  }
  return data;
}

CsvData readCsvFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CsvError(path + ": cannot open file");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw CsvError(path + ": cannot read file");
  return parseCsv(ss.str(), path);
}

const char* csvTypeName(CsvType t) {
  switch (t) {
    case CsvType::Integer: return "INTEGER";
    case CsvType::Double: return "DOUBLE";
    case CsvType::Varchar: return "VARCHAR";
    case CsvType::Bigint: return "BIGINT";
    default: return "UNKNOWN";
  }
}

std::pair<std::string, CsvType> splitTypedHeader(const std::string& field) {
  auto pos = field.rfind(':');
  if (pos == std::string::npos) return {field, CsvType::Unknown};
  std::string word = field.substr(pos + 1);
  std::string up;
  bool letters = !word.empty();
  for (char c : word) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) letters = false;
    up.push_back(static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c));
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
  else if (letters)
    throw CsvError("column \"" + field + "\": unknown type \"" + word +
                   "\" (use INTEGER, DOUBLE, VARCHAR or BIGINT)");
  else
    return {field, CsvType::Unknown};  // a colon that is part of the name
  if (name.empty()) throw CsvError("column \"" + field + "\" has no name");
  return {name, t};
}

bool parseInt32(const std::string& s, int32_t& out) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  errno = 0;
  char* endp = nullptr;
  long long v = std::strtoll(s.c_str(), &endp, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool parseDouble(const std::string& s, double& out, bool requireDigit) {
  if (s.empty()) return false;
  if (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t') return false;
  if (requireDigit) {
    bool digit = false;
    for (char c : s) {
      if (c >= '0' && c <= '9') digit = true;
      // Hexadecimal floats and words are text for inference.
      if (c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I') return false;
    }
    if (!digit) return false;
  }
  char* endp = nullptr;
  double v = std::strtod(s.c_str(), &endp);
  if (endp != s.c_str() + s.size()) return false;
  out = v;
  return true;
}

std::string csvField(const CsvCell& cell) {
  if (!cell) return std::string();
  const std::string& s = *cell;
  bool quote = s.empty() || s.find_first_of(",\"\r\n") != std::string::npos;
  if (!quote) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q.push_back('"');
    q.push_back(c);
  }
  q.push_back('"');
  return q;
}

void writeCsvRow(std::ostream& out, const std::vector<CsvCell>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out << ',';
    out << csvField(cells[i]);
  }
  out << '\n';
}

std::string formatDouble17(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace zfnhost
