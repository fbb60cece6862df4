#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and starts it.
#
# Without a board: when no USB serial adapter is plugged in and no port is
# pinned as Com 1 (a link build/com1), the simulated target is started and
# attached as "Com 1" for as long as the program runs, so that a download of
# the sample files in samples/ succeeds. TARNWICK_SIM=1 starts it always,
# TARNWICK_SIM=0 never.
#
# TARNWICK_TARGET=avr attaches our AVR bootloader on an emulated ATmega328P
# (tarnwick-avr, built for this) as Com 1 instead, always, with the demo
# application at 115200 baud as the sample files.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

com1="$TARNWICK_BUILD/com1"
samples="$TARNWICK_ROOT/samples"
sample_flash="$samples/application.hex"
sample_eeprom="$samples/eeprom.eep"
sample_baud=19200
target_name="the simulated target (tarnwick-sim)"
target_command=("$TARNWICK_BUILD/tarnwick-sim" --link "$com1")
if [ "${TARNWICK_TARGET:-}" = avr ]; then
  tarnwick_install "${tarnwick_avr_packages[@]}"
  tarnwick_build -DTARNWICK_TESTS=OFF -DTARNWICK_AVR_HARNESS=ON
  firmware="$TARNWICK_BUILD/firmware/avr"
  sample_flash="$firmware/tarnwick-demo-4k.hex"
  sample_eeprom="$firmware/tarnwick-demo-4k.eep"
  sample_baud=115200  # the bootloader's rate
  target_name="our AVR bootloader on an emulated ATmega328P (tarnwick-avr)"
  target_command=("$TARNWICK_BUILD/tarnwick-avr" --link "$com1" "$firmware/tarnwick-boot-atmega328p.hex")
  export TARNWICK_SIM=1
else
  tarnwick_install
  tarnwick_build -DTARNWICK_TESTS=OFF
fi
sim_pid=""

stop_simulator() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
  # The simulator removes its link as it ends; a link left by one that was
  # killed would point at a pseudo-terminal that no longer exists.
  if [ -L "$com1" ] && [ ! -e "$com1" ]; then rm -f "$com1"; fi
}

# Built-in ports (ttyS*) are listed on most PCs and virtual machines whether or
# not anything is connected; a bootloader target is nearly always on a USB
# adapter.
wants_simulator() {
  case "${TARNWICK_SIM:-}" in
    1) return 0 ;;
    0) return 1 ;;
  esac
  [ -e "$com1" ] && return 1
  compgen -G "/dev/ttyUSB*" >/dev/null && return 1
  compgen -G "/dev/ttyACM*" >/dev/null && return 1
  return 0
}

start_simulator() {
  stop_simulator
  if [ -e "$com1" ] || [ -L "$com1" ]; then
    echo "==> $com1 exists and is not a dead link; not starting the simulated target over it"
    return 1
  fi
  "${target_command[@]}" >"$TARNWICK_BUILD/tarnwick-sim.log" 2>&1 &
  sim_pid=$!
  trap stop_simulator EXIT
  for _ in $(seq 50); do
    [ -e "$com1" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      echo "==> The simulated target did not start; see $TARNWICK_BUILD/tarnwick-sim.log" >&2
      sim_pid=""
      return 1
    fi
    sleep 0.1
  done
  echo "==> No serial adapter found, or asked for: $target_name is attached as Com 1"
  echo "    ($com1 -> $(readlink "$com1")); it stops when the program ends."
}

# The window reads its settings from its folder; at the first start there is
# no file yet, so tarnwick-cli writes one naming the sample files: Com 1, the
# sample rate (19200 baud; 115200 for the AVR target), the default protocol,
# both files ticked.
seed_settings() {
  local file="$TARNWICK_BUILD/tarnwick.txt"
  [ -e "$file" ] && return 0
  "$TARNWICK_BUILD/tarnwick-cli" --port 1 --baud "$sample_baud" --eeprom "$sample_eeprom" \
    --flash "$sample_flash" --write-settings "$file"
  echo "==> Wrote $file naming the sample files"
}

# A plugged-in adapter that this user may not open fails only at the first
# download, with a message about access; say so now.
warn_unopenable_adapters() {
  local device
  for device in /dev/ttyUSB* /dev/ttyACM*; do
    [ -e "$device" ] || continue
    [ -r "$device" ] && [ -w "$device" ] && continue
    echo "==> You may not open $device: it belongs to the group $(stat -c %G "$device")." >&2
    echo "    Join it with: sudo usermod -aG $(stat -c %G "$device") \$USER, then log out and in again." >&2
  done
  return 0
}
warn_unopenable_adapters

simulated=0
if wants_simulator && start_simulator; then
  simulated=1
fi

# A DISPLAY left over from an ended session names a display that no longer
# answers: the window program itself says whether it can open.
if ! display_check="$("$TARNWICK_BUILD/tarnwick" --check-display 2>&1)"; then
  echo "==> No display: Tarnwick is a desktop program and needs one."
  echo "    ${display_check#tarnwick: }"
  if [ "$simulated" -eq 1 ]; then
    echo "==> The same download through the command line, against the simulated target:"
    echo "    tarnwick-cli --port 1 --baud $sample_baud --eeprom $sample_eeprom --flash $sample_flash"
    status=0
    "$TARNWICK_BUILD/tarnwick-cli" --port 1 --baud "$sample_baud" --eeprom "$sample_eeprom" --flash "$sample_flash" \
      || status=$?
    echo "==> tarnwick-cli ended with exit status $status (0: success; see tarnwick-cli --help)"
    exit "$status"
  fi
  echo "    Downloads work without a display through $TARNWICK_BUILD/tarnwick-cli (see tarnwick-cli --help)."
  exit 0
fi

if [ "$simulated" -eq 1 ]; then
  seed_settings
  echo "==> To watch a download succeed: Com 1 is $target_name. Pick $sample_baud baud, tick"
  echo "    \"Application Code\" with $sample_flash and \"EEPROM Code\" with"
  echo "    $sample_eeprom (already filled in at the first start), then press"
  echo "    \"Jump to Bootloader then Download\"."
  echo "==> Starting $TARNWICK_BUILD/tarnwick"
  status=0
  "$TARNWICK_BUILD/tarnwick" || status=$?
  exit "$status"
fi
echo "==> Starting $TARNWICK_BUILD/tarnwick"
exec "$TARNWICK_BUILD/tarnwick"
