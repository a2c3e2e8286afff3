#!/usr/bin/env bash
# Draws the launcher's skin package with ImageMagick: a zip of the 22 JPEG pictures the
# main window loads (background, five buttons in four states, progress bar tile).
# Deterministic: the same tools give the same bytes on every run (seeded noise, no
# metadata, fixed file times and order in the zip).
# Usage: scripts/make-skin.sh OUT_ZIP
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: make-skin.sh OUT_ZIP" >&2; exit 2; }
out=$(realpath -m "$1")
# shellcheck source=scripts/picture-fonts.sh
source "$(dirname "$0")/picture-fonts.sh"
require_fonts "$gothic" "$gothic_bold" "$myeongjo_bold" "$serif_bold"

work=$(mktemp -d /tmp/qzt-skin.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Palette: night sky and stone, with old gold for trims and text.
gold=#c9a45c
gold_dim=#8a6a36
gold_bright=#f3d488
caption=#cdb27a

jpeg=(-strip -sampling-factor 1x1 -quality 93)

# Small deterministic generator for star fields and ridge lines.
seed=20261212
rnd() {  # rnd N: sets r to a number in [0, N) (no subshell, so the seed advances)
  seed=$(( (seed * 1103515245 + 12345) % 2147483648 ))
  r=$(( (seed / 65536) % $1 ))
}

# ridge Y0 AMPLITUDE STEP: a polygon from the left edge to the right edge along a
# jagged line around Y0, closed along the bottom of the picture.
ridge() {  # sets pts
  local y0=$1 amp=$2 step=$3 x=0
  pts="0,380"
  while [ $x -le 640 ]; do
    rnd "$amp"; pts+=" $x,$(( y0 - r ))"
    rnd "$step"; x=$(( x + step / 2 + r ))
  done
  rnd "$amp"; pts+=" 640,$(( y0 - r )) 640,380"
}

# --- background, 640 x 380 ---------------------------------------------------------
# Sky: deep violet at the top warming towards the horizon.
convert -size 640x230 gradient:'#050410-#3c1a3e' \
  -size 640x150 gradient:'#3c1a3e-#120a14' -append sky.png

stars=""
for _ in $(seq 90); do
  rnd 640; x=$r; rnd 170; y=$r; rnd 135; b=$(( 120 + r ))
  (( x < 300 && y > 78 && y < 114 )) && continue  # keep the subtitle clean
  stars+=" fill rgb($b,$b,$(( b < 235 ? b + 20 : 255 ))) point $x,$y"
done
# A few brighter stars with a small cross.
for _ in $(seq 8); do
  rnd 640; x=$r; rnd 150; y=$r
  (( x < 420 && y > 24 && y < 114 )) && continue  # not among the title's letters
  stars+=" fill #fff6e0 point $x,$y point $((x-1)),$y point $((x+1)),$y point $x,$((y-1)) point $x,$((y+1))"
done
convert sky.png -draw "$stars" sky.png

# Moon with a soft halo, upper right.
convert -size 640x380 xc:none -fill '#f6e7c4' -draw 'circle 522,72 522,42' moon.png
convert moon.png \( +clone -blur 0x18 -channel A -evaluate multiply 0.9 +channel \) \
  -compose screen -composite \( moon.png -blur 0x50 \) -compose screen -composite halo.png
convert sky.png halo.png -compose screen -composite sky.png
# Faint maria on its face.
convert sky.png \( -size 640x380 xc:none -fill 'rgba(150,125,105,0.25)' \
    -draw 'circle 512,62 512,52 circle 532,82 532,76 circle 528,58 528,54 circle 510,86 510,82' \
    -blur 0x4 \) -composite sky.png

# Drifting mist: seeded plasma, kept to a band above the ridges.
convert -seed 41 -size 640x380 plasma:'#000000-#7a5a8a' -colorspace gray -blur 0x6 \
  \( -size 640x380 gradient:black-black \
     -fill white -draw 'rectangle 0,120 640,230' -blur 0x35 \) \
  -compose multiply -composite mist.png
convert sky.png mist.png -compose screen -define compose:args=35 -composite sky.png

# Three ridges, far to near, and a keep with spires on the middle ridge.
ridge 150 30 46; far=$pts
ridge 182 34 38; mid=$pts
ridge 214 26 30; near=$pts
keep="rectangle 424,128 436,200 rectangle 440,106 456,200 rectangle 460,134 472,200
      rectangle 420,156 478,200 polygon 422,128 430,110 438,128
      polygon 438,106 448,78 458,106 polygon 458,134 466,118 474,134"
convert sky.png \
  -fill '#2b1a38' -draw "polygon $far" \
  -fill '#170f20' -draw "polygon $mid" -draw "$keep" \
  -fill '#0b0810' -draw "polygon $near" ground.png
# Lit windows of the keep.
convert ground.png -fill '#f0b35a' \
  -draw 'rectangle 446,118 449,122 rectangle 429,140 431,144 rectangle 464,146 466,150 rectangle 450,148 452,152' \
  ground.png

# Title: the game's name in carved gold, its Korean name and the purpose under it.
convert -size 640x380 xc:none -font "$serif_bold" -pointsize 40 -kerning 6 \
  -fill black -annotate +34+74 'QUENTHERA' -blur 0x4 title_shadow.png
convert -size 640x380 xc:none -font "$serif_bold" -pointsize 40 -kerning 6 \
  -fill white -annotate +32+70 'QUENTHERA' title_mask.png
convert -size 640x380 gradient:"$gold_bright-#7d5520" title_mask.png \
  -compose copy-opacity -composite title_gold.png
convert ground.png title_shadow.png -compose over -composite \
  title_gold.png -compose over -composite \
  -font "$myeongjo_bold" -pointsize 17 -fill '#e9d6aa' -annotate +36+98 '퀜테라' \
  -font "$gothic" -pointsize 12 -fill '#b9a6c8' -annotate +98+97 '게임 클라이언트 다운로드' \
  -stroke "$gold_dim" -strokewidth 1 -draw 'line 34,108 250,108' -stroke none \
  titled.png

# Control panel: a dark plate with a double gold trim.
convert -size 640x380 xc:none -fill 'rgba(9,7,13,0.90)' \
  -draw 'roundrectangle 26,182 614,374 6,6' panel.png
convert titled.png panel.png -compose over -composite \
  -fill none -stroke "$gold_dim" -strokewidth 1 -draw 'roundrectangle 26,182 614,374 6,6' \
  -stroke '#3a2c18' -draw 'roundrectangle 30,186 610,370 4,4' \
  -stroke "$gold" -draw 'line 40,182 200,182' -draw 'line 440,182 600,182' \
  -stroke none -fill "$gold" \
  -draw 'polygon 320,176 328,182 320,188 312,182' \
  -draw 'polygon 26,278 30,274 34,278 30,282' -draw 'polygon 606,278 610,274 614,278 610,282' \
  plate.png

# Captions beside the value labels (the labels draw light text at x 112 and 276).
caption() {  # caption X_RIGHT Y TEXT: right-aligned at X_RIGHT, top at Y
  local w
  w=$(convert -font "$gothic" -pointsize 11 label:"$3" -format %w info:)
  printf ' text %d,%d "%s"' $(( $1 - w )) $(( $2 + 11 )) "$3"
}
caps="$(caption 104 195 '파일')$(caption 104 213 '경과 시간')$(caption 104 231 '남은 시간')"
caps+="$(caption 268 195 '전체 크기')$(caption 268 213 '받은 크기')$(caption 268 231 '다운 속도')"
caps+="$(caption 104 248 '진행률')"

convert plate.png -font "$gothic" -pointsize 11 -fill "$caption" -draw "$caps" \
  -strokewidth 1 -fill '#050407' -stroke '#5d4828' -draw 'rectangle 110,247 396,261' \
  -stroke none -fill "$caption" -annotate +52+290 '설치 폴더' \
  -fill '#060509' -stroke '#5d4828' -draw 'rectangle 50,296 335,319' \
  -stroke '#1c1610' -draw 'line 51,297 334,297' -stroke none \
  -stroke "$gold_dim" -draw 'line 40,326 430,326' -stroke none \
  panel_text.png

# A crest on the right of the panel: ringed circle, a diamond and the initial.
convert panel_text.png -fill none -stroke "$gold_dim" -strokewidth 2 -draw 'circle 540,280 540,222' \
  -strokewidth 1 -stroke "$gold" -draw 'circle 540,280 540,230' \
  -stroke '#5d4828' -draw 'polygon 540,238 582,280 540,322 498,280' \
  -stroke none -font "$serif_bold" -pointsize 46 -fill '#000000' -gravity northwest \
  -annotate +524+250 'Q' -fill "$gold" -annotate +522+247 'Q' \
  -font "$gothic" -pointsize 10 -fill '#8c7a9c' -annotate +488+350 'QUENTHERA ONLINE' \
  crest.png

# Frame of the borderless window.
convert crest.png -fill none -stroke '#000000' -draw 'rectangle 0,0 639,379' \
  -stroke "$gold_dim" -draw 'rectangle 1,1 638,378' \
  -alpha off "${jpeg[@]}" bk_main.jpg

# --- buttons -------------------------------------------------------------------------
# Each picture is drawn over the part of the background it covers, so that its rounded
# corners blend with the panel. States: normal, mouse over (_mo), pressed (_se) with the
# caption one pixel lower, disabled (_di) in grey.

# face OUT W H TEXT TOP BOTTOM BORDER TEXT_COLOUR TEXT_DY: one state over base.png.
face() {
  local out=$1 w=$2 h=$3 text=$4 top=$5 bottom=$6 border=$7 fg=$8 dy=$9
  local r=$((w - 1)) b=$((h - 1))
  convert -size "${w}x$((h - 4))" gradient:"$top-$bottom" \
    -background "$bottom" -gravity center -extent "${w}x${h}" \
    \( -size "${w}x${h}" xc:none -fill white -draw "roundrectangle 0,0 $r,$b 5,5" \) \
    -compose copy-opacity -composite face.png
  convert base.png face.png -compose over -composite \
    -fill none -stroke "$border" -strokewidth 1 -draw "roundrectangle 0,0 $r,$b 5,5" \
    -stroke 'rgba(255,240,200,0.18)' -draw "line 4,1 $((r - 4)),1" -stroke none \
    -gravity center -font "$gothic_bold" -pointsize 13 \
    -fill 'rgba(0,0,0,0.8)' -annotate "+1+$((dy + 1))" "$text" \
    -fill "$fg" -annotate "+0+$dy" "$text" \
    -alpha off "${jpeg[@]}" "$out"
}

button() {  # button NAME X Y W H TEXT
  local name=$1 x=$2 y=$3 w=$4 h=$5 text=$6
  convert bk_main.jpg -crop "${w}x${h}+$x+$y" +repage base.png
  face "$name.jpg"      "$w" "$h" "$text" '#4a3420' '#1f150c' "$gold"        '#ecdcb2' 0
  face "${name}_mo.jpg" "$w" "$h" "$text" '#7a5630' '#2f1f10' "$gold_bright" '#fff6dc' 0
  face "${name}_se.jpg" "$w" "$h" "$text" '#140e08' '#3a2816' "$gold_dim"    '#d9c08a' 1
  face "${name}_di.jpg" "$w" "$h" "$text" '#2c2b2f' '#1a191c' '#4c4a50'      '#747279' 0
}
# Places and sizes: the window puts the buttons at these points and sizes each to its
# picture; the folder button sits right of the folder box.
button btn_run    100 332 80 30 '설치 실행'
button btn_start  184 332 80 30 '다운로드'
button btn_stop   268 332 80 30 '중지'
button btn_close  352 332 80 30 '닫기'
button btn_folder 340 295 66 25 '찾아보기'

# --- progress bar tile: embers, bright on top, tiled across the bar -----------------
convert -size 16x8 gradient:'#ffe09a-#b8561a' \
  -fill 'rgba(255,255,255,0.18)' -draw 'polygon 0,0 6,0 2,8 -4,8' -draw 'polygon 16,0 22,0 18,8 12,8' \
  -alpha off "${jpeg[@]}" progressbar.jpg

names=(bk_main.jpg progressbar.jpg)
for b in start stop run close folder; do
  for s in "" _mo _se _di; do names+=("btn_$b$s.jpg"); done
done
chmod 644 "${names[@]}"
TZ=UTC touch -d '2026-01-01 00:00:00' "${names[@]}"
rm -f "$out"
mkdir -p "$(dirname "$out")"
TZ=UTC zip -q -X -D -9 "$out" "${names[@]}"
