#!/usr/bin/env bash
# Unpacks the Debian package that package.sh wrote into a temporary root, as
# the package would be installed but without installing it, and runs what it
# holds: as the README's first run writes it, the packaged tarnwick-cli
# downloads the packaged sample files to the packaged tarnwick-sim through
# "Com 1", pinned by a link in a configuration folder that does not exist yet,
# as on a new account (the packaged programs' folder is made read-only, as
# /usr/bin is); the packaged first settings file names the packaged samples,
# and the packaged window's first start on that account takes it into the
# settings folder; and the packaged bash completion offers tarnwick-cli's
# options.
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
window_pid=""
cleanup() {
  for pid in "$window_pid" "$sim_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "tarnwick: package test failed: $*" >&2; exit 1; }
# Waits up to 10 s for a file that a program started in the background makes;
# fails, with what the program said, should it end first.
wait_for_file() {
  local file="$1" pid="$2" log="$3" what="$4"
  for _ in $(seq 200); do
    [ -e "$file" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "$what ended: $(cat "$log")"
    sleep 0.05
  done
  [ -e "$file" ]
}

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
wait_for_file "$settings/com1" "$sim_pid" "$work/sim.log" tarnwick-sim || fail "tarnwick-sim made no link"

echo "==> The packaged tarnwick-cli downloads the samples to it"
ports="$("$bin/tarnwick-cli" --list-ports)"
[[ "$ports" == "Com 1  /dev/"* ]] || fail "tarnwick-cli does not find Com 1 in $settings: $ports"
status=0
result="$("$bin/tarnwick-cli" --port 1 --baud 115200 --quiet \
  --eeprom "$samples/eeprom.eep" --flash "$samples/application.hex")" || status=$?
echo "    $result (exit status $status)"
[ "$status" -eq 0 ] || fail "tarnwick-cli ended with status $status"
[ "$result" = "Flash & EEPROM Files successfully downloaded." ] || fail "unexpected result: $result"

echo "==> The packaged first settings"
first="$work/root/usr/share/tarnwick/tarnwick.txt"
[ -f "$first" ] || fail "the first settings file is missing"
for sample in application.hex eeprom.eep; do
  grep -qF "\"/usr/share/tarnwick/samples/$sample\"" "$first" || fail "the first settings name no $sample"
done
# In the settings file's format: read and written again by the packaged
# tarnwick-cli, it comes back byte for byte.
"$bin/tarnwick-cli" --settings "$first" --write-settings "$work/first-again.txt" \
  || fail "tarnwick-cli cannot read the first settings file"
cmp -s "$first" "$work/first-again.txt" || fail "the first settings file does not read back as it was written"

echo "==> The packaged window's first start takes them ($settings/tarnwick.txt)"
[ ! -e "$settings/tarnwick.txt" ] || fail "the new account has a settings file already"
QT_QPA_PLATFORM=offscreen "$bin/tarnwick" >"$work/window.log" 2>&1 &
window_pid=$!
wait_for_file "$settings/tarnwick.txt" "$window_pid" "$work/window.log" "the window" || true
kill "$window_pid" 2>/dev/null || true
wait "$window_pid" 2>/dev/null || true
window_pid=""
cmp -s "$first" "$settings/tarnwick.txt" || fail "the window's first start did not take the first settings"

echo "==> The packaged bash completion"
completion="$work/root/usr/share/bash-completion/completions/tarnwick-cli"
offered="$(PATH="$bin:$PATH" bash -c 'source "$1"
  COMP_WORDS=(tarnwick-cli --fl); COMP_CWORD=1; _tarnwick_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(tarnwick-cli --on-error ""); COMP_CWORD=2; _tarnwick_cli; echo "${COMPREPLY[*]}"' _ "$completion")"
[ "$offered" = $'--flash --flash-address\ncontinue stop' ] || fail "completion offered: $offered"

echo "==> The package works"
