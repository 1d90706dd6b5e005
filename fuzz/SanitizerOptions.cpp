// AddressSanitizer's defaults for the libFuzzer programs (ASAN_OPTIONS still overrides them).
// Freed memory is held back 16 MB deep instead of 256 MB: a use after free within the same
// input is still caught, and a run keeps touching the same pages instead of faulting in new
// ones at every allocation, which cost the small harnesses a third of their time.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
