#!/bin/sh
# Installs the Debian 12 packages that building, running and testing need, when they are missing.
set -eu
packages="cmake ninja-build g++ qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev libkf5archive-dev lld iproute2 util-linux xvfb xauth"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
