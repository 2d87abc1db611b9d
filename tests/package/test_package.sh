#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks what it holds without installing
# it: its files with their owners and modes, the menu entry, the dependencies, the maintainer
# scripts; and that an installation by CMake puts the program and the data folder together.
#     test_package.sh <build folder> <version>
set -uo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if ! eval "$1"; then fail "$2"; fi; }

# --- the version ------------------------------------------------------------------------------
# Every release has a version of its own above the last released one: the changelog's newest
# entry is this version, and the entry after it is the release before.
changelog=$(dirname "$0")/../../CHANGELOG
releases=$(sed -n 's/^tabelix \([^ ]*\) (.*)$/\1/p' "$changelog")
newest=$(sed -n 1p <<<"$releases")
released=$(sed -n 2p <<<"$releases")
check '[ "$newest" = "$version" ]' "the changelog's newest entry is this version $version: $newest"
check '[ -n "$released" ] && dpkg --compare-versions "$version" gt "$released"' \
    "the version $version is above the last released one: $released"

arch=$(dpkg --print-architecture)
# built under a creation mask that leaves files the group's to change, as many accounts have
if ! (umask 002 && cd "$work" && cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >cpack.log 2>&1); then
    cat "$work/cpack.log"
    fail "cpack could not build the package"
    exit 1
fi
deb="$work/out/tabelix_${version}_${arch}.deb"
check '[ -f "$deb" ]' "the package is named tabelix_${version}_${arch}.deb: $(ls "$work/out")"
[ -f "$deb" ] || exit 1

# --- the files and their modes ------------------------------------------------------------
listing=$(dpkg-deb -c "$deb" | awk '{print $1, $6}')
folder=$(dpkg-deb -c "$deb" | awk '$6 ~ /\/tabelix-prepare$/ {print substr($6, 2)}' | xargs dirname)
check '[ "$folder" = /opt/tabelix ]' "the program folder is /opt/tabelix, not $folder"
for entry in "-rwxr-xr-x ./opt/tabelix/tabelix" "-rwxr-xr-x ./opt/tabelix/tabelix-prepare" \
    "-rwxr-xr-x ./opt/tabelix/tabelix-layout" "drwxr-xr-x ./opt/tabelix/" \
    "-rwxr-xr-x ./usr/bin/tabelix" "-rw-r--r-- ./usr/share/applications/tabelix.desktop" \
    "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/tabelix.svg" \
    "-rw-r--r-- ./usr/lib/tmpfiles.d/tabelix-firebird.conf" \
    "-rwxr-xr-x ./etc/opt/tabelix/recover.sh" "drwxr-xr-x ./etc/opt/tabelix/"; do
    check 'grep -qxF -- "$entry" <<<"$listing"' "the package holds $entry"
done
# Every file is root's and only root may change it: no member of any group can change a
# program or put another in its place, and nothing is set-user-ID or set-group-ID.
owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" {print $2, $6}')
check '[ -z "$owners" ]' "everything in the package is root's: $owners"
writable=$(awk 'substr($1, 6, 1) != "-" || substr($1, 9, 1) != "-" {print}' <<<"$listing")
check '[ -z "$writable" ]' "nothing in the package is writable by a group or by others: $writable"
special=$(awk '$1 ~ /[sStT]/ {print}' <<<"$listing")
check '[ -z "$special" ]' "nothing in the package has a set-ID or sticky bit: $special"
# The database, the settings and the files the program makes in the data folder (templates,
# recover.sh, samples) are the data folder's, made after installation: never the package's.
# Beside the programs lies only the user's guide with its pictures.
others=$(grep -E '^-' <<<"$listing" | awk '{print $2}' | grep '^\./opt/tabelix/' |
    grep -vxE '\./opt/tabelix/tabelix(-prepare|-layout)?' |
    grep -vxE '\./opt/tabelix/doc/(index\.html|images/[a-z0-9-]+\.png)')
check '[ -z "$others" ]' "nothing else lies in the program folder of the package: $others"
check 'grep -qxF -- "-rw-r--r-- ./opt/tabelix/doc/index.html" <<<"$listing"' \
    "the package holds the user's guide /opt/tabelix/doc/index.html"
for picture in $(grep -o '<img [^>]*src="[^"]*"' "$(dirname "$0")/../../doc/index.html" | sed 's/.*src="//; s/"$//'); do
    check 'grep -qxF -- "-rw-r--r-- ./opt/tabelix/doc/$picture" <<<"$listing"' \
        "the package holds the guide's picture $picture"
