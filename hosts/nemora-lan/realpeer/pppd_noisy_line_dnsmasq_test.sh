#!/usr/bin/env bash
# A real pppd dials nemora-lan over a noisy line: the terminal loses or
# damages one byte in 2000 each way.  The link still comes up (or comes
# back by itself), keeps its lease from dnsmasq, and pings keep crossing.
#
#   pppd_noisy_line_dnsmasq_test.sh PATH/TO/nemora-lan
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lan_world.sh"
enter_namespace "$@"
command -v dnsmasq > /dev/null || fail "dnsmasq missing"

dnsmasq --no-daemon --conf-file=/dev/null --port=0 --bind-interfaces --interface=br0 --except-interface=lo \
  --dhcp-range=$LAN_PREFIX.100,$LAN_PREFIX.150,10m --dhcp-leasefile="$work/dnsmasq.leases" \
  --pid-file="$work/dnsmasq.pid" --log-dhcp --log-facility="$work/dnsmasq.log" 2> /dev/null &
background_pids+=($!)
wait_for "$work/dnsmasq.log" 'started' 5 || fail "dnsmasq did not start"

cat > "$work/scenario" << 'SCENARIO'
dial 0
if wait_up 0 90; then
  ping -I ppp0 -c 60 -i 0.2 -s 500 -W 3 "$LAN_HOST" | sed -n 's/.* \([0-9]*\) packets received.*/GUEST received \1 of 60/p'
  wait_up 0 10
  ping_lan 0 3
fi
SCENARIO
start_world 1 --noise "${NOISE_ONE_IN:-2000}" --seed 7
wait_guest
stop_nemora
received=$(sed -n 's/.*GUEST received \([0-9]*\) of 60.*/\1/p' "$work/guest.log")
[ -n "$received" ] || fail "the link never came up over the noisy line"
[ "$received" -ge 20 ] || fail "only $received of 60 pings crossed the noisy line"
[ "$(grep -c 'GUEST up 0' "$work/guest.log")" = 2 ] || fail "the link lost its address"
grep -q 'GUEST ping 0 ok' "$work/guest.log" || fail "no ping crossed at the end"
damaged=$(sed -n 's/.*line bytes damaged \([0-9]*\).*/\1/p' "$work/nemora.log")
[ "${damaged:-0}" -gt 0 ] || fail "the line was never damaged"
echo "$received of 60 pings crossed; $damaged bytes lost or damaged"
finish
