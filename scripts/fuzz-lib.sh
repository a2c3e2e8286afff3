# Shared by scripts/fuzz.sh and scripts/fuzz-corpus.sh: the native fuzz build.
# Source it; it defines fuzz_build and fuzz_targets.

fuzz_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# fuzz_build DIR: configures and builds the targets of fuzz/ with clang into DIR.
fuzz_build() {
  local dir=$1
  command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing: run scripts/setup.sh (as root)" >&2; return 1; }
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$fuzz_root}
  cmake -S "$fuzz_root/fuzz" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$dir" -j "${QZT_BUILD_JOBS:-2}"
}

# fuzz_targets DIR: the names of the built targets, one a line (each is also the name of
# its corpus folder under fuzz/corpus/).
fuzz_targets() {
  cat "$1/targets.txt"
}
