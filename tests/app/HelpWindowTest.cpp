// The help window: links clicked with the mouse, anchors within and across
// pages, back, forward and the index, addresses for the system, missing
// pages; and every link of the help pages themselves.
#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>
#include <QUrl>

#include <set>
#include <sstream>

#include "AppFixture.h"
#include "CommandTable.h"
#include "app/Help.h"
#include "app/HelpWindow.h"

namespace {

// The text of the first link to `href` in the shown page (its first
// character), or none.
QTextFragment Link(const QTextDocument& doc, const QString& href) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.charFormat().isAnchor() && f.charFormat().anchorHref() == href) return f;
    }
  return {};
}

// Clicks the link to `href` with the mouse, as the user would: in the
// middle of its first character.
bool ClickLink(QTextBrowser* browser, const QString& href) {
  const QTextFragment f = Link(*browser->document(), href);
  if (!f.isValid()) return false;
  QTextCursor before(browser->document()), after(browser->document());
  before.setPosition(f.position());
  after.setPosition(f.position() + 1);
  browser->setTextCursor(before);
  browser->ensureCursorVisible();
  QApplication::processEvents();
  const QRect left = browser->cursorRect(before), right = browser->cursorRect(after);
  const QPoint at((left.x() + right.x()) / 2, left.center().y());
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
  return true;
}

// Local links of a page and the anchors it defines.
struct PageLinks {
  std::vector<QUrl> links;
  std::set<QString> anchors;
};

PageLinks ReadLinks(const QTextDocument& doc) {
  PageLinks p;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (const QString& a : b.blockFormat().property(QTextFormat::AnchorName).toStringList()) p.anchors.insert(a);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      for (const QString& a : f.anchorNames()) p.anchors.insert(a);
      if (f.isAnchor() && !f.anchorHref().isEmpty()) p.links.push_back(QUrl(f.anchorHref()));
    }
  }
  return p;
}

class HelpWindowTest : public AppTest {
 protected:
  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
  }
  QUrl Page(const std::string& relative) const {
    return QUrl::fromLocalFile(QString::fromStdString(dir / ("help/" + relative)));
  }
};

TEST_F(HelpWindowTest, LinksAnchorsBackForwardAndTheIndex) {
  // A help folder of two pages: the second is long, with an anchor far down.
  mkdir((dir / "help").c_str(), 0755);
  mkdir((dir / "help/html").c_str(), 0755);
  WriteText(dir / "help/style.css", "h1 { color: #78004a; }\n");
  WriteText(dir / "help/index.html",
            "<html><head><title>Partiva ヘルプ</title></head><body><h1>目次</h1>"
            "<p><a href=\"html/a.htm#far\">遠く</a> <a href=\"html/a.htm\">A</a> "
            "<a href=\"https://example.net/x\">外</a> <a href=\"mailto:a@example.net\">メール</a> "
            "<a href=\"html/missing.htm\">ない</a></p></body></html>");
  std::string filler;
  for (int i = 0; i < 200; ++i) filler += "<p>行 " + std::to_string(i) + "</p>";
  WriteText(dir / "help/html/a.htm", "<html><head><title>A のページ</title></head><body><h1 id=\"top\">A</h1>" +
                                         filler +
                                         "<h2><a name=\"far\"></a>遠く</h2><p><a href=\"../index.html\">目次へ</a> "
                                         "<a href=\"#top\">上へ</a></p></body></html>");

  Frame()->ExecuteCommand(32816);
  CHelpWindow* help = CHelpWindow::Find(Frame());
  ASSERT_NE(help, nullptr);
  QTextBrowser* b = help->GetBrowser();
  help->resize(500, 400);
  QApplication::processEvents();
  ASSERT_EQ(b->source(), Page("index.html"));
  EXPECT_EQ(b->document()->defaultStyleSheet(), "h1 { color: #78004a; }\n");
  EXPECT_FALSE(help->GetBackAction()->isEnabled());

  // To an anchor far down another page: that page, scrolled to the anchor.
  ASSERT_TRUE(ClickLink(b, "html/a.htm#far"));
  EXPECT_EQ(b->source().adjusted(QUrl::RemoveFragment), Page("html/a.htm"));
  EXPECT_EQ(b->source().fragment(), "far");
  EXPECT_EQ(help->windowTitle(), "A のページ - Partiva ヘルプ");
  const int farDown = b->verticalScrollBar()->value();
  EXPECT_GT(farDown, b->verticalScrollBar()->maximum() / 2);
  EXPECT_TRUE(help->GetBackAction()->isEnabled());

  // An anchor of the same page: back to its top.
  ASSERT_TRUE(ClickLink(b, "#top"));
  EXPECT_EQ(b->source().fragment(), "top");
  EXPECT_LT(b->verticalScrollBar()->value(), farDown);

  // A relative link up to the index; back and forward walk the history.
  b->verticalScrollBar()->setValue(b->verticalScrollBar()->maximum());
  ASSERT_TRUE(ClickLink(b, "../index.html"));
  EXPECT_EQ(b->source(), Page("index.html"));
  EXPECT_EQ(help->windowTitle(), "Partiva ヘルプ");
  help->GetBackAction()->trigger();
  EXPECT_EQ(b->source().adjusted(QUrl::RemoveFragment), Page("html/a.htm"));
  EXPECT_TRUE(help->GetForwardAction()->isEnabled());
  help->GetForwardAction()->trigger();
  EXPECT_EQ(b->source(), Page("index.html"));
  EXPECT_FALSE(help->GetForwardAction()->isEnabled());

  // Web and mail addresses go to the system; the page stays.
  ASSERT_TRUE(ClickLink(b, "https://example.net/x"));
  ASSERT_TRUE(ClickLink(b, "mailto:a@example.net"));
  EXPECT_EQ(urls.urls, (std::vector<std::string>{"https://example.net/x", "mailto:a@example.net"}));
  EXPECT_EQ(b->source(), Page("index.html"));

  // A page that is not there: a message names it, the page stays.
  ASSERT_TRUE(ClickLink(b, "html/missing.htm"));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find(dir / "help/html/missing.htm"), std::string::npos);
  EXPECT_EQ(b->source(), Page("index.html"));

  // The index button from another page.
  ASSERT_TRUE(ClickLink(b, "html/a.htm"));
  EXPECT_EQ(b->source(), Page("html/a.htm"));
  help->GetIndexAction()->trigger();
  EXPECT_EQ(b->source(), Page("index.html"));
}

