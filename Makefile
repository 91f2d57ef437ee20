# Entry points for people and CI; the build itself is Meson's.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS := product_info configuration configuration_edit sensor_analysis parameter_record
# Each fuzz target runs for FUZZ_SECONDS; FUZZ_TOTAL_SECONDS, when given,
# shares that time among them instead (CI's short run).
FUZZ_SECONDS ?= $(if $(FUZZ_TOTAL_SECONDS),$(shell echo $$(( $(FUZZ_TOTAL_SECONDS) / $(words $(FUZZ_TARGETS)) ))),60)
MESON_OPTS ?=

# What building and testing needs on Debian 12; OpenCV for calibrate, and
# its sample photographs, which a test calibrates; liblensfun and its
# database for import-lensfun, which a test compares with liblensfun.
DEBIAN_PACKAGES := meson ninja-build g++ pkg-config libglib2.0-dev dbus-daemon \
                   libgtest-dev libbenchmark-dev binutils python3 valgrind \
                   libgdk-pixbuf-2.0-dev doxygen man-db abigail-tools libopencv-dev opencv-doc \
                   clang-format liblensfun-dev liblensfun-data-v1
FUZZ_PACKAGES   := clang libclang-rt-14-dev
# Optional: Lensfun's rows in `make bench` (found when the build is set up).
BENCH_PACKAGES  := liblensfun-dev
DEB_PACKAGES    := build-essential debhelper dpkg-dev lintian gnome-desktop-testing
# Another apt (unattended upgrades on a fresh machine) may hold the dpkg
# lock for a while: wait for it rather than fail.
APT_GET := apt-get -o DPkg::Lock::Timeout=600

# The camera's architectures, arm64 and armhf, and s390x for a big-endian
# machine: Debian's name, the cross files, and what building the library,
# the tests and the tools for it and running the suite under qemu-user
# need besides DEBIAN_PACKAGES.
CROSS_ARCHS  := arm64 armhf s390x
# arm64 without the tools, and with the suites of the arithmetic and the
# geometry alone (its NEON kernel, the golden record): what the others
# find on an ARM CPU (unsigned char, the target's libraries) armhf finds,
# with 32-bit sizes besides, and what they find on a 64-bit one the native
# run does. Only the library and what those suites need are built.
CROSS_SETUP_arm64 := --cross-file cross/aarch64-linux-gnu.ini -Dtools=false
CROSS_SUITES_arm64 := --suite fixmath --suite parameters --suite geometry
CROSS_TARGETS_arm64 := lens_correction
CROSS_LEFT_OUT_arm64 := the suites of the state, the client and the exports (armhf runs them on ARM, the build machine on 64 bits)
CROSS_SETUP_armhf := --cross-file cross/arm-linux-gnueabihf.ini
cross_packages = crossbuild-essential-$(1) qemu-user libglib2.0-dev:$(1) libgtest-dev:$(1) \
                 libgdk-pixbuf-2.0-dev:$(1)
# s390x: GLib and GoogleTest unpacked into a sysroot of its own (see the
# cross file); the tools, which would need an image library there too, are
# left out.
S390X_SYSROOT := $(CURDIR)/build-s390x-sysroot
S390X_SYSROOT_PACKAGES := libglib2.0-0 libglib2.0-dev libffi8 libffi-dev libmount1 libmount-dev libblkid1 \
                          libblkid-dev libpcre2-8-0 libpcre2-dev zlib1g zlib1g-dev libselinux1 libselinux1-dev \
                          libsepol2 libsepol-dev libgtest-dev
CROSS_SETUP_s390x := --cross-file $(S390X_SYSROOT)/sysroot.ini --cross-file cross/s390x-linux-gnu.ini -Dtools=false
# Optimised like a firmware build, without debug information, which would
# double the build time. arm64's library is built as a release build
# (-O3) makes it, armhf's at -O2: the optimiser warns at -O3 of what -O2
# does not see, and the suite runs on both optimisations.
CROSS_OPTIMIZATION := 2
CROSS_OPTIMIZATION_arm64 := 3
cross_opts = --werror -Dbench=disabled -Doptimization=$(or $(CROSS_OPTIMIZATION_$(1)),$(CROSS_OPTIMIZATION)) -Ddebug=false
# Emulation is slower, and the machine may be busy.
CROSS_TIMEOUT_MULTIPLIER := 4
# Not under emulation: the long runs (make soak's), and the demo, which runs
# the programs that the tools' tests run there already.
CROSS_NO_SUITES := --no-suite soak --no-suite demo

