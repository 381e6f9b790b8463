// Values and lists of doubles as delimiter-joined text and back (the values
// of key/value model rows). Every writer replaces the whole output string.
#pragma once

#include <cstddef>

#include <qtk/containers.h>
#include <qtk/string.h>

namespace ZFN_KIB {

class Serialisation {
public:
  static void serialise(unsigned long value, qtk::string& out);
  static void serialise(double value, qtk::string& out);
  static void serialise(bool value, qtk::string& out);
  static void serialise(const qtk::vector<double>& values, qtk::string& out, std::string_view delimiter);
  static void serialise(const double* values, std::size_t count, qtk::string& out, std::string_view delimiter);
  // Pieces converted with qtk::stod (a piece it cannot read raises its
  // error). An empty delimiter gives an empty list.
  static void deserialise(std::string_view text, qtk::vector<double>& out, std::string_view delimiter);
  static void deserialise(std::string_view text, qtk::vector<qtk::string>& out, std::string_view delimiter);
};

}  // namespace ZFN_KIB
