#!/usr/bin/env bash
# The installed layout as the maintainer scripts make it: tabelix-layout run as root, on
# folders of its own in place of /opt/tabelix and /var/opt/tabelix, with an account and a
# member of a group of its own. A new installation; an upgrade from the layout of version
# 1.0.0.1 (the data beside the programs, the folder the group's), held back while a program
# has its files open, then keeping every file and never writing over one in the new place;
# links and named pipes a member planted, which gain nothing at the next configuration.
# A doc a member planted in the earlier, group-writable program folder is put aside by the
# preinst before the package's own is unpacked. The postinst, which runs tabelix-layout, fails
# whenever the data folder is not prepared.
#     test_layout.sh <tabelix-layout> <tabelix-prepare> <tabelix-child> <preinst> <postinst>
set -uo pipefail
if [ "$(id -u)" -ne 0 ]; then
    echo "needs root to make users and give folders away"
    exit 77
fi
layout=$1
prepare=$2
child=$3
preinst_source=$4
postinst_source=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if ! eval "$1"; then fail "$2"; fi; }

if [ "$(stat -c '%G %a' /tmp/firebird 2>/dev/null)" != "firebird 1770" ]; then
    echo "FAIL: /tmp/firebird is not the engine's lock folder of the group firebird, 1770"
    exit 1
fi
work=$(mktemp -d)
chmod 0755 "$work"
group=tbxl$$
account=${group}s
member=${group}m
holder=
# The tools of the user database give up when another one holds its lock (exit code 1 or
# 10): tried again for a while, since other tests may be making users of their own.
users_tool() {
    local attempt status
    for attempt in $(seq 40); do
        "$@"
        status=$?
        [ "$status" -ne 1 ] && [ "$status" -ne 10 ] && return "$status"
        sleep 0.25
    done
    return "$status"
}
cleanup() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    for user in "$account" "$member"; do
        uid=$(id -u "$user" 2>/dev/null) && rm -rf "/tmp/tabelix-engine-$uid"
        rm -rf "/tmp/runtime-$user"
        users_tool userdel "$user" 2>/dev/null
    done
    users_tool groupdel "$group" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
users_tool groupadd "$group" || exit 1
for user in "$account" "$member"; do
    users_tool useradd --system --no-create-home --home-dir /nonexistent --gid "$group" --groups firebird \
        --shell /usr/sbin/nologin "$user" || exit 1
done
install -m 0755 "$child" "$work/tabelix-child"
as_member() { setpriv --reuid="$member" --regid="$group" --init-groups -- "$@"; }
member_connects() { as_member env QT_QPA_PLATFORM=offscreen "$work/tabelix-child" connect "$1" >/dev/null 2>&1; }
owner_and_mode() { stat -c '%U:%G %a' "$1"; }
# Everything of a folder that anybody outside the owner and the group may use.
open_to_others() { find "$1" ! -type l -perm /o=rwx; }
# A program folder of this version: the programs and the user's guide, root's.
programs() {
    mkdir -p "$1"
    install -m 0755 "$prepare" "$1/tabelix-prepare"
    install -m 0755 "$layout" "$1/tabelix-layout"
    install -m 0755 "$child" "$1/tabelix"
    install -d -m 0755 "$1/doc/images"
    echo "<html></html>" >"$1/doc/index.html"
    chmod 0644 "$1/doc/index.html"
}
ini_value() { sed -n "s/^$2=//p" "$1" | tr -d '\r'; }
# The package's postinst on the folders $program and $data, for the test's group and account.
run_postinst() {
    sed -e "s|@TABELIX_FOLDER@|$program|; s|@TABELIX_DATA_FOLDER@|$data|" \
        -e "s|^group=tabelix\$|group=$group|; s|^account=tabelix\$|account=$account|" \
        "$postinst_source" >"$work/postinst"
    sh "$work/postinst" configure
}
not_prepared() { grep -q "tabelix: the data folder $data is not prepared" "$1"; }

# --- a new installation --------------------------------------------------------------------
program=$work/new/opt/tabelix
data=$work/new/var/opt/tabelix
programs "$program"
run_postinst >"$work/new.log" 2>&1
check '[ $? -eq 0 ]' "a new installation is prepared: $(cat "$work/new.log")"
check 'grep -q "the database $data/tabelix.gdb is ready" "$work/new.log"' \
    "the postinst says that the new database is ready: $(cat "$work/new.log")"
