#pragma once
// The score as JSON, for `partiva-tool dump` and `pack`. Numbers are decimal,
// value slots unsigned 32-bit, texts UTF-8 (converted from Shift-JIS).
#include <nlohmann/json.hpp>
#include <string>

class COrviDTMDoc;

namespace partiva::tool {

using Json = nlohmann::ordered_json;

Json DocumentToJson(const COrviDTMDoc& doc);

// Replaces every attribute list and object list of `doc` with exactly what
// `json` gives. False with a UTF-8 reason naming the offending place.
bool JsonToDocument(const Json& json, COrviDTMDoc& doc, std::string& error);

// Parses JSON text, refusing nesting deeper than a score can hold before the
// parser recurses into it. False with a reason.
bool ParseScoreJson(const std::string& text, Json& json, std::string& error);

}  // namespace partiva::tool
