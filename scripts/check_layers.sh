#!/usr/bin/env bash
# Checks the project's includes against the order of its layers:
#   base <- hashes <- engine <- front <- app, tools, python
# A file of a layer includes headers of its own layer and of the layers below
# it, never of a layer above or beside it (app, tools and python are beside
# one another). Tests, benchmarks, fuzz targets and examples sit above every
# layer; tests/<layer>/ includes only that layer, the layers below and their
# tests, and tests/support/ (which builds on the engine). Prints each include
# that breaks the order and exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
  case "$1" in
    base) echo 0 ;;
    hashes) echo 1 ;;
    engine) echo 2 ;;
    front) echo 3 ;;
    app | tools | python) echo 4 ;;
    tests | bench | fuzz | examples) echo 9 ;;
    *) echo -1 ;;
  esac
}

broken=0
while IFS= read -r file; do
  dir=${file%%/*}
  from=$(rank "$dir")
  [ "$from" -lt 0 ] && continue
  sub=""
  if [ "$dir" = tests ]; then
    sub=${file#tests/}
    sub=${sub%%/*}
    from=$(rank "$sub")
    [ "$sub" = support ] && from=3     # above the engine, below the front ends
    [ "$from" -lt 0 ] && from=9        # tests of the whole, such as the package
  fi
  while IFS= read -r target; do
    to_dir=${target%%/*}
    if [ "$to_dir" = tests ]; then
      # Tests share tests/support/ and the helpers of lower layers' tests;
      # nothing else includes from tests/.
      to_sub=${target#tests/}
      to_sub=${to_sub%%/*}
      if [ "$dir" = tests ] || [ "$dir" = bench ] || [ "$dir" = fuzz ]; then
        [ "$to_sub" = support ] && continue
        [ "$dir" = tests ] && [ "$(rank "$to_sub")" -le "$from" ] && continue
      fi
      echo "$file includes $target"
      broken=1
      continue
    fi
    to=$(rank "$to_dir")
    [ "$to" -lt 0 ] && continue  # a system or generated header
    if [ "$dir" = tests ] && [ "$sub" != support ]; then
      [ "$to_dir" = "$sub" ] && continue
    elif [ "$to_dir" = "$dir" ]; then
      continue
    fi
    if [ "$to" -ge "$from" ]; then
      echo "$file includes $target"
      broken=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.cpp' '*.hpp' '*.cc')

if [ "$broken" -ne 0 ]; then
  echo "includes against the layer order (see scripts/check_layers.sh)" >&2
  exit 1
fi
echo "layers: every include points down"
