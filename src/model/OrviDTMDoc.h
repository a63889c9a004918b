#pragma once
// One open score: the document attributes and sixteen members of ten fingers
// each, the defaults of a new score, and the ".ptv" file.
#include <cstdint>
#include <string>

#include "model/MusicAttribute.h"
#include "model/OrviFinger.h"
#include "platform/DocumentBase.h"

class COrviDTMDoc : public partiva::DocumentBase {
 public:
  static constexpr int kMemberCount = 16;

  COrviDTMDoc();

  // The finger, or none after an internal-error message for a bad index.
  COrviFinger* GetMusicData(int32_t nMember, int32_t nFinger);
  COrviMember* GetMember(int nMember);
  // 0-14 -> 'A'..'O', 15 -> 'Z', anything else -> 0.
  static char GetMemberLetter(int nMember);

  // Texts are Shift-JIS bytes.
  std::string GetScoreTitle() const;
  int SetScoreTitle(const std::string& title);
  std::string GetHeaderString(uint8_t nID) const;
  int SetHeaderString(uint8_t nID, const std::string& text);

  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  void Serialize(partiva::Archive& ar) override;
  void DeleteContents() override;

  // Makes the score's classes known to archive readers (done by Serialize).
  static void RegisterArchiveClasses();

  CAttributeList m_AttrList;
  COrviMember m_Members[kMemberCount];
  int32_t m_bLoadOK = 1;

 private:
  void Store(partiva::Archive& ar);
  void Load(partiva::Archive& ar);
};
