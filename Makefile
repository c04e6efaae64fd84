# Entry points; see README.md.
BUILD       ?= build
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
FUZZ_COMPILE_BUILD ?= build-fuzz-compile
SANITIZE_BUILD ?= build-sanitize
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc)
PYTHON      ?= /usr/bin/python3

.PHONY: all deps configure build test demo bench fuzz fuzz-build fuzz-compile sanitize install clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBURSTMILL_DEBUG_INFO=full -DBURSTMILL_TESTS=ON -DBURSTMILL_BENCH=OFF >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The demo needs the library, the Python module, the simulator and the examples:
# no test suites, benchmarks or fuzzers, and only the packages those need. Nobody
# debugs the demo's programs: built without debug information, they compile in
# about three quarters of the time (the installed files are stripped anyway).
# One target (demo_programs, python/CMakeLists.txt) holds them all, so that the
# build schedules them together; the build prints a line as each stage starts.
demo:
	@scripts/install-deps demo
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBURSTMILL_DEBUG_INFO=none -DBURSTMILL_TESTS=OFF -DBURSTMILL_BENCH=OFF >/dev/null
	@scripts/build-quietly $(BUILD) $(JOBS) demo_programs
	@scripts/run-demo $(BUILD)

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
# debug information and without the sanitizers, which change only the code clang
# generates, not what it accepts.
fuzz-compile: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_COMPILE_BUILD) -DCMAKE_BUILD_TYPE=None \
	  -DCMAKE_CXX_FLAGS="-O0 -fsanitize=fuzzer-no-link" \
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
