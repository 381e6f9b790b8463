#include "DefaultLayouts.h"

#include <cctype>

#include "Common.h"

namespace zfncall {

namespace {

struct DefaultLayout {
  const char* library;
  const char* function;
  const char* output;
  const char* layout;
};
#include "DefaultLayouts.inc"

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Items at commas outside braces and parentheses.
std::vector<std::string> items(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  for (char c : text) {
    if (c == '(' || c == '{') ++depth;
    if (c == ')' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(trim(cur));
  return out;
}

const DefaultLayout* find(const std::string& library, const std::string& function, const std::string& output) {
  for (const DefaultLayout& d : kDefaultLayouts)
    if (library == d.library && function == d.function && output == d.output) return &d;
  return nullptr;
}

}  // namespace

std::string libraryStem(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.rfind("lib", 0) == 0) base.erase(0, 3);
  const size_t so = base.find(".so");
  if (so != std::string::npos) base.erase(so);
  return base;
}

std::string listedOutputLayoutText(const std::string& library, const std::string& function, const std::string& output) {
  const DefaultLayout* d = find(library, function, output);
  return d ? d->layout : std::string();
}

std::optional<zfnhost::Layout> listedOutputLayout(const std::string& library, const std::string& function,
                                                  const std::string& output,
                                                  const std::map<std::string, zfnhost::Layout>& inputs) {
  const DefaultLayout* d = find(library, function, output);
  if (!d) return std::nullopt;
  auto fail = [&](const std::string& why) -> UsageError {
    return UsageError("output " + output + ": " + why + "; declare it with --layout " + output + "=\"COL TYPE, ...\"");
  };
  zfnhost::Layout layout;
  for (const std::string& item : items(d->layout)) {
    if (item.empty() || item.front() != '{') {
      const zfnhost::Layout one = zfnhost::parseLayoutText(item);
      layout.insert(layout.end(), one.begin(), one.end());
      continue;
    }
    // {TABLE.N-M:TYPE}, {TABLE.N=NAME} (one column under another name)
    std::string body = item.substr(1, item.size() - 2);
    std::string rename;
    const size_t equals = body.find('=', body.rfind('.') == std::string::npos ? 0 : body.rfind('.'));
    if (equals != std::string::npos) {
      rename = body.substr(equals + 1);
      body.erase(equals);
    }
    const size_t dot = body.rfind('.'), colon = body.find(':', dot == std::string::npos ? 0 : dot);
    const std::string table = body.substr(0, dot);
    const std::string range = body.substr(dot + 1, colon == std::string::npos ? std::string::npos : colon - dot - 1);
    auto in = inputs.find(table);
    if (in == inputs.end()) throw fail("its columns repeat input " + table + ", which the call does not have");
    const size_t dash = range.find('-');
    const size_t first = std::stoul(range.substr(0, dash));
    size_t last = dash == std::string::npos  ? first
                  : dash + 1 == range.size() ? in->second.size()
                                             : std::stoul(range.substr(dash + 1));
    if (first < 1 || first > in->second.size() || last > in->second.size())
      throw fail("its columns repeat columns " + range + " of input " + table + ", which has " +
                 std::to_string(in->second.size()));
    std::optional<zfnhost::ColumnType> type;
    if (colon != std::string::npos) type = zfnhost::parseLayoutText("X " + body.substr(colon + 1)).front().type;
    if (!rename.empty() && last != first) throw fail("a new name is for one column, not " + range);
    for (size_t c = first; c <= last; ++c) {
      zfnhost::ColumnSpec s = in->second[c - 1];
      if (type) s.type = *type;
      if (!rename.empty()) s.name = rename;
      layout.push_back(s);
    }
  }
  return layout;
}

}  // namespace zfncall
