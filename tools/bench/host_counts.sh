#!/bin/sh
# make bench-counts: host instructions per emulated instruction of
# korvo-bench's programs on the machine's region lists, from callgrind: the
# count of a run of 9 passes less that of a run of 3, over the instructions
# of 6 passes (loading and start-up drop out). Deterministic, unlike times.
#   host_counts.sh KORVO-BENCH
# Needs valgrind; without it says so and ends 0. The CPU workload is left
# out when ../shared/bench/bench.bin is not beside the repository.
bench=$1
status=0
if ! command -v valgrind >/dev/null 2>&1; then
    echo "host counts: valgrind is not installed (apt-get install valgrind), so none are taken"
    exit 0
fi

# callgrind's count of the host instructions of a run.
host_instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" --no-count --lists machine "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# name, then korvo-bench's arguments that choose the program.
count() {
    name=$1
    shift
    per_pass=$("$bench" --passes 2 --lists machine "$@" |
        sed -n 's/^counted apart ([^)]*): \([0-9,]*\) instructions and .* a pass.*/\1/p' | tr -d ,)
    if [ -z "$per_pass" ]; then
        echo "host counts: korvo-bench $* did not run" >&2
        status=1
        return
    fi
    three=$(host_instructions --passes 3 "$@")
    nine=$(host_instructions --passes 9 "$@")
    if [ -z "$three" ] || [ -z "$nine" ]; then
        echo "host counts: callgrind gave no count for korvo-bench $*" >&2
        status=1
        return
    fi
    awk -v a="$three" -v b="$nine" -v n="$per_pass" -v name="$name" 'BEGIN {
        printf "%s: %.2f host instructions per emulated instruction (machine lists; 9 passes less 3, %d instructions a pass)\n",
            name, (b - a) / 6 / n, n }'
}

workload=$(dirname "$0")/../../../shared/bench/bench.bin
if [ -f "$workload" ]; then
    count "CPU workload"
else
    echo "host counts: the CPU workload is not beside the repository (../shared/bench/bench.bin): left out"
fi
count "office workload" --office
exit $status
