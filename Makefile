# MRV-II: the two set-up commands are `make run` and `make test`.
# Both install any missing Debian packages first (as root, or through sudo).

BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

STANDALONE := $(BUILD_DIR)/MRVII_artefacts/$(BUILD_TYPE)/Standalone/MRV-II
VST3_BUNDLE := $(BUILD_DIR)/MRVII_artefacts/$(BUILD_TYPE)/VST3/MRV-II.vst3
VST2_LIBRARY := $(BUILD_DIR)/MRVII_artefacts/$(BUILD_TYPE)/VST/MRV-II.so
SERVICE := $(BUILD_DIR)/service/mrv-service
SERVICE_ARGS ?=
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24"

# juce_core stamps __DATE__/__TIME__; without this ccache never hits on it.
export CCACHE_SLOPPINESS := time_macros,include_file_mtime,include_file_ctime
# Lets separate build folders of one checkout share cache entries.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all deps configure build run service test bench install clean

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

# The sharing service in the foreground (Ctrl+C stops it), with its defaults
# unless SERVICE_ARGS says otherwise: make service SERVICE_ARGS="--port 9000".
service: configure
	cmake --build "$(BUILD_DIR)" --target mrv-service --parallel $(JOBS)
	"$(SERVICE)" $(SERVICE_ARGS)

test: build
	cd "$(BUILD_DIR)" && $(XVFB) ctest --output-on-failure --parallel $(JOBS)

# The usual per-user plug-in folders on Linux. The old copies are removed
# first, never overwritten in place: a running host keeps its mapped library.
install: build
	mkdir -p "$(HOME)/.vst3" "$(HOME)/.vst"
	rm -rf "$(HOME)/.vst3/MRV-II.vst3"
	cp -R "$(VST3_BUNDLE)" "$(HOME)/.vst3/"
	cp --remove-destination "$(VST2_LIBRARY)" "$(HOME)/.vst/"

bench: build
	"$(BUILD_DIR)/bench/mrv_bench"

clean:
	rm -rf "$(BUILD_DIR)"
