# make run: plays the intro. make test: builds and runs every test.
# Both install the Debian packages they need first.

RUN_PACKAGES := g++ cmake make pkg-config libcli11-dev zlib1g-dev libpng-dev libgif-dev \
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libsdl2-dev libsixel-dev \
  console-data
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev libgmock-dev libbenchmark-dev clang-14 lld-14 \
  libfuzzer-14-dev libclang-rt-14-dev xvfb xauth xdotool x11-utils tmux imagemagick ffmpeg \
  dosbox wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 binaryen chromium \
  libfreetype-dev fonts-dejavu-core
# Each feature adds its packages and targets in a fragment of its own.
.DEFAULT_GOAL := run
-include $(wildcard mk/*.mk)

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
ENSURE := tools/ensure-packages

.PHONY: run test build install bench clean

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

bench:
	@$(ENSURE) $(TEST_PACKAGES)
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target outward_bench
	./build/default/bench/outward_bench $(BENCH_ARGS)

install: build
	cmake --install build/default --prefix $(PREFIX)

clean:
	rm -rf build
