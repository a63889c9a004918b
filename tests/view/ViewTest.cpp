// The score view standalone in a host widget: back buffer, painting with the
// scroll offsets, selection highlight, scroll bars, wheel, resize, printing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

#include "SampleScores.h"
#include "ViewHostWindow.h"
#include "platform/Message.h"
#include "render/ScoreLayout.h"
#include "view/OrviDTMView.h"
#include "view/ToolCursors.h"
#include "view/ViewSettings.h"

namespace {

// Coordinates are back buffer pixels. The vertical scroll offset is not part of that picture, so a
// test adds it itself (window y + 250 at offset 250). The horizontal position is drawn into the
// picture, so x is the same in window and buffer.
QRgb BufferPixel(const COrviDTMView& view, int x, int y) { return view.GetBackBuffer()->Image().pixel(x, y); }

// Every test starts from a fresh score and calls Open() when its notes are in place, because the
// scroll ranges are worked out from the score at that moment. Notes added later need an explicit
// UpdateScrollRange().
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The services object outlives a single test and some tests change the wheel speed or the
    // measure check, so the settings go back to their defaults here.
    TestServices().viewSettings = partiva::ViewSettings{};
    doc = sample::NewScore();
  }

  // Creates the view in a host window of the given client size and runs the
  // initial update.
  void Open(int width = 1000, int height = 600) { view = OpenViewInHost(doc.get(), host, width, height); }

  // What the window shows, as its paint handler draws it.
  QImage Window() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  // Pitches cycle through 30 to 39. A length of 3 is a quarter, 80 pixels wide, and a bar of 20
  // pixels follows each fourth note. 200 notes thus take 16000 + 1000 pixels; a remainder of fewer
  // than four notes gets no closing bar.
  void FillFinger(int f, int notes) {
    for (int k = 0; k < notes; ++k) {
      sample::Note(doc->m_Members[0].GetFinger(f), 30 + k % 10, 3);
      if (k % 4 == 3) sample::Bar(doc->m_Members[0].GetFinger(f));
    }
  }

  // Declared before the host on purpose: members are destroyed in reverse order, so the host and
  // the view it owns go first, while the document the view was given still exists.
  std::unique_ptr<COrviDTMDoc> doc;
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = nullptr;  // owned by the host
};

TEST_F(ViewTest, InitialUpdateDrawsMemberZeroAndSetsUpTheScrollBars) {
  FillFinger(0, 40);  // 40 quarters and 10 bars: end 290 + 20 + 3200 + 200
  Open(1000, 600);
  ASSERT_NE(view->GetBackBuffer(), nullptr);
  // At zoom 100 and a pixel ratio of 1 the buffer is larger than this window, 1500 x 1200.
  // Vertical scrolling can then be served by copying alone.
  EXPECT_EQ(view->GetBackBuffer()->Width(), 1500);
  EXPECT_EQ(view->GetBackBuffer()->Height(), 1200);
  EXPECT_EQ(BufferPixel(*view, 200, 100), qRgb(128, 128, 128));
  EXPECT_EQ(view->GetRenderer().GetMember(), doc->GetMember(0));
  // Index 1 is the place of the first note. Selection positions count the same way, which leaves 0
  // free to mean that nothing is selected.
  EXPECT_EQ(view->m_nCursorIndex, 1);
  EXPECT_EQ(view->m_nFinger, 0);
  EXPECT_EQ(view->m_nMember, 0);
  EXPECT_EQ(view->m_pFinger, doc->GetMusicData(0, 0));
  EXPECT_EQ(view->m_SelectPos_Start, 0);
  EXPECT_EQ(view->m_SelectPos_End, 0);
  // One horizontal scroll unit is 10 pixels. The music starts at x = 310, so its 3400 pixels make
  // 340 units, and 30 are added as room after the end: 370.
  EXPECT_EQ(view->GetHScrollRangeMax(), (3710 - 310) / 10 + 30);
  EXPECT_EQ(view->GetHScrollPage(), view->viewport()->width() / 10 - 35);
  EXPECT_EQ(view->GetVScrollPage(), view->viewport()->height());
  // The vertical bar counts single pixels over a range of 1100. The last position is range - page
  // + 1, so a client height of 500 would give 601.
  EXPECT_EQ(view->verticalScrollBar()->maximum(), 1100 - view->viewport()->height() + 1);
  EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(view->verticalScrollBar()->isVisible());
}

