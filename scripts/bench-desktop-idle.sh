#!/usr/bin/env bash
# The desktop window's idle figures: the game in its window on a virtual X display (Xvfb),
# driven with xdotool, and the CPU time of its process (from /proc/PID/stat) over a window
# of QUARVO_BENCH_IDLE_SECONDS (default 20) as a share of one core: the title at rest, a
# game board at rest, a game in play (a fall every 0.4 s) and the window hidden in the
# middle of a turn. Sound goes to SDL's dummy driver (the music is still decoded).
#   scripts/bench-desktop-idle.sh [GAME_BINARY]   (default: build/quarvo, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=(); [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi
game=${1:-}
if [ -z "$game" ]; then
  QUARVO_TARGETS=quarvo scripts/build.sh build >/dev/null
  game=build/quarvo
fi
seconds=${QUARVO_BENCH_IDLE_SECONDS:-20}
ticks_per_second=$(getconf CLK_TCK)

display=""
for n in $(seq 90 190); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "bench-desktop-idle: no free X display number" >&2; exit 1; }
scratch=$(mktemp -d)
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

SDL_AUDIODRIVER=dummy "$game" --prefs "$scratch/prefs.json" --seed 7 \
  --ranking-url http://127.0.0.1:9 >"$scratch/game.log" 2>&1 &
game_pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "My Game" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "bench-desktop-idle: the game's window did not open" >&2; cat "$scratch/game.log" >&2; exit 1; }
# Keys go to the window under the pointer (no window manager on the display).
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 2

ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
# measure NAME NOTE [COMMAND...]: the share of one core while COMMAND runs, or a rest.
measure() {
  local name=$1 note=$2; shift 2
  local start end t0 t1
  start=$(ticks); t0=$(date +%s.%N)
  if [ $# -gt 0 ]; then "$@"; else sleep "$seconds"; fi
  end=$(ticks); t1=$(date +%s.%N)
  awk -v n="$name" -v note="$note" -v d=$((end - start)) -v hz="$ticks_per_second" -v a="$t0" -v b="$t1" \
    'BEGIN { printf "%-28s %6.1f %%  %s\n", n, 100 * d / hz / (b - a), note }'
}
play() {
  local end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do xdotool key space; sleep 0.4; done
}

echo "CPU of the game's process in its window under Xvfb, share of one core over ${seconds} s ($game):"
measure "title at rest" "nothing moves on the title"
xdotool key Return
sleep 2
measure "game board at rest" "a game waiting for the player's move"
measure "game in play" "a fall every 0.4 s (key Space)" play
xdotool key space
# No window manager to minimise it: taken off the screen, as a minimised window is.
xdotool windowunmap "$window"
sleep 0.5
measure "hidden mid-turn" "window unmapped: clock, sound and loop stopped"
