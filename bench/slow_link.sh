#!/bin/bash
# One sink and one fake speaker over a link delayed per packet in both directions: two network
# namespaces of their own, each with a tap on a vde_switch, the switches joined by wirefilter.
# Only 127.1.0.1 (sink) and 127.1.0.2 (speaker) exist there, routed on the taps
# (route_localnet); nothing touches the host's network. Needs root and vde2.
#
#   bench/slow_link.sh <bench_slow_link> <round trip ms> <jitter %> <rcvbuf bytes, 0> flow <s>
#   bench/slow_link.sh <bench_slow_link> <round trip ms> <jitter %> <rcvbuf bytes, 0> stall
#
# The one-way delay is half the round trip, varied by the jitter (uniformly, packets in order).
set -euo pipefail
bench=$1 rtt=$2 jitter=$3 rcvbuf=$4
shift 4
tag=vsl$$
dir=$(mktemp -d /tmp/slow_link.XXXXXX)
a=${tag}a b=${tag}b
cleanup() {
    for f in "$dir"/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true; done
    sleep 0.2
    ip netns del "$a" 2>/dev/null || true
    ip netns del "$b" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

setup() {  # namespace, tap, address
    ip netns add "$1"
    ip netns exec "$1" vde_switch -d -s "$dir/sw$1" -t "$2" -p "$dir/sw$1.pid" >/dev/null
    for _ in $(seq 50); do ip -n "$1" link show "$2" >/dev/null 2>&1 && break; sleep 0.1; done
    ip netns exec "$1" sysctl -qw net.ipv4.conf.all.route_localnet=1 \
        net.ipv4.conf."$2".route_localnet=1 net.ipv4.conf.all.rp_filter=0 \
        net.ipv4.conf."$2".rp_filter=0
    ip -n "$1" addr add "$3"/24 dev "$2"
    ip -n "$1" link set "$2" up
}
setup "$a" tapa 127.1.0.1
setup "$b" tapb 127.1.0.2

one_way=$((rtt / 2))
spread=$((one_way * jitter / 100))
delay=$one_way
[ "$spread" -gt 0 ] && delay="$one_way+$spread"
wirefilter -v "$dir/sw$a:$dir/sw$b" -d "$delay" --daemon -p "$dir/wf.pid" >/dev/null
sleep 1

echo "round trip ${rtt} ms ±${jitter} %, receive buffer ${rcvbuf}:"
ip netns exec "$a" "$bench" "/run/netns/$b" 127.1.0.2 "$rcvbuf" "$@"
