# make fuzz: builds the libFuzzer harnesses of fuzz/ with Clang in a build of their own and runs
# each for FUZZ_SECONDS (default 60) over its committed seeds, one after the other. What a run
# finds is kept in $(FUZZ_BUILD)/corpus/<harness>/; a failing input lands in
# $(FUZZ_BUILD)/artifacts/<harness>/, and the target fails. FUZZ_HARNESSES picks some by name
# (text_to_extended store_file ...); FUZZ_FLAGS passes more libFuzzer options.

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_HARNESSES ?=
FUZZ_FLAGS ?=
# libFuzzer and the sanitizer run-times come with Clang's run-time package.
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: fuzz fuzz-build fuzz-deps

fuzz-deps: deps
	$(call install-missing,$(FUZZ_PACKAGES))

# Every library is built with libFuzzer's coverage and the sanitizers, not only the harnesses.
fuzz-build: fuzz-deps
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWORTWISE_BUILD_TESTS=OFF -DWORTWISE_BUILD_GUI=OFF \
	  -DWORTWISE_BUILD_FUZZ=ON \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	@harnesses="$(FUZZ_HARNESSES)"; \
	[ -n "$$harnesses" ] || harnesses=$$(cd $(FUZZ_BUILD)/fuzz && ls fuzz_* | sed 's/^fuzz_//'); \
	failed=""; \
	for h in $$harnesses; do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$h $(FUZZ_BUILD)/artifacts/$$h; \
	  echo "== $$h: $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$h -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$h/ $(FUZZ_FLAGS) \
	    $(FUZZ_BUILD)/corpus/$$h fuzz/corpus/$$h > $(FUZZ_BUILD)/$$h.log 2>&1 \
	    || failed="$$failed $$h"; \
	  grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)' $(FUZZ_BUILD)/$$h.log; \
	done; \
	if [ -n "$$failed" ]; then \
	  echo "Failed:$$failed (see $(FUZZ_BUILD)/<harness>.log and $(FUZZ_BUILD)/artifacts/)"; exit 1; \
	fi
