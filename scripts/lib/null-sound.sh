# shellcheck shell=bash
# Sourced by the scripts that listen to the program's real sound (the sound-sync test and bench).

# start_null_sound <folder>: a PulseAudio of its own, its runtime files in the folder, whose one
# sink (lfnull) plays into nothing and whose monitor (lfnull.monitor) records what it plays.
# Exports PULSE_SERVER (and PULSE_RUNTIME_PATH) for the programs started after it; sets
# PULSE_PID (the caller stops it with stop_null_sound). Fails when it does not answer in 30 s.
start_null_sound() {
  local dir=$1
  mkdir -p "$dir/runtime" "$dir/state"
  export PULSE_RUNTIME_PATH=$dir/runtime PULSE_STATE_PATH=$dir/state
  export PULSE_SERVER=unix:$dir/runtime/native
  # -n: none of the system's own modules; as root PulseAudio warns and runs all the same.
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    --log-target=file:"$dir/pulse.log" \
    -L "module-native-protocol-unix socket=$dir/runtime/native auth-anonymous=1" \
    -L "module-null-sink sink_name=lfnull rate=44100 channels=2" \
    -L "module-always-sink" >"$dir/pulse.out" 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 1 300); do
    pactl info >/dev/null 2>&1 && { pactl set-default-sink lfnull; return 0; }
    kill -0 "$PULSE_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "$(basename "$0" .sh): PulseAudio did not start:" >&2
  tail -n 5 "$dir/pulse.out" "$dir/pulse.log" >&2 2>/dev/null
  return 1
}

stop_null_sound() {
  [[ -n ${PULSE_PID:-} ]] && kill "$PULSE_PID" 2>/dev/null && wait "$PULSE_PID" 2>/dev/null
  PULSE_PID=""
}
