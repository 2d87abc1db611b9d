#!/usr/bin/env bash
# Takes the pictures of the user's guide (doc/images/*.png) anew from the real program: a
# month's work in a program folder of its own, on a virtual screen of 1024 x 768 with the
# window manager openbox, driven from the keyboard and the mouse with xdotool.
#     scripts/guide-screenshots.sh [display number, 8 by default]
# Needs a build (build/bin/tabelix, or TABELIX_BUILD_DIR), xvfb, openbox, xdotool and
# imagemagick. The prints open in LibreOffice Calc, which is not pictured. The built program is
# copied to /opt/tabelix and its data folder is /var/opt/tabelix, as installed, both made for
# the run and removed after; when either exists (a real installation) the script refuses.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
bin=${TABELIX_BUILD_DIR:-$top/build}/bin
images=$top/doc/images
number=${1:-8}
export DISPLAY=:$number
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 LANGUAGE=ru_RU:ru
unset QT_QPA_PLATFORM

for tool in Xvfb openbox xdotool import xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[ -x "$bin/tabelix" ] || { echo "no program at $bin/tabelix: build first" >&2; exit 1; }

# The pictures show the paths of an installation: the program in /opt/tabelix, its data in
# /var/opt/tabelix. A real installation is never used: when either exists, nothing is done.
program=/opt/tabelix
folder=/var/opt/tabelix
for place in "$program" "$folder"; do
    if [ -e "$place" ] || [ -L "$place" ]; then
        echo "$place exists (an installed program's folder): not touched, no pictures taken" >&2
        exit 1
    fi
done
made=()
started=()
work=$(mktemp -d "${TMPDIR:-/tmp}/tabelix-guide-XXXXXX")
finish() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work" "${made[@]}"
}
trap finish EXIT
for place in "$program" "$folder"; do
    mkdir -p "$(dirname "$place")"
    mkdir "$place"
    made+=("$place")
done
cp -a "$bin/tabelix" "$bin/tabelix-prepare" "$bin/doc" "$program/"

Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
started+=($!)
sleep 1
openbox >"$work/openbox.log" 2>&1 &
started+=($!)
sleep 1

"$program/tabelix-prepare" "$folder" >/dev/null
# The exchange file is sent unpacked: the archiver rar is not in Debian's main archive.
printf '\r\n[Other]\r\nShow pack button=0\r\n' >>"$folder/tabelix.ini"
mkdir -p "$images"

# --- helpers ---------------------------------------------------------------------------------
pause() { sleep "${1:-1}"; }
active() { xdotool getactivewindow; }
# Waits until the active window's title matches, and gives its id.
await() {
    local title=$1 i
    for i in $(seq 60); do
        local id
        id=$(active 2>/dev/null) || true
        if [ -n "$id" ] && xdotool getwindowname "$id" 2>/dev/null | grep -q -- "$title"; then
            pause 0.6
            echo "$id"
            return 0
        fi
        sleep 0.25
    done
    echo "no window \"$title\"; the active one is \"$(xdotool getwindowname "$(active)" 2>/dev/null)\"" >&2
    return 1
}
# The frame the window manager put around a window: its parent.
frame() { xwininfo -tree -id "$1" | awk '/Parent window id/ {print $4}'; }
# A picture of a window with its frame, as a palette PNG of at most 256 colours.
shot() {
    local id=$1 name=$2 f x y w h
    f=$(frame "$id")
    x=$(xwininfo -id "$f" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$f" | awk '/Absolute upper-left Y/ {print $4}')
    w=$(xwininfo -id "$f" | awk '/Width/ {print $2}')
    h=$(xwininfo -id "$f" | awk '/Height/ {print $2}')
    [ "$x" -lt 0 ] && { w=$((w + x)); x=0; }
    [ "$y" -lt 0 ] && { h=$((h + y)); y=0; }
    import -window root -crop "${w}x${h}+${x}+${y}" +repage -strip -colors 256 \
        "PNG8:$images/$name.png"
    echo "== $name.png (${w}x${h})"
}
key() { xdotool key --delay 80 "$@"; pause 0.3; }
typed() { xdotool type --delay 40 "$1"; pause 0.2; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; pause 0.5; }
# Opens a menu of the main window's bar by its place, and an item of it by its position.
menu_item() {
    local x=$1 position=$2
    click "$main" "$x" 8
    local i
    for i in $(seq "$position"); do key Down; done
    key Return
}
menu_x() {
    case "$1" in
    directories) echo 106 ;;
    service) echo 344 ;;
    help) echo 406 ;;
    esac
}

# --- the main window ---------------------------------------------------------------------------
"$program/tabelix" --data-folder "$folder" >"$work/program.log" 2>&1 &
started+=($!)
main=$(await "Ведение отчетных форм")
shot "$main" main
click "$main" "$(menu_x help)" 8
shot "$main" menu-help
key Escape

# --- the directories: the insurance companies, then the medical institutions -------------------
menu_item "$(menu_x directories)" 2
id=$(await "Страховые компании")
key F5
dialog=$(await "Открыть")
shot "$dialog" load-dialog
typed smo.dbf
key Return
box=$(await "Сообщение")
shot "$box" smo-loaded
key Return
id=$(await "Страховые компании")
shot "$id" smo
key Escape

