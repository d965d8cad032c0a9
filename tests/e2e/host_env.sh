#!/usr/bin/env bash
# Runs inside `ip netns exec <ns> unshare -u`, which gave this shell its own
# mount namespace with /etc/netns/<ns>/avahi over /etc/avahi and its own host
# name. Gives the host a private /run, its own system D-Bus and avahi-daemon,
# then stays alive so the test can enter the host (nsenter) to run programs there.
#   host_env.sh READY_FILE HOSTNAME
set -euo pipefail
ready_file=$1
hostname "$2"

mount -t tmpfs -o mode=0755 plimo-e2e-run /run
mkdir -p /run/dbus /run/avahi-daemon
mount -t tmpfs -o mode=0755 plimo-e2e-dbus /run/dbus
mount -t tmpfs -o mode=0755 plimo-e2e-avahi /run/avahi-daemon

dbus-daemon --system --fork
for _ in $(seq 50); do
  [ -S /run/dbus/system_bus_socket ] && break
  sleep 0.1
done
avahi-daemon --no-drop-root --no-chroot -D
for _ in $(seq 100); do
  avahi-daemon --check 2>/dev/null && break
  sleep 0.1
done
avahi-daemon --check
echo ready > "$ready_file"
exec sleep infinity