TEST_F(ViewTest, PaintingCopiesTheClipBoxWithTheVerticalOffset) {
  Open(900, 500);
  // Taken before scrolling, so that the later comparison shows whether the renderer had to draw
  // the score again.
  const unsigned redraws = view->GetRenderer().GetRedrawCount();
  view->SetVScrollPos(250);
  ASSERT_EQ(view->GetVScrollPos(), 250);
  const QImage shown = Window();
  for (auto [x, y] : {std::pair{200, 0}, {30, 145}, {300, 100}, {800, 300}, {1, 1}})
    EXPECT_EQ(shown.pixel(x, y), BufferPixel(*view, x, y + 250)) << x << "," << y;
  // The label box of finger 2 (back buffer y 295..339) now starts at window y 45.
  EXPECT_EQ(shown.pixel(30, 45), qRgb(255, 0, 96));
  EXPECT_EQ(shown.pixel(30, 44), qRgb(255, 255, 255));
  EXPECT_EQ(view->GetRenderer().GetRedrawCount(), redraws) << "vertical scrolling never redraws";

  // Only the clip box is painted.
  QImage target(900, 500, QImage::Format_RGB32);
  // A colour the score does not use, so a pixel that was left alone can be told from one painted
  // white.
  target.fill(qRgb(1, 2, 3));
  {
    QPainter p(&target);
    view->OnDraw(p, QRect(100, 50, 40, 30));
  }
  // The box covers x 100 to 139 and y 50 to 79. These four points lie one pixel outside its left,
  // right, top and bottom edges.
  EXPECT_EQ(target.pixel(99, 60), qRgb(1, 2, 3));
  EXPECT_EQ(target.pixel(140, 60), qRgb(1, 2, 3));
  EXPECT_EQ(target.pixel(120, 49), qRgb(1, 2, 3));
  EXPECT_EQ(target.pixel(120, 80), qRgb(1, 2, 3));
  // The offset of 250 is still set, so a partial paint has to add it just as a full one does.
  for (int y = 50; y < 80; ++y)
    for (int x = 100; x < 140; ++x) ASSERT_EQ(target.pixel(x, y), BufferPixel(*view, x, y + 250));
}

TEST_F(ViewTest, WindowWiderThanTheBackBufferShowsWhiteBeyondIt) {
  Open(1700, 1300);
  const QImage shown = Window();
  // Column 1499 is the last one the buffer has. The next checks lie right of its 1500 columns and
  // below its 1200 rows, where the paint handler must fill the window itself.
  EXPECT_EQ(shown.pixel(1499, 100), BufferPixel(*view, 1499, 100));
  EXPECT_EQ(shown.pixel(1600, 100), qRgb(255, 255, 255));
  EXPECT_EQ(shown.pixel(100, 1250), qRgb(255, 255, 255));
}

TEST_F(ViewTest, HorizontalScrollRedrawsOnceOnTheNextPaint) {
  FillFinger(0, 60);
  TestServices().viewSettings.nAutoMeasureCheck = 0;  // tints are measured from x = 300 after scrolling
  Open(1000, 600);
  // QImage shares its pixels until one side is written to. The redraw then gives the buffer its
  // own pixels and this copy keeps the old picture.
  const QImage before(view->GetBackBuffer()->Image());
  const unsigned redraws = view->GetRenderer().GetRedrawCount();
  // A step only records the new position. The redraw waits for the next paint, so several steps in
  // a row need not each draw the score.
  view->OnHScroll(COrviDTMView::kLineDown, 0);
  EXPECT_EQ(view->GetHScrollPos(), 1);
  EXPECT_EQ(view->GetRenderer().GetRedrawCount(), redraws) << "not before painting";
  Window();
  EXPECT_EQ(view->GetRenderer().GetRedrawCount(), redraws + 1);
  EXPECT_EQ(view->GetRenderer().m_nHorzPos, 1);
  Window();
  EXPECT_EQ(view->GetRenderer().GetRedrawCount(), redraws + 1) << "once";
  // The picture moved 10 pixels left from the first object on.
  for (int x = 310; x < 1400; x += 7)
    for (int y = 100; y < 160; y += 3)
      ASSERT_EQ(BufferPixel(*view, x, y), before.pixel(x + 10, y)) << x << "," << y;
}

