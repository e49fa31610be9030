#!/usr/bin/env bash
# Eight real pppd peers dial nemora-lan at once (one guest, eight serial
# lines): each leases an address of its own from dnsmasq, for its own
# device address, and pings the LAN host over its own link; then each
# hangs up and dnsmasq sees its lease released.
#
#   eight_pppd_dnsmasq_test.sh PATH/TO/nemora-lan
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lan_world.sh"
enter_namespace "$@"
command -v dnsmasq > /dev/null || fail "dnsmasq missing"

# dnsmasq pings each address for three seconds before it offers it, one
# client at a time: eight peers at once would wait 24 s for their offers,
# longer than the driver waits for an answer to its REQUEST.
dnsmasq --no-daemon --conf-file=/dev/null --port=0 --no-ping --bind-interfaces --interface=br0 --except-interface=lo \
  --dhcp-range=$LAN_PREFIX.100,$LAN_PREFIX.150,10m \
  --dhcp-leasefile="$work/dnsmasq.leases" --pid-file="$work/dnsmasq.pid" \
  --log-dhcp --log-facility="$work/dnsmasq.log" 2> /dev/null &
background_pids+=($!)
wait_for "$work/dnsmasq.log" 'started' 5 || fail "dnsmasq did not start"

cat > "$work/scenario" << 'SCENARIO'
for n in 0 1 2 3 4 5 6 7; do dial $n; done
for i in $(seq 1 60); do
  up=0
  for n in 0 1 2 3 4 5 6 7; do [ -n "$(address $n)" ] && up=$((up + 1)); done
  [ $up = 8 ] && break
  sleep 1
done
for n in 0 1 2 3 4 5 6 7; do wait_up $n 1; done
[ $up = 8 ] || grep -v unknown /proc/tty/driver/serial
for n in 0 1 2 3 4 5 6 7; do ping_lan $n 2; done
echo "GUEST all up: $up"
sleep 4  # the host reads the lease file meanwhile
for n in 0 1 2 3 4 5 6 7; do hangup $n; done
sleep 3
SCENARIO
GUEST_SECONDS=180 start_world 8
wait_for "$work/guest.log" 'GUEST all up|GUEST finished' 120 || fail "the peers did not come up"
grep -q 'GUEST all up: 8' "$work/guest.log" || fail "not every peer got an address"
cp "$work/dnsmasq.leases" "$work/leases-held.log"
for n in 0 1 2 3 4 5 6 7; do
  address=$(leased_address $n) || fail "peer $n got no address"
  peer=$(peer_address $n)
  grep -q " $peer $address " "$work/leases-held.log" || fail "dnsmasq holds no lease of $address for peer $n ($peer)"
  grep -q "GUEST ping $n ok" "$work/guest.log" || fail "no ping crossed over link $n"
done
[ "$(sed -n 's/.*GUEST up [0-7] //p' "$work/guest.log" | sort -u | wc -l)" = 8 ] || fail "two peers share an address"
wait_guest
for n in 0 1 2 3 4 5 6 7; do
  peer=$(peer_address $n)
  grep -Eq "DHCPRELEASE\(br0\) [0-9.]+ $peer" "$work/dnsmasq.log" || fail "peer $n's hang-up released no lease"
done
[ ! -s "$work/dnsmasq.leases" ] || fail "dnsmasq still holds leases after every hang-up: $(cat "$work/dnsmasq.leases")"
stop_nemora
finish
