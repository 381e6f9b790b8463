#include "core_ctx/CoreAbsIO.h"

#include <ctime>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core_common/CoreIdAllocator.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreSession.h"
#include "core_ctx/CoreContextManager.h"
#include "core_ctx/CoreCtx.h"

namespace CORE {

namespace {
const char* const kIoSrc = "core_ctx/core_absio";
const wchar_t* const kIoSrcW = L"core_ctx/core_absio";

// A fatal-level report throws L"MSGMGR_FATAL".
void ioError(unsigned int level, const std::wstring& text) {
  coreWriteMessage(static_cast<MSGMGR_LEVEL>(level), kIoSrc, __LINE__, text.c_str());
}

CoreChar* readQuoted(std::wistream& is, CoreChar* buffer, CoreSizeType size) {
  buffer[0] = 0;
  is.get();  // the opening quote
  if (!is.good()) {
    ioError(MSGMGR_ERROR_LEVEL, L"<IO> bad file state");
    return nullptr;
  }
  CoreSizeType n = 0;
  auto overflow = [&](const std::wstring& read) {
    buffer[0] = 0;
    std::wstring t = L"<IO> quoted CoreString \"" + read + L"\" exceeds maximum size " + std::to_wstring(size);
    ioError(MSGMGR_FATAL_LEVEL, t);  // throws L"MSGMGR_FATAL"
  };
  for (;;) {
    std::wistream::int_type c = is.get();
    if (c == std::wistream::traits_type::eof()) break;
    wchar_t ch = static_cast<wchar_t>(c);
    if (ch == L'"') break;
    if (n == size) {
      overflow(std::wstring(buffer, n));
      return nullptr;
    }
    if (ch == L'\\') {
      std::wistream::int_type e = is.get();
      if (e != std::wistream::traits_type::eof()) {
        wchar_t ec = static_cast<wchar_t>(e);
        if (ec == L'\\')
          buffer[n++] = L'\\';
        else if (ec == L'"')
          buffer[n++] = L'"';
        else if (ec == L'n')
          buffer[n++] = L'\n';
        else if (ec == L'r')
          buffer[n++] = L'\r';
        else
          ioError(MSGMGR_ERROR_LEVEL, std::wstring(L"<IO> unknown escaped CoreCharacter '") + ec + L" [" +
                                          std::to_wstring(static_cast<unsigned long>(ec)) + L"] - will be skipped");
      }
    } else {
      buffer[n++] = ch;
    }
    if (!is.good()) break;
  }
  if (n == size) {
    overflow(std::wstring(buffer, n));
    return nullptr;
  }
  buffer[n] = 0;
  if (is.good()) return buffer;
  ioError(MSGMGR_ERROR_LEVEL, std::wstring(L"<IO> bad file state [CoreString read: ") + buffer + L"]");
  return nullptr;
}

void copyCut(CoreChar* buffer, CoreSizeType size, const std::wstring& s) {
  CoreSizeType n = s.size() < size - 1 ? s.size() : size - 1;
  std::wmemcpy(buffer, s.data(), n);
  buffer[n] = 0;
}
}  // namespace

// ---------------------------------------------------------------- string items

void CoreWriteString(std::wostream& os, const CoreChar* text) {
  if (!text) text = L"";
  bool quote = *text == 0 || std::wcspbrk(text, L" \"\\\t\n") != nullptr;
  if (!quote) {
    os << text;
    return;
  }
  os << L'"';
  for (const CoreChar* p = text; *p; ++p) {
    switch (*p) {
      case L'\n':
        os << L"\\n";
        break;
      case L'\r':
        os << L"\\r";
        break;
      case L'"':
        os << L"\\\"";
        break;
      case L'\\':
        os << L"\\\\";
        break;
      default:
        os << *p;
    }
  }
  os << L'"';
}

void CoreWriteId(std::wostream& os, CoreId id) {
  if (id == 0)
    os << L'm';
  else if (id == COREID_UNDEFINED)
    os << L'X';
  else if (id == COREID_MAX)
    os << L'M';
  else
    os << id;
}

namespace {
template <class U>
void writeLetterValue(std::wostream& os, U value) {
  constexpr U kMax = U(~U(0));
  if (value == 0)
    os << L'm';
  else if (value == kMax)
    os << L'X';
  else if (value == kMax - 1)
    os << L'M';
  else
    os << static_cast<unsigned long long>(value);
}

template <class U>
bool readLetterValue(std::wistream& is, U& value) {
  constexpr U kMax = U(~U(0));
  wchar_t c;
  if (!(is >> c)) return false;
  if (c == L'm') {
    value = 0;
  } else if (c == L'M') {
    value = kMax - 1;
  } else if (c == L'X') {
    value = kMax;
  } else {
    // Digits only: the stream's own unsigned reading would take "-1" for the
    // largest value.
    if (c < L'0' || c > L'9') {
      is.putback(c);
      is.setstate(std::ios::failbit);
      return false;
    }
    is.putback(c);
    unsigned long long v = 0;
    if (!(is >> v) || v > static_cast<unsigned long long>(kMax)) {
      is.setstate(std::ios::failbit);
      return false;
    }
    value = static_cast<U>(v);
  }
  return true;
}
}  // namespace

void CoreWriteValue(std::wostream& os, CoreUInt32 value) { writeLetterValue(os, value); }
void CoreWriteValue(std::wostream& os, CoreUInt64 value) { writeLetterValue(os, value); }
bool CoreReadValue(std::wistream& is, CoreUInt32& value) { return readLetterValue(is, value); }
bool CoreReadValue(std::wistream& is, CoreUInt64& value) { return readLetterValue(is, value); }

CoreChar* CoreReadString(std::wistream& is, CoreChar* buffer, CoreSizeType size) {
  wchar_t c;
  if (!(is >> c)) {
    buffer[0] = 0;
    return buffer;
  }
  is.putback(c);
  if (c == L'"') return readQuoted(is, buffer, size);
  std::wstring tok;
  is >> tok;
  copyCut(buffer, size, tok);
  return buffer;
}

void CoreSkipString(std::wistream& is) {
  std::wstring tok;
  is >> tok;
}

CoreIdentifier CoreReadIdentifier(std::wistream& is) {
  wchar_t c;
  if (!(is >> c)) return CoreIdentifier();
  is.putback(c);
  if (c == L'"') {
    std::vector<CoreChar> buf(512, 0);
    readQuoted(is, buf.data(), 512);
    return CoreIdentifier(buf.data());
  }
  std::wstring tok;
  is >> tok;
  return CoreIdentifier(tok.c_str());
}

// ---------------------------------------------------------------- writer

bool CoreAbstractOutputFile::writeVersion() {
  *_stream << L"\"YOQ-Version " << _version << L"\"" << L'\n';
  return true;
}

bool CoreAbstractOutputFile::writeVerboseMode() {
  if (_version >= 200) *_stream << L"\"VerboseMode " << (_verbose ? 1 : 0) << L"\"" << L'\n';
  return true;
}

bool CoreAbstractOutputFile::writeInfo(const CoreCtx& ctx) {
  std::time_t t = std::time(nullptr);
  char buf[64] = {0};
  ctime_r(&t, buf);
  std::wstring created = RT::widen(buf);
  if (!created.empty()) created.back() = L'"';
  *_stream << L"\"Created on: " << created << L'\n';
  CoreIdAllocator& a = getSessionContextManager().getCoreObjectIdAllocator();
  *_stream << L"MaxAllocatedId" << L'\t' << a.getCount() << L'\n';
  CoreWriteString(*_stream, L"Number Of CoreObjects ");
  *_stream << L' ' << ctx.getNumberOfInstances(*CoreObject::ClassInfo()) << L'\n';
  return true;
}

bool CoreAbstractOutputFile::writeHeader(const CoreCtx& ctx) {
  writeVersion();
  writeVerboseMode();
  writeInfo(ctx);
  return true;
}

bool CoreAbstractOutputFile::write(const CoreCtx& ctx) {
  writeHeader(ctx);
  writeData(ctx);
  return true;
}

bool CoreAbstractOutputFile::writeObject(const CoreObject& obj) {
  if (_verbose) *_stream << L"Id" << L'\t';
  CoreWriteId(*_stream, obj.getId());
  *_stream << L'\t';
  obj.write(*this);
  *_stream << L'\n';
  if (_verbose) *_stream << L'\n';
  return true;
}

bool CoreAbstractOutputFile::writeEndOfStream() {
  *_stream << L"CTXENDOFSTREAM" << L'\n';
  _stream->flush();
  return true;
}

bool CoreCtxOutputFile::writeData(const CoreCtx& ctx) {
  const CoreClassInfo* last = nullptr;
  for (CoreCtxConstIterator it(ctx); it.ok(); ++it) {
    const CoreObject& o = **it;
    const CoreClassInfo* ci = o.getClassInfo();
    CoreId id = o.getId();
    if (isVerbose() || ci != last || id == COREID_UNDEFINED || id == COREID_MAX)
      getStream() << ci->getClassName() << L'\n';
    last = ci;
    writeObject(o);
  }
  return true;
}

// ---------------------------------------------------------------- reader

bool CoreAbstractInputFile::readVersion() {
  CoreChar buf[32];
  CoreChar* p = CoreReadString(*_stream, buf, 32);
  _version = 0;
  if (p) {
    std::wistringstream ps(buf);
    std::wstring label;
    double v;
    if (ps >> label >> v) {
      if (v == 1.1)
        _version = 11;
      else if (v > 0)
        _version = static_cast<CoreUInt64>(v);
    }
  }
  return true;
}

bool CoreAbstractInputFile::readVerboseMode() {
  if (_version <= 199) {
    _verbose = true;
    return true;
  }
  CoreChar buf[32];
  CoreChar* p = CoreReadString(*_stream, buf, 32);
  if (!p) return true;
  std::wistringstream ps(buf);
  std::wstring label;
  if (!(ps >> label)) return true;
  long long flag;
  if (ps >> flag) {
    _verbose = flag != 0;
  } else if (!ps.eof()) {
    _verbose = false;
  } else {
    // Only the label: the layout stays verbose.
  }
  return true;
}

bool CoreAbstractInputFile::readInfo() {
  CoreChar buf[512];
  CoreReadString(*_stream, buf, 512);
  CoreIdAllocator& a = getSessionContextManager().getCoreObjectIdAllocator();
  if (_version > 200) {
    std::wstring label;
    unsigned long hw = 0;
    *_stream >> label >> hw;
    CoreId h = static_cast<CoreId>(hw);
    if (h > a.getCount()) a.setCount(h);
  }
  CoreReadString(*_stream, buf, 512);
  unsigned long count = 0;
  *_stream >> count;
  if (_version <= 200 && static_cast<CoreId>(count) > a.getCount()) a.setCount(static_cast<CoreId>(count));
  return true;
}

bool CoreAbstractInputFile::readHeader() {
  if (!readVersion()) return false;
  if (!readVerboseMode()) return false;
  return readInfo();
}

bool CoreAbstractInputFile::read(CoreCtx& ctx, bool) {
  if (!readHeader()) return false;
  return readData(ctx, true);
}

bool CoreAbstractInputFile::readData(CoreCtx& ctx, bool) {
  std::wistream& is = *_stream;
  std::wstring classInForce = L"noExistingType";
  CoreFileInputConstructor reader = nullptr;
  _currentId = COREID_UNDEFINED;
  // A failed extraction leaves the token as it was: a record that cannot be
  // read is read again with the same class and id, and ends the section
  // through the duplicate id it then meets.
  std::wstring token;
  is >> token;
  for (;;) {
    if (is.eof()) break;  // the last extraction reached the end of the dump
    if (token == L"CTXENDOFSTREAM") break;
    bool shortForm = false;
    std::wstring className;
    if (_verbose) {
      className = token;
      CoreSkipString(is);
    } else if (!token.empty() && token[0] >= L'0' && token[0] <= L'9') {
      _currentId = static_cast<CoreId>(RT::atoCI(token.c_str()));
      shortForm = true;
    } else if (token == L"m") {
      _currentId = 0;
      shortForm = true;
    } else {
      className = token;
    }
    if (!shortForm) {
      wchar_t c = 0;
      if (!(is >> c)) {
        if (is.eof()) break;  // cut after the class name: nothing more to read
        _currentId = 0;       // no id could be read: the number's failed extraction gives 0
      } else if (c == L'X') {
        _currentId = COREID_UNDEFINED;
      } else if (c == L'm') {
        _currentId = 0;
      } else if (c == L'M') {
        _currentId = COREID_MAX;
      } else {
        is.putback(c);
        unsigned long v = 0;
        is >> v;  // 0 when no number can be extracted
        _currentId = static_cast<CoreId>(v);
      }
      if (className != classInForce) {
        classInForce = className;
        CoreClassInfo* ci = CoreClassInfo::Get(className.c_str());
        if (!ci) {
          ioError(MSGMGR_ERROR_LEVEL, L"Unkown classname " + className);
          return false;
        }
        reader = ci->getFileInputConstructor();
      }
    }
    CoreMessage(MSGMGR_DEBUG2_LEVEL, __LINE__, kIoSrc)
        << L"Reading  Object of type " << token << L" with Id " << _currentId;
    if (CoreObject* existing = ctx.get(_currentId)) {
      ioError(MSGMGR_ERROR_LEVEL, L"Object Id: " + std::to_wstring(_currentId) + L" with a type " +
                                      std::wstring(existing->getClassName().c_str()) + L" different from current " +
                                      token + L" already exists inside the context");
      return false;
    }
    if (!reader) {
      coreRelAssertReport(L"reader", kIoSrcW, __LINE__);
      // Nothing consumes a failed stream here: the read would go round for ever.
      if (is.fail()) return false;
    } else {
      CoreObject* o = reader(*this, ctx);
      if (o) {
        ctx.add(*o);
      } else if (is.fail()) {
        // No object and no progress: the same would be read again for ever.
        ioError(MSGMGR_ERROR_LEVEL, L"<IO> bad file state");
        return false;
      }
    }
    is >> token;
  }
  return callBackAfterReading(ctx);
}

CoreUInt64 GetCtxDumpFileVersion(const CoreChar* fileName) {
  if (!fileName) return ~CoreUInt64(0);
  std::ifstream f(RT::toUtf8(fileName), std::ios::binary);
  if (!f) return ~CoreUInt64(0);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::wistringstream is(RT::fromUtf8(bytes));
  if (is.peek() == static_cast<std::wistream::int_type>(0xFEFF)) is.get();
  if (bytes.empty()) return 0;
  CoreAbstractInputFile in(is, 300);
  in.readVersion();
  return in.getVersion();
}

}  // namespace CORE
