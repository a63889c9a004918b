#!/usr/bin/env bash
# The editor as a user meets recovery, on a private Xvfb display with real
# key events (xdotool): notes typed into a saved score and a never-saved one,
# one autosave interval, kill -9; the next start lists both, 復元 (Alt+R)
# brings back exactly what was typed (compared with partiva-tool dump) with
# the star shown; SIGTERM writes the copies at once and the program ends;
# 破棄 after its confirmation deletes them.
# Usage: check-recovery.sh EDITOR_PROGRAM TOOL_PROGRAM
set -euo pipefail
editor=$1
tool=$2
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "Xvfb or xdotool missing; skipped"
  exit 0
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  ls -la "${recovery:-/nonexistent}" 2>/dev/null || true
  cat "$work"/run*.log 2>/dev/null || true
  exit 1
}

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display" | tr -d '[:space:]')"
for _ in $(seq 300); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getmouselocation >/dev/null 2>&1 || fail "display $DISPLAY not reachable"
unset QT_QPA_PLATFORM XDG_STATE_HOME XDG_CONFIG_HOME
# A user of their own: a fresh home (and no other editor to hand files to),
# set up, no logo, a two-second interval.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export PARTIVA_INI="$HOME/OrviDTM.ini"
printf '[Partiva]\nBeta Warning=1\n[ALL]\nNotShowLogo=1\nAutoSaveSeconds=2\n' >"$PARTIVA_INI"
recovery="$HOME/.local/state/partiva/recovery"

# An empty score on disk: 16 members of 10 empty fingers.
finger='{"attributes":[],"objects":[]}'
fingers=$(printf "$finger,%.0s" $(seq 9))$finger
member="{\"attributes\":[],\"fingers\":[$fingers]}"
members=$(printf "$member,%.0s" $(seq 15))$member
printf '{"attributes":[],"members":[%s]}\n' "$members" >"$work/empty.json"
"$tool" pack "$work/empty.json" -o "$HOME/saved.ptv" || fail "pack"

start() {  # start N [ARGS...]: the editor, its pid in $pid
  local n=$1
  shift
  "$editor" "$@" >"$work/run$n.log" 2>&1 &
  pid=$!
  pids+=("$pid")
}
window() {  # the visible window whose title matches $1
  local w=""
  for _ in $(seq 150); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || fail "no window '$1'"
  echo "$w"
}
title() { xdotool getwindowname "$1" 2>/dev/null || true; }
count() { find "$recovery" -maxdepth 1 -name "*$1" 2>/dev/null | wc -l; }
wait_count() {  # wait_count SUFFIX N
  for _ in $(seq 150); do [ "$(count "$1")" -eq "$2" ] && return 0; sleep 0.1; done
  fail "expected $2 files *$1, found $(count "$1")"
}
dumps() {  # a digest of each copy's dump, sorted, into $1
  for f in "$recovery"/*.ptv; do "$tool" dump "$f" | sha256sum | cut -d' ' -f1; done | sort >"$1"
}
ended() {  # ended PID: waits for the process to end
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
keys() { for k in "$@"; do xdotool key --clearmodifiers "$k"; sleep 0.06; done; }

# 1. Type into the saved score and into a new one, wait, kill -9.
start 1 "$HOME/saved.ptv"
main=$(window '^Partiva')
xdotool windowfocus "$main" 2>/dev/null || true
sleep 0.5
keys 3 3 4 Up Up 5 space
keys ctrl+n
sleep 0.5
keys 2 2 Down 6 6 6
wait_count .ptv 2
# Until every key has been taken: the copies stay the same over an interval.
: >"$work/typed"
for _ in $(seq 20); do
  sleep 2.5
  dumps "$work/now"
  cmp -s "$work/now" "$work/typed" && break
  mv "$work/now" "$work/typed"
done
old=$(basename "$(ls "$recovery"/*.ptv | head -n1)" | cut -d_ -f1)
kill -9 "$pid"
ended "$pid" || fail "kill -9"
grep -q 'name=saved.ptv' "$recovery"/*.info || fail "no description of saved.ptv"
grep -q 'name=楽譜1' "$recovery"/*.info || fail "no description of 楽譜1"

# 2. Start again: the dialog; Alt+R restores both, starred; SIGTERM keeps
#    them, exactly as typed, under the new instance.
start 2
dlg=$(window '楽譜の復元')
xdotool windowfocus "$dlg" 2>/dev/null || true
sleep 0.3
keys alt+r
main=$(window '^Partiva - ')
# Each restored score takes over its copy; the last one done, both are open.
for _ in $(seq 150); do ls "$recovery" | grep -q "^$old" || break; sleep 0.1; done
ls "$recovery" | grep -q "^$old" && fail "the killed editor's files are still there"
wait_count .ptv 2
sleep 0.5
case "$(title "$main")" in *' *]') ;; *) fail "no star in '$(title "$main")'" ;; esac
first=$(ls "$recovery"/*.ptv | head -n1)
kill -TERM "$pid"
ended "$pid" || fail "SIGTERM did not end the editor"
wait_count .ptv 2
wait_count .lock 0
[ "$(ls "$recovery"/*.ptv | head -n1)" = "$first" ] || fail "the copies did not stay with the restoring instance"
dumps "$work/restored"
cmp -s "$work/typed" "$work/restored" || fail "restored scores differ from what was typed"

# 3. SIGTERM without waiting for an interval.
printf '[Partiva]\nBeta Warning=1\n[ALL]\nNotShowLogo=1\nAutoSaveSeconds=600\n' >"$PARTIVA_INI"
start 3
dlg=$(window '楽譜の復元')
xdotool windowfocus "$dlg" 2>/dev/null || true
sleep 0.3
keys alt+r
main=$(window '^Partiva - ')
for _ in $(seq 150); do
  case "$(title "$main")" in *' *]') break ;; esac
  sleep 0.1
done
xdotool windowfocus "$main" 2>/dev/null || true
sleep 0.3
keys End 1 1
sleep 1.5  # the keys reach the editor; no autosave interval passes
kill -TERM "$pid"
ended "$pid" || fail "SIGTERM did not end the editor"
dumps "$work/more"
cmp -s "$work/restored" "$work/more" && fail "the notes typed just before SIGTERM were not written"

# 4. 破棄, confirmed, deletes them; the editor exits cleanly with nothing left.
start 4
dlg=$(window '楽譜の復元')
xdotool windowfocus "$dlg" 2>/dev/null || true
sleep 0.3
keys alt+d
sleep 0.5
confirm=$(xdotool search --onlyvisible --name '楽譜の復元' | tail -n1)
xdotool windowfocus "$confirm" 2>/dev/null || true
sleep 0.2
keys alt+y
wait_count .ptv 0
wait_count .info 0
kill -TERM "$pid"
ended "$pid" || fail "SIGTERM did not end the editor"
wait_count .lock 0
echo "recovery after kill -9 and SIGTERM works"
