#!/bin/sh
# Installs the Debian packages the project needs, when any is missing.
# As root it runs apt-get itself; otherwise it prints the one command to run.
set -eu
packages="build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libicu-dev
  libplist-dev uuid-dev zlib1g-dev libgtk-4-dev procps psmisc
  xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-gi
  gir1.2-atspi-2.0 xdotool x11-apps x11-utils imagemagick fonts-dejavu-core linux-perf
  clang-format clang-tidy shellcheck
  gobjc++ gnustep-make libgnustep-gui-dev gnustep-back0.29-cairo libglib2.0-bin"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  # shellcheck disable=SC2086 # one word for each package
  apt-get install -y --no-install-recommends $missing
else
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends$missing" >&2
  exit 1
fi
