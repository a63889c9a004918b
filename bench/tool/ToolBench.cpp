// partiva-tool on a score of 800,000 objects (16 members x 10 fingers x
// 5,000: notes with an attribute each, chords, tuplets, rests, bars, texts),
// about 30 MB as a file.
//
//   BM_JsonDirect       the JSON text written straight from the score
//   BM_JsonTree         the same text through the JSON library's tree
//   BM_ProcessDump      `partiva-tool dump` as a whole process, to /dev/null
//   BM_ProcessMml       `partiva-tool mml` as a whole process, to a file
//   BM_Gzip1OnMml       `gzip -1` compressing that MML file, to /dev/null
//
// PARTIVA_BASELINE_TOOL names a second partiva-tool whose process runs are
// measured in the same run (before/after comparisons).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "tool/ScoreJson.h"

namespace {

// Times score output in two ways: by calling the JSON code in this process and by starting the
// tool through a shell. A single score, built on first use by Shared() and also saved to a file,
// serves both, so the in-process figures and the tool's runs describe the same music. The process
// benchmarks are registered while static objects are initialised, before main runs, because the
// second tool's path is known only from the environment. The gzip benchmark writes its own MML
// first and so does not depend on the others having run.
constexpr int kObjectsPerFinger = 5000;

std::unique_ptr<COrviDTMDoc> BuildScore() {
  auto doc = std::make_unique<COrviDTMDoc>();
  doc->OnNewDocument();
  // The fixed seed gives the same score in every run, which keeps figures from separate runs
  // comparable.
  std::minstd_rand rng(13);
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
    for (int f = 0; f < COrviMember::kFingerCount; ++f) {
      COrviFinger& finger = *doc->GetMusicData(m, f);
      finger.ReserveObjects(kObjectsPerFinger + 1);
      for (int i = 0; i < kObjectsPerFinger; ++i) {
        const uint8_t scale = static_cast<uint8_t>(20 + rng() % 30);
        CMusicDataObject* o;
        // The first matching case wins, so the order matters: i = 175 is a multiple of 25, but 175
        // % 8 is 7, so it becomes a bar and not a tuplet. Bars take 625 of a finger's 5,000
        // objects.
        if (i % 8 == 7) {
          o = finger.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
        } else if (i % 25 == 0) {
          o = finger.InsertObject(-1, kind::kRenfu, scale, 4, 0, nullptr, nullptr);
          o->m_pRenfu = new CMusicDataObject;
          o->m_pRenfu->m_nKind = kind::kRenfu;
          o->m_pRenfu->m_nScale = static_cast<uint8_t>(scale + 1);
          o->m_pRenfu->m_nLength = 4;
        } else if (i % 11 == 0) {
          o = finger.InsertRest(-1, 3, 0);
        } else {
          o = finger.InsertNote(-1, scale, static_cast<uint8_t>(3 + rng() % 3), i % 3 == 0);
          // Multiples of 50 were already taken as tuplets or bars, so chords come at 10, 20, 30
          // and so on, less those that became bars or rests. The scale is at least 20, so the
          // subtraction cannot wrap.
          if (i % 10 == 0) {
            o->m_pChord = new CMusicDataObject;
            o->m_pChord->m_nKind = kind::kNote;
            o->m_pChord->m_nScale = static_cast<uint8_t>(scale - 2);
          }
          o->m_AttrList.SetDword(attr::object::kDynamics, 1, 60 + rng() % 60);
          if (i % 3 == 1) o->m_AttrList.SetDword(attr::object::kStaccato, 1, 1 + rng() % 9);
        }
        // 40 is a multiple of 8, so this never falls on a bar: i = 0 is a tuplet, i = 40 a note.
        // It adds 125 texts to each finger.
        if (i % 40 == 0) o->m_AttrList.AddString(128, "l8");
      }
    }
  }
  return doc;
}

struct Files {
  std::string score, mml;
  size_t scoreBytes = 0;
  std::unique_ptr<COrviDTMDoc> doc;
};

// The static is filled by the first caller and kept until the process ends. Benchmarks that call
// this before their loop keep the building and saving out of their times.
Files& Shared() {
  static Files f = [] {
    Files out;
    out.doc = BuildScore();
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    out.score = dir + "/partiva-tool-bench.ptv";
    out.mml = dir + "/partiva-tool-bench.mml";
    const std::string bytes = out.doc->SaveToBytes();
    out.scoreBytes = bytes.size();
    std::string error;
    // The process benchmarks read this file, so the run stops here if it cannot be written.
    if (!partiva::WriteFileAtomically(out.score, bytes, error)) std::abort();
    return out;
  }();
  return f;
}

