# The two commands of the README, each doing its own set-up on a fresh Debian 12 machine:
#   make run [FILE=path]   build and start the viewer on the bundled sample (or on FILE)
#   make test              build everything and run every test
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
FILE ?= samples/walker.flc
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test asan-test clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKOVALIN_WERROR=$(WERROR) $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD)

run: build
	$(BUILD)/app/kovalin "$(FILE)"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc)

# The tests that need no window, built by clang under AddressSanitizer and UBSan.
asan-test: deps
	CXX=clang++ cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOVALIN_WERROR=$(WERROR) \
	  -DKOVALIN_SANITIZE=ON -DKOVALIN_WITH_QT=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD)-asan --output-on-failure -j$$(nproc)

clean:
	rm -rf $(BUILD) $(BUILD)-asan
