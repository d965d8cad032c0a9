#!/usr/bin/env bash
# Runs inside a host of scripts/e2e (its network, mount and UTS namespaces): the
# desktop a person has there. A session bus in the host's private /run, an X
# display (Xvfb) and the accessibility bus (at-spi2-core's bus launcher, which
# starts the registry daemon on that bus). Writes "ready" once all three
# answer, then stays alive so the daemons keep their parent.
#   desktop_env.sh DISPLAY_NUMBER READY_FILE
set -euo pipefail
display_number=$1
ready_file=$2

export XDG_RUNTIME_DIR=/run/user/0
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
export DISPLAY=":$display_number"

dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --fork --nopidfile
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$XDG_RUNTIME_DIR/xvfb.log" 2>&1 &
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null

launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || {
  echo "no at-spi-bus-launcher"
  exit 1
}
"$launcher" --launch-immediately >"$XDG_RUNTIME_DIR/at-spi-bus-launcher.log" 2>&1 &
a11y_address() {
  dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress 2>/dev/null
}
for _ in $(seq 100); do
  a11y_address | grep -q unix: && break
  sleep 0.1
done
address=$(a11y_address | tr -d ' ')
[ -n "$address" ] || {
  echo "the accessibility bus did not start"
  cat "$XDG_RUNTIME_DIR/at-spi-bus-launcher.log"
  exit 1
}
echo "ready $address" >"$ready_file"
exec sleep infinity
