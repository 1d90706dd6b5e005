# `make package`: the Debian package $(BUILD)/wortwise_<version>_<arch>.deb, from the same build as
# `make test` (RelWithDebInfo, stripped when packed) with the install prefix /usr. Its Depends line
# comes from dpkg-shlibdeps, which dpkg-dev brings. Configuring again each time gives the package
# the date of the last commit (cmake/Reproducible.cmake); cpack packs under umask 022, since the
# package's folders and ar members take their modes from the umask.
# PACKAGE_CMAKE_ARGS: further options for CMake here and in windows-build (check-reproducible
# builds only the packages: -DWORTWISE_BUILD_TESTS=OFF).

PACKAGE_CMAKE_ARGS ?=

.PHONY: package

package: deps
	$(call install-missing,dpkg-dev)
	cmake -S . -B $(BUILD) -G $(GENERATOR) -DCMAKE_INSTALL_PREFIX=/usr $(PACKAGE_CMAKE_ARGS)
	@# One package in the folder, so that `apt install ./$(BUILD)/wortwise_*.deb` means this one.
	rm -f $(BUILD)/wortwise_*.deb $(BUILD)/wortwise_*.buildinfo
	umask 022 && cmake --build $(BUILD) -j $(JOBS) --target package
	@ls $(BUILD)/wortwise_*.deb $(BUILD)/wortwise_*.buildinfo