check '[ "$(owner_and_mode "$program")" = "root:root 755" ]' \
    "the program folder is root's alone: $(owner_and_mode "$program")"
check '[ "$(cat "$program/doc/index.html")" = "<html></html>" ] && [ ! -e "$data/doc" ]' \
    "the user's guide stays beside the programs: $(ls -A "$program")"
check '[ "$(owner_and_mode "$data")" = "root:$group 2770" ]' \
    "the data folder is the group's with the set-group-ID bit: $(owner_and_mode "$data")"
check '[ "$(owner_and_mode "$data/tabelix.gdb")" = "$account:$group 660" ]' \
    "the account made the database for the group: $(owner_and_mode "$data/tabelix.gdb")"
check '[ "$(owner_and_mode "$data/tabelix.ini")" = "$account:$group 660" ]' \
    "the settings are the group's: $(owner_and_mode "$data/tabelix.ini")"
for made in recover.sh templates/razdel1.xltx templates/razdelsw.xltx samples/lpu.dbf rp_trep.dbf; do
    check '[ -s "$data/$made" ]' "the preparation made $made"
done
check '[ -z "$(open_to_others "$data")" ]' "nobody outside the group may use: $(open_to_others "$data")"
check 'member_connects "$data/tabelix.gdb"' "a member of the group works in the new database"

# --- an upgrade from the layout of version 1.0.0.1 --------------------------------------
program=$work/upgrade/opt/tabelix
data=$work/upgrade/var/opt/tabelix
programs "$program"
# as the postinst of that version left it, and as its members used it
chgrp "$group" "$program"
chmod 2775 "$program"
(umask 002 && "$prepare" "$program" >/dev/null)
chgrp "$group" "$program/tabelix.gdb" "$program/tabelix.ini"
chmod 0660 "$program/tabelix.gdb" "$program/tabelix.ini"
password=$(ini_value "$program/tabelix.ini" Password)
printf '[Init]\nIB Server=\nIB datafile=%s/tabelix.gdb\nUser name=SYSDBA\nPassword=%s\n\n[Other]\nArchiving directory=%s/\nShow pack button=0\n' \
    "$program" "$password" "$program" >"$program/tabelix.ini"
as_member sh -c "umask 002 && mkdir -p '$program/arh/out/2026/12/18' &&
    echo exchange >'$program/arh/out/2026/12/18/FRP5.dbf' && echo backup >'$program/18122026tabelix.gbk' &&
    echo log >'$program/tabelix.log' && echo hidden >'$program/.hidden'"
install -m 0755 /bin/true "$program/rar" # an administrator's archiver
(cd "$program" && find . -path ./doc -prune -o -type f ! -name tabelix ! -name tabelix-prepare ! -name tabelix-layout \
    ! -name rar ! -name tabelix.ini ! -name tabelix.log -exec md5sum {} + | sort) >"$work/before"
# the new data folder has a log of its own already
mkdir -p "$data"
echo "the new place's own" >"$data/tabelix.log"

# a program of the earlier version still has the database open
sleep 600 <"$program/tabelix.gdb" &
holder=$!
# the layout looks at the open files as it starts: the holder has opened the database first
for _ in $(seq 1200); do
    [ "$(readlink "/proc/$holder/fd/0" 2>/dev/null)" = "$program/tabelix.gdb" ] && break
    sleep 0.05
done
run_postinst >"$work/held.log" 2>&1
check '[ $? -ne 0 ]' "the configuration fails while the database is held"
check 'not_prepared "$work/held.log"' "the postinst says the data folder is not prepared: $(cat "$work/held.log")"
check 'grep -q "has files of $program open" "$work/held.log"' \
    "it says why nothing moved: $(cat "$work/held.log")"
check '[ -e "$program/tabelix.gdb" ] && [ ! -e "$data/tabelix.gdb" ]' \
    "nothing moved and no new database was made while the earlier one is held"
kill "$holder"
wait "$holder" 2>/dev/null
holder=

