#!/bin/bash
# Brings an existing database up to what this version of the program reads:
# first the cash sums (db/cash_sums.sh), then each step of db/upgrade.d/ in
# the order of its file name. Every step is written so that running it again
# changes nothing (CREATE ... IF NOT EXISTS, ADD ... IF NOT EXISTS), so the
# whole script may run at every start, also while workstations are working.
#
#   db/upgrade.sh CLIENT-COMMAND...
#
# The client command reads SQL on its standard input, connected to the
# program's database as a user that may alter tables and create triggers,
# e.g.
#   db/upgrade.sh mariadb -u admin -p molvek
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 CLIENT-COMMAND... (for example: mariadb -u admin -p molvek)" >&2
    exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
"$here/cash_sums.sh" "$@"
for step in "$here"/upgrade.d/*.sql; do
    [ -e "$step" ] || continue
    "$@" < "$step"
done
