# MRV-II: the two set-up commands are `make run` and `make test`.
# Both install any missing Debian packages first (as root, or through sudo).

BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

STANDALONE := $(BUILD_DIR)/MRVII_artefacts/$(BUILD_TYPE)/Standalone/MRV-II
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24"

# juce_core stamps __DATE__/__TIME__; without this ccache never hits on it.
export CCACHE_SLOPPINESS := time_macros,include_file_mtime,include_file_ctime
# Lets separate build folders of one checkout share cache entries.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@if [ "$$(scripts/install-deps.sh)" = installed ]; then rm -rf "$(BUILD_DIR)/CMakeCache.txt" "$(BUILD_DIR)/CMakeFiles"; fi

configure: deps
	@if [ ! -f "$(BUILD_DIR)/build.ninja" ]; then \
	    cmake -S . -B "$(BUILD_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); \
	fi

build: configure
	cmake --build "$(BUILD_DIR)" --parallel $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then "$(STANDALONE)"; \
	 else echo "No display: starting under Xvfb." >&2; $(XVFB) "$(STANDALONE)"; fi

test: build
	cd "$(BUILD_DIR)" && $(XVFB) ctest --output-on-failure --parallel $(JOBS)

bench: build
	"$(BUILD_DIR)/bench/mrv_bench"

clean:
	rm -rf "$(BUILD_DIR)"
