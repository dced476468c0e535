#!/bin/sh
# Runs a command on a private session bus. The accessibility bus that it
# starts when GTK asks keeps its socket in the runtime folder: a folder of
# this run's own, so that runs side by side never share one.
set -e
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime dbus-run-session -- "$@"
