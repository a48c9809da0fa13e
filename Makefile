# Thin front over CMake presets. `make run` starts the application, `make test`
# builds and runs every test; both install missing Debian packages first.
.PHONY: run test build deps clean

deps:
	@sh scripts/deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

run: build
	@sh scripts/run.sh build/node-manager.app

test: build
	@ctest --preset default

clean:
	rm -rf build build-asan build-tsan build-fuzz
