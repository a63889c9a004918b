/*
 * Finds the program's numbered texts by binary search and fills one argument into a message.
 * FindEntry searches the constant table and serves the existence test, while LoadResourceString
 * searches a std::string copy made on first use, so that it can return references. Both depend on
 * ascending, unique ids in the table. A text with a placeholder, such as 201, is loaded first and
 * then passed through FormatMessage1.
 */
#include "StringTable.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace partiva {
namespace {

struct Entry {
  unsigned id;
  const char* text;
};

// Kept sorted by id. Each text appears here once; everything else looks it up.
constexpr Entry kStrings[] = {
    {129, "\n楽譜\nQSE 楽譜\nPartiva 楽譜ファイル(*.ptv)\n.ptv\nOrviDTM.Document\nOrviDT Document"},
    {140, "PTV File Format Ver.2.0"},
    {141, "This file is Partiva File."},
    {200,
     "ファイルを開くことができませんでした。\n"
     "このファイルは Partiva の楽譜ファイルではありません\n\n"
     "  ■ このファイルはPartivaでは利用できません\n"
     "　■ 別のソフトで作成されたファイルを開こうとしていませんか？"},
    {201,
     "ファイルを開くことができませんでした。\n"
     "ファイル形式が違います。このバージョンでは扱えない形式です。\n"
     "ファイル識別子は \"%1\" です\n\n"
     "  ■ おそらく、別のバージョンで作成されたファイルです。\n"
     "  ■ ファイル変換ソフトを使用することにより、利用できる可能性があります"},
    {202,
     "オブジェクトを何らかの理由で取得できませんでした。\n"
     "カーソル位置には、音符／休符、または小節区切りがありません。"},
    {203,
     "一時フォルダの取得に失敗しました。\n"
     "一時ファイルを作成できなかったため、演奏できませんでした。"},
    {204,
     "この属性は削除できません。\n"
     "何も選択しないで、[削除]を押していませんか？"},
    {206,
     "追加する属性が指定されていません。\n"
     "リストの中から属性を選ぶか、任意の属性を入力してから[追加]ボタンをクリックしてください。"},
    {207,
     "Orvi.exe を何らかの理由で起動できませんでした。\n"
     "実行ファイルが存在しないか、プログラムの起動時にエラーが発生しました。"},
    {208,
     "指定されたテキストエディタを起動できませんでした。\n"
     "実行ファイルが存在しないか、プログラムの起動時にエラーが発生しました。"},
    {209, "Orviデータ生成が中止されました。"},
    {210, "ファイル名を指定してください"},
    {211, "ファイルを作成できませんでした"},
    {212, "Orviファイルを作成しました"},
    {213,
     "指定された位置にOrvi.exeが見つかりませんでした。\n"
     "Orviがインストールされているフォルダを指定してください。"},
    {214,
     "注意：未知のバージョンで作成されたファイルを開こうとしています\n\n"
     " ■ ファイルを開くことはできます\n"
     "  ■ 一部の情報がが正しく処理されない可能性があります\n"
     "  ■ 作成者が意図したとおりにOrviファイルが出力されない可能性があります"},
};

// The search stops at the first id not below nID, so gaps need the equality test: 205 stops at 206
// and gives null. An id above 214 reaches the end, which must be tested before it is read.
const Entry* FindEntry(unsigned nID) {
  auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), nID,
                             [](const Entry& e, unsigned id) { return e.id < id; });
  if (it == std::end(kStrings) || it->id != nID) return nullptr;
  return it;
}

}  // namespace

// The returned reference stays valid until the program shuts down. A missing id gives the shared
// empty string, so use HasResourceString where missing and empty must be told apart.
const std::string& LoadResourceString(unsigned nID) {
  static const std::string empty;
  // Built once; the table is small and read-only afterwards.
  static const auto cache = [] {
    std::vector<std::pair<unsigned, std::string>> v;
    // Copying in table order keeps the cache sorted, which the search below needs.
    for (const Entry& e : kStrings) v.emplace_back(e.id, e.text);
    return v;
  }();
  auto it = std::lower_bound(cache.begin(), cache.end(), nID,
                             [](const auto& e, unsigned id) { return e.first < id; });
  if (it == cache.end() || it->first != nID) return empty;
  return it->second;
}

bool HasResourceString(unsigned nID) { return FindEntry(nID) != nullptr; }

// Works in a single pass over the text, so a "%1" inside the argument is inserted as it stands and
// not replaced again. A "%" before anything else, or at the end, is copied unchanged, and "%10"
// becomes the argument followed by "0".
std::string FormatMessage1(const std::string& text, const std::string& arg1) {
  std::string out;
  out.reserve(text.size() + arg1.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '1') {
      out += arg1;
      // Skips the "1" as well; the loop's own step skips the "%".
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace partiva
