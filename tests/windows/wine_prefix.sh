#!/bin/sh
# The Wine prefix of the Windows tests. "start" creates it when it is
# missing (about 15 s on a new prefix) and starts one wineserver that stays
# for the whole run, so each test's start takes a fraction of a second;
# "stop" ends that server.
#
# Usage: wine_prefix.sh start|stop PREFIX
set -eu
export WINEPREFIX="$2" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer for a console program's prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$1" in
start)
    mkdir -p "$WINEPREFIX"
    # Nothing started here may hold the caller's output open.
    exec </dev/null >/dev/null 2>&1
    wineserver -p || true  # already running from an interrupted run: keep it
    [ -f "$WINEPREFIX/system.reg" ] || wineboot --init
    # The prefix's own services start now, not with the first test (whose
    # output pipe they would keep open).
    wineboot
    ;;
stop)
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
