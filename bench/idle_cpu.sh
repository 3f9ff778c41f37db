#!/bin/bash
# CPU of the real program at rest and while a file plays, per skin, under Xvfb.
#
# Each skin gets a fresh private APPDATA/HOME/XDG_DATA_HOME with five disabled loopback
# speakers, microphone and monitor set to device names that do not exist and one local file in
# the playlist. The program runs inside its own network namespace (only loopback up) on its own
# Xvfb display. Figures, over SECONDS each:
#   idle     the window at rest, nothing playing;
#   playing  after a click on the play button: the file plays, the spectrum and levels move
#            (the monitor device does not exist, so nothing is heard).
# For each phase: process CPU and GUI-thread CPU in % of one core, then the busiest threads.
# It prints figures only; there is no pass or fail.
#
#   bench/idle_cpu.sh [build dir, default ./build] [seconds, default 30]
#   env: SKINS="classic graphite light", DISPLAY_NUM=92, WARMUP=5, PROGRAM=<binary>,
#        SHOTS=<folder> for a screenshot of each window while it plays
set -u

if [ -z "${VEMRA_IDLE_BENCH_NS:-}" ]; then
    exec unshare -n env VEMRA_IDLE_BENCH_NS=1 bash -c 'ip link set lo up && exec bash "$0" "$@"' \
        "$0" "$@"
fi

build=$(realpath "${1:-build}")
seconds=${2:-30}
skins=${SKINS:-classic graphite light}
display=:${DISPLAY_NUM:-92}
warmup=${WARMUP:-5}
program=${PROGRAM:-$build/app/vemra-ramo}
points=$build/bench/bench_window_points
hz=$(getconf CLK_TCK)

for f in "$program" "$points"; do
    [ -x "$f" ] || { echo "missing $f (build the program and bench_window_points)"; exit 1; }
done

tmp=$(mktemp -d /tmp/vemra_idle_bench.XXXXXX)
xvfb_pid=
prog_pid=
cleanup() {
    [ -n "$prog_pid" ] && kill -9 "$prog_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

unset PULSE_SERVER PULSE_RUNTIME_PATH PIPEWIRE_RUNTIME_DIR JACK_DEFAULT_SERVER
export HOME=$tmp/home APPDATA=$tmp/appdata XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config
mkdir -p "$HOME" "$APPDATA" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
# Only a null PCM: nothing is ever written to a file.
printf 'pcm.vemra_bench_null { type null }\n' > "$HOME/.asoundrc"

music=$tmp/music.mp3
ffmpeg -nostdin -hide_banner -v error -y -f lavfi \
    -i "sine=frequency=330:duration=300,tremolo=f=1.5:d=0.9" -f lavfi \
    -i "sine=frequency=2500:duration=300,tremolo=f=0.7:d=1" \
    -filter_complex amix=inputs=2 -ac 2 -ar 44100 -b:a 128k "$music" || exit 1

write_settings() {
    python3 - "$1" "$music" <<'EOF'
import json, os, sys
skin, music = sys.argv[1], sys.argv[2]
speakers = [{"name": "Колонка %d" % (i + 1), "ip": "127.0.0.%d" % (i + 2), "password": "",
             "enabled": False} for i in range(5)]
s = {"skin": skin, "speakers": speakers, "spk_volume": [1.0] * 5,
     "mic_device": "нет-такого-микрофона", "monitor_device": "нет-такого-выхода",
     "playlist": [music]}
folder = os.path.join(os.environ["APPDATA"], "VemraTesk")
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "settings.json"), "w", encoding="utf-8") as f:
    json.dump(s, f, ensure_ascii=False, indent=1)
EOF
}

click() {  # absolute screen x y, through the XTEST extension
    python3 - "$1" "$2" <<'EOF'
import ctypes, sys, time
x, y = int(sys.argv[1]), int(sys.argv[2])
xlib = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                      ctypes.c_ulong]
d = xlib.XOpenDisplay(None)
if not d:
    sys.exit("no display")
