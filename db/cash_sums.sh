#!/bin/bash
# Brings an existing database up to the cash sums the saves read: creates the
# table caja_sumas and its triggers on caja where they are missing (the
# triggers are made anew, so an older definition is replaced) and refills the
# two sums from the whole ledger. Safe to run any number of times, also while
# workstations are working: the refill holds the sums row while it sums, so
# no change of caja is counted twice or lost.
#
#   db/cash_sums.sh CLIENT-COMMAND...
#
# The client command reads SQL on its standard input, connected to the
# program's database as a user that may create tables and triggers, e.g.
#   db/cash_sums.sh mariadb -u admin -p molvek
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 CLIENT-COMMAND... (for example: mariadb -u admin -p molvek)" >&2
    exit 2
fi
schema="$(dirname "$0")/schema.sql"
{
    # The definitions are those of the schema, between its cash-sums marks.
    sed -n '/^-- >>> cash sums/,/^-- <<< cash sums/p' "$schema"
    cat <<'SQL'
-- The sums row is locked first: a change of caja made meanwhile waits in
-- its trigger and adds itself after the refill, one committed before is in
-- the sums read below.
SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED;
START TRANSACTION;
SELECT ID FROM caja_sumas WHERE ID = 1 FOR UPDATE;
UPDATE caja_sumas
   SET ENTRADAS = (SELECT IFNULL(SUM(CASE WHEN TIPO_OPERACION IN (1, 4, 6) THEN IMPORTE END), 0) FROM caja),
       SALIDAS = (SELECT IFNULL(SUM(CASE WHEN TIPO_OPERACION IN (2, 3, 5) THEN IMPORTE END), 0) FROM caja)
 WHERE ID = 1;
COMMIT;
SQL
} | "$@"
