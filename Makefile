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

bench: build
	cmake --build build --target dos_names_bench -j $(JOBS)
	build/dos_names_bench
	bench/run

clean:
	rm -rf build build-asan