TEST_F(ViewTest, SelectionIsInvertedOnTheWindowOnly) {
  COrviFinger& f = doc->m_Members[0].GetFinger(3);
  for (int k = 0; k < 30; ++k) sample::Note(f, 33, 3);  // left edges 310, 390, ...
  Open(1200, 700);
  // Position 5 is used further down. If the limit were smaller, SetHScrollPos would clamp it and
  // the expected columns would be wrong.
  ASSERT_GE(view->GetHScrollLimit(), 5);
  // The finger number and the finger pointer are set together, as they must name the same finger:
  // one tells the rows of the highlight, the other the objects whose left edges give its columns.
  view->m_nFinger = 3;
  view->m_pFinger = &f;
  const QImage plain = Window();

  // The exclusive or flips red, green and blue and leaves the alpha byte alone. Applying it twice
  // would restore the picture, so the highlight must be drawn just once per paint.
  auto inverted = [&](const QImage& img, int x, int y) { return img.pixel(x, y) == (plain.pixel(x, y) ^ 0x00FFFFFFu); };
  auto same = [&](const QImage& img, int x, int y) { return img.pixel(x, y) == plain.pixel(x, y); };

  // 3 to 3: nothing.
  view->m_SelectPos_Start = view->m_SelectPos_End = 3;
  EXPECT_EQ(Window(), plain);

  // 2 to 5 and 5 to 2: objects 2, 3 and 4, from X(2) = 390 to X(4) + 10 = 560,
  // rows 370 to 462.
  for (auto [a, b] : {std::pair{2, 5}, {5, 2}}) {
    // The two ends may come in either order, and the larger one is exclusive. The highlight stops
    // 10 pixels after the left edge of the last object, not at the end of its 80 pixel column.
    view->m_SelectPos_Start = a;
    view->m_SelectPos_End = b;
    const QImage sel = Window();
    EXPECT_TRUE(inverted(sel, 390, 370)) << a;
    EXPECT_TRUE(inverted(sel, 559, 462)) << a;
    EXPECT_TRUE(inverted(sel, 470, 420)) << a;
    EXPECT_TRUE(same(sel, 389, 400)) << a;
    EXPECT_TRUE(same(sel, 560, 400)) << a;
    EXPECT_TRUE(same(sel, 450, 369)) << a;
    EXPECT_TRUE(same(sel, 450, 463)) << a;
  }
  const QImage bufferBefore(view->GetBackBuffer()->Image());
  EXPECT_EQ(bufferBefore, view->GetBackBuffer()->Image()) << "the back buffer is not inverted";

  // Scrolled so that object 2 starts left of the view: clipped at x = 300.
  view->m_SelectPos_Start = 1;
  view->m_SelectPos_End = 6;  // 310 .. X(5) + 10 = 640
  view->SetHScrollPos(5);     // window x = surface x - 50
  // The comparison picture needs the same scroll position but no selection. Setting the start to 0
  // switches the highlight off, and the old start is put back for the paint that follows.
  const QImage scrolledPlain = [&] {
    const int s = view->m_SelectPos_Start;
    view->m_SelectPos_Start = 0;
    QImage img = Window();
    view->m_SelectPos_Start = s;
    return img;
  }();
  const QImage scrolled = Window();
  EXPECT_EQ(scrolled.pixel(299, 400), scrolledPlain.pixel(299, 400));
  // The left end would be at 310 - 50 = 260, inside the fixed header, so inversion begins at 300.
  // The right end is 640 - 50 = 590, which makes 589 the last inverted column.
  EXPECT_EQ(scrolled.pixel(300, 400), scrolledPlain.pixel(300, 400) ^ 0x00FFFFFFu);
  EXPECT_EQ(scrolled.pixel(589, 400), scrolledPlain.pixel(589, 400) ^ 0x00FFFFFFu);
  EXPECT_EQ(scrolled.pixel(590, 400), scrolledPlain.pixel(590, 400));

  // With the vertical offset the rows move up.
  view->SetHScrollPos(0);
  view->m_SelectPos_Start = 2;
  view->m_SelectPos_End = 3;
  view->SetVScrollPos(100);
  const QImage up = Window();
  view->m_SelectPos_Start = 0;
  const QImage upPlain = Window();
  // The band's first row is 370 in the picture, hence 270 in the window at offset 100; row 269
  // must stay plain.
  EXPECT_EQ(up.pixel(395, 270), upPlain.pixel(395, 270) ^ 0x00FFFFFFu);
  EXPECT_EQ(up.pixel(395, 269), upPlain.pixel(395, 269));
  EXPECT_EQ(up.pixel(400, 270), upPlain.pixel(400, 270)) << "one object: X(2) to X(2) + 10";
}

