#pragma once
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace varnok::tool {

// A result as JSON; keys keep the order they were set in.
using Json = nlohmann::ordered_json;

// A text as a JSON string. UTF-8 passes as it is; in a text that is not
// UTF-8 every byte that is not part of a valid UTF-8 sequence becomes
// U+FFFD.
Json TextValue(const std::string& text);

// Sets object[key] to a name (of a file or a device). A name that is not
// UTF-8 (a file written on a Windows machine in CP1251) is also given whole,
// as the hex digits of its bytes, in object[key + "_bytes"].
void PutName(Json& object, const std::string& key, const std::string& name);

// Writes a result as one JSON object on one line. Never throws on the
// texts it holds.
void PrintJson(std::FILE* out, const Json& result);

// Whether a text is valid UTF-8.
bool IsUtf8(const std::string& text);

}  // namespace varnok::tool
