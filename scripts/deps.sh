#!/bin/sh
# Installs the Debian packages the build, the program and the tests need.
# The fonts stand in for the faces the windows name (see rt::fontStandIns): DejaVu Sans Condensed (fonts-dejavu-extra) for Tahoma,
# Liberation Sans (fonts-liberation2) for Arial.
# galera-4, haproxy, rsync and socat: the tests' three-node cluster (scripts/cluster.sh).
# Only what is missing is installed; sudo is used when not running as root.
set -e

PKGS="cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n
mariadb-server mariadb-client odbc-mariadb unixodbc unixodbc-dev
libzip-dev libgsf-1-dev libexpat1-dev poppler-utils
fonts-dejavu-core fonts-dejavu-extra fonts-liberation2"
if [ "$1" = "--tests" ]; then
    PKGS="$PKGS libgtest-dev libbenchmark-dev clang libclang-rt-dev
libxlsxwriter-dev python3-openpyxl python3-xlwt python3-xlrd
xvfb openbox xdotool
galera-4 haproxy rsync socat"
fi

missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
echo "Instalando:$missing" >&2
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# mariadb-server's own service is not used: the scripts start a private server.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
