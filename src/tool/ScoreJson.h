#pragma once
// The score as JSON, for `partiva-tool dump` and `pack`. Numbers are decimal,
// value slots unsigned 32-bit, texts UTF-8 (converted from Shift-JIS).
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/Archive.h"

class COrviDTMDoc;

namespace partiva::tool {

using Json = nlohmann::ordered_json;

Json DocumentToJson(const COrviDTMDoc& doc);

// The same text as DocumentToJson(doc).dump(1) and a line end, written straight from the
// score without building the tree. `sink` receives it in pieces of about a
// megabyte, in order, and returns false to stop; the result is false then.
bool WriteScoreJson(const COrviDTMDoc& doc, const std::function<bool(std::string_view)>& sink);

// Most JSON bytes `dump` can print for a score file of `fileBytes` bytes.
// Every record of the file prints at most kDumpLinesPerRecord lines, each
// indented by at most one space per level (the deepest chain the reader
// follows plus the document's own levels) and holding at most
// kDumpLineBytes besides; texts grow at most six-fold (a control byte
// becomes \u00XX). The smallest record is an object of 13 bytes.
constexpr size_t kDumpLinesPerRecord = 9;
constexpr size_t kDumpLineBytes = 24;
constexpr size_t kDumpDeepestIndent = Archive::kMaxObjectDepth + 12;
constexpr size_t kDumpSmallestRecord = 13;
constexpr size_t kDumpFrameBytes = size_t{1} << 20;  // members, fingers, empty lists
constexpr size_t MaxDumpBytes(size_t fileBytes) {
  return fileBytes * 6 +
         fileBytes / kDumpSmallestRecord * kDumpLinesPerRecord * (kDumpDeepestIndent + kDumpLineBytes) +
         kDumpFrameBytes;
}

// Replaces every attribute list and object list of `doc` with exactly what
// `json` gives. False with a UTF-8 reason naming the offending place.
bool JsonToDocument(const Json& json, COrviDTMDoc& doc, std::string& error);

// Parses JSON text, refusing nesting deeper than a score can hold before the
// parser recurses into it. False with a reason.
bool ParseScoreJson(const std::string& text, Json& json, std::string& error);

}  // namespace partiva::tool