"$program/tabelix-layout" "$program" "$data" "$account" >"$work/upgrade.log" 2>&1
check '[ $? -eq 0 ]' "the upgrade is prepared: $(cat "$work/upgrade.log")"
check '[ "$(ls -A "$program" | sort | tr "\n" " ")" = "doc rar tabelix tabelix-layout tabelix-prepare " ]' \
    "the program folder keeps only its programs: $(ls -A "$program")"
check '[ "$(owner_and_mode "$program")" = "root:root 755" ]' \
    "the program folder is root's alone after the upgrade: $(owner_and_mode "$program")"
check '[ "$(owner_and_mode "$data")" = "root:$group 2770" ]' \
    "the data folder is the group's after the upgrade: $(owner_and_mode "$data")"
(cd "$data" && find . -type f ! -name tabelix.ini ! -name 'tabelix.log*' ! -name rar -exec md5sum {} + |
    sort) >"$work/after"
check 'cmp -s "$work/before" "$work/after"' "every file moved as it was: $(diff "$work/before" "$work/after")"
# The log the earlier program wrote while the upgrade waited for it is the member's: it goes
# into the data folder, closed to everybody outside the group, beside the new place's own.
kept=$(find "$data" -maxdepth 1 -name "tabelix.log.earlier-*")
check '[ "$(cat "$data/tabelix.log")" = "the new place'"'"'s own" ] && [ -n "$kept" ] && [ "$(cat "$kept")" = log ]' \
    "a file already in the new place is not written over, and the earlier one is kept beside it: $(ls -A "$data")"
check '[ "$(stat -c %U "$kept")" = "$member" ] && [ ! -e "$program/tabelix.log" ]' \
    "the member's earlier log is no longer among the programs: $(ls -l "$program")"
check 'grep -q "$program/tabelix.log is kept as $kept" "$work/upgrade.log"' \
    "the upgrade says where it is: $(cat "$work/upgrade.log")"
check '[ "$(ini_value "$data/tabelix.ini" "IB datafile")" = "$data/tabelix.gdb" ]' \
    "the settings name the moved database: $(ini_value "$data/tabelix.ini" "IB datafile")"
check '[ "$(ini_value "$data/tabelix.ini" "Archiving directory")" = "$data/" ]' \
    "the settings name the moved backup folder: $(ini_value "$data/tabelix.ini" "Archiving directory")"
check '[ "$(ini_value "$data/tabelix.ini" Password)" = "$password" ]' "the password stays"
check 'member_connects "$data/tabelix.gdb"' "a member works in the moved database"

# --- links a member planted --------------------------------------------------------------
# A stand-in for /etc/shadow and a folder of root's, and the links of the issue: the
# database moved aside, the settings and the templates links to root's files.
printf 'root:secret\n' >"$work/shadow"
chmod 0600 "$work/shadow"
mkdir -m 0755 "$work/rootdir"
as_member sh -c "cd '$data' && mv tabelix.gdb tabelix.gdb.aside && rm tabelix.ini &&
    ln -s '$work/shadow' tabelix.ini && rm -r templates && ln -s '$work/rootdir' templates"
run_postinst >"$work/planted.log" 2>&1
check '[ $? -ne 0 ]' "the configuration with planted links fails"
check 'not_prepared "$work/planted.log"' "the postinst says the data folder is not prepared: $(cat "$work/planted.log")"
check '[ "$(cat "$work/shadow")" = "root:secret" ] && [ "$(owner_and_mode "$work/shadow")" = "root:root 600" ]' \
    "the settings link's target stays as it was: $(owner_and_mode "$work/shadow")"
check '[ -z "$(ls -A "$work/rootdir")" ] && [ "$(owner_and_mode "$work/rootdir")" = "root:root 755" ]' \
    "nothing is written into the templates link's folder: $(ls -A "$work/rootdir")"
for name in tabelix.ini templates; do
    check 'grep -q "$data/$name is a symbolic link" "$work/planted.log"' \
        "the preparation names the link $name: $(cat "$work/planted.log")"
    check '[ -L "$data/$name" ]' "the link $name is left as it is"
done
check '[ ! -e "$data/tabelix.gdb" ]' "no database is made beside the planted links"
check '[ "$(owner_and_mode "$data")" = "root:$group 2770" ]' "the data folder stays the group's"

