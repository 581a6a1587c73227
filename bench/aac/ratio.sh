#!/bin/bash
# Whole-process CPU time of our aac-decode against ffmpeg's floating-point
# AAC decoder (one thread, output thrown away) on the same streams, median of
# RUNS runs each, taken in turn. Run by hand from the repository root:
#   bench/aac/ratio.sh [RUNS] FILE.aac...
# Without files: the LC stream of bench/aac/make-lc.sh and the HE-AAC streams
# of bench/aac/make-he-aac.sh, made first when missing. The ratios are
# ffmpeg's user time and user + system time over ours (above 1: we are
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

# User seconds and user + system seconds of one run of a command.
times_of() {
    local t
    t=$(mktemp)
    /usr/bin/time -o "$t" -f '%U %S' "$@" >/dev/null 2>&1
    tail -1 "$t" | awk '{print $1, $1 + $2}'
    rm -f "$t"
}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

for f in "${files[@]}"; do
    ours=() theirs=()
    for ((i = 0; i < runs; i++)); do
        ours+=("$(times_of "$decoder" "$f" /dev/null)")
        theirs+=("$(times_of ffmpeg -nostdin -v error -threads 1 -c:a aac -i "$f" -f null -)")
    done
    au=$(printf '%s\n' "${ours[@]}" | cut -d' ' -f1 | median)
    ac=$(printf '%s\n' "${ours[@]}" | cut -d' ' -f2 | median)
    bu=$(printf '%s\n' "${theirs[@]}" | cut -d' ' -f1 | median)
    bc=$(printf '%s\n' "${theirs[@]}" | cut -d' ' -f2 | median)
    awk -v f="$f" -v au="$au" -v ac="$ac" -v bu="$bu" -v bc="$bc" 'BEGIN {
        printf "%s: user ours %.2f s, ffmpeg aac %.2f s, ratio %.2fx; user + system ours %.2f s, ffmpeg aac %.2f s, ratio %.2fx\n",
            f, au, bu, (au > 0 ? bu / au : 0), ac, bc, (ac > 0 ? bc / ac : 0)}'
done