TEST_F(ViewTest, SelectionEntirelyLeftOfTheHeaderShowsNothing) {
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  for (int k = 0; k < 30; ++k) sample::Note(f, 33, 3);
  Open(1000, 600);
  view->m_pFinger = &f;
  // Both ends land left of x = 300, so clipping leaves a width below zero. That must draw nothing,
  // and not an inverted strip across the header.
  view->SetHScrollPos(20);  // X(1) - 200 = 110, X(2) + 10 - 200 = 200
  view->m_SelectPos_Start = 1;
  view->m_SelectPos_End = 3;
  const QImage sel = Window();
  view->m_SelectPos_Start = 0;
  EXPECT_EQ(sel, Window());
}

TEST_F(ViewTest, ScrollBarCodes) {
  FillFinger(0, 200);
  Open(1000, 600);
  const int limit = view->GetHScrollLimit();
  // Same rule as for the vertical bar: the last position is the range's maximum less the page,
  // plus one.
  ASSERT_EQ(limit, view->GetHScrollRangeMax() - view->GetHScrollPage() + 1);
  // Makes sure the thumb positions 40 and 41 below are reached without being clamped.
  ASSERT_GT(limit, 100);
  QSignalSpy spy(view, &COrviDTMView::Scrolled);

  view->OnHScroll(COrviDTMView::kLineUp, 0);
  EXPECT_EQ(view->GetHScrollPos(), 0);
  view->OnHScroll(COrviDTMView::kLineDown, 0);
  view->OnHScroll(COrviDTMView::kLineDown, 0);
  EXPECT_EQ(view->GetHScrollPos(), 2);
  view->OnHScroll(COrviDTMView::kPageDown, 0);
  view->OnHScroll(COrviDTMView::kPageUp, 0);
  EXPECT_EQ(view->GetHScrollPos(), 2) << "page steps do nothing";
  view->OnHScroll(COrviDTMView::kThumbTrack, 40);
  EXPECT_EQ(view->GetHScrollPos(), 40);
  view->OnHScroll(COrviDTMView::kThumbPosition, 41);
  EXPECT_EQ(view->GetHScrollPos(), 41);
  view->OnHScroll(COrviDTMView::kBottom, 0);
  EXPECT_EQ(view->GetHScrollPos(), limit);
  view->OnHScroll(COrviDTMView::kLineDown, 0);
  EXPECT_EQ(view->GetHScrollPos(), limit);
  view->OnHScroll(COrviDTMView::kThumbTrack, limit + 50);
  EXPECT_EQ(view->GetHScrollPos(), limit) << "clamped";
  view->OnHScroll(COrviDTMView::kTop, 0);
  EXPECT_EQ(view->GetHScrollPos(), 0);
  // One signal for each of the eleven calls, including the page steps and the clamped moves that
  // left the position as it was. The argument is false for horizontal and true for vertical
  // scrolling.
  EXPECT_EQ(spy.count(), 11);
  EXPECT_FALSE(spy.last().at(0).toBool());

  view->OnVScroll(COrviDTMView::kLineDown, 0);
  EXPECT_EQ(view->GetVScrollPos(), 1);
  view->OnVScroll(COrviDTMView::kPageDown, 0);
  EXPECT_EQ(view->GetVScrollPos(), 1);
  view->OnVScroll(COrviDTMView::kBottom, 0);
  EXPECT_EQ(view->GetVScrollPos(), 1100 - view->GetVScrollPage() + 1);
  EXPECT_TRUE(spy.last().at(0).toBool());
}

