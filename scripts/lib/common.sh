# shellcheck shell=bash
# Sourced by the end-to-end suites (tests/*/run), the demo, the benchmarks (scripts/bench.d/*)
# and the test fixtures: the helpers they share. Run from the repository's top folder (the
# payload tools are called by their paths there).

# bl_configure PRESET: configures build/PRESET unless that is done already. A build's number is
# fixed when it is configured (the UTC date and hour): configuring again in a later hour and
# then building only a few programs would leave those naming another build than the rest of the
# folder (the installer and its payload), so a suite or benchmark that builds a few targets
# takes the folder as it is. scripts/test and scripts/demo configure and then build everything.
bl_configure() { [ -f "build/$1/CMakeCache.txt" ] || cmake --preset "$1"; }

# A loopback port that was free a moment ago.
bl_free_port() {
  node -e "const s=require('net').createServer().listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})"
}

# bl_port_free PORT: true when PORT can be listened on at 127.0.0.1 right now.
bl_port_free() {
  node -e "const s=require('net').createServer();s.once('error',()=>process.exit(1));s.listen($1,'127.0.0.1',()=>s.close())"
}

# bl_healthy PORT: true when the print bridge on PORT answers /api/health with 200.
bl_healthy() { [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "http://127.0.0.1:$1/api/health")" = 200 ]; }

# bl_start_bridge RELEASE LOG: the print bridge of the release folder RELEASE on this computer's
# Node.js, on a free port, its output in LOG. Sets bridge_port and bridge_pid; bl_stop_bridge
# ends it.
bl_start_bridge() {
  bridge_port=$(bl_free_port)
  (cd "$1" && BL_BRIDGE_PORT=$bridge_port exec node bridge/print-bridge.mjs >"$2" 2>&1) &
  bridge_pid=$!
}
bl_stop_bridge() {
  if [ -n "${bridge_pid:-}" ]; then
    kill "$bridge_pid" 2>/dev/null || true
    wait "$bridge_pid" 2>/dev/null || true
    bridge_pid=
  fi
}

# bl_assemble OUT TARGET LAUNCHER [OPTION...]: the payload tree of one build (linux or windows)
# in OUT, with the given launcher; further options go to tools/assemble-payload.mjs.
bl_assemble() {
  local out=$1 target=$2 launcher=$3
  shift 3
  node tools/assemble-payload.mjs --out "$out" --target "$target" --launcher "$launcher" "$@"
}

# bl_embed IMAGE TREE PREFIX OUT: the installer image with the payload tree appended under
# PREFIX (data/linux, data/windows).
bl_embed() { node tools/embed-payload.mjs --program "$1" --tree "$2" --prefix "$3" --out "$4"; }

# bl_installer DIR TARGET IMAGE LAUNCHER [OPTION...]: assembles a build's payload (options as for
# bl_assemble) into DIR/tree and appends it to IMAGE, quietly: the installer is
# DIR/Brightledge-EPOS-Setup (.exe for windows).
bl_installer() {
  local dir=$1 target=$2 image=$3 launcher=$4
  shift 4
  local prefix=data/$target name=Brightledge-EPOS-Setup
  [ "$target" = windows ] && name=$name.exe
  mkdir -p "$dir"
  bl_assemble "$dir/tree/$prefix" "$target" "$launcher" "$@" >/dev/null || return 1
  bl_embed "$image" "$dir/tree/$prefix" "$prefix" "$dir/$name" >/dev/null
}

# bl_stop_till ROOT [TRIES [PAUSE]]: asks the root's supervisor to stop (the stop request) and
# waits until the process that status.json names is gone: TRIES looks (100), PAUSE seconds
# apart (0.1). Status 0 when it is gone (or none ran), 1 when it is still there.
bl_stop_till() {
  local root=$1 tries=${2:-100} pause=${3:-0.1} sup
  sup=$(sed -n 's/.*"supervisorPid":\([0-9]*\).*/\1/p' "$root/data/run/status.json" 2>/dev/null)
  printf stop >"$root/data/run/stop-request" 2>/dev/null
  for _ in $(seq "$tries"); do
    { [ "${sup:-0}" -gt 0 ] 2>/dev/null && kill -0 "$sup" 2>/dev/null; } || return 0
    sleep "$pause"
  done
  return 1
}

# wait_for SECONDS COMMAND...: true once the command succeeds, looking every 0.1 s.
wait_for() {
  local n=$(($1 * 10))
  shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# The checks of the end-to-end suites: each names what it proves; the failed ones are
# collected in `failed`, which bl_verdict reports at the end.
failed=()
ok() { echo "  ok: $1"; }
bad() { failed+=("$1"); echo "  FAILED: $1"; return 1; }
# expect DESCRIPTION COMMAND...: the command must succeed.
expect() { local d=$1; shift; if "$@"; then ok "$d"; else bad "$d"; fi; }
# expect_not DESCRIPTION COMMAND...: the command must fail.
expect_not() { local d=$1; shift; if "$@"; then bad "$d"; else ok "$d"; fi; }
section() { echo; echo "== $*"; }
# bl_verdict SUITE: "SUITE: passed" (status 0), or the failed checks (status 1).
bl_verdict() {
  echo
  if [ ${#failed[@]} = 0 ]; then
    echo "$1: passed"
    return 0
  fi
  echo "$1: FAILED:"
  printf '  %s\n' "${failed[@]}"
  return 1
}
