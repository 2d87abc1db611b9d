#!/bin/sh
# Starts tabelix on the data of this computer in @TABELIX_DATA_FOLDER@, which the members of
# the group tabelix share; the programs are root's in @TABELIX_FOLDER@. What the program makes
# there is the group's and nobody else's: the folder passes its group on, and the mask leaves
# the group its rights and takes away the others'.
umask 007
data=@TABELIX_DATA_FOLDER@
cd "$data" 2>/dev/null
exec @TABELIX_FOLDER@/tabelix --data-folder "$data" "$@"