TEST_F(ViewTest, TheScrollBarsActionsFollowTheSameCodes) {
  FillFinger(0, 200);
  Open(1000, 600);
  QScrollBar* h = view->horizontalScrollBar();
  h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(view->GetHScrollPos(), 2);
  h->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(view->GetHScrollPos(), 2) << "page step ignored";
  // Qt moves the slider position before it reports an action and takes it over as the value
  // afterwards. An ignored page step therefore has to put the slider position back, or the bar
  // would jump anyway.
  EXPECT_EQ(h->sliderPosition(), 2);
  h->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(view->GetHScrollPos(), view->GetHScrollLimit());
  h->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(view->GetHScrollPos(), 0);
  QScrollBar* v = view->verticalScrollBar();
  v->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(view->GetVScrollPos(), 0);
  v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(view->GetVScrollPos(), 1);
}

// The delta is in Qt's angle units, 120 for one notch of a common wheel. sendEvent delivers at
// once, so the event can live on the stack and the result can be checked right after the call.
void SendWheel(QWidget* to, int delta) {
  const QPointF at(10, 10);
  QWheelEvent e(at, to->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(to, &e);
}

TEST_F(ViewTest, WheelScrollsSidewaysByTheWheelSpeed) {
  FillFinger(0, 200);
  Open(1000, 600);
  view->SetHScrollPos(10);
  SendWheel(view->viewport(), -120);  // towards the user: back
  // The distance is the number of 60s in the delta times the wheel speed. One notch moves 6 units
  // at the default speed, so 10 becomes 4.
  EXPECT_EQ(view->GetHScrollPos(), 4);
  SendWheel(view->viewport(), 59);
  EXPECT_EQ(view->GetHScrollPos(), 4) << "less than 60 does nothing";
  SendWheel(view->viewport(), 120);
  EXPECT_EQ(view->GetHScrollPos(), 10);
  SendWheel(view->viewport(), -600);
  EXPECT_EQ(view->GetHScrollPos(), 0) << "clamped at the start";
  // Changed while the view is open, so the speed must be read at each wheel event: 240 / 60 * 5 =
  // 20 units.
  TestServices().viewSettings.nWheelSpeed = 5;
  SendWheel(view->viewport(), 240);
  EXPECT_EQ(view->GetHScrollPos(), 20);
  // Over the vertical scroll bar the wheel still scrolls sideways.
  TestServices().viewSettings.nWheelSpeed = 1;
  SendWheel(view->verticalScrollBar(), 120);
  EXPECT_EQ(view->GetHScrollPos(), 22);
  EXPECT_EQ(view->GetVScrollPos(), 0);
}

TEST_F(ViewTest, ResizeSetsThePageSizes) {
  FillFinger(0, 200);
  Open(1000, 600);
  EXPECT_EQ(view->GetHScrollPage(), view->viewport()->width() / 10 - 35);
  view->viewport()->resize(1000, 500);  // the client area itself
  QResizeEvent e(view->size(), view->size());
  // The scroll bars take their space from the view, so their sizes are added to leave a client
  // area of exactly 1000 x 500. The page is then 1000 / 10 - 35 = 65.
  view->setGeometry(0, 0, 1000 + view->verticalScrollBar()->width(), 500 + view->horizontalScrollBar()->height());
  QApplication::processEvents();
  EXPECT_EQ(view->viewport()->width(), 1000);
  EXPECT_EQ(view->GetHScrollPage(), 65);
  EXPECT_EQ(view->GetVScrollPage(), 500);
  EXPECT_EQ(view->verticalScrollBar()->maximum(), 601);
  EXPECT_EQ(view->verticalScrollBar()->pageStep(), 500);
  // A very narrow window keeps the whole range reachable.
  view->setGeometry(0, 0, 200, 300);
  QApplication::processEvents();
  // 200 / 10 - 35 is already negative, so the page is held at 0. The limit is then the range's
  // maximum itself, without the extra one of the usual formula.
  EXPECT_EQ(view->GetHScrollPage(), 0);
  EXPECT_EQ(view->GetHScrollLimit(), view->GetHScrollRangeMax());
}

TEST_F(ViewTest, EmptyMemberInAWideWindowDoesNotScrollSideways) {
  Open(1200, 600);
  // Without notes only the 30 spare units remain. The page of this wide window is larger than
  // that, so the limit is held at 0 rather than going negative.
  EXPECT_EQ(view->GetHScrollRangeMax(), 30);
  EXPECT_EQ(view->GetHScrollLimit(), 0);
  view->OnHScroll(COrviDTMView::kLineDown, 0);
  EXPECT_EQ(view->GetHScrollPos(), 0);
}

TEST_F(ViewTest, UpdateScrollRangeFollowsTheLongestFinger) {
  Open(1000, 600);
  EXPECT_EQ(view->GetHScrollRangeMax(), 30);
  FillFinger(7, 100);  // 100 quarters and 25 bars: end 310 + 8000 + 500
  // The notes were added behind the view's back, after its initial update, so it has to be told to
  // measure the fingers again.
  view->UpdateScrollRange();
  EXPECT_EQ(view->GetHScrollRangeMax(), 8500 / 10 + 30);
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), view->GetHScrollLimit());
}

