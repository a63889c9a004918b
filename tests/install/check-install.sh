#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop sees:
# the desktop entry, the score type (by name and by content), the metainfo,
# the manual pages; then starts the installed partiva-tool and the installed
# editor from there (offscreen, then on a private X display for its help).
# Usage: check-install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
editor_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

for f in bin/partiva bin/partiva-tool libexec/partiva/partiva-tool-media \
         share/partiva/help/index.html share/partiva/help/html/start/setup.htm \
         share/applications/partiva.desktop share/mime/packages/partiva.xml \
         share/metainfo/example.partiva.Partiva.metainfo.xml share/man/man1/partiva-tool.1.gz \
         share/man/man1/partiva.1.gz share/partiva/screenshots/score.png share/doc/partiva/copyright; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  for icon in apps/partiva mimetypes/application-x-partiva-score; do
    png=$prefix/share/icons/hicolor/${size}x${size}/$icon.png
    [ -f "$png" ] || fail "$png is not installed"
    # The PNG header holds width and height as 32-bit big-endian numbers.
    dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
    [ "$dims" = "0 0 0 $size 0 0 0 $size" ] || [ "$size" -gt 255 ] || fail "$png is not ${size}x${size} ($dims)"
  done
done

# The desktop's validators.
desktop-file-validate "$prefix/share/applications/partiva.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/example.partiva.Partiva.metainfo.xml" || fail "appstreamcli validate"
xmllint --noout "$prefix/share/mime/packages/partiva.xml" "$prefix/share/metainfo/example.partiva.Partiva.metainfo.xml" \
  || fail "xmllint"
grep -qx 'Exec=partiva %F' "$prefix/share/applications/partiva.desktop" || fail "Exec line"
grep -qx 'MimeType=application/x-partiva-score;audio/midi;application/vnd.recordare.musicxml+xml;application/vnd.recordare.musicxml;' "$prefix/share/applications/partiva.desktop" || fail "MimeType line"

# The score type: known by its name and, renamed, by its first bytes.
update-mime-database "$prefix/share/mime" 2>"$work/mime.log" || { cat "$work/mime.log"; fail "update-mime-database"; }
tool=$prefix/bin/partiva-tool
"$tool" pack "$source/packaging/screenshot-score.json" -o "$work/score.ptv" || fail "installed partiva-tool pack"
cp "$work/score.ptv" "$work/renamed.dat"
if command -v gio >/dev/null; then
  for f in score.ptv renamed.dat; do
    type=$(XDG_DATA_HOME=$work/nothing XDG_DATA_DIRS=$prefix/share:/usr/share \
           gio info -a standard::content-type "$work/$f" | sed -n 's/.*standard::content-type: //p')
    [ "$type" = application/x-partiva-score ] || fail "$f is seen as \"$type\""
  done
else
  fail "gio (libglib2.0-bin) is missing"
fi

# partiva-tool loads neither Qt nor the synthesizer: it hands render and
# audio to the installed partiva-tool-media, which draws the score here.
if ldd "$tool" | grep -Ei 'qt|fluidsynth|sndfile'; then fail "partiva-tool links the libraries above"; fi
"$tool" render "$work/score.ptv" -o "$work/score.png" || fail "installed partiva-tool render"
[ "$(od -An -tx1 -N8 "$work/score.png" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "render wrote no PNG"

# partiva-tool: its help for every command and its manual page.
"$tool" --help >"$work/help.txt" || fail "partiva-tool --help"
commands=$(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p; s/^  \([a-z][a-z-]*\)$/\1/p' "$work/help.txt" | sort -u)
[ -n "$commands" ] || fail "partiva-tool --help lists no commands"
zcat "$prefix/share/man/man1/partiva-tool.1.gz" >"$work/partiva-tool.1"
for c in $commands; do
  "$tool" "$c" --help >"$work/cmd.txt" || fail "partiva-tool $c --help"
  grep -q "^usage: partiva-tool $c" "$work/cmd.txt" || fail "partiva-tool $c --help shows no usage"
  grep -q "^\.SS $c\$" "$work/partiva-tool.1" || fail "the manual page has no section for $c"
done
for page in partiva-tool partiva; do
  warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff on $page.1"
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# The installed editor, offscreen, settings in the user's configuration
# folder (never beside an installed program).
home=$work/home
mkdir -p "$home/.config/partiva" "$work/run"
chmod 700 "$work/run"
printf '[Partiva]\nBeta Warning=1\n[ALL]\nNotShowLogo=1\n' >"$home/.config/partiva/OrviDTM.ini"
cp "$work/score.ptv" "$work/second.ptv"
export HOME=$home XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
unset PARTIVA_INI XDG_CONFIG_HOME
"$prefix/bin/partiva" "$work/score.ptv" >"$work/editor.log" 2>&1 &
editor_pid=$!
for _ in $(seq 100); do [ -S "$work/run/partiva-editor.socket" ] && break; sleep 0.1; done
[ -S "$work/run/partiva-editor.socket" ] || { cat "$work/editor.log"; fail "the editor did not start listening"; }
sleep 0.5
kill -0 "$editor_pid" 2>/dev/null || { cat "$work/editor.log"; fail "the installed editor ended"; }
# A second start hands its file to the first and ends at once.
timeout 10 "$prefix/bin/partiva" "$work/second.ptv" || fail "the second start did not hand over its file"
kill -0 "$editor_pid" 2>/dev/null || fail "the first editor ended"
kill "$editor_pid"
wait "$editor_pid" 2>/dev/null || true
editor_pid=""
[ ! -e "$prefix/bin/OrviDTM.ini" ] || fail "settings were written beside the installed program"

# The installed editor's help command shows the installed index page in a
# help window of its own: on a private X display, Alt+H and H choose it from
# the help menu; a stand-in for the desktop's opener records anything it is
# given, which must be nothing.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$work/display" | tr -d '[:space:]')"
unset QT_QPA_PLATFORM
mkdir "$work/opener"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/opened" >"$work/opener/xdg-open"
chmod +x "$work/opener/xdg-open"
PATH=$work/opener:$PATH "$prefix/bin/partiva" >"$work/editor.log" 2>&1 &
editor_pid=$!
win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name '^Partiva' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { cat "$work/editor.log"; fail "the installed editor shows no window"; }
help=""
for _ in 1 2 3; do
  xdotool windowfocus "$win" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers alt+h
  sleep 0.3
  xdotool key --clearmodifiers h
  for _ in $(seq 30); do
    help=$(xdotool search --onlyvisible --name '^Partiva ヘルプ$' 2>/dev/null | head -n1 || true)
    [ -n "$help" ] && break 2
    sleep 0.1
  done
  xdotool key --clearmodifiers Escape
done
[ -n "$help" ] || { cat "$work/editor.log"; fail "the help command shows no help window"; }
[ ! -s "$work/opened" ] || fail "the help command went to the desktop's opener: $(cat "$work/opened")"
echo "installed program checked"
