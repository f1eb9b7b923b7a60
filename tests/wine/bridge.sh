# The Windows bridge's cases, sourced by run.sh (which provides SRC, BUILD,
# RUN, WINEPREFIX, wine_ja and report) after the plug-in's cases:
# gridwren-bridge.exe under Wine against the local stand-in for the
# operator, in a console and as the service GridwrenBridge.
#   bridge_cases    runs them all (needs python3, curl and ImageMagick)

# The operator's file: its figures put the early hours in different usage
# bands (hours 0 to 5 green, hour 6 yellow, from hour 7 red), so that the
# graphs' colours are checked whatever the hour in Japan, and no hour above
# the 120 % of its supply that the reader takes.
BRIDGE_FORECAST_PEAK=6510
BRIDGE_PEAK_SUPPLY=5100
BRIDGE_PIDS=()
# A folder name that neither the Japanese ANSI code page (932) nor the
# Western one (1252) holds whole.
BRIDGE_FOLDER="Jörg 電力"

bridge_win_path() { echo "Z:${1//\//\\}"; }

bridge_wait_file() {
  local i
  for i in $(seq "${2:-100}"); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}

# The stand-in for the operator: one file, at every path.
bridge_start_source() {
  local dir=$RUN/bridge
  mkdir -p "$dir"
  python3 "$SRC/tools/operator_csv.py" --output "$dir/juyo-d1-j.csv" --forecast-peak "$BRIDGE_FORECAST_PEAK" \
    --peak-supply "$BRIDGE_PEAK_SUPPLY" --forecast-json "$dir/forecast.json" >"$dir/expected.json" || return 1
  python3 "$SRC/tools/source_server.py" --file "$dir/juyo-d1-j.csv" --port-file "$dir/source.port" \
    --log "$RUN/logs/bridge-source.log" </dev/null >"$RUN/logs/bridge-source.out" 2>&1 &
  FEED_PIDS+=($!)
  bridge_wait_file "$dir/source.port" || return 1
  BRIDGE_SOURCE="http://127.0.0.1:$(cat "$dir/source.port")/forecast/html/images/juyo-d1-j.csv"
}

bridge_healthy() {  # bridge_healthy PORT: waits up to 10 s for /healthz
  local i
  for i in $(seq 100); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$1/healthz")" = 200 ] && return 0
    sleep 0.1
  done
  return 1
}

# bridge_start NAME [OPTIONS...]: the exe in the background, its output in
# logs/bridge-NAME.log; sets BRIDGE_PID and BRIDGE_PORT once it serves.
bridge_start() {
  local name=$1 port_file=$RUN/bridge/$1.port
  shift
  rm -f "$port_file"
  # Not through wine_ja, a function: $! must be Wine's own process, which
  # turns SIGINT into the console's Ctrl-C.
  LOCPATH=$LOCALES LC_ALL=ja_JP.UTF-8 LANGUAGE= wine "$RUN/bin/gridwren-bridge.exe" --listen 127.0.0.1:0 \
    --port-file "$(bridge_win_path "$port_file")" --source "$BRIDGE_SOURCE" "$@" \
    </dev/null >"$RUN/logs/bridge-$name.log" 2>&1 &
  BRIDGE_PID=$!
  BRIDGE_PIDS+=("$BRIDGE_PID")
  bridge_wait_file "$port_file" 300 || return 1
  BRIDGE_PORT=$(cat "$port_file")
  bridge_healthy "$BRIDGE_PORT"
}

# bridge_ends PID SIGNAL: sends it and waits up to 10 s for the exit status.
bridge_ends() {
  local pid=$1 i
  kill "-$2" "$pid" 2>/dev/null
  for i in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"
}

bridge_check() {  # bridge_check NAME COMMAND...: one PASS or FAIL line
  local name=$1
  shift
  if "$@" >>"$RUN/logs/bridge-checks.log" 2>&1; then report "PASS bridge_$name"; else report "FAIL bridge_$name"; fi
}

# Only DLLs that come with Windows: the C++ runtime and winpthread inside.
bridge_imports_ok() {
  local dump dll
  dump=$(i686-w64-mingw32-objdump -p "$RUN/bin/gridwren-bridge.exe") || return 1
  for dll in $(awk '/DLL Name:/ {print tolower($3)}' <<<"$dump"); do
    case $dll in
      kernel32.dll | advapi32.dll | msvcrt.dll | ws2_32.dll | mswsock.dll | winhttp.dll | gdiplus.dll | ole32.dll | \
        oleaut32.dll | shell32.dll | gdi32.dll | user32.dll | windowscodecs.dll) ;;
      *) echo "imports $dll"; return 1 ;;
    esac
  done
}

