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
# -noreset: an X server resets when its last client leaves, and a test
# connecting during that reset died of a broken pipe before it began.
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"

# juce_core stamps __DATE__/__TIME__; without this ccache never hits on it.
export CCACHE_SLOPPINESS := time_macros,include_file_mtime,include_file_ctime
# Lets separate build folders of one checkout share cache entries.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all deps configure build run service test test-tsan test-asan asan-configure test-clang bench install clean lifecycle-stress bank-stress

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

# The same build and tests with clang, in a folder of their own (CI stays on
# GCC with `make test`). Installs clang first when it is missing: the packages
# marked "test-clang:" in scripts/debian-packages.txt.
CLANG_BUILD_DIR ?= build-clang

test-clang: deps
	@if [ "$$(scripts/install-deps.sh test-clang)" = installed ]; then rm -rf "$(CLANG_BUILD_DIR)/CMakeCache.txt" "$(CLANG_BUILD_DIR)/CMakeFiles"; fi
	@if [ ! -f "$(CLANG_BUILD_DIR)/build.ninja" ]; then \
	    cmake -S . -B "$(CLANG_BUILD_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++; \
	fi
	cmake --build "$(CLANG_BUILD_DIR)" --parallel $(JOBS)
	cd "$(CLANG_BUILD_DIR)" && $(XVFB) ctest --output-on-failure --parallel $(JOBS)

# The usual per-user plug-in folders on Linux. The old copies are removed
# first, never overwritten in place: a running host keeps its mapped library.
install: build
	mkdir -p "$(HOME)/.vst3" "$(HOME)/.vst"
	rm -rf "$(HOME)/.vst3/MRV-II.vst3"
	cp -R "$(VST3_BUNDLE)" "$(HOME)/.vst3/"
	cp --remove-destination "$(VST2_LIBRARY)" "$(HOME)/.vst/"

# A Debug build with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of its own, shared by `make test-asan` and `make lifecycle-stress`.
ASAN_DIR := build-asan
UBSAN_OPTIONS_FOR_TESTS := halt_on_error=1:print_stacktrace=1:report_error_type=1:suppressions=$(CURDIR)/tests/ubsan.supp

asan-configure: deps
	@if ! grep -qs '^MRV_UBSAN:BOOL=ON' "$(ASAN_DIR)/CMakeCache.txt"; then \
	    cmake -S . -B "$(ASAN_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMRV_ASAN=ON -DMRV_UBSAN=ON; \
	fi

# Every test, as `make test` runs them, in the sanitizers' build. Fails on
# any report: a memory error, undefined behaviour or a leak (but for the
# framework's and the libraries' own that tests/ubsan.supp and
# tests/lsan.supp name). Not part of `make test`: the instrumented build and
# the run take long (README, Tests); a test may take ten times as long as in
# the release build, hence the longer limit per test.
test-asan: asan-configure
	cmake --build "$(ASAN_DIR)" --parallel $(JOBS)
	cd "$(ASAN_DIR)" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=$(UBSAN_OPTIONS_FOR_TESTS) \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	    $(XVFB) ctest --output-on-failure --parallel $(JOBS) --timeout 3600

# Hosts create and destroy instances all the time. This loads 200 instances of
# each plug-in in one process, with and without the editor open, each fed a
# whole or damaged state and two blocks with a note, in the sanitizers' build
# (build-asan). Not part of `make test`: it takes about an hour. It fails on
# a sanitizer report (leaks included, but for the X11 libraries' own,
# tests/integration/lifecycle-stress.lsan.supp), a crash or a framework
# assertion; the log is build-asan/lifecycle-stress.log.
STRESS_DIR := $(ASAN_DIR)
STRESS_CYCLES ?= 200

