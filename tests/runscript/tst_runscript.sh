#!/usr/bin/env bash
# tst_runscript.sh path/to/scripts/run: runs a copy of scripts/run beside stand-ins for setup,
# build, canhub, joystick-sim, joystick-ctl and Tarvix that only note that they ran, so that it needs
# neither a display nor a build.
set -uo pipefail
run_script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/build/bin"
cp "$run_script" "$tree/scripts/run"
log="$tree/log"

stand_in() { # name body
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$tree/$1"
  chmod +x "$tree/$1"
}
stand_in scripts/setup "echo setup >>'$log'"
stand_in scripts/build "echo build >>'$log'"
stand_in build/bin/Tarvix "echo \"Tarvix \$*\" >>'$log'"
# The hub runs in the background beside the joystick: it leaves a mark of its own, not a place
# in the order.
stand_in build/bin/canhub "touch '$tree/hub'"
stand_in build/bin/joystick-sim "echo joystick-sim >>'$log'; exec sleep 30"
# "status" answers while a joystick serves the bus.
stand_in build/bin/joystick-ctl "[ \"\$1\" = status ] && [ -e '$tree/serving' ]"

failures=0
check() { # name expected actual
  if [ "$2" == "$3" ]; then
    echo "PASS   : $1"
  else
    printf 'FAIL!  : %s\n   Actual   : %s\n   Expected : %s\n' "$1" "$3" "$2"
    failures=$((failures + 1))
  fi
}

# case name, environment assignments...: runs the copy, fills status, out, err and ran.
case_run() {
  rm -f "$log" "$tree/hub"
  touch "$log"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TARVIX_CAN "$@" \
    "$tree/scripts/run" --flag >"$tree/out" 2>"$tree/err"
  status=$?
  out=$(cat "$tree/out")
  err=$(cat "$tree/err")
  ran=$(tr '\n' ' ' <"$log")
  hub=no
  [ -e "$tree/hub" ] && hub=yes
}

case_run
check "no display: exit status" 1 "$status"
check "no display: one line naming xvfb-run" \
  'scripts/run: Tarvix needs a display; without one run: xvfb-run -a -s "-screen 0 1920x1080x24" scripts/run' "$err"
check "no display: nothing built or started" "" "$ran"

case_run QT_QPA_PLATFORM=offscreen
check "offscreen, no joystick yet: exit status" 0 "$status"
check "offscreen, no joystick yet: joystick started before Tarvix" "setup build joystick-sim Tarvix --flag " "$ran"
said() { printf 'scripts/run: %s\n' "$@"; }
check "offscreen, no joystick yet: each step said before it runs" "$(said \
  "checking the Debian packages Tarvix needs (installs the missing ones)" \
  "bringing the build in build/ up to date" \
  "starting the simulated joystick (build/bin/joystick-sim) on the virtual bus" \
  "starting Tarvix")" "$out$err"
check "offscreen, no joystick yet: the bus's server started" yes "$hub"

touch "$tree/serving"
case_run DISPLAY=:7
check "second start: exit status" 0 "$status"
check "second start: Tarvix only" "setup build Tarvix --flag " "$ran"
check "second start: the running joystick said" "$(said \
  "checking the Debian packages Tarvix needs (installs the missing ones)" \
  "bringing the build in build/ up to date" \
  "a simulated joystick already serves the virtual bus; starting Tarvix only" \
  "starting Tarvix")" "$out$err"

rm "$tree/build/bin/Tarvix"
case_run QT_QPA_PLATFORM=offscreen
check "first build: its length said" \
  "scripts/run: building Tarvix in build/ for the first time: this takes several minutes on 8 cores" \
  "$(sed -n 2p "$tree/out")"
stand_in build/bin/Tarvix "echo \"Tarvix \$*\" >>'$log'"

case_run WAYLAND_DISPLAY=wayland-0 TARVIX_CAN=socketcan:can0
check "a bus of the user's: no joystick" "setup build Tarvix --flag " "$ran"
check "a bus of the user's: no server of ours" no "$hub"

echo "Totals: $failures failed"
[ "$failures" -eq 0 ]
