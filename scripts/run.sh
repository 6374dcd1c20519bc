#!/usr/bin/env bash
# Builds the programs and starts the U edition in demo/data: on the
# database named in the arguments, else on the demo database SHOP
# (rebuilt from the schema in demo/ when it is missing, or set aside and
# rebuilt when zqtool check finds it unsound, as a demo made by an older
# version of the program may be). Arguments are passed to the program;
# ZQ_EDITION=i starts the I edition.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"

zqtool=build/release/src/tools/zqtool
# (A journal left by a stop is no unsoundness: the next opening undoes it.)
if [ -f demo/data/SHOP.STR ] && [ ! -s demo/data/SHOP.CHG ] &&
   ! "$zqtool" check demo/data/SHOP.STR >/dev/null 2>&1; then
  aside="demo/data.old-$(date +%Y%m%d-%H%M%S)"
  echo "The demo database does not pass zqtool check; it is kept in $aside" \
       "and made afresh." >&2
  mv demo/data "$aside"
fi
mkdir -p demo/data
if [ -f demo/shop.schema ] && [ ! -f demo/data/SHOP.STR ]; then
  # The demo's own menus come with it (demo/menus.schema); the tests build
  # the shop without them.
  schema=$(mktemp)
  cat demo/shop.schema demo/menus.schema > "$schema"
  "$zqtool" create "$schema" demo/data/SHOP.STR
  rm -f "$schema"
fi

program="$PWD/build/release/src/runtime/zq26y${ZQ_EDITION:-u}"
cd demo/data
# An argument that is not a /switch names the database to open.
for argument in "$@"; do
  case "$argument" in
    /*) ;;
    *) exec "$program" "$@" ;;
  esac
done
if [ -f SHOP.STR ]; then
  exec "$program" SHOP "$@"
fi
exec "$program" "$@"