# intercept_tls_get_addr=0: GCC 12's leak checker now and then misreads a
# dynamic TLS block of the calibrate tool's process under glibc 2.36 and
# crashes at exit ("Tracer caught signal 11", a block at address 0x219),
# seen in 3 of 48 runs of calibrate's suite on a busy machine and in none
# of 48 with this; no leak was reported for want of those blocks.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Only definite and indirect leaks and memory errors fail the run; GLib keeps
# its type system and caches reachable until exit. A use of an
# uninitialised value is reported without where the value came from
# (VALGRIND_OPTS=--track-origins=yes tells it, in a quarter more time).
VALGRIND := valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
            --show-leak-kinds=definite,indirect --num-callers=30 \
            --suppressions=$(CURDIR)/tests/valgrind.supp

# GLib is not instrumented and its futex-based locks are invisible to the
# race detector: only accesses made from instrumented code are checked.
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:ignore_noninstrumented_modules=1

# One multiplier for every wait of the tests on a slow or loaded machine:
# meson's for whole tests, the harness's for the waits inside them.
TIMEOUT_MULTIPLIER ?= 1
# Tests at once: twice the processors this process may use, so that they
# stay busy while tests wait on the bus or on their children. (meson's
# default counts every processor of the machine, those outside the
# process's affinity too.)
TEST_PROCESSES ?= $(shell echo $$(( $$(nproc) * 2 )))
MESON_TEST := LC_TEST_TIMEOUT_MULTIPLIER=$(TIMEOUT_MULTIPLIER) meson test --num-processes=$(TEST_PROCESSES) \
              --timeout-multiplier=$(TIMEOUT_MULTIPLIER)
# Under valgrind everything runs about ten times slower.
MEMCHECK_TEST := LC_TEST_TIMEOUT_MULTIPLIER=10 meson test --num-processes=$(TEST_PROCESSES) --timeout-multiplier=10

# The client's tests, the only ones with threads of their own.
CLIENT_TESTS := client_tests client_recovery_tests bus_restart_host client_timeout_tests client_no_bus_tests \
                client_hung_daemon_tests

.PHONY: all check format format-check deps deps-fuzz deps-bench deps-ci install-packages build test test-asan test-tsan memcheck soak \
        fuzz bench clean docs \
        abi-check abi-baseline deb check-build check-cross $(addprefix check-,$(CROSS_ARCHS)) $(addprefix deps-,$(CROSS_ARCHS)) \
        $(addprefix foreign-arch-,$(CROSS_ARCHS)) golden

all: build

deps:
	@$(MAKE) --no-print-directory install-packages PACKAGES="$(DEBIAN_PACKAGES)"

deps-fuzz:
	@$(MAKE) --no-print-directory install-packages PACKAGES="$(FUZZ_PACKAGES)"

deps-bench:
	@$(MAKE) --no-print-directory install-packages PACKAGES="$(BENCH_PACKAGES)"

install-packages:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    $(APT_GET) update -qq && DEBIAN_FRONTEND=noninteractive $(APT_GET) install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing Debian packages:$$missing (run 'make deps' as root)" >&2; exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja:
	meson setup $(BUILD) --werror $(MESON_OPTS)

# The sanitizer builds compile without optimisation: it halves their build
# time, and their tests are short. Their debug information is the line
# tables alone (-g1), all that a report's stack needs, for a quarter less
# compile time.
SANITIZER_SETUP := --werror -Doptimization=0 -Ddebug=false -Dc_args=-g1 -Dcpp_args=-g1 -Db_lundef=false -Dbench=disabled
$(ASAN_BUILD)/build.ninja:
	meson setup $(ASAN_BUILD) $(SANITIZER_SETUP) -Db_sanitize=address,undefined $(MESON_OPTS)

$(TSAN_BUILD)/build.ninja:
	meson setup $(TSAN_BUILD) $(SANITIZER_SETUP) -Db_sanitize=thread $(MESON_OPTS)

build: $(BUILD)/build.ninja
	meson compile -C $(BUILD)

test: build
	$(MESON_TEST) -C $(BUILD) --print-errorlogs --no-suite soak

test-asan: $(ASAN_BUILD)/build.ninja
	meson compile -C $(ASAN_BUILD)
	$(SANITIZER_ENV) $(MESON_TEST) -C $(ASAN_BUILD) --print-errorlogs --no-suite soak

test-tsan: $(TSAN_BUILD)/build.ninja
	meson compile -C $(TSAN_BUILD) $(CLIENT_TESTS)
	$(TSAN_ENV) $(MESON_TEST) -C $(TSAN_BUILD) --no-rebuild --suite client --print-errorlogs