done
check '! grep -q "^[^ ]* \./var/" <<<"$listing"' "the package holds nothing of the data folder"
check '! dpkg-deb -c "$deb" | grep -q " root/root .* \./opt/tabelix/.*\.\(gdb\|ini\|xltx\)$"' \
    "no database, settings or template in the package"
dpkg-deb -x "$deb" "$work/root"
check 'file "$work/root/opt/tabelix/tabelix" | grep -q "stripped" && ! file "$work/root/opt/tabelix/tabelix" | grep -q "not stripped"' \
    "the program is stripped"

# --- the menu entry and the command ---------------------------------------------------------
desktop="$work/root/usr/share/applications/tabelix.desktop"
check 'desktop-file-validate "$desktop"' "desktop-file-validate accepts the menu entry: $(desktop-file-validate "$desktop" 2>&1)"
check 'grep -q "^Name\[ru\]=..*" "$desktop" && grep -q "^Comment\[ru\]=..*" "$desktop"' \
    "the menu entry has a Russian name and comment"
check 'grep -qE "^Categories=(.*;)?Office;" "$desktop"' "the menu entry is in the category Office"
check 'grep -qx "Exec=tabelix" "$desktop" && grep -qx "Icon=tabelix" "$desktop"' \
    "the menu entry starts the tabelix command with the program's icon"
command="$work/root/usr/bin/tabelix"
check 'sh -n "$command"' "the tabelix command is valid shell"
check 'grep -qx "umask 007" "$command"' \
    "the tabelix command starts the program with umask 007: what it makes is the group's alone"
check 'grep -qx "data=/var/opt/tabelix" "$command" &&
    grep -qxF "exec /opt/tabelix/tabelix --data-folder \"\$data\" \"\$@\"" "$command"' \
    "the tabelix command starts /opt/tabelix/tabelix on the data folder /var/opt/tabelix"
# Root is refused: what the program made in the data folder would be root's, and the members
# could no longer write it. Anybody else is started (the program here a stand-in that says so).
sed "s|/opt/tabelix/tabelix |$work/started |" "$command" >"$work/command"
printf '#!/bin/sh\necho "started $*"\n' >"$work/started"
chmod 0755 "$work" "$work/command" "$work/started"
if [ "$(id -u)" -eq 0 ]; then
    sh "$work/command" >"$work/root.out" 2>&1
    status=$?
    check '[ "$status" -eq 1 ] && grep -q "предназначена для участников группы tabelix" "$work/root.out" &&
        grep -q "не запускается от" "$work/root.out" && ! grep -q started "$work/root.out"' \
        "the tabelix command refuses root with the reason: $(cat "$work/root.out")"
    check '[ "$(setpriv --reuid=nobody --regid=nogroup --clear-groups sh "$work/command" x)" = "started --data-folder /var/opt/tabelix x" ]' \
        "the tabelix command starts the program for anybody else"
fi
check 'grep -q "<svg" "$work/root/usr/share/icons/hicolor/scalable/apps/tabelix.svg"' \
    "the icon is an SVG picture"
check 'grep -qx "d /tmp/firebird 1770 firebird firebird -" "$work/root/usr/lib/tmpfiles.d/tabelix-firebird.conf"' \
    "the boot rule makes the engine's lock folder for the group firebird, with the sticky bit"
check 'grep -qx "z /tmp/firebird 1770 firebird firebird -" "$work/root/usr/lib/tmpfiles.d/tabelix-firebird.conf"' \
    "the boot rule sets the sticky bit where the server package's rule made the folder"
# The rule as systemd-tmpfiles applies it at boot, on a folder of this test's own: alone, after
# the server package's rule for the same folder (whose file name comes first), and on a folder
# somebody else made open to all.
if [ "$(id -u)" -eq 0 ] && command -v systemd-tmpfiles >/dev/null && getent passwd firebird >/dev/null &&
    getent group firebird >/dev/null; then
    lock=$work/lock
    sed "s|/tmp/firebird|$lock|" "$work/root/usr/lib/tmpfiles.d/tabelix-firebird.conf" >"$work/tabelix-firebird.conf"
    echo "d $lock 0770 firebird firebird -" >"$work/firebird3.0.conf"
    for made in alone "after the server's rule" "open to all"; do
        rm -rf "$lock"
        rules=("$work/tabelix-firebird.conf")
        [ "$made" = "after the server's rule" ] && rules=("$work/firebird3.0.conf" "${rules[@]}")
        [ "$made" = "open to all" ] && mkdir -m 0777 "$lock" && chown nobody "$lock"
        systemd-tmpfiles --create "${rules[@]}" >/dev/null 2>&1
        check '[ "$(stat -c "%U:%G %a" "$lock")" = "firebird:firebird 1770" ]' \
            "the boot rule makes the lock folder firebird:firebird 1770 ($made): $(stat -c "%U:%G %a" "$lock")"
    done
