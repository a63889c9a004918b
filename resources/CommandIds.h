#pragma once
// Command ids of every menu item, toolbar button and accelerator. Texts,
// keys and layouts are in CommandTable.cpp, prompts in the string table
// under the same id.
namespace partiva::cmd {

// File
constexpr unsigned kFileNew = 57600;
constexpr unsigned kFileOpen = 57601;
constexpr unsigned kFileClose = 57602;
constexpr unsigned kFileSave = 57603;
constexpr unsigned kFileSaveAs = 57604;
constexpr unsigned kFilePrintSetup = 57606;
constexpr unsigned kFilePrint = 57607;
constexpr unsigned kFilePrintDirect = 57608;
constexpr unsigned kFilePrintPreview = 57609;
// File ▸ インポート
constexpr unsigned kFileImportMidi = 34100;
constexpr unsigned kFileImportMusicXml = 34101;
constexpr unsigned kFileMruFirst = 57616;  // the four recent files: 57616..57619
constexpr unsigned kFileMruLast = 57619;
constexpr unsigned kAppAbout = 57664;
constexpr unsigned kAppExit = 57665;
constexpr unsigned kHelpIndex = 57666;  // F1; nothing handles it

// Edit
constexpr unsigned kEditClear = 57632;
constexpr unsigned kEditCopy = 57634;
constexpr unsigned kEditCut = 57635;
constexpr unsigned kEditPaste = 57637;
constexpr unsigned kEditUndo = 57643;
constexpr unsigned kEditRedo = 34000;

// Window
constexpr unsigned kWindowArrange = 57649;
constexpr unsigned kWindowCascade = 57650;
constexpr unsigned kWindowTile = 57651;
constexpr unsigned kWindowFirstChild = 65280;  // the window list: one id per child window

// View
constexpr unsigned kViewToolbar = 59392;
constexpr unsigned kViewStatusBar = 59393;
constexpr unsigned kViewEditToolbar = 32840;
constexpr unsigned kViewSelectToolbar = 33084;
// Zoom of the score picture.
constexpr unsigned kViewZoomIn = 34170;
constexpr unsigned kViewZoomOut = 34171;
constexpr unsigned kViewZoom100 = 34172;

// Tools and help
constexpr unsigned kToolsCreateOrviFile = 32774;
constexpr unsigned kToolsOptions = 32815;
constexpr unsigned kHelp = 32816;
constexpr unsigned kToolsStartOrvi = 32832;
constexpr unsigned kToolsStartEditor = 32833;

// Test playback
constexpr unsigned kPlayAll = 32800;
constexpr unsigned kPlayMember = 33086;
constexpr unsigned kPlayFinger = 33087;
// Built-in player: from the start of the cursor's measure, and stop.
constexpr unsigned kPlayAllFromMeasure = 34012;
constexpr unsigned kPlayMemberFromMeasure = 34013;
constexpr unsigned kPlayFingerFromMeasure = 34014;
constexpr unsigned kPlayStop = 34015;
// Practice with the built-in player: checked settings of their own.
constexpr unsigned kAudition = 34140;
constexpr unsigned kMetronome = 34141;
constexpr unsigned kCountIn = 34142;
constexpr unsigned kLoopPlayback = 34143;
constexpr unsigned kPlaySelection = 34144;
// Pitch by letter name: C D E F G A B.
constexpr unsigned kLetterC = 34145;
constexpr unsigned kLetterB = 34151;
// Exports
constexpr unsigned kToolsExportMidi = 34010;
constexpr unsigned kToolsExportAudio = 34011;
// File > インポート
constexpr unsigned kFileImportMml = 34102;

// Insert: notes whole .. sixty-fourth, rests whole .. sixty-fourth
constexpr unsigned kInsertNote1 = 33012;
constexpr unsigned kInsertNote2 = 33010;
constexpr unsigned kInsertNote4 = 33013;
constexpr unsigned kInsertNote8 = 33014;
constexpr unsigned kInsertNote16 = 33015;
constexpr unsigned kInsertNote32 = 33016;
constexpr unsigned kInsertNote64 = 33017;
constexpr unsigned kInsertRest1 = 33066;
constexpr unsigned kInsertRest2 = 33070;
constexpr unsigned kInsertRest4 = 33071;
constexpr unsigned kInsertRest8 = 33072;
constexpr unsigned kInsertRest16 = 33073;
constexpr unsigned kInsertRest32 = 33074;
constexpr unsigned kInsertRest64 = 33075;
constexpr unsigned kInsertBar = 33000;
constexpr unsigned kInsertTriplet2 = 33091;
constexpr unsigned kInsertTriplet4 = 33092;
constexpr unsigned kInsertTriplet8 = 33093;
constexpr unsigned kInsertQuintuplet2 = 33096;
constexpr unsigned kInsertQuintuplet4 = 33097;
constexpr unsigned kInsertQuintuplet8 = 33098;

// Mouse tools
constexpr unsigned kToolSelect = 33036;
constexpr unsigned kToolEraser = 33039;
constexpr unsigned kToolNote1 = 33037;
constexpr unsigned kToolNote2 = 33038;
constexpr unsigned kToolNote4 = 33054;
constexpr unsigned kToolNote8 = 33055;
constexpr unsigned kToolNote16 = 33056;
constexpr unsigned kToolNote32 = 33057;
constexpr unsigned kToolNote64 = 33058;
constexpr unsigned kToolRest1 = 33077;
constexpr unsigned kToolRest2 = 33078;
constexpr unsigned kToolRest4 = 33079;
constexpr unsigned kToolRest8 = 33080;
constexpr unsigned kToolRest16 = 33081;
constexpr unsigned kToolRest32 = 33082;
constexpr unsigned kToolRest64 = 33083;

// Members A..O, Z (not in letter order: 33052 is M, 33051 is N)
constexpr unsigned kMemberA = 33032;
constexpr unsigned kMemberZ = 33110;
// Fingers 0..9
constexpr unsigned kFinger0 = 33018;
constexpr unsigned kFinger9 = 33027;

// Chords and note marks
constexpr unsigned kChordMake = 33061;
constexpr unsigned kChordPrev = 33062;
constexpr unsigned kChordNext = 33064;
constexpr unsigned kChordDelete = 33108;
constexpr unsigned kSemitoneNone = 33099;
constexpr unsigned kSharp = 33100;
constexpr unsigned kFlat = 33101;
constexpr unsigned kNatural = 33102;
constexpr unsigned kDoubleFlat = 33115;
constexpr unsigned kDoubleSharp = 33116;
constexpr unsigned kTie = 33109;
constexpr unsigned kDot = 33114;

// Cursor keys
constexpr unsigned kCursorPageUp = 33103;
constexpr unsigned kCursorPageDown = 33104;
constexpr unsigned kCursorEnd = 33105;
constexpr unsigned kCursorHome = 33106;

// Properties
constexpr unsigned kNoteProperties = 33059;
constexpr unsigned kScoreProperties = 33094;
constexpr unsigned kMemberProperties = 33085;

// Member command of member index 0..15, and back.
constexpr unsigned kMemberCommands[16] = {33032, 33040, 33041, 33042, 33043, 33044, 33045, 33046,
                                          33047, 33048, 33049, 33050, 33052, 33051, 33053, 33110};
constexpr int MemberOfCommand(unsigned nID) {
  for (int i = 0; i < 16; ++i)
    if (kMemberCommands[i] == nID) return i;
  return -1;
}

}  // namespace partiva::cmd
