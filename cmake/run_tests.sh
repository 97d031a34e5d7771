#!/bin/sh
# Runs every test of a build directory through CTest, with CTest's own
# output kept in a log. On success it prints only CTest's closing lines (the
# count, the time, the tests that did not run); on failure the output of each
# failing test in full before them. Either way it says where the log is.
#   cmake/run_tests.sh BUILD-DIR JOBS
# The exit status is CTest's.
dir=$1
jobs=$2
mkdir -p "$dir/Testing" || exit 1
log=$dir/Testing/ctest.log
echo "ctest: running the tests of $dir/ ($jobs at a time; the whole output goes to $log)"
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" >"$log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
    # A failing test's block: its result line (a state marked with ***,
    # other than a skip) and the output CTest prints after it, up to the
    # next start or result line or the closing lines.
    awk '
        /^ +Start +[0-9]+: / { block = 0; next }
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
            block = index($0, "***") && !index($0, "***Skipped")
            if (block) print ""
        }
        /^[0-9]+% tests passed/ { block = 0 }
        block { print }
    ' "$log"
    echo
fi
if grep -q '^[0-9]*% tests passed' "$log"; then
    sed -n '/^[0-9]*% tests passed/,$p' "$log"
else
    # CTest stopped before running anything (no tests, a broken build directory).
    tail -n 20 "$log"
fi
echo "ctest: the whole output is in $log"
exit "$status"
