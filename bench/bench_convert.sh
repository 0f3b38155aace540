#!/usr/bin/env bash
# Converting a folder of WAV files to FLAC and to MP3 with plym-cli convert, one file at a time
# (--jobs 1) and one per core (--jobs = cores), next to the codec programs run one after another
# and through xargs -P with as many processes as cores, with the options our encoders use.
# Every command runs once per round, rounds interleaved; the median of the rounds is reported, with
# the ratios: ours on all cores against xargs -P (aim: within 10 %), and our speed-up from --jobs 1
# to all cores (aim on 2 cores: 1.8x or more).
#   bench/bench_convert.sh [--runs N] [--files N] [--seconds S]
# Run after scripts/build.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
files=20
seconds=30
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) echo "usage: bench/bench_convert.sh [--runs N] [--files N] [--seconds S]" >&2; exit 2 ;;
  esac
done
cli="$PWD/build/bin/plym-cli"
cores=$(nproc)
for tool in flac lame sox xargs; do
  command -v "$tool" >/dev/null || { echo "bench_convert: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
[ -x "$cli" ] || { echo "bench_convert: run scripts/build first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
home="$work/home"
"$cli" --home "$home" config set General TempDir "$work/tmp" >/dev/null

# The folder: stereo files of tones and noise, each a little different.
mkdir -p "$work/in"
for i in $(seq "$files"); do
  sox -n -r 44100 -c 2 -b 16 "$work/in/$(printf %02d "$i").wav" synth "$seconds" \
    sine $((110 * i)) pinknoise sine $((330 + 7 * i)) remix 1,2v0.3 2,3v0.3 gain -6 2>/dev/null
done

# The exact equivalents of our encoders' default settings (FLAC level 8, MP3 VBR quality 2 within
# 128..224 kbit/s, no ReplayGain analysis).
flac_opts=(--lax -l 12 -b 1152 -m -r 0,6 -e -A "tukey(5e-1)")
lame_opts=(-V 2 -b 128 -B 224 --noreplaygain)
export work
export flac_opts_s="${flac_opts[*]}"

ours() { rm -rf "$work/out"; "$cli" --home "$home" convert --encoder "$1" --jobs "$2" --overwrite --output "$work/out" "$work/in" >/dev/null; }
flac_seq() { rm -rf "$work/ref" && mkdir -p "$work/ref"; for f in "$work"/in/*.wav; do flac -s -f "${flac_opts[@]}" -o "$work/ref/$(basename "${f%.wav}").flac" "$f"; done; }
flac_par() { rm -rf "$work/ref" && mkdir -p "$work/ref"; ls "$work"/in/*.wav | xargs -P "$cores" -I{} sh -c 'b=$(basename "{}" .wav); flac -s -f --lax -l 12 -b 1152 -m -r 0,6 -e -A "tukey(5e-1)" -o "$work/ref/$b.flac" "{}"'; }
lame_seq() { rm -rf "$work/ref" && mkdir -p "$work/ref"; for f in "$work"/in/*.wav; do lame --silent "${lame_opts[@]}" "$f" "$work/ref/$(basename "${f%.wav}").mp3"; done; }
lame_par() { rm -rf "$work/ref" && mkdir -p "$work/ref"; ls "$work"/in/*.wav | xargs -P "$cores" -I{} sh -c 'b=$(basename "{}" .wav); lame --silent -V 2 -b 128 -B 224 --noreplaygain "{}" "$work/ref/$b.mp3"'; }

time_of() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A t
names=("flac ours --jobs 1" "flac ours --jobs $cores" "flac sequential" "flac xargs -P $cores"
       "mp3 ours --jobs 1" "mp3 ours --jobs $cores" "mp3 sequential" "mp3 xargs -P $cores")
commands=("ours 17 1" "ours 17 $cores" "flac_seq" "flac_par" "ours 0 1" "ours 0 $cores" "lame_seq" "lame_par")
for round in $(seq "$runs"); do
  for i in "${!names[@]}"; do
    # shellcheck disable=SC2086
    t[$i]="${t[$i]:-} $(time_of ${commands[$i]})"
  done
done
echo "Converting $files WAV files of $seconds s on $cores cores (median of $runs runs, seconds):"
for i in "${!names[@]}"; do
  m[$i]=$(echo "${t[$i]}" | median)
  printf "  %-24s %8.2f\n" "${names[$i]}" "${m[$i]}"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "FLAC: ours on all cores / xargs -P: $(ratio "${m[1]}" "${m[3]}")   speed-up --jobs 1 -> $cores: $(ratio "${m[0]}" "${m[1]}")x"
echo "MP3:  ours on all cores / xargs -P: $(ratio "${m[5]}" "${m[7]}")   speed-up --jobs 1 -> $cores: $(ratio "${m[4]}" "${m[5]}")x"
