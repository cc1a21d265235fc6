# start_xvfb FOLDER LOG [SCREEN]: starts Xvfb with one screen of SCREEN (1280x1024x24 unless
# given) on a display that the server picks itself, as tests/support/PrivateXServer.h does,
# sending its output to LOG and using FOLDER for scratch; exports DISPLAY and leaves the
# server's pid in xvfb_pid. Returns 1 when the server did not come up within 20 s. Sourced
# by the desktop tests, bench/perf_table.sh and scripts/dev.
start_xvfb() {
    local i number
    : >"$1/displayfd"
    # Xvfb writes the number of the display it took, and a newline, to descriptor 3 once it
    # accepts clients.
    Xvfb -displayfd 3 -screen 0 "${3:-1280x1024x24}" -nolisten tcp -noreset 3>"$1/displayfd" >"$2" 2>&1 &
    xvfb_pid=$!
    for ((i = 0; i < 1000; i++)); do
        # read fails until the whole line is there.
        if read -r number <"$1/displayfd" && [ -n "$number" ]; then
            export DISPLAY=":$number"
            return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.02
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=''
    return 1
}