bridge_get() {  # bridge_get URL OUT [CURL OPTIONS...]: prints the status
  local url=$1 out=$2
  shift 2
  curl -s -o "$out" -w '%{http_code}' -x "127.0.0.1:$BRIDGE_PORT" "$@" "$url"
}

bridge_expected() {  # bridge_expected FIELD: the operator file's reading
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$RUN/bridge/expected.json" "$1"
}

bridge_json_matches() {
  python3 - "$1" "$RUN/bridge/expected.json" <<'PY'
import json, sys
got, want = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
bad = {k: (got.get(k), v) for k, v in want.items() if got.get(k) != v}
print(bad or "ok")
sys.exit(1 if bad else 0)
PY
}

bridge_serves_reading() {  # bridge_serves_reading OUT: /latest.json has the file's figures
  test "$(bridge_get http://tepco-usage-api.appspot.com/latest.json "$1")" = 200 && bridge_json_matches "$1"
}

bridge_documents() {
  local dir=$RUN/bridge hours
  bridge_check console_starts bridge_start console || return
  bridge_check latest_json test "$(bridge_get http://tepco-usage-api.appspot.com/latest.json "$dir/latest.json")" = 200
  bridge_check latest_json_numbers bridge_json_matches "$dir/latest.json"
  bridge_get http://setsuden.yahoo.co.jp/images/meter/meter_setsuden.gif "$dir/meter.gif" >/dev/null
  bridge_get http://www.tepco.co.jp/forecast/html/images/juyo-j.gif "$dir/juyo.gif" >/dev/null
  hours=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["hour"] + 1)' "$dir/expected.json")
  bridge_check gifs_sizes_and_bands python3 "$SRC/tests/wine/bridge_gifs.py" "$dir/meter.gif" "$dir/juyo.gif" \
    "$hours" "$BRIDGE_FORECAST_PEAK" "$BRIDGE_PEAK_SUPPLY"
  bridge_check other_target_403 test "$(bridge_get http://example.invalid/other "$dir/other")" = 403
  bridge_check connect_refused test "$(curl -s -o /dev/null -w '%{http_connect}' -p -x "127.0.0.1:$BRIDGE_PORT" \
    https://example.invalid/latest.json)" = 403
  bridge_check healthz_and_metrics bash -c "curl -sf http://127.0.0.1:$BRIDGE_PORT/metrics | grep -q '^gridwren'"
  bridge_check port_in_use_exit_1 bridge_exits_with 1 --listen "127.0.0.1:$BRIDGE_PORT" --source "$BRIDGE_SOURCE"
  bridge_check ctrl_c_ends_it bridge_ends "$BRIDGE_PID" INT
  bridge_check ctrl_c_logged grep -q "stopping on Ctrl-C" "$RUN/logs/bridge-console.log"
  bridge_check ctrl_c_ends_a_hung_fetch bridge_hung_operator
}

# An operator that accepts and never answers: Ctrl-C must still end the
# bridge, its fetch abandoned, well within the fetch's 60 s time-out.
bridge_hung_operator() {
  local dir=$RUN/bridge saved=$BRIDGE_SOURCE
  python3 -c '
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
while True:
    held.append(s.accept()[0])
    open(sys.argv[2], "w").write("accepted")
' "$dir/hung.port" "$dir/hung.accepted" </dev/null >/dev/null 2>&1 &
  FEED_PIDS+=($!)
  bridge_wait_file "$dir/hung.port" || return 1
  BRIDGE_SOURCE="http://127.0.0.1:$(cat "$dir/hung.port")/juyo-d1-j.csv"
  bridge_start hung
  BRIDGE_SOURCE=$saved
  bridge_wait_file "$dir/hung.accepted" || return 1  # the first fetch waits on the operator
  bridge_ends "$BRIDGE_PID" INT && grep -q "abandoned: the bridge is stopping" "$RUN/logs/bridge-hung.log"
}

# bridge_log_shows NAME TEXT: waits up to 10 s for the bridge's log to say it.
bridge_log_shows() {
  local i
  for i in $(seq 100); do grep -q -- "$2" "$RUN/logs/bridge-$1.log" && return 0; sleep 0.1; done
  return 1
}

