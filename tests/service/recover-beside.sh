#!/bin/sh
# Repairs a damaged tabelix database with the engine's own tools and leaves the repaired
# copy as new.gdb beside this file. tabelix runs it, with its connection closed, as
#
#     /bin/sh "<program folder>/recover.sh"  "<database>"
#
# where <database> is the name the program connects with: a bare path (the engine inside
# the program opens the file) or host:path (a server). The user name and password come
# from ISC_USER and ISC_PASSWORD, which the program sets for it.
#
# The database it is given is never changed: after a failed repair it is still the file it
# was, and the program keeps it as its safety copy after a good one. While this runs the
# program holds the database file, so that nobody saves into it meanwhile: no engine opens
# it, neither a workstation's nor the server's nor these tools. The file (on this computer,
# a server's too) is therefore copied first, and everything is done to the copy by the
# engine inside the tools. The repair: gfix validates without changing anything, gbak backs
# the copy up and restores the backup into a new file (a server's through the server, in the
# database's own folder), and gfix validates that file. When gbak cannot read the copy as it
# is, the copy is mended with gfix and backed up again. The exit code is 0 only when new.gdb
# is a sound database that nothing holds open. Everything it does is written to recover.log
# beside it.

here=$(cd "$(dirname "$0")" && pwd) || exit 1
exec >>"$here/recover.log" 2>&1

database=$1
new=$here/new.gdb
backup=$here/recover.gbk.$$

echo "== $(date '+%d.%m.%Y %H:%M:%S') repair of $database"
if [ -z "$database" ]; then
    echo "no database named"
    exit 2
fi
for tool in gfix gbak; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (Debian package firebird3.0-utils)"
        exit 1
    fi
done

# A server writes the new database itself, so it is made in the database's own folder,
# which the server can reach, and then moved here.
case $database in
/*)
    server=
    file=$database
    made=$new
    target=$new
    ;;
*:*)
    server=${database%%:*}
    file=${database#*:}
    made=${file%/*}/recover.$$.gdb
    target=$server:$made
    ;;
*)
    server=
    file=$database
    made=$new
    target=$new
    ;;
esac
work=$here/recover.$$.work.gdb

cleanup() {
    rm -f "$backup" "$work"
    if [ "$made" != "$new" ]; then
        rm -f "$made"
    fi
}
trap cleanup EXIT
fail() {
    echo "failed: $*"
    rm -f "$new"
    exit 1
}

# An earlier repair's result is replaced by this one.
rm -f "$new"

# The file is worked on in a copy of its own, so that not even the engine's own bookkeeping
# touches it.
echo "-- copy: $work"
cp "$file" "$work" ||
    fail "the database file could not be copied to $work (it must be readable here)"
source=$work
echo "-- validation (read only)"
gfix -v -full -n "$source"
echo "-- backup"
if ! gbak -b -v -g -ig -l "$source" "$backup"; then
    rm -f "$backup"
    echo "-- mend of the copy"
    gfix -mend -full -ignore "$work" || fail "gfix could not mend the copy"
    gbak -b -v -g -ig -l "$work" "$backup" || fail "gbak could not back the mended copy up"
fi
echo "-- restore into $target"
gbak -c -v "$backup" "$target" || fail "gbak could not restore the backup"
echo "-- validation of the result"
report=$(gfix -v -full -n "$target" 2>&1)
status=$?
echo "$report"
if [ $status -ne 0 ] || printf '%s\n' "$report" | grep -qi "error"; then
    fail "the restored database is not sound"
fi
if [ "$made" != "$new" ]; then
    mv "$made" "$new" || fail "the restored database could not be moved to $new"
fi
echo "== repaired database: $new"
exit 0
