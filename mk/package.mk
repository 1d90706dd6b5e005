# `make package`: the Debian package $(BUILD)/wortwise_<version>_<arch>.deb, from the same build as
# `make test` (RelWithDebInfo, stripped when packed) with the install prefix /usr. Its Depends line
# comes from dpkg-shlibdeps, which dpkg-dev brings.

.PHONY: package

package: deps
	$(call install-missing,dpkg-dev)
	cmake -S . -B $(BUILD) -G $(GENERATOR) -DCMAKE_INSTALL_PREFIX=/usr
	@# One package in the folder, so that `apt install ./$(BUILD)/wortwise_*.deb` means this one.
	rm -f $(BUILD)/wortwise_*.deb
	cmake --build $(BUILD) -j $(JOBS) --target package
	@ls $(BUILD)/wortwise_*.deb
