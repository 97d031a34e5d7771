# Korvo: entry points for people and CI. The real build lives in CMakeLists.txt.
#   make deps    install missing Debian packages (needs root when something is missing)
#   make build   configure and build build/ (Release)
#   make run     build, then run build/bin/korvo $(ARGS)
#   make test    build, then run every test through CTest; prints the failing
#                tests' output and CTest's closing lines, the rest goes to
#                build/Testing/ctest.log
#   make bench   build, then run build/bin/korvo-bench $(BENCH_ARGS) (default: the
#                CPU workload of ../shared/bench/ when it is there, the office
#                workload and the project's instruction mix, each on flat and on
#                the machine's region lists, then make bench-counts)
#   make bench-counts
#                host instructions per emulated instruction of the workloads,
#                from callgrind, when valgrind is installed
#   make test-sanitize
#                build build-sanitize/ under AddressSanitizer and
#                UndefinedBehaviorSanitizer and run every test there
#   make fuzz    build the libFuzzer targets in build-fuzz/ (clang) and run
#                each for $(FUZZ_SECONDS) seconds from its seeds in fuzz/corpus/
#   make check-oracle
#                build the core once with each defect planted in
#                tools/conformance/mutation/mutants.cmake, one at a time, and
#                fail unless the conformance runner reports every one
#   make clean   remove build/, build-sanitize/ and build-fuzz/
#
# KORVO_WERROR=ON (CI sets it) makes every compiler warning of every build an
# error, and so is a CMake warning while configuring.

PACKAGES   := cmake g++ make libgtest-dev binutils-m68k-linux-gnu gcc-m68k-linux-gnu mtools gdb-multiarch pkgconf libelf-dev \
              valgrind
# libFuzzer and the sanitizer runtimes of clang 14 (Debian 12).
FUZZ_PACKAGES := clang libclang-rt-14-dev
BUILD_DIR  := build
SANITIZE_DIR := build-sanitize
FUZZ_DIR   := build-fuzz
FUZZ_SECONDS ?= 60
FUZZERS    := korvo-core-fuzzer korvo-vector-file-fuzzer korvo-rom-options-fuzzer \
              korvo-msa-fuzzer korvo-disk-image-fuzzer korvo-short-names-fuzzer korvo-gdb-packet-fuzzer \
              korvo-disassembler-fuzzer \
              korvo-run-fuzzer korvo-line-table-fuzzer korvo-command-line-fuzzer korvo-fast-path-fuzzer
# No recovery: the first finding fails the test that made it.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
BUILD_TYPE ?= Release
NPROC      := $(shell nproc 2>/dev/null || echo 4)
ARGS       ?=
BENCH_ARGS ?=
KORVO_WERROR ?= OFF

.PHONY: all deps deps-fuzz build run test test-sanitize fuzz fuzz-build bench bench-counts check-oracle clean

all: build

# Installs the missing packages of $(1) (needs root when something is missing).
define install_packages
	@missing=""; \
	for p in $(1); do \
		dpkg -s "$$p" 2>/dev/null | grep -q '^Status: install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" != 0 ]; then \
		echo "make $@: missing packages:$$missing" >&2; \
		echo "make $@: run 'make $@' as root, or install them with: apt-get install$$missing" >&2; \
		exit 1; \
	fi; \
	echo "make $@: installing$$missing"; \
	export DEBIAN_FRONTEND=noninteractive; \
	apt-get update && apt-get install -y --no-install-recommends $$missing
endef

# Configures the build directory $(1) with the CMake options $(2). The output
# is shown as it is; with KORVO_WERROR=ON a CMake warning fails the step.
define configure
	@mkdir -p $(1)
	@echo "cmake -S . -B $(1) -DKORVO_WERROR=$(KORVO_WERROR) $(2)"
	@cmake -S . -B $(1) -DKORVO_WERROR=$(KORVO_WERROR) $(2) >$(1)/configure.log 2>&1; \
	status=$$?; cat $(1)/configure.log; \
	if [ $$status -ne 0 ]; then exit $$status; fi; \
	if [ "$(KORVO_WERROR)" = ON ] && grep -q '^CMake Warning' $(1)/configure.log; then \
		echo "make $@: CMake warned while configuring $(1) (KORVO_WERROR=ON)" >&2; exit 1; \
	fi
endef

deps:
	$(call install_packages,$(PACKAGES))

deps-fuzz:
	$(call install_packages,$(PACKAGES) $(FUZZ_PACKAGES))

build: deps
	$(call configure,$(BUILD_DIR),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE))
	cmake --build $(BUILD_DIR) -j$(NPROC)

run: build
	$(BUILD_DIR)/bin/korvo $(ARGS)

test: build
	@sh cmake/run_tests.sh $(BUILD_DIR) $(NPROC)

bench: build
	@if [ -n "$(BENCH_ARGS)" ]; then \
		echo "$(BUILD_DIR)/bin/korvo-bench $(BENCH_ARGS)"; \
		$(BUILD_DIR)/bin/korvo-bench $(BENCH_ARGS); \
	else \
		sh tools/bench/run_all.sh $(BUILD_DIR); \
	fi

bench-counts: build
	@sh tools/bench/host_counts.sh $(BUILD_DIR)/bin/korvo-bench

check-oracle: build
	cmake --build $(BUILD_DIR) -j$(NPROC) --target check-oracle

test-sanitize: deps
	$(call configure,$(SANITIZE_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO_SANITIZE=ON)
	cmake --build $(SANITIZE_DIR) -j$(NPROC)
	@$(SANITIZER_ENV) sh cmake/run_tests.sh $(SANITIZE_DIR) $(NPROC)

fuzz-build: deps-fuzz
	$(call configure,$(FUZZ_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++)
	cmake --build $(FUZZ_DIR) -j$(NPROC) --target fuzzers

# Each fuzzer starts from its committed seeds and adds what it finds to a
# corpus of its own under build-fuzz/; a finding is written to
# build-fuzz/findings/ and fails the target.
fuzz: fuzz-build
	@mkdir -p $(FUZZ_DIR)/findings
	@for f in $(FUZZERS); do \
		seeds=fuzz/corpus/$${f#korvo-}; work=$(FUZZ_DIR)/corpus/$${f#korvo-}; \
		mkdir -p "$$work"; \
		echo "$$f: $(FUZZ_SECONDS) s from $$seeds"; \
		$(SANITIZER_ENV) $(FUZZ_DIR)/bin/$$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
			-print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/findings/$$f- "$$work" "$$seeds" \
			>$(FUZZ_DIR)/$$f.log 2>&1 || { tail -n 60 $(FUZZ_DIR)/$$f.log; exit 1; }; \
		grep -E '^stat::(number_of_executed_units|new_units_added)' $(FUZZ_DIR)/$$f.log; \
	done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