# The fetch's contract through WinHTTP: conditional requests once a file is
# taken, one request per refresh, no redirect followed, the 2 MiB cap, and a
# gzip-encoded file decoded as libcurl decodes it on Linux, and a 304 to a
# request without validators a failure.
bridge_upstream() {
  local dir=$RUN/bridge saved=$BRIDGE_SOURCE fault
  bridge_check conditional_starts bridge_start conditional --refresh 1 || return
  bridge_check conditional_304 bridge_log_shows conditional "304 0 B .*: not modified"
  bridge_ends "$BRIDGE_PID" INT || true
  bridge_check conditional_validators python3 - "$RUN/logs/bridge-source.log" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
later = [l for l in lines[1:] if l["if_none_match"] and l["if_modified_since"]]
agents = {l["user_agent"] for l in lines}
print(len(lines), len(later), agents)
sys.exit(0 if later and all(a.startswith("gridwren-bridge/") for a in agents) else 1)
PY
  for fault in redirect large gzip unasked304; do
    python3 "$SRC/tests/wine/bridge_upstream_server.py" "$dir/$fault.port" "$dir/$fault.requests" "$fault" \
      $([ "$fault" = gzip ] && echo "$dir/juyo-d1-j.csv") </dev/null >/dev/null 2>&1 &
    FEED_PIDS+=($!)
    bridge_wait_file "$dir/$fault.port" || { report "FAIL bridge_upstream_$fault: its server did not start"; continue; }
    BRIDGE_SOURCE="http://127.0.0.1:$(cat "$dir/$fault.port")/juyo-d1-j.csv"
    bridge_start "$fault" || true  # no reading: /healthz says so
    BRIDGE_SOURCE=$saved
    case $fault in
      redirect) bridge_check redirect_not_followed bridge_log_shows redirect "302 0 B .*the source answered HTTP 302" ;;
      large) bridge_check cap_2_mib bridge_log_shows large "larger than 2 MiB" ;;
      gzip) bridge_check gzip_decoded bridge_serves_reading "$dir/gzip.json" ;;
      unasked304) bridge_check unasked_304_fails bridge_log_shows unasked304 "304 0 B .*failed: .*without validators" ;;
    esac
    bridge_check "${fault}_one_request" test "$(wc -l <"$dir/$fault.requests")" = 1
    bridge_ends "$BRIDGE_PID" INT || true
  done
}

# A source whose file the bridge refuses, then a sound one, with a login
# and a query in its address: the true reason in /latest.json, the alarm and
# its end once each in the log, and as the Event Log's warning (event 2) and
# information (event 3). Wine keeps no Event Log: its ReportEventW only
# traces the event's type, ID and text, and that trace is what is checked.
bridge_alarm() {
  local dir=$RUN/bridge/alarm saved=$BRIDGE_SOURCE log=$RUN/logs/bridge-alarm.log
  mkdir -p "$dir"
  printf '<html><body>moved</body></html>\r\n' >"$dir/juyo-d1-j.csv"
  python3 "$SRC/tools/source_server.py" --file "$dir/juyo-d1-j.csv" --port-file "$dir/source.port" \
    </dev/null >/dev/null 2>&1 &
  FEED_PIDS+=($!)
  bridge_wait_file "$dir/source.port" || { report "FAIL bridge_alarm: its source did not start"; return; }
  BRIDGE_SOURCE="http://op:S3cretTok@127.0.0.1:$(cat "$dir/source.port")/juyo-d1-j.csv?token=abc123"
  WINEDEBUG=-all,warn+eventlog,trace+eventlog,fixme+advapi bridge_start alarm --refresh 1 --alarm-after 2 ||
    true  # no reading: /healthz says so
  BRIDGE_SOURCE=$saved
  bridge_check alarm_raised bridge_log_shows alarm "tokyo: alarm: no fresh reading for .*; last: refused the file: "
  bridge_check alarm_warning_event bridge_log_shows alarm "ReportEventW (.*,0x0002,0x0000,0x00000002,"
  bridge_check alarm_true_reason_503 bash -c "test \"\$(curl -s -o '$dir/latest.json' -w '%{http_code}' \
    http://127.0.0.1:$BRIDGE_PORT/latest.json)\" = 503 && grep -q '\"state\": \"file_refused\".*refused the file: ' \
    '$dir/latest.json'"
  cp "$RUN/bridge/juyo-d1-j.csv" "$dir/juyo-d1-j.csv"
  bridge_check alarm_over bridge_log_shows alarm "tokyo: alarm over: a fresh reading again after "
  bridge_check alarm_over_information_event bridge_log_shows alarm "ReportEventW (.*,0x0004,0x0000,0x00000003,"
  sleep 3  # three more refreshes: nothing is said again
  bridge_check alarm_said_once test "$(grep -Ec '^[0-9T:.+-]+ tokyo: alarm' "$log")" = 2
  curl -s "http://127.0.0.1:$BRIDGE_PORT/areas.json" >"$dir/areas.json"
  bridge_check source_secrets_kept bash -c "grep -q '127.0.0.1:[0-9]*/juyo-d1-j.csv\"' '$dir/areas.json' &&
    ! grep -Eq 'S3cretTok|abc123' '$dir/areas.json' '$log'"
  bridge_ends "$BRIDGE_PID" INT || true
}

