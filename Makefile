# Korvo: entry points for people and CI. The real build lives in CMakeLists.txt.
#   make deps    install missing Debian packages (needs root when something is missing)
#   make build   configure and build build/ (Release)
#   make run     build, then run build/bin/korvo $(ARGS)
#   make test    build, then run every test through CTest
#   make bench   build, then run build/bin/korvo-bench $(BENCH_ARGS) (default: the
#                CPU workload, 100 passes, then the project's instruction mix, each
#                on flat and on the machine's region lists)
#   make clean   remove build/

PACKAGES   := cmake g++ make libgtest-dev libbenchmark-dev binutils-m68k-linux-gnu
BUILD_DIR  := build
BUILD_TYPE ?= Release
NPROC      := $(shell nproc 2>/dev/null || echo 4)
ARGS       ?=
BENCH_ARGS ?=

.PHONY: all deps build run test bench clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
		dpkg -s "$$p" 2>/dev/null | grep -q '^Status: install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" != 0 ]; then \
		echo "make deps: missing packages:$$missing" >&2; \
		echo "make deps: run 'make deps' as root, or install them with: apt-get install$$missing" >&2; \
		exit 1; \
	fi; \
	echo "make deps: installing$$missing"; \
	export DEBIAN_FRONTEND=noninteractive; \
	apt-get update && apt-get install -y --no-install-recommends $$missing

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j$(NPROC)

run: build
	@if [ ! -x $(BUILD_DIR)/bin/korvo ]; then \
		echo "make run: $(BUILD_DIR)/bin/korvo was not built (there is no frontend/main.cpp yet)" >&2; \
		exit 1; \
	fi
	$(BUILD_DIR)/bin/korvo $(ARGS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j$(NPROC)

bench: build
	@if [ ! -x $(BUILD_DIR)/bin/korvo-bench ]; then \
		echo "make bench: nothing to run, tools/bench/ has no sources yet"; \
	elif [ -n "$(BENCH_ARGS)" ]; then \
		echo "$(BUILD_DIR)/bin/korvo-bench $(BENCH_ARGS)"; \
		$(BUILD_DIR)/bin/korvo-bench $(BENCH_ARGS); \
	else \
		status=0; \
		for args in "--lists flat" "--lists machine" "--mix --lists flat" "--mix --lists machine"; do \
			echo "$(BUILD_DIR)/bin/korvo-bench $$args"; \
			$(BUILD_DIR)/bin/korvo-bench $$args || status=1; \
		done; \
		exit $$status; \
	fi

clean:
	rm -rf $(BUILD_DIR)
