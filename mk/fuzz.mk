# make fuzz: builds the libFuzzer harnesses of fuzz/ with Clang in a build of their own and runs
# each for FUZZ_SECONDS (default 60) over its committed seeds, one after the other, each on every
# core (FUZZ_JOBS worker processes, libFuzzer's -fork). What a run finds is kept in
# $(FUZZ_BUILD)/corpus/<harness>/; a failing input lands in $(FUZZ_BUILD)/artifacts/<harness>/,
# and the target fails. FUZZ_HARNESSES picks some by name (text_to_extended store_file ...);
# FUZZ_FLAGS passes more libFuzzer options.
#
# make fuzz-merge: adds to fuzz/corpus/<harness>/ those inputs of $(FUZZ_BUILD)/corpus/<harness>/
# that reach code the committed ones do not (libFuzzer's -merge=1), so the corpus that `make test`
# replays grows with coverage; commit what it adds.

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_HARNESSES ?=
FUZZ_FLAGS ?=
FUZZ_JOBS ?= $(JOBS)
# libFuzzer and the sanitizer run-times come with Clang's run-time package; fuzz-rates times each
# run with GNU time.
FUZZ_PACKAGES := clang libclang-rt-14-dev time

.PHONY: fuzz fuzz-build fuzz-deps fuzz-merge fuzz-rates

fuzz-deps: deps
	$(call install-missing,$(FUZZ_PACKAGES))

# Every library is built with libFuzzer's coverage and the sanitizers, not only the harnesses.
fuzz-build: fuzz-deps
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWORTWISE_BUILD_TESTS=OFF -DWORTWISE_BUILD_GUI=OFF \
	  -DWORTWISE_BUILD_FUZZ=ON \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Every harness has its corpus folder; the build folder may still hold the binary of one since
# removed or renamed.
FUZZ_LIST = harnesses="$(FUZZ_HARNESSES)"; \
	[ -n "$$harnesses" ] || harnesses=$$(ls fuzz/corpus)

# In fork mode libFuzzer reports as it goes; its last report line holds the run's totals.
fuzz: fuzz-build
	@$(FUZZ_LIST); \
	failed=""; \
	for h in $$harnesses; do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$h $(FUZZ_BUILD)/artifacts/$$h; \
	  echo "== $$h: $(FUZZ_SECONDS) s, $(FUZZ_JOBS) processes"; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$h -fork=$(FUZZ_JOBS) -max_total_time=$(FUZZ_SECONDS) \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$h/ $(FUZZ_FLAGS) \
	    $(FUZZ_BUILD)/corpus/$$h fuzz/corpus/$$h > $(FUZZ_BUILD)/$$h.log 2>&1 \
	    || failed="$$failed $$h"; \
	  grep -E '^#[0-9]+: cov:' $(FUZZ_BUILD)/$$h.log | tail -1; \
	done; \
	if [ -n "$$failed" ]; then \
	  echo "Failed:$$failed (see $(FUZZ_BUILD)/<harness>.log and $(FUZZ_BUILD)/artifacts/)"; exit 1; \
	fi

fuzz-merge: fuzz-build
	@$(FUZZ_LIST); \
	for h in $$harnesses; do \
	  [ -d $(FUZZ_BUILD)/corpus/$$h ] || continue; \
	  before=$$(ls fuzz/corpus/$$h | wc -l); \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$h -merge=1 fuzz/corpus/$$h $(FUZZ_BUILD)/corpus/$$h \
	    > $(FUZZ_BUILD)/$$h.merge.log 2>&1 || { echo "$$h: merge failed, see $(FUZZ_BUILD)/$$h.merge.log"; exit 1; }; \
	  echo "$$h: $$(( $$(ls fuzz/corpus/$$h | wc -l) - before )) new inputs in fuzz/corpus/$$h"; \
	done

# make fuzz-rates: how fast each harness runs, as the campaign sees it: one process per harness,
# one after the other, for FUZZ_SECONDS (default 60) over a copy of its committed corpus.
# Executions per CPU-second (user + system), and as a ratio to extended_to_text, whose few lines
# of code stand for the harness machinery itself, so that runs on busier or slower machines
# compare.
fuzz-rates: fuzz-build
	@$(FUZZ_LIST); support/fuzz_rates.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $$harnesses
