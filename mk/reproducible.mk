# make check-reproducible: the packages of the last commit built twice, in two fresh clones in
# $(REPRODUCIBLE_BUILD) at paths of different depth, a minute or more apart, the second under
# another time zone and umask; every artifact (the .deb, the stripped Windows programs, the .zip,
# the installer) and every file packed in them compared byte for byte, and no shipped file holding
# the path of the build (support/check-reproducible.sh). What differs is shown with diffoscope,
# installed when missing; the target fails. CI runs it (.ci/after-test.d/50-reproducible.sh).

REPRODUCIBLE_BUILD ?= build-reproducible

.PHONY: check-reproducible reproducible-deps

check-reproducible: deps windows-deps
	$(call install-missing,git dpkg-dev binutils python3)
	support/check-reproducible.sh $(REPRODUCIBLE_BUILD)

reproducible-deps:
	$(call install-missing,diffoscope)
