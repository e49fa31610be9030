#!/usr/bin/env bash
# A real pppd dials nemora-lan through a pseudo-terminal and gets its
# address from a real dnsmasq on the LAN (its lease file holds it),
# resolves a name dnsmasq serves with the DNS server it was given, pings
# the LAN host, renews its lease at T1 and keeps its address; on hang-up
# the lease is released.
#
#   pppd_dnsmasq_test.sh PATH/TO/nemora-lan
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lan_world.sh"
enter_namespace "$@"
command -v dnsmasq > /dev/null || fail "dnsmasq missing"

# dnsmasq's shortest lease is two minutes; T1 and T2 bring the renewal in.
dnsmasq --no-daemon --conf-file=/dev/null --port=53 \
  --bind-interfaces --interface=br0 --except-interface=lo \
  --dhcp-range=$LAN_PREFIX.100,$LAN_PREFIX.150,2m --dhcp-option=option:T1,6 --dhcp-option=option:T2,10 \
  --dhcp-leasefile="$work/dnsmasq.leases" --pid-file="$work/dnsmasq.pid" \
  --host-record=printer.lan.test,$LAN_PREFIX.77 --log-dhcp --log-queries --log-facility="$work/dnsmasq.log" 2> /dev/null &
background_pids+=($!)
wait_for "$work/dnsmasq.log" 'started' 5 || fail "dnsmasq did not start"

cat > "$work/scenario" << 'SCENARIO'
dial 0
if wait_up 0; then
  a=$(address 0)
  dns=$(sed -n 's/^nameserver //p' /etc/ppp/resolv.conf | head -1)
  echo "GUEST dns $dns"
  ip route add "$LAN_HOST" dev ppp0
  nslookup printer.lan.test "$dns" | sed 's/^/GUEST nslookup /'
  ping_lan 0 3 | sed 's/^GUEST ping 0/GUEST first ping/'
  sleep 12
  echo "GUEST after renewal $(address 0)"
  ping_lan 0 2 | sed 's/^GUEST ping 0/GUEST second ping/'
  hangup 0
  sleep 2
fi
SCENARIO
start_world 1
wait_for "$work/guest.log" 'GUEST up 0|GUEST finished' 90 || fail "pppd did not come up"
address=$(leased_address 0) || fail "pppd got no address"
grep -q " $address " "$work/dnsmasq.leases" || fail "dnsmasq's lease file does not hold $address"
expiry=$(awk -v a="$address" '$3 == a { print $1 }' "$work/dnsmasq.leases")

wait_for "$work/guest.log" 'GUEST after renewal' 40 || fail "the guest did not wait out T1"
renewed=$(awk -v a="$address" '$3 == a { print $1 }' "$work/dnsmasq.leases")
wait_guest

grep -q "GUEST nslookup .*$LAN_PREFIX.77" "$work/guest.log" || fail "printer.lan.test did not resolve through dnsmasq"
grep -q "GUEST dns $LAN_HOST" "$work/guest.log" || fail "pppd was not given dnsmasq as its DNS server"
grep -q 'GUEST first ping ok' "$work/guest.log" || fail "no ping crossed to the LAN host"
grep -q "GUEST after renewal $address" "$work/guest.log" || fail "the address did not survive the renewal"
grep -q 'GUEST second ping ok' "$work/guest.log" || fail "no ping crossed after the renewal"
[ "$(grep -c "DHCPACK(br0) $address" "$work/dnsmasq.log")" -ge 2 ] || fail "dnsmasq acknowledged no renewal"
[ -n "$renewed" ] && [ "$renewed" -gt "$expiry" ] || fail "the lease's expiry did not move on ($expiry, ${renewed:-none})"
wait_for "$work/dnsmasq.log" "DHCPRELEASE\(br0\) $address" 5 || fail "the hang-up released no lease"
grep -q " $address " "$work/dnsmasq.leases" && fail "dnsmasq still holds $address after the release"
stop_nemora
finish
