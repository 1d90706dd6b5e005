# make test-windows: the Windows program (win32/), the libraries, wortwise-reg.exe and their tests,
# cross-built for 64-bit Windows with MinGW-w64 and run under Wine in a throw-away Wine prefix, on
# a private virtual display (Xvfb) for the window tests.

WINDOWS_BUILD ?= build-windows
# googletest is GoogleTest's source, built with the cross compiler.
# fonts-wine: Wine's own faces of the classic Windows fonts the layout names (MS Sans Serif).
# nsis: makensis and its 64-bit stubs, for the installer.
# g++ and libxcb1-dev: bench-windows's driver, which runs on Linux.
WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64 googletest wine64 fonts-wine xvfb xauth \
                    python3 nsis g++ libxcb1-dev
# The Python that writes the icon and the .zip: Debian's, which windows-deps installs and the
# build information names, rather than whichever comes first on PATH (pyenv, a virtualenv).
WINDOWS_PYTHON ?= /usr/bin/python3
# Debian's wine64 package keeps the loader and the server out of PATH.
WINE64 ?= /usr/lib/wine/wine64
WINESERVER ?= /usr/lib/wine/wineserver

.PHONY: windows-deps windows-build test-windows package-windows

# Debian's Wine looks for its own fonts (fonts-wine: MS Sans Serif, Tahoma, Marlett for the
# caption buttons) in a folder that does not exist; a prefix finds them in its Fonts folder.
WINDOWS_FONTS = for f in /usr/share/wine/fonts/*; do \
	  [ -e "$$WINEPREFIX/drive_c/windows/Fonts/$$(basename "$$f")" ] || \
	  ln -s "$$f" "$$WINEPREFIX/drive_c/windows/Fonts/"; done

windows-deps:
	$(call install-missing,$(WINDOWS_PACKAGES))

windows-build: windows-deps
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DWORTWISE_BUILD_GUI=OFF -DPython3_EXECUTABLE=$(WINDOWS_PYTHON) $(PACKAGE_CMAKE_ARGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Xvfb picks a free display itself (-displayfd) and says which once it is ready.
# The Wine server is started first and kept up between the test programs (-p), its output away
# from ours so that nothing it leaves behind holds this command's output open; at the end it is
# stopped with every Wine process and the prefix goes. mscoree and mshtml are switched off so
# that the first start does not ask to install Mono or Gecko, winemenubuilder so that the
# installer's shortcut does not reach the desktop menu of the user running the tests, and
# winedbg so that a program that crashes ends instead of waiting on a crash dialog.
test-windows: windows-build
	@prefix=$$(mktemp -d "$${TMPDIR:-/tmp}/wortwise-wine-XXXXXX") || exit 1; \
	export WINEPREFIX="$$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"; \
	unset DISPLAY WAYLAND_DISPLAY; xvfb=""; \
	stop() { $(WINESERVER) -k >/dev/null 2>&1; $(WINESERVER) -w >/dev/null 2>&1; \
	  [ -z "$$xvfb" ] || kill "$$xvfb" 2>/dev/null; rm -rf "$$prefix"; }; \
	trap stop EXIT; trap 'exit 130' INT TERM; \
	Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$$prefix/display" \
	  </dev/null >"$$prefix/xvfb.log" 2>&1 & xvfb=$$!; \
	for i in $$(seq 300); do grep -q . "$$prefix/display" 2>/dev/null && break; sleep 0.1; done; \
	grep -q . "$$prefix/display" || { echo "Xvfb did not start:"; cat "$$prefix/xvfb.log"; exit 1; }; \
	export DISPLAY=":$$(head -n1 "$$prefix/display")"; \
	$(WINESERVER) -p </dev/null >/dev/null 2>&1; \
	echo "Setting up a Wine prefix in $$prefix"; \
	$(WINE64) wineboot --init </dev/null >"$$prefix/wineboot.log" 2>&1 \
	  || { cat "$$prefix/wineboot.log"; exit 1; }; \
	$(WINDOWS_FONTS); \
	cd $(WINDOWS_BUILD) && $(CTEST)

# The picture of the Windows window for the README, taken under Wine
# (support/screenshot-windows.sh).
.PHONY: screenshot-windows
screenshot-windows: windows-build
	support/screenshot-windows.sh $(WINDOWS_BUILD) docs/screenshot-windows.png

# The installer (wortwise-<version>-setup.exe, NSIS) and a .zip of the two programs, both in
# $(WINDOWS_BUILD). The Windows build makes them with the programs; this names them.
package-windows: windows-build
	@ls -l $(WINDOWS_BUILD)/wortwise-*-setup.exe $(WINDOWS_BUILD)/wortwise-*-win64.zip \
	  $(WINDOWS_BUILD)/wortwise-*-win64.buildinfo

# Start-up time to the first frame and idle memory of wortwise.exe against a bare Win32 window
# with as many controls, both under Wine on one private display (bench/win32/). The driver runs
# on Linux and is built here with the host's compiler; it needs libxcb1-dev.
.PHONY: bench-windows
bench-windows: windows-build
	@mkdir -p $(WINDOWS_BUILD)/bench
	g++ -O2 -std=c++20 -Wall -Wextra -Werror -I. -o $(WINDOWS_BUILD)/bench/win32_startup_bench \
	  bench/win32/StartupBench.cpp -lxcb
	$(WINDOWS_BUILD)/bench/win32_startup_bench $(WINE64) $(WINESERVER) \
	  $(WINDOWS_BUILD)/win32/stripped/wortwise.exe $(WINDOWS_BUILD)/win32/win32_bare.exe
	@echo; echo "Sizes (bytes):"; ls -l $(WINDOWS_BUILD)/win32/stripped/wortwise.exe \
	  $(WINDOWS_BUILD)/wortwise-*-setup.exe $(WINDOWS_BUILD)/wortwise-*-win64.zip 2>/dev/null \
	  | awk '{print "  " $$5 "  " $$NF}'
