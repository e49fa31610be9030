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
# The guest learns of the renewal through a name dnsmasq serves once this
# side has seen it: it cannot read dnsmasq's log.
: > "$work/renewed.hosts"
dnsmasq --no-daemon --conf-file=/dev/null --port=53 \
  --bind-interfaces --interface=br0 --except-interface=lo \
  --dhcp-range=$LAN_PREFIX.100,$LAN_PREFIX.150,2m --dhcp-option=option:T1,6 --dhcp-option=option:T2,10 \
  --dhcp-leasefile="$work/dnsmasq.leases" --pid-file="$work/dnsmasq.pid" \
  --host-record=printer.lan.test,$LAN_PREFIX.77 --addn-hosts="$work/renewed.hosts" --log-dhcp --log-queries --log-facility="$work/dnsmasq.log" 2> /dev/null &
dnsmasq_pid=$!
background_pids+=("$dnsmasq_pid")
wait_for "$work/dnsmasq.log" 'started' 60 || fail "dnsmasq did not start"

acknowledged_twice() { [ "$(grep -c "DHCPACK(br0) $address" "$work/dnsmasq.log")" -ge 2 ]; }

cat > "$work/scenario" << 'SCENARIO'
dial 0
if wait_up 0; then
  a=$(address 0)
  dns=$(sed -n 's/^nameserver //p' /etc/ppp/resolv.conf | head -1)
  echo "GUEST dns $dns"
  ip route add "$LAN_HOST" dev ppp0
  # Asked again every few seconds until dnsmasq answers, a minute at most.
  nslookup -timeout=60 -retry=20 printer.lan.test "$dns" | sed 's/^/GUEST nslookup /'
  ping_lan 0 3 | sed 's/^GUEST ping 0/GUEST first ping/'
  for i in $(seq 1 240); do
    nslookup renewed.lan.test "$dns" 2> /dev/null | grep -q "${LAN_HOST%.*}.78" && break
    sleep 1
  done
  echo "GUEST after renewal $(address 0)"
  ping_lan 0 2 | sed 's/^GUEST ping 0/GUEST second ping/'
  hangup 0
  sleep 2
fi
SCENARIO
start_world 1
wait_for "$work/guest.log" 'GUEST up 0|GUEST finished' 300 || fail "pppd did not come up"
address=$(leased_address 0) || fail "pppd got no address"
grep -q " $address " "$work/dnsmasq.leases" || fail "dnsmasq's lease file does not hold $address"
expiry=$(awk -v a="$address" '$3 == a { print $1 }' "$work/dnsmasq.leases")

# T1 is six seconds: dnsmasq acknowledges the address a second time.
wait_until 120 acknowledged_twice || fail "dnsmasq acknowledged no renewal"
echo "$LAN_PREFIX.78 renewed.lan.test" > "$work/renewed.hosts"
kill -HUP "$dnsmasq_pid"  # it reads its hosts files again
wait_for "$work/guest.log" 'GUEST after renewal|GUEST finished' 300 || fail "the guest did not hear of the renewal"
renewed=$(awk -v a="$address" '$3 == a { print $1 }' "$work/dnsmasq.leases")
wait_guest

grep -q "GUEST nslookup .*$LAN_PREFIX.77" "$work/guest.log" || fail "printer.lan.test did not resolve through dnsmasq"
grep -q "GUEST dns $LAN_HOST" "$work/guest.log" || fail "pppd was not given dnsmasq as its DNS server"
grep -q 'GUEST first ping ok' "$work/guest.log" || fail "no ping crossed to the LAN host"
grep -q "GUEST after renewal $address" "$work/guest.log" || fail "the address did not survive the renewal"
grep -q 'GUEST second ping ok' "$work/guest.log" || fail "no ping crossed after the renewal"
[ "$(grep -c "DHCPACK(br0) $address" "$work/dnsmasq.log")" -ge 2 ] || fail "dnsmasq acknowledged no renewal"
[ -n "$renewed" ] && [ "$renewed" -gt "$expiry" ] || fail "the lease's expiry did not move on ($expiry, ${renewed:-none})"
wait_for "$work/dnsmasq.log" "DHCPRELEASE\(br0\) $address" 60 || fail "the hang-up released no lease"
grep -q " $address " "$work/dnsmasq.leases" && fail "dnsmasq still holds $address after the release"
stop_nemora
finish
