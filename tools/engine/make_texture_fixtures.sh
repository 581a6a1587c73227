#!/usr/bin/env bash
# Makes the texture test fixtures once, by hand (ffmpeg is not needed in CI):
# a 16x16 JPEG of one flat colour (0x3366CC), which a decoder returns within a
# step or two of that colour.
set -euo pipefail
out="$(cd "$(dirname "$0")/../.." && pwd)/tests/fixtures/engine/textures"
mkdir -p "$out"
ffmpeg -nostdin -y -loglevel error -f lavfi -i "color=c=0x3366CC:s=16x16" -frames:v 1 -q:v 2 \
  -pix_fmt yuvj444p "$out/flat_3366cc.jpg"
(cd "$out" && sha256sum flat_3366cc.jpg > SHA256SUMS)
