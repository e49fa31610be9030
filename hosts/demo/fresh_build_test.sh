#!/usr/bin/env bash
# What a fresh clone does: configures an empty build folder as the native
# preset does, builds only the demo's target (as scripts/demo does) and runs
# each scenario in a process of its own.  A module a scenario loads by name
# that the target does not depend on is missing here and fails the run.
#   fresh_build_test.sh SOURCE_DIR SCRATCH_PARENT
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d "$2/fresh-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
if ! cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_BENCHMARKS=OFF \
     > "$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  exit 1
fi
if ! cmake --build "$build" -j 4 --target suite-demo > "$scratch/build.log" 2>&1; then
  tail -50 "$scratch/build.log"
  exit 1
fi
status=0
for scenario in $("$build/bin/suite-demo" --list | awk '{print $1}'); do
  if "$build/bin/suite-demo" "$scenario" > "$scratch/$scenario.log" 2>&1; then
    echo "$scenario: done"
  else
    echo "$scenario: FAILED"
    cat "$scratch/$scenario.log"
    status=1
  fi
done
exit $status
