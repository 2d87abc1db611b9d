#!/bin/sh
# Starts tabelix on the data of this computer in @TABELIX_DATA_FOLDER@, which the members of
# the group tabelix share; the programs are root's in @TABELIX_FOLDER@. What the program makes
# there is the group's and nobody else's: the folder passes its group on, and the mask leaves
# the group its rights and takes away the others'.
data=@TABELIX_DATA_FOLDER@
# Root's program would make files there that are root's (a log, a backup, a settings file)
# and that the members could no longer write.
if [ "$(id -u)" -eq 0 ]; then
    echo "tabelix: программа предназначена для участников группы tabelix и не запускается от" >&2
    echo "имени root: файлы, которые она создала бы в $data, принадлежали бы root, и остальные" >&2
    echo "пользователи не смогли бы с ними работать. Запустите tabelix под своей учетной" >&2
    echo "записью (участник групп tabelix и firebird: adduser <пользователь> tabelix)." >&2
    exit 1
fi
umask 007
cd "$data" 2>/dev/null
exec @TABELIX_FOLDER@/tabelix --data-folder "$data" "$@"
