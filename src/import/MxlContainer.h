#pragma once
// Compressed MusicXML (".mxl"): a zip archive whose META-INF/container.xml
// names the score inside it. Only what is needed is read: the central
// directory, the container file and the score, stored or deflated, each
// inflated up to a bound (a zip bomb is refused, not unpacked).
#include <cstddef>
#include <string>
#include <string_view>

namespace partiva::import {

// Whether `bytes` begins like a zip archive.
bool LooksLikeZip(std::string_view bytes);

// The score document of the archive `bytes`, at most `maxBytes` unpacked.
// False with `error` (English) when the archive is damaged, holds no score,
// or the score (or the container file) would unpack to more than the bound.
bool ReadMxlScore(std::string_view bytes, size_t maxBytes, std::string& score, std::string& error);

}  // namespace partiva::import
