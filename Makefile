# The two commands of the README, each doing its own set-up on a fresh Debian 12 machine:
#   make run [FILE=path]   build and start the viewer on the bundled sample (or on FILE)
#   make test              build everything and run every test
#   make bench             the benchmarks, in a Release build of their own
#   make engine-test       the exports loaded in game engines (Godot 3, LÖVE, Phaser 3, PixiJS 8)
#   make fresh-test        the two commands on a minimal Debian 12 made for the purpose (as root)
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
FILE ?= samples/walker.flc
CMAKE_FLAGS ?=
BENCH_BUILD ?= build-bench
PREFIX ?= /usr/local
# Where make engine-test keeps the npm packages of the engines that run in a browser.
ENGINE_NPM_DIR ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/kovalin/engine-npm
# How many tests ctest runs at once (a shared machine may want fewer than its cores).
JOBS ?= $(shell nproc)
# What `make install` put in place, for `make uninstall`: files, and the directories it created.
INSTALL_RECORD = $(BUILD)/install_record.txt

.PHONY: all deps configure build run test asan-test tsan-test engine-test fresh-test install uninstall package bench \
  clean

all: build

deps:
	@scripts/install-deps

# Configures on every build, so that the options given now (WERROR=ON, say) hold for this build
# even when the tree was configured before with others.
configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKOVALIN_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD)

# Only the viewer and what it links, so that it shows without waiting for the tests to build.
run: configure
	cmake --build $(BUILD) --target kovalin
	$(BUILD)/app/kovalin "$(FILE)"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The tests that need no window, built by clang under AddressSanitizer and UBSan.
asan-test: deps
	CXX=clang++ cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOVALIN_WERROR=$(WERROR) \
	  -DKOVALIN_SANITIZE=ON -DKOVALIN_WITH_QT=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD)-asan --output-on-failure -j$(JOBS)

# The tests of work on many threads (pages faulted in ahead of the loader, the batch runner,
# kovalin-sheet's batches, the sheet written in parts, large PNGs deflated in strips, transparent
# pixels bled frame by frame, also into trimmed and packed sheets, the viewer's file loaded while
# its window system starts, work made on several threads and taken in order, a large sheet's
# frames packed so and its palette entries marked beside its reading), with everything they run
# built under ThreadSanitizer; a race reported fails them.
TSAN_TESTS = ^(FaultAhead\.|LargeFrames\.|Batch|ExportBatch\.|Options/ExportAtlas\.|Anim\.OutDir|Interrupted\.|SpriteSheet\.LargeSheets|(Cases/)?StripDeflate|Pictures/PngWriterStrips|SheetPngBleed\.|FrameBleed\.|SheetPreload\.|GridFile\.|Pack\.WritesTheRecordedBytes|LargePalettePng\.|Files/BrokenPng\..*/Large|RunInOrder\.)
tsan-test: deps
	cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVALIN_WERROR=$(WERROR) \
	  -DKOVALIN_TSAN=ON -DKOVALIN_WITH_QT=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-tsan --target batch_tests cli_tests sheet_tests formats_tests core_tests flic_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(BUILD)-tsan --output-on-failure -j$(JOBS) --no-tests=error -R '$(TSAN_TESTS)'

# `make test` and `make run` on a minimal Debian 12 made in a temporary folder (scripts/fresh-test).
fresh-test:
	scripts/fresh-test

install: build
	KOVALIN_INSTALL_RECORD="$(abspath $(INSTALL_RECORD))" cmake --install $(BUILD) --prefix "$(abspath $(PREFIX))"

# Removes only what the record lists: its files, then those of its directories that are empty.
# The record stays when a file cannot be removed, so that a second try (with sudo) can finish.
uninstall:
	@if [ ! -f "$(INSTALL_RECORD)" ]; then echo "Nothing to uninstall: $(INSTALL_RECORD) does not exist."; exit 0; fi; \
	sed -n 's/^f //p' "$(INSTALL_RECORD)" | while IFS= read -r f; do \
	  if [ -e "$$f" ] || [ -L "$$f" ]; then rm -f -- "$$f" && echo "Removed $$f" || exit 1; fi; \
	done || exit 1; \
	sed -n 's/^d //p' "$(INSTALL_RECORD)" | LC_ALL=C sort -r | while IFS= read -r d; do \
	  if rmdir -- "$$d" 2>/dev/null; then echo "Removed $$d/"; fi; \
	done; \
	rm -f -- "$(INSTALL_RECORD)"

# The Debian package, into $(BUILD)/package.
package: build
	cpack --config $(BUILD)/CPackConfig.cmake -G DEB -B $(BUILD)/package

# What export writes, loaded in the game engines Debian has (Godot 3, LÖVE) and in those of the
# npm registry in Debian's Chromium (Phaser 3, PixiJS 8): slower than the tests, as Godot
# imports the sheet first and each page starts a browser.
engine-test: build
	@scripts/install-deps --engines $(ENGINE_NPM_DIR)
	tests/engine/godot3_test.sh $(BUILD)/tools/kovalin-sheet samples/walker.flc
	tests/engine/love_test.sh $(BUILD)/tools/kovalin-sheet samples/walker.flc
	tests/engine/web_test.py $(BUILD)/tools/kovalin-sheet $(BUILD)/tools/sample_writer/kovalin-sample samples/walker.flc \
	  $(ENGINE_NPM_DIR)/node_modules

# In process against the fill and copy floor, whole processes against ffmpeg, the viewer's CPU
# use under Xvfb; each figure is printed beside its target.
bench:
	@scripts/install-deps --bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVALIN_BENCH=ON -DBUILD_TESTING=OFF \
	  -DKOVALIN_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD)
	scripts/bench-run $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BENCH_BUILD)