fi

# --- the control fields ------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
check '[ "$(field Package)" = tabelix ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = "$arch" ]' \
    "package, version and architecture: $(field Package) $(field Version) $(field Architecture)"
depends=$(field Depends)
for package in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins qt6-translations-l10n \
    libfbclient2 firebird3.0-server-core libshp2 libzip4 libpugixml1v5 fonts-comic-neue adduser \
    xdg-utils; do
    check 'grep -qE "(^|, )$package( |,|$)" <<<"$depends"' "the package depends on $package: $depends"
done
check '[ "$(field Recommends)" = "libreoffice-calc, libreoffice-l10n-ru" ]' \
    "it recommends Calc with its Russian interface: $(field Recommends)"
check '[ "$(field Suggests)" = "firebird3.0-server, firebird3.0-utils" ]' \
    "it suggests the Firebird server and utilities: $(field Suggests)"

# --- the maintainer scripts ----------------------------------------------------------------
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
    check '[ -x "$work/control/$script" ]' "the package has an executable $script"
    check 'sh -n "$work/control/$script"' "$script is valid shell"
    check 'grep -qx "program=/opt/tabelix" "$work/control/$script" &&
        grep -qx "data=/var/opt/tabelix" "$work/control/$script"' \
        "$script works on /opt/tabelix and /var/opt/tabelix"
done
check '[ -x "$work/control/preinst" ] && sh -n "$work/control/preinst" &&
    grep -qx "program=/opt/tabelix" "$work/control/preinst"' \
    "the package has a valid preinst on /opt/tabelix, which test_layout tries on folders of its own"
check '[ "$(cat "$work/control/conffiles")" = /etc/opt/tabelix/recover.sh ]' \
    "the administrator's recover.sh is the one conffile: the program keeps the templates a user changed by its own rule: $(cat "$work/control/conffiles")"
check 'cmp -s "$work/root/etc/opt/tabelix/recover.sh" "$(dirname "$0")/../../service/recover.sh"' \
    "the administrator's recover.sh is the sample"
check 'grep -qF "\"\$program/tabelix-layout\" \"\$program\" \"\$data\" \"\$account\"" "$work/control/postinst" &&
    grep -qx "account=tabelix" "$work/control/postinst" && grep -qx "group=tabelix" "$work/control/postinst"' \
    "postinst makes the layout with tabelix-layout for the account tabelix, which test_layout tries on folders of its own"
check '! grep -v "^ *#" "$work/control/postinst" | grep -qE "chgrp|chmod|chown|tabelix-prepare"' \
    "postinst itself changes nothing in the folders: only tabelix-layout does"
check '! grep -qE "rm -r|rm -f" "$work/control/postrm"' "postrm removes no data"

# --- CMake's installation puts the program and the data folder together --------------------
if DESTDIR="$work/staged" cmake --install "$build" --prefix /opt/tabelix >"$work/install.log" 2>&1; then
    check '[ "$(ls "$work/staged/opt/tabelix" | tr "\n" " ")" = "doc tabelix tabelix-layout tabelix-prepare " ]' \
        "cmake --install puts the programs and the user's guide alone into the program folder: $(ls "$work/staged/opt/tabelix")"
    check 'cmp -s "$work/staged/opt/tabelix/doc/index.html" "$(dirname "$0")/../../doc/index.html"' \
        "cmake --install puts the user's guide beside the programs"
    staged="$work/staged/var/opt/tabelix"
    for made in recover.sh templates/razdel1.xltx templates/razdelsw.xltx samples/lpu.dbf \
        samples/smo.dbf; do
        check '[ -s "$staged/$made" ]' "cmake --install puts $made into the data folder"
    done
    check '[ ! -e "$staged/tabelix.gdb" ] && [ ! -e "$staged/tabelix.ini" ]' \
        "cmake --install makes no database and no settings"
    # a template a user changed is kept by a later installation
    echo "changed by the user" >"$staged/templates/razdel1.xltx"
    DESTDIR="$work/staged" cmake --install "$build" --prefix /opt/tabelix >>"$work/install.log" 2>&1
    check '[ "$(cat "$staged/templates/razdel1.xltx")" = "changed by the user" ]' \
        "a later installation keeps a template a user changed"
else
    cat "$work/install.log"
    fail "cmake --install failed"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the package holds what it should"