check: deps
	$(MAKE) format-check
	$(MAKE) test
	$(MAKE) abi-check
	$(MAKE) test-asan
	$(MAKE) test-tsan
	$(MAKE) memcheck

# Every C and C++ source in the style of .clang-format (Debian 12's
# clang-format, version 14); `make format` applies it.
CLANG_FORMAT ?= clang-format
FORMATTED_SOURCES = $(shell find src include tests tools simulation fuzz bench examples -type f \( -name '*.[ch]' -o -name '*.[ch]pp' \))

format:
	$(CLANG_FORMAT) -i $(FORMATTED_SOURCES)

format-check:
	@echo "checking the format of $(words $(FORMATTED_SOURCES)) sources with $(CLANG_FORMAT)"
	@$(CLANG_FORMAT) --dry-run --Werror $(FORMATTED_SOURCES)

# The whole suite under valgrind's memcheck but for the tests that only run
# the tools as children, which memcheck does not follow: under it they
# would check the test programs themselves and nothing of the tools
# (calibrate's, their drawing of the test pictures, for half a minute).
# The tools run under ASan and UBSan in test-asan.
memcheck: build
	$(MEMCHECK_TEST) -C $(BUILD) --print-errorlogs --no-suite soak --no-suite abi --no-suite docs --no-suite demo \
	  --no-suite calibrate --no-suite programs --wrap='$(VALGRIND)'

# Long runs with their memory figures printed; their files on tmpfs where
# there is one, since every parameter change is synced to disk.
soak: build
	TMPDIR=$$([ -d /dev/shm ] && echo /dev/shm || echo /tmp) $(MESON_TEST) -C $(BUILD) --suite soak --print-errorlogs --logbase testlog-soak

$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ meson setup $(FUZZ_BUILD) -Dfuzzing=true -Dtests=false -Dtools=false -Dbench=disabled \
	  -Db_sanitize=address,undefined -Db_lundef=false

# Each fuzzer for FUZZ_SECONDS; new inputs go to the build tree, the seed
# corpora in fuzz/corpus stay as they are.
fuzz: deps deps-fuzz $(FUZZ_BUILD)/build.ninja
	meson compile -C $(FUZZ_BUILD)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  $(SANITIZER_ENV) ./$(FUZZ_BUILD)/fuzz/$$t-fuzzer -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

# The built library's ABI against the committed baseline of this
# architecture: fails when a change breaks it, says so when it only adds.
ABI_BASELINE := tests/abi/lens_correction.$(shell uname -m).abi

abi-check: build
	python3 tests/abi/check_abi.py $(ABI_BASELINE) $(BUILD)/src/liblens_correction.so

# After a deliberate change of the interface.
abi-baseline: build
	python3 tests/abi/check_abi.py --write $(ABI_BASELINE) $(BUILD)/src/liblens_correction.so

# The HTML reference of the header in $(BUILD)/docs/html, and the manual
# pages checked; a warning of either fails.
docs: deps $(BUILD)/build.ninja
	meson compile -C $(BUILD) docs
	@echo "API reference: $(BUILD)/docs/html/index.html"

bench: build
	meson compile -C $(BUILD) benchmarks
	meson test -C $(BUILD) --benchmark --verbose

# The three Debian packages in $(DEB_BUILD)/, built from a copy of the tree
# by dpkg-buildpackage with the test suite (DEB_BUILD_OPTIONS=nocheck skips
# it), checked by lintian (errors fail, warnings are shown), by building
# and running the README's example against their unpacked contents, and by
# the installed tests of the tests package, which gnome-desktop-testing
# runs there.
DEB_BUILD ?= build-deb
DEB_SOURCE := $(DEB_BUILD)/liblens-correction

