// Shared pieces of the model and solution file tests: a session, a scratch
// directory, files as text, and small model builders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SessionTestScope.h"
#include "vorpex/vorpex_io.h"

struct ModelFilesFixture : ::testing::Test {
  // Declared before the model: members are built in order and destroyed in reverse, so the session
  // exists for the model's whole life.
  SessionTestScope scope{L"model-files"};
  VORPEX::VorpexModel m{L""};
  std::filesystem::path dir;

  void SetUp() override {
    // Process id and test name keep parallel runs and neighbouring tests apart; anything left
    // under the same name is removed before the directory is made.
    dir = std::filesystem::temp_directory_path() / ("model-files-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  CORE::CoreString wpath(const std::string& name) const { return CORE::CoreString((dir / name).wstring().c_str()); }
  // Binary mode here and in readText() keeps line ends byte for byte. The stream is flushed and
  // closed on return, so the file can be read at once.
  void writeText(const std::string& name, const std::string& text) const {
    std::ofstream out(path(name), std::ios::binary);
    out << text;
  }
  std::string readText(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  VORPEX::VorpexVariable* var(const wchar_t* name, double lb = 0, double ub = VORPEX::VORPEX_INFINITY,
                              VORPEX::VorpexVariable::DomainType t = VORPEX::VorpexVariable::Continuous) {
    return m.createVariable(t, lb, ub, name);
  }
  // Returns the first variable of that name, or null if there is none.
  VORPEX::VorpexVariable* findVar(const wchar_t* name) {
    for (auto it = m.variables(); it.ok(); ++it)
      if (it->getName() == name) return &*it;
    return nullptr;
  }
};
