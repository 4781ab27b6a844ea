#!/bin/sh
# with-keyring.sh keyring|none COMMAND [ARG...]
# Runs COMMAND on a desktop of its own. "keyring": a private session bus with
# GNOME Keyring's secret service, whose login keyring it makes and unlocks;
# "none": no session bus at all. Home, configuration, keyrings and runtime
# files live in a temporary folder that goes afterwards, so the user's own
# are never touched.
set -u
mode=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/qav-keyring.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime"
# No other bus, display or desktop that QtKeychain might turn to.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION
unset GNOME_KEYRING_CONTROL

case $mode in
keyring)
    # The daemon ends with the bus.
    dbus-run-session -- sh -c \
        'printf %s unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' sh "$@"
    ;;
none)
    "$@"
    ;;
*)
    echo "usage: with-keyring.sh keyring|none COMMAND [ARG...]" >&2
    exit 2
    ;;
esac
