# shellcheck shell=bash
# The two-host test bed, sourced by scripts/e2e and scripts/bench (bash, as root).
#
# Each host is a network namespace joined to the other by a veth pair with
# private test addresses (A 10.203.77.1 on pe2e-a, B 10.203.77.2 on pe2e-b),
# with its own mount namespace (private /run), host name, system D-Bus and
# avahi-daemon allowed only on its veth. Nothing is sent through a real
# interface: the namespaces hold only loopback and their veth end.
# bed_desktops gives each host a session bus, an Xvfb display and the
# accessibility bus, and writes $work/enter-a and $work/enter-b: programs that run
# a command in that host's desktop as its person, with HOME $work/desktop-SIDE.
#
# Before sourcing: `cd` to the checkout. Then: bed_require, bed_up, and
# bed_desktops when windows are wanted. The EXIT trap tears everything down.

bed_skip() {
  echo "${bed_name:-e2e}: skipped: $*"
  [ "${bed_name:-e2e}" != e2e ] || echo "0 passed, 0 failed"
  exit 0
}

passed=0
failed=0
check() {
  local name=$1
  shift
  if "$@"; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
}

# wait_for FILE REGEX SECONDS: true once a line of FILE matches.
wait_for() {
  local file=$1 pattern=$2 limit=$3
  local deadline=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$deadline" ] || [ "$SECONDS" -eq "$deadline" ]; do
    grep -Eq -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
absent() { ! grep -Eq -- "$2" "$1" 2>/dev/null; }

# bed_require: skips (exit 0) where the bed cannot be built.
bed_require() {
  [ "$(id -u)" -eq 0 ] || bed_skip "needs root (network namespaces)"
  local tool
  for tool in ip nsenter dbus-daemon avahi-daemon avahi-browse avahi-publish; do
    command -v "$tool" >/dev/null || bed_skip "missing $tool (scripts/install-deps)"
  done
  run_id="$$"
  ns_a="plimo-e2e-a-$run_id"
  ns_b="plimo-e2e-b-$run_id"
  ns_c="plimo-e2e-c-$run_id"
  local probe="plimo-e2e-probe-$run_id"
  ip netns add "$probe" 2>/dev/null || bed_skip "cannot create network namespaces here"
  ip netns del "$probe"
}

bed_teardown() {
  set +e
  local ns pids display
  for ns in "$ns_a" "$ns_b" "$ns_c"; do
    if ip netns list | grep -qw "$ns"; then
      pids=$(ip netns pids "$ns")
      # shellcheck disable=SC2086 # one pid a word
      [ -n "$pids" ] && kill -TERM $pids 2>/dev/null
    fi
  done
  sleep 0.5
  for ns in "$ns_a" "$ns_b" "$ns_c"; do
    if ip netns list | grep -qw "$ns"; then
      pids=$(ip netns pids "$ns")
      # shellcheck disable=SC2086 # one pid a word
      [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
      ip netns del "$ns"
    fi
    rm -rf "/etc/netns/$ns"
  done
  # What the hosts' X servers leave when they are killed.
  for display in ${displays:-}; do
    rm -f "/tmp/.X$display-lock" "/tmp/.X11-unix/X$display"
  done
  [ "$etc_netns_existed" = yes ] || rmdir /etc/netns 2>/dev/null
  if [ -n "${KEEP_E2E_LOGS:-}" ]; then
    echo "${bed_name:-e2e}: logs kept in $work"
  else
    rm -rf "$work"
  fi
}

# make_host NS IFACE HOSTNAME: avahi config, then the host's environment.
make_host() {
  local ns=$1 iface=$2 hostname=$3
  mkdir -p "/etc/netns/$ns/avahi/services"
  cat >"/etc/netns/$ns/avahi/avahi-daemon.conf" <<CONF
[server]
host-name=$hostname
use-ipv4=yes
use-ipv6=no
allow-interfaces=$iface
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
[reflector]
enable-reflector=no
CONF
  cp /etc/avahi/hosts "/etc/netns/$ns/avahi/hosts" 2>/dev/null || true
  ip netns exec "$ns" unshare -u "$bed_dir/host_env.sh" "$work/$ns.ready" "$hostname" \
    >"$work/$ns.env.log" 2>&1 &
  echo $! >"$work/$ns.envpid"
}

# host_pid NS: a process inside the host's namespaces (for nsenter).
host_pid() {
  pgrep -P "$(cat "$work/$1.envpid")" -x sleep || cat "$work/$1.envpid"
}

# in_host NS CMD...: run inside the host's network and mount namespaces.
in_host() {
  local ns=$1
  shift
  exec nsenter -t "$(host_pid "$ns")" -m -n -u -- "$@"
}

# bed_up: the two hosts and their link; sets $work (a fresh folder for logs).
bed_up() {
  work="$(mktemp -d /tmp/plimo-e2e.XXXXXX)"
  etc_netns_existed=no
  [ -d /etc/netns ] && etc_netns_existed=yes
  trap bed_teardown EXIT
  ip netns add "$ns_a"
  ip netns add "$ns_b"
  ip -n "$ns_a" link add pe2e-a type veth peer name pe2e-b netns "$ns_b"
  ip -n "$ns_a" addr add 10.203.77.1/24 dev pe2e-a
  ip -n "$ns_b" addr add 10.203.77.2/24 dev pe2e-b
  local ns side ns_var
  for ns in "$ns_a" "$ns_b"; do
    ip -n "$ns" link set lo up
  done
  ip -n "$ns_a" link set pe2e-a up
  ip -n "$ns_b" link set pe2e-b up
  # Programs started before the link has carrier see no usable interface.
  for side in a b; do
    ns_var="ns_$side"
    for _ in $(seq 100); do
      ip -n "${!ns_var}" -o link show dev "pe2e-$side" | grep -q 'LOWER_UP' && break
      sleep 0.05
    done
  done
  make_host "$ns_a" pe2e-a plimo-e2e-a
  make_host "$ns_b" pe2e-b plimo-e2e-b
  for ns in "$ns_a" "$ns_b"; do
    wait_for "$work/$ns.ready" ready 15 || {
      cat "$work/$ns.env.log"
      echo "${bed_name:-e2e}: host $ns did not come up"
      exit 1
    }
  done
}

# bed_desktop_missing: the tools the desktops need that are not installed (empty if none).
bed_desktop_missing() {
  local missing="" tool
  for tool in Xvfb xdpyinfo xwininfo import dbus-send xclip; do
    command -v "$tool" >/dev/null || missing+=" $tool"
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=" python3-pyatspi"
  [ -x /usr/libexec/at-spi-bus-launcher ] || [ -x /usr/lib/at-spi2-core/at-spi-bus-launcher ] ||
    missing+=" at-spi2-core"
  echo "$missing"
}

# bed_desktops: a desktop in each host; true once both answer.
bed_desktops() {
  free_display() {
    local n=$1
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    echo "$n"
  }
  display_a=$(free_display 200)
  display_b=$(free_display $((display_a + 1)))
  displays="$display_a $display_b"
  desktop_up() {
    local side=$1 ns=$2 display=$3
    local home="$work/desktop-$side"
    mkdir -p "$home/config" "$home/data" "$home/cache" "$home/Downloads"
    printf 'XDG_DOWNLOAD_DIR="%s/Downloads"\n' "$home" >"$home/config/user-dirs.dirs"
    (in_host "$ns" "$bed_dir/desktop_env.sh" "$display" "$work/desktop-$side.ready") \
      >"$work/desktop-$side.env.log" 2>&1 &
    # enter-SIDE CMD...: runs CMD in the host's desktop, as its person.
    cat >"$work/enter-$side" <<ENTER
#!/usr/bin/env bash
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \\
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR=/run/user/0 \\
  DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus DISPLAY=:$display \\
  LC_ALL=C.UTF-8 LANGUAGE=en
exec nsenter -t "$(host_pid "$ns")" -m -n -u -- "\$@"
ENTER
    chmod +x "$work/enter-$side"
  }
  desktop_up a "$ns_a" "$display_a"
  desktop_up b "$ns_b" "$display_b"
  wait_for "$work/desktop-a.ready" '^ready unix:' 20 && wait_for "$work/desktop-b.ready" '^ready unix:' 20
}

# start_plimo SIDE PROGRAM [WRAPPER...]: the program in the host's desktop, logging to
# $work/plimo-SIDE.log; WRAPPER (a command and its arguments) runs it when given.
start_plimo() {
  local side=$1 program=$2
  shift 2
  "$work/enter-$side" env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$@" "$program" >>"$work/plimo-$side.log" 2>&1 &
  echo $! >"$work/plimo-$side.pid"
  # The e2e scenario kills B's program on purpose: no job notice for it.
  disown $!
}

# The link from A to B at 100 Mbit/s (a token bucket on A's end), or back at full speed.
shape_link() {
  tc -n "$ns_a" qdisc replace dev pe2e-a root tbf rate 100mbit burst 256kb latency 50ms
}
unshape_link() {
  tc -n "$ns_a" qdisc del dev pe2e-a root 2>/dev/null || true
}

bed_dir="$PWD/tests/e2e"
