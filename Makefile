# Entry points; see README.md.
BUILD       ?= build
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
FUZZ_COMPILE_BUILD ?= build-fuzz-compile
SANITIZE_BUILD ?= build-sanitize
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc)
PYTHON      ?= /usr/bin/python3

.PHONY: all deps configure build test demo demo-build bench fuzz fuzz-build fuzz-compile sanitize install clean

all: build

deps:
	@scripts/install-deps

# `make build`, `make test` and `make demo` share one build folder and one
# configuration, so that each reuses what another compiled and a rerun with
# nothing changed compiles nothing. Its programs carry line tables only: enough
# for a backtrace, at a fraction of the cost of full debug information (configure
# a folder of your own with -DBURSTMILL_DEBUG_INFO=full for a debugger's view of
# variables).
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBURSTMILL_DEBUG_INFO=lines -DBURSTMILL_BENCH=OFF

configure: deps
	@$(CONFIGURE) -DBURSTMILL_TESTS=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The demo needs the library, the Python module and the simulator: no test
# suites, benchmarks or fuzzers, and only the packages those need. A first
# configuration leaves the tests out (their packages may be missing); one that
# `make test` made keeps them, so that the two go on sharing the folder. One
# target (demo_programs, python/CMakeLists.txt) holds what the demo runs, so that
# the build schedules it together; the build prints a line as each stage starts
# and as each batch of files is compiled.
demo: demo-build
	@scripts/run-demo $(BUILD)

demo-build:
	@scripts/install-deps demo
	@$(CONFIGURE) $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBURSTMILL_TESTS=OFF) >/dev/null
	@scripts/build-quietly $(BUILD) $(JOBS) demo_programs

bench:
	@scripts/install-deps bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DBURSTMILL_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@scripts/run-bench $(BENCH_BUILD)

# The fuzz targets (with clang, and what they link), built without running them.
fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
	  -DBURSTMILL_TESTS=OFF -DBURSTMILL_BENCH=OFF -DBURSTMILL_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# What .ci/run builds so that code clang refuses fails there and not in the next
# `make fuzz`: the same targets and sources with clang, but unoptimised, without
# debug information, without the sanitizers and without coverage instrumentation
# outside the fuzz targets' own files, which change only the code clang
# generates, not what it accepts (the instrumentation alone cost a third).
fuzz-compile: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_COMPILE_BUILD) -DCMAKE_BUILD_TYPE=None \
	  -DCMAKE_CXX_FLAGS="-O0" \
	  -DBURSTMILL_TESTS=OFF -DBURSTMILL_BENCH=OFF -DBURSTMILL_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_COMPILE_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of
# their own; the first undefined behaviour fails the test that meets it.
sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBURSTMILL_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@scripts/run-sanitize $(SANITIZE_BUILD) $(JOBS)

install: build
	@cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(FUZZ_COMPILE_BUILD) $(SANITIZE_BUILD)
