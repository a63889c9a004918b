// Cursor steps, note insertion and re-rendering with the cursor at the end of
// a finger of 10,000 objects.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "CommandIds.h"
#include "SampleScores.h"
#include "view/OrviDTMView.h"
#include "view/Services.h"

namespace {

// Drives a real view by its key, edit and redraw methods on one long finger. Each benchmark builds
// its own Fixture before its loop, so the set-up is not timed and edits do not carry over to the
// next. The loops undo or reverse their own steps where they can, so that iterations start from
// like states.
constexpr int kObjects = 10000;

struct Fixture {
  std::unique_ptr<COrviDTMDoc> doc = sample::NewScore();
  partiva::Services services;
  QWidget host;
  COrviDTMView* view;
  Fixture() {
    COrviFinger& f = doc->m_Members[0].GetFinger(0);
    for (int i = 0; i < kObjects; ++i) {
      if (i % 5 == 4)
        sample::Bar(f);
      else
        sample::Note(f, 30 + i % 9, 3);
    }
    view = new COrviDTMView(doc.get(), services, &host);
    view->setGeometry(0, 0, 1000, 600);
    view->OnInitialUpdate();
    view->SetCursorIndex(f.GetCount());
    view->EnsureCursorVisible();
  }
};

void BM_CursorStepAtEnd(benchmark::State& state) {
  Fixture fx;
  for (auto _ : state) {
    // Left and then Right brings the cursor back, so the next iteration starts at the end again.
    fx.view->OnKeyDown(Qt::Key_Left);
    fx.view->OnKeyDown(Qt::Key_Right);
  }
  state.SetItemsProcessed(state.iterations() * 2);
  // The inverted rate gives time per step: 100 iterations in 0.4 s are 200 steps, so 2 ms each.
  state.counters["time_per_step"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CursorStepAtEnd)->Unit(benchmark::kMillisecond);

void BM_InsertNoteAtEnd(benchmark::State& state) {
  Fixture fx;
  for (auto _ : state) {
    fx.view->InsertNoteAtCursor(3);  // inserts, re-renders, moves the caret
    // The Delete key is handled with the clock stopped, so the figure covers the insertion alone.
    state.PauseTiming();
    fx.view->OnKeyDown(Qt::Key_Delete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertNoteAtEnd)->Unit(benchmark::kMillisecond);

// One note played on a MIDI keyboard at the cursor (advancing), as the
// keyboard's chord reaches the editor: spelling, entry, the history step,
// the back buffer drawn again and the window painted. At the end of the
// finger and at its start.
void BM_MidiStepEntry(benchmark::State& state) {
  Fixture fx;
  fx.services.editorSettings.advanceCursor = true;
  fx.host.resize(1000, 600);
  fx.host.show();  // so that the window is painted for real
  QCoreApplication::processEvents();
  const bool atStart = state.range(0) == 0;
  if (atStart) {
    fx.view->SetCursorIndex(1);
    fx.view->EnsureCursorVisible();
  }
  partiva::ScoreEditor& editor = fx.view->GetEditor();
  const std::vector<uint8_t> key = {66};
  for (auto _ : state) {
    if (!editor.InsertMidiChord(key)) state.SkipWithError("refused");
    fx.view->viewport()->repaint();
    state.PauseTiming();
    fx.view->OnKeyDown(Qt::Key_Delete);
    if (atStart) fx.view->SetCursorIndex(1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MidiStepEntry)->Arg(1)->Arg(0)->ArgName("at_end")->Unit(benchmark::kMillisecond);

// Undo and redo of a typed note, each with the cursor put back, scrolling
// and the redraw.
void BM_UndoRedoNoteEntryWithRedraw(benchmark::State& state) {
  Fixture fx;
  // Gives the loop an edit to undo; each redo then restores it for the next undo.
  fx.view->InsertNoteAtCursor(3);
  for (auto _ : state) {
    fx.view->OnEditUndo();
    fx.view->OnEditRedo();
  }
  state.counters["per_undo_or_redo"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UndoRedoNoteEntryWithRedraw)->Unit(benchmark::kMillisecond);

// Undo and redo of a paste of 5,000 objects near the end, with the redraw.
void BM_UndoRedoPaste5000WithRedraw(benchmark::State& state) {
  Fixture fx;
  auto& buffer = fx.services.copyBuffer;
  buffer.clear();
  COrviFinger& f = fx.doc->m_Members[0].GetFinger(0);
  for (int i = 1; i <= 5000; ++i) {
    auto copy = std::make_unique<CMusicDataObject>();
    copy->CopyFrom(*f.GetObjectAt(i));
    buffer.push_back(std::move(copy));
  }
  fx.view->SetCursorIndex(f.GetCount() - 10);
  fx.view->OnEditPaste();
  buffer.clear();
  for (auto _ : state) {
    fx.view->OnEditUndo();
    fx.view->OnEditRedo();
  }
  state.counters["per_undo_or_redo"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UndoRedoPaste5000WithRedraw)->Unit(benchmark::kMillisecond);

void BM_RedrawAtEnd(benchmark::State& state) {
  Fixture fx;
  for (auto _ : state) fx.view->GetRenderer().Redraw();
}
BENCHMARK(BM_RedrawAtEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform when constructed. A value already set
  // is kept; otherwise no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
