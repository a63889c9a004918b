#!/usr/bin/env bash
# Typing a note in the editor on a private Xvfb display, with the built-in
# player writing into a WAV file in real time: the note sounds within half a
# second of the key, and with "Audition=0" the file stays silent.
# Usage: check-audition.sh PARTIVA SOUNDFONT
set -euo pipefail
partiva=$1
soundfont=$2
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v python3 >/dev/null; then
  echo "Xvfb, xdotool or python3 missing; skipped"
  exit 0
fi
if [ ! -f "$soundfont" ]; then echo "no SoundFont $soundfont; skipped"; exit 0; fi
work=$(mktemp -d)
cleanup() {
  [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display" | tr -d '[:space:]')"
for _ in $(seq 300); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
unset QT_QPA_PLATFORM
export XDG_STATE_HOME="$work/state"

# run AUDITION WAV: starts the editor, types 3 once the output runs, ends it
# with SIGTERM and prints the WAV's frame count at the moment of the key.
run() {
  printf '[Partiva]\nBeta Warning=1\n[ALL]\nNotShowLogo=1\n[Playback]\nPlayer=1\nSoundFont=%s\nAudioDriver=file:%s\nAudition=%s\n' \
    "$soundfont" "$2" "$1" >"$work/OrviDTM.ini"
  PARTIVA_INI="$work/OrviDTM.ini" "$partiva" >"$work/out.txt" 2>&1 &
  pid=$!
  local win=""
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name '^Partiva' 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || fail "no window"
  xdotool windowfocus "$win" 2>/dev/null || true
  sleep 1.5
  # With audition on, the output is open and the file grows: 44-byte header,
  # 4 bytes a frame.
  local before
  before=$(stat -c %s "$2" 2>/dev/null || echo 44)
  xdotool key --clearmodifiers 3
  sleep 1.2
  kill -TERM "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the editor"
  pid=""
  echo $(((before - 44) / 4))
}

analyse() {  # analyse WAV FRAME: prints the seconds from FRAME to the first sound, or "silent"
  python3 - "$1" "$2" <<'PY'
import struct, sys, wave
path, at = sys.argv[1], int(sys.argv[2])
try:
    w = wave.open(path)
except Exception:
    print("silent"); sys.exit(0)
n = w.getnframes(); ch = w.getnchannels(); rate = w.getframerate()
data = struct.unpack("<%dh" % (n * ch), w.readframes(n))
for i in range(n):
    if max(abs(data[i * ch + c]) for c in range(ch)) > 300:
        print("%.3f" % ((i - at) / rate)); sys.exit(0)
print("silent")
PY
}

at=$(run 1 "$work/on.wav")
first=$(analyse "$work/on.wav" "$at")
echo "audition on: first sound $first s after the key (frame $at)"
[ "$first" != silent ] || fail "nothing sounded"
python3 -c "import sys; t=float('$first'); sys.exit(0 if -0.02 <= t < 0.5 else 1)" || fail "not within half a second of the key"

at=$(run 0 "$work/off.wav")
off=$(analyse "$work/off.wav" 0)
echo "audition off: $off"
[ "$off" = silent ] || fail "sounded with Audition=0"
echo "a typed note sounds at once, and not with audition off"
