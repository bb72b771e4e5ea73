# Two commands: `make run` and `make test`. Everything else is a helper.
JOBS ?= $(shell nproc)
DEMO ?=

.PHONY: all deps build test run bench fuzz format clean portable package

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# Every test runs under AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz
# smoke runs first so that CTest's summary is the last thing printed.
test: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	@bash scripts/fuzz-smoke.sh
	ctest --preset asan -j $(JOBS)

DEMO_BOOK := build/demo.qzd

run: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target qzdoc qzdoc-cli
	bash scripts/make-demo.sh build/default/src/cli/qzdoc-cli $(DEMO_BOOK)
	./build/default/src/app/qzdoc $(if $(DEMO),$(DEMO),$(DEMO_BOOK))

bench: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	@rm -rf build/bench-results && mkdir -p build/bench-results
	@for b in build/default/bench/bench_*; do [ -x "$$b" ] || continue; \
	  "$$b" --benchmark_out=build/bench-results/$$(basename $$b).json \
	    --benchmark_out_format=json || echo "$$b failed"; done
	@python3 scripts/bench-table.py bench/targets.tsv build/bench-results

# The reader with its Qt and ICU libraries in one folder (build/portable):
# it and the Reader builds kept beside it run without qzdoc installed.
portable: build
	bash scripts/make-portable.sh build/default/src/app/qzdoc build/portable

# A .deb that installs the program, its command-line tool, icons, launcher
# and the Book file type: build/default/qzdoc_<version>_<arch>.deb
package: deps
	cmake --preset default -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build --preset default -j $(JOBS)
	cd build/default && cpack -G DEB

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
