#include "vedivodo/rm_textconverter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

#include "core_common/CoreAssert.h"
#include "core_common/CoreTime.h"
#include "vedivodo/rm_helper.h"
#include "vedivodo/rm_messages.h"

namespace RM {

namespace {

const wchar_t* const kTextConverterRevision = L"vedivodo/rm_textconverter 1.0";
constexpr CoreSizeType kInitialTextLength = 9;  // "<initial>", also the width of a RAW cell without bytes

// Decimal text of an integer; the number of characters written (at most 20).
std::size_t textIntFormat(CoreInt v, wchar_t* out) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  const std::size_t n = static_cast<std::size_t>(r.ptr - buf);
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<wchar_t>(buf[k]);
  return n;
}

// A real as %.17g writes it; "nan(ind)" for NaN, "inf" and "-inf" for the infinities.
std::size_t textRealFormat(double v, wchar_t* out) {
  char buf[40];
  std::size_t n = 0;
  if (std::isnan(v)) {
    std::memcpy(buf, "nan(ind)", 8);
    n = 8;
  } else if (std::isinf(v)) {
    const char* t = v < 0 ? "-inf" : "inf";
    n = std::strlen(t);
    std::memcpy(buf, t, n);
  } else {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    n = static_cast<std::size_t>(r.ptr - buf);
  }
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<wchar_t>(buf[k]);
  return n;
}

bool textNeedsEscape(const CoreChar* s) {
  for (; *s; ++s)
    if (*s == L'\n' || *s == L'\r' || *s == L'\\') return true;
  return false;
}

CoreSizeType textStringLength(const CoreChar* s) {
  CoreSizeType n = 0;
  for (; *s; ++s) n += (*s == L'\n' || *s == L'\r' || *s == L'\\') ? 2 : 1;
  return n;
}

void textPadded(std::wostream& os, const CoreString& text, CoreSizeType width) {
  os << text;
  for (CoreSizeType k = text.size(); k < width; ++k) os.put(L' ');
}

void textNamedLine(std::wostream& os, const std::vector<CoreString>& texts, const std::vector<CoreSizeType>& widths) {
  os << L"//";
  const std::size_t n = texts.size();
  for (std::size_t j = 0; j < n; ++j) {
    os.put(L' ');
    if (j + 1 < n)
      textPadded(os, texts[j], widths[j]);
    else
      os << texts[j];
  }
  os.put(L'\n');
  os.flush();
}

bool isBlankOrTab(CoreChar c) { return c == L' ' || c == L'\t'; }

}  // namespace

// ---------------------------------------------------------------- string cells

void TextConverter::escapeText(const CoreChar* text, CoreString& out) {
  out.clear();
  if (!text) return;
  for (const CoreChar* p = text; *p; ++p) {
    switch (*p) {
      case L'\n':
        out += L"\\n";
        break;
      case L'\r':
        out += L"\\r";
        break;
      case L'\\':
        out += L"\\\\";
        break;
      default:
        out += *p;
    }
  }
}

void TextConverter::unescapeText(const CoreString& text, CoreString& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    const CoreChar c = text[k];
    if (c == L'\\' && k + 1 < text.size()) {
      const CoreChar e = text[k + 1];
      if (e == L'n' || e == L'r' || e == L'\\') {
        out += e == L'n' ? L'\n' : (e == L'r' ? L'\r' : L'\\');
        ++k;
        continue;
      }
    }
    out += c;  // any other backslash stays as it stands
  }
}

// ---------------------------------------------------------------- writing

CoreSizeType TextConverter::from(std::wostream& stream, VedivodO& model) {
  std::vector<CoreString> names;
  model.getTableNames(names);
  return from(stream, names, model);
}

CoreSizeType TextConverter::from(std::wostream& stream, const std::vector<CoreString>& tableNames, VedivodO& model) {
  stream << L"# converted by " << kTextConverterRevision << L'\n';
  return writeStream(stream, tableNames, model);
}

CoreSizeType TextConverter::writeStream(std::wostream& os, VedivodO& rm) {
  std::vector<CoreString> names;
  rm.getTableNames(names);
  return writeStream(os, names, rm);
}

