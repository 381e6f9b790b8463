// A program's wide argument vector split into the program name and
// directory, plain arguments, switch commands ("-name" or "/name", with a
// value after ":") and profile values ("-value[section]key=value"), which
// setProfileValuesFromCommandLine writes into the session's profile.
// Everything lives outside the engine memory manager, so a command line can
// be built before a session exists.
#pragma once

#include <list>
#include <map>
#include <string>

#include "core_common/CoreString.h"

namespace CORE {

struct CommandLineOption {
  CoreStringNoMemMgr sSection;
  CoreStringNoMemMgr sName;
  CoreStringNoMemMgr sValue;
};

class CommandLine {
public:
  CommandLine() = default;
  CommandLine(const CommandLine& other);
  CommandLine& operator=(const CommandLine& other);
  ~CommandLine();

  // 1 + the arguments accepted; 0 (nothing changed) when argc < 1. The last
  // "/" of argv[0] is overwritten with a terminator.
  CoreSizeType parse(int argc, CoreChar** argv);
  void clear();
  const CoreChar* getProgramName() const { return m_pcProgName; }
  const CoreChar* getProgramDir() const { return m_pcDirName; }
  CoreSizeType getNumOfArgs() const { return m_arguments.size(); }
  const CoreChar* getArg(CoreSizeType index) const;
  CoreSizeType getNumOfCmds() const { return m_commands.size(); }
  const CoreChar* getCmd(CoreSizeType index) const;
  const CoreChar* getCmd(const CoreChar* name) const;
  bool isCmd(const CoreChar* name) const;
  const std::list<CommandLineOption>& getOptions() const { return m_options; }
  void setProfileValuesFromCommandLine() const;

private:
  void analyse(const CoreChar* arg);
  CoreChar* m_pcProgName = nullptr;
  CoreChar* m_pcDirName = nullptr;
  std::list<CoreStringNoMemMgr> m_arguments;
  std::map<CoreStringNoMemMgr, CoreStringNoMemMgr> m_commands;
  std::list<CommandLineOption> m_options;
};

// UTF-8 arguments as wide texts (array new); null for a null argv.
CoreChar** CopyCharArgToCoreChar(int argc, char** argv);
void DeleteCoreCharArg(int argc, CoreChar** argv);

}  // namespace CORE
