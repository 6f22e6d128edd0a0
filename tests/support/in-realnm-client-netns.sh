#!/bin/bash
# Runs a command inside the network namespace where with-real-nm's
# NetworkManager runs, so that the command sees the interface NetworkManager
# configures (its addresses are read from the machine, not over D-Bus). The
# private buses are reached through their socket files and still work there.
#
#   with-real-nm -- in-realnm-client-netns.sh -- COMMAND [ARGS...]
set -u
[ "${1:-}" = "--" ] && shift
if [ -z "${BH_REALNM_CLIENT_NETNS:-}" ]; then
    echo "in-realnm-client-netns.sh: run me under tests/support/with-real-nm" >&2
    exit 2
fi
exec ip netns exec "$BH_REALNM_CLIENT_NETNS" "$@"
