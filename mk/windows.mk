# make test-windows: the libraries that need no Qt, wortwise-reg.exe and their tests, cross-built
# for 64-bit Windows with MinGW-w64 and run under Wine in a throw-away Wine prefix. Nothing here
# needs a display.

WINDOWS_BUILD ?= build-windows
# googletest is GoogleTest's source, built with the cross compiler.
WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64 googletest wine64
# Debian's wine64 package keeps the loader and the server out of PATH.
WINE64 ?= /usr/lib/wine/wine64
WINESERVER ?= /usr/lib/wine/wineserver

.PHONY: windows-deps windows-build test-windows

windows-deps:
	$(call install-missing,$(WINDOWS_PACKAGES))

windows-build: windows-deps
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DWORTWISE_BUILD_GUI=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Wine server is started first and kept up between the test programs (-p), its output away
# from ours so that nothing it leaves behind holds this command's output open; at the end it is
# stopped with every Wine process and the prefix goes. mscoree and mshtml are switched off so
# that the first start does not ask to install Mono or Gecko.
test-windows: windows-build
	@prefix=$$(mktemp -d "$${TMPDIR:-/tmp}/wortwise-wine-XXXXXX") || exit 1; \
	export WINEPREFIX="$$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="; \
	unset DISPLAY WAYLAND_DISPLAY; \
	stop() { $(WINESERVER) -k >/dev/null 2>&1; $(WINESERVER) -w >/dev/null 2>&1; rm -rf "$$prefix"; }; \
	trap stop EXIT; trap 'exit 130' INT TERM; \
	$(WINESERVER) -p </dev/null >/dev/null 2>&1; \
	echo "Setting up a Wine prefix in $$prefix"; \
	$(WINE64) wineboot --init </dev/null >"$$prefix/wineboot.log" 2>&1 \
	  || { cat "$$prefix/wineboot.log"; exit 1; }; \
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)
