#!/bin/bash
# Makes the AAC-LC benchmark stream in DIR (default /tmp/aac-bench): 44.1 kHz
# stereo at 128 kbit/s, encoded by ffmpeg (its encoder as a black box). A 60 s
# piece is encoded and its ADTS frames repeated to SECONDS (default 600).
#   bench/aac/make-lc.sh [DIR] [SECONDS]
# Writes lc44_128k.aac.
set -euo pipefail
dir=${1:-/tmp/aac-bench}
seconds=${2:-600}
mkdir -p "$dir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Music-like material: tones, chirps, clicks (short blocks) and noise,
# different in the two channels.
left='0.25*sin(2*PI*440*t)+0.15*sin(2*PI*(300+150*mod(t\,10))*t)+0.05*sin(2*PI*5000*t)+if(lt(mod(t\,0.3)\,0.003)\,0.6\,0)+0.04*sin(2*PI*(9000+300*mod(t\,10))*t)+0.03*(random(0)-0.5)'
right='0.25*sin(2*PI*660*t)+0.12*sin(2*PI*(2000-120*mod(t\,10))*t)+0.04*sin(2*PI*7000*t)+if(lt(mod(t+0.1\,0.3)\,0.003)\,0.5\,0)+0.03*sin(2*PI*(12000-400*mod(t\,10))*t)+0.02*(random(0)-0.5)'
ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=${left}|${right}:s=44100:d=60" \
    -c:a aac -b:a 128k -f adts "$tmp/piece.aac"

copies=$(((seconds + 59) / 60))
: >"$dir/lc44_128k.aac"
for ((i = 0; i < copies; i++)); do cat "$tmp/piece.aac" >>"$dir/lc44_128k.aac"; done
ls -l "$dir/lc44_128k.aac"
