#!/usr/bin/env bash
# Ripping the demo disc image: plym-cli rip (reading and encoding overlap) next to cd-paranoia
# writing WAV files followed by the flac/lame programs, and next to those encoders alone on the WAV
# files. Prints the best of RUNS (default 3) for each and the ratios. Run after scripts/build.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
image="$PWD/build/demo/demo.cue"
cli="$PWD/build/bin/plym-cli"
for tool in cd-paranoia flac lame; do
  command -v "$tool" >/dev/null || { echo "bench_rip: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
[ -f "$image" ] && [ -x "$cli" ] || { echo "bench_rip: run scripts/build first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
home="$work/home"
"$cli" --home "$home" config set General TempDir "$work/tmp" >/dev/null

# Best wall time of a command over the runs, in seconds.
best() {
  local best_time=""
  for _ in $(seq "$runs"); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    if [ -z "$best_time" ] || awk -v t="$t" -v b="$best_time" 'BEGIN { exit !(t < b) }'; then best_time=$t; fi
  done
  echo "$best_time"
}

ours() { rm -rf "$work/out"; "$cli" --home "$home" --drive "$image" rip --encoder "$1" --output "$work/out" --overwrite; }
extract() { rm -rf "$work/wav" && mkdir -p "$work/wav" && (cd "$work/wav" && cd-paranoia -d "$image" -B -Z -q 2>/dev/null); }
flac_alone() { rm -f "$work"/wav/*.flac; flac -s -8 -f "$work"/wav/*.wav; }
mp3_alone() { for f in "$work"/wav/*.wav; do lame --silent -V 2 "$f" "${f%.wav}.mp3"; done; }
classic_flac() { extract && flac_alone; }
classic_mp3() { extract && mp3_alone; }

ours_wav() { rm -rf "$work/out"; "$cli" --home "$home" --drive "$image" rip --wav --output "$work/out" --overwrite; }
printf 'extraction to WAV: ours %.2f s, cd-paranoia %.2f s\n' "$(best ours_wav)" "$(best extract)"
extract  # the WAV files the encoders alone work on
printf '%-8s %10s %14s %14s %10s %10s\n' format "ours [s]" "classic [s]" "encoder [s]" classic/ours ours/encoder
for format in flac mp3; do
  if [ "$format" = flac ]; then id=17; else id=0; fi
  t_ours=$(best ours "$id")
  t_classic=$(best "classic_$format")
  extract
  t_enc=$(best "${format}_alone")
  printf '%-8s %10.2f %14.2f %14.2f %10.2f %10.2f\n' "$format" "$t_ours" "$t_classic" "$t_enc" \
    "$(awk -v a="$t_classic" -v b="$t_ours" 'BEGIN { print a / b }')" \
    "$(awk -v a="$t_ours" -v b="$t_enc" 'BEGIN { print a / b }')"
done
