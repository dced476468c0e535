#!/bin/sh
# Runs the given test program on a private session bus with gnome-keyring's
# Secret Service unlocked, in a private home folder removed afterwards.
# Without the packages the program still runs, told why, so it skips.
set -u
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    TWK_KEYRING_MISSING="$tool is not installed (scripts/setup installs gnome-keyring and dbus-bin)"
    export TWK_KEYRING_MISSING
    exec "$@"
  fi
done
home=$(mktemp -d /tmp/twk-keyring-XXXXXX)
mkdir -m 700 "$home/run"
HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  TWK_KEYRING_HOME="$home" \
  dbus-run-session -- sh -c 'printf %s "keyring-test-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
status=$?
rm -rf "$home"
exit $status
