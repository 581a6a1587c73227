#!/usr/bin/env bash
# Makes the sound test fixtures once, by hand (ffmpeg is not needed in CI):
# a 440 Hz sine at half scale, 0.5 s, mono 22050 Hz, as MP3; and a stereo
# one at 44100 Hz with that tone on the left and 880 Hz at quarter scale on
# the right. The tests check the decoded tone's frequency and level.
set -euo pipefail
out="$(cd "$(dirname "$0")/../.." && pwd)/tests/fixtures/sound"
mkdir -p "$out"
ffmpeg -nostdin -y -loglevel error -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t):s=22050:d=0.5" \
  -ac 1 -c:a libmp3lame -b:a 64k "$out/tone440_mono.mp3"
ffmpeg -nostdin -y -loglevel error -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*880*t):s=44100:d=0.5" \
  -ac 2 -c:a libmp3lame -b:a 96k "$out/tone440_stereo.mp3"
(cd "$out" && sha256sum tone440_mono.mp3 tone440_stereo.mp3 > SHA256SUMS)
