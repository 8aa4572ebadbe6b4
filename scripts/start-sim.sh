# Sourced by the scripts and tests that need a simulated registrar:
#   start_sim PROGRAM ARGS...  starts the simulator PROGRAM (a talonar-sim)
#                              in the background with ARGS and a path file
#                              of its own, and waits, at most 10 s, for the
#                              device it writes there; sets sim_pid and
#                              sim_device. When the simulator ends first or
#                              gives no device, says so and exits 1.
#   stop_sim                   ends the simulator started last
#   stop_all_sims              ends every one still running
# The first start_sim puts stop_all_sims before the EXIT trap set so far:
# a script with a cleanup of its own sets its trap before that.

sim_pid=
sim_device=
_sim_pids=()
_sim_dir=
_sim_count=0
_sim_trap_set=

start_sim() {
  local program=$1 path_file status
  shift
  [ -n "$_sim_trap_set" ] || _sim_exit_trap
  [ -n "$_sim_dir" ] || _sim_dir=$(mktemp -d)
  path_file=$_sim_dir/device-$((++_sim_count))
  "$program" "$@" --path-file "$path_file" >/dev/null &
  sim_pid=$!
  _sim_pids+=("$sim_pid")
  for _ in $(seq 500); do
    [ -s "$path_file" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      status=0
      wait "$sim_pid" || status=$?
      _sim_fail "$program ended with status $status before it gave a device"
    fi
    sleep 0.02
  done
  [ -s "$path_file" ] || _sim_fail "$program gave no device within 10 s"
  sim_device=$(head -n 1 "$path_file")
}

stop_sim() {
  [ -n "$sim_pid" ] || return 0
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  local pid rest=()
  for pid in "${_sim_pids[@]}"; do
    [ "$pid" = "$sim_pid" ] || rest+=("$pid")
  done
  _sim_pids=("${rest[@]}")
  sim_pid=
}

stop_all_sims() {
  local pid
  for pid in "${_sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${_sim_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  _sim_pids=()
  sim_pid=
  [ -z "$_sim_dir" ] || rm -rf "$_sim_dir"
  _sim_dir=
}

_sim_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# stop_all_sims, then whatever the EXIT trap did before.
_sim_exit_trap() {
  local current
  current=$(trap -p EXIT)
  eval "set -- $current"
  trap "stop_all_sims${3:+; $3}" EXIT
  _sim_trap_set=1
}
