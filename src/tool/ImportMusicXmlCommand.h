#pragma once
// `partiva-tool import IN.musicxml|IN.xml|IN.mxl -o OUT.ptv`: the import
// command hands MusicXML files (by extension, or by content when the
// extension says nothing) to this one.
#include <string>
#include <vector>

namespace partiva::tool {

// Whether `path` names a MusicXML file by its extension.
bool IsMusicXmlPath(const std::string& path);

// Runs the MusicXML import with the import command's arguments.
int RunImportMusicXml(const std::vector<std::string>& args);

// The usage line and help paragraph of the MusicXML form of the command.
extern const char* const kImportMusicXmlUsage;
extern const char* const kImportMusicXmlHelp;

}  // namespace partiva::tool
