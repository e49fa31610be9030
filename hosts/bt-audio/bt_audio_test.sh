#!/usr/bin/env bash
# bt-audio end to end on the virtual clock: list, prefer, and the
# microphone bridge carrying a tone made by sox into the headset's file.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SUITE_CLOCK=virtual SUITE_HIVE=$work/hive.db SUITE_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data
export SUITE_WAVE_DEVICES="in:wav:Line In:$work/tone.wav;out:wav:Speakers:$work/speakers.wav;out:wav:Bluetooth Audio:$work/headset.wav"
sox -n -r 8000 -c 1 -b 16 "$work/tone.wav" synth 2 sine 440 vol 0.5

"$tool" prefer --out 1 --only on
list=$("$tool" list)
echo "$list"
grep -Eq '^0 +in +Line In' <<<"$list"
grep -Eq '^1 +out +Bluetooth Audio +yes$' <<<"$list"
grep -q 'preferred only: on' <<<"$list"
if "$tool" prefer --out 2 2>/dev/null; then echo "an index past the end was taken"; exit 1; fi

levels=$("$tool" mic --in 0 --seconds 3)
echo "$levels"
[[ $(wc -l <<<"$levels") -eq 3 ]]
# The second second is all tone: its 8000 frames (counted by whole
# 256-frame buffers) at -6 dBFS, without a gap.
awk '$1 == "2s" { ok = $2 >= 7680 && $2 <= 8192 && $5 > -6.5 && $5 < -5.5 && $8 == 0 } END { exit !ok }' <<<"$levels"
# The headset heard the whole two seconds (plus the bridge's latency and
# the silence after the tone).
samples=$(soxi -s "$work/headset.wav")
(( samples >= 16000 ))
peak=$(sox "$work/headset.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
awk -v p="$peak" 'BEGIN { exit !(p > 0.49 && p < 0.51) }'
echo "bt-audio: ok"
