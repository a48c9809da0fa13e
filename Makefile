# Thin front over CMake presets. `make run` builds the application and its
# bundle (no test) and starts it, `make test` builds everything and runs every
# test; both install missing Debian packages first.
# `make run-appkit` starts the application on its AppKit back end (GNUstep).
.PHONY: run run-appkit test build deps clean lint

deps:
	@sh scripts/deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

run: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target nm_bundle
	@sh scripts/run.sh build/node-manager.app

run-appkit: deps
	@cmake --preset appkit >/dev/null
	@cmake --build --preset appkit
	@sh scripts/run.sh --appkit build-appkit/node-manager.app

test: build
	@ctest --preset default

# clang-format, clang-tidy, shellcheck and the workflows' linter over the tree
# (scripts/lint.sh says what each covers); clang-tidy needs the default
# build's compile commands, not a compiled build.
lint: deps
	@cmake --preset default >/dev/null
	@sh scripts/lint.sh build

# The tests that need no display, under AddressSanitizer with
# UndefinedBehaviorSanitizer and then under ThreadSanitizer (CMakePresets.json
# holds their options), and every fuzzer for FUZZ_SECONDS seconds each.
.PHONY: sanitize fuzz bench
FUZZ_SECONDS ?= 60

sanitize: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan
	@ctest --preset tsan

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@sh fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# Every benchmark, as one table of ratios against goals (IDLE_SECONDS per idle
# run, IDLE_PAIRS alternated pairs of runs per idle case).
IDLE_SECONDS ?= 60
IDLE_PAIRS ?= 5
bench: build
	@sh scripts/bench_report.sh build $(IDLE_SECONDS) $(IDLE_PAIRS)

clean:
	rm -rf build build-appkit build-asan build-tsan build-fuzz
