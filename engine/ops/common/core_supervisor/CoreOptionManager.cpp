#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core_common/CoreSession.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreOptions.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace CORE {

namespace {
const wchar_t* const kOptSrc = L"core_supervisor/core_optmgr";

std::wstring LTrimm(const std::wstring& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == L'\t' || s[i] == L'\r' || s[i] == L' ')) ++i;
  return s.substr(i);
}
std::wstring RTrimm(const std::wstring& s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == L'\r' || s[n - 1] == L' ')) --n;
  return s.substr(0, n);
}
std::wstring Trimm(const std::wstring& s) { return RTrimm(LTrimm(s)); }

template <class V>
void rangeWarning(const CoreChar* section, const CoreChar* key, V v, V minV, V maxV, V def) {
  CoreMessageManager& m = getMsgMgr();
  m.initMessage(m, MSGMGR_WARN_LEVEL, __LINE__, kOptSrc)
      << L"Value of profile parameter [" << section << L"]" << key << L" = " << v << L" out of range [" << minV << L";"
      << maxV << L"]" << L". Returning default value " << def << L"." << MsgEndline;
}
}  // namespace

const CoreString* CoreOptionManager::lookup(const CoreChar* section, const CoreChar* key) const {
  auto s = m_sections.find(section);
  if (s == m_sections.end()) return nullptr;
  auto k = s->second.find(key);
  return k == s->second.end() ? nullptr : &k->second;
}

const CoreChar* CoreOptionManager::getProfileValue(const CoreChar* section, const CoreChar* key,
                                                   const CoreChar* def) const {
  const CoreString* v = lookup(section, key);
  return v ? v->c_str() : def;
}

bool CoreOptionManager::getProfileValue(const CoreChar* section, const CoreChar* key, bool def) const {
  const CoreString* v = lookup(section, key);
  return v ? RT::string2Bool(v->c_str()) : def;
}

CoreInt CoreOptionManager::getProfileValue(const CoreChar* section, const CoreChar* key, CoreInt def, CoreInt minV,
                                           CoreInt maxV) const {
  const CoreString* t = lookup(section, key);
  if (!t) return def;
  CoreInt v = RT::atoCI(t->c_str());
  if (v == def) return v;
  if (minV <= v && v <= maxV) return v;
  rangeWarning(section, key, v, minV, maxV, def);
  return def;
}

CoreDouble CoreOptionManager::getProfileValue(const CoreChar* section, const CoreChar* key, CoreDouble def,
                                              CoreDouble minV, CoreDouble maxV) const {
  const CoreString* t = lookup(section, key);
  if (!t) return def;
  CoreDouble v = RT::atoCD(t->c_str());
  if (v == def) return v;
  if (minV <= v && v <= maxV) return v;
  rangeWarning(section, key, v, minV, maxV, def);
  return def;
}

bool CoreOptionManager::hasProfileValue(const CoreChar* section, const CoreChar* key) const {
  return lookup(section, key) != nullptr;
}

void CoreOptionManager::setProfileValue(const CoreChar* section, const CoreChar* key, const CoreChar* value) {
  auto s = m_sections.find(section);
  if (s == m_sections.end()) {
    if (value) m_sections[section][key] = value;
    return;
  }
  auto k = s->second.find(key);
  if (k == s->second.end()) {
    if (value) s->second.emplace(key, value);
  } else if (value) {
    k->second = value;
  } else {
    s->second.erase(k);
  }
}

void CoreOptionManager::setProfileValue(const CoreChar* section, const CoreChar* key, bool value) {
  setProfileValue(section, key, value ? L"true" : L"false");
}

void CoreOptionManager::setProfileValue(const CoreChar* section, const CoreChar* key, CoreInt value) {
  setProfileValue(section, key, RT::itoaCI(value).c_str());
}

void CoreOptionManager::setProfileValue(const CoreChar* section, const CoreChar* key, CoreDouble value) {
  setProfileValue(section, key, RT::dtoaNoZeros(value).c_str());
}

CoreSizeType CoreOptionManager::getNumOfProfileValues(const CoreChar* section) const {
  auto s = m_sections.find(section);
  return s == m_sections.end() ? 0 : s->second.size();
}

CoreOptions::ValueIterator CoreOptionManager::getValueIterator(const CoreChar* section) const {
  auto s = m_sections.find(section);
  return s == m_sections.end() ? ValueIterator() : ValueIterator(&s->second);
}

