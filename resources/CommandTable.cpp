/*
 * Answers lookups about the editor's commands, menus and toolbars from constant data. The layouts
 * name commands only by id; that id leads through FindCommand to the menu text and accelerators,
 * and through PromptOf to the string table for the status text and tool tip. Command lookups run
 * on a sorted copy that AllCommands builds on its first call, not on the array as written. The
 * menus are flat lists in which paired entries mark the nesting, so the order of entries carries
 * the structure.
 */
#include "CommandTable.h"

#include <algorithm>

#include "CommandIds.h"
#include "StringTable.h"

namespace partiva::commands {
namespace {

// Every command: id, menu text, accelerators; sorted by id (FindCommand
// searches it by halves).
const CommandInfo kCommands[] = {
    {32774, "Orviファイル作成(&G)...", ""},
    {32800, "すべて演奏(&P)\tF7", "F7"},
    {32815, "オプション(&O)...", ""},
    {32816, "ヘルプ(&H)", ""},
    {32832, "Ｏｒｖｉを起動(&R)", ""},
    {32833, "テキストエディタを起動(&E)", ""},
    {32840, "編集 ﾂｰﾙ ﾊﾞｰ(&E)", ""},
    {33000, "小節区切り挿入(&B)", "Space"},
    {33010, "２分音符(&B)\t2", "2;Ctrl+2"},
    {33012, "全音符(&A)\t1", "1;Ctrl+1"},
    {33013, "４分音符(&C)\t3", "3;Ctrl+3"},
    {33014, "８分音符(&D)\t4", "4;Ctrl+4"},
    {33015, "１６分音符(&E)\t5", "5;Ctrl+5"},
    {33016, "３２分音符(&F)\t6", "6;Ctrl+6"},
    {33017, "６４分音符(&G)\t7", ""},
    {33018, "フィンガー 0 (&0)", ""},
    {33019, "フィンガー 1 (&1)", ""},
    {33020, "フィンガー 2 (&2)", ""},
    {33021, "フィンガー 3 (&3)", ""},
    {33022, "フィンガー 4 (&4)", ""},
    {33023, "フィンガー 5 (&5)", ""},
    {33024, "フィンガー 6 (&6)", ""},
    {33025, "フィンガー 7 (&7)", ""},
    {33026, "フィンガー 8 (&8)", ""},
    {33027, "フィンガー 9 (&9)", ""},
    {33032, "メンバー A (&A)", ""},
    {33036, "範囲選択(&S)", ""},
    {33037, "全音符(&1)", ""},
    {33038, "２分音符(&2)", ""},
    {33039, "消しゴム(&K)", ""},
    {33040, "メンバー B (&B)", ""},
    {33041, "メンバー C (&C)", ""},
    {33042, "メンバー D (&D)", ""},
    {33043, "メンバー E (&E)", ""},
    {33044, "メンバー F (&F)", ""},
    {33045, "メンバー G (&G)", ""},
    {33046, "メンバー H (&H)", ""},
    {33047, "メンバー I (&I)", ""},
    {33048, "メンバー J (&J)", ""},
    {33049, "メンバー K (&K)", ""},
    {33050, "メンバー L (&L)", ""},
    {33051, "メンバー N (&N)", ""},
    {33052, "メンバー M (&M)", ""},
    {33053, "メンバー O (&O)", ""},
    {33054, "４分音符(&3)", ""},
    {33055, "８分音符(&4)", ""},
    {33056, "１６分音符(&5)", ""},
    {33057, "３２分音符(&6)", ""},
    {33058, "６４分音符(&7)", ""},
    {33059, "音符／休符のプロパティ(&P)...\tEnter", "Return;Enter"},
    {33061, "音符の和音化(&H)", ""},
    {33062, "前の和音へ移動(&A)\tShift + ↑", "Shift+Up"},
    {33064, "次の和音へ移動(&E)\tShift + ↓", "Shift+Down"},
    {33066, "全休符(&A)\tShift+1", "Shift+1;Ctrl+Shift+1"},
    {33070, "２分休符(&B)\tShift+2", "Shift+2;Ctrl+Shift+2"},
    {33071, "４分休符(&C)\tShift+3", "Shift+3;Ctrl+Shift+3"},
    {33072, "８分休符(&D)\tShift+4", "Shift+4;Ctrl+Shift+4"},
    {33073, "１６分休符(&E)\tShift+5", "Shift+5;Ctrl+Shift+5"},
    {33074, "３２分休符(&F)\tShift+6", "Shift+6;Ctrl+Shift+6"},
    {33075, "６４分休符(&G)\tShift+7", ""},
    {33077, "全休符(&A)", ""},
    {33078, "２分休符(&B)", ""},
    {33079, "４分休符(&C)", ""},
    {33080, "８分休符(&D)", ""},
    {33081, "１６分休符(&E)", ""},
    {33082, "３２分休符(&G)", ""},
    {33083, "６４分休符(&H)", ""},
    {33084, "選択 ﾂｰﾙ ﾊﾞｰ(&S)", ""},
    {33085, "メンバー／フィンガーのプロパティ(&E)...\tF6", "F6"},
    {33086, "選択メンバーのみ演奏(&M)\tF8", "F8"},
    {33087, "選択フィンガーのみ演奏(&F)\tF9", "F9"},
    {33091, "３連符 - ２分音符分の長さ", ""},
    {33092, "３連符 - ４分音符分の長さ", ""},
    {33093, "３連符 - ８分音符分の長さ", ""},
    {33094, "楽譜のプロパティ(&A)...\tF5", "F5"},
    {33096, "５連符 - ２分音符分の長さ", ""},
    {33097, "５連符 - ４分音符分の長さ", ""},
    {33098, "５連符 - ８分音符分の長さ", ""},
    {33099, "半音指定なし(&O)", ""},
    {33100, "♯ シャープ(&S)", "="},
    {33101, "♭ フラット(&F)", "-"},
    {33102, "ナチュラル(&N)", "N"},
    {33103, "", "PgUp"},
    {33104, "", "PgDown"},
    {33105, "", "End"},
    {33106, "", "Home"},
    {33108, "カーソル位置の和音を削除(&D)\tShift + Delete", "Shift+Del"},
    {33109, "タイ(&T)", "T"},
    {33110, "メンバー Z (&Z)", ""},
    {33114, "付点(&D)", "."},
    {33115, "ダブルフラット(&G)", ""},
    {33116, "ダブルシャープ(&U)", ""},
    {34000, "やり直し(&R)\tCtrl+Y", "Ctrl+Y;Ctrl+Shift+Z"},
    {34100, "MIDIファイル...", ""},
    {34101, "MusicXML...", ""},
    {34010, "MIDIファイル書き出し...", ""},
    {34011, "オーディオ書き出し...", ""},
    {34012, "小節の先頭からすべて演奏\tShift+F7", "Shift+F7"},
    {34013, "小節の先頭から選択メンバーを演奏\tShift+F8", "Shift+F8"},
    {34014, "小節の先頭から選択フィンガーを演奏\tShift+F9", "Shift+F9"},
    {34015, "演奏停止\tEsc", "Esc"},
    {34102, "MML...", ""},
    {34020, "MusicXML書き出し(&X)...", ""},
    {34140, "入力した音を鳴らす(&A)", ""},
    {34141, "メトロノーム(&M)", ""},
    {34142, "カウントイン(&C)", ""},
    {34143, "繰り返し演奏(&L)", ""},
    {34120, "PDF書き出し(&D)...", ""},
    {34170, "拡大\tCtrl++", "Ctrl++;Ctrl+="},
    {34171, "縮小\tCtrl+-", "Ctrl+-"},
    {34172, "100%\tCtrl+0", "Ctrl+0"},
    {34144, "選択範囲を演奏(&R)\tCtrl+R", "Ctrl+R"},
    {34145, "ド (C)(&C)", "C"},
    {34146, "レ (D)(&D)", "D"},
    {34147, "ミ (E)(&E)", "E"},
    {34148, "ファ (F)(&F)", "F"},
    {34149, "ソ (G)(&G)", "G"},
    {34150, "ラ (A)(&A)", "A"},
    {34151, "シ (B)(&B)", "B"},
    {57600, "新規作成(&N)\tCtrl+N", "Ctrl+N"},
    {57601, "開く(&O)...\tCtrl+O", "Ctrl+O"},
    {57602, "閉じる(&C)", ""},
    {57603, "上書き保存(&S)\tCtrl+S", "Ctrl+S"},
    {57604, "名前を付けて保存(&A)...", ""},
    {57607, "印刷(&P)...\tCtrl+P", "Ctrl+P"},
    {57609, "印刷プレビュー(&V)", ""},
    {57616, "最近使ったﾌｧｲﾙ", ""},
    {57617, "", ""},
    {57618, "", ""},
    {57619, "", ""},
    {57632, "削除(&D)", ""},
    {57634, "ｺﾋﾟｰ(&C)\tCtrl+C", "Ctrl+C"},
    {57635, "切り取り(&X)\tCtrl+X", "Ctrl+X"},
    {57637, "貼り付け(&P)\tCtrl+V", "Ctrl+V"},
    {57643, "元に戻す(&U)\tCtrl+Z", "Ctrl+Z"},
    {57649, "アイコンの整列(&A)", ""},
    {57650, "重ねて表示(&C)", ""},
    {57651, "並べて表示(&T)", ""},
    {57664, "Partiva のﾊﾞｰｼﾞｮﾝ情報(&A)...", ""},
    {57665, "Partivaの終了(&X)", ""},
    {57666, "", "F1"},
    {59392, "標準 ﾂｰﾙ ﾊﾞｰ(&T)", ""},
    {59393, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", ""},
};

using K = MenuEntry::Kind;
// Leaves the text empty on purpose: the wording has to be looked up by id, so a text changed in
// kCommands needs no change in the menus.
constexpr MenuEntry Cmd(unsigned id) { return {K::Command, id, ""}; }
constexpr MenuEntry Sep() { return {K::Separator, 0, ""}; }
constexpr MenuEntry Col() { return {K::ColumnBreak, 0, ""}; }
constexpr MenuEntry Pop(const char* text) { return {K::Popup, 0, text}; }
constexpr MenuEntry End() { return {K::End, 0, ""}; }
// Unlike the other entries that are not commands, this one carries an id. 57616 is also a row of
// kCommands, so FindCommand can supply its text while there are no recent files.
constexpr MenuEntry Mru() { return {K::RecentFiles, 57616, ""}; }
constexpr MenuEntry Windows() { return {K::WindowList, 0, ""}; }

// Pop goes one level down and End closes the innermost popup still open. In the first group ﾌｧｲﾙ
// opens level 1 and インポート level 2; the End after 34102 returns to level 1 and the End after 57665
// to the top. The indentation has no effect, so a lost End would pull the following groups into
// the popup before it.
const std::vector<MenuEntry> kMenu128 = {
    Pop("ﾌｧｲﾙ(&F)"), Cmd(57600), Cmd(57601),
      Pop("インポート"), Cmd(34100), Cmd(34101), Cmd(34102), End(),
      Sep(), Mru(), Sep(), Cmd(57665), End(),
    Pop("表示(&V)"),
      Pop("ﾂｰﾙ ﾊﾞｰ(&T)"), Cmd(59392), Cmd(32840), End(),
      Cmd(59393),
    End(),
    Pop("ツール(&T)"), Cmd(32832), Cmd(32833), Sep(), Cmd(32815), End(),
    Pop("ﾍﾙﾌﾟ(&H)"), Cmd(57664), End(),
};

// The member popup lists 33052 before 33051 because 33052 is member M and 33051 member N, so
// numeric order would be wrong here. The mouse popup has its own ids for the note lengths: a whole
// note is 33037 there but 33012 in the insert menu.
const std::vector<MenuEntry> kMenu129 = {
    Pop("ﾌｧｲﾙ(&F)"),
      Cmd(57600), Cmd(57601),
      Pop("インポート"), Cmd(34100), Cmd(34101), Cmd(34102), End(),
      Cmd(57602), Cmd(57603), Cmd(57604), Sep(),
      Cmd(57607), Cmd(57609), Cmd(34120), Sep(), Mru(), Sep(), Cmd(57665),
    End(),
    Pop("編集(&E)"),
      Cmd(57643), Cmd(34000), Sep(),
      Cmd(57635), Cmd(57634), Cmd(57637), Cmd(57632), Sep(),
      Cmd(33000), Sep(),
      Pop("和音(&W)"), Cmd(33061), Cmd(33062), Cmd(33064), Cmd(33108), End(),
      Sep(),
      Pop("メンバー 選択(&M)"),
        Cmd(33032), Cmd(33040), Cmd(33041), Cmd(33042), Cmd(33043), Cmd(33044), Cmd(33045),
        Cmd(33046), Cmd(33047), Cmd(33048), Cmd(33049), Cmd(33050), Cmd(33052), Cmd(33051),
        Cmd(33053), Sep(), Cmd(33110),
      End(),
      Pop("フィンガー 選択(&F)"),
        Cmd(33018), Cmd(33019), Cmd(33020), Cmd(33021), Cmd(33022), Cmd(33023), Cmd(33024),
        Cmd(33025), Cmd(33026), Cmd(33027),
      End(),
      Pop("マウス動作(&L)"),
        Cmd(33036), Cmd(33039), Sep(),
        Cmd(33037), Cmd(33038), Cmd(33054), Cmd(33055), Cmd(33056), Cmd(33057), Cmd(33058),
        Col(),
        Cmd(33077), Cmd(33078), Cmd(33079), Cmd(33080), Cmd(33081), Cmd(33082), Cmd(33083),
      End(),
      Sep(),
      Cmd(33094), Cmd(33085),
      Pop("音符／休符(&N)"),
        Cmd(33059), Sep(),
        Cmd(33099), Cmd(33100), Cmd(33101), Cmd(33115), Cmd(33116), Cmd(33102), Sep(),
        Cmd(33109), Cmd(33114),
      End(),
      Sep(),
      Pop("テスト演奏(&T)"), Cmd(32800), Cmd(33086), Cmd(33087), Sep(), Cmd(34012), Cmd(34013), Cmd(34014),
        Cmd(34144), Sep(), Cmd(34015), Sep(), Cmd(34143), Cmd(34141), Cmd(34142), Cmd(34140), End(),
    End(),
    Pop("表示(&V)"),
      Pop("ﾂｰﾙ ﾊﾞｰ(&T)"), Cmd(59392), Cmd(32840), Cmd(33084), End(),
      Cmd(59393),
      Sep(), Cmd(34170), Cmd(34171), Cmd(34172),
    End(),
    Pop("挿入(&I)"),
      Pop("音符挿入(&N)"),
        Cmd(33012), Cmd(33010), Cmd(33013), Cmd(33014), Cmd(33015), Cmd(33016), Cmd(33017),
      End(),
      Pop("休符挿入(&R)"),
        Cmd(33066), Cmd(33070), Cmd(33071), Cmd(33072), Cmd(33073), Cmd(33074), Cmd(33075),
      End(),
      Pop("連符挿入"),
        Cmd(33091), Cmd(33092), Cmd(33093), Sep(), Cmd(33096), Cmd(33097), Cmd(33098),
      End(),
    End(),
    Pop("ツール(&T)"), Cmd(32774), Cmd(34010), Cmd(34011), Cmd(34020), Sep(), Cmd(32832), Cmd(32833), Sep(), Cmd(32815), End(),
    Pop("ｳｨﾝﾄﾞｳ(&W)"), Cmd(57650), Cmd(57651), Cmd(57649), Windows(), End(),
    Pop("ﾍﾙﾌﾟ(&H)"), Cmd(32816), Sep(), Cmd(57664), End(),
};

// The non-zero ids stand in the same order as the images that DrawAppImages.cpp draws for the
// strips: 17, 25 and 26 of them. A 0 has no image, so in toolbar 128 the id 57635 is the fifth
// value but belongs to the fourth image. A button added, moved or removed here needs the same
// change there.
const std::vector<ToolbarLayout> kToolbars = {
    {128, 0xE821, "標準 ツールバー",
     {57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57643, 34000, 0, 32800, 33086, 33087, 0, 33094, 33085, 33059, 0,
      32832, 32833, 0, 34140}},
    {219, 0xE822, "編集 ツールバー",
     {33036, 0, 33039, 0, 33037, 33038, 33054, 33055, 33056, 33057, 0, 33077, 33078, 33079, 33080,
      33081, 33082, 0, 33101, 33100, 33102, 33116, 33115, 0, 33114, 0, 33109, 0, 33061, 33064, 33062,
      0, 33000}},
    {227, 0xE823, "選択 ツールバー",
     {33018, 33019, 33020, 33021, 33022, 33023, 33024, 33025, 33026, 33027, 0, 33032, 33040, 33041,
      33042, 33043, 33044, 33045, 33046, 33047, 33048, 33049, 33050, 33052, 33051, 33053, 33110}},
};

// A command's id is also the id of its prompt string. An id without a string gives an empty text,
// which the two prompt functions below pass on as empty.
std::string PromptOf(unsigned nID) { return LoadResourceString(nID); }

}  // namespace

// The copy is built inside the first call, and C++ runs that initializer once even when several
// threads arrive together. Later calls return the same vector.
const std::vector<CommandInfo>& AllCommands() {
  static const std::vector<CommandInfo> v = [] {
    std::vector<CommandInfo> sorted(std::begin(kCommands), std::end(kCommands));
    // The array has ids out of order in places (34100 stands before 34010), so this sort is what
    // makes the binary search in FindCommand work. Being stable, it keeps entries of equal id in
    // array order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const CommandInfo& a, const CommandInfo& b) { return a.id < b.id; });
    return sorted;
  }();
  return v;
}

const CommandInfo* FindCommand(unsigned nID) {
  const auto& v = AllCommands();
  // Finds the first entry whose id is not below nID. This comparison and the one in AllCommands
  // must keep the same order.
  auto it = std::lower_bound(v.begin(), v.end(), nID,
                             [](const CommandInfo& c, unsigned id) { return c.id < id; });
  // The search also stops at gaps: for 33011, which is not in the table, it lands on 33012, so the
  // id must be compared. Above the last id, 59393, it returns the end, which has to be tested
  // before it is dereferenced.
  if (it == v.end() || it->id != nID) return nullptr;
  return &*it;
}

// An unknown id and a command without keys both give an empty list. For 33010 the text "2;Ctrl+2"
// splits at index 1 into "2" and "Ctrl+2".
std::vector<std::string> GetAccelerators(unsigned nID) {
  std::vector<std::string> keys;
  const CommandInfo* c = FindCommand(nID);
  if (!c) return keys;
  std::string s = c->accelerators;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t semi = s.find(';', pos);
    // The last key has no ';' after it. With npos left in place, semi + 1 would wrap to 0 and the
    // loop would start again without end.
    if (semi == std::string::npos) semi = s.size();
    // Drops empty pieces, so a doubled ';' adds no empty key.
    if (semi > pos) keys.push_back(s.substr(pos, semi - pos));
    pos = semi + 1;
  }
  return keys;
}

// Only the first line break counts. A prompt that starts with one gives an empty status text.
std::string GetStatusPrompt(unsigned nID) {
  std::string p = PromptOf(nID);
  size_t nl = p.find('\n');
  return nl == std::string::npos ? p : p.substr(0, nl);
}

// Keeps any further line breaks in the result. A prompt that ends with its first break gives an
// empty tool tip, since substr accepts the string's length as a start.
std::string GetToolTip(unsigned nID) {
  std::string p = PromptOf(nID);
  size_t nl = p.find('\n');
  return nl == std::string::npos ? p : p.substr(nl + 1);
}

// An unknown number gives an empty list, which is static because a reference to it is returned.
// The two layouts are built during start-up, so another file's static initializer must not rely on
// them.
const std::vector<MenuEntry>& GetMenuLayout(unsigned nMenu) {
  static const std::vector<MenuEntry> none;
  if (nMenu == 128) return kMenu128;
  if (nMenu == 129) return kMenu129;
  return none;
}

const std::vector<ToolbarLayout>& GetToolbarLayouts() { return kToolbars; }

}  // namespace partiva::commands
