#pragma once
// Conversion between UTF-8 (the user interface and source files) and
// Shift-JIS code page 932 (every text the score holds, stores and emits).
#include <string>
#include <string_view>

namespace partiva {

// Strict UTF-8 -> CP932. Returns false (and leaves `out` unspecified) when the
// input is not valid UTF-8 or holds a character CP932 cannot represent.
bool Utf8ToSjis(std::string_view utf8, std::string& out);

// CP932 -> UTF-8 for display. Bytes that are not valid CP932 become U+FFFD;
// `ok`, when given, tells whether the whole input converted cleanly.
std::string SjisToUtf8(std::string_view sjis, bool* ok = nullptr);

// UTF-16LE -> CP932, as the archive reads its wide-string form. Characters
// CP932 cannot hold become '?'.
std::string Utf16LeToSjis(std::string_view utf16le);

// A UTF-8 literal of the program's own as CP932 bytes. The literal is known to
// be representable; a failure is a programming error and aborts.
std::string Sjis(std::string_view utf8Literal);

// Returns the first character of `utf8` that CP932 cannot hold (as UTF-8), or
// an empty string when the whole text converts. Used to word refusals.
std::string FirstUnconvertibleChar(std::string_view utf8);

}  // namespace partiva
