# make test-sanitize: the whole test suite built with Clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in a build of its own, then run there. Any report stops the program
# it comes from, so the test fails.

SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
# Leak checking stays on, Qt's window tests included; the only leaks passed over are those of
# other libraries listed, each with its reason, in tests/support/lsan.supp.
SANITIZE_ENV := ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions='$(CURDIR)/tests/support/lsan.supp':print_suppressions=0"

.PHONY: test-sanitize

test-sanitize: fuzz-deps
	@[ -f $(SANITIZE_BUILD)/build.ninja ] || CXX=clang++ cmake -S . -B $(SANITIZE_BUILD) -G $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) QT_QPA_PLATFORM=offscreen $(CTEST)