TEST_F(HelpWindowTest, EveryLinkOfTheHelpPagesLeadsToAPageAndAnchorThatExist) {
  const QString root = QString::fromUtf8(PARTIVA_HELP_SOURCE);
  QTextBrowser browser;
  int pages = 0, links = 0;
  QDirIterator it(root, {QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QUrl page = QUrl::fromLocalFile(it.next());
    SCOPED_TRACE(page.toString().toStdString());
    browser.setSource(page);
    ++pages;
    for (const QUrl& link : ReadLinks(*browser.document()).links) {
      const QUrl target = page.resolved(link);
      if (!target.isLocalFile()) continue;
      ++links;
      SCOPED_TRACE(link.toString().toStdString());
      const QString file = target.toLocalFile();
      ASSERT_TRUE(QFileInfo(file).isFile());
      if (target.hasFragment()) {
        QTextBrowser other;
        other.setSource(target.adjusted(QUrl::RemoveFragment));
        EXPECT_EQ(ReadLinks(*other.document()).anchors.count(target.fragment()), 1u);
      }
    }
  }
  EXPECT_GE(pages, 2);
  EXPECT_GE(links, pages);  // every page links at least back to the index
}

// The keys of the first column of the keys page: "Shift+↑ / Shift+↓" gives
// "Shift+↑" and "Shift+↓"; "1～6" stays one name.
std::set<QString> DescribedKeys(const QTextDocument& doc) {
  std::set<QString> keys;
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    for (int row = 1; row < table->rows(); ++row) {
      QTextCursor c = table->cellAt(row, 0).firstCursorPosition();
      c.setPosition(table->cellAt(row, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
      for (QString key : c.selectedText().split(QLatin1Char('/'))) keys.insert(key.remove(QLatin1Char(' ')));
    }
  }
  return keys;
}

TEST_F(HelpWindowTest, TheKeysPageDescribesEveryKeyOfTheScoreWithoutAMenuItem) {
  QTextBrowser browser;
  browser.setSource(QUrl::fromLocalFile(QString::fromUtf8(PARTIVA_HELP_SOURCE) + "/html/edit/keys.htm"));
  const std::set<QString> described = DescribedKeys(*browser.document());
  // The keys the score view handles itself, and every accelerator that has
  // no menu item to tell about it (F1 has no command behind it).
  std::vector<QString> keys = {"←", "→", "↑", "↓", "Backspace", "Delete"};
  const std::map<std::string, QString> names = {{"PgUp", "PageUp"}, {"PgDown", "PageDown"}, {"Up", "↑"},
                                                {"Down", "↓"},      {"Del", "Delete"}};
  for (const partiva::commands::CommandInfo& c : partiva::commands::AllCommands()) {
    if (*c.menuText != '\0' || *c.accelerators == '\0' || c.id == 57666) continue;
    std::stringstream all(c.accelerators);
    for (std::string key; std::getline(all, key, ';');) {
      auto it = names.find(key);
      keys.push_back(it == names.end() ? QString::fromStdString(key) : it->second);
    }
  }
  // The chord keys, whose menu texts name them only in passing.
  for (const char* k : {"Shift+↑", "Shift+↓", "Shift+Delete"}) keys.push_back(QString::fromUtf8(k));
  for (const QString& k : keys) EXPECT_EQ(described.count(k), 1u) << k.toStdString();
  EXPECT_GE(keys.size(), 13u);
}

}  // namespace
