#!/bin/sh
# A PipeWire whose session manager has stopped links no stream: opening the
# device would wait for ever. The program must not be held: SIGTERM during
# the open ends it at once, and left alone it gives up within the open's
# limit, says why, and ends (with --play and no other output, status 1).
#   check-unlinked.sh PROGRAM SERVER-SCRIPT SERVER-NAME
set -u
BIN=$1
SERVER=$2
NAME=$3
. "$(dirname "$0")/common.sh"
cleanup() { sh "$SERVER" stop "$NAME"; cleanup_common; }
trap cleanup EXIT
sh "$SERVER" start "$NAME" || fail "could not start the server"
# The session manager alone stops; PipeWire stays.
kill "$(cat "${TMPDIR:-/tmp}/lw-pipewire-test/$NAME/wireplumber.pid")"
sleep 0.3

# SIGTERM 1 s into the open: ended within half a second.
# shellcheck disable=SC2086
env -i $CLEAN "$BIN" --play medium --audio-driver pipewire >"$work/term.log" 2>&1 &
pid=$!
sleep 1
end_with_term $pid 5
echo "check-unlinked: SIGTERM during the open: $ended"
[ "$ended" != hung ] || { cat "$work/term.log" >&2; fail "SIGTERM during the device's open did not end the program"; }

# Left alone: it gives up on the open (5 s) and says why.
# shellcheck disable=SC2086
env -i $CLEAN timeout -s KILL 15 "$BIN" --play medium --audio-driver pipewire >"$work/alone.log" 2>&1
status=$?
echo "check-unlinked: left alone: exit status $status"
[ "$status" = 1 ] || { cat "$work/alone.log" >&2; fail "left alone it ended with status $status, not 1"; }
grep -q "did not open a stream within 5 s" "$work/alone.log" || { cat "$work/alone.log" >&2; fail "it did not say why"; }
