# A small LAN for nemora-lan's real-peer tests, sourced by each of them.
#
# Everything runs inside a user and network namespace of the test's own
# (no root needed, nothing on the host's network changes): a bridge with
# the LAN's address, the TAP interface nemora-lan binds to as one of its
# ports, the DHCP server of the test on the bridge, and real pppd peers in
# a small QEMU guest whose serial lines are nemora-lan's pseudo-terminals.
# The machine's kernel has no PPP driver, so pppd runs in the guest:
# Debian's kernel with its PPP modules, and an initramfs with busybox and
# pppd.  KVM when the user may open /dev/kvm, else QEMU's own emulation.
#
# A test script starts with:   . lan_world.sh; enter_namespace "$@"
set -euo pipefail

LAN_PREFIX=10.231.0
LAN_HOST=$LAN_PREFIX.1      # the bridge: the local stack's address, DNS
LAN_NET=$LAN_PREFIX.0/24

# Re-runs the calling script inside a new user and network namespace.
enter_namespace() {
  if [ -z "${NEMORA_LAN_NAMESPACE:-}" ]; then
    command -v unshare > /dev/null || { echo "FAIL: unshare missing"; exit 1; }
    NEMORA_LAN_NAMESPACE=1 exec unshare --user --map-root-user --net --kill-child "$0" "$@"
  fi
  host_bin=${1:?usage: $0 PATH/TO/nemora-lan}
  for tool in ip qemu-system-x86_64 cpio gzip /bin/busybox; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool missing"; exit 1; }
  done
  # Only copied into the guest: a user outside the group dip may read it.
  [ -r /usr/sbin/pppd ] || { echo "FAIL: /usr/sbin/pppd missing or unreadable"; exit 1; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/nemora-lan.XXXXXX")
  trap cleanup EXIT
  ip link set lo up
  ip link add br0 type bridge
  ip addr add "$LAN_HOST/24" dev br0
  ip tuntap add dev tap0 mode tap
  ip link set tap0 master br0
  ip link set br0 up
  ip link set tap0 up
  start_seconds=$SECONDS
  probe_kvm
}

guest_kernel() {
  ls /boot/vmlinuz-* 2> /dev/null | sort -V | tail -1
}

# KVM when it boots a kernel: /dev/kvm can be there and still hang (nested
# virtualisation), so a guest that only powers off is given a few seconds,
# in the background while the test sets up.  NEMORA_LAN_ACCEL=kvm or tcg
# skips the probe.
probe_kvm() {
  kvm_probe_pid=
  [ -n "${NEMORA_LAN_ACCEL:-}" ] && return
  if ! [ -r /dev/kvm ] || ! [ -w /dev/kvm ] || [ -z "$(guest_kernel)" ]; then
    NEMORA_LAN_ACCEL=tcg
    return
  fi
  local root=$work/probe
  mkdir -p "$root/bin"
  cp /bin/busybox "$root/bin/"
  printf '#!/bin/busybox sh\n/bin/busybox echo PROBE-BOOTED\n/bin/busybox poweroff -f\n' > "$root/init"
  chmod +x "$root/init"
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1 > "$work/probe.gz")
  timeout 5 qemu-system-x86_64 -machine pc -accel kvm -cpu host -m 128 -kernel "$(guest_kernel)" \
    -initrd "$work/probe.gz" -append "console=ttyS0 rdinit=/init panic=-1 quiet" \
    -nographic -no-reboot -serial stdio -monitor none < /dev/null > "$work/probe.out" 2>&1 &
  kvm_probe_pid=$!
}

guest_accel() {
  if [ -n "$kvm_probe_pid" ]; then
    wait "$kvm_probe_pid" || true
    kvm_probe_pid=
    if grep -q PROBE-BOOTED "$work/probe.out"; then NEMORA_LAN_ACCEL=kvm; else NEMORA_LAN_ACCEL=tcg; fi
  fi
}

