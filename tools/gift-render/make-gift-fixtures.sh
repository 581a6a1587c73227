#!/usr/bin/env bash
# Makes the gift scene fixtures: images, packages and the ".sam" files from
# the Python makers, the two short sounds of the ".sam" package with ffmpeg
# (a black box). Run by hand; CI only reads the committed results.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-tests/fixtures/gift/scenes}
python3 "$here/make_gift_fixtures.py" "$out"
for k in 1 2; do
  ffmpeg -v error -f lavfi -i "sine=frequency=$((440 * k)):duration=0.2:sample_rate=22050" \
    -ac 1 -b:a 32k -y "$out/swf/audio$k.mp3"
done
ls -lR "$out"
