#!/usr/bin/env bash
# Unpacks the Debian package that package.sh wrote into a temporary root, as
# the package would be installed but without installing it, and runs what it
# holds: as the README's first run writes it, the packaged tarnwick-cli
# downloads the packaged sample files to the packaged tarnwick-sim through
# "Com 1", pinned by a link in a configuration folder that does not exist yet,
# as on a new account (the packaged programs' folder is made read-only, as
# /usr/bin is), and the packaged bash completion offers tarnwick-cli's options.
#
#   bash scripts/test-package.sh [dist/tarnwick_<version>_<arch>.deb]
set -euo pipefail
TARNWICK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

deb="${1:-}"
if [ -z "$deb" ]; then
  debs=("$TARNWICK_ROOT"/dist/tarnwick_*.deb)
  deb="${debs[-1]}"
fi
[ -f "$deb" ] || { echo "tarnwick: no package: $deb (run scripts/package.sh)" >&2; exit 1; }

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "tarnwick: package test failed: $*" >&2; exit 1; }

echo "==> Unpacking $(basename "$deb")"
dpkg-deb -x "$deb" "$work/root"
bin="$work/root/usr/bin"
for program in tarnwick tarnwick-cli tarnwick-sim; do
  [ -x "$bin/$program" ] || fail "$program is missing"
done
chmod a-w "$bin"
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/tarnwick"
samples="$work/root/usr/share/tarnwick/samples"
for sample in application.hex eeprom.eep; do
  [ -f "$samples/$sample" ] || fail "the sample $sample is missing"
done

echo "==> The packaged tarnwick-sim as Com 1 ($settings/com1)"
"$bin/tarnwick-sim" --link "$settings/com1" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [ -e "$settings/com1" ] && break
  kill -0 "$sim_pid" 2>/dev/null || fail "tarnwick-sim ended: $(cat "$work/sim.log")"
  sleep 0.05
done
[ -e "$settings/com1" ] || fail "tarnwick-sim made no link"

echo "==> The packaged tarnwick-cli downloads the samples to it"
ports="$("$bin/tarnwick-cli" --list-ports)"
[[ "$ports" == "Com 1  /dev/"* ]] || fail "tarnwick-cli does not find Com 1 in $settings: $ports"
status=0
result="$("$bin/tarnwick-cli" --port 1 --baud 115200 --quiet \
  --eeprom "$samples/eeprom.eep" --flash "$samples/application.hex")" || status=$?
echo "    $result (exit status $status)"
[ "$status" -eq 0 ] || fail "tarnwick-cli ended with status $status"
[ "$result" = "Flash & EEPROM Files successfully downloaded." ] || fail "unexpected result: $result"

echo "==> The packaged bash completion"
completion="$work/root/usr/share/bash-completion/completions/tarnwick-cli"
offered="$(PATH="$bin:$PATH" bash -c 'source "$1"
  COMP_WORDS=(tarnwick-cli --fl); COMP_CWORD=1; _tarnwick_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(tarnwick-cli --on-error ""); COMP_CWORD=2; _tarnwick_cli; echo "${COMPREPLY[*]}"' _ "$completion")"
[ "$offered" = $'--flash --flash-address\ncontinue stop' ] || fail "completion offered: $offered"

echo "==> The package works"
