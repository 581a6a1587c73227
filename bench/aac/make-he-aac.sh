#!/bin/bash
# Makes the HE-AAC benchmark streams in DIR (default /tmp/aac-bench): ffmpeg
# encodes the core at half the source rate (its encoder as a black box) and
# our payload writer (tools/sbr-writer) adds SBR, and parametric stereo for v2,
# made from the full-rate source. A 30 s piece is made and its ADTS frames
# repeated to SECONDS (default 120), which keeps the writer's memory small.
#   bench/aac/make-he-aac.sh [DIR] [SECONDS]
# Writes he2_48k.aac (v2: mono core at 24 kHz, 32 kbit/s, with parametric
# stereo, 48 kHz stereo out) and he_48k.aac (v1: stereo core at 24 kHz,
# 48 kbit/s, 48 kHz stereo out).
set -euo pipefail
dir=${1:-/tmp/aac-bench}
seconds=${2:-120}
writer=${SBR_WRITER:-build/tools/sbr-writer/sbr-writer}
[ -x "$writer" ] || { echo "build the sbr-writer tool first ($writer)" >&2; exit 1; }
mkdir -p "$dir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -v error -y "$@"; }

# Music-like material with air above the core band: tones, chirps, clicks and
# noise, different in the two channels.
left='0.25*sin(2*PI*440*t)+0.15*sin(2*PI*(300+150*mod(t\,10))*t)+0.05*sin(2*PI*5000*t)+if(lt(mod(t\,0.3)\,0.003)\,0.6\,0)+0.04*sin(2*PI*(9000+300*mod(t\,10))*t)+0.03*(random(0)-0.5)'
right='0.25*sin(2*PI*660*t)+0.12*sin(2*PI*(2000-120*mod(t\,10))*t)+0.04*sin(2*PI*7000*t)+if(lt(mod(t+0.1\,0.3)\,0.003)\,0.5\,0)+0.03*sin(2*PI*(12000-400*mod(t\,10))*t)+0.02*(random(0)-0.5)'
ff -f lavfi -i "aevalsrc=${left}|${right}:s=48000:d=30" -f s16le "$tmp/src.pcm"

repeat() { # piece out
    local copies=$(((seconds + 29) / 30))
    : >"$2"
    for ((i = 0; i < copies; i++)); do cat "$1" >>"$2"; done
}

ff -f s16le -ar 48000 -ac 2 -i "$tmp/src.pcm" -ar 24000 -ac 1 -c:a aac -b:a 32k -aac_pns 0 \
    -f adts "$tmp/core2.aac"
"$writer" --ps "$tmp/core2.aac" "$tmp/src.pcm" 2 "$tmp/he2.aac"
repeat "$tmp/he2.aac" "$dir/he2_48k.aac"

ff -f s16le -ar 48000 -ac 2 -i "$tmp/src.pcm" -ar 24000 -ac 2 -c:a aac -b:a 48k -aac_pns 0 \
    -f adts "$tmp/core1.aac"
"$writer" "$tmp/core1.aac" "$tmp/src.pcm" 2 "$tmp/he1.aac"
repeat "$tmp/he1.aac" "$dir/he_48k.aac"
ls -l "$dir"/he*_48k.aac
