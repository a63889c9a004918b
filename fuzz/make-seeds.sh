#!/usr/bin/env bash
# Writes a few seed scores for the reader fuzzer into the folder given.
set -euo pipefail
out=${1:?usage: make-seeds.sh FOLDER}
tool=${2:-build/src/tool/partiva-tool}
mkdir -p "$out"
python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
def attrs(*vals): return [{"id": i, "values": list(v)} for i, v in vals]
def note(scale, **kw):
    o = {"kind": 2, "scale": scale, "length": 3, "semitone": 0, "dot": 0, "tie": 0, "attributes": []}
    o.update(kw); return o
doc = {"attributes": attrs((3, (0, 1, 0)), (1, (4, 3, 0)), (2, (125, 0, 0))) + [{"id": 128, "text": "seed"}],
       "members": []}
for m in range(16):
    fingers = []
    for f in range(10):
        objs = []
        if m == 0 and f < 2:
            objs = [note(30), note(32, chord=note(30, chord=note(28))),
                    {"kind": 1, "scale": 0, "length": 0, "semitone": 0, "dot": 0, "tie": 0, "attributes": []},
                    {"kind": 4, "scale": 30, "length": 4, "semitone": 1, "dot": 0, "tie": 0,
                     "attributes": [{"id": 30, "values": [3, 0, 0]}, {"id": 128, "text": "l8"}],
                     "renfu": {"kind": 4, "scale": 31, "length": 4, "semitone": 0, "dot": 0, "tie": 0, "attributes": []}},
                    {"kind": 3, "scale": 0, "length": 5, "semitone": 0, "dot": 1, "tie": 0, "attributes": []}]
        fingers.append({"attributes": attrs((1, (0, 0, 0)), (2, (4, 0, 0)), (3, (100, 0, 0))), "objects": objs})
    doc["members"].append({"attributes": attrs((1, (0, 0, 0)), (2, (1, 0, 0)), (4, (127, 0, 0))), "fingers": fingers})
json.dump(doc, open(out + "/seed.json", "w"))
PY
"$tool" pack "$out/seed.json" -o "$out/seed.ptv"
rm "$out/seed.json"