// Runs the direct writer with a sink that just adds up lengths, so the text is never held in
// memory as a whole.
size_t JsonSize() {
  size_t n = 0;
  partiva::tool::WriteScoreJson(*Shared().doc, [&](std::string_view piece) {
    n += piece.size();
    return true;
  });
  return n;
}

void BM_JsonDirect(benchmark::State& state) {
  const COrviDTMDoc& doc = *Shared().doc;
  size_t bytes = 0;
  for (auto _ : state) {
    // Reset each time so that it ends as the size of one text; the total below multiplies it by
    // the iterations.
    bytes = 0;
    partiva::tool::WriteScoreJson(doc, [&](std::string_view piece) {
      bytes += piece.size();
      benchmark::DoNotOptimize(piece.data());
      return true;
    });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["json_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["file_MB"] = static_cast<double>(Shared().scoreBytes) / 1e6;
}
BENCHMARK(BM_JsonDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JsonTree(benchmark::State& state) {
  const COrviDTMDoc& doc = *Shared().doc;
  size_t bytes = 0;
  for (auto _ : state) {
    // The tree is a temporary, so building it, printing it and freeing it all fall within the
    // measured time.
    std::string text = partiva::tool::DocumentToJson(doc).dump(1);
    text += '\n';
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
// The iteration count is fixed, so the library does not repeat this benchmark to find one.
BENCHMARK(BM_JsonTree)->Unit(benchmark::kMillisecond)->Iterations(2);

// The time includes starting the shell and the program. The work happens in child processes, whose
// CPU time is not this process's own, so callers register with UseRealTime.
void RunProcess(benchmark::State& state, const std::string& command, int64_t bytesPerRun) {
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
  state.SetBytesProcessed(state.iterations() * bytesPerRun);
}

// Makes a path one shell word, spaces included; the path must not contain a single quote itself.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

void ProcessDump(benchmark::State& state, const std::string& tool) {
  // Measured once with the writer linked into this program and used for both tools, so their byte
  // rates differ exactly as their times do.
  static const size_t json = JsonSize();
  RunProcess(state, Quoted(tool) + " dump " + Quoted(Shared().score) + " > /dev/null", static_cast<int64_t>(json));
}

// The rate counts bytes of the score file read, while the dump's counts JSON text; the two rates
// are not comparable.
void ProcessMml(benchmark::State& state, const std::string& tool) {
  RunProcess(state, Quoted(tool) + " mml " + Quoted(Shared().score) + " -o " + Quoted(Shared().mml),
             static_cast<int64_t>(Shared().scoreBytes));
}

void BM_Gzip1OnMml(benchmark::State& state) {
  const std::string mml = Shared().mml;
  // Done before the timed loop, and again at each call, so gzip gets this build's MML even after a
  // baseline run has overwritten the file.
  if (std::system((Quoted(PARTIVA_TOOL_PATH) + " mml " + Quoted(Shared().score) + " -o " + Quoted(mml)).c_str()) != 0)
    state.SkipWithError("mml failed");
  FILE* f = std::fopen(mml.c_str(), "rb");
  long size = 0;
  if (f) {
    std::fseek(f, 0, SEEK_END);
    size = std::ftell(f);
    std::fclose(f);
  }
  RunProcess(state, "gzip -1 -c " + Quoted(mml) + " > /dev/null", size);
  state.counters["mml_MB"] = static_cast<double>(size) / 1e6;
}

int Register() {
  benchmark::RegisterBenchmark("BM_ProcessDump", [](benchmark::State& s) { ProcessDump(s, PARTIVA_TOOL_PATH); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_ProcessMml", [](benchmark::State& s) { ProcessMml(s, PARTIVA_TOOL_PATH); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_Gzip1OnMml", BM_Gzip1OnMml)->Unit(benchmark::kMillisecond)->UseRealTime();
  if (const char* base = std::getenv("PARTIVA_BASELINE_TOOL"); base && *base) {
    // Copied into a string that the lambdas capture by value, since they run long after this
    // function has returned.
    const std::string tool = base;
    benchmark::RegisterBenchmark("BM_ProcessDump/baseline", [tool](benchmark::State& s) { ProcessDump(s, tool); })
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ProcessMml/baseline", [tool](benchmark::State& s) { ProcessMml(s, tool); })
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  return 0;
}
// Exists for its initialiser, which registers the benchmarks before main looks for them.
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
