#!/usr/bin/env bash
# Kills partiva-tool while it writes, again and again, and checks what is
# left each time: the target holds its old or its new contents (after the
# next run has settled an interrupted rewrite) and no other file is left,
# neither beside the target nor in the state folder.
#
#   bash scripts/check-killed-writes.sh [RUNS] [BUILD]     (defaults: 50, build)
#
# Four loops of RUNS kills each:
#   musicxml  a large MusicXML file into a target with two names (rewritten
#             in place), kill -9 at a random moment;
#   audio     a WAV file, kill -9 and kill -TERM in turn, into a target with
#             one name (replaced by rename) and one with two (in place).
set -euo pipefail

runs=${1:-50}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$here/build}
tool=$build/src/tool/partiva-tool
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 2; }

work=$(mktemp -d /tmp/partiva-killed-writes.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
mkdir -p "$work/out" "$work/in"

# A score of `notes` quarter notes in each of `fingers` fingers of every member.
make_score() {
  python3 - "$1" "$2" >"$work/in/$3.json" <<'EOF'
import json, sys
notes, fingers = int(sys.argv[1]), int(sys.argv[2])
def finger(n):
    return {"attributes": [], "objects": [{"kind": 2, "scale": 30 + (i * 7) % 14, "length": 3, "semitone": 0,
                                           "dot": 0, "tie": 0, "attributes": []} for i in range(n)]}
member = {"attributes": [], "fingers": [finger(notes) for _ in range(fingers)] + [finger(0)] * (10 - fingers)}
print(json.dumps({"attributes": [], "members": [member] * 16}))
EOF
  "$tool" pack "$work/in/$3.json" -o "$work/in/$3.ptv"
}

random_delay() { python3 -c "import random; print(random.uniform(0, $1))"; }

# The files beside the target and in the state folder besides `expected`.
check_clean() {
  local left
  left=$(cd "$work/out" && ls -A | sort | tr '\n' ' ')
  if [ "$left" != "$1" ]; then
    echo "stray files beside the target: $left" >&2
    return 1
  fi
  if [ -d "$XDG_STATE_HOME/partiva/rewrite" ] && [ -n "$(ls -A "$XDG_STATE_HOME/partiva/rewrite")" ]; then
    echo "left in the state folder: $(ls -A "$XDG_STATE_HOME/partiva/rewrite")" >&2
    return 1
  fi
  if [ -d "$XDG_STATE_HOME/partiva/kept" ] && [ -n "$(ls -A "$XDG_STATE_HOME/partiva/kept")" ]; then
    echo "old contents kept aside: $(ls -A "$XDG_STATE_HOME/partiva/kept")" >&2
    return 1
  fi
}

# kill_loop NAME SIGNALS LINKED DELAY OLD NEW -- COMMAND...
kill_loop() {
  local name=$1 signals=$2 linked=$3 delay=$4 old=$5 new=$6
  shift 7
  rm -rf "$work/out" && mkdir "$work/out"
  local ext=${old##*.}
  local target=$work/out/target.$ext n_old=0 n_new=0 n_restored=0 i sig
  local expected="target.$ext "
  [ "$linked" = yes ] && expected="target.$ext twin "
  for ((i = 1; i <= runs; i++)); do
    rm -f "$work/out/twin"
    cat "$old" >"$target"
    [ "$linked" = yes ] && ln "$target" "$work/out/twin"
    sig=${signals%% *}
    [ "$signals" != "${signals#* }" ] && [ $((i % 2)) -eq 0 ] && sig=${signals##* }
    local wait_for
    wait_for=$(random_delay "$delay")
    "$@" -o "$target" 2>"$work/err" &
    local pid=$!
    sleep "$wait_for"
    kill "-$sig" "$pid" 2>/dev/null || true
    local rc=0
    wait "$pid" 2>/dev/null || rc=$?
    # Ended by itself: it must have succeeded.
    if [ "$rc" -ne 0 ] && [ "$rc" -lt 128 ]; then
      echo "$name run $i: the command failed: $(cat "$work/err")" >&2
      exit 1
    fi
    # The next run settles what the killed one left.
    local said
    said=$("$tool" dump "$work/in/small.ptv" 2>&1 >/dev/null || true)
    [ -n "$said" ] && n_restored=$((n_restored + 1))
    if cmp -s "$target" "$old"; then
      n_old=$((n_old + 1))
    elif cmp -s "$target" "$new"; then
      n_new=$((n_new + 1))
    else
      echo "$name run $i ($sig): the target is neither old nor new ($(stat -c %s "$target") bytes)" >&2
      exit 1
    fi
    if [ "$linked" = yes ] && ! cmp -s "$target" "$work/out/twin"; then
      echo "$name run $i: the second name lost the file" >&2
      exit 1
    fi
    check_clean "$expected" || { echo "$name run $i ($sig)" >&2; exit 1; }
  done
  echo "$name: $runs kills ($signals), linked=$linked: old $n_old, new $n_new, put back and said $n_restored"
}

make_score 2 1 small
make_score 4000 10 big
make_score 300 2 song
"$tool" musicxml "$work/in/big.ptv" --finger 0 -o "$work/in/old.musicxml"
"$tool" musicxml "$work/in/big.ptv" -o "$work/in/new.musicxml"
start=$(date +%s.%N)
"$tool" musicxml "$work/in/big.ptv" -o "$work/in/timing.musicxml"
"$tool" musicxml "$work/in/big.ptv" -o "$work/in/timing.musicxml"
musicxml_time=$(python3 -c "import time; print(max(0.05, (time.time() - $start) / 2 * 1.3))")
echo "musicxml: $(stat -c %s "$work/in/new.musicxml") bytes new, $(stat -c %s "$work/in/old.musicxml") old, ${musicxml_time} s a run"
kill_loop musicxml KILL yes "$musicxml_time" "$work/in/old.musicxml" "$work/in/new.musicxml" -- \
  "$tool" musicxml "$work/in/big.ptv"
# The new contents shorter than the old ones.
kill_loop musicxml-shorter KILL yes "$musicxml_time" "$work/in/new.musicxml" "$work/in/old.musicxml" -- \
  "$tool" musicxml "$work/in/big.ptv" --finger 0

if [ -f "$soundfont" ]; then
  printf 'RIFF old take' >"$work/in/old.wav"
  "$tool" audio "$work/in/song.ptv" --soundfont "$soundfont" -o "$work/in/new.wav"
  start=$(date +%s.%N)
  "$tool" audio "$work/in/song.ptv" --soundfont "$soundfont" -o "$work/in/timing.wav"
  audio_time=$(python3 -c "import time; print(max(0.05, (time.time() - $start) * 1.3))")
  echo "audio: $(stat -c %s "$work/in/new.wav") bytes, ${audio_time} s a run"
  for linked in no yes; do
    kill_loop "audio" "KILL TERM" "$linked" "$audio_time" "$work/in/old.wav" "$work/in/new.wav" -- \
      "$tool" audio "$work/in/song.ptv" --soundfont "$soundfont"
  done
else
  echo "audio: skipped, no $soundfont (timgm6mb-soundfont)"
fi
echo "all kills left the target old or new and nothing else"
