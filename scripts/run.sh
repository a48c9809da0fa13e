#!/bin/sh
# Starts the application bundle given as $1.
set -eu
exec "$1/Contents/MacOS/node-manager"
