/*
 * Turns tables of a store into comma-separated text on a wide stream. Both from overloads lead to
 * writeCSVStream, which looks up the table and builds each row in one string through
 * csvAppendCell. That function picks the text form by column type and leaves texts and reals to
 * their own helpers. The helpers only append to the caller's string and never touch the output
 * stream.
 */
#include "vedivodo/rm_csvconverter.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "vedivodo/rm_messages.h"

namespace RM {

namespace {

void csvAppendNarrow(CoreString& out, const char* b, const char* e) {
  for (; b < e; ++b) out += static_cast<wchar_t>(*b);
}

void csvAppendString(CoreString& out, const CoreChar* s) {
  out += L'"';
  if (s) {
    for (; *s; ++s) {
      switch (*s) {
        case L'\\':
          out += L"\\\\";
          break;
        case L'"':
          out += L"\"\"";
          break;
        case L'\b':
          out += L"\\b";
          break;
        case L'\f':
          out += L"\\f";
          break;
        case L'\n':
          out += L"\\n";
          break;
        case L'\r':
          out += L"\\r";
          break;
        case L'\t':
          out += L"\\t";
          break;
        case L'\v':
          out += L"\\v";
          break;
        default:
          out += *s;
      }
    }
  }
  out += L'"';
}

void csvAppendReal(CoreString& out, double v) {
  char buf[40];
  // Handled apart so that the spelling of these values is fixed here; the sign of a NaN is kept.
  if (std::isnan(v)) {
    out += std::signbit(v) ? L"-nan" : L"nan";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? L"-inf" : L"inf";
    return;
  }
  // No error test is needed: sign, 18 digits, point and exponent take at most 25 characters. 0.5
  // stays 0.5, while 0.1 becomes 0.100000000000000006.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 18);
  csvAppendNarrow(out, buf, r.ptr);
}

void csvAppendCell(CoreString& out, const Row& row, CoreSizeType j, FIELD_TYPE type) {
  char buf[32];
  switch (type) {
    case BOOL:
      out += row.getBool(j) ? L'1' : L'0';
      break;
    case INT: {
      const auto r = std::to_chars(buf, buf + sizeof buf, row.getInt(j));
      csvAppendNarrow(out, buf, r.ptr);
      break;
    }
    case REAL:
      csvAppendReal(out, row.getReal(j));
      break;
    case STRING:
      csvAppendString(out, row.getString(j));
      break;
    case RAW: {
      const RawSizePair raw = row.getRawSizePair(j);
      // A null pointer gets a marker, whereas zero bytes behind a valid pointer give an empty
      // field.
      if (!raw.first) {
        out += L"<nullptr>";
        break;
      }
      static const wchar_t digits[] = L"0123456789ABCDEF";
      for (CoreUInt32 k = 0; k < raw.second; ++k) {
        // High half first: the byte 0x3C gives digits[3] and digits[12], so 3C.
        out += digits[raw.first[k] >> 4];
        out += digits[raw.first[k] & 15];
      }
      break;
    }
    case INITIAL:
      out += L"<initial>";
      break;
    default: {
      std::wostringstream os;
      row.output(os, j);
      out += os.str().c_str();
    }
  }
}

}  // namespace

void replaceSubstring(CoreString& subject, const CoreString& search, const CoreString& replace) {
  // An empty search text matches at every position, so the loop would not end.
  if (search.empty()) return;
  std::size_t pos = 0;
  while ((pos = subject.find(search, pos)) != CoreString::npos) {
    subject.replace(pos, search.size(), replace);
    // Continues behind the inserted text: replacing a by aa in "aa" gives "aaaa" and stops.
    // Removing ab from "aabb" leaves "ab", as the newly formed match lies before pos.
    pos += replace.size();
  }
}

CoreSizeType CsvConverter::to(std::wistream&, VedivodO&) { return 0; }

CoreSizeType CsvConverter::from(std::wostream& stream, VedivodO& model) {
  std::vector<CoreString> names;
  model.getTableNames(names);
  CoreSizeType n = 0;
  // Names go over one at a time, because the list overload writes only its first name and would
  // warn about the rest.
  for (const CoreString& name : names) n += from(stream, std::vector<CoreString>{name}, model);
  return n;
}

CoreSizeType CsvConverter::from(std::wostream& stream, const std::vector<CoreString>& tableNames, VedivodO& model) {
  if (tableNames.size() > 1) RMMessage(CORE::MSGMGR_WARN_LEVEL) << L"<w> only the first will be written.";
  const CoreSizeType n = tableNames.empty() ? 0 : writeCSVStream(stream, tableNames.front(), model);
  RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> finished converting tables as Csv [" << n << L" tables]";
  return n;
}

// Rows are formed in one text each and written with one insertion, and the
// stream is flushed after every row: a reader of the file sees each row as
// soon as it is written, and a write that fails mid-table leaves the rows
// before it in the file.
CoreSizeType writeCSVStream(std::wostream& os, const CoreString& tableName, VedivodO& rm) {
  StreamStateKeeper<wchar_t> keep(os);
  const Table* table = rm.getTable(tableName);
  if (!table) return 0;
  const RowStructure& rs = table->getTableStructure();
  const CoreSizeType nc = rs.getNbOfColumns();
  std::vector<FIELD_TYPE> types(nc);
  // Types are fetched once per table, since they are the same for every row.
  for (CoreSizeType j = 0; j < nc; ++j) types[j] = rs.getColumnAt(j).getType();
  CoreString line;
  for (CoreSizeType r = 0; r < table->getNbOfRows(); ++r) {
    const Row& row = table->getRow(r);
    line.clear();
    for (CoreSizeType j = 0; j < nc; ++j) {
      csvAppendCell(line, row, j, types[j]);
      // Written as j + 1 < nc so that three columns get two commas and none follows the last.
      if (j + 1 < nc) line += L',';
    }
    line += L'\n';
    os.write(line.data(), static_cast<std::streamsize>(line.size()));
    os.flush();
  }
  // A table without rows writes nothing but still counts as one.
  return 1;
}

}  // namespace RM