deb: deps
	@$(MAKE) --no-print-directory install-packages PACKAGES="$(DEB_PACKAGES)"
	rm -rf $(DEB_BUILD)
	mkdir -p $(DEB_SOURCE)
	tar -cf - --exclude=./.git --exclude='./build*' --exclude=__pycache__ . | tar -xf - -C $(DEB_SOURCE)
	cd $(DEB_SOURCE) && dpkg-buildpackage -us -uc -b
	lintian --fail-on error --display-level '>=warning' $(DEB_BUILD)/*.changes
	tests/packages/installed_example_test.sh $(DEB_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) build-ci $(addprefix build-,$(CROSS_ARCHS)) $(S390X_SYSROOT)

# Every combination of the build options configures; the library alone
# builds with nothing but GLib's development files visible, and against a
# platform fixed-point library (a stand-in made for the purpose).
check-build: deps
	tests/build/configure_combinations.sh
	tests/build/system_fixmath.sh

# The suite of each cross build under qemu-user, with one summary line per
# architecture.
check-cross: $(addprefix check-,$(CROSS_ARCHS))

# Enables the architecture for dpkg (as root) when it is not yet.
$(addprefix foreign-arch-,$(CROSS_ARCHS)): foreign-arch-%:
	@dpkg --print-foreign-architectures | grep -qx $* || { \
	  if [ "$$(id -u)" = 0 ]; then echo "Adding the architecture $*"; dpkg --add-architecture $* && $(APT_GET) update -qq; \
	  else echo "The architecture $* is not enabled (run 'make deps-$*' as root)" >&2; exit 1; fi; }

deps-arm64 deps-armhf: deps-%: foreign-arch-%
	@$(MAKE) --no-print-directory install-packages PACKAGES="$(call cross_packages,$*)"

# What CI's steps install (check, fuzz, deb, arm64 and armhf), in one
# transaction: one update of the package lists and one run of dpkg's
# triggers in place of one a step.
CI_ARCHS := arm64 armhf
deps-ci:
	@if [ "$$(id -u)" = 0 ]; then \
	  for a in $(CI_ARCHS); do dpkg --print-foreign-architectures | grep -qx $$a || dpkg --add-architecture $$a; done; \
	fi
	@$(MAKE) --no-print-directory install-packages \
	  PACKAGES="$(DEBIAN_PACKAGES) $(FUZZ_PACKAGES) $(DEB_PACKAGES) $(foreach a,$(CI_ARCHS),$(call cross_packages,$(a)))"

deps-s390x: foreign-arch-s390x
	@$(MAKE) --no-print-directory install-packages PACKAGES="crossbuild-essential-s390x qemu-user"
	@$(MAKE) --no-print-directory $(S390X_SYSROOT)/sysroot.ini

$(S390X_SYSROOT)/sysroot.ini:
	rm -rf $(S390X_SYSROOT) && mkdir -p $(S390X_SYSROOT)/debs
	cd $(S390X_SYSROOT)/debs && $(APT_GET) download -qq $(addsuffix :s390x,$(S390X_SYSROOT_PACKAGES))
	for deb in $(S390X_SYSROOT)/debs/*.deb; do dpkg -x $$deb $(S390X_SYSROOT) || exit 1; done
	printf "[constants]\nsysroot = '%s'\n" "$(S390X_SYSROOT)" > $@

$(addprefix build-,$(addsuffix /build.ninja,$(CROSS_ARCHS))): build-%/build.ninja:
	meson setup build-$* $(CROSS_SETUP_$*) $(call cross_opts,$*)

$(addprefix check-,$(CROSS_ARCHS)): check-%: deps deps-% build-%/build.ninja
	meson compile -C build-$* $(CROSS_TARGETS_$*)
	@status=0; LC_TEST_TIMEOUT_MULTIPLIER=$(CROSS_TIMEOUT_MULTIPLIER) meson test -C build-$* --print-errorlogs $(CROSS_NO_SUITES) \
	  $(CROSS_SUITES_$*) --num-processes=$(TEST_PROCESSES) --timeout-multiplier=$(CROSS_TIMEOUT_MULTIPLIER) || status=$$?; \
	python3 tests/build/test_summary.py $* build-$* "$(CROSS_LEFT_OUT_$*)" || { [ $$status -ne 0 ] || status=1; }; exit $$status

# Rewrites the golden record of the geometry from this build; only for a
# change of the results that is meant (see docs/cross-building.md).
golden: build
	meson compile -C $(BUILD) golden-record-generator
	$(BUILD)/tests/geometry/golden/golden-record-generator tests/geometry/golden/golden_record.txt

# The README's first command: the simulated camera, the tool and a client
# session in one short report, with pictures of the table. The build says
# nothing unless it fails: its output goes to a log, shown then.
DEMO_BUILD_LOG := $(BUILD)/demo-build.log
.PHONY: demo
demo: deps
	@mkdir -p $(BUILD)
	@echo "building in $(BUILD) (log: $(DEMO_BUILD_LOG))"
	@{ [ -f $(BUILD)/build.ninja ] || meson setup $(BUILD) --werror $(MESON_OPTS); } > $(DEMO_BUILD_LOG) 2>&1 && \
	  meson compile -C $(BUILD) >> $(DEMO_BUILD_LOG) 2>&1 || \
	  { cat $(DEMO_BUILD_LOG); echo "demo: the build failed (log: $(DEMO_BUILD_LOG))" >&2; exit 1; }
	@tools/demo/run_demo.sh $(BUILD)
