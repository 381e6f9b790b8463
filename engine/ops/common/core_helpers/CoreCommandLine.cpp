#include "core_helpers/CoreCommandLine.h"

#include <cwchar>
#include <cwctype>
#include <iterator>
#include <new>

#include "core_common/CoreMessage.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreUtfConverter.h"

namespace CORE {

namespace {
CoreChar* commandLineCopy(const CoreChar* s) {
  const std::size_t n = s ? std::wcslen(s) : 0;
  auto* c = new CoreChar[n + 1];
  if (n) std::wmemcpy(c, s, n);
  c[n] = 0;
  return c;
}
}  // namespace

CommandLine::CommandLine(const CommandLine& o)
    : m_pcProgName(o.m_pcProgName ? commandLineCopy(o.m_pcProgName) : nullptr),
      m_pcDirName(o.m_pcDirName ? commandLineCopy(o.m_pcDirName) : nullptr),
      m_arguments(o.m_arguments),
      m_commands(o.m_commands),
      m_options(o.m_options) {}

CommandLine& CommandLine::operator=(const CommandLine& o) {
  if (this == &o) return *this;
  clear();
  m_pcProgName = o.m_pcProgName ? commandLineCopy(o.m_pcProgName) : nullptr;
  m_pcDirName = o.m_pcDirName ? commandLineCopy(o.m_pcDirName) : nullptr;
  m_arguments = o.m_arguments;
  m_commands = o.m_commands;
  m_options = o.m_options;
  return *this;
}

CommandLine::~CommandLine() { clear(); }

void CommandLine::clear() {
  delete[] m_pcProgName;
  delete[] m_pcDirName;
  m_pcProgName = m_pcDirName = nullptr;
  m_arguments.clear();
  m_commands.clear();
  m_options.clear();
}

CoreSizeType CommandLine::parse(int argc, CoreChar** argv) {
  if (argc < 1 || !argv || !argv[0]) return 0;
  clear();
  CoreChar* path = argv[0];
  CoreChar* slash = std::wcsrchr(path, L'/');
  if (slash) {
    *slash = 0;
    m_pcProgName = commandLineCopy(slash + 1);
    m_pcDirName = commandLineCopy(path);
  } else {
    m_pcProgName = commandLineCopy(path);
    m_pcDirName = commandLineCopy(L"./");
  }
  CoreSizeType accepted = 1;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    analyse(argv[i]);
    ++accepted;
  }
  return accepted;
}

void CommandLine::analyse(const CoreChar* arg) {
  const CoreStringNoMemMgr a(arg);
  if (a.empty() || (a[0] != L'-' && a[0] != L'/')) {
    m_arguments.push_back(a);
    return;
  }
  CoreStringNoMemMgr lowered = a;
  for (CoreChar& c : lowered)
    if (c < 256) c = static_cast<CoreChar>(std::towlower(static_cast<wint_t>(c)));
  const bool valueSwitch = lowered.compare(0, 6, L"-value") == 0;
  if (valueSwitch) {
    if (a.compare(0, 6, L"-value") == 0) {
      const std::size_t open = a.find(L'[');
      const std::size_t close = open == CoreStringNoMemMgr::npos ? open : a.find(L']', open);
      const std::size_t eq = close == CoreStringNoMemMgr::npos ? close : a.find(L'=', close);
      if (eq != CoreStringNoMemMgr::npos) {
        m_options.push_back(
            {a.substr(open + 1, close - open - 1), a.substr(close + 1, eq - close - 1), a.substr(eq + 1)});
      } else {
        CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, "core_helpers/core_cmdline")
            << L"command-line profile-value not well formed - will be ignored [arg == '" << a << L"']";
      }
    }
    m_commands[a.substr(1)] = CoreStringNoMemMgr();
    return;
  }
  const std::size_t colon = a.find(L':');
  if (colon != CoreStringNoMemMgr::npos)
    m_commands[a.substr(1, colon - 1)] = a.substr(colon + 1);
  else
    m_commands[a.substr(1)] = CoreStringNoMemMgr();
}

const CoreChar* CommandLine::getArg(CoreSizeType index) const {
  if (index >= m_arguments.size()) return nullptr;
  return std::next(m_arguments.begin(), static_cast<std::ptrdiff_t>(index))->c_str();
}

const CoreChar* CommandLine::getCmd(CoreSizeType index) const {
  if (index >= m_commands.size()) return nullptr;
  return std::next(m_commands.begin(), static_cast<std::ptrdiff_t>(index))->first.c_str();
}

const CoreChar* CommandLine::getCmd(const CoreChar* name) const {
  if (!name) return nullptr;
  const auto it = m_commands.find(name);
  return it == m_commands.end() ? nullptr : it->second.c_str();
}

bool CommandLine::isCmd(const CoreChar* name) const { return name && m_commands.count(name) != 0; }

void CommandLine::setProfileValuesFromCommandLine() const {
  const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
  if (!hooks.setProfileValue) return;
  for (const CommandLineOption& o : m_options)
    hooks.setProfileValue(o.sSection.c_str(), o.sName.c_str(), o.sValue.c_str());
}

CoreChar** CopyCharArgToCoreChar(int argc, char** argv) {
  if (!argv) return nullptr;
  if (argc < 0) throw std::bad_array_new_length();
  auto** out = new CoreChar*[static_cast<std::size_t>(argc) + 1];
  for (int i = 0; i < argc; ++i) {
    const CoreUTF32StringNoMemMgr w = CoreUTF8ToUTF32NoMemMgr(argv[i] ? argv[i] : "");
    out[i] = commandLineCopy(w.c_str());
  }
  out[argc] = nullptr;
  return out;
}

void DeleteCoreCharArg(int argc, CoreChar** argv) {
  if (!argv) return;
  for (int i = 0; i < argc; ++i) delete[] argv[i];
  delete[] argv;
}

}  // namespace CORE
