# Thin wrapper around CMake. Each preset builds in its own directory: the
# default preset in build/ (so the program is build/modscout), any other
# preset P in build-P/.
PRESET ?= default
BUILD_DIR ?= $(if $(filter default,$(PRESET)),build,build-$(PRESET))
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all build program test demo bench differential install package clean

all: build

# Configures the build directory afresh when it holds no finished
# configuration (a failed configure leaves a cache but no generated build
# files), and again when it was configured without the tests and they are
# wanted ($(1) = ON).
define configure
	@if ! test -f $(BUILD_DIR)/cmake_install.cmake; then \
	  cmake --preset $(PRESET) -B $(BUILD_DIR) --fresh $(if $(1),-DBUILD_TESTING=$(1)); \
	elif test "$(1)" = ON && grep -q '^BUILD_TESTING:BOOL=OFF' $(BUILD_DIR)/CMakeCache.txt; then \
	  cmake --preset $(PRESET) -B $(BUILD_DIR) -DBUILD_TESTING=ON; \
	fi
endef

# Everything: the program and the tests (GoogleTest and Python needed).
build:
	$(call configure,ON)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The program alone: a C++ compiler and CMake are all it needs. A new build
# directory is configured without the tests; an existing one is kept as it is.
program:
	$(call configure,$(if $(wildcard $(BUILD_DIR)/cmake_install.cmake),,OFF))
	cmake --build $(BUILD_DIR) --target modscout -j $(JOBS)

# Runs every test, then lists those skipped (a tool or right missing here)
# with their reasons; NO_SKIPS=1 makes a skipped test fail the target.
test_results = $(BUILD_DIR)/test-results.xml
PYTHON ?= python3
test: build
	rm -f $(test_results)
	status=0; \
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) \
	  --output-junit $(abspath $(test_results)) || status=$$?; \
	$(PYTHON) tests/support/skipped_tests.py $(if $(NO_SKIPS),--fail) $(test_results) \
	  || status=1; \
	exit $$status

# The program built from OLD (a commit) against the one of NEW (a commit; the
# working tree when not given) over the scenarios of tests/differential:
# exit status 1 when any result differs. Not part of `make test`.
differential:
	@test -n "$(OLD)" || { echo "usage: make differential OLD=<commit> [NEW=<commit>]" >&2; exit 2; }
	tests/differential/run $(if $(filter-out file,$(origin JOBS)),--jobs $(JOBS)) $(OLD) $(NEW)

demo: program
	rm -rf $(BUILD_DIR)/demo && mkdir -p $(BUILD_DIR)/demo && cp examples/*.PRG $(BUILD_DIR)/demo/
	cd $(BUILD_DIR)/demo && printf 'x' | ../modscout '*.PRG'
	@echo; echo "Reports left in $(BUILD_DIR)/demo:"; cd $(BUILD_DIR)/demo && ls -l *.TXT 2>/dev/null || echo "(none)"

# Installs the stripped bin/modscout, share/man/man1/modscout.1.gz and
# share/doc/modscout (licence, README, changelog) under PREFIX.
install: program
	cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# A Debian package of what `make install` installs, in the build directory.
package: program
	cd $(BUILD_DIR) && cpack -G DEB

# The name-map micro-benchmarks need Google Benchmark; without it only bench/run runs.
bench: build
	@if cmake --build $(BUILD_DIR) --target help | grep -q dos_names_bench; then \
	  cmake --build $(BUILD_DIR) --target dos_names_bench name_table_bench -j $(JOBS) && \
	  $(BUILD_DIR)/dos_names_bench && $(BUILD_DIR)/name_table_bench; \
	else echo "Google Benchmark not found: the name-map benchmarks skipped"; fi
	bench/run

clean:
	rm -rf build build-*
