#!/usr/bin/env bash
# Ripping a generated disc image, compared with the same work done by the reference programs:
#   - extraction to WAV: plym-cli rip --wav against cd-paranoia in the matching modes (-Z: no
#     verification; default: full paranoia). Image drives are read exactly in every mode, so ours
#     is one figure for all modes.
#   - FLAC and MP3: plym-cli rip with its tracks encoded on one worker per core (--jobs = cores;
#     FLAC also with SplitLongTracks=0, no long track shared by the workers) and on one worker (--jobs 1), against the codec program alone (on the WAV files) with exactly
#     the options our encoder uses, and against the sequential pipeline (cd-paranoia, then the codec).
#     The decoded outputs are checked to be identical before anything is timed.
# Every command runs once per round, rounds interleaved; the median of the rounds is reported.
# Each figure is wall time and CPU time (user + system, children included).
#   bench/bench_rip.sh [--runs N] [--minutes M] [--layout even|long] [--load]
# --layout picks one of the two images (default: both); --load keeps one core busy with another
# process during the runs. Run after scripts/build.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
minutes=40
load=0
layouts="even long"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --minutes) minutes="$2"; shift 2 ;;
    --load) load=1; shift ;;
    --layout) layouts="$2"; shift 2 ;;
    *) echo "usage: bench/bench_rip.sh [--runs N] [--minutes M] [--layout even|long] [--load]" >&2; exit 2 ;;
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
# The same settings with every track kept on one worker (no long FLAC track shared by the workers).
home_whole="$work/home-whole"
"$cli" --home "$home_whole" config set General TempDir "$work/tmp" >/dev/null
"$cli" --home "$home_whole" config set General SplitLongTracks 0 >/dev/null

# The images: `minutes` long in four-minute tracks ("even"), and one 30-minute track followed by
# eight 2-minute tracks ("long"), where a worker left alone with the long track shows.
even_tracks=""
for _ in $(seq $(( (minutes + 3) / 4 ))); do even_tracks="${even_tracks:+$even_tracks,}18000"; done
long_tracks="135000,9000,9000,9000,9000,9000,9000,9000,9000"
image="$work/disc.cue"

# The exact equivalents of our encoders' default settings (FLAC level 8, MP3 VBR quality 2 within
# 128..224 kbit/s in plain stereo, no ReplayGain analysis).
flac_opts=(--lax -l 12 -b 1152 -m -r 0,6 -e -A "tukey(5e-1)")
lame_opts=(-V 2 -b 128 -B 224 -m s --noreplaygain)

ours_wav() { rm -rf "$work/out"; "$cli" --home "$home" --drive "$image" rip --wav --output "$work/out" --overwrite; }
cores=$(nproc)
ours() { rm -rf "$work/out"; "$cli" --home "$home" --drive "$image" rip --output "$work/out" --overwrite "$@"; }
ours_flac() { ours --encoder 17 --jobs "$cores"; }
ours_flac_whole() { rm -rf "$work/out"; "$cli" --home "$home_whole" --drive "$image" rip --output "$work/out" --overwrite --encoder 17 --jobs "$cores"; }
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

# One layout: the WAV files the codec programs work on, the check that both sides do the same work
# (exactly the same decoded audio, or the figures mean nothing), then the interleaved rounds.
bench_layout() {
  local name="$1" tracks="$2"
  rm -rf "$work/ref" "$work/wav" "$work/out"
  "$demodisc" --out "$image" --tracks "$tracks" >/dev/null
  paranoia_z >/dev/null 2>&1
  mkdir -p "$work/ref" && cp "$work"/wav/*.wav "$work/ref/"
  local first_wav
  first_wav=$(ls "$work"/ref/*.wav | head -1)
  flac -s -f "${flac_opts[@]}" -o "$work/check.flac" "$first_wav"
  lame --silent "${lame_opts[@]}" "$first_wav" "$work/check.mp3"
  ours_flac >/dev/null 2>&1
  [ "$(decoded "$(ls "$work"/out/*/*/*.flac "$work"/out/*.flac 2>/dev/null | sort | head -1)")" = "$(decoded "$work/check.flac")" ] ||
    { echo "bench_rip: our first FLAC track does not decode to the reference's audio" >&2; exit 1; }
  ours_mp3 >/dev/null 2>&1
  [ "$(decoded "$(ls "$work"/out/*/*/*.mp3 "$work"/out/*.mp3 2>/dev/null | sort | head -1)")" = "$(decoded "$work/check.mp3")" ] ||
    { echo "bench_rip: our first MP3 track does not decode like the reference's (different encoder work)" >&2; exit 1; }

  local commands=(ours_wav paranoia_z paranoia_full ours_flac ours_flac_whole ours1_flac flac_alone sequential_flac ours_mp3 ours1_mp3
    mp3_alone sequential_mp3)
  declare -A wall cpu
  local round c t
  for round in $(seq "$runs"); do
    for c in "${commands[@]}"; do
      t=$( { TIMEFORMAT='%R %U %S'; time "$c" >/dev/null 2>&1; } 2>&1 | tail -1)
      wall[$c]="${wall[$c]:-} $(awk '{ print $1 }' <<<"$t")"
      cpu[$c]="${cpu[$c]:-} $(awk '{ print $2 + $3 }' <<<"$t")"
    done
  done
  declare -A w u
  for c in "${commands[@]}"; do w[$c]=$(median "${wall[$c]}"); u[$c]=$(median "${cpu[$c]}"); done

  local minutes_of
  minutes_of=$(awk -v t="$tracks" 'BEGIN { n = split(t, a, ","); s = 0; for (i = 1; i <= n; ++i) s += a[i]; printf "%.0f", s / 4500 }')
  echo
  echo "layout ${name}: ${minutes_of} min in tracks of ${tracks//,/ } sectors; ${cores} cores; median of ${runs} interleaved runs$([ "$load" = 1 ] && echo ", one core loaded")"
  printf '%-34s %8s %8s   %s\n' "" "wall" "CPU" "ours/it: wall, CPU"
  row() { printf '%-34s %6.2f s %6.2f s%s\n' "$1" "${w[$2]}" "${u[$2]}" "${3:+   $(ratio "${w[$3]}" "${w[$2]}"), $(ratio "${u[$3]}" "${u[$2]}")}"; }
  row "extraction, ours (every mode)" ours_wav
  row "cd-paranoia -Z" paranoia_z ours_wav
  row "cd-paranoia (full paranoia)" paranoia_full ours_wav
  local f
  for f in flac mp3; do
    row "$f rip, ours (--jobs $cores)" "ours_$f"
    if [ "$f" = flac ]; then row "flac rip, ours (no track shared)" ours_flac_whole ours_flac; fi
    row "$f rip, ours (--jobs 1)" "ours1_$f" "ours_$f"
    row "$f program alone" "${f}_alone" "ours_$f"
    row "cd-paranoia -Z, then $f" "sequential_$f" "ours_$f"
  done
}

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

if [ "$load" = 1 ]; then
  (while :; do :; done) &
  loader=$!
fi
for layout in $layouts; do
  case "$layout" in
    even) bench_layout even "$even_tracks" ;;
    long) bench_layout long "$long_tracks" ;;
    *) echo "bench_rip: unknown layout $layout (even, long)" >&2; exit 2 ;;
  esac
done
