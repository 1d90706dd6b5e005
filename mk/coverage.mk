# make coverage: the tests, the committed fuzz corpora's replays included, built by Clang with
# source-based coverage in a build of their own and run there; then line and branch coverage per
# folder of the program on the terminal, and every source line with its counts in
# $(COVERAGE_BUILD)/html/index.html. A map of what nothing reaches, not a target. The target fails
# when a test fails, after the report.

COVERAGE_BUILD ?= build-coverage
# llvm-profdata and llvm-cov of the same version as the compiler; the counting run-time comes with
# Clang's run-time package.
COVERAGE_PACKAGES := clang libclang-rt-14-dev llvm-14 python3
COVERAGE_FLAGS := -fprofile-instr-generate -fcoverage-mapping

.PHONY: coverage coverage-deps

coverage-deps: deps
	$(call install-missing,$(COVERAGE_PACKAGES))

# Each test program writes its counts into a few shared files (%4m), whatever number of processes
# the tests start; the programs the tests run (wortwise-reg) are counted too.
coverage: coverage-deps
	@[ -f $(COVERAGE_BUILD)/build.ninja ] || CXX=clang++ cmake -S . -B $(COVERAGE_BUILD) \
	  -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$(COVERAGE_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate"
	cmake --build $(COVERAGE_BUILD) -j $(JOBS)
	@rm -rf $(COVERAGE_BUILD)/profiles $(COVERAGE_BUILD)/html $(COVERAGE_BUILD)/coverage.profdata
	@mkdir -p $(COVERAGE_BUILD)/profiles
	@cd $(COVERAGE_BUILD) && LLVM_PROFILE_FILE="$(CURDIR)/$(COVERAGE_BUILD)/profiles/%4m.profraw" \
	  QT_QPA_PLATFORM=offscreen $(CTEST); status=$$?; \
	cd "$(CURDIR)" && llvm-profdata-14 merge -sparse $(COVERAGE_BUILD)/profiles/*.profraw \
	  -o $(COVERAGE_BUILD)/coverage.profdata && \
	python3 support/coverage_report.py $(COVERAGE_BUILD) . llvm-cov-14 && exit $$status
