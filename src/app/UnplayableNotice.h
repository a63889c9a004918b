#pragma once
// The one line that tells the user which notes an export or playback left
// out because MIDI cannot play them (UnplayableNotes in perform/Performance.h).
#include <string>

#include "app/AppTexts.h"
#include "perform/Performance.h"
#include "StringTable.h"

inline std::string UnplayableNotice(const partiva::perform::UnplayableNotes& notes) {
  using partiva::FormatMessage1;
  using partiva::LoadResourceString;
  if (notes.count == 0) return {};
  const std::string where = notes.track + " " +
                            FormatMessage1(LoadResourceString(app_text::kUnplayableMeasure), std::to_string(notes.measure)) +
                            " " + notes.pitch;
  return FormatMessage1(LoadResourceString(app_text::kUnplayableNotes),
                        FormatMessage1(LoadResourceString(app_text::kUnplayableCount), std::to_string(notes.count)) +
                            FormatMessage1(LoadResourceString(app_text::kUnplayableFirst), where));
}
