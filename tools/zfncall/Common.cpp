#include "Common.h"

#include <algorithm>
#include <tuple>
#include <cstdio>
#include <cctype>
#include <map>
#include <mutex>
#include <numeric>
#include <regex>

namespace zfncall {

using zfnhost::CatalogueEntry;
using zfnhost::Parameter;

std::unique_ptr<zfnhost::Plugin> loadPlugin(const std::string& lib) {
  try {
    return zfnhost::Plugin::load(lib);
  } catch (const zfnhost::LoadError& e) {
    throw UsageError(e.what());
  }
}

namespace {

// The plug-ins of this project by their class ids.
struct KnownPlugin {
  ZFNID classId;
  const char* key;
};
constexpr KnownPlugin kKnownPlugins[] = {
    {{0x6C955CA5, 0x5233, 0x45DB, {0xA6, 0x85, 0x8B, 0xC1, 0xD8, 0x2C, 0x95, 0xFF}}, "zfnkib"},
    {{0x672548a3, 0x6ca5, 0x4ec6, {0x90, 0x83, 0x2e, 0xde, 0xa3, 0x08, 0x04, 0xec}}, "zfndoq"},
    {{0xf3a2b9ce, 0x7857, 0x44ff, {0x87, 0x1d, 0x2e, 0x83, 0x12, 0x22, 0x46, 0x34}}, "zfnzamoxi_wrapper"},
};

}  // namespace

std::string libraryKey(const zfnhost::Plugin& p) {
  for (const KnownPlugin& k : kKnownPlugins)
    if (k.classId == p.classId()) return k.key;
  return {};
}

std::string classIdText(const ZFNID& id) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2, id.Data3,
                id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

bool matchesPattern(const char* pattern, const std::string& name) {
  // describe and call look a function up in the rows of several tables, many
  // times each: compiling a row's pattern took more than its match
  static std::mutex lock;
  static std::map<const char*, std::regex> compiled;
  const std::regex* re = nullptr;
  {
    const std::lock_guard<std::mutex> hold(lock);
    auto it = compiled.find(pattern);
    if (it == compiled.end()) it = compiled.emplace(pattern, std::regex(pattern)).first;
    re = &it->second;
  }
  return std::regex_match(name, *re);
}

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

size_t editDistance(const std::string& a0, const std::string& b0) {
  const std::string a = upper(a0), b = upper(b0);
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  std::iota(prev.begin(), prev.end(), size_t(0));
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::vector<std::string> closestNames(const std::string& name, const std::vector<std::string>& candidates, size_t max) {
  std::vector<std::tuple<bool, size_t, size_t>> scored;  // (not begun by the name, distance, position)
  for (size_t i = 0; i < candidates.size(); ++i) {
    size_t d = editDistance(name, candidates[i]);
    // A name that holds the other one is close too (TTEST in TTEST_ANY); one that the
    // name begins is the closest (COST of COSTFUNCTION).
    const std::string a = upper(name), b = upper(candidates[i]);
    if (!a.empty() && (b.find(a) != std::string::npos || a.find(b) != std::string::npos))
      d = std::min(d, std::max(a.size(), b.size()) - std::min(a.size(), b.size()));
    scored.emplace_back(a.empty() || b.rfind(a, 0) != 0, d, i);
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) {
    return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
  });
  std::vector<std::string> out;
  for (size_t i = 0; i < scored.size() && out.size() < max; ++i) out.push_back(candidates[std::get<2>(scored[i])]);
  return out;
}

std::string joinOr(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += i + 1 == names.size() ? " or " : ", ";
    s += names[i];
  }
  return s;
}

const CatalogueEntry& findEntry(const zfnhost::Plugin& p, const std::string& lib, const std::string& fn) {
  if (const CatalogueEntry* e = p.find(fn)) return *e;
  std::vector<const CatalogueEntry*> sameCase;
  std::vector<std::string> names;
  for (const auto& e : p.catalogue()) {
    names.push_back(e.name);
    if (upper(e.name) == upper(fn)) sameCase.push_back(&e);
  }
  if (sameCase.size() == 1) return *sameCase.front();
  std::string msg = "unknown function " + fn + " in " + lib;
  if (!names.empty()) msg += "; closest names: " + joinOr(closestNames(fn, names, 5));
  msg += " (zfncall list " + lib + " shows the catalogue)";
  throw UsageError(msg);
}

std::string shortName(const std::string& name) {
  auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

namespace {

// The pattern text of a table with one pattern row, else empty.
std::string soleRowPattern(const Parameter& p) {
  if (p.columns.size() != 1 || p.columns[0].typeCode != ZFN_TYPE_PATTERN) return {};
  return p.columns[0].text;
}

bool isParameterPattern(const std::string& t) { return t == "SIDS" || t == "[IS]SIDS" || t == "SSIDS" || t == "ISIDS"; }

}  // namespace

int parameterTableIndex(const CatalogueEntry& e) {
  const std::string documented = zfnhost::documentedParameterTable(e);
  int found = -1;
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    const Parameter& p = e.parameters[i];
    if (!p.table || !p.input) continue;
    if (!documented.empty() && p.name == documented) return static_cast<int>(i);
    if (isParameterPattern(soleRowPattern(p))) {
      if (found >= 0) return -1;
      found = static_cast<int>(i);
    }
  }
  return documented.empty() ? found : -1;
}

bool hasParameterTableColumns(const Parameter& table) { return isParameterPattern(soleRowPattern(table)); }

std::string parameterTableHeader(const Parameter& table) {
  const std::string t = soleRowPattern(table);
  std::string h = t.size() > 4 ? "GROUP_ID," : "";
  return h + "NAME,INTARGS,DOUBLEARGS,STRINGARGS";
}

}  // namespace zfncall