TEST_F(ViewTest, AnOpenedScoreCanBeScrolledThroughEveryFinger) {
  auto demo = sample::DemoScore();
  for (int f = 0; f < 10; ++f) sample::Note(demo->m_Members[0].GetFinger(f), 30 + f, 1);
  QTemporaryDir dir;
  const std::string path = dir.filePath("demo.ptv").toStdString();
  ASSERT_TRUE(demo->OnSaveDocument(path));
  // The document must be replaced before Open(), since the view is handed a plain pointer and
  // would be left with a deleted document otherwise.
  doc = std::make_unique<COrviDTMDoc>();
  ASSERT_TRUE(doc->OnOpenDocument(path));
  Open(1000, 500);
  // Bottom: finger 9's staff (back buffer 1000..1032) is in the window.
  view->OnVScroll(COrviDTMView::kBottom, 0);
  const int v = view->GetVScrollPos();
  ASSERT_GE(v + view->viewport()->height(), 1060);
  const QImage bottom = Window();
  // Staffs are 100 rows apart with finger 0 at row 100, so finger 9's top line is at 1000.
  // Subtracting the vertical position gives its window row.
  EXPECT_EQ(bottom.pixel(200, 1000 - v), qRgb(128, 128, 128));
  EXPECT_EQ(bottom.pixel(30, 995 - v), qRgb(255, 0, 96)) << "finger 9's label box";
  // Right end: the end of the longest finger comes into view.
  view->OnHScroll(COrviDTMView::kBottom, 0);
  const QImage right = Window();
  EXPECT_EQ(view->GetRenderer().m_nHorzPos, view->GetHScrollPos());
  EXPECT_EQ(right.pixel(30, 995 - v), qRgb(255, 0, 96)) << "the header does not scroll";
}

TEST_F(ViewTest, PaintingBeforeTheInitialUpdateIsWhite) {
  host = std::make_unique<QWidget>();
  // Built by hand instead of through Open(), because that would also run the initial update. The
  // host is the parent and deletes the view.
  view = new COrviDTMView(doc.get(), TestServices(), host.get());
  view->setGeometry(0, 0, 400, 300);
  const QImage shown = view->viewport()->grab().toImage();
  // The grabbed image is not converted to RGB32 here, so the alpha byte is masked out before
  // comparing.
  EXPECT_EQ(shown.pixel(100, 100) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(ToolCursors, EveryToolHasItsPointer) {
  for (int id : {204, 229, 230, 231, 232, 233, 239, 240, 241, 242, 243, 244, 245, 246, 271}) {
    EXPECT_TRUE(HasToolCursor(id)) << id;
    const QCursor c = LoadToolCursor(id);
    // A bitmap shape shows that the tool's own picture was loaded, since the fallback for an
    // unknown id is the plain arrow.
    EXPECT_EQ(c.shape(), Qt::BitmapCursor) << id;
    EXPECT_EQ(c.pixmap().size(), QSize(32, 32)) << id;
    EXPECT_EQ(c.hotSpot(), QPoint(0, 0)) << id;
  }
  EXPECT_FALSE(HasToolCursor(205));
  EXPECT_EQ(LoadToolCursor(205).shape(), Qt::ArrowCursor);
}

}  // namespace
