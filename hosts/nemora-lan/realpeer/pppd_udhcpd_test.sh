#!/usr/bin/env bash
# A real pppd dials nemora-lan and leases its address from busybox's
# udhcpd, a DHCP server of another code base than dnsmasq: the server's
# lease record holds the address, a ping crosses, and nemora-lan's clean
# stop (SIGTERM) releases the lease.
#
#   pppd_udhcpd_test.sh PATH/TO/nemora-lan
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lan_world.sh"
enter_namespace "$@"

cat > "$work/udhcpd.conf" << CONF
start $LAN_PREFIX.160
end $LAN_PREFIX.170
interface br0
lease_file $work/udhcpd.leases
pidfile $work/udhcpd.pid
auto_time 1
option subnet 255.255.255.0
option dns $LAN_HOST
option lease 600
CONF
: > "$work/udhcpd.leases"
busybox udhcpd -f "$work/udhcpd.conf" > "$work/udhcpd.log" 2>&1 &
background_pids+=($!)

cat > "$work/scenario" << 'SCENARIO'
dial 0
if wait_up 0; then
  ping_lan 0 3
  sleep 30  # nemora-lan stops meanwhile
fi
SCENARIO
start_world 1
wait_for "$work/guest.log" 'GUEST ping 0 ok|GUEST finished' 90 || fail "pppd did not come up"
address=$(leased_address 0) || fail "pppd got no address"
grep -q 'GUEST ping 0 ok' "$work/guest.log" || fail "no ping crossed to the LAN host"
peer=$(peer_address 0)
sleep 1.5  # the lease file is written every second
busybox dumpleases -f "$work/udhcpd.leases" > "$work/leases-held.log"
grep -Eq "^$peer +$address " "$work/leases-held.log" || fail "udhcpd's lease record does not hold $address for $peer"

stop_nemora
sleep 1.5
busybox dumpleases -f "$work/udhcpd.leases" > "$work/leases-after.log"
grep -Eq "^$peer +$address .*expired" "$work/leases-after.log" || fail "the clean stop did not release $address"
finish
