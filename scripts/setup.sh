#!/usr/bin/env bash
# Sets tabelix up on a Debian 12 machine and then either starts the program or runs every
# test:
#     scripts/setup.sh run      install what is missing, build, prepare the program folder, start
#     scripts/setup.sh test     the same set-up, then start the database server and run the tests
#     scripts/setup.sh package  install what is missing, build the Debian package from a clean
#                               build folder and put it into dist/ (scripts/package.sh)
set -euo pipefail

mode=${1:-run}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TABELIX_BUILD_DIR:-$top/build}
bin=$build/bin

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
    cmake g++ make pkg-config
    qt6-base-dev libgl-dev
    firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
    libshp-dev libzip-dev libpugixml-dev
    fonts-comic-neue qt6-translations-l10n
    libreoffice-calc libreoffice-l10n-ru
    locales
    xdg-utils
)
if [ "$mode" = test ]; then
    # the server for the network tests; a calligraphic face for the test of the key labels;
    # a reader of workbooks and one of PDF files that are not the program's own, for the tests
    # of the prints; the tools that build the Debian package and check its menu entry; the
    # tracer that shows a written file synced before it is renamed into place; the unpacker of
    # the fund's rar archives
    packages+=(firebird3.0-server fonts-urw-base35 python3-openpyxl poppler-utils dpkg-dev
        desktop-file-utils file strace libarchive-tools)
fi
if [ "$mode" = package ]; then
    packages+=(dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Calc is started in Russian whatever the session's language: the Russian locale must exist.
if ! locale -a | grep -qix 'ru_RU\.utf-\?8'; then
    echo "== making the locale ru_RU.UTF-8"
    echo 'ru_RU.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen
fi

if [ "$mode" = package ]; then
    # A build folder of its own, made anew, so that nothing of a developer's build goes in.
    package_build=$(mktemp -d "${TMPDIR:-/tmp}/tabelix-package-XXXXXX")
    trap 'rm -rf "$package_build"' EXIT
    echo "== building the package in $package_build"
    cmake -S "$top" -B "$package_build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX=/opt/tabelix -DTABELIX_BUILD_TESTS=OFF >/dev/null
    cmake --build "$package_build" -j"$(nproc)"
    (cd "$package_build" && cpack -G DEB >/dev/null)
    mkdir -p "$top/dist"
    cp "$package_build"/tabelix_*.deb "$top/dist/"
    echo "== $(ls "$top"/dist/tabelix_*.deb | tail -n 1)"
    exit 0
fi

# The engine inside the program keeps its lock files in /tmp/firebird; the program's user
# must be able to write there (group firebird). /tmp is emptied at boot, and only the server
# package has the rule that makes the folder again: without it the first program after a
# reboot makes the folder as its user's own, and every other user is refused. So the same
# rule comes from here.
# The group comes with the server package; a desk on the engine inside the program has none.
if ! getent group firebird >/dev/null; then
    echo "== adding the system group firebird"
    as_root groupadd --system firebird
fi
tmpfiles_rule=/etc/tmpfiles.d/tabelix-firebird.conf
# the same rule the package installs
tmpfiles_line=$(cat "$top/app/desktop/tabelix-firebird.conf")
if [ "$(cat "$tmpfiles_rule" 2>/dev/null)" != "$tmpfiles_line" ]; then
    echo "== installing $tmpfiles_rule"
    as_root install -d -m 0755 /etc/tmpfiles.d
    echo "$tmpfiles_line" | as_root tee "$tmpfiles_rule" >/dev/null
fi
# The folder must be root's or firebird's, of the group firebird, 1770 (the sticky bit: no
# member removes another's lock file). One that somebody else made, or a link or a file in
# its place, is moved aside before the rule could adopt it with what it holds, and the folder
# is made anew; the program refuses any other.
lock=/tmp/firebird
lock_owner=$(stat -c %U "$lock" 2>/dev/null || true)
if [ -L "$lock" ] || { [ -e "$lock" ] && [ ! -d "$lock" ]; } ||
    { [ -d "$lock" ] && [ "$lock_owner" != root ] && [ "$lock_owner" != firebird ]; }; then
    aside=$(as_root mktemp -d "$lock.aside-XXXXXX")
    as_root mv "$lock" "$aside/"
    echo "== $lock was not the engine's lock folder; it is kept in $aside"
    lock_owner=root
fi
if command -v systemd-tmpfiles >/dev/null; then
    as_root systemd-tmpfiles --create "$tmpfiles_rule"
fi
# the same without the rule, or where the server package's rule made the folder
as_root install -d -o "${lock_owner:-root}" -g firebird -m 1770 "$lock"
run_as_user=()
if [ "$(id -u)" -ne 0 ]; then
    if ! id -nG "$USER" | tr ' ' '\n' | grep -qx firebird; then
        echo "== adding $USER to the group firebird (takes effect at the next login; until then the program runs under 'sg firebird')"
        as_root usermod -aG firebird "$USER"
    fi
    if ! id -nG | tr ' ' '\n' | grep -qx firebird; then
        run_as_user=(sg firebird -c)
    fi
fi

echo "== building in $build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/opt/tabelix \
    >/dev/null
cmake --build "$build" -j"$(nproc)"

run_in_group() {
    if [ ${#run_as_user[@]} -gt 0 ]; then
        "${run_as_user[@]}" "$(printf '%q ' "$@")"
    else
        "$@"
    fi
}

# First run: a new database with the rows that come with it, and the sample templates.
run_in_group "$bin/tabelix-prepare" "$bin"

case "$mode" in
run)
    echo "== starting $bin/tabelix"
    run_in_group "$bin/tabelix"
    ;;
test)
    as_root "$top/scripts/test-server.sh"
    cd "$build"
    run_in_group ctest --output-on-failure -j"$(nproc)"
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
