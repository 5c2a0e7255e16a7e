# Thin wrapper over CMake.
JOBS ?= $(shell nproc)

.PHONY: all build run test test-asan bench perft-long mates clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

run: build
	cd build && ./dral

test: build test-asan
	cd build && ctest --output-on-failure -j $(JOBS)

# Sanitizer build of every test, the end-to-end ones through the sanitized binary
# included: overruns hide in move generation and in the long paths of the shell.
test-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDRAL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && DRAL_PERFT_LIMIT=2000000 ctest --output-on-failure -j $(JOBS)

bench: build
	./build/perft_bench
	./build/search_bench

perft-long: build
	DRAL_PERFT_LIMIT=1000000000 ./build/tests/board_tests --gtest_filter='Perft*'

# The mate suite through runepd, one second a position (at most about 15 minutes).
mates: build
	nice -n 5 tools/mates_bench.sh build 1

clean:
	rm -rf build build-asan
