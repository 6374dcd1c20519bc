#!/usr/bin/env bash
# Builds the programs and starts the U edition in demo/data: on the
# database named in the arguments, else on the demo database SHOP
# (rebuilt from the schema in demo/ when it is missing). Arguments are
# passed to the program; ZQ_EDITION=i starts the I edition.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"

mkdir -p demo/data
if [ -x build/release/src/tools/zqtool ] && [ -f demo/shop.schema ] &&
   [ ! -f demo/data/SHOP.STR ]; then
  build/release/src/tools/zqtool create demo/shop.schema demo/data/SHOP.STR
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
