// partiva-tool audio: renders the score's performance offline with the
// built-in player's synthesizer into a WAV file (FLAC when the name ends in
// ".flac"), for the whole score, one member or one finger. Its work is in
// media/AudioRun.cpp (see MediaCommands.h).
#if defined(PARTIVA_HAVE_AUDIO)

#include "tool/MediaCommands.h"
#include "tool/ToolCommand.h"

namespace partiva::tool {
namespace {

const ToolCommandRegistrar kRegistrar(
    {"audio", kAudioUsage, &RunAudio,
     "Renders the performance of the score (the one the built-in player plays) offline with the "
     "FluidSynth synthesizer into a sound file: 44.1 kHz stereo, 16-bit WAV, or FLAC when the name ends in "
     "\".flac\". The sound lasts as long as the score, its trailing rests included, and goes on after the last "
     "note until it has died away (at most three seconds). The file is written as the midi and musicxml commands "
     "write theirs: an older file stays whole until the new one is complete, a read-only one is refused, links "
     "are kept. A failed or interrupted run leaves no file behind.\n"
     "\n"
     "  -o OUT  the sound file, ending in .wav or .flac\n"
     "  --soundfont SF2  the General MIDI SoundFont; without it the first one found under sounds/sf2 or "
     "soundfonts in $XDG_DATA_HOME and $XDG_DATA_DIRS\n"
     "  --member A..O|Z  only this member\n"
     "  --finger 0..9  only this finger (of the member given, else of every member)\n"});

}  // namespace
}  // namespace partiva::tool

#endif  // PARTIVA_HAVE_AUDIO