menu_item "$(menu_x directories)" 1
id=$(await "Лечебные учре")
key F5
await "Открыть" >/dev/null
typed lpu.dbf
key Return
await "Сообщение" >/dev/null
key Return
id=$(await "Лечебные учре")
shot "$id" lpu
key Escape

# --- the own organisation ------------------------------------------------------------------------
menu_item "$(menu_x service)" 1
id=$(await "Данные об ЛПУ")
key Down # the type: ЛПУ
key F2
search=$(await "Поиск ЛПУ")
key Return
pause
shot "$search" search-lpu
key Return
id=$(await "Данные об ЛПУ")
shot "$id" lpu-info
key Return
await "Ведение отчетных форм" >/dev/null

# --- a form: entered, refused, saved, written to the exchange file --------------------------------
key F1
list=$(await "Список введенных отчетов")
shot "$list" list-empty
key Insert
entry=$(await "Ввод данных для I раздела")
key F2
pause 1.5
shot "$entry" entry-formed
# line 02 is not lines 03 and 04 together; line 09 has letters О for noughts
for value in 12 6 3 2 7 1 1 0 15OO; do
    typed "$value"
    key Return
done
# the cell refuses a text that is no number at once, and its editor opens again with it
box=$(await "Ошибка")
shot "$box" refused-number
key Return
entry=$(await "Ввод данных для I раздела")
key ctrl+a
typed "1 500"
key Return
shot "$entry" entry-filled
# F4 stores the form with its rule broken and says so; the status line tells it too
key F4
box=$(await "Ошибка")
shot "$box" rule-broken
key Return
entry=$(await "Ввод данных для I раздела")
shot "$entry" entry-rule-broken
# F6 asks whether to write a form that failed its check: not yet
key F6
box=$(await "Подтверждение")
shot "$box" file-unchecked
key Escape
entry=$(await "Ввод данных для I раздела")
click "$entry" 650 180 # line 02's value
typed 5
key Return
key F4
box=$(await "Сообщение")
shot "$box" saved
key Return
entry=$(await "Ввод данных для I раздела")
click "$entry" 650 160 # a value cell: the focus back in the grid
key F6
# the boxes of the exchange file, one after the other; the last one says the file is made
while box=$(await "Сообщение"); do
    shot "$box" file-created
    key Return
done
entry=$(await "Ввод данных для I раздела")
entry=$(await "Ввод данных для I раздела")
key Escape
list=$(await "Список введенных отчетов")
shot "$list" list
key Escape
await "Ведение отчетных форм" >/dev/null

# --- the month's summary: refused while companies have no form -----------------------------------
key F2
summary=$(await "Создание файла")
shot "$summary" summary
key F6
box=$(await "Ошибка")
shot "$box" summary-refused
key Return
summary=$(await "Создание файла")
key Escape
await "Ведение отчетных форм" >/dev/null

# a form for every company: the next one in the list each time
companies=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(struct.unpack('<I',d[4:8])[0])" "$folder/samples/smo.dbf")
key F1
await "Список введенных отчетов" >/dev/null
key Insert
entry=$(await "Ввод данных для I раздела")
for position in $(seq 0 $((companies - 1))); do
    click "$entry" 686 21
    key Home
    for i in $(seq "$position"); do key Down; done
    key Return
    key F2
    pause 1.5
    for value in $((10 + position)) 4 2 2 $((position % 3)) 1 1 0 $((1000 * position)); do
        typed "$value"
        key Return
    done
    key F4
    await "Сообщение" >/dev/null
    key Return
    await "Ввод данных для I раздела" >/dev/null
done
key Escape
await "Список введенных отчетов" >/dev/null
key Escape
await "Ведение отчетных форм" >/dev/null

key F2
summary=$(await "Создание файла")
key F6
# the file of the day holds one company's form: the question whether to replace it
if box=$(await "Подтверждение"); then
    shot "$box" summary-replace
    key Return
fi
while box=$(await "Сообщение"); do
    shot "$box" summary-created
    key Return
done
if xdotool getwindowname "$(active)" | grep -q "Создание файла"; then key Escape; fi
await "Ведение отчетных форм" >/dev/null

# --- the backup, the settings, the about window, the guide ----------------------------------------------------
menu_item "$(menu_x service)" 4
backup=$(await "Резервное копирование")
shot "$backup" backup
key Return
if box=$(await "Сообщение"); then
    shot "$box" backup-done
    key Return
    backup=$(await "Резервное копирование")
    shot "$backup" backup-made
fi
key Escape
await "Ведение отчетных форм" >/dev/null

menu_item "$(menu_x service)" 2
setup=$(await "Настройки")
shot "$setup" setup
key Escape
await "Ведение отчетных форм" >/dev/null

menu_item "$(menu_x help)" 2
about=$(await "О программе")
shot "$about" about
key Escape
await "Ведение отчетных форм" >/dev/null

# the guide's window, its fifth heading chosen in the contents
menu_item "$(menu_x help)" 1
guide=$(await "Руководство пользователя")
key Down Down Down Down Return
pause 1
shot "$guide" guide
key Escape
await "Ведение отчетных форм" >/dev/null
key Escape
echo "== the pictures are in $images"
