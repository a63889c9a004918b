// The score view's zoom: steps and limits, the back buffer at zoom x the
// screen's pixel ratio, the picture on the window at that resolution, and
// the mouse tools, typing, the caret and the selection in picture pixels at
// every zoom. Also run with QT_SCALE_FACTOR=2 (a screen of twice the
// density): expectations go by the view's device pixel ratio.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

#include "CommandIds.h"
#include "SampleScores.h"
#include "ViewHostWindow.h"
#include "render/ScoreLayout.h"
#include "view/OrviDTMView.h"

namespace {

namespace cmd = partiva::cmd;

class ZoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestServices().viewSettings = partiva::ViewSettings{};
    TestServices().lastZoomText.clear();
    doc = sample::NewScore();
  }
  void TearDown() override { host.reset(); }

  void Open(int width = 1000, int height = 600) { view = OpenViewInHost(doc.get(), host, width, height); }
  double Ratio() const { return std::max(1.0, view->viewport()->devicePixelRatioF()); }
  COrviFinger& Finger(int f = 0) { return doc->m_Members[0].GetFinger(f); }
  // The window as the screen shows it, in device pixels.
  QImage Window() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // A click at a picture point of the window (not scrolled), at the zoom.
  void Click(int x, int y) {
    const double z = view->GetZoom() / 100.0;
    const QPoint w(static_cast<int>(std::floor((x + 0.5) * z)), static_cast<int>(std::floor((y + 0.5) * z)));
    QTest::mouseMove(view->viewport(), w);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, w);
  }
  int LeftEdge(int index, int finger = 0) {
    ScorePosition pos;
    pos.finger = &Finger(finger);
    pos.index = index;
    GetObjectPosition(pos);
    return static_cast<int>(pos.x);
  }

  std::unique_ptr<COrviDTMDoc> doc;
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = nullptr;
};

TEST(ZoomSteps, StepsAndLimits) {
  struct Case {
    int from;
    bool larger;
    int to;
  } cases[] = {{100, true, 125}, {100, false, 75}, {25, false, 25}, {400, true, 400}, {30, true, 33},
               {30, false, 25},  {300, true, 400}, {67, false, 50}, {110, false, 100}, {110, true, 125}};
  for (const Case& c : cases) EXPECT_EQ(COrviDTMView::NextZoomStep(c.from, c.larger), c.to) << c.from;
}

TEST_F(ZoomTest, ZoomSizesTheBackBufferAndIsRemembered) {
  Open();
  EXPECT_EQ(view->GetZoom(), 100);
  const double r = Ratio();
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
    EXPECT_EQ(r, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()) << "the screen's density";
  EXPECT_EQ(view->GetBackBuffer()->Width(), static_cast<int>(1500 * r));
  ASSERT_TRUE(view->OnCommand(cmd::kViewZoomIn));
  EXPECT_EQ(view->GetZoom(), 125);
  view->SetZoom(200);
  // As high as the whole picture, as wide as the window shows (and a step).
  EXPECT_EQ(view->GetBackBuffer()->Height(), static_cast<int>(2400 * r));
  EXPECT_EQ(view->GetBackBuffer()->LogicalWidth(), std::min(1500, (view->viewport()->width() + 1) / 2 + 10));
  EXPECT_EQ(view->GetBackBuffer()->Width(), static_cast<int>(view->GetBackBuffer()->LogicalWidth() * 2 * r));
  EXPECT_DOUBLE_EQ(view->GetPictureScale(), 2 * r);
  EXPECT_EQ(TestServices().lastZoomText, "200%");
  EXPECT_EQ(TestServices().viewSettings.nZoomPercent, 200);
  view->SetZoom(1000);
  EXPECT_EQ(view->GetZoom(), 400);
  view->SetZoom(1);
  EXPECT_EQ(view->GetZoom(), 25);
  partiva::CommandState state;
  ASSERT_TRUE(view->OnUpdateCommand(cmd::kViewZoomOut, state));
  EXPECT_FALSE(state.enabled) << "no smaller zoom than 25 %";
  ASSERT_TRUE(view->OnCommand(cmd::kViewZoom100));
  EXPECT_EQ(view->GetZoom(), 100);
  ASSERT_TRUE(view->OnUpdateCommand(cmd::kViewZoom100, state));
  EXPECT_TRUE(state.checked);
  // A new window starts at the zoom last chosen; each keeps its own.
  view->SetZoom(150);
  std::unique_ptr<QWidget> host2;
  COrviDTMView* second = OpenViewInHost(doc.get(), host2, 800, 500);
  EXPECT_EQ(second->GetZoom(), 150);
  second->SetZoom(50);
  EXPECT_EQ(view->GetZoom(), 150);
}

