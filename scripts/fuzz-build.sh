# Sourced by the fuzz scripts: `fuzz_build JOBS` configures and builds every
# fuzz target this machine can build in build-fuzz/ (clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer), sets `targets` to their
# names, and exports the sanitizers' options for running them.
fuzz_build() {
  scripts/deps.sh
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_FUZZ=ON \
    -DQX_BUILD_PYTHON=OFF -DQX_BUILD_BENCH=OFF >/dev/null
  # A target whose dependencies this machine lacks (python3-dev for the Python
  # glue) is not in the build; the configure step said so.
  local available
  available=$(cmake --build build-fuzz --target help | sed -n 's/^\.\.\. \(fuzz_[a-z0-9_]*\).*/\1/p')
  targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//' | grep -Fx "$available")
  cmake --build build-fuzz -j"$1" --target $targets
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
}
