#!/usr/bin/env bash
# A real pppd dials the LAN access server.  The machine's kernel has no PPP
# driver, so pppd runs in a small QEMU guest (software emulation): Debian's
# kernel with its PPP modules, and an initramfs with busybox and pppd.  The
# guest's second serial port is the pseudo-terminal that nemora-pty-host
# offers as the RFCOMM server port.  Passes when pppd reports the leased
# address and DNS server and a ping crosses the adapter both ways.
#
#   pppd_qemu_test.sh PATH/TO/nemora-pty-host
set -euo pipefail

host_bin=${1:?usage: $0 nemora-pty-host}
kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -1)
[ -n "$kernel" ] || { echo "FAIL: no kernel image in /boot"; exit 1; }
version=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$version/kernel/drivers/net
for tool in qemu-system-x86_64 cpio /bin/busybox /usr/sbin/pppd; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool missing"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/nemora-pppd.XXXXXX")
host_pid=
qemu_pid=
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null || true
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# ---- the initramfs ---------------------------------------------------------
root=$work/root
mkdir -p "$root"/{bin,sbin,etc/ppp,proc,sys,dev,run,var/run,tmp,lib/modules}
cp /bin/busybox "$root/bin/busybox"
for applet in sh mount insmod ip ping sleep cat grep poweroff mkdir echo ls; do
  ln -s busybox "$root/bin/$applet"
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
cat > "$root/init" <<'INIT'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in slhc ppp_generic ppp_async; do insmod /lib/modules/$m.ko; done
echo "GUEST pppd starting"
/sbin/pppd /dev/ttyS1 115200 local nocrtscts noauth nodetach noipdefault usepeerdns defaultroute \
  lcp-echo-interval 0 debug logfd 1 > /dev/console 2>&1 &
for i in $(seq 1 90); do
  if ip addr show ppp0 2>/dev/null | grep -q 'inet '; then break; fi
  sleep 1
done
ip addr show ppp0
ping -c 3 -W 5 192.168.50.1 && echo "GUEST ping done"
echo "GUEST finished"
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1 > "$work/initrd.gz")

# ---- the driver behind a pseudo-terminal -----------------------------------
mkfifo "$work/host.in"
"$host_bin" 240 < "$work/host.in" > "$work/host.log" 2>&1 &
host_pid=$!
exec 3> "$work/host.in"  # keeps the host's stdin open
for i in $(seq 1 50); do
  grep -q '^PTY ' "$work/host.log" && break
  sleep 0.1
done
pty=$(sed -n 's/^PTY //p' "$work/host.log")
[ -n "$pty" ] || { echo "FAIL: host did not start"; cat "$work/host.log"; exit 1; }

# ---- the guest -------------------------------------------------------------
timeout 240 qemu-system-x86_64 -machine pc -accel tcg -cpu max -m 256 -smp 1 \
  -kernel "$kernel" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 rdinit=/init panic=-1 quiet loglevel=3" \
  -nographic -no-reboot -serial stdio -serial "$pty" -monitor none \
  < /dev/null > "$work/guest.log" 2>&1 &
qemu_pid=$!
wait "$qemu_pid" || true
qemu_pid=
exec 3>&-
wait "$host_pid" || true
host_pid=

echo "---- guest"
grep -E 'GUEST|local  IP|remote IP|primary   DNS|primary DNS|packets|LCP|IPCP|rcvd|sent' "$work/guest.log" | head -80 || true
echo "---- host"
cat "$work/host.log"

ok=1
grep -q 'local  IP address 192.168.50.100' "$work/guest.log" || { echo "FAIL: pppd did not report the leased address"; ok=0; }
grep -q 'primary   DNS address 192.168.50.53' "$work/guest.log" || { echo "FAIL: pppd did not report the DNS server"; ok=0; }
grep -q ' 0% packet loss\|[1-3] packets received' "$work/guest.log" || { echo "FAIL: no echo reply reached the guest"; ok=0; }
grep -q 'ECHO request .* answered' "$work/host.log" || { echo "FAIL: no echo request reached the LAN side"; ok=0; }
[ "$ok" = 1 ] && echo "PASS" || exit 1
