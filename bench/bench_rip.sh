#!/usr/bin/env bash
# Ripping a generated disc image, compared with the same work done by the reference programs:
#   - extraction to WAV: plym-cli rip --wav against cd-paranoia in the matching modes (-Z: no
#     verification; default: full paranoia). Image drives are read exactly in every mode, so ours
#     is one figure for all modes.
#   - FLAC and MP3: plym-cli rip with its tracks encoded on one worker per core (--jobs = cores)
#     and on one worker (--jobs 1), against the codec program alone (on the WAV files) with exactly
#     the options our encoder uses, and against the sequential pipeline (cd-paranoia, then the codec).
#     The decoded outputs are checked to be identical before anything is timed.
# Every command runs once per round, rounds interleaved; the median of the rounds is reported.
#   bench/bench_rip.sh [--runs N] [--minutes M] [--load]
# --load keeps one core busy with another process during the runs. Run after scripts/build.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
minutes=40
load=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --minutes) minutes="$2"; shift 2 ;;
    --load) load=1; shift ;;
    *) echo "usage: bench/bench_rip.sh [--runs N] [--minutes M] [--load]" >&2; exit 2 ;;
  esac
done
cli="$PWD/build/bin/plym-cli"
demodisc="$PWD/build/bin/plym-demodisc"
for tool in cd-paranoia flac lame ffmpeg; do
  command -v "$tool" >/dev/null || { echo "bench_rip: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
[ -x "$cli" ] && [ -x "$demodisc" ] || { echo "bench_rip: run scripts/build first" >&2; exit 1; }
work="$(mktemp -d)"
loader=""
cleanup() {
  [ -n "$loader" ] && kill "$loader" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
home="$work/home"
"$cli" --home "$home" config set General TempDir "$work/tmp" >/dev/null

# The image: four-minute tracks of synthesized music, `minutes` long in all.
tracks=""
for _ in $(seq $(( (minutes + 3) / 4 ))); do tracks="${tracks:+$tracks,}18000"; done
image="$work/disc.cue"
"$demodisc" --out "$image" --tracks "$tracks" >/dev/null

# The exact equivalents of our encoders' default settings (FLAC level 8, MP3 VBR quality 2 within
# 128..224 kbit/s, no ReplayGain analysis).
flac_opts=(--lax -l 12 -b 1152 -m -r 0,6 -e -A "tukey(5e-1)")
lame_opts=(-V 2 -b 128 -B 224 --noreplaygain)

ours_wav() { rm -rf "$work/out"; "$cli" --home "$home" --drive "$image" rip --wav --output "$work/out" --overwrite; }
cores=$(nproc)
ours() { rm -rf "$work/out"; "$cli" --home "$home" --drive "$image" rip --output "$work/out" --overwrite "$@"; }
ours_flac() { ours --encoder 17 --jobs "$cores"; }
ours_mp3() { ours --encoder 0 --jobs "$cores"; }
ours1_flac() { ours --encoder 17 --jobs 1; }
ours1_mp3() { ours --encoder 0 --jobs 1; }
paranoia_z() { rm -rf "$work/wav" && mkdir -p "$work/wav" && (cd "$work/wav" && cd-paranoia -d "$image" -B -Z -q); }
paranoia_full() { rm -rf "$work/wav" && mkdir -p "$work/wav" && (cd "$work/wav" && cd-paranoia -d "$image" -B -q); }
flac_alone() { rm -f "$work"/ref/*.flac; flac -s -f "${flac_opts[@]}" "$work"/ref/*.wav; }
mp3_alone() { for f in "$work"/ref/*.wav; do lame --silent "${lame_opts[@]}" "$f" "${f%.wav}.mp3"; done; }
sequential_flac() { paranoia_z && flac -s -f "${flac_opts[@]}" "$work"/wav/*.wav; }
sequential_mp3() { paranoia_z && for f in "$work"/wav/*.wav; do lame --silent "${lame_opts[@]}" "$f" "${f%.wav}.mp3"; done; }

decoded() { ffmpeg -v error -i "$1" -f s16le - | md5sum | cut -d' ' -f1; }

# The WAV files the codec programs work on, and the check that both sides do the same work.
paranoia_z >/dev/null 2>&1
mkdir -p "$work/ref" && cp "$work"/wav/*.wav "$work/ref/"
first_wav=$(ls "$work"/ref/*.wav | head -1)
flac -s -f "${flac_opts[@]}" -o "$work/check.flac" "$first_wav"
lame --silent "${lame_opts[@]}" "$first_wav" "$work/check.mp3"
ours_flac >/dev/null 2>&1
[ "$(decoded "$(ls "$work"/out/*/*/*.flac "$work"/out/*.flac 2>/dev/null | sort | head -1)")" = "$(decoded "$work/check.flac")" ] ||
  echo "bench_rip: warning: our first FLAC track does not decode to the reference's audio" >&2
ours_mp3 >/dev/null 2>&1
[ "$(decoded "$(ls "$work"/out/*/*/*.mp3 "$work"/out/*.mp3 2>/dev/null | sort | head -1)")" = "$(decoded "$work/check.mp3")" ] ||
  echo "bench_rip: warning: our first MP3 track does not decode like the reference's (different encoder work)" >&2

if [ "$load" = 1 ]; then
  (while :; do :; done) &
  loader=$!
fi

commands=(ours_wav paranoia_z paranoia_full ours_flac ours1_flac flac_alone sequential_flac ours_mp3 ours1_mp3 mp3_alone
  sequential_mp3)
declare -A times
for round in $(seq "$runs"); do
  for c in "${commands[@]}"; do
    start=$(date +%s.%N)
    "$c" >/dev/null 2>&1
    end=$(date +%s.%N)
    times[$c]="${times[$c]:-} $(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
declare -A m
for c in "${commands[@]}"; do m[$c]=$(median "${times[$c]}"); done

echo "image: ${minutes} min; ${cores} cores; median of ${runs} interleaved runs$([ "$load" = 1 ] && echo ", one core loaded")"
printf '%-34s %8.2f s\n' "extraction, ours (every mode)" "${m[ours_wav]}"
printf '%-34s %8.2f s   ours/it %s\n' "cd-paranoia -Z" "${m[paranoia_z]}" "$(ratio "${m[ours_wav]}" "${m[paranoia_z]}")"
printf '%-34s %8.2f s   ours/it %s\n' "cd-paranoia (full paranoia)" "${m[paranoia_full]}" "$(ratio "${m[ours_wav]}" "${m[paranoia_full]}")"
for f in flac mp3; do
  printf '%-34s %8.2f s\n' "$f rip, ours (--jobs $cores)" "${m[ours_$f]}"
  printf '%-34s %8.2f s   ours/it %s\n' "$f rip, ours (--jobs 1)" "${m[ours1_$f]}" "$(ratio "${m[ours_$f]}" "${m[ours1_$f]}")"
  printf '%-34s %8.2f s   ours/it %s\n' "$f program alone" "${m[${f}_alone]}" "$(ratio "${m[ours_$f]}" "${m[${f}_alone]}")"
  printf '%-34s %8.2f s   ours/it %s\n' "cd-paranoia -Z, then $f" "${m[sequential_$f]}" "$(ratio "${m[ours_$f]}" "${m[sequential_$f]}")"
done
