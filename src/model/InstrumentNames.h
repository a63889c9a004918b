#pragma once
// Display names of the General MIDI programs: "001 : グランドピアノ" ...
// "128 : 銃声", used wherever a program number is shown.
#include <cstdint>
#include <string>

// The name of program 1-128 as Shift-JIS bytes (as score texts are held);
// an empty text for any other number.
std::string GetInstrumentName(uint32_t nProgram);

// The same name as UTF-8, for the user interface.
std::string GetInstrumentNameUtf8(uint32_t nProgram);
