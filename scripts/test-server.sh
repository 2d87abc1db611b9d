#!/usr/bin/env bash
# Starts the local Firebird server for the tests that go over TCP and sets up their user
# (TABELIX_TEST, allowed to create databases). Run as root; safe to run again.
set -euo pipefail

if ! pidof fbguard >/dev/null && ! pidof firebird >/dev/null; then
    /etc/init.d/firebird3.0 start
fi
for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null && break
    sleep 0.2
done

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
isql-fb -q -i "$work/user.sql"
echo "== Firebird server ready for the tests"
