// Number and JSON formats of model texts.
#include "Utilities/Kits/ModelTextWriter.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include <json/json.h>

namespace ZFN_KIB {
namespace ModelTextWriter {

std::string formatDouble(double v)
{
    char buf[40];
    const int n = std::snprintf(buf, sizeof(buf), "%.17g", v);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string writeJson(const Json::Value& value, bool compact)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = compact ? "" : "\t";
    builder["precision"] = 17;
    builder["precisionType"] = "significant";
    return Json::writeString(builder, value);
}

bool parseJson(const std::string& text, Json::Value& value, std::string* error)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errs;
    const bool ok = reader->parse(text.data(), text.data() + text.size(), &value, &errs);
    if (!ok && error != nullptr)
        *error = errs;
    return ok;
}

} // namespace ModelTextWriter
} // namespace ZFN_KIB
