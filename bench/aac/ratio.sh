#!/bin/bash
# Whole-process CPU time of our aac-decode against ffmpeg's floating-point
# AAC decoder (one thread, output thrown away) on the same streams, median of
# RUNS runs each, taken in turn. Run by hand from the repository root:
#   bench/aac/ratio.sh [RUNS] FILE.aac...
# Without files: the LC stream of bench/aac/make-lc.sh and the HE-AAC streams
# of bench/aac/make-he-aac.sh, made first when missing. The ratio is ffmpeg's user time over ours (above 1: we are
# faster).
set -euo pipefail
runs=5
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
    runs=$1
    shift
fi
decoder=${AAC_DECODE:-build/tools/aac-decode/aac-decode}
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    dir=/tmp/aac-bench
    [ -f "$dir/lc44_128k.aac" ] || bash "$(dirname "$0")/make-lc.sh" "$dir" >/dev/null
    [ -f "$dir/he2_48k.aac" ] || bash "$(dirname "$0")/make-he-aac.sh" "$dir" 600 >/dev/null
    files=("$dir/lc44_128k.aac" "$dir/he2_48k.aac" "$dir/he_48k.aac")
fi

# User seconds of one run of a command.
user_time() {
    local t
    t=$(mktemp)
    /usr/bin/time -o "$t" -f '%U' "$@" >/dev/null 2>&1
    tail -1 "$t"
    rm -f "$t"
}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

for f in "${files[@]}"; do
    ours=() theirs=()
    for ((i = 0; i < runs; i++)); do
        ours+=("$(user_time "$decoder" "$f" /dev/null)")
        theirs+=("$(user_time ffmpeg -nostdin -v error -threads 1 -c:a aac -i "$f" -f null -)")
    done
    a=$(printf '%s\n' "${ours[@]}" | median)
    b=$(printf '%s\n' "${theirs[@]}" | median)
    awk -v f="$f" -v a="$a" -v b="$b" \
        'BEGIN {printf "%s: ours %.2f s, ffmpeg aac %.2f s user time; ratio %.2fx\n", f, a, b, (a > 0 ? b / a : 0)}'
done
