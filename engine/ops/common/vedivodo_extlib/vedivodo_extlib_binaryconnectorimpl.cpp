/*
 * Exchanges table rows with a remote function module, using the binary row layout described by
 * dictionary signatures. A put() reaches transferData(), which builds the store tables, packs
 * IMPORT and TABLES rows into a FunctionData, makes the call and lets fillModel() write the answer
 * back into the store. For each table, binarySlots() matches signature fields to store columns
 * once, and then extractRmField() or fillRmField() converts field by field according to the type
 * letter. Character fields travel as UTF-16 units, and packed decimals go through text in both
 * directions. A static object at the end registers this implementation with RM::BinaryConnector.
 */
#include "vedivodo_extlib/vedivodo_extlib_binaryconnectorimpl.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "core_common/CoreAssert.h"
#include "core_common/CoreConverter.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreUtfConverter.h"
#include "vedivodo/rm_messages.h"

namespace RM_EXT {

using CORE::CoreInt;
using CORE::CoreSizeType;
using CORE::CoreString;
using RM::FIELD_TYPE;

namespace {

RM::RMMessage binaryMessage(CORE::MSGMGR_LEVEL level) {
  return RM::RMMessage(level, L"vedivodo_extlib/vedivodo_extlib_binaryconnectorimpl");
}

void binaryAssert(const wchar_t* expression, int line) {
  CORE::_corerelassert(expression, L"vedivodo_extlib/vedivodo_extlib_binaryconnectorimpl",
                       static_cast<unsigned long>(line), true);
}

CoreString entryTable(const FunctionMetadataEntry& e) { return readQZVString(e.tableName, sizeof e.tableName); }
CoreString entryField(const FunctionMetadataEntry& e) { return readQZVString(e.fieldName, sizeof e.fieldName); }

// The store column of every signature entry of one table, found once.
struct BinaryFieldSlot {
  // Points into the signature, so slots must not outlive it.
  const FunctionMetadataEntry* entry;
  CoreSizeType position;  // CORESIZETYPE_UNDEFINED: no column
  // False when the field would reach beyond the row buffer. Callers convert a field only if this
  // is true and a column was found.
  bool inRow;
};

// Checks a field against a row length (reported when it does not fit).
bool binaryFieldInRow(const FunctionMetadataEntry& e, std::int64_t rowLength, const CoreString& table) {
  const std::int64_t w = BinaryConnectorImpl::fieldWidth(e);
  if (e.fieldOffset >= 0 && w >= 0 && e.fieldOffset + w <= rowLength) return true;
  binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
      << L"<BinaryConnector> field " << table << L"->" << entryField(e) << L" (offset " << e.fieldOffset << L", " << w
      << L" bytes) lies outside the row of " << rowLength << L" bytes - not transferred";
  return false;
}

// Keeps a slot even for a field without a column or outside the row, so each problem is reported
// once per table and not once per row.
std::vector<BinaryFieldSlot> binarySlots(const Dictionary::TableSignature& ts, const RM::Table& table,
                                         const CoreString& tableName, bool tableNamedColumn, std::int64_t rowLength) {
  std::vector<BinaryFieldSlot> slots;
  for (const FunctionMetadataEntry& e : ts) {
    // Must follow the naming rule of tableSignature2RowStructure(), or the column of a one-field
    // table would not be found.
    const CoreString column = tableNamedColumn ? tableName : entryField(e);
    BinaryFieldSlot s{&e, table.getIndexOf(column), binaryFieldInRow(e, rowLength, tableName)};
    if (s.position == CORE::CORESIZETYPE_UNDEFINED)
      binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"<BinaryConnector> " << tableName << L"-table doesn't contain the needed column " << column
          << L" as specified in the dictionary";
    slots.push_back(s);
  }
  return slots;
}

// Half-bytes are numbered from the left: even numbers are the high half of a byte, odd ones the
// low half. Number 3 is the low half of byte 1. The other half is kept.
void setNibble(unsigned char* field, std::int32_t j, unsigned v) {
  unsigned char& b = field[j / 2];
  if (j % 2 == 0)
    b = static_cast<unsigned char>((b & 0x0F) | (v << 4));
  else
    b = static_cast<unsigned char>((b & 0xF0) | (v & 0x0F));
}
unsigned getNibble(const unsigned char* field, std::int32_t j) {
  return j % 2 == 0 ? field[j / 2] >> 4 : field[j / 2] & 0x0F;
}

const wchar_t* expectedText(FIELD_TYPE t) {
  switch (t) {
    case RM::INT:
      return L", expected INT: ";
    case RM::REAL:
      return L", expected REAL: ";
    case RM::STRING:
      return L", expected STRING: ";
    default:
      return L", expected RAW: ";
  }
}

}  // namespace

// ---------------------------------------------------------------- field layout

FIELD_TYPE BinaryConnectorImpl::fieldTypeOf(const FunctionMetadataEntry& e, bool report) {
  // Decides the store type for a type letter. It is used both when tables are built and when
  // packed decimals are received, so the two agree on the column type.
  switch (e.fieldType) {
    case u'b':
    case u's':
    case u'I':
    case u'8':
    case u'N':
      return RM::INT;
    case u'F':
      return RM::REAL;
    case u'C':
    case u'D':
    case u'T':
      return RM::STRING;
    case u'P':
      // Up to 5 bytes hold at most 9 digits and become a number; longer fields stay text so that
      // no digit is lost. Length 4 without decimals gives INT, length 5 with 2 decimals gives
      // REAL, and length 6 gives STRING whatever its decimals.
      return e.fieldLength > 5 ? RM::STRING : (e.fieldDecimal <= 0 ? RM::INT : RM::REAL);
    case u'X':
      return RM::RAW;
    default:
      if (report)
        binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
            << L"<BinaryConnector> field type '" << static_cast<wchar_t>(e.fieldType) << L"' not supported";
      return RM::INITIAL;
  }
}

// The numeric letters have fixed sizes that the converters copy regardless of fieldLength. For the
// rest, fieldLength counts bytes, so a character field holds half as many UTF-16 units.
std::int64_t BinaryConnectorImpl::fieldWidth(const FunctionMetadataEntry& e) {
  switch (e.fieldType) {
    case u'b':
      return 1;
    case u's':
      return 2;
    case u'I':
      return 4;
    case u'8':
    case u'F':
      return 8;
    default:
      return e.fieldLength;
  }
}

// The row ends where the last entry ends, for example offset 12 plus length 8 gives 20. This
// relies on the signature being ordered so that its last entry lies furthest back.
std::int32_t BinaryConnectorImpl::getTableSignatureSize(const Dictionary::TableSignature& ts) {
  if (ts.empty()) return 0;
  const FunctionMetadataEntry& last = *ts.rbegin();
  // Added in 64 bits so that the sum cannot overflow before it is limited to 0..INT_MAX.
  const std::int64_t size = static_cast<std::int64_t>(last.fieldOffset) + last.fieldLength;
  return size < 0 ? 0 : (size > INT_MAX ? INT_MAX : static_cast<std::int32_t>(size));
}

void BinaryConnectorImpl::tableSignature2RowStructure(const Dictionary::TableSignature& ts, RM::RowStructure& rs,
                                                      bool tablesTable) {
  rs.clear();
  // Only the one column of a one-field TABLES table is named by its table; the
  // IMPORT and EXPORT columns carry their field names whatever table name the
  // application put into their entries.
  const bool tableNamed = tablesTable && ts.size() == 1;
  // A field with an unsupported letter still gets its column, with type INITIAL, so column
  // positions keep following the signature.
  for (const FunctionMetadataEntry& e : ts)
    rs.addColumn(RM::Column(tableNamed ? entryTable(e) : entryField(e), fieldTypeOf(e, true)));
}

// ---------------------------------------------------------------- packed decimals

bool BinaryConnectorImpl::StringToRawBcd(const CORE::CoreChar* text, std::size_t length, unsigned char* field,
                                         std::int32_t fieldLength, std::int32_t fieldDecimal) {
  // Writes decimal text as packed digits, two per byte, with the sign in the last half-byte. Three
  // bytes give n = 5 digits. With 2 decimals, "-12.345" puts 1, 2 at places 1 and 2, and 3, 4 at
  // places 3 and 4; the following 5 rounds the last digit up, giving the bytes 01 23 5D. A false
  // result means the number did not fit or the field has no length.
  if (fieldLength <= 0) return false;
  // Clearing first supplies the leading and trailing zeros that are never written below. Blank
  // text leaves the whole field zero, including the sign place.
  std::memset(field, 0, static_cast<std::size_t>(fieldLength));
  const std::int32_t n = 2 * fieldLength - 1;
  const std::int32_t d = fieldDecimal < 0 ? 0 : fieldDecimal;
  std::size_t b = 0, e = length;
  while (b < e && (text[b] == L' ' || text[b] == L'\t')) ++b;
  while (e > b && (text[e - 1] == L' ' || text[e - 1] == L'\t')) --e;
  if (b == e) return true;
  // The sign is stored before any digit, so the early returns further down already have it in
  // place.
  if (text[b] == L'-') {
    setNibble(field, n, 0xD);
    ++b;
  } else {
    setNibble(field, n, 0xC);
    if (text[b] == L'+') ++b;
  }
  while (b < e && text[b] == L'0') ++b;
  // Skipped leading zeros do not count as digits, so "000123" needs three places. Text consisting
  // only of zeros ends here with just its sign set.
  if (b == e) return true;
  std::size_t dot = b;
  while (dot < e && text[dot] != L'.') ++dot;
  const std::int64_t m = static_cast<std::int64_t>(dot - b);
  // The decimal places are reserved even if the text has no fraction: "1234" with 2 decimals needs
  // 6 places and is refused by a 3-byte field with 5.
  if (m + d > n) return false;  // does not fit: zero digits with the sign
  for (std::int64_t k = 0; k < m; ++k) {
    // The low four bits of a digit character are its value: '7' is 0x37 and gives 7.
    const unsigned v = static_cast<unsigned>(text[b + k]) & 0x0F;
    if (v > 9) return true;
    // Right-aligns the whole digits against the decimal places, so the last of them lands at n - d
    // - 1.
    setNibble(field, static_cast<std::int32_t>(n - d - m + k), v);
  }
  if (dot >= e || dot + 1 >= e) return true;
  std::size_t k = 0;
  // Stops at whichever ends first, the text or the decimal places. "1.5" with 2 decimals keeps the
  // cleared zero and reads 1.50.
  for (; k < static_cast<std::size_t>(d) && dot + 1 + k < e; ++k) {
    const unsigned v = static_cast<unsigned>(text[dot + 1 + k]) & 0x0F;
    if (v > 9) return true;
    setNibble(field, static_cast<std::int32_t>(n - d + k), v);
  }
  // Rounds on the first digit that has no place. The sign is stored apart, so a 5 rounds away from
  // zero for negative numbers as well.
  if (dot + 1 + static_cast<std::size_t>(d) < e) {
    const unsigned next = static_cast<unsigned>(text[dot + 1 + d]) & 0x0F;
    if (next >= 5 && next <= 9) {
      // The carry runs left through the nines. With 5 digits and 2 decimals, "1.999" is stored as
      // 00199 and becomes 00200, while "999.999" turns every digit to zero and carries out of the
      // field.
      std::int32_t j = n - 1;
      for (; j >= 0; --j) {
        const unsigned v = getNibble(field, j) + 1;
        if (v < 10) {
          setNibble(field, j, v);
          break;
        }
        setNibble(field, j, 0);
      }
      if (j < 0) return false;  // rounding carried out of the field
    }
  }
  return true;
}

// Reverses StringToRawBcd(): the bytes 01 23 5D with 2 decimals give "-12.35".
void BinaryConnectorImpl::RawBcdToString(const unsigned char* field, std::int32_t fieldLength,
                                         std::int32_t fieldDecimal, CoreString& out) {
  out.clear();
  if (fieldLength <= 0) return;
  const std::int32_t n = 2 * fieldLength - 1;
  // The count must lie between 0 and n, which fillRmField() checks beforehand. A negative count
  // would push the digit loop past the sign place.
  const std::int32_t d = fieldDecimal;
  // Only 0xD means minus; any other sign value reads as positive.
  if (getNibble(field, n) == 0xD) out += L'-';
  // Skipping zeros may run on into the decimals. For 00 00 5C with 2 decimals it stops at place 4,
  // the whole-digit loop does not run, and the lone "0" added afterwards leads to "0.05".
  std::int32_t j = 0;
  while (j < n && getNibble(field, j) == 0) ++j;
  bool stopped = false;
  const std::size_t start = out.size();
  for (std::int32_t k = j; k < n - d; ++k) {
    const unsigned v = getNibble(field, k);
    if (v > 9) {
      stopped = true;
      break;
    }
    out += static_cast<wchar_t>(L'0' + v);
  }
  // A half-byte above 9 among the whole digits ends the text with the digits read so far, without
  // a decimal part.
  if (stopped) return;
  if (out.size() == start) out += L'0';
  if (d != 0) {
    out += L'.';
    for (std::int32_t k = n - d < 0 ? 0 : n - d; k < n; ++k) {
      const unsigned v = getNibble(field, k);
      if (v > 9) break;
      out += static_cast<wchar_t>(L'0' + v);
    }
  }
}

// ---------------------------------------------------------------- one field

void BinaryConnectorImpl::extractRmField(unsigned char* pData, const FunctionMetadataEntry& rSE, const RM::Row& row,
                                         CoreSizeType p) {
  // The offset is used unchecked, so the caller must have seen inRow for this field. Callers also
  // clear the row first, which means that a field refused below is sent as zero bytes.
  unsigned char* f = pData + rSE.fieldOffset;
  const FIELD_TYPE have = row.getFieldType(p);
  const char16_t letter = rSE.fieldType;
  FIELD_TYPE want = RM::INITIAL;
  switch (letter) {
    case u'b':
    case u's':
    case u'I':
    case u'8':
    case u'N':
      want = RM::INT;
      break;
    case u'F':
      want = RM::REAL;
      break;
    case u'C':
    case u'D':
    case u'T':
      want = RM::STRING;
      break;
    case u'X':
      want = RM::RAW;
      break;
    case u'P':
      // A packed decimal accepts three column types, because fieldTypeOf() can choose any of them
      // depending on length and decimals. The other letters each allow a single type, tested after
      // the switch.
      if (have != RM::STRING && have != RM::INT && have != RM::REAL) {
        binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
            << L"field type for BCD " << entryTable(rSE) << L"->" << entryField(rSE) << L" is "
            << static_cast<int>(have) << L", expected STRING: 3, INT: 1 or REAL: 2";
        return;
      }
      break;
    default:
      binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"<BinaryConnector> type '" << static_cast<wchar_t>(letter) << L"' not supported";
      return;
  }
  if (letter != u'P' && have != want) {
    binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"field type for " << entryTable(rSE) << L"->" << entryField(rSE) << L" is " << static_cast<int>(have)
        << expectedText(want) << static_cast<int>(want);
    return;
  }
  switch (letter) {
    case u'b':
      // Only the low 8 bits are kept, so 300 is sent as 44.
      f[0] = static_cast<unsigned char>(row.getInt(p));
      break;
    case u's': {
      const std::uint16_t v = static_cast<std::uint16_t>(row.getInt(p));
      // Copied bytewise because a field offset need not be aligned for its type.
      std::memcpy(f, &v, 2);
      break;
    }
    case u'I': {
      const CoreInt v = row.getInt(p);
      if (v > INT32_MAX || v < INT32_MIN)
        binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
            << L"<BinaryConnector> CoreInt " << v << L" too big for CoreInt32 of size " << rSE.fieldLength
            << L" - will be truncated";
      // Going through the unsigned types keeps the low 32 bits with a defined result: 4294967297
      // is sent as 1, after the message above.
      const std::int32_t w = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
      std::memcpy(f, &w, 4);
      break;
    }
    case u'8': {
      const CoreInt v = row.getInt(p);
      std::memcpy(f, &v, 8);
      break;
    }
    case u'F': {
      const double v = row.getReal(p);
      std::memcpy(f, &v, 8);
      break;
    }
    case u'N': {
      const CoreInt v = row.getInt(p);
      const std::int32_t chars = rSE.fieldLength / 2;
      wchar_t buf[512];
      // A negative number keeps its last digit: the sign takes one of the places.
      CORE::CItoa(v, buf, 512, static_cast<CORE::CoreUInt32>(v < 0 && chars > 0 ? chars - 1 : chars));
      const CORE::CoreUTF16String u = CORE::CoreUTF32ToUTF16(buf);
      std::size_t units = u.size();
      // Cutting keeps the leading characters, so 12345 in a field of 4 is sent as 1234.
      if (units > static_cast<std::size_t>(chars)) {
        binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
            << L"<BinaryConnector> int " << v << L" too big for string of size " << chars << L" - will be truncated";
        units = static_cast<std::size_t>(chars);
      }
      std::memcpy(f, u.data(), 2 * units);
      break;
    }
    case u'C':
    case u'D':
    case u'T': {
      const std::int32_t chars = rSE.fieldLength / 2;
      // Fills the field with blanks first, so that a shorter string is padded to full width.
      // fillRmField() strips trailing blanks again.
      for (std::int32_t k = 0; k < chars; ++k) {
        const char16_t blank = u' ';
        std::memcpy(f + 2 * k, &blank, 2);
      }
      const CORE::CoreChar* s = row.getString(p);
      // A null string is sent as a field of blanks.
      const CORE::CoreUTF16String u = CORE::CoreUTF32ToUTF16(s ? s : L"");
      std::size_t units = u.size();
      if (units > static_cast<std::size_t>(chars)) {
        binaryMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<BinaryConnector> string '" << (s ? s : L"") << L"' too long ("
                                                << u.size() << L") - will be truncated to " << chars << L" chars";
        units = static_cast<std::size_t>(chars);
      }
      std::memcpy(f, u.data(), 2 * units);
      break;
    }
    case u'P': {
      // All three column types are brought to decimal text first, so StringToRawBcd() alone deals
      // with placement, rounding and overflow.
      CoreString text;
      if (have == RM::STRING) {
        const CORE::CoreChar* s = row.getString(p);
        text = s ? s : L"";
        if (text.size() > 511) text.resize(511);
      } else if (have == RM::INT) {
        wchar_t buf[32];
        text = CORE::CItoa(row.getInt(p), buf, 32, 1);
      } else {
        wchar_t buf[512];
        // A real is formatted with the decimals of the field; a negative count is treated as none,
        // as StringToRawBcd() does.
        text = CORE::CDtoa(row.getReal(p), buf, 512,
                           static_cast<CORE::CoreUInt>(rSE.fieldDecimal < 0 ? 0 : rSE.fieldDecimal));
      }
      // A number that does not fit is only reported, and the row is still sent.
      if (!StringToRawBcd(text.c_str(), text.size(), f, rSE.fieldLength, rSE.fieldDecimal))
        binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
            << L"<BinaryConnector> number " << text << L" does not fit the packed decimal " << entryTable(rSE) << L"->"
            << entryField(rSE) << L" of " << rSE.fieldLength << L" bytes and " << rSE.fieldDecimal << L" decimals";
      break;
    }
    case u'X': {
      const RM::RawSizePair raw = row.getRawSizePair(p);
      // A longer value is cut to the field. A shorter one, or a null pointer, leaves the remaining
      // bytes at the zeros the caller put there.
      const std::size_t n =
          raw.first ? std::min<std::size_t>(raw.second, static_cast<std::size_t>(rSE.fieldLength)) : 0;
      if (n) std::memcpy(f, raw.first, n);
      if (raw.first && raw.second > static_cast<CORE::CoreUInt32>(rSE.fieldLength))
        binaryMessage(CORE::MSGMGR_WARN_LEVEL)
            << L"<BinaryConnector> raw value of " << raw.second << L" bytes cut to " << rSE.fieldLength
            << L" bytes for " << entryTable(rSE) << L"->" << entryField(rSE);
      break;
    }
    default:
      break;
  }
}

void BinaryConnectorImpl::fillRmField(const unsigned char* pData, const FunctionMetadataEntry& rSE, RM::Row& row,
                                      CoreSizeType p) {
  // Counterpart of extractRmField(), with the same need for a field already checked against the
  // row. A type mismatch is reported and leaves the store cell as it was.
  const unsigned char* f = pData + rSE.fieldOffset;
  const char16_t letter = rSE.fieldType;
  const FIELD_TYPE have = row.getFieldType(p);
  auto matches = [&](FIELD_TYPE want) {
    if (have == want) return true;
    binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"field type for " << entryTable(rSE) << L"->" << entryField(rSE) << L" is " << static_cast<int>(have)
        << expectedText(want) << static_cast<int>(want) << L" - not received";
    return false;
  };
  // Reads up to the given number of UTF-16 units and stops early at a zero unit. Trimming removes
  // blanks at the end only, so " AB  " becomes " AB".
  auto units = [&](std::int32_t chars, bool trimBlanks) {
    CORE::CoreUTF16String u;
    for (std::int32_t k = 0; k < chars; ++k) {
      char16_t c;
      std::memcpy(&c, f + 2 * k, 2);
      if (c == 0) break;
      u += c;
    }
    if (trimBlanks)
      while (!u.empty() && u.back() == u' ') u.pop_back();
    return CORE::CoreUTF16ToUTF32(u.c_str());
  };
  switch (letter) {
    case u'b':
      if (matches(RM::INT)) row.set(p, static_cast<CoreInt>(f[0]));
      break;
    case u's': {
      std::uint16_t v;
      std::memcpy(&v, f, 2);
      if (matches(RM::INT)) row.set(p, static_cast<CoreInt>(v));
      break;
    }
    case u'I': {
      std::int32_t v;
      std::memcpy(&v, f, 4);
      // Widening keeps the sign, so -1 arrives as -1.
      if (matches(RM::INT)) row.set(p, static_cast<CoreInt>(v));
      break;
    }
    case u'8': {
      CoreInt v;
      std::memcpy(&v, f, 8);
      if (matches(RM::INT)) row.set(p, v);
      break;
    }
    case u'F': {
      double v;
      std::memcpy(&v, f, 8);
      if (matches(RM::REAL)) row.set(p, v);
      break;
    }
    case u'N': {
      const CoreString text = units(rSE.fieldLength / 2, false);
      // Leading zeros and blanks do no harm here: "00042" gives 42, and a field without digits
      // gives 0.
      if (matches(RM::INT)) row.set(p, static_cast<CoreInt>(std::wcstoll(text.c_str(), nullptr, 10)));
      break;
    }
    case u'C':
    case u'D':
    case u'T':
      if (matches(RM::STRING)) row.set(p, units(rSE.fieldLength / 2, true));
      break;
    case u'P': {
      // Applies the rule the table was built with; a column made with another type is reported by
      // matches() and left alone.
      const FIELD_TYPE want = fieldTypeOf(rSE, false);
      if (!matches(want)) break;
      // A decimal count the digits cannot hold yields a zero of the column's type. Three bytes
      // allow 0 to 5 decimals.
      if (rSE.fieldDecimal > 2 * rSE.fieldLength - 1 || rSE.fieldDecimal < 0) {
        if (want == RM::STRING)
          row.set(p, L"0");
        else if (want == RM::REAL)
          row.set(p, 0.0);
        else
          row.set(p, CoreInt(0));
        break;
      }
      CoreString text;
      RawBcdToString(f, rSE.fieldLength, rSE.fieldDecimal, text);
      // Text columns take the digits as they are; the short fields mapped to INT or REAL are
      // parsed from the same text.
      if (want == RM::STRING)
        row.set(p, text);
      else if (want == RM::INT)
        row.set(p, static_cast<CoreInt>(std::wcstoll(text.c_str(), nullptr, 10)));
      else
        row.set(p, std::wcstod(text.c_str(), nullptr));
      break;
    }
    case u'X':
      // Takes the full field length, so zeros that padded a shorter value on sending come back as
      // part of it.
      if (matches(RM::RAW)) row.set(p, f, static_cast<CORE::CoreUInt32>(rSE.fieldLength));
      break;
    default:
      binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"<BinaryConnector> type '" << static_cast<wchar_t>(letter) << L"' not supported";
  }
}

// ---------------------------------------------------------------- connector

BinaryConnectorImpl::BinaryConnectorImpl()
    : RM::BinaryConnector(false), m_conn(CORE::CoreSession::getSession().getSessionSingleton<CallbackConnection>()) {}

bool BinaryConnectorImpl::hasFunction(const CoreString& fb) {
  binaryMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> BinaryConnector::hasFunction for " << fb;
  // The host is asked only when the dictionary does not yet have the function.
  return m_dictionary.hasFunctionModule(fb) || m_dictionary.requestFunctionModuleFromHost(fb);
}

bool BinaryConnectorImpl::getInterface(const CoreString& fb, RM::VedivodO& rm) {
  binaryMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> BinaryConnector::getInterface for " << fb;
  // IMPORT is to be built here and an existing one replaced, so the caller gets an empty table to
  // fill in. A later put() leaves that table alone.
  return buildTables(fb, rm, false, true);
}

// Answers from the dictionary only and does not ask the host. On failure nameSet keeps its former
// contents.
bool BinaryConnectorImpl::getTableNames(const CoreString& fb, const RM::VedivodO&, RM::StringSet& nameSet) const {
  binaryMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> BinaryConnector::getTableNames for " << fb;
  const Dictionary::FuMoSignatures* sig = m_dictionary.getFunctionModule(fb);
  if (!sig) {
    binaryMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> " << fb << L" is not in dictionary.";
    return false;
  }
  nameSet.clear();
  if (!sig->Import.second.empty()) nameSet.insert(L"IMPORT");
  if (!sig->Export.second.empty()) nameSet.insert(L"EXPORT");
  for (const auto& t : sig->Tables) nameSet.insert(t.first);
  return true;
}

bool BinaryConnectorImpl::put(const CoreString& fb, RM::VedivodO& rm, bool deleteUploadedTableData,
                              bool skipSendTableData) {
  // An empty name list means no restriction, so every table of the function takes part.
  return put(fb, RM::StringVector(), rm, deleteUploadedTableData, skipSendTableData);
}

bool BinaryConnectorImpl::put(const CoreString& fb, const RM::StringVector& tableNames, RM::VedivodO& rm,
                              bool deleteUploadedTableData, bool skipSendTableData) {
  binaryMessage(CORE::MSGMGR_INFO_LEVEL) << L"<BinaryConnector> calling function module " << fb;
  const RM::StringSet selection(tableNames.begin(), tableNames.end());
  return transferData(fb, selection, rm, deleteUploadedTableData, skipSendTableData);
}

// Creates the table if it is missing. An existing table is returned with its structure and rows
// untouched, and differences are only logged; binarySlots() later reports any column that is
// missing and the transfer leaves it out.
RM::Table& BinaryConnectorImpl::buildRmTable(const CoreString& sTableName, const Dictionary::TableSignature& ts,
                                             RM::VedivodO& rRM, bool tablesTable) {
  RM::RowStructure rs;
  tableSignature2RowStructure(ts, rs, tablesTable);
  RM::Table* existing = rRM.getTable(sTableName);
  if (!existing) return rRM.createTable(sTableName, rs, 50);
  binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<BinaryConnector> table " << sTableName << L" already exists in RM";
  // The two subset tests look in opposite directions. Dictionary columns absent from the table
  // cause a warning, while extra columns in the table are merely noted.
  if (!rs.isSubsetOf(existing->getTableStructure()))
    binaryMessage(CORE::MSGMGR_WARN_LEVEL) << L"<BinaryConnector> table " << sTableName
                                           << L" has inconsistent table type. Application interface does not fit to "
                                              L"optimizer interface";
  if (!existing->getTableStructure().isSubsetOf(rs))
    binaryMessage(CORE::MSGMGR_INFO_LEVEL) << L"<BinaryConnector> row-structure of existing table " << sTableName
                                           << L" has more columns than defined in dictionary";
  return *existing;
}

// Prepares the store tables of a function: IMPORT according to the two flags, EXPORT always new,
// TABLES created only where missing. Returns false, before touching the store, if neither the
// dictionary nor the host knows the function.
bool BinaryConnectorImpl::buildTables(const CoreString& sFuMoName, RM::VedivodO& rRM, bool bSkipImportTable,
                                      bool bDeleteImportTable) {
  binaryMessage(CORE::MSGMGR_DEBUG1_LEVEL) << L"<BinaryConnector> building RM-tables for function module " << sFuMoName;
  const Dictionary::FuMoSignatures* sig = m_dictionary.getFunctionModule(sFuMoName);
  // A successful request only loads the dictionary, so the signature has to be looked up again.
  if (!sig && m_dictionary.requestFunctionModuleFromHost(sFuMoName)) sig = m_dictionary.getFunctionModule(sFuMoName);
  if (!sig) {
    binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"<BinaryConnector> Failed to retrieve signature of function module " << sFuMoName;
    return false;
  }
  if (!bSkipImportTable && !sig->Import.second.empty()) {
    if (bDeleteImportTable && rRM.hasTable(L"IMPORT")) {
      binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<BinaryConnector> delete table IMPORT (replacing) from RM";
      rRM.deleteTable(CoreString(L"IMPORT"));
    }
    buildRmTable(L"IMPORT", sig->Import.second, rRM, false);
    binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<BinaryConnector> IMPORT table built";
  }
  if (!sig->Export.second.empty()) {
    // EXPORT is rebuilt each time, so no row or column from an earlier call remains. Table
    // pointers and views taken from the old one must not be used afterwards.
    if (rRM.hasTable(L"EXPORT")) {
      binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<BinaryConnector> table EXPORT already exists in RM. Will be "
                                                  L"deleted.";
      rRM.deleteViewsAndTable(L"EXPORT");
    }
    buildRmTable(L"EXPORT", sig->Export.second, rRM, false);
    binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<BinaryConnector> EXPORT table built";
  }
  CoreSizeType n = 0;
  // Tables already present keep their rows here, since these are the data transferData() is about
  // to send.
  for (const auto& t : sig->Tables) {
    buildRmTable(t.first, t.second, rRM, true);
    ++n;
  }
  binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<BinaryConnector> " << n << L" TABLES table(s) built";
  return true;
}

void BinaryConnectorImpl::extractImportData(const Dictionary::FuMoSignatures& sig, RM::VedivodO& rRM,
                                            FunctionData& data) {
  // Packs the first row of IMPORT into entry 0; further rows are ignored. Call it only for a
  // signature with import fields, because otherwise entry 0 belongs to the first TABLES table.
  const RM::Table* t = rRM.getTable(L"IMPORT");
  if (!t) {
    binaryAssert(L"rRM.hasTable(L\"IMPORT\")", __LINE__);
    return;
  }
  // Entry 0 then stays unfilled but is still reserved, since extractTableData() starts at 1
  // regardless.
  if (t->getNbOfRows() == 0) return;
  FunctionDataTable& entry = data.tables[0];
  copyQZVString(entry.tableName, sizeof entry.tableName, L"IMPORT");
  const std::int32_t length = getTableSignatureSize(sig.Import.second);
  entry.initTable(length, 1);
  // Gaps between fields and fields that are not transferred go out as zeros.
  std::memset(entry.rows[0], 0, static_cast<std::size_t>(length));
  const std::vector<BinaryFieldSlot> slots = binarySlots(sig.Import.second, *t, L"IMPORT", false, length);
  const RM::Row& row = t->getRow(0);
  for (const BinaryFieldSlot& s : slots)
    if (s.inRow && s.position != CORE::CORESIZETYPE_UNDEFINED) extractRmField(entry.rows[0], *s.entry, row, s.position);
}

void BinaryConnectorImpl::extractTableData(const Dictionary::FuMoSignatures& sig, const RM::StringSet& rTableNames,
                                           RM::VedivodO& rRM, FunctionData& data, std::vector<RM::Table*>& packed) {
  // Counts the filled entries and moves on only for tables that are packed, so skipped ones leave
  // no hole. With import fields and tables A, B, C where B is not selected, A takes entry 1, C
  // takes entry 2, and entry 3 stays unused at the end.
  std::int32_t next = sig.Import.second.empty() ? 0 : 1;
  for (const auto& [name, ts] : sig.Tables) {
    RM::Table* t = rRM.getTable(name);
    if (!t || ts.empty()) {
      binaryMessage(CORE::MSGMGR_INFO_LEVEL) << L"flooo no data for " << name;
      continue;
    }
    if (!rTableNames.empty() && !rTableNames.count(name)) {
      binaryMessage(CORE::MSGMGR_DEBUG1_LEVEL)
          << L"<BinaryConnector> skipping table " << name << L" as it wasn't selected for upload.";
      continue;
    }
    FunctionDataTable& entry = data.tables[next++];
    copyQZVString(entry.tableName, sizeof entry.tableName, name);
    const std::int32_t length = getTableSignatureSize(ts);
    const CoreSizeType rows = t->getNbOfRows();
    // The row count is limited to the 32-bit range of the entry, and the loop below runs over that
    // limited count.
    entry.initTable(length, static_cast<std::int32_t>(rows > INT_MAX ? INT_MAX : rows));
    // An empty table is still announced by name with no rows, but it is not added to packed.
    if (rows == 0) continue;
    const std::vector<BinaryFieldSlot> slots = binarySlots(ts, *t, name, ts.size() == 1, length);
    for (std::int32_t r = 0; r < entry.rowSize; ++r) {
      std::memset(entry.rows[r], 0, static_cast<std::size_t>(length));
      const RM::Row& row = t->getRow(static_cast<CoreSizeType>(r));
      for (const BinaryFieldSlot& s : slots)
        if (s.inRow && s.position != CORE::CORESIZETYPE_UNDEFINED)
          extractRmField(entry.rows[r], *s.entry, row, s.position);
    }
    binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<BinaryConnector> sending table " << name << L" with " << rows
                                             << L" rows and " << t->getNbOfColumns() << L" columns";
    // Records the tables whose rows were really sent, as only these may be emptied after the call.
    packed.push_back(t);
  }
}

void BinaryConnectorImpl::fillExportData(const Dictionary::TableSignature& ts, RM::VedivodO& rRM,
                                         const FunctionDataTable& entry) {
  RM::Table* t = rRM.getTable(L"EXPORT");
  if (!t) {
    binaryAssert(L"rRM.hasTable(L\"EXPORT\")", __LINE__);
    return;
  }
  // Checks the fields against the row length in the answer and not the one from the dictionary, so
  // a shorter row is not read past its end.
  const std::vector<BinaryFieldSlot> slots = binarySlots(ts, *t, L"EXPORT", false, entry.rowLength);
  // Exactly one row is added, so the caller must have emptied the table and made sure that rows[0]
  // exists.
  RM::Row& row = t->addRow();
  for (const BinaryFieldSlot& s : slots)
    if (s.inRow && s.position != CORE::CORESIZETYPE_UNDEFINED) fillRmField(entry.rows[0], *s.entry, row, s.position);
}

void BinaryConnectorImpl::fillTableData(const Dictionary::TableSignature& ts, RM::VedivodO& rRM,
                                        const FunctionDataTable& entry) {
  if (ts.empty()) return;
  const CoreString name = readQZVString(entry.tableName, sizeof entry.tableName);
  RM::Table* t = rRM.getTable(name);
  if (!t) {
    binaryAssert(L"rRM.hasTable(tableName)", __LINE__);
    return;
  }
  // Received rows are appended to those already there; the old count only selects the message at
  // the end.
  const CoreSizeType before = t->getNbOfRows();
  const std::vector<BinaryFieldSlot> slots = binarySlots(ts, *t, name, ts.size() == 1, entry.rowLength);
  for (std::int32_t r = 0; r < entry.rowSize; ++r) {
    // A missing row is passed over before addRow(), so it leaves no blank row in the store.
    if (!entry.rows[r]) continue;
    RM::Row& row = t->addRow();
    for (const BinaryFieldSlot& s : slots)
      if (s.inRow && s.position != CORE::CORESIZETYPE_UNDEFINED) fillRmField(entry.rows[r], *s.entry, row, s.position);
  }
  if (before > 0)
    binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL)
        << L"<BinaryConnector> added " << entry.rowSize << L" rows to table " << name;
  else
    binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<BinaryConnector> received table " << name << L" with "
                                             << t->getNbOfRows() << L" rows and " << t->getNbOfColumns() << L" columns";
}

// Goes by the tables named in the answer, not by those in the signature. EXPORT is handled first
// and ignores the name selection, which restricts only the other tables.
void BinaryConnectorImpl::fillModel(const Dictionary::FuMoSignatures& sig, const RM::StringSet& rTableNames,
                                    RM::VedivodO& rRM, const FunctionData& result) {
  if (result.tableSize <= 0 || !result.tables) return;
  for (std::int32_t i = 0; i < result.tableSize; ++i) {
    const FunctionDataTable& entry = result.tables[i];
    const bool hasRows = entry.rowSize > 0 && entry.rows;
    const CoreString name = readQZVString(entry.tableName, sizeof entry.tableName);
    if (name == L"EXPORT") {
      // Without a row in the answer, EXPORT is left as buildTables() made it.
      if (!hasRows || !entry.rows[0]) continue;
      RM::Table* t = rRM.getTable(L"EXPORT");
      if (!t) {
        binaryAssert(L"rRM.hasTable(L\"EXPORT\")", __LINE__);
        continue;
      }
      // Emptied so that only the received row remains, also if the answer carries EXPORT more than
      // once.
      t->clear();
      binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<BinaryConnector> delete contents of table EXPORT";
      if (!sig.Export.second.empty()) fillExportData(sig.Export.second, rRM, entry);
      binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"<BinaryConnector> received table EXPORT with " << t->getNbOfRows()
                                               << L" rows and " << t->getNbOfColumns() << L" columns";
      continue;
    }
    // An empty table in the answer does not clear its counterpart in the store.
    if (!hasRows) continue;
    if (!rRM.hasTable(name)) {
      binaryMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<BinaryConnector> fillModel: table " << name << L" not in VedivodO!";
    } else if (!rTableNames.empty() && !rTableNames.count(name)) {
      binaryMessage(CORE::MSGMGR_DEBUG1_LEVEL)
          << L"<BinaryConnector> skipping table " << name << L" as it wasn't selected for download.";
    } else {
      const auto it = sig.Tables.find(name);
      if (it != sig.Tables.end())
        fillTableData(it->second, rRM, entry);
      else
        binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
            << L"<BinaryConnector> fillModel: table " << name << L" not in dictionary!";
    }
  }
}

// Runs one complete call. The order matters: tables are built before packing, the sent rows are
// dropped only after a successful call, and the answer is stored last.
bool BinaryConnectorImpl::transferData(const CoreString& sFuMoName, const RM::StringSet& rTableNames, RM::VedivodO& rRM,
                                       bool bDeleteUploadedTableData, bool skipSendTableData) {
  // The flags leave IMPORT alone, since it holds the caller's input. EXPORT is replaced already at
  // this point, so a call that fails later leaves it empty.
  if (!buildTables(sFuMoName, rRM, true, false)) {
    binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"<BinaryConnector> buildTables() failed for function module " << sFuMoName;
    return false;
  }
  const Dictionary::FuMoSignatures* sig = m_dictionary.getFunctionModule(sFuMoName);
  if (!sig) {
    binaryMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"<BinaryConnector> failed to get signature from dictionary for function module " << sFuMoName;
    return false;
  }
  // One entry per TABLES table plus one for IMPORT, the most that can be packed: import fields and
  // three tables give 4. Skipped tables leave entries unused.
  const std::int32_t entries = (sig->Import.second.empty() ? 0 : 1) + static_cast<std::int32_t>(sig->Tables.size());
  FunctionData data(entries);
  if (!sig->Import.second.empty()) extractImportData(*sig, rRM, data);
  std::vector<RM::Table*> packed;
  // With the table data skipped, packed stays empty and the deletion after the call has nothing to
  // clear.
  if (skipSendTableData)
    binaryMessage(CORE::MSGMGR_DEBUG1_LEVEL) << L"<BinaryConnector> Skip filling data for all tables for function "
                                                L"module "
                                             << sFuMoName;
  else
    extractTableData(*sig, rTableNames, rRM, data, packed);
  // Takes ownership of the returned data, which is freed on leaving the function. A null pointer
  // means that the call failed.
  std::unique_ptr<FunctionData> result(m_conn.callKOBLFunctionModule(sFuMoName, data));
  if (!result) {
    binaryMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<BinaryConnector> callKOBLFunctionModule() failed for function "
                                               L"module "
                                            << sFuMoName;
    return false;  // the rows that were sent stay in the store
  }
  // The call succeeded: the rows sent for deletion make room for what came back.
  if (bDeleteUploadedTableData) {
    // fillModel() appends, so this decides what the store holds afterwards: with 3 rows sent and 2
    // returned, a table ends with 2 rows if cleared here and with 5 if not.
    for (RM::Table* t : packed) {
      binaryMessage(CORE::MSGMGR_DEBUG2_LEVEL)
          << L"<BinaryConnector> deleting upload data (all rows) of table " << t->getName();
      t->clear();
    }
  }
  fillModel(*sig, rTableNames, rRM, *result);
  return true;
}

namespace {
RM::BinaryConnector* makeBinaryConnectorImpl() { return new BinaryConnectorImpl(); }
// The constructor of the static object below runs during static initialization and hands over the
// maker function, so RM::BinaryConnector can create this class without naming it.
struct BinaryConnectorImplRegistration {
  BinaryConnectorImplRegistration() { RM::BinaryConnector::setImplMaker(&makeBinaryConnectorImpl); }
} g_binaryConnectorImplRegistration;
}  // namespace

}  // namespace RM_EXT
