#!/bin/bash
# A three-node MariaDB Galera cluster and its HAProxy on one machine, in a
# folder of their own, reached on loopback only: for tests and benchmarks of
# the program against more than one server (the README's "More than one
# server" gives the same layout on real machines).
#
#   cluster.sh start DIR [BASE]    create on first use, start what is not
#                                  running, wait until every node is Synced
#                                  and HAProxy listens
#   cluster.sh stop DIR            HAProxy, then the nodes (3, 2, 1), by pid
#   cluster.sh node DIR N CMD      node N (1..3): start | stop | kill (SIGKILL)
#                                  | pid | port | state (wsrep_local_state_comment)
#                                  | client [ARGS] (the mariadb client on its socket)
#   cluster.sh active DIR          the node HAProxy sends new connections to
#                                  (1..3; empty while it knows none up)
#   cluster.sh wait-active DIR N [SECONDS]
#                                  waits until HAProxy sends to node N
#   cluster.sh port DIR            HAProxy's port (the workstations' address)
#   cluster.sh client DIR [ARGS]   the mariadb client, as the administrator, on
#                                  a running node's socket
#   cluster.sh odbc DIR DSN DB [N] an ODBC data source DSN for database DB
#                                  through HAProxy, or straight to node N
#   cluster.sh grants DIR DB USER  as dbserver.sh grants (replicated to every node)
#
# Ports (all below the ephemeral range 32768-60999): HAProxy BASE; node N
# clients BASE+N, Galera BASE+10+N, IST BASE+20+N, SST BASE+30+N. BASE is
# drawn from 20000-31900 on first use (or given) and kept in DIR/base.
#
# Every node writes its position to grastate.dat on a clean stop. A node
# that was killed has none: its start first recovers the position from its
# own InnoDB logs (mariadbd --wsrep-recover) and rejoins from there, taking
# the writes it missed from a running node (IST). With no node running the
# cluster is started again from the node that is safe to bootstrap (the last
# one stopped), or, after a kill of all three, from the most advanced one.
#
# The HAProxy health check (DIR/check_node.sh, run every second) asks the
# node for wsrep_local_state: a node that is not Synced (4) is down. Node 1
# takes the connections, nodes 2 and 3 are backups; when node 1 comes back,
# the sessions on a backup are closed so that one node is written at a time.
set -euo pipefail

cmd="${1:-}"; dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { sed -n '2,40p' "$0" >&2; exit 2; }
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
me="$(id -un)"
# The nodes' processes. A full copy between nodes (SST) runs rsync as a
# daemon on the receiving node, which, started by root, switches to "nobody":
# started by root, the nodes therefore run as "nobody" and own their folders.
srv="$me"
if [ "$(id -u)" = 0 ]; then srv=nobody; chmod 755 "$dir"; fi
provider=/usr/lib/galera/libgalera_smm.so

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

base() {
    if [ -f "$dir/base" ]; then cat "$dir/base"; return; fi
    local b="${1:-}" tries=0 p ok
    while :; do
        [ -z "$b" ] && b=$(( 20000 + (RANDOM % 1190) * 10 ))
        ok=1
        for p in $b $((b+1)) $((b+2)) $((b+3)) $((b+11)) $((b+12)) $((b+13)) $((b+21)) $((b+22)) $((b+23)) \
                 $((b+31)) $((b+32)) $((b+33)); do
            port_free "$p" || { ok=0; break; }
        done
        [ $ok = 1 ] && break
        tries=$((tries + 1)); [ $tries -lt 50 ] || { echo "no hay puertos libres" >&2; exit 1; }
        b=""
    done
    echo "$b" > "$dir/base"
    echo "$b"
}

given=""; [ "$cmd" = start ] && given="${3:-}"
B="$(base "$given")"
ndir() { echo "$dir/node$1"; }
nport() { echo $((B + $1)); }
sock() { echo "$(ndir "$1")/mysqld.sock"; }
pidof_node() { local f; f="$(ndir "$1")/mysqld.pid"; [ -f "$f" ] && cat "$f" || true; }
running() { local p; p="$(pidof_node "$1")"; [ -n "$p" ] && kill -0 "$p" 2>/dev/null; }
admin() { local n="$1"; shift; mariadb --no-defaults --socket="$(sock "$n")" -u "$me" "$@"; }
state_of() { admin "$1" -N -B -e "SHOW GLOBAL STATUS LIKE 'wsrep_local_state'" 2>/dev/null | cut -f2; }

