#!/usr/bin/env bash
# Builds the score-reader fuzzer with clang and runs it for SECONDS (default 60),
# then the MML reader's fuzzer for MML_SECONDS (default 20), the MIDI-import
# fuzzer for MIDI_SECONDS (default 30) and the MusicXML-import fuzzer for
# MUSICXML_SECONDS (default 20).
# JOBS limits the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/ensure-deps.sh
jobs=${JOBS:-$(nproc)}
cmake -S . -B build -G Ninja >/dev/null && cmake --build build --target partiva-tool -j "$jobs" >/dev/null
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPARTIVA_FUZZ=ON -DPARTIVA_GUI=OFF -DPARTIVA_TESTS=OFF -DPARTIVA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build build-fuzz --target fuzz_document_reader fuzz_midi_import fuzz_musicxml_import -j "$jobs"
mkdir -p fuzz-out/corpus
bash fuzz/make-seeds.sh fuzz-out/corpus build/src/tool/partiva-tool
build-fuzz/fuzz/fuzz_document_reader -max_total_time="$seconds" -max_len=16384 \
  -rss_limit_mb=4096 -artifact_prefix=fuzz-out/ fuzz-out/corpus
# The MML reader: arbitrary text, seeded with the generator's forms.
cmake --build build-fuzz --target fuzz_mml_reader -j "$jobs"
mkdir -p fuzz-out/mml-corpus
bash fuzz/make-mml-seeds.sh fuzz-out/mml-corpus build/src/tool/partiva-tool fuzz-out/corpus/seed.ptv
build-fuzz/fuzz/fuzz_mml_reader -max_total_time="${MML_SECONDS:-20}" -max_len=65536 \
  -rss_limit_mb=2048 -timeout=10 -artifact_prefix=fuzz-out/mml- fuzz-out/mml-corpus
mkdir -p fuzz-out/midi-corpus
# (the first byte of an input chooses the grid: 0 from the file, 3 a sixteenth)
build/src/tool/partiva-tool midi fuzz-out/corpus/seed.ptv -o fuzz-out/midi-corpus/seed.mid
{ printf '\000'; cat fuzz-out/midi-corpus/seed.mid; } >fuzz-out/midi-corpus/seed-exact
{ printf '\003'; cat fuzz-out/midi-corpus/seed.mid; } >fuzz-out/midi-corpus/seed-grid16
rm fuzz-out/midi-corpus/seed.mid
build-fuzz/fuzz/fuzz_midi_import -max_total_time="${MIDI_SECONDS:-30}" -max_len=16384 \
  -rss_limit_mb=2048 -artifact_prefix=fuzz-out/midi- fuzz-out/midi-corpus
mkdir -p fuzz-out/musicxml-corpus
build/src/tool/partiva-tool musicxml fuzz-out/corpus/seed.ptv -o fuzz-out/musicxml-corpus/seed.musicxml
# A small timewise score with a tuplet, a backup, a tie and a repeat.
cat >fuzz-out/musicxml-corpus/seed-small.xml <<'XML'
<?xml version="1.0"?><!DOCTYPE score-timewise PUBLIC "-//Recordare//DTD MusicXML 4.0 Timewise//EN" "x.dtd">
<score-timewise><part-list><score-part id="P"><midi-instrument id="I"><midi-channel>2</midi-channel></midi-instrument></score-part></part-list>
<measure number="1"><part id="P"><attributes><divisions>3</divisions><key><fifths>-2</fifths></key><time><beats>3</beats><beat-type>4</beat-type></time></attributes>
<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice><time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification></note>
<note><pitch><step>D</step><alter>-1</alter><octave>5</octave></pitch><duration>2</duration><tie type="start"/><voice>1</voice></note>
<backup><duration>3</duration></backup><note><pitch><step>C</step><octave>3</octave></pitch><duration>9</duration><voice>2</voice></note>
<barline location="right"><repeat direction="backward"/></barline></part></measure>
<measure number="2"><part id="P"><note><pitch><step>D</step><alter>-1</alter><octave>5</octave></pitch><duration>9</duration><tie type="stop"/></note>
<direction><sound tempo="90" dynamics="70"/></direction></part></measure></score-timewise>
XML
build-fuzz/fuzz/fuzz_musicxml_import -max_total_time="${MUSICXML_SECONDS:-20}" -max_len=65536 \
  -rss_limit_mb=2048 -artifact_prefix=fuzz-out/musicxml- fuzz-out/musicxml-corpus
