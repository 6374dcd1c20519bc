#!/usr/bin/env bash
# Checks that every include between source folders points down the layers:
# each folder under src/ may include only itself and the folders listed
# for it below, and only tests, fuzz targets and benchmarks may include
# the test helpers in testing/. A folder missing from the table is an
# error too, so that a new folder is given its place.
#
# Usage: scripts/check_layers.sh [SRC_DIR]   (default: src beside scripts/)
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"

declare -A may_use=(
  [platform]=""
  [testing]="platform"
  [values]="platform"
  [storage]="values platform"
  [console]="storage values platform"
  [calc]="storage values platform"
  [records]="calc storage values platform"
  [editor]="console storage values platform"
  [panels]="records editor calc console storage values platform"
  [reports]="records editor calc console storage values platform"
  [comm]="console values platform"
  [builders]="console values platform"
  [exchange]="records calc console storage values platform"
  [lists]="console storage values platform"
  [menus]="console storage values platform"
  [utilities]="exchange reports panels records editor calc console storage values platform"
  [runtime]="utilities menus lists exchange builders comm reports panels records editor calc console storage values platform"
  [tools]="runtime utilities menus lists exchange builders comm reports panels records editor calc console storage values platform"
)

is_test_file() {
  case "$(basename "$1")" in
    *_test.cpp | *_test.h | *_test_util.h | *_test_fixture.h | *_fuzz.cpp | *_bench.cpp) return 0 ;;
    *) return 1 ;;
  esac
}

faults=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [[ -z "${may_use[$folder]+set}" ]]; then
    echo "src/$folder: not in the layer table of $(basename "$0")"
    faults=$((faults + 1))
    continue
  fi
  allowed=" $folder ${may_use[$folder]} "
  while IFS= read -r file; do
    while IFS=: read -r line target; do
      used=${target%%/*}
      [[ "$allowed" == *" $used "* ]] && continue
      [[ "$used" == testing ]] && is_test_file "$file" && continue
      echo "${file#"$src"/}:$line: includes $target, above $folder"
      faults=$((faults + 1))
    done < <(grep -no '^#include "[a-z_]*/[^"]*"' "$file" | sed 's/#include "\(.*\)"/\1/')
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \))
done

if ((faults > 0)); then
  echo "$faults include(s) against the layer order"
  exit 1
fi
echo "every include points down the layers"
