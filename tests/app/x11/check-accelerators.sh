#!/usr/bin/env bash
# Presses the editor's accelerator keys as real X key events (xdotool on a
# private Xvfb display) and checks which commands they reached. The keys go by
# position, so the result is the same on a US and on a Japanese (JIS) layout,
# where Shift+2 types '"' and Shift+7 types "'".
# Usage: check-accelerators.sh PROBE_PROGRAM [LAYOUT]   (LAYOUT: us (default), jp)
set -euo pipefail
probe=$1
layout=${2:-us}
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "Xvfb or xdotool missing; skipped"
  exit 0
fi
work=$(mktemp -d)
cleanup() {
  # The probe answers SIGTERM by writing its recovery copies into $work: it
  # must have ended before the folder goes.
  if [ -n "${probe_pid:-}" ]; then
    kill "$probe_pid" 2>/dev/null || true
    wait "$probe_pid" 2>/dev/null || true
  fi
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The server picks a free display itself and writes its number, so several
# of these checks can run at once.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; fi
display=":$(head -n1 "$work/display" | tr -d '[:space:]')"
for _ in $(seq 300); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display
unset QT_QPA_PLATFORM
if ! setxkbmap "$layout" 2>/dev/null; then
  if [ "$layout" != us ]; then echo "keyboard layout $layout not available"; exit 1; fi
fi
printf '[Partiva]\nBeta Warning=1\n[ALL]\nNotShowLogo=1\n' >"$work/OrviDTM.ini"
XDG_STATE_HOME="$work/state" PARTIVA_INI="$work/OrviDTM.ini" "$probe" >"$work/out.txt" 2>"$work/err.txt" &
probe_pid=$!
for _ in $(seq 300); do grep -q ready "$work/out.txt" 2>/dev/null && break; sleep 0.1; done
win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name '^Partiva' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
if [ -n "$win" ]; then xdotool windowfocus "$win" 2>/dev/null || true; fi
sleep 0.5
sleep 0.3
# The note marks (= - N T .) and the letter names (C D E F G A B) act on the
# note "3" entered; Ctrl+R plays from the cursor's measure (nothing selected;
# F7 then takes over).
# Shift+Up, Shift+Down and Shift+Delete act on a note at the cursor; "3"
# puts one there in the empty finger that Page Down went to. Nothing is
# selected, so Ctrl+X and Ctrl+C are disabled and reach nothing; Ctrl+V does.
# Ctrl+Z undoes the last step, Ctrl+Y and Ctrl+Shift+Z redo it, each only
# while there is a step to undo or redo: the second Ctrl+Y reaches nothing.
# The zoom keys: Ctrl+- smaller, Ctrl++ (also Ctrl+= and the keypad's) larger,
# Ctrl+0 back to 100 %.
keys=(1 ctrl+1 shift+1 ctrl+shift+1 shift+2 ctrl+shift+2 shift+3 shift+6 ctrl+shift+6 6 space Return Home End Prior Next 3
      equal minus n t period c d e f g a b ctrl+r shift+Up shift+Down shift+Delete F5 F6 F7 F8 F9 shift+F7 shift+F8 shift+F9 Escape ctrl+x ctrl+c ctrl+v F1 7 shift+7 ctrl+z ctrl+y ctrl+y ctrl+z ctrl+shift+z
      ctrl+minus ctrl+plus ctrl+equal ctrl+0 ctrl+KP_Add ctrl+KP_Subtract)
for k in "${keys[@]}"; do xdotool key --clearmodifiers "$k"; sleep 0.08; done
want="33012 33012 33066 33066 33070 33070 33071 33074 33074 33016 33000 33059 33106 33105 33103 33104 33013 33100 33101 33102 33109 33114 34145 34146 34147 34148 34149 34150 34151 34144 33062 33064 33108 33094 33085 32800 33086 33087 34012 34013 34014 34015 57637 57666 57643 34000 57643 34000 34171 34170 34170 34172 34170 34171 "
# A loaded machine may still be working through the keys: wait until as many
# commands as expected have arrived (or 15 s), then a little longer, so that
# one too many would be seen too.
expected_count=$(wc -w <<<"$want")
for _ in $(seq 150); do
  [ "$(grep -vc ready "$work/out.txt" || true)" -ge "$expected_count" ] && break
  sleep 0.1
done
sleep 0.5
got=$(grep -v ready "$work/out.txt" | tr '\n' ' ')
echo "keys:     ${keys[*]}"
echo "commands: $got"
if [ "$got" != "$want" ]; then
  echo "expected: $want"
  exit 1
fi
echo "all accelerators reached their commands"
