#pragma once
// The editor's end of every import that keeps nothing of a refused file: the
// score is built under the wait cursor and opens as a new, never-saved score
// named after the file it came from.
#include <functional>
#include <string>

class COrviDTMDoc;
class DocumentHost;
class DocumentTemplate;

// `build` fills the new score (false with `error` refuses it); a refusal, or
// memory running out, shows message `nRefused` ("%1" = the file and why).
DocumentHost* OpenImportedScore(DocumentTemplate& docTemplate, const std::string& path, unsigned nRefused,
                                const std::function<bool(COrviDTMDoc& doc, std::string& error)>& build);
