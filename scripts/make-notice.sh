#!/usr/bin/env bash
# Draws the notice picture shown under the launcher window (bitmap resource 241):
# 592 x 447, 24 bits per pixel, uncompressed BMP as windres embeds it. The window scrolls
# it 100 rows at a time and treats pure white as transparent, so the paper is off-white.
# Deterministic: same tools, same bytes.
# Usage: scripts/make-notice.sh OUT_BMP
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: make-notice.sh OUT_BMP" >&2; exit 2; }
out=$(realpath -m "$1")
# shellcheck source=scripts/picture-fonts.sh
source "$(dirname "$0")/picture-fonts.sh"
require_fonts "$gothic" "$gothic_bold"

paper=#f4f0e6
ink=#2b2620
heading=#6b2a1c
rule=#c9b88f
accent=#8a6a36

# The notices, one entry a line: "#" a section heading, "-" a bullet, "" a small gap.
notices=(
  "# 다운로드 전에 확인해 주세요"
  "- 설치할 드라이브에 게임 클라이언트를 받을 여유 공간이 충분한지 확인해 주세요."
  "- 다운로드 중에는 PC를 끄거나 절전 모드로 전환하지 마세요."
  "- 백신 프로그램이 받은 파일을 검사하는 동안 속도가 느려질 수 있습니다."
  ""
  "# 초고속 다운로드"
  "- 초고속 다운로드는 다운로드 중일 때만 PC 자원을 공유합니다."
  "- 네트워크 상태에 따라 일반 다운로드로 자동 전환될 수 있습니다."
  ""
  "# 이어 받기와 중지"
  "- [중지]를 누르거나 창을 닫으면 다운로드가 멈춥니다."
  "- 다시 시작하면 이미 받은 파일은 이어서 받을 수 있습니다."
  ""
  "# 설치"
  "- 모든 파일을 받으면 [설치 실행] 버튼이 켜집니다."
  "- 설치 프로그램은 관리자 권한으로 실행됩니다."
  ""
  "# 이용 안내"
  "- 이 프로그램은 퀜테라 게임 클라이언트를 내려받는 전용 프로그램입니다."
  "- 받은 파일을 무단으로 복제하거나 배포할 수 없습니다."
  "- 문제가 계속되면 고객센터로 문의해 주세요."
)

draw=""
y=40
for line in "${notices[@]}"; do
  [[ $line != *"'"* ]] || { echo "make-notice: no apostrophes in notices (they quote the draw text)" >&2; exit 1; }
  case "$line" in
    "") y=$((y + 10)) ;;
    "# "*)
      draw+=" fill $accent polygon 22,$((y - 9)) 27,$((y - 4)) 22,$((y + 1)) 17,$((y - 4))"
      draw+=" font '$gothic_bold' font-size 14 fill $heading text 34,$y '${line#\# }'"
      y=$((y + 21)) ;;
    "- "*)
      draw+=" fill $accent circle 38,$((y - 4)) 40,$((y - 4))"
      draw+=" font '$gothic' font-size 12 fill $ink text 48,$y '${line#- }'"
      y=$((y + 19)) ;;
  esac
done
(( y <= 432 )) || { echo "make-notice: the notices do not fit ($y)" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
convert -size 592x447 xc:"$paper" \
  -fill '#e9e2d0' -draw 'rectangle 0,0 591,17' \
  -font "$gothic_bold" -pointsize 11 -fill "$accent" -annotate +14+13 '퀜테라 다운로드 · 설치 주의사항' \
  -stroke "$rule" -strokewidth 1 -draw 'line 0,17 591,17' -stroke none \
  -draw "$draw" \
  -stroke "$rule" -draw 'line 14,436 577,436' -stroke none \
  -fill none -stroke "$rule" -draw 'rectangle 0,0 591,446' \
  -alpha off -type TrueColor -depth 8 -compress none -strip "BMP3:$out"
