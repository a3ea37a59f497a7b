#!/bin/sh
# run_hostile.sh MAKE_HOSTILE HOSTILE_TESTS: makes the hostile files in a temporary folder,
# runs the tests over them, and removes the folder.
set -u
folder=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-hostile-files-XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
"$1" "$folder" || exit 1
PELMORA_HOSTILE_DIR=$folder "$2"
