# Sourced by scripts/test.sh and scripts/fuzz.sh: the sanitizer runtime options of the asan and
# tsan build kinds. Every report stops the process and fails it; the suppression files name the
# few reports from code that is not ours.
_farrow_supp="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$_farrow_supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$_farrow_supp/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$_farrow_supp/tsan.supp"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || true)}"
unset _farrow_supp
