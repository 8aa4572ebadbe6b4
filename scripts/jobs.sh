# Sourced by the build scripts: $jobs, how many compilers and tests run at
# once, for cmake --build and ctest. TALONAR_JOBS sets it (on a machine
# shared with others, say); every core by default.
jobs=${TALONAR_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "$(basename "$0"): TALONAR_JOBS must be a number of jobs (1 or more), not '$jobs'" >&2
  exit 2
fi
