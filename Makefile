# The two commands a new user needs: `make run` and `make test`.
# Both install what is missing first (Debian packages), then build with CMake.

BUILD ?= build
BENCH_BUILD ?= build-bench
GENERATOR ?= Ninja
JOBS ?= $(shell nproc)
# Every test run. A test that sets no time limit of its own is stopped after 25 minutes, so that
# a hang (a crash dialog under Wine, a child that never ends) fails the run instead of stalling it.
CTEST = ctest --output-on-failure --timeout 1500 -j $(JOBS)

# Debian packages the build, the program and the tests need (the accessibility test: the AT-SPI
# bus and its registry, a session bus, the AT-SPI client library for Python; the screen reader
# session: Orca, a speech server and its synthesiser, key strokes through the X server).
PACKAGES := cmake ninja-build g++ clang clang-format libgtest-dev libgmock-dev libbenchmark-dev \
            libgmp-dev libsqlite3-dev qt6-base-dev xvfb xauth fonts-dejavu-core \
            fonts-liberation locales desktop-file-utils appstream x11-utils lintian \
            qt6-wayland weston at-spi2-core dbus python3-pyatspi \
            orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng xdotool

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

# $(call install-missing,packages): a recipe line that installs those of the Debian packages
# given that are not installed yet (the package lists are fetched first, only then). Another apt
# at work (another make, the system's updates) is waited for: the install waits for its lock, and
# the fetch of the lists, which cannot wait for one, is tried again for a minute.
define install-missing
@missing=""; \
for p in $(1); do \
  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || missing="$$missing $$p"; \
done; \
if [ -n "$$missing" ]; then \
  echo "Installing:$$missing"; \
  for try in 1 2 3 4 5 6 7; do $(SUDO) apt-get update -qq && break; \
    [ $$try -lt 7 ] || exit 1; sleep 10; done; \
  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends $$missing; \
fi
endef

.PHONY: all deps configure build test run bench bench-deps clean

# One target at a time, also under make -j: several share a build folder (test and package use
# $(BUILD)) and the package installs, and each target's build runs on every core anyway.
.NOTPARALLEL:

all: build

deps:
	$(call install-missing,$(PACKAGES))
	@# A locale with a decimal comma, for the separator tests.
	@locale -a 2>/dev/null | grep -qi '^de_DE.utf8$$' || $(SUDO) localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true

configure: deps
	@[ -f $(BUILD)/build.ninja ] || [ -f $(BUILD)/Makefile ] || cmake -S . -B $(BUILD) -G $(GENERATOR)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen $(CTEST)

run: build
	@if [ -x $(BUILD)/app/wortwise ]; then exec $(BUILD)/app/wortwise; \
	else echo "The window is not built yet."; exit 1; fi

# The start-up benchmark finds the X client library with pkg-config.
BENCH_PACKAGES := pkgconf libxcb1-dev

bench-deps: deps
	$(call install-missing,$(BENCH_PACKAGES))

bench: bench-deps
	cmake -S . -B $(BENCH_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DWORTWISE_BUILD_TESTS=OFF -DWORTWISE_BUILD_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

# Every build folder, those of mk/*.mk included (their variables are set by the time this runs).
clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD) $(WINDOWS_BUILD) \
	  $(COVERAGE_BUILD) $(REPRODUCIBLE_BUILD)

# Further targets (packaging, fuzzing, sanitizers, cross builds), one file each.
-include mk/*.mk
