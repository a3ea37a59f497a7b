#!/usr/bin/env bash
# The real viewer on an X server of its own (Xvfb): started without arguments, it must show
# its main window with the menu bar and one picture window inside it, as a screenshot of
# the whole screen shows them; quitting from the File menu must end it without a question.
#
# Usage: screenshot_test.sh PELMORA [SCREENSHOT.png]
# Exit status 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -uo pipefail

pelmora=$1
keep=${2:-}

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*"; [ -s "$work/app.log" ] && sed 's/^/  pelmora: /' "$work/app.log"; exit 1; }

for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/bootstrap installs it)"
done

work=$(mktemp -d)
server=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A screen of 24 bits per pixel with a black root window; Xvfb picks a free display number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -br 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# The user's settings stay out of it; Qt takes the X display at its own scale.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_FONT_DPI WAYLAND_DISPLAY
# A sanitizer build reports the caches of the system's libraries at exit; ours are checked
# by the GUI tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$pelmora" >"$work/app.log" 2>&1 &
app=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Pelmora - PICT1$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window titled \"Pelmora - PICT1\" appeared"
eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT
echo "main window: ${WIDTH}x${HEIGHT} at $X,$Y"
[ "$WIDTH" -ge 400 ] && [ "$HEIGHT" -ge 300 ] && [ $((X + WIDTH)) -le 1024 ] && [ $((Y + HEIGHT)) -le 768 ] ||
  fail "main window of ${WIDTH}x${HEIGHT} at $X,$Y does not sit on the 1024x768 screen at a usable size"

# Fraction (0 to 1) of the pixels of a region of the screenshot that have the given colour.
share_of() {   # colour WxH+X+Y
  convert "$work/shot.png" -crop "$2" +repage -fill black +opaque "$1" -fill white -opaque "$1" \
    -format '%[fx:mean]' info:
}
# Fraction of dark pixels, such as text, in a region.
dark_share() {   # WxH+X+Y
  convert "$work/shot.png" -crop "$1" +repage -colorspace Gray -negate -threshold 50% -format '%[fx:mean]' info:
}

menu_bar="${WIDTH}x18+$X+$Y"
client="${WIDTH}x$((HEIGHT - 30))+$X+$((Y + 30))"
ok=""
for _ in $(seq 40); do
  sleep 0.25
  import -window root "$work/shot.png" 2>/dev/null || continue
  # The client area's own grey shows in its bottom right corner, which a picture window
  # of the default size leaves free.
  background=$(convert "$work/shot.png" -format "%[pixel:p{$((X + WIDTH - 4)),$((Y + HEIGHT - 4))}]" info:)
  text=$(dark_share "$menu_bar")
  free=$(share_of "$background" "$client")
  # Menu titles in the bar; a picture window that covers a good part of the client area
  # without filling it.
  if awk -v t="$text" -v f="$free" 'BEGIN { exit !(t > 0.02 && f > 0.2 && f < 0.8) }'; then
    ok=yes
    break
  fi
done
[ -n "$keep" ] && cp "$work/shot.png" "$keep"
echo "menu bar text: $text of its pixels; client area free: $free (background $background)"
[ -n "$ok" ] || fail "the screenshot does not show a menu bar and one picture window of a usable size"

# File menu, then its Exit item: the program ends without asking anything.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --window "$window" alt+f
sleep 0.5
xdotool key x
status=""
for _ in $(seq 100); do
  if ! kill -0 "$app" 2>/dev/null; then
    wait "$app"
    status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the program did not end after File, Exit"
app=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "passed"
