#!/bin/sh
# make bench: every program of korvo-bench on flat and on the machine's
# region lists, then the host counts when valgrind is installed.
#   run_all.sh BUILD-DIR
# BENCH_PASSES sets the passes of each workload run (default 100),
# BENCH_MIX_FRAMES the frames of each mix run (default 20000).
# The CPU workload comes with the project's shared files,
# ../shared/bench/bench.bin beside the repository; without it its runs are
# skipped with a note, and the rest runs. Ends non-zero only when a run that
# could run went wrong.
bench=$1/bin/korvo-bench
here=$(dirname "$0")
status=0
passes=${BENCH_PASSES:-100}
frames=${BENCH_MIX_FRAMES:-20000}
run() {
    echo "$bench $*"
    "$bench" "$@" || status=1
}
workload=$here/../../../shared/bench/bench.bin
if [ -f "$workload" ]; then
    run --passes "$passes" --lists flat
    run --passes "$passes" --lists machine
else
    echo "make bench: the CPU workload, ../shared/bench/bench.bin beside the repository, is not there"
    echo "make bench: (it comes with the project's shared files; see README): its runs are skipped"
fi
run --office --passes "$passes" --lists flat
run --office --passes "$passes" --lists machine
run --mix --frames "$frames" --lists flat
run --mix --frames "$frames" --lists machine
sh "$here/host_counts.sh" "$bench" || status=1
exit $status