// At 200 % each staff line of the picture is two sharp device rows (times
// the screen's ratio) on the window, at twice its place; the page sizes are
// the window's size in picture pixels.
TEST_F(ZoomTest, TheWindowShowsThePictureAtTheDeviceResolution) {
  Open(1000, 600);
  view->SetZoom(200);
  const double r = Ratio();
  const int w = view->viewport()->width(), h = view->viewport()->height();
  EXPECT_EQ(view->GetHScrollPage(), (w + 1) / 2 / 10 - 35);
  EXPECT_EQ(view->GetVScrollPage(), (h + 1) / 2);
  const QImage shown = Window();
  ASSERT_EQ(shown.width(), static_cast<int>(w * r));
  const int t = static_cast<int>(2 * r);  // device rows per picture row
  for (int k = 0; k < 5; ++k) {
    const int y = static_cast<int>((100 + 8 * k) * 2 * r);
    for (int d = 0; d < t; ++d) EXPECT_EQ(shown.pixel(static_cast<int>(450 * 2 * r), y + d), qRgb(128, 128, 128)) << k;
    EXPECT_EQ(shown.pixel(static_cast<int>(450 * 2 * r), y - 1), qRgb(255, 255, 255)) << k;
    EXPECT_EQ(shown.pixel(static_cast<int>(450 * 2 * r), y + t), qRgb(255, 255, 255)) << k;
  }
  // Scrolled down by 100 picture pixels: finger 1's top line at the top.
  view->SetVScrollPos(100);
  const QImage scrolled = Window();
  EXPECT_EQ(scrolled.pixel(static_cast<int>(450 * 2 * r), static_cast<int>(100 * 2 * r)), qRgb(128, 128, 128));
  EXPECT_EQ(scrolled.pixel(static_cast<int>(450 * 2 * r), static_cast<int>(100 * 2 * r) - 1), qRgb(255, 255, 255));
}

// The same click in picture pixels, made at 50 %, 100 % and 300 %, puts the
// cursor at the same place; the note tool inserts at the same place; the
// caret stays in picture pixels and is drawn where the picture shows it.
TEST_F(ZoomTest, MouseToolsAndTypingWorkInPicturePixelsAtEveryZoom) {
  for (int k = 0; k < 8; ++k) sample::Note(Finger(0), 30 + k, 3);
  Open(1200, 800);
  for (int zoom : {50, 100, 300}) {
    SCOPED_TRACE(zoom);
    view->SetZoom(zoom);
    view->SetHScrollPos(0);
    view->SetVScrollPos(0);
    view->SetMouseTool(0);  // selection: places the cursor
    Click(LeftEdge(4) - 3, 150);
    EXPECT_EQ(view->m_nCursorIndex, 4);
    EXPECT_EQ(view->m_nFinger, 0);
    const QPoint caret = view->GetCaretPos();
    EXPECT_EQ(caret.x(), LeftEdge(4) - 2);
    EXPECT_EQ(caret.y(), 90);
    // Typing "3" (its command; the key itself is the main frame's) enters a
    // quarter at the cursor, the arrow keys move it.
    const int count = Finger(0).GetCount();
    view->setFocus();
    ASSERT_TRUE(view->OnCommand(cmd::kInsertNote4));
    EXPECT_EQ(Finger(0).GetCount(), count + 1);
    EXPECT_EQ(Finger(0).GetObjectAt(4)->m_nLength, 3);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(view->m_nCursorIndex, 3);
    ASSERT_TRUE(view->OnCommand(cmd::kEditUndo));
    EXPECT_EQ(Finger(0).GetCount(), count);
    // The quarter-note tool clicked on the middle line of finger 1.
    ASSERT_TRUE(view->OnCommand(cmd::kToolNote4));
    const int before = Finger(1).GetCount();
    Click(320, layout::StepY(1, 35));
    ASSERT_GT(Finger(1).GetCount(), before);
    int notes = 0;
    for (int i = 1; i < Finger(1).GetCount(); ++i)
      notes += Finger(1).GetObjectAt(i)->m_nKind == kind::kNote && Finger(1).GetObjectAt(i)->m_nScale == 35;
    EXPECT_EQ(notes, 1) << "a quarter on the middle line";
    ASSERT_TRUE(view->OnCommand(cmd::kEditUndo));
    EXPECT_EQ(Finger(1).GetCount(), before);
  }
}

