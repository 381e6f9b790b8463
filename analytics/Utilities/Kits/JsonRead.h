// Reading model texts parsed with JsonCpp: a named member of an object, or
// nothing when the value is no object, the member is missing or it is null.
#pragma once

#include <string>

#include <json/json.h>

namespace ZFN_KIB {

inline const Json::Value* jsonMember(const Json::Value& in, const char* name) {
  if (!in.isObject()) return nullptr;
  const Json::Value* v = in.find(name, name + std::char_traits<char>::length(name));
  return (v == nullptr || v->isNull()) ? nullptr : v;
}

}  // namespace ZFN_KIB
