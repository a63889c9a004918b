// partiva_sample_scores FOLDER: writes demo.ptv (every kind of object and
// mark in member A) and large.ptv (member A with ten fingers of 2,000
// objects) and dense.ptv (the stress case of the benchmarks) into FOLDER.
#include <cstdio>
#include <string>

#include "SampleScores.h"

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
  return ok ? 0 : 1;
}
