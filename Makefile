# Cove's entry points. Each target installs what is missing first.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build tools demo test docs test-sanitize test-tsan test-stress bench fuzz clean format

deps:
	@bash scripts/install-deps

# Warnings are errors (`make test WERROR=` turns that off). build/ has one
# configuration for every target here, so `make demo` then `make test`
# compiles each object once.
WERROR ?= -DCOVE_WERROR=ON

configure: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build build -j $(JOBS)

# The programs alone (cove, cove-host, cove-lua, cove-pack, cove-devserver),
# without the tests and benchmarks.
tools: configure
	cmake --build build -j $(JOBS) --target cove_tools

# The whole runtime end to end on one machine: packs examples/merge, starts
# cove-devserver and plays the package three times (scripts/demo).
demo: tools
	python3 scripts/demo --build-dir build

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# docs/script-api.md from the bindings (`make test` fails when it is stale).
docs: tools
	python3 scripts/script-api --cove-lua build/tools/cove_lua/cove-lua --write docs/script-api.md

# AddressSanitizer + UBSan in a build folder of its own.
test-sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCOVE_SANITIZE=ON -DCOVE_BUILD_BENCH=OFF $(WERROR) $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests of the threaded subsystems (labelled "threaded").
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCOVE_TSAN=ON -DCOVE_BUILD_BENCH=OFF $(WERROR) $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target threaded_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/scripts/tsan.supp \
		ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L threaded

# The threaded tests STRESS_ROUNDS times and the end-to-end tests
# STRESS_E2E_ROUNDS times while every core is kept busy (scripts/test-stress).
STRESS_ROUNDS ?= 50
STRESS_E2E_ROUNDS ?= 5
test-stress: build
	bash scripts/test-stress build $(STRESS_ROUNDS) $(STRESS_E2E_ROUNDS) $(JOBS)

# libFuzzer over every parser of outside input, FUZZ_SECONDS each (build-fuzz/).
FUZZ_SECONDS ?= 60
fuzz:
	@bash scripts/install-deps fuzz
	CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCOVE_FUZZ=ON -DCOVE_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	bash scripts/run-fuzz build-fuzz $(FUZZ_SECONDS) $(JOBS)

# nginx is installed too: one bench compares the dev server with it.
bench: build
	@bash scripts/install-deps bench
	cmake --build build --target run_benches

format:
	find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | xargs clang-format -i

clean:
	rm -rf build build-sanitize build-tsan build-fuzz
