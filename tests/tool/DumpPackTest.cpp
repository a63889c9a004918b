/*
 * Checks that a score goes from the binary file to JSON and back without losing a byte, and that
 * dump and pack turn bad input away with an exit code and a message. Scores are built in memory,
 * saved to a temporary folder and handed to the tool, whose output feeds the next command. The
 * refusal cases for pack start from the dump of a new document and change one place in it, so each
 * fails for one reason.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ToolRunner.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"

namespace {

// A score with a little of everything the file can hold.
std::string RichScoreBytes() {
  COrviDTMDoc doc;
  doc.OnNewDocument();
  doc.SetScoreTitle(partiva::Sjis("練習曲 第1番"));
  doc.SetHeaderString(145, partiva::Sjis("一行目\r\n二行目"));
  // Stored as unsigned 32 bits: -20 becomes 4294967296 - 20 = 4294967276, the number the JSON
  // shows.
  doc.m_Members[3].SetAttrValue(5, static_cast<uint32_t>(-20));
  COrviFinger* f = doc.GetMusicData(15, 9);
  f->SetAttrValue(1, 6);
  CMusicDataObject* n = f->InsertNote(-1, 30, 3, 1);
  n->m_nSemitone = 2;
  n->m_bTie = 1;
  n->m_AttrList.SetDword(30, 1, 6);
  n->m_AttrList.AddString(128, "l8");
  n->m_AttrList.AddString(128, "q4");
  // A further chord note hangs on the first note and is not in the finger's own list; the same
  // holds for the tuplet below. The finger thus has four objects: note, tuplet, bar and rest.
  n->m_pChord = new CMusicDataObject;
  n->m_pChord->m_nKind = kind::kNote;
  n->m_pChord->m_nScale = 28;
  CMusicDataObject* t = f->InsertObject(-1, kind::kRenfu, 30, 4, 0, nullptr, nullptr);
  t->m_pRenfu = new CMusicDataObject;
  t->m_pRenfu->m_nKind = kind::kRenfu;
  t->m_pRenfu->m_nScale = 31;
  f->InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
  f->InsertRest(-1, 5, 0);
  return doc.SaveToBytes();
}

TEST(DumpPack, RoundTripsJsonAndBytes) {
  TempDir dir;
  const std::string original = RichScoreBytes();
  WriteFileBytes(dir.Path("a.ptv"), original);
  ToolResult dump = RunTool({"dump", dir.Path("a.ptv")});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  WriteFileBytes(dir.Path("a.json"), dump.out);

  auto json = nlohmann::json::parse(dump.out);
  EXPECT_EQ(json["members"].size(), 16u);
  EXPECT_EQ(json["members"][3]["attributes"][4]["values"][0], 4294967276u);
  const auto& finger = json["members"][15]["fingers"][9];
  EXPECT_EQ(finger["objects"].size(), 4u);
  EXPECT_EQ(finger["objects"][0]["chord"]["scale"], 28);
  EXPECT_EQ(finger["objects"][1]["renfu"]["scale"], 31);
  EXPECT_FALSE(finger["objects"][2].contains("chord"));
  // The title went in as Shift-JIS and comes out as UTF-8, which JSON needs; pack has to convert
  // it back.
  EXPECT_EQ(json["attributes"][1]["text"], "練習曲 第1番");

  ToolResult pack = RunTool({"pack", dir.Path("a.json"), "-o", dir.Path("b.ptv")});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(ReadFileBytes(dir.Path("b.ptv")), original);
  // With both score files equal, a difference here would mean that the dump depends on something
  // besides the score, such as the file's name.
  ToolResult again = RunTool({"dump", dir.Path("b.ptv")});
  EXPECT_EQ(again.out, dump.out);
}

TEST(DumpPack, NewDocumentRoundTrip) {
  TempDir dir;
  COrviDTMDoc doc;
  doc.OnNewDocument();
  const std::string original = doc.SaveToBytes();
  WriteFileBytes(dir.Path("new.ptv"), original);
  ToolResult dump = RunTool({"dump", dir.Path("new.ptv")});
  ASSERT_EQ(dump.exitCode, 0);
  WriteFileBytes(dir.Path("new.json"), dump.out);
  // Without -o the binary score itself goes to stdout, so a single extra character printed there
  // would break the comparison.
  ToolResult pack = RunTool({"pack", dir.Path("new.json")});  // to stdout
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(pack.out, original);
}

TEST(DumpPack, ExitCodes) {
  TempDir dir;
  WriteFileBytes(dir.Path("junk.ptv"), std::string(300, 'x'));
  WriteFileBytes(dir.Path("short.ptv"), "not a score");
  WriteFileBytes(dir.Path("bad.json"), "{\"attributes\": [");
  // 100000 open brackets: pack must stop at a nesting limit and say so, not exhaust the stack.
  WriteFileBytes(dir.Path("deep.json"), std::string(100000, '['));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* inErr;  // part of the message expected on stderr
  };
  // Exit code 2 stands for a wrong command line, 1 for a file that cannot be read or used. Bad
  // options are refused with 2 even when the file named is bad too.
  const Case cases[] = {
      {{}, 2, "usage"},
      {{"nonsense"}, 2, "unknown command"},
      {{"dump"}, 2, "usage"},
      {{"dump", "a", "b"}, 2, "usage"},
      {{"dump", dir.Path("missing.ptv")}, 1, "missing.ptv"},
      {{"dump", dir.Path("junk.ptv")}, 1, "Partiva の楽譜ファイルではありません"},
      {{"dump", dir.Path("short.ptv")}, 1, "short.ptv"},
      {{"pack"}, 2, "usage"},
      {{"pack", dir.Path("bad.json"), "-o"}, 2, "usage"},
      {{"pack", dir.Path("bad.json"), "-x"}, 2, "usage"},
      {{"pack", dir.Path("missing.json")}, 1, "missing.json"},
      {{"pack", dir.Path("bad.json")}, 1, "not valid JSON"},
      {{"pack", dir.Path("deep.json")}, 1, "nested too deeply"},
  };
  for (const Case& c : cases) {
    ToolResult r = RunTool(c.args);
    std::string joined;
    for (auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.exitCode, c.exitCode) << joined << r.err;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << joined << r.err;
    EXPECT_TRUE(r.out.empty()) << joined;
  }
}

// JSON that the file cannot hold, or that is not a score, is refused with the
// place named; nothing is written.
TEST(DumpPack, PackRefusesWrongScores) {
  TempDir dir;
  COrviDTMDoc doc;
  doc.OnNewDocument();
  WriteFileBytes(dir.Path("new.ptv"), doc.SaveToBytes());
  const auto base = nlohmann::ordered_json::parse(RunTool({"dump", dir.Path("new.ptv")}).out);
  nlohmann::ordered_json note = {{"kind", 2}, {"scale", 30}, {"length", 3}, {"semitone", 0},
                                 {"dot", 0},  {"tie", 0},    {"attributes", nlohmann::ordered_json::array()}};
  // A chain as text: each note holds the rest of the chain under `link`. A
  // chord and a tuplet group count their notes in 8 bits, so the reader and
  // pack take at most 255.
  auto chain = [](int nKind, const std::string& link, int length) {
    const std::string fields = "{\"kind\":" + std::to_string(nKind) +
                               ",\"scale\":30,\"length\":3,\"semitone\":0,\"dot\":0,\"tie\":0,\"attributes\":[]";
    std::string text;
    // Each round opens one object and leaves it open; the closing braces all come at the end. A
    // chord of length 2 is the fields, the chord key, the fields again, then two braces.
    for (int i = 0; i < length; ++i) text += fields + (i + 1 < length ? ",\"" + link + "\":" : "");
    return nlohmann::ordered_json::parse(text + std::string(static_cast<size_t>(length), '}'));
  };
  auto addChain = [&](int nKind, const char* link, int length) {
    // Captures by value because the returned function runs after addChain has returned, when
    // references to its parameters would dangle.
    return [=](auto& j) { j["members"][0]["fingers"][0]["objects"].push_back(chain(nKind, link, length)); };
  };
  struct Case {
    const char* what;
    std::function<void(nlohmann::ordered_json&)> change;
    const char* inErr;
  };
  // The numbers sit just past what fits: 256 for an 8-bit kind, 4294967296 for a 32-bit slot, 256
  // notes for a chain. The chains of 600 catch a count cut to 8 bits, since 600 - 2 * 256 = 88
  // would look acceptable.
  const Case cases[] = {
      {"15 members", [](auto& j) { j["members"].erase(15); }, "16 members"},
      {"kind 256", [&](auto& j) { auto n = note; n["kind"] = 256; j["members"][0]["fingers"][0]["objects"].push_back(n); }, "objects[0].kind"},
      {"negative scale", [&](auto& j) { auto n = note; n["scale"] = -1; j["members"][0]["fingers"][0]["objects"].push_back(n); }, "scale"},
      {"chord on a rest", [&](auto& j) { auto n = note; n["kind"] = 3; n["chord"] = note; j["members"][0]["fingers"][0]["objects"].push_back(n); }, "chord"},
      {"renfu on a note", [&](auto& j) { auto n = note; n["renfu"] = note; j["members"][0]["fingers"][0]["objects"].push_back(n); }, "renfu"},
      {"text on numeric id", [](auto& j) { j["attributes"][0] = {{"id", 3}, {"text", "x"}}; }, "attributes[0]"},
      {"values on string id", [](auto& j) { j["attributes"][1] = {{"id", 128}, {"values", {1, 2, 3}}}; }, "attributes[1]"},
      {"slot too big", [](auto& j) { j["attributes"][0]["values"][2] = 4294967296ull; }, "values[2]"},
      {"emoji text", [](auto& j) { j["attributes"][1]["text"] = "😀"; }, "Shift-JIS"},
      {"unknown key", [&](auto& j) { auto n = note; n["pitch"] = 1; j["members"][0]["fingers"][0]["objects"].push_back(n); }, "pitch"},
      {"chord of 256", addChain(2, "chord", 256), "a chord holds at most 255 notes"},
      {"chord of 600", addChain(2, "chord", 600), "a chord holds at most 255 notes"},
      {"tuplet of 256", addChain(4, "renfu", 256), "a tuplet group holds at most 255 notes"},
      {"tuplet of 600", addChain(4, "renfu", 600), "a tuplet group holds at most 255 notes"},
  };
  for (const Case& c : cases) {
    auto j = base;
    c.change(j);
    WriteFileBytes(dir.Path("x.json"), j.dump());
    ToolResult r = RunTool({"pack", dir.Path("x.json"), "-o", dir.Path("x.ptv")});
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << c.what << ": " << r.err;
    // All cases share this output path, so the packs that succeed must come after this loop; a
    // file left by one of them would make this check fail.
    EXPECT_TRUE(ReadFileBytes(dir.Path("x.ptv")).empty()) << c.what;
  }
  // The longest chains that fit are packed and read back.
  for (auto [nKind, link] : {std::pair{2, "chord"}, std::pair{4, "renfu"}}) {
    auto j = base;
    addChain(nKind, link, 255)(j);
    WriteFileBytes(dir.Path("x.json"), j.dump());
    ToolResult r = RunTool({"pack", dir.Path("x.json"), "-o", dir.Path("x.ptv")});
    EXPECT_EQ(r.exitCode, 0) << link << ": " << r.err;
    EXPECT_EQ(RunTool({"dump", dir.Path("x.ptv")}).exitCode, 0) << link;
  }
}

}  // namespace
