#!/usr/bin/env bash
# Builds the Debian package tabelix_<version>_<arch>.deb from a clean build folder into dist/,
# installing first what the build needs.
exec "$(dirname "$0")/setup.sh" package "$@"