CoreSizeType TextConverter::writeStream(std::wostream& os, const std::vector<CoreString>& tableNames, VedivodO& rm) {
  StreamStateKeeper<wchar_t> keep(os);
  std::tm now{};
  CORE::getCurrentLocalTime(now);
  wchar_t line[64];
  std::swprintf(line, 64, L"// DATE %04d/%02d/%02d\n", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  os << line;
  os.flush();
  std::swprintf(line, 64, L"// TIME %02d:%02d:%02d\n", now.tm_hour, now.tm_min, now.tm_sec);
  os << line;
  os.flush();
  os.setf(std::ios_base::left, std::ios_base::adjustfield);
  CoreSizeType count = 0;
  for (const CoreString& name : tableNames) {
    const Table* table = rm.getTable(name);
    os << L"//\n";
    os.flush();
    if (writeTable(table, os)) {
      ++count;
    } else {
      RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> writeTable(\"" << name << L"\") failed";
    }
  }
  return count;
}

TextConverter::SizeTypeVector TextConverter::detectColumnWiths(const Table& table) {
  const RowStructure& rs = table.getTableStructure();
  const CoreSizeType n = rs.getNbOfColumns();
  SizeTypeVector w(n, 0);
  wchar_t buf[64];
  for (CoreSizeType j = 0; j < n; ++j) {
    const Column& c = rs.getColumnAt(j);
    CoreSizeType width = std::max<CoreSizeType>(c.getName().size(), std::wcslen(c.getTypeAsString()));
    const FIELD_TYPE type = c.getType();
    switch (type) {
      case INT:
        for (CoreSizeType r = 0; r < table.getNbOfRows(); ++r)
          width = std::max<CoreSizeType>(width, textIntFormat(table.getRow(r).getInt(j), buf));
        break;
      case REAL: {
        for (CoreSizeType r = 0; r < table.getNbOfRows(); ++r) {
          const double v = table.getRow(r).getReal(j);
          if (v == 0.0) continue;
          if (r > 0 && table.getRow(r - 1).fieldAt(j).i == table.getRow(r).fieldAt(j).i) continue;
          width = std::max<CoreSizeType>(width, textRealFormat(v, buf));
        }
        break;
      }
      case STRING:
        for (CoreSizeType r = 0; r < table.getNbOfRows(); ++r) {
          const CoreChar* s = table.getRow(r).getString(j);
          if (s) width = std::max<CoreSizeType>(width, textStringLength(s));
        }
        break;
      case RAW:
        for (CoreSizeType r = 0; r < table.getNbOfRows(); ++r) {
          const Row& row = table.getRow(r);
          width = std::max<CoreSizeType>(width, row.getRaw(j) ? 2 * row.getFieldByteSize(j) : kInitialTextLength);
        }
        break;
      case INITIAL:
        if (table.getNbOfRows() > 0) width = std::max<CoreSizeType>(width, kInitialTextLength);
        break;
      default:
        break;
    }
    w[j] = width;
  }
  return w;
}

bool TextConverter::writeTable(const Table* table, std::wostream& fs) {
  if (!table) return false;
  fs << L"// TABLE " << table->getName() << L'\n';
  fs.flush();
  const RowStructure& rs = table->getTableStructure();
  const CoreSizeType n = rs.getNbOfColumns();
  const SizeTypeVector w = detectColumnWiths(*table);
  std::vector<CoreString> names, types;
  std::vector<CoreSizeType> widths(w.begin(), w.end());
  for (CoreSizeType j = 0; j < n; ++j) {
    names.push_back(rs.getColumnAt(j).getName());
    types.push_back(rs.getColumnAt(j).getTypeAsString());
  }
  textNamedLine(fs, names, widths);
  textNamedLine(fs, types, widths);
  if (n == 0) return fs.good();

  std::vector<CoreSizeType> s(n + 1);
  s[0] = 3;
  for (CoreSizeType j = 0; j < n; ++j) s[j + 1] = s[j] + w[j] + 1;
  std::vector<wchar_t, CORE::CoreAllocator<wchar_t>> line(s[n] + w[n - 1] + 1, L' ');
  CoreString escaped;
  for (CoreSizeType r = 0; r < table->getNbOfRows(); ++r) {
    const Row& row = table->getRow(r);
    for (CoreSizeType j = 0; j < n; ++j) {
      if (r > 0 && table->getRow(r - 1).fieldAt(j).i == row.fieldAt(j).i) continue;
      wchar_t* cell = line.data() + s[j];
      std::wmemset(cell, L' ', w[j]);
      switch (rs.getColumnAt(j).getType()) {
        case BOOL:
          cell[0] = row.getBool(j) ? L'1' : L'0';
          break;
        case INT:
          textIntFormat(row.getInt(j), cell);
          break;
        case REAL:
          textRealFormat(row.getReal(j), cell);
          break;
        case STRING: {
          const CoreChar* text = row.getString(j);
          if (!text) break;
          if (textNeedsEscape(text)) {
            escapeText(text, escaped);
            text = escaped.c_str();
          }
          for (CoreSizeType k = 0; k < w[j] && text[k]; ++k) cell[k] = text[k];
          break;
        }
        case RAW:
          if (row.getRaw(j)) row.getRawAsHexString(j, cell, w[j] + 1);
          for (CoreSizeType k = 0; k <= w[j]; ++k)
            if (cell[k] == 0) cell[k] = L' ';
          break;
        case INITIAL:
          for (CoreSizeType k = 0; k < w[j] && k < kInitialTextLength; ++k) cell[k] = L"<initial>"[k];
          break;
        default:
          CORE::_corerelassert(L"0 && CL(\"we shouldn't be here\")", L"vedivodo/rm_textconverter", __LINE__, true);
      }
    }
    CoreSizeType end = s[n] - 1;
    const CoreSizeType lowest = s[n - 1] - 1;
    while (end > lowest && (line[end] == L' ' || line[end] == L'\n' || line[end] == 0)) --end;
    line[end + 1] = L'\n';
    fs.write(line.data(), static_cast<std::streamsize>(end + 2));
    line[end + 1] = L' ';
  }
  return fs.good();
}

// ---------------------------------------------------------------- reading

void TextConverter::Reader::readline(CoreString& line) {
  ++m_nLineno;
  line.clear();
  if (!m_inputStream) return;
  // The standard library's getline into its own string type takes the
  // stream buffer's characters a run at a time up to the line end, where the
  // generic one (for the engine's string) takes them one by one.
  m_lineBuffer.clear();  // a stream already at its end leaves the buffer as it is
  std::getline(*m_inputStream, m_lineBuffer);
  line.assign(m_lineBuffer.data(), m_lineBuffer.size());
  if (!line.empty() && line.back() == L'\r') line.pop_back();
}

void TextConverter::error() { ++m_nErrors; }

CoreSizeType TextConverter::to(std::wistream& stream, VedivodO& model) {
  m_nErrors = 0;
  m_reader.setStream(stream);
  CoreSizeType count = 0;
  loadTables(model, count);
  m_reader.close();
  return count;
}

void TextConverter::loadTables(VedivodO& rm, CoreSizeType& tcount) {
  tcount = 0;
  CoreString line, nextLine;
  while (m_reader.good() || !nextLine.empty()) {
    if (nextLine.empty()) {
      m_reader.readline(line);
    } else {
      line.swap(nextLine);
      nextLine.clear();
    }
    const CoreSizeType N = m_reader.getLineNumber();
    if (line.empty()) continue;
    if (line[0] == L'#') {
      RMMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<RM> [line " << N << L"] skipping comment-line: " << line;
      continue;
    }
    if (line.size() >= 2 && line[0] == L'/' && line[1] == L'/') {
      std::size_t k = 2;
      while (k < line.size() && isBlankOrTab(line[k])) ++k;
      if (k >= line.size()) continue;
      std::size_t e = k;
      while (e < line.size() && !isBlankOrTab(line[e]) && line[e] != L'\n' && line[e] != L'\r') ++e;
      if (line.compare(k, e - k, L"TABLE") == 0 && e - k == 5) {
        std::size_t b = e;
        while (b < line.size() && isBlankOrTab(line[b])) ++b;
        CoreString name;
        if (b < line.size()) {
          name = line.substr(b);
          const std::size_t last = name.find_last_not_of(L' ');
          name.erase(last == CoreString::npos ? 0 : last + 1);
        }
        if (name.empty()) {
          name = L"ANONYMOUS_TABLE_AT_LINE_" + CoreString(std::to_wstring(N).c_str());
          RMMessage(CORE::MSGMGR_ERROR_LEVEL)
              << L"<RM> no table-name after TABLE keyword found. Table will be named: " << name;
          error();
        }
        readTable(name, nextLine, rm);
        ++tcount;
      } else {
        RMMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> [line " << N << L"] skipping line with unknown keyword: " << line;
      }
      continue;
    }
    RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> [line " << N << L"] parsing error at line: " << line;
    error();
  }
}

namespace {
struct TextTypeName {
  const wchar_t* name;
  std::size_t length;
  FIELD_TYPE type;
};
const TextTypeName kTextTypeNames[] = {{L"REAL", 4, REAL},       {L"STRING", 6, STRING}, {L"BOOL", 4, BOOL},
                                       {L"INITIAL", 7, INITIAL}, {L"INT", 3, INT},       {L"RAW", 3, RAW}};
}  // namespace

bool TextConverter::readTable(const CoreString& tableName, CoreString& nextLine, VedivodO& rm) {
  RMMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> [line " << m_reader.getLineNumber() << L"] reading table " << tableName;
  nextLine.clear();
  CoreString names, types;
  m_reader.readline(names);
  m_reader.readline(types);
  RowStructure rs;
  std::vector<CoreSizeType> starts;
  std::size_t p = 3;
  while (p < types.size() && types[p] == L' ') ++p;
  while (p < types.size()) {
    const TextTypeName* match = nullptr;
    for (const TextTypeName& t : kTextTypeNames)
      if (types.compare(p, t.length, t.name) == 0 && p + t.length <= types.size()) {
        match = &t;
        break;
      }
    if (!match) {
      RMMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"<RM> [line " << m_reader.getLineNumber() << L"] illegal type in " << types << L" (column " << p << L")";
      error();
      break;
    }
    std::size_t next = p + match->length;
    while (next < types.size() && types[next] == L' ') ++next;
    CoreString colName;
    if (p < names.size()) colName = names.substr(p, (next < types.size() ? next : CoreString::npos) - p);
    const std::size_t last = colName.find_last_not_of(L' ');
    colName.erase(last == CoreString::npos ? 0 : last + 1);
    rs.addColumn(Column(colName, match->type));
    starts.push_back(p);
    p = next;
  }
  if (rm.hasTable(tableName)) {
    rm.deleteTable(tableName);
    RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> existing table " << tableName << L" replaced with file data";
  }
  Table& table = rm.createTable(tableName, rs, 50);
  const CoreSizeType nc = starts.size();
  CoreString line, cell, text;
  while (m_reader.good()) {
    m_reader.readline(line);
    if (line.empty()) break;
    if (line[0] == L'#') {
      RMMessage(CORE::MSGMGR_DEBUG2_LEVEL)
          << L"<RM> [line " << m_reader.getLineNumber() << L"] readTable - skipping comment-line: " << line;
      continue;
    }
    if (line[0] != L' ') {
      nextLine.swap(line);
      break;
    }
    Row& row = table.addRow();
    const std::size_t last = line.find_last_not_of(L' ');
    const std::size_t L = last == CoreString::npos ? 0 : last + 1;
    for (CoreSizeType i = 0; i < nc; ++i) {
      const std::size_t pi = starts[i];
      if (L <= pi) {
        cell.clear();
      } else if (i + 1 == nc) {
        cell.assign(line, pi, L - pi);
      } else {
        const std::size_t pn = starts[i + 1];
        cell.assign(line, pi, (pn < L ? pn - 1 : L) - pi);
      }
      if (row.getFieldType(i) == STRING) {
        const std::size_t e = cell.find_last_not_of(L' ');
        cell.erase(e == CoreString::npos ? 0 : e + 1);
        unescapeText(cell, text);
        row.set(i, text);
      } else {
        RMHelper::setFieldValueFromString(cell, row, i);
      }
    }
  }
  RMMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> read table " << table.getName() << L" with " << table.getNbOfRows()
                                      << L" rows";
  return true;
}

}  // namespace RM
