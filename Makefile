# make run: plays the intro. make test: builds and runs every test.
# Both install the Debian packages they need first.

RUN_PACKAGES := g++ cmake make pkg-config libcli11-dev zlib1g-dev libpng-dev libgif-dev \
  libavformat-dev libavcodec-dev libavutil-dev libsdl2-dev libsixel-dev \
  console-data
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev libgmock-dev libbenchmark-dev clang-14 lld-14 \
  libfuzzer-14-dev libclang-rt-14-dev xvfb xauth xdotool x11-utils tmux imagemagick ffmpeg \
  dosbox wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 binaryen chromium \
  libfreetype-dev fonts-dejavu-core python3
# Each feature adds its packages and targets in a fragment of its own.
.DEFAULT_GOAL := run
-include $(wildcard mk/*.mk)

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
ENSURE := tools/ensure-packages

.PHONY: run test build install bench fuzz fuzz-build clean

run: build
	./build/default/outward $(ARGS)

build:
	@$(ENSURE) $(RUN_PACKAGES)
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

test:
	@$(ENSURE) $(TEST_PACKAGES)
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)
	cmake --preset asan-ubsan >/dev/null
	cmake --build --preset asan-ubsan -j $(JOBS)
	ctest --preset asan-ubsan -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-build
	ctest --test-dir build/fuzz -j $(JOBS) --output-on-failure

fuzz-build:
	@$(ENSURE) clang-14 libfuzzer-14-dev libclang-rt-14-dev libcli11-dev
	cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build/fuzz -j $(JOBS)

# make fuzz: each fuzzer for FUZZ_SECONDS, keeping what it finds in build/fuzz/found.
FUZZ_SECONDS ?= 60
fuzz: fuzz-build
	@for f in ansi font options keys; do \
	  mkdir -p build/fuzz/found/$$f; \
	  echo "fuzz_$$f: $(FUZZ_SECONDS) s"; \
	  ./build/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -print_final_stats=1 \
	    build/fuzz/found/$$f fuzz/corpus/$$f 2>&1 | grep -E "stat::number_of_executed_units|ERROR|SUMMARY" || exit 1; \
	done

bench:
	@$(ENSURE) $(TEST_PACKAGES)
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target outward_bench outward_record_bench
	./build/default/bench/outward_bench $(BENCH_ARGS)
	./build/default/outward_record_bench $(BENCH_ARGS)

install: build
	cmake --install build/default --prefix $(PREFIX)

clean:
	rm -rf build