CoreOptions::SectionIterator CoreOptionManager::getSectionIterator() const { return SectionIterator(&m_sections); }

KeyValueIterator CoreOptionManager::getKeyValueIterator(const CoreChar* section) const {
  using Pair = std::pair<const wchar_t*, const wchar_t*>;
  auto s = m_sections.find(section ? section : L"");
  if (s == m_sections.end()) return KeyValueIterator(new CoreIterImplEnvelop<Pair, CoreEmptyIterator<Pair>>({}));
  using It = MappedIterator<ProfileValues, StringPairToCharPair>;
  return KeyValueIterator(new CoreIterImplEnvelop<Pair, It>(It(s->second)));
}

SectionNameIterator CoreOptionManager::getSectionNameIterator() const {
  using It = MappedIterator<ProfileSections, FirstStringToCharPtr>;
  return SectionNameIterator(new CoreIterImplEnvelop<const wchar_t*, It>(It(m_sections)));
}

bool CoreOptionManager::readIniFile(const CoreChar* pcFileName, bool bClearContent) {
  CoreSuperVisor& sv = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>();
  CoreMessageManager& m = getMsgMgr();
  m.initMessage(sv, MSGMGR_INFO_LEVEL, __LINE__, kOptSrc) << L"Reading Ini-File " << pcFileName << MsgEndline;
  std::ifstream in(RT::toUtf8(pcFileName), std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || bytes.empty()) {
    m.initMessage(sv, MSGMGR_WARN_LEVEL, __LINE__, kOptSrc) << L"can't open " << pcFileName << MsgEndline;
    return false;
  }
  std::wstring text = RT::fromUtf8(bytes);
  if (!text.empty() && text[0] == L'\xFEFF') text.erase(0, 1);
  if (bClearContent) clearContents();
  long long nSections = 0, nValues = 0;
  readIniText(text, pcFileName, nSections, nValues);
  m.initMessage(sv, MSGMGR_INFO_LEVEL, __LINE__, kOptSrc)
      << L"\n\n    => options initialized from file '" << pcFileName << L"' (Sections : " << nSections
      << L" | Values : " << nValues << L")\n\n"
      << MsgEndline;
  return true;
}

void CoreOptionManager::readIniText(const std::wstring& text, const CoreChar*, long long& nSections,
                                    long long& nValues) {
  CoreSuperVisor& sv = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>();
  CoreMessageManager& m = getMsgMgr();
  std::wstring section;
  long long lineNr = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find(L'\n', pos);
    std::size_t end = nl == std::wstring::npos ? text.size() : nl;
    bool tooLong = end - pos > 510;
    std::wstring line = text.substr(pos, tooLong ? 510 : end - pos);
    pos = nl == std::wstring::npos ? text.size() : nl + 1;
    ++lineNr;
    std::wstring t = LTrimm(line);
    if (!t.empty() && t[0] != L'#' && t[0] != L';' && t[0] != L'/') {
      if (t[0] == L'[') {
        std::size_t close = t.rfind(L']');
        if (close == std::wstring::npos) {
          m.initMessage(sv, MSGMGR_WARN_LEVEL, __LINE__, kOptSrc)
              << L"Can not parse line " << lineNr << L": " << line << MsgEndline;
        } else {
          section = Trimm(t.substr(1, close - 1));
          ++nSections;
        }
      } else {
        std::size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) {
          m.initMessage(sv, MSGMGR_WARN_LEVEL, __LINE__, kOptSrc)
              << L"Can not parse line " << lineNr << L": " << line << MsgEndline;
        } else if (eq + 1 == line.size()) {
          m.initMessage(sv, MSGMGR_WARN_LEVEL, __LINE__, kOptSrc)
              << L"Can not parse line " << lineNr << L": " << line.substr(0, eq) << MsgEndline;
        } else {
          std::wstring value = Trimm(line.substr(eq + 1));
          std::wstring key = RTrimm(LTrimm(line.substr(0, eq)));
          if (value.empty()) {
            m.initMessage(sv, MSGMGR_WARN_LEVEL, __LINE__, kOptSrc)
                << L"Ignoring line " << lineNr << L", no value for given parameter: " << RTrimm(line.substr(0, eq))
                << MsgEndline;
          } else {
            setProfileValue(section.c_str(), key.c_str(), value.c_str());
            ++nValues;
          }
        }
      }
    }
    if (tooLong) break;
  }
}

}  // namespace CORE