bridge_exits_with() {  # bridge_exits_with STATUS ARGS...
  local want=$1 rc=0
  shift
  wine_ja timeout 60 wine "$RUN/bin/gridwren-bridge.exe" "$@" </dev/null >>"$RUN/logs/bridge-exits.log" 2>&1 || rc=$?
  [ "$rc" = "$want" ] || { echo "exit $rc, not $want: $*"; return 1; }
}

# The password file sits in a folder whose name the Japanese ANSI code page
# cannot hold ("ö"): the bridge reads its command line as UTF-16.
bridge_login() {
  local dir=$RUN/bridge
  mkdir -p "$dir/$BRIDGE_FOLDER"
  printf 'pa:ss 電力\n' >"$dir/$BRIDGE_FOLDER/password"
  bridge_check login_starts bridge_start login --user office \
    --password-file "$(bridge_win_path "$dir/$BRIDGE_FOLDER/password")" || return
  bridge_check login_407_without test "$(bridge_get http://tepco-usage-api.appspot.com/latest.json "$dir/l1")" = 407
  bridge_check login_200_with test "$(bridge_get http://tepco-usage-api.appspot.com/latest.json "$dir/l2" \
    --proxy-user 'office:pa:ss 電力')" = 200
  # The status page of the Windows build, in headless Chromium, with the
  # browser's own login, today's and tomorrow's outlook as the file states
  # them; GWT_STATUS_SCREENSHOT=FILE.png keeps a picture.
  bridge_check status_page_in_chromium python3 "$SRC/tests/e2e/status_page_browser.py" \
    "http://127.0.0.1:$BRIDGE_PORT/" --user office --password 'pa:ss 電力' --area "tokyo=$dir/expected.json" \
    --forecast "tokyo=$dir/forecast.json" \
    ${GWT_STATUS_SCREENSHOT:+--screenshot "$GWT_STATUS_SCREENSHOT"}
  bridge_check login_stops bridge_ends "$BRIDGE_PID" INT
}

# The real plug-in's check through the bridge, with the proxy login the
# harness's settings carry (online_check.cpp, as for the feed servers).
bridge_chain() {
  local dir=$RUN/bridge
  printf '秘密pass\n' >"$dir/proxy-password"
  bridge_check chain_bridge_starts bridge_start chain --user gw-proxy \
    --password-file "$(bridge_win_path "$dir/proxy-password")" || return
  bridge_get http://setsuden.yahoo.co.jp/images/meter/meter_setsuden.gif "$dir/chain-meter.gif" \
    --proxy-user 'gw-proxy:秘密pass' >/dev/null
  bridge_get http://www.tepco.co.jp/forecast/html/images/juyo-j.gif "$dir/chain-day.gif" \
    --proxy-user 'gw-proxy:秘密pass' >/dev/null
  GWT_BRIDGE_PORT=$BRIDGE_PORT GWT_BRIDGE_METER=$(bridge_win_path "$dir/chain-meter.gif") \
    GWT_BRIDGE_DAY=$(bridge_win_path "$dir/chain-day.gif") GWT_BRIDGE_USAGE=$(bridge_expected usage) \
    GWT_BRIDGE_CAPACITY=$(bridge_expected capacity) GWT_BRIDGE_PERCENT=$(bridge_expected usage_percent) \
    run_case gwtesthost bridge_chain
  bridge_check chain_bridge_stops bridge_ends "$BRIDGE_PID" INT
}

bridge_command_line() {
  bridge_check help_exit_0 bridge_exits_with 0 --help
  bridge_check help_names_service grep -q -- --install-service "$RUN/logs/bridge-exits.log"
  bridge_check bad_option_exit_2 bridge_exits_with 2 --bogus
  bridge_check missing_password_exit_1 bridge_exits_with 1 --user u --password-file 'Z:\nonexistent\pw'
  bridge_check service_flag_in_console_exit_2 bridge_exits_with 2 --service --source "$BRIDGE_SOURCE"
}

# The bridge's parts in one test program (tests/wine/bridge/run_checks.sh):
# its portable unit tests, midnight's through WinHTTP and the HTTP front on
# 127.0.0.1, and the graphs as GDI+ and WIC draw them.
bridge_parts() {
  local line
  while IFS= read -r line; do
    case $line in
      PASS* | FAIL*) report "${line/ / bridge_parts: }" ;;
    esac
  done < <(bash "$SRC/tests/wine/bridge/run_checks.sh" "$BUILD" 2>>"$RUN/logs/bridge-parts.err" | tr -d '\r')
}

bridge_cases() {
  bridge_check imports bridge_imports_ok
  bridge_parts
  bridge_check source_starts bridge_start_source || return
  bridge_documents
  bridge_login
  bridge_upstream
  bridge_alarm
  bridge_chain
  bridge_command_line
  source "$SRC/tests/wine/bridge_service.sh"
  bridge_service_cases
  local pid
  for pid in "${BRIDGE_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
}
