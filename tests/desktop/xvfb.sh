# start_xvfb FOLDER LOG [SCREEN]: starts Xvfb with one screen of SCREEN (1280x1024x24 unless
# given) on the first free display from :97 up, sending its output to LOG and using FOLDER
# for scratch; exports DISPLAY and leaves the server's pid in xvfb_pid. Returns 1 when no
# display could be had. Sourced by the desktop tests, bench/perf_table.sh and scripts/dev.
start_xvfb() {
    local n i
    for n in $(seq 97 299); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        : >"$1/displayfd"
        # Xvfb writes the display number to the descriptor once it accepts clients; it dies
        # at once when another server took the display meanwhile.
        Xvfb ":$n" -screen 0 "${3:-1280x1024x24}" -nolisten tcp -noreset -displayfd 3 3>"$1/displayfd" >"$2" 2>&1 &
        xvfb_pid=$!
        for ((i = 0; i < 500; i++)); do
            [ -s "$1/displayfd" ] || ! kill -0 "$xvfb_pid" 2>/dev/null && break
            sleep 0.02
        done
        if [ -s "$1/displayfd" ]; then
            export DISPLAY=":$n"
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=''
    done
    return 1
}