options() {
    local n="$1" d; d="$(ndir "$n")"
    echo --no-defaults --user="$srv" --datadir="$d/data" --tmpdir="$d/tmp" --socket="$d/mysqld.sock" \
        --pid-file="$d/mysqld.pid" --log-error="$d/error.log" \
        --bind-address=127.0.0.1 --port="$(nport "$n")" --skip-name-resolve \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_spanish_ci \
        --innodb-buffer-pool-size=128M --innodb-log-file-size=48M \
        --innodb-flush-log-at-trx-commit=2 --skip-log-bin \
        --binlog-format=ROW --innodb-autoinc-lock-mode=2 \
        --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=molvek \
        --wsrep-cluster-address="gcomm://127.0.0.1:$((B+11)),127.0.0.1:$((B+12)),127.0.0.1:$((B+13))" \
        --wsrep-node-name="node$n" --wsrep-node-address="127.0.0.1:$((B+10+n))" \
        --wsrep-node-incoming-address="127.0.0.1:$(nport "$n")" \
        --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$((B+10+n));ist.recv_addr=127.0.0.1:$((B+20+n));gcache.size=256M;gcs.fc_limit=128" \
        --wsrep-slave-threads=4 \
        --wsrep-sst-method="rsync" --wsrep-sst-receive-address="127.0.0.1:$((B+30+n))" \
        --wsrep-mode=REQUIRED_PRIMARY_KEY ${MOLVEK_DBSERVER_OPTIONS:-}
}

grastate() { local f; f="$(ndir "$1")/data/grastate.dat"; [ -f "$f" ] && grep "^$2:" "$f" | awk '{print $2}' || true; }

# The position of a node stopped without writing it (seqno -1): from its logs.
recovered_position() {
    local n="$1" d log pos
    d="$(ndir "$n")"; log="$d/recover.log"
    rm -f "$log"
    # shellcheck disable=SC2046
    mariadbd $(options "$n" | sed "s|--log-error=[^ ]*|--log-error=$log|") --wsrep-recover >/dev/null 2>&1 || true
    pos="$(grep -o 'Recovered position: [^ ]*' "$log" 2>/dev/null | tail -1 | awk '{print $3}')"
    echo "$pos"
}

# Starts node n (joining, or bootstrapping a new cluster when asked) and waits
# until it is Synced.
start_node() {
    local n="$1" bootstrap="${2:-}" d extra="" pos seqno logstart pid
    running "$n" && return 0
    d="$(ndir "$n")"
    mkdir -p "$d/tmp" "$d/data"
    [ "$srv" = "$me" ] || chown -R "$srv" "$d"
    seqno="$(grastate "$n" seqno)"
    if [ "$seqno" = "-1" ] && [ -d "$d/data/mysql" ]; then
        pos="$(recovered_position "$n")"
        [ -n "$pos" ] && extra="--wsrep-start-position=$pos"
    fi
    if [ -n "$bootstrap" ]; then
        sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "$d/data/grastate.dat" 2>/dev/null || true
        extra="$extra --wsrep-new-cluster"
    fi
    logstart=$(stat -c %s "$d/error.log" 2>/dev/null || echo 0)
    # shellcheck disable=SC2046
    mariadbd $(options "$n") $extra >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 1200); do
        if [ "$(state_of "$n")" = 4 ]; then return 0; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "El nodo $n no arrancó; ver $d/error.log" >&2
    tail -c +"$((logstart + 1))" "$d/error.log" 2>/dev/null | tail -20 >&2 || true
    exit 1
}

stop_node() {
    local n="$1" pid
    pid="$(pidof_node "$n")"
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$(ndir "$n")/mysqld.pid"
}

# First use: node 1 made and bootstrapped, with the health check's user;
# nodes 2 and 3 then join and receive a full copy (SST).
create() {
    local d1 pass
    d1="$(ndir 1)"
    mkdir -p "$d1/tmp"
    [ "$srv" = "$me" ] || chown -R "$srv" "$d1"
    mariadb-install-db --no-defaults --datadir="$d1/data" --user="$srv" --tmpdir="$d1/tmp" \
        --skip-test-db --skip-name-resolve --force --auth-root-authentication-method=socket \
        >"$d1/install.log" 2>&1 || { cat "$d1/install.log" >&2; exit 1; }
    start_node 1 bootstrap
    pass="$(head -c 18 /dev/urandom | base64 | tr -dc A-Za-z0-9)"
    admin 1 -e "CREATE USER IF NOT EXISTS 'molvek_check'@'127.0.0.1' IDENTIFIED BY '$pass';"
    (umask 077; printf '[client]\nuser=molvek_check\npassword=%s\n' "$pass" > "$dir/check.cnf")
}

