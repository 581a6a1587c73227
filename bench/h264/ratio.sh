#!/bin/bash
# Whole-process comparison of h264-decode with the reference decoder (the
# ffmpeg command, one thread, all its SIMD) on three Baseline streams of 60 s
# made by x264: 320x240 at 400 kbit/s, 640x480 at 800 kbit/s with film-like
# noise and two references, 640x480 at 1.5 Mbit/s with four references.
# Runs alternate (ours, reference) PAIRS times, each pinned to CORE; the rows
# give the median of the per-pair ratios (reference / ours: above 1 means we
# are faster) for user + system time and for user time, and peak memory.
#   bench/h264/ratio.sh [BUILD_DIR] [STREAM_DIR] [PAIRS] [CORE]
set -euo pipefail
build=${1:-build}
dir=${2:-/tmp/h264-ratio}
pairs=${3:-7}
core=${4:-2}
dec=$build/tools/h264-decode/h264-decode
[ -x "$dec" ] || { echo "build $dec first"; exit 1; }
mkdir -p "$dir"

make_stream() {  # FILE SIZE BITRATE REFS [FILTER]
    [ -s "$1" ] && return
    ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$2:rate=30" -t 60 \
        ${5:+-vf "$5"} -pix_fmt yuv420p -c:v libx264 -profile:v baseline -preset medium \
        -refs "$4" -b:v "$3" -y "$1"
}
make_stream "$dir/320x240.264" 320x240 400k 3
make_stream "$dir/640x480-noise.264" 640x480 800k 2 "noise=alls=12:allf=t"
make_stream "$dir/640x480-4ref.264" 640x480 1500k 4

# user system maxrss(kB) of one pinned run
run() { /usr/bin/time -f "%U %S %M" -o "$dir/time.txt" taskset -c "$core" "$@" >/dev/null 2>&1; cat "$dir/time.txt"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf "%-18s %9s %9s %9s %9s %8s %8s %7s\n" stream "ours cpu" "ref cpu" "cpu x" "user x" "ours MB" "ref MB" "mem"
for f in "$dir/320x240.264" "$dir/640x480-noise.264" "$dir/640x480-4ref.264"; do
    : >"$dir/pairs.txt"
    for _ in $(seq "$pairs"); do
        read -r ou os om < <(run "$dec" "$f" /dev/null)
        read -r ru rs rm < <(run ffmpeg -hide_banner -threads 1 -i "$f" -f null -)
        echo "$ou $os $om $ru $rs $rm" >>"$dir/pairs.txt"
    done
    cpu=$(awk '{ print ($4 + $5) / ($1 + $2) }' "$dir/pairs.txt" | median)
    usr=$(awk '{ print $4 / $1 }' "$dir/pairs.txt" | median)
    oc=$(awk '{ print $1 + $2 }' "$dir/pairs.txt" | median)
    rc=$(awk '{ print $4 + $5 }' "$dir/pairs.txt" | median)
    om=$(awk '{ print $3 / 1024 }' "$dir/pairs.txt" | median)
    rm=$(awk '{ print $6 / 1024 }' "$dir/pairs.txt" | median)
    printf "%-18s %9.2f %9.2f %9.2f %9.2f %8.1f %8.1f %7.2f\n" "$(basename "$f" .264)" \
        "$oc" "$rc" "$cpu" "$usr" "$om" "$rm" "$(awk -v a="$om" -v b="$rm" 'BEGIN { print a / b }')"
done
