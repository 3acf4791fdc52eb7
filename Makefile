# Thin wrapper around CMake; the build lives in build/.
PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: all build test demo bench clean

all: build

build:
	@test -f build/CMakeCache.txt || cmake --preset $(PRESET)
	cmake --build build -j $(JOBS)

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

demo: build
	rm -rf build/demo && mkdir -p build/demo && cp examples/*.PRG build/demo/
	cd build/demo && printf 'x' | ../modscout '*.PRG'
	@echo; echo "Reports left in build/demo:"; cd build/demo && ls -l *.TXT 2>/dev/null || echo "(none)"

# The name-map micro-benchmark needs Google Benchmark; without it only bench/run runs.
bench: build
	@if cmake --build build --target help | grep -q dos_names_bench; then \
	  cmake --build build --target dos_names_bench -j $(JOBS) && build/dos_names_bench; \
	else echo "Google Benchmark not found: dos_names_bench skipped"; fi
	bench/run

clean:
	rm -rf build build-asan build-clang build-fuzz build-tsan
