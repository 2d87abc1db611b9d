#!/bin/sh
# Starts tabelix in its program folder. What the program makes there (the log, the settings,
# the exchange files, the archive, the backups, the database) stays usable by every member
# of the group tabelix: the folder passes its group on, and the mask leaves the group its
# right to write.
umask 002
folder=@TABELIX_FOLDER@
cd "$folder" || exit 1
exec "$folder/tabelix" "$@"
