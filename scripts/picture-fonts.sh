#!/usr/bin/env bash
# Font files of the generated pictures (fonts-nanum and fonts-dejavu-core, installed by
# setup.sh). Source it; require_fonts FILE... stops the calling script when one is missing.
# shellcheck disable=SC2034  # the paths are for the scripts that source this one
nanum=/usr/share/fonts/truetype/nanum
gothic=$nanum/NanumGothic.ttf
gothic_bold=$nanum/NanumGothicBold.ttf
myeongjo_bold=$nanum/NanumMyeongjoBold.ttf
serif_bold=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf

require_fonts() {
  local f
  for f in "$@"; do
    [ -f "$f" ] || { echo "$(basename "$0"): font $f missing (run scripts/setup.sh)" >&2; exit 1; }
  done
}
