#!/usr/bin/env bash
# Starts the local Firebird server for the tests that go over TCP and sets up their user
# (TABELIX_TEST, allowed to create databases). Run as root; safe to run again.
set -euo pipefail

security_db=/var/lib/firebird/3.0/system/security3.fdb
server_log=/var/log/firebird/firebird3.0.log

fail() {
    echo "test-server: $*" >&2
    if [ -r "$server_log" ]; then
        echo "== the last lines of $server_log" >&2
        tail -n 20 "$server_log" >&2
    fi
    exit 1
}

# Whether a server answers on this machine, however it was started: a connection is asked
# for, and only a refused or failed network request means there is none. (A process name says
# nothing of a server started some other way, and a second server beside it would not start.)
server_answers() {
    local said
    said=$(echo 'quit;' | isql-fb -q -user TABELIX_PROBE -password none \
        "localhost:/nonexistent/tabelix-probe.fdb" 2>&1 || true)
    [[ $said != *"Unable to complete network request"* && $said != *"onnection refused"* &&
        $said != *"Failed to establish a connection"* ]]
}

if ! server_answers; then
    # A server that cannot read its security database starts again and again and never
    # answers. Such a file is put aside and made anew, as the package makes it.
    opened=$(echo 'select 1 from rdb$database;' |
        runuser -u firebird -- isql-fb -b -q -user SYSDBA "$security_db" 2>&1 || true)
    if [[ $opened == *"is not a valid database"* ]]; then
        aside="$security_db.broken-$(date +%Y%m%d%H%M%S)"
        echo "== $security_db does not open; it is kept as $aside and made anew"
        mv "$security_db" "$aside"
        DEBIAN_FRONTEND=noninteractive dpkg-reconfigure -fnoninteractive firebird3.0-server \
            >/dev/null 2>&1 || true
        [ -f "$security_db" ] || fail "could not make $security_db anew"
    fi
    /etc/init.d/firebird3.0 start || fail "the Firebird server did not start"
fi

# shellcheck disable=SC1091
. /etc/firebird/3.0/SYSDBA.password
work=$(mktemp -d /tmp/tabelix-admin-XXXXXX)
chmod 0777 "$work"
trap 'rm -rf "$work"' EXIT
cat >"$work/user.sql" <<SQL
create database 'localhost:$work/admin.gdb' user 'SYSDBA' password '$ISC_PASSWORD';
create or alter user TABELIX_TEST password 'tabelix-test' using plugin Srp;
grant create database to user TABELIX_TEST;
commit;
drop database;
SQL

# The server listens a moment after it has started; it gets half a minute.
for attempt in $(seq 60); do
    if isql-fb -q -i "$work/user.sql" >"$work/isql.out" 2>&1; then
        echo "== Firebird server ready for the tests"
        exit 0
    fi
    rm -f "$work/admin.gdb"
    sleep 0.5
done
cat "$work/isql.out" >&2
fail "the server did not take the test user after $attempt attempts"
