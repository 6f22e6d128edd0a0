#!/bin/bash
# Checks that tests/support/with-real-nm gives a working NetworkManager:
#   wired   a plain wired connection activates and gets a DHCP address;
#   dot1x   a wired 802.1X PEAP/MSCHAPv2 connection authenticates with the
#           right password (and gets its address) and is refused with a wrong one.
# Run as: with-real-nm [--dot1x] -- real-nm-smoke.sh wired|dot1x
set -u

mode=${1:?usage: real-nm-smoke.sh wired|dot1x}
failures=0

check() {
    local what=$1; shift
    if "$@"; then
        echo "PASS: $what"
    else
        echo "FAIL: $what"
        failures=$((failures + 1))
    fi
}

fails() { ! "$@"; }

now() { date +%s%N; }
elapsed_ms() { echo $((($(now) - $1) / 1000000)); }

connection_state() { nmcli -g GENERAL.STATE connection show "$1" 2>/dev/null; }
device_address() { nmcli -g IP4.ADDRESS device show "$BH_REALNM_IFACE" 2>/dev/null | head -n 1; }

# True when $1 (a.b.c.d/prefix) lies in the DHCP range the peer hands out.
in_dhcp_range() {
    local address=${1%/*} first=$BH_REALNM_DHCP_FIRST last=$BH_REALNM_DHCP_LAST
    [ "${address%.*}" = "${first%.*}" ] || return 1
    [ "${address##*.}" -ge "${first##*.}" ] && [ "${address##*.}" -le "${last##*.}" ]
}

kernel_has_address() {
    ip -n "$BH_REALNM_CLIENT_NETNS" -4 -o address show dev "$BH_REALNM_IFACE" | grep -q " ${1%/*}/"
}

# Activates connection $1, waiting at most $2 seconds; prints how long it took.
activate() {
    local start status
    start=$(now)
    nmcli --wait "$2" connection up "$1" </dev/null
    status=$?
    echo "activation of '$1' ended with $status after $(elapsed_ms "$start") ms"
    return $status
}

expect_activated_with_address() {
    local name=$1 address
    check "'$name' is activated" [ "$(connection_state "$name")" = activated ]
    address=$(device_address)
    echo "address: ${address:-none}"
    check "'$name' got an address from the DHCP range" in_dhcp_range "${address:-none/0}"
    check "the kernel carries that address" kernel_has_address "${address:-none/0}"
}

case $mode in
wired)
    nmcli connection add type ethernet con-name bh-wired ifname "$BH_REALNM_IFACE" \
        autoconnect no ipv6.method disabled
    check "the connection is written into the private keyfile folder" \
        grep -rqs '^id=bh-wired$' "$BH_REALNM_KEYFILE_DIR"
    check "activation succeeds" activate bh-wired 20
    expect_activated_with_address bh-wired
    ;;
dot1x)
    add_peap() {
        nmcli connection add type ethernet con-name "$1" ifname "$BH_REALNM_IFACE" \
            autoconnect no ipv6.method disabled \
            802-1x.eap peap 802-1x.phase2-auth mschapv2 \
            802-1x.identity "$BH_REALNM_EAP_USER" 802-1x.password "$2" \
            802-1x.ca-cert "$BH_REALNM_CA_CERT" \
            802-1x.domain-suffix-match "$BH_REALNM_SERVER_CN" \
            802-1x.auth-timeout 10
    }
    add_peap bh-dot1x "$BH_REALNM_EAP_PASSWORD"
    check "activation with the right password succeeds" activate bh-dot1x 30
    expect_activated_with_address bh-dot1x
    check "the peer saw EAP succeed" grep -q 'CTRL-EVENT-EAP-SUCCESS' "$BH_REALNM_HOSTAPD_LOG"
    nmcli connection down bh-dot1x

    add_peap bh-dot1x-wrong "not-$BH_REALNM_EAP_PASSWORD"
    check "activation with a wrong password fails" fails activate bh-dot1x-wrong 40
    check "'bh-dot1x-wrong' is not activated" [ "$(connection_state bh-dot1x-wrong)" != activated ]
    check "the peer saw EAP fail" grep -q 'CTRL-EVENT-EAP-FAILURE' "$BH_REALNM_HOSTAPD_LOG"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

echo "$failures check(s) failed"
[ "$failures" = 0 ]