background_pids=()
cleanup() {
  local pid
  for pid in "${background_pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}

fail() {
  echo "FAIL: $*"
  show_logs
  exit 1
}

show_logs() {
  local f
  for f in "$work"/*.log; do
    [ -e "$f" ] || continue
    echo "---- $(basename "$f")"
    tail -n 60 "$f"
  done
}

# wait_for FILE PATTERN SECONDS: true once an extended regular expression
# matches a line of FILE.
wait_for() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -Eq -- "$2" "$1" 2> /dev/null && return 0
    sleep 0.1
  done
  return 1
}

# start_nemora PORTS [OPTIONS...]: nemora-lan on tap0; fills `ptys`.
start_nemora() {
  local ports=$1
  shift
  "$host_bin" "$@" tap0 "$ports" "${NEMORA_TRACE:-0x1}" > "$work/nemora.log" 2> "$work/nemora-trace.log" &
  nemora_pid=$!
  background_pids+=("$nemora_pid")
  wait_for "$work/nemora.log" '^READY' 5 || fail "nemora-lan did not start"
  mapfile -t ptys < <(sed -n 's/^PORT [0-9]* \([^ ]*\) .*/\1/p' "$work/nemora.log")
  [ "${#ptys[@]}" = "$ports" ] || fail "nemora-lan offered ${#ptys[@]} ports, not $ports"
}

# peer_address N: the device address nemora-lan gave port N's peer.
peer_address() {
  sed -n "s/^PORT $1 [^ ]* //p" "$work/nemora.log"
}

# leased_address N: the address the guest reported for line N; false when
# there is none.
leased_address() {
  local address
  address=$(sed -n "s/.*GUEST up $1 \([0-9.]*\).*/\1/p" "$work/guest.log")
  echo "$address"
  [ -n "$address" ]
}

# stop_nemora: SIGTERM, then its clean stop.
stop_nemora() {
  kill -TERM "$nemora_pid"
  wait "$nemora_pid" || fail "nemora-lan did not stop cleanly"
  grep -q '^STOPPED ports left 0;' "$work/nemora.log" || fail "nemora-lan did not remove its ports"
}

# build_guest SCENARIO: the initramfs; SCENARIO is shell run by the guest's
# init with these helpers: dial N (pppd on line N as ppp N), wait_up N
# (until pppN has an address; prints "GUEST up N ADDRESS"), address N,
# ping_lan N COUNT, hangup N; LAN_HOST is set.
build_guest() {
  local root=$work/root kernel version modules tool lib m
  kernel=$(guest_kernel)
  [ -n "$kernel" ] || fail "no kernel image in /boot"
  guest_kernel=$kernel
  version=${kernel#/boot/vmlinuz-}
  modules=/lib/modules/$version/kernel/drivers/net
  mkdir -p "$root"/{bin,sbin,etc/ppp,proc,sys,dev,run,var/run,tmp,lib/modules}
  cp /bin/busybox "$root/bin/busybox"
  for tool in sh mount insmod ip ping sleep cat grep sed poweroff mkdir echo ls kill seq nslookup timeout tr; do
    ln -s busybox "$root/bin/$tool"
  done
  cp /usr/sbin/pppd "$root/sbin/pppd"
  for lib in $(ldd /usr/sbin/pppd | grep -o '/[^ ]*'); do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
  for m in slip/slhc ppp/ppp_generic ppp/ppp_async; do
    cp "$modules/$m.ko" "$root/lib/modules/"
  done
  : > "$root/etc/ppp/options"
  cat > "$root/init" << 'INIT'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in slhc ppp_generic ppp_async; do insmod /lib/modules/$m.ko; done
# The peer lines: every UART but the console's.
lines=
for t in /sys/class/tty/ttyS*; do
  n=${t##*/ttyS}
  [ "$n" = 0 ] && continue
  [ "$(cat $t/type)" = 0 ] && continue
  lines="$lines $n"
done
lines=$(for n in $lines; do echo $n; done | sort -n | tr '\n' ' ')
echo "GUEST lines: $lines"
line() { i=0; for n in $lines; do [ $i = $1 ] && { echo /dev/ttyS$n; return; }; i=$((i + 1)); done; }
dial() {
  tty=$(line $1)
  /sbin/pppd "$tty" 115200 local nocrtscts noauth nodetach noipdefault usepeerdns unit "$1" \
    lcp-echo-interval 0 debug logfd 1 > /tmp/pppd$1.log 2>&1 &
  echo $! > /tmp/pppd$1.pid
}
address() { ip -4 addr show ppp$1 2> /dev/null | sed -n 's/.*inet \([0-9.]*\).*/\1/p'; }
wait_up() {
  for i in $(seq 1 ${2:-60}); do
    a=$(address $1)
    if [ -n "$a" ]; then echo "GUEST up $1 $a"; return 0; fi
    sleep 1
  done
  echo "GUEST no address on line $1"; cat /tmp/pppd$1.log; return 1
}
# ping_lan N COUNT: pings the LAN host over pppN; prints "GUEST ping N ok".
ping_lan() { ping -I ppp$1 -c $2 -W 5 $LAN_HOST > /tmp/ping$1.log 2>&1 && echo "GUEST ping $1 ok" || cat /tmp/ping$1.log; }
hangup() { kill $(cat /tmp/pppd$1.pid); for i in $(seq 1 50); do kill -0 $(cat /tmp/pppd$1.pid) 2> /dev/null || break; sleep 0.1; done; echo "GUEST hung up $1"; }
. /scenario
echo "GUEST finished"
poweroff -f
INIT
  chmod +x "$root/init"
  { echo "LAN_HOST=$LAN_HOST"; cat "$1"; } > "$root/scenario"
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1 > "$work/initrd.gz")
}

# start_guest: the guest, its serial lines on nemora-lan's terminals (four
# to a PCI card).  Its console goes to guest.log.
start_guest() {
  local args=() i card cpu=max accel
  guest_accel
  accel=$NEMORA_LAN_ACCEL
  [ "$accel" = kvm ] && cpu=host
  for i in "${!ptys[@]}"; do
    args+=(-chardev "serial,id=line$i,path=${ptys[$i]}")
  done
  for ((card = 0; card * 4 < ${#ptys[@]}; card++)); do
    local dev=pci-serial-4x opts=""
    for ((i = card * 4; i < card * 4 + 4 && i < ${#ptys[@]}; i++)); do
      opts="$opts,chardev$((i - card * 4 + 1))=line$i"
    done
    args+=(-device "$dev$opts")
  done
  timeout "${GUEST_SECONDS:-120}" qemu-system-x86_64 -machine pc -accel "$accel" -cpu "$cpu" -m 256 -smp 1 \
    -kernel "$guest_kernel" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 rdinit=/init panic=-1 quiet loglevel=3 8250.nr_uarts=16" \
    -nographic -no-reboot -serial stdio -monitor none "${args[@]}" \
    < /dev/null > "$work/guest.log" 2>&1 &
  guest_pid=$!
  background_pids+=("$guest_pid")
  echo "guest on $accel"
}

# start_world PORTS [OPTIONS...]: the guest of $work/scenario, nemora-lan
# with PORTS ports, and the guest on their lines.
start_world() {
  build_guest "$work/scenario"
  start_nemora "$@"
  start_guest
}

wait_guest() {
  wait "$guest_pid" || true
  grep -q 'GUEST finished' "$work/guest.log" || fail "the guest did not finish its scenario"
}

finish() {
  echo "PASS in $((SECONDS - start_seconds)) s"
}
