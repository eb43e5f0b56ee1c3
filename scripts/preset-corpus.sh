#!/usr/bin/env bash
# scripts/preset-corpus.sh [FOLDER]: the calibration corpus of the factory
# presets. Installs the Debian packages of real music it cuts from (only
# those missing), cuts one excerpt per track (44.1 kHz, 16-bit stereo WAV,
# the length given by CORPUS_SECONDS, 60 by default) and two espeak-ng
# speech tracks, and lists them in FOLDER/corpus.tsv (file, style, source).
# FOLDER defaults to build/corpus. Existing excerpts are kept.
#
#   scripts/preset-corpus.sh
#   scripts/preset-levels.py --calibrate --music build/corpus/music-*.wav
#   scripts/preset-report.py --music build/corpus/music-*.wav
#
# The tracks the suite's preset test holds out (tests/data/unseen-*.wav) are
# not in this list, so that the test judges the presets on music the
# calibration never heard.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$root/build/corpus}"
seconds="${CORPUS_SECONDS:-60}"
packages=(asc-music hyperrogue-music lincity-ng-data wesnoth-1.16-music ffmpeg espeak-ng)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing the corpus packages: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

wesnoth=/usr/share/games/wesnoth/1.16/data/core/music
asc=/usr/share/games/asc/music
hyper=/usr/share/hyperrogue/music
lincity=/usr/share/games/lincity-ng/music/default
# name, style, start (s), source file
tracks=(
  "orchestral-battle|orchestral|5|$wesnoth/battle-epic.ogg"
  "choral-nunc|choral|20|$wesnoth/nunc_dimittis.ogg"
  "acoustic-minstrels|acoustic|30|$wesnoth/traveling_minstrels.ogg"
  "orchestral-elvish|orchestral|40|$wesnoth/elvish-theme.ogg"
  "rock-machine-wars|rock|60|$asc/machine_wars.mp3"
  "rock-time-to-strike|rock|90|$asc/time_to_strike.mp3"
  "electronic-laboratory|electronic|20|$hyper/hr3-laboratory.ogg"
  "electronic-motion|electronic|10|$hyper/hr3-motion.ogg"
  "pop-lincity|pop|40|$lincity/01 - pronobozo - lincity.ogg"
  "jazz-city-blues|jazz|60|$lincity/02 - Robert van Herk - City Blues.ogg"
  "acoustic-contemplations|acoustic|30|$lincity/03 - Robert van Herk - Architectural Contemplations.ogg"
)

mkdir -p "$folder"
list="$folder/corpus.tsv.new"
printf 'file\tstyle\tsource\n' >"$list"
for row in "${tracks[@]}"; do
  IFS='|' read -r name style start source <<<"$row"
  out="$folder/music-$name.wav"
  if [ ! -s "$out" ]; then
    ffmpeg -v error -nostdin -y -ss "$start" -t "$seconds" -i "$source" -ac 2 -ar 44100 -sample_fmt s16 \
      -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$out.part.wav"
    mv "$out.part.wav" "$out"
  fi
  printf '%s\t%s\t%s\n' "$(basename "$out")" "$style" "$source" >>"$list"
done

# Speech in two voices: a news text read by espeak-ng, 44.1 kHz stereo.
text="Good evening. Here is the news. The city council met today to discuss the new budget for public transport, \
schools and the harbour. After a long debate, the members agreed to extend the night bus service and to repair \
the old bridge before the winter. In sport, the home team won its third match in a row. The weather tonight: \
clear skies in the north, rain moving in from the west by morning, with temperatures between four and nine degrees."
for voice in en-gb en-us+f3; do
  out="$folder/speech-${voice//+/-}.wav"
  if [ ! -s "$out" ]; then
    espeak-ng -v "$voice" -s 165 -w "$out.raw.wav" "$text"
    ffmpeg -v error -nostdin -y -i "$out.raw.wav" -ac 2 -ar 44100 -sample_fmt s16 -map_metadata -1 \
      -fflags +bitexact -flags:a +bitexact "$out.part.wav"
    rm -f "$out.raw.wav"
    mv "$out.part.wav" "$out"
  fi
  printf '%s\tspeech\tespeak-ng %s\n' "$(basename "$out")" "$voice" >>"$list"
done
mv "$list" "$folder/corpus.tsv"
echo "$folder: $(($(wc -l <"$folder/corpus.tsv") - 1)) tracks" >&2
