#!/bin/bash
# Decoding speed of our H.264 decoder against the reference decoder (through
# the ffmpeg command, single thread, with and without its SIMD code) on two
# Baseline streams made here: 30 s at 30 fps, 640x480 at about 800 kbit/s and
# 320x240 at about 400 kbit/s. The streams are not kept.
#   bench/h264/run-bench.sh BUILD_DIR   (configured with -DSHOWROOM_BENCH=ON)
set -euo pipefail
build=${1:-build}
bench=$build/bench/h264/h264_bench
[ -x "$bench" ] || { echo "build $bench first (-DSHOWROOM_BENCH=ON)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

make_stream() {  # FILE SIZE BITRATE
    ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$2:rate=30" -t 30 \
        -pix_fmt yuv420p -c:v libx264 -profile:v baseline -preset medium -b:v "$3" -y "$1"
}

# Best user-time frames per second of the reference decoder over 3 runs.
ref_fps() {  # FILE [extra flags]
    local file=$1 best=0
    shift
    for _ in 1 2 3; do
        local t
        t=$(ffmpeg -hide_banner -benchmark -threads 1 "$@" -i "$file" -f null - 2>&1 |
            sed -n 's/.*utime=\([0-9.]*\)s.*/\1/p')
        best=$(awk -v b="$best" -v t="$t" 'BEGIN { f = 900 / t; print (f > b ? f : b) }')
    done
    echo "$best"
}

for stream in "640x480 800k" "320x240 400k"; do
    set -- $stream
    f=$tmp/$1.264
    make_stream "$f" "$1" "$2"
    ours=$("$bench" "$f" 5 | awk '{print $3}')
    simd=$(ref_fps "$f")
    plain=$(ref_fps "$f" -cpuflags 0)
    awk -v s="$1" -v o="$ours" -v a="$simd" -v p="$plain" 'BEGIN {
        printf "%s: ours %.0f fps, reference %.0f fps (SIMD) %.0f fps (no SIMD); ratio %.2f vs SIMD, %.2f vs no SIMD\n",
               s, o, a, p, o / a, o / p }'
done
