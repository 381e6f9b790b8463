// Private: field-by-field scanning of CSV text, shared by the text parser
// (parseCsv) and the typed reader that fills host columns (CsvRead.cpp).
//
// Rules: a field is either quoted ("..." with "" for a quote; it may hold
// commas and line ends) or unquoted (no quote inside). An unquoted empty field
// is NULL, a quoted empty field the empty text. A record ends at LF, CRLF or a
// lone CR; `end` is the end of the text without its trailing line ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zfnhost/Csv.h"

namespace zfnhost::csvscan {

inline std::string where(const std::string& source, size_t line) {
  return source + " line " + std::to_string(line) + ": ";
}

// Bytes that end an unquoted field or need a look: ',', '"', CR, LF.
struct StopTable {
  bool stop[256] = {};
  constexpr StopTable() {
    stop[static_cast<unsigned char>(',')] = true;
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\r')] = true;
    stop[static_cast<unsigned char>('\n')] = true;
  }
};
inline constexpr StopTable kStops{};

struct Cursor {
  const char* p;        // next byte
  const char* end;      // end of the records (trailing line ends removed)
  const char* textEnd;  // end of the whole text (a quoted field may run to it)
  size_t line;          // line number of p, from 1
};

// One field's content: `text` views the input, or `scratch` for a quoted field
// that held doubled quotes.
struct Field {
  std::string_view text;
  bool quoted = false;
  bool null() const { return !quoted && text.empty(); }
};

// Scans the field at c.p; afterwards c.p is at the delimiter (',', a line end
// or c.end). Throws CsvError for a malformed field.
inline Field scanField(Cursor& c, std::string& scratch, const std::string& source) {
  Field f;
  if (c.p < c.end && *c.p == '"') {
    const size_t openLine = c.line;
    const char* start = ++c.p;
    bool escaped = false;
    for (;;) {
      if (c.p >= c.textEnd) throw CsvError(where(source, openLine) + "quoted field is not closed");
      const char ch = *c.p;
      if (ch == '"') {
        if (c.p + 1 < c.textEnd && c.p[1] == '"') {
          escaped = true;
          c.p += 2;
          continue;
        }
        break;
      }
      if (ch == '\n') ++c.line;
      ++c.p;
    }
    const char* close = c.p++;
    if (c.p < c.end && *c.p != ',' && *c.p != '\n' && *c.p != '\r')
      throw CsvError(where(source, c.line) + "unexpected character after a closing quote");
    f.quoted = true;
    if (!escaped) {
      f.text = std::string_view(start, static_cast<size_t>(close - start));
    } else {
      scratch.clear();
      for (const char* q = start; q < close; ++q) {
        scratch.push_back(*q);
        if (*q == '"') ++q;  // the second of a doubled quote
      }
      f.text = scratch;
    }
    return f;
  }
  const char* start = c.p;
  while (c.p < c.end && !kStops.stop[static_cast<unsigned char>(*c.p)]) ++c.p;
  if (c.p < c.end && *c.p == '"')
    throw CsvError(where(source, c.line) +
                   "quote inside an unquoted field (quote the whole field and double the quote)");
  f.text = std::string_view(start, static_cast<size_t>(c.p - start));
  return f;
}

// After a field: true when another field of the record follows (the comma is
// consumed); false at the record's end (its line end, if any, is consumed).
inline bool nextField(Cursor& c) {
  if (c.p < c.end && *c.p == ',') {
    ++c.p;
    return true;
  }
  if (c.p < c.end) {
    if (*c.p == '\r') {
      ++c.p;
      if (c.p < c.end && *c.p == '\n') ++c.p;
    } else {
      ++c.p;  // '\n'
    }
    ++c.line;
  }
  return false;
}

// The text without its leading UTF-8 byte-order marks (files joined
// together may carry several).
inline std::string_view withoutBom(std::string_view text) {
  while (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
         static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  return text;
}

// End of the records: the text without its trailing CR and LF bytes.
inline size_t recordsEnd(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  return end;
}

}  // namespace zfnhost::csvscan
