#!/usr/bin/env bash
# The web page's pictures, cut from shots of the headless game (seed 3 deals a board
# that shows a lift, the outlined waiting block and a merge chain):
#   the "How to play" pictures howto-lift.png, howto-drop.png, howto-merge.png,
#   the app icons icon-192.png, icon-512.png, icon-maskable-512.png, apple-touch-icon.png
#   and favicon.png.
# usage: make-pictures.sh QUARVO WEBART SCRIPT_FOLDER OUT_FOLDER
set -euo pipefail
game=$1 webart=$2 scripts=$3 out=$4
shots="$out/shots"
mkdir -p "$shots"

shoot() {  # SCRIPT SCREEN
  (cd "$shots" && "$game" --headless --seed 3 --screen "$2" --script "$scripts/$1" >/dev/null)
}
shoot lift.txt 1280x2272
shoot drop.txt 1280x2272
shoot merge.txt 1280x2272
shoot icon.txt 2560x4544

# The three lanes with their headers, at twice the design size (pixels top-left).
for picture in lift drop merge; do
  "$webart" "$shots/$picture.png" "$out/howto-$picture.png" 200 640 880 990 264 297
done
# Lane 2's two bottom blocks on the board's grey, four times the design size; the
# maskable icon leaves room around them for a round mask.
"$webart" "$shots/board.png" "$out/icon-512.png" 980 2680 600 600 512 512
"$webart" "$shots/board.png" "$out/icon-192.png" 980 2680 600 600 192 192
"$webart" "$shots/board.png" "$out/apple-touch-icon.png" 980 2680 600 600 180 180
"$webart" "$shots/board.png" "$out/favicon.png" 980 2680 600 600 48 48
"$webart" "$shots/board.png" "$out/icon-maskable-512.png" 800 2500 960 960 512 512
rm -r "$shots"
