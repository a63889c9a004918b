// partiva_sample_scores FOLDER: writes demo.ptv (every kind of object and
// mark in member A) and large.ptv (member A with ten fingers of 2,000
// objects) and dense.ptv (the stress case of the benchmarks) into FOLDER;
// print.ptv (two members with their own keys and clefs) and full.ptv (every
// member and finger) for the printed pages.
#include <cstdio>
#include <string>

#include "SampleScores.h"
#include "model/AttributeIds.h"
#include "platform/TextEncoding.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: partiva_sample_scores FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  auto demo = sample::DemoScore();
  auto large = sample::NewScore();
  sample::FillLargeMember(large->m_Members[0], 2000);
  auto dense = sample::NewScore();
  sample::FillDenseMember(dense->m_Members[0], 2000);
  bool ok = demo->OnSaveDocument(folder + "/demo.ptv");
  ok = large->OnSaveDocument(folder + "/large.ptv") && ok;
  ok = dense->OnSaveDocument(folder + "/dense.ptv") && ok;
  // For the printed pages: several members with their own keys, clefs and
  // chords.
  auto print = sample::NewScore();
  print->SetScoreTitle(partiva::Sjis("印刷の見本"));
  print->SetHeaderString(attr::doc::kHeaderComposer, partiva::Sjis("作曲: 見本"));
  sample::FillLargeMember(print->m_Members[0], 400);
  sample::FillLargeMember(print->m_Members[4], 200);
  print->m_Members[4].SetAttrValue(attr::member::kKey, 14);
  print->m_Members[4].SetAttrValue(attr::member::kInstrument, 41);
  for (int f = 5; f < 10; ++f) print->m_Members[4].GetFinger(f).SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
  for (int f = 2; f < 10; ++f) print->m_Members[0].GetFinger(f).DeleteAllObjects();
  for (int f = 3; f < 8; ++f) print->m_Members[4].GetFinger(f).DeleteAllObjects();
  ok = print->OnSaveDocument(folder + "/print.ptv") && ok;
  // Every member and finger full: systems taller than a page.
  auto full = sample::NewScore();
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) sample::FillLargeMember(full->m_Members[m], 300);
  ok = full->OnSaveDocument(folder + "/full.ptv") && ok;
  return ok ? 0 : 1;
}