TEST_F(ZoomTest, CaretAndSelectionAreDrawnOverThePictureAtTheZoom) {
  for (int k = 0; k < 8; ++k) sample::Note(Finger(0), 30, 3);
  Open(1200, 800);
  view->SetZoom(300);
  view->setFocus();
  view->SetCursorIndex(2);
  QApplication::processEvents();
  const double s = view->GetPictureScale();
  // The caret (inverted) two picture pixels wide at its picture place.
  const QPoint caret = view->GetCaretPos();
  EXPECT_EQ(caret, QPoint(LeftEdge(2) - 2, 90));
  const QImage shown = Window();
  const QImage& picture = view->GetBackBuffer()->Image();
  const int cx = static_cast<int>((caret.x() + 1) * s), cy = static_cast<int>((caret.y() + 30) * s);
  const int right = static_cast<int>((caret.x() + 2) * s) + 1;
  if (view->IsCaretVisible()) {
    EXPECT_EQ(shown.pixel(cx, cy), picture.pixel(cx, cy) ^ 0x00FFFFFFu) << "inverted under the caret";
    EXPECT_EQ(shown.pixel(right, cy), picture.pixel(right, cy)) << "and only there";
  }
  // A selection over objects 1 and 2 inverts their columns on finger 0's band.
  view->m_SelectPos_Start = 1;
  view->m_SelectPos_End = 3;
  view->Invalidate();
  const QImage selected = Window();
  const int mid = (LeftEdge(1) + LeftEdge(2) + 10) / 2;
  EXPECT_EQ(selected.pixel(static_cast<int>(mid * s), static_cast<int>(75 * s)), qRgb(0, 0, 0));
  EXPECT_EQ(selected.pixel(static_cast<int>(mid * s), static_cast<int>(69 * s)), qRgb(255, 255, 255));
}

TEST_F(ZoomTest, CtrlWheelZoomsAndThePlainWheelScrolls) {
  for (int k = 0; k < 60; ++k) sample::Note(Finger(0), 30, 3);
  Open();
  auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
    QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &e);
  };
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(view->GetZoom(), 125);
  wheel(-120, Qt::ControlModifier);
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(view->GetZoom(), 75);
  EXPECT_EQ(view->GetHScrollPos(), 0);
  wheel(120, Qt::NoModifier);
  EXPECT_GT(view->GetHScrollPos(), 0) << "without Ctrl the wheel scrolls";
  EXPECT_EQ(view->GetZoom(), 75);
}

// Zoomed out, the window shows more of each row: the picture is as wide
// as the window in picture pixels, the staff reaching its right edge.
TEST_F(ZoomTest, ZoomedOutTheWindowShowsMoreOfEachRow) {
  for (int k = 0; k < 40; ++k) sample::Note(Finger(0), 30, 3);
  Open(1400, 600);
  view->SetZoom(50);
  const int w = view->viewport()->width();
  EXPECT_EQ(view->GetBackBuffer()->LogicalWidth(), 2 * w);
  EXPECT_EQ(view->GetHScrollPage(), 2 * w / 10 - 35);
  const QImage shown = Window();
  const double r = Ratio();
  // Finger 1 (empty) has its top line at picture row 200.
  EXPECT_EQ(shown.pixel(static_cast<int>((w - 2) * r), static_cast<int>(100 * r)), qRgb(128, 128, 128));
  view->SetZoom(25);
  EXPECT_EQ(view->GetBackBuffer()->LogicalWidth(), 4 * w);
}

}  // namespace

namespace {

// A while after a zoom the next steps' glyphs and texts are made ahead:
// that leaves the window's picture and the redraw count alone, and the
// step then shows the same picture as one made without it.
TEST_F(ZoomTest, TheNextStepsArePreparedWithoutTouchingThePicture) {
  for (int k = 0; k < 30; ++k) sample::Note(Finger(k % 10), 30 + k % 7, 3);
  Open();
  view->SetZoom(150);
  const unsigned redraws = view->GetRenderer().GetRedrawCount();
  const QImage before = view->GetBackBuffer()->Image().copy();
  QTest::qWait(400);
  EXPECT_EQ(view->GetRenderer().GetRedrawCount(), redraws);
  EXPECT_EQ(view->GetBackBuffer()->Image(), before);
  view->SetZoom(200);
  const QImage prepared = view->GetBackBuffer()->Image().copy();
  std::unique_ptr<QWidget> host2;
  COrviDTMView* fresh = OpenViewInHost(doc.get(), host2, 1000, 600);
  ASSERT_EQ(fresh->GetZoom(), 200);
  EXPECT_EQ(fresh->GetBackBuffer()->Image(), prepared);
}

}  // namespace
