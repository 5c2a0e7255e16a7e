# Thin wrapper over CMake.
JOBS ?= $(shell nproc)

.PHONY: all configure build run need-gtest test test-asan bench perft-long mates build-lto profile-build bench-all clean

# Extra CMake options for the speed builds, e.g. SPEED_OPTS=-DDRAL_POPCNT=ON
# (or -DDRAL_NATIVE=ON for this machine only).
SPEED_OPTS ?=
# WERROR=ON makes every compiler warning an error (.ci/run sets it).
WERROR ?= OFF

all: build

# The tests need GoogleTest; where the configure step finds none it leaves them out,
# and this stops a test target before anything is built.
need_gtest = @grep -qx 'DRAL_TESTS:INTERNAL=ON' $(1)/CMakeCache.txt || \
	{ echo "the tests need GoogleTest: apt-get install libgtest-dev" >&2; exit 1; }

configure:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DDRAL_WERROR=$(WERROR)

build: configure
	cmake --build build -j $(JOBS)

# The engine runs in run/, which make clean keeps: its dral.ini, books, logs and
# test results stay. Only what the engine needs is built: dral and the KPK table
# (mkkedb makes kedb.kpk, copied into run/ as a file of its own). A link there, symbolic
# or hard, is replaced even when it reads the same bytes, so that create_kedb typed in
# run/ never writes through it into another file; a file of its own is copied over only
# when it differs. A dral.ini with the defaults is written where there is none, not even
# a link of that name, and one that is there is never overwritten (the file cannot hold an
# empty directory: "./" is the current one), so the first start reads every key.
run: configure
	cmake --build build -j $(JOBS) --target dral kedb
	mkdir -p run
	if [ -L run/kedb.kpk ] || [ -n "$$(find run/kedb.kpk -maxdepth 0 -links +1 2>/dev/null)" ] || \
		! cmp -s build/kedb.kpk run/kedb.kpk; then rm -f run/kedb.kpk && cp build/kedb.kpk run/kedb.kpk; fi
	@[ -e run/dral.ini ] || [ -L run/dral.ini ] || printf '%s\n' \
		'; The defaults. Directory values are prefixes put right before file names.' \
		'[Directories]' 'Fen_Directory=./' 'Pgn_Directory=./' 'Book_Directory=./' 'Epd_Directory=./' \
		'[Book]' 'Use_Book=0' 'Standard_Book_Name=std_open.bin' \
		'[General]' 'Logging=on' 'Resign=on' \
		'[Hash]' 'Size=20000000' '[PawnHash]' 'Size=4000000' >run/dral.ini
	cd run && ../build/dral

need-gtest: configure
	$(call need_gtest,build)

# In order, and only once GoogleTest is known to be there (also under make -j).
test: need-gtest
	$(MAKE) build
	$(MAKE) test-asan
	cd build && ctest --output-on-failure -j $(JOBS)

# Sanitizer build of every test, the end-to-end ones through the sanitized binary
# included: overruns hide in move generation and in the long paths of the shell.
# Only the tests and what they run are built; the node signature, a figure of the
# Release build, is left to it. The build checks the position after every make and
# take back, so perft counts there the rows up to 200,000 leaves, every position of
# the table (the Release build counts the deeper rows).
test-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDRAL_SANITIZE=ON -DDRAL_WERROR=$(WERROR)
	$(call need_gtest,build-asan)
	cmake --build build-asan -j $(JOBS) --target test_binaries
	cd build-asan && DRAL_PERFT_LIMIT=200000 ctest --output-on-failure -j $(JOBS) -LE bench

# In build/, where every program of the engine writes its dral.log.
bench: build
	cd build && ./perft_bench && ./search_bench

# Link-time optimisation in build-lto.
build-lto:
	cmake -S . -B build-lto -DCMAKE_BUILD_TYPE=Release -DDRAL_LTO=ON -DDRAL_PGO= $(SPEED_OPTS)
	cmake --build build-lto -j $(JOBS)

# Profile-guided build in build-pgo: an instrumented build trains on both
# benchmarks, then everything is compiled again with the recorded profile (and LTO).
profile-build:
	rm -f build-pgo/CMakeCache.txt
	find build-pgo -name '*.gcda' -delete 2>/dev/null || true
	cmake -S . -B build-pgo -DCMAKE_BUILD_TYPE=Release -DDRAL_LTO=ON -DDRAL_PGO=generate $(SPEED_OPTS)
	cmake --build build-pgo -j $(JOBS) --target search_bench perft_bench kedb
	cd build-pgo && ./search_bench 8 >/dev/null && ./perft_bench 0 5 >/dev/null && ./perft_bench 1 4 >/dev/null
	cmake -S . -B build-pgo -DDRAL_PGO=use
	cmake --build build-pgo -j $(JOBS) --target dral search_bench perft_bench kedb

# The benchmarks of every speed build there is.
bench-all:
	for d in build build-lto build-pgo; do \
		if [ -x $$d/search_bench ]; then echo "== $$d"; (cd $$d && ./perft_bench; ./search_bench | tail -2); fi; \
	done

# From build/tests, where ctest runs the test binaries (their dral.log goes there).
perft-long: need-gtest
	$(MAKE) build
	cd build/tests && DRAL_PERFT_LIMIT=1000000000 ./board_tests --gtest_filter='Perft*'

# The mate suite through runepd, one second a position (at most about 15 minutes).
mates: build
	nice -n 5 tools/mates_bench.sh build 1

clean:
	rm -rf build build-asan build-lto build-pgo
