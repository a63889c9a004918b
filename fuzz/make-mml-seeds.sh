#!/usr/bin/env bash
# Writes seed texts for the MML reader fuzzer into the folder given: the
# player-file and test-playback forms of a seed score, and a body that uses
# every construct of the grammar.
set -euo pipefail
out=${1:?usage: make-mml-seeds.sh FOLDER [partiva-tool] [SCORE.ptv]}
tool=${2:-build/src/tool/partiva-tool}
score=${3:-}
mkdir -p "$out"
if [ -n "$score" ]; then
  for h in a b none; do "$tool" mml "$score" --header "$h" -o "$out/player-$h.mus"; done
  for m in all member finger; do "$tool" mml "$score" --test-play "$m" -o "$out/test-$m.tmp"; done
fi
printf '%s\r\n' \
  '%125' \
  '#A0  \--- @ P41 V100 S-20 o4 ?0 v100' \
  '#B1  \+ @ o3 ?6 v90' \
  '' \
  '#A0  <d+4 d4 [sm>c]8.//:16  & s4 (r@V1:8 m/f)4 _16. @t120 P3/2 S+5:2. R4 W5 Q6 v7:. r0 @V10 ' \
  '#B1  >>l-2 & l2 ((d))4 [[d]]4 @ r4 q9 x' \
  '#A0  ' > "$out/constructs.mml"
