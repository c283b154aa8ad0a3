# make run: plays the intro (ARGS="..." passes options). make test: builds and
# runs every test. make build && sudo make install: installs it (PREFIX,
# DESTDIR). make deb: a Debian package. Each first makes sure the packages it
# needs are there: tools/packages lists them by feature, the targets name the
# features (OUTWARD_NO_PACKAGES=1 skips that).

.DEFAULT_GOAL := run
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
ENSURE := tools/ensure-packages
# What the program needs, to build and to run.
RUN_GROUPS := build font window terminal record

# Each feature's own targets live in a fragment of its own.
-include $(wildcard mk/*.mk)

.PHONY: run build install uninstall deb test bench fuzz fuzz-build clean

# The program alone, in build/run: no tests, nothing else built. Configured
# once (again when the presets change); the build notices its own changes.
# Its progress goes to standard error: make run's output is the program's.
define build_run
	@$(ENSURE) $(RUN_GROUPS)
	@[ build/run/build.ninja -nt CMakePresets.json ] || cmake --preset run >/dev/null
	@ninja -C build/run -n $(1) | grep -qx 'ninja: no work to do.' || \
	  cmake --build build/run -j $(JOBS) $(if $(1),--target $(1)) >&2
endef

run:
	$(call build_run,outward)
	@./build/run/outward $(ARGS)

# Everything that installs: the program, its video module, the manual page,
# the completions and the icons.
build:
	$(call build_run,)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install build/run --prefix "$(PREFIX)"

uninstall:
	$(call build_run,)
	@dist/uninstall build/run "$(PREFIX)" "$(DESTDIR)"

# build/deb/outward_<version>_<arch>.deb, built from a copy of the tree by
# dpkg-buildpackage, then checked by lintian.
deb:
	@$(ENSURE) $(RUN_GROUPS) deb
	@dist/build-deb build/deb
	lintian --display-info --fail-on error build/deb/*.deb

test:
	@$(ENSURE) all
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)
	cmake --preset asan-ubsan >/dev/null
	cmake --build --preset asan-ubsan -j $(JOBS)
	ctest --preset asan-ubsan -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-build
	ctest --test-dir build/fuzz -j $(JOBS) --output-on-failure

fuzz-build:
	@$(ENSURE) build fuzz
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
	@$(ENSURE) $(RUN_GROUPS) test bench
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target outward_bench outward_record_bench
	./build/default/bench/outward_bench $(BENCH_ARGS)
	./build/default/outward_record_bench $(BENCH_ARGS)

clean:
	rm -rf build