lifecycle-stress: asan-configure
	cmake --build "$(STRESS_DIR)" --parallel $(JOBS) --target mrv_plugin_host_tests
	cd "$(STRESS_DIR)" && MRV_LIFECYCLE_CYCLES=$(STRESS_CYCLES) ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    UBSAN_OPTIONS=$(UBSAN_OPTIONS_FOR_TESTS) \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/integration/lifecycle-stress.lsan.supp:print_suppressions=0 \
	    XDG_CONFIG_HOME="$$PWD/tests/config-home" $(XVFB) \
	    tests/mrv_plugin_host_tests_artefacts/Debug/mrv_plugin_host_tests --gtest_filter='*InstanceLifecycle*' \
	    > lifecycle-stress.log 2>&1; status=$$?; \
	    grep -E "^\[ +(OK|FAILED) +\]|ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" lifecycle-stress.log; \
	    assertions=$$(grep -c "JUCE Assertion failure" lifecycle-stress.log); \
	    grep "JUCE Assertion failure" lifecycle-stress.log | sort | uniq -c; \
	    echo "framework assertions: $$assertions"; \
	    test $$status -eq 0 && test $$assertions -eq 0

# Two processes (the worker program) doing every kind of program bank edit
# at once, round after round: store, play, rename, move, swap, import and
# delete, each checking after every round that nothing was lost, no ID is
# there twice, nothing deleted came back and its current program is the one
# that sounds; then again while a clean-up removes the bank's lock file every
# few milliseconds, and two processes renaming as their hosts do meanwhile,
# every rename kept. `make test` runs 12 rounds of each; this runs 300.
BANK_STRESS_ROUNDS ?= 300

bank-stress: build
	mkdir -p "$(BUILD_DIR)/tests/config-home"
	cd "$(BUILD_DIR)" && MRV_BANK_STRESS_ROUNDS=$(BANK_STRESS_ROUNDS) XDG_CONFIG_HOME="$$PWD/tests/config-home" \
	    tests/mrv_tests --gtest_filter='ProgramBank.TwoProcessesDoingEveryKindOfEditAtOnceLoseNothing:ProgramBank.TwoProcessesLoseNothingWhileACleanUpRemovesTheLockFile:ProgramBank.TwoProcessesKeepEveryHostRenameWhileACleanUpRemovesTheLockFile'

# The engine's and the processor's tests, where the audio thread meets the
# host's, the editor's and the helpers' threads, under ThreadSanitizer in a
# build folder of their own (build-tsan), in JOBS shards at once. Fails on any
# report; each shard's log is build-tsan/tsan-<shard>.log. Left out: the long
# single-threaded sweeps that compare sounds over every program, rate or row
# (no second thread, nothing to find; they would take an hour here). Not part
# of `make test`: the instrumented build alone takes about 20 minutes.
TSAN_DIR := build-tsan
TSAN_SKIP := SoundEngineFastPath.*:FactoryBankLevels.*:SoundEngineDispatchTest.SettingsSoundLikeTheUnitSetterWithTheFormula:PluginProcessorBlock.EveryHostRatePlaysInTune

test-tsan: deps
	@if [ ! -f "$(TSAN_DIR)/build.ninja" ]; then \
	    cmake -S . -B "$(TSAN_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMRV_TSAN=ON; \
	fi
	cmake --build "$(TSAN_DIR)" --parallel $(JOBS) --target mrv_engine_processor_tests
	mkdir -p "$(TSAN_DIR)/tests/config-home"
	@cd "$(TSAN_DIR)" && shards=$(JOBS); pids=""; \
	for shard in $$(seq 0 $$((shards - 1))); do \
	    XDG_CONFIG_HOME="$$PWD/tests/config-home" GTEST_TOTAL_SHARDS=$$shards GTEST_SHARD_INDEX=$$shard \
	    TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	    $(XVFB) tests/mrv_engine_processor_tests --gtest_filter='-$(TSAN_SKIP)' > tsan-$$shard.log 2>&1 & \
	    pids="$$pids $$!"; sleep 2; \
	done; \
	status=0; for pid in $$pids; do wait $$pid || status=1; done; \
	grep -hE "^\[  (PASSED|FAILED) |^\[  FAILED  \]|WARNING: ThreadSanitizer|SUMMARY: ThreadSanitizer" tsan-*.log; \
	test $$status -eq 0

bench: build
	"$(BUILD_DIR)/bench/mrv_bench"

clean:
	rm -rf "$(BUILD_DIR)" "$(CLANG_BUILD_DIR)"