xtst.XTestFakeMotionEvent(d, -1, x, y, 0)
xlib.XFlush(d)
time.sleep(0.2)
xtst.XTestFakeButtonEvent(d, 1, 1, 0)
xlib.XFlush(d)
time.sleep(0.05)
xtst.XTestFakeButtonEvent(d, 1, 0, 0)
xlib.XFlush(d)
time.sleep(0.2)
EOF
}

# utime + stime of a /proc stat file, in clock ticks (the name field may hold spaces).
ticks() { sed 's/.*) //' "$1" 2>/dev/null | awk '{print $12 + $13}'; }

# Samples the process and its threads over $seconds and prints the figures.
measure() {
    local label=$1 pid=$prog_pid
    declare -A before=()
    local t
    for t in /proc/$pid/task/*; do before[${t##*/}]=$(ticks "$t/stat"); done
    local p0 w0 w1 p1
    p0=$(ticks /proc/$pid/stat)
    w0=$(date +%s.%N)
    sleep "$seconds"
    p1=$(ticks /proc/$pid/stat)
    w1=$(date +%s.%N)
    local wall
    wall=$(echo "$w1 - $w0" | bc -l)
    local rows=() tid now name
    for t in /proc/$pid/task/*; do
        tid=${t##*/}
        now=$(ticks "$t/stat")
        [ -z "$now" ] && continue
        name=$(cat "$t/comm" 2>/dev/null)
        rows+=("$((now - ${before[$tid]:-0})) $tid $name")
    done
    local gui=0 row
    for row in "${rows[@]}"; do
        set -- $row
        [ "$2" = "$pid" ] && gui=$1
    done
    printf '  %-8s process %6.2f %%   GUI thread %6.2f %%   (%.1f s)\n' "$label" \
        "$(echo "($p1 - $p0) * 100 / $hz / $wall" | bc -l)" \
        "$(echo "$gui * 100 / $hz / $wall" | bc -l)" "$wall"
    printf '%s\n' "${rows[@]}" | sort -rn | head -6 | while read -r d tid name; do
        [ "$d" -gt 0 ] || continue
        printf '           %-16s %6.2f %%\n' "$name" "$(echo "$d * 100 / $hz / $wall" | bc -l)"
    done
}

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display

echo "program: $program"
echo "seconds per phase: $seconds, warm-up: $warmup s, cores: $(nproc)"
for skin in $skins; do
    write_settings "$skin"
    read -r px py ww wh < <(QT_QPA_PLATFORM=offscreen "$points" 2>/dev/null)
    QT_QPA_PLATFORM=xcb "$program" >"$tmp/out_$skin.txt" 2>"$tmp/err_$skin.txt" &
    prog_pid=$!
    geometry=
    for _ in $(seq 100); do
        geometry=$(xwininfo -root -tree 2>/dev/null | grep '"Vemra Рамо"' |
            grep -o '[0-9]*x[0-9]*+-*[0-9]*+-*[0-9]*  *+-*[0-9]*+-*[0-9]*' | sort -t x -k1 -rn |
            head -1)
        [ -n "$geometry" ] && break
        sleep 0.1
    done
    echo "skin $skin: window ${geometry:-not found}"
    sleep "$warmup"
    measure idle
    if [ -n "$geometry" ] && [ -n "${px:-}" ]; then
        origin=${geometry##* }
        ox=$(echo "$origin" | cut -d+ -f2)
        oy=$(echo "$origin" | cut -d+ -f3)
        click $((ox + px)) $((oy + py))
        sleep 3
        if [ -n "${SHOTS:-}" ]; then
            mkdir -p "$SHOTS"
            ffmpeg -nostdin -hide_banner -v error -y -f x11grab -video_size "${ww}x${wh}" \
                -i "$display+$ox,$oy" -frames:v 1 "$SHOTS/$skin.png"
        fi
        measure playing
    else
        echo "  playing  (not measured: no play button found)"
    fi
    kill -TERM "$prog_pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$prog_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$prog_pid" 2>/dev/null
    wait "$prog_pid" 2>/dev/null
    prog_pid=
    rm -rf "$APPDATA/VemraTesk"
done
