#!/bin/bash
# Runs a command on a private X server, through Qt's xcb platform.
# usage: under_xvfb.sh [--openbox] [--dpi N] [--limit KIB] COMMAND...
#   --openbox   with a real window manager
#   --dpi N     Qt reads the screen as N pixels per inch
#   --limit KIB the command (not the X server) under ulimit -v KIB
set -u
source "$(dirname "$0")/../../scripts/xvfb-session.sh"
with_openbox=
dpi=96
limit=unlimited
while [ $# -gt 0 ]; do
    case $1 in
        --openbox) with_openbox=1; shift ;;
        --dpi) dpi=$2; shift 2 ;;
        --limit) limit=$2; shift 2 ;;
        *) break ;;
    esac
done
start_xvfb || exit 1
if [ -n "$with_openbox" ]; then
    start_openbox || exit 1
fi
(ulimit -v "$limit" && QT_QPA_PLATFORM=xcb QT_FONT_DPI=$dpi "$@")