# --- named pipes a member planted ----------------------------------------------------------
# In the new installation's data folder, under the names of the command file of the recovery
# and of the settings: the configuration ends (given a minute) and names each, and reads
# neither (a reader would wait on a pipe for ever).
program=$work/new/opt/tabelix
data=$work/new/var/opt/tabelix
as_member sh -c "cd '$data' && rm recover.sh tabelix.ini && mkfifo recover.sh tabelix.ini"
timeout 60 "$program/tabelix-layout" "$program" "$data" "$account" >"$work/pipes.log" 2>&1
status=$?
check '[ "$status" -ne 124 ] && [ "$status" -ne 0 ]' \
    "the configuration with planted pipes ends in a refusal (exit status $status)"
for name in recover.sh tabelix.ini; do
    check 'grep -q "$data/$name is not a plain file" "$work/pipes.log"' \
        "the preparation names the pipe $name: $(cat "$work/pipes.log")"
    check '[ -p "$data/$name" ]' "the pipe $name is left as it is"
done

# --- a doc a member planted before an upgrade ----------------------------------------------
# The program folder of the earlier version, the group's: a member puts a link to a folder of
# root's where the package has its folder doc, or a folder of its own.
for planted in link folder; do
    program=$work/doc-$planted/opt/tabelix
    data=$work/doc-$planted/var/opt/tabelix
    mkdir -p "$program"
    install -m 0755 "$child" "$program/tabelix"
    chgrp "$group" "$program"
    chmod 2775 "$program"
    target=$work/doc-$planted/www
    mkdir -m 0755 "$target"
    echo "root's page" >"$target/index.html"
    if [ "$planted" = link ]; then
        as_member ln -s "$target" "$program/doc"
    else
        as_member mkdir "$program/doc"
    fi
    sed "s|@TABELIX_FOLDER@|$program|" "$preinst_source" >"$work/preinst"
    sh "$work/preinst" upgrade 1.0.0.1 >"$work/preinst.log" 2>&1
    check '[ $? -eq 0 ]' "the preinst ends well with a planted $planted: $(cat "$work/preinst.log")"
    check '[ "$(owner_and_mode "$program")" = "root:root 755" ]' \
        "the preinst gives the program folder to root first: $(owner_and_mode "$program")"
    check '[ ! -e "$program/doc" ] && [ ! -L "$program/doc" ]' \
        "the planted $planted is not where the package's doc goes: $(ls -l "$program")"
    check 'grep -q "$program/doc was not the package.s folder; it is kept as" "$work/preinst.log"' \
        "the preinst says where the planted $planted went: $(cat "$work/preinst.log")"
    # what dpkg then unpacks, and the configuration after it
    programs "$program"
    check '[ "$(ls -A "$target")" = index.html ] && [ "$(cat "$target/index.html")" = "root'"'"'s page" ]' \
        "nothing is written through the planted $planted: $(ls -A "$target")"
    "$program/tabelix-layout" "$program" "$data" "$account" >"$work/doc.log" 2>&1
    check '[ $? -eq 0 ]' "the upgrade after a planted $planted is prepared: $(cat "$work/doc.log")"
    check '[ "$(owner_and_mode "$program/doc")" = "root:root 755" ] && [ ! -L "$program/doc" ]' \
        "the package's doc is root's own folder: $(owner_and_mode "$program/doc")"
    check '[ -n "$(find "$data" -maxdepth 1 -name "doc.not-the-package-*")" ]' \
        "the planted $planted moved out with the earlier data: $(ls -A "$data")"
    check '[ "$(ls -A "$target")" = index.html ]' "the configuration writes nothing through it either"
done
# a doc of root's that only root may change is the package's own, and stays
program=$work/doc-own/opt/tabelix
programs "$program"
sed "s|@TABELIX_FOLDER@|$program|" "$preinst_source" >"$work/preinst"
sh "$work/preinst" upgrade 1.0.0.2 >"$work/preinst.log" 2>&1
check '[ $? -eq 0 ] && [ ! -s "$work/preinst.log" ] && [ -f "$program/doc/index.html" ]' \
    "the package's own doc stays where it is: $(cat "$work/preinst.log")"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the layout holds"
