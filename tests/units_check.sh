#!/usr/bin/env bash
# The telnet service's systemd units, as systemd reads them: every key known,
# the socket and its service a pair, the program they start there.
# Usage: units_check.sh SOURCE_DIR PROGRAM
set -euo pipefail
source=$1 program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$source"/packaging/tovaskel-apply-telnet.socket "$source"/packaging/tovaskel-apply-telnet@.service "$dir"/
grep -q '^ExecStart=/usr/bin/tovaskel-apply --door ' "$dir/tovaskel-apply-telnet@.service" ||
  { echo "FAIL: the service does not start /usr/bin/tovaskel-apply --door" >&2; exit 1; }
grep -qx 'Accept=yes' "$dir/tovaskel-apply-telnet.socket" || { echo "FAIL: the socket does not accept" >&2; exit 1; }
# The installed program, here the one just built.
sed -i "s|^ExecStart=/usr/bin/tovaskel-apply |ExecStart=$program |" "$dir/tovaskel-apply-telnet@.service"
said=$(systemd-analyze verify --man=no "$dir/tovaskel-apply-telnet.socket" "$dir/tovaskel-apply-telnet@.service" 2>&1) ||
  { echo "FAIL: $said" >&2; exit 1; }
[ -z "$said" ] || { echo "FAIL: systemd-analyze says: $said" >&2; exit 1; }
echo "the units verify"
