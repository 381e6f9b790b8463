// Code-conversion facets for wide streams: UTF-8 both ways, and a one-way
// seven-bit facet for console output ('?' for characters outside ASCII).
// Both are created with reference count 0 so the locale holding one deletes it.
#pragma once

#include <cwchar>
#include <locale>

namespace CORE {

class CoreUTF8CodeCvt : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
  explicit CoreUTF8CodeCvt(std::size_t refs = 0) : std::codecvt<wchar_t, char, std::mbstate_t>(refs) {}

protected:
  result do_out(state_type& state, const wchar_t* from, const wchar_t* from_end, const wchar_t*& from_next, char* to,
                char* to_end, char*& to_next) const override;
  result do_unshift(state_type& state, char* to, char* to_end, char*& to_next) const override;
  result do_in(state_type& state, const char* from, const char* from_end, const char*& from_next, wchar_t* to,
               wchar_t* to_end, wchar_t*& to_next) const override;
  int do_encoding() const noexcept override { return -1; }
  bool do_always_noconv() const noexcept override { return false; }
  int do_length(state_type& state, const char* from, const char* from_end, std::size_t max) const override;
  int do_max_length() const noexcept override { return 4; }
};

class CoreASCIICodeCvt : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
  explicit CoreASCIICodeCvt(std::size_t refs = 0) : std::codecvt<wchar_t, char, std::mbstate_t>(refs) {}

protected:
  result do_out(state_type& state, const wchar_t* from, const wchar_t* from_end, const wchar_t*& from_next, char* to,
                char* to_end, char*& to_next) const override;
  result do_unshift(state_type& state, char* to, char* to_end, char*& to_next) const override;
  result do_in(state_type& state, const char* from, const char* from_end, const char*& from_next, wchar_t* to,
               wchar_t* to_end, wchar_t*& to_next) const override;
  int do_encoding() const noexcept override { return 1; }
  bool do_always_noconv() const noexcept override { return false; }
  int do_length(state_type& state, const char* from, const char* from_end, std::size_t max) const override;
  int do_max_length() const noexcept override { return 1; }
};

}  // namespace CORE