haproxy_config() {
    cat > "$dir/check_node.sh" <<CHECK
#!/bin/sh
# HAProxy's external check: up only when the node is Synced (wsrep_local_state 4).
# Arguments: proxy address, proxy port, server address, server port.
state=\$(mariadb --defaults-file="$dir/check.cnf" -h "\$3" -P "\$4" --connect-timeout=2 -N -B \\
    -e "SHOW GLOBAL STATUS LIKE 'wsrep_local_state'" 2>/dev/null | cut -f2)
[ "\$state" = 4 ]
CHECK
    chmod 755 "$dir/check_node.sh"
    cat > "$dir/haproxy.cfg" <<CFG
global
    maxconn 1024
    pidfile $dir/haproxy.pid
    stats socket $dir/haproxy.sock mode 600 level admin
    external-check
    insecure-fork-wanted

defaults
    mode tcp
    timeout connect 3s
    # At least the server's wait_timeout (8 h), so that HAProxy never cuts
    # off an idle workstation before the server would.
    timeout client 8h
    timeout server 8h
    retries 2

listen molvek
    bind 127.0.0.1:$B
    option external-check
    external-check path "/usr/bin:/bin"
    external-check command $dir/check_node.sh
    default-server inter 1s fall 2 rise 2 on-marked-down shutdown-sessions
    server node1 127.0.0.1:$((B+1)) check on-marked-up shutdown-backup-sessions
    server node2 127.0.0.1:$((B+2)) check backup
    server node3 127.0.0.1:$((B+3)) check backup
CFG
}

haproxy_running() { [ -f "$dir/haproxy.pid" ] && kill -0 "$(cat "$dir/haproxy.pid")" 2>/dev/null; }

stat_lines() { echo "show stat" | socat - "UNIX-CONNECT:$dir/haproxy.sock" 2>/dev/null; }

# The node new connections go to: node 1 when up, else the first backup up.
active() {
    local s n
    s="$(stat_lines)"
    for n in 1 2 3; do
        if echo "$s" | awk -F, -v n="node$n" '$1=="molvek" && $2==n {print $18}' | grep -q '^UP'; then
            echo "$n"; return
        fi
    done
}

case "$cmd" in
start)
    [ -d "$(ndir 1)/data/mysql" ] || create
    if ! running 1 && ! running 2 && ! running 3; then
        first=""
        for n in 1 2 3; do [ "$(grastate "$n" safe_to_bootstrap)" = 1 ] && { first=$n; break; }; done
        if [ -z "$first" ]; then
            best=-2
            for n in 1 2 3; do
                s="$(grastate "$n" seqno)"
                [ "$s" = "-1" ] && s="$(recovered_position "$n" | sed 's/.*://')"
                [ -n "$s" ] && [ "$s" -gt "$best" ] && { best=$s; first=$n; }
            done
        fi
        start_node "${first:-1}" bootstrap
    fi
    for n in 1 2 3; do start_node "$n"; done
    if ! haproxy_running; then
        haproxy_config
        haproxy -f "$dir/haproxy.cfg" -D
    fi
    for _ in $(seq 1 100); do [ -n "$(active)" ] && exit 0; sleep 0.1; done
    echo "HAProxy no ve ningún nodo" >&2; exit 1
    ;;
stop)
    if haproxy_running; then
        pid="$(cat "$dir/haproxy.pid")"; kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        rm -f "$dir/haproxy.pid"
    fi
    for n in 3 2 1; do stop_node "$n"; done
    ;;
node)
    n="${3:-}"; what="${4:-}"
    case "$n" in 1|2|3) ;; *) echo "nodo 1, 2 o 3" >&2; exit 2 ;; esac
    case "$what" in
    start) start_node "$n" ;;
    stop) stop_node "$n" ;;
    kill) p="$(pidof_node "$n")"; [ -n "$p" ] && kill -9 "$p" 2>/dev/null || true
          for _ in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done ;;
    pid) pidof_node "$n" ;;
    port) nport "$n" ;;
    state) admin "$n" -N -B -e "SHOW GLOBAL STATUS LIKE 'wsrep_local_state_comment'" | cut -f2 ;;
    client) shift 4; exec mariadb --no-defaults --socket="$(sock "$n")" -u "$me" "$@" ;;
    *) echo "orden de nodo desconocida: $what" >&2; exit 2 ;;
    esac
    ;;
active) active ;;
wait-active)
    want="${3:-}"; secs="${4:-30}"
    for _ in $(seq 1 $((secs * 10))); do [ "$(active)" = "$want" ] && exit 0; sleep 0.1; done
    exit 1
    ;;
port) echo "$B" ;;
client)
    shift 2
    for n in 1 2 3; do
        if running "$n"; then exec mariadb --no-defaults --socket="$(sock "$n")" -u "$me" "$@"; fi
    done
    echo "ningún nodo en marcha" >&2; exit 1
    ;;
odbc)
    [ -n "${3:-}" ] && [ -n "${4:-}" ] || { echo "uso: $0 odbc DIR DSN DB [N]" >&2; exit 2; }
    p="$B"; [ -n "${5:-}" ] && p="$(nport "$5")"
    cat <<ODBC
[$3]
Driver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so
SERVER=127.0.0.1
PORT=$p
DATABASE=$4
CHARSET=utf8mb4
ODBC
    ;;
grants)
    "$(dirname "$0")/dbserver.sh" grants-sql "$dir" "${3:-}" "${4:-}" | "$0" client "$dir"
    ;;
*)
    echo "orden desconocida: $cmd" >&2; exit 2 ;;
esac
