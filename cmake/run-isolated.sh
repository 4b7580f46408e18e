#!/bin/sh
# Runs one test with a home, settings, documents and data folder of its own, so that no test sees the
# user's files or another test's, and removes them afterwards.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirelo-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home/Documents" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DOCUMENTS_DIR="$scratch/home/Documents"
export MIRELO_TEST_SCRATCH="$scratch"
cd "$scratch" || exit 1
"$@"
