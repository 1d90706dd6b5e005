#!/bin/bash
# support/fuzz_rates.sh BUILD SECONDS HARNESS...: runs each libFuzzer harness of BUILD/fuzz/ alone
# for SECONDS over a scratch copy of its committed corpus (fuzz/corpus/<harness>/, left as it is)
# and prints its executions per CPU-second and per wall-second. extended_to_text is always run
# first, as the baseline the other rates are divided by.
set -euo pipefail
build=$1 seconds=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

rate() {  # prints "executions cpu_seconds wall_seconds"
  local h=$1
  mkdir -p "$scratch/$h"
  cp -r "fuzz/corpus/$h/." "$scratch/$h/"
  /usr/bin/time -f '%U %S %e' -o "$scratch/$h.time" "$build/fuzz/fuzz_$h" \
    -max_total_time="$seconds" -print_final_stats=1 "$scratch/$h" > "$scratch/$h.log" 2>&1 || {
    echo "$h failed: see its log below" >&2
    tail -30 "$scratch/$h.log" >&2
    exit 1
  }
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$h.log")
  read -r user sys wall < "$scratch/$h.time"
  echo "$runs $(awk "BEGIN { print $user + $sys }") $wall"
}

out=$(rate extended_to_text)
read -r base_runs base_cpu _ <<< "$out"
base=$(awk "BEGIN { printf \"%d\", $base_runs / $base_cpu }")
printf '%-18s %12s %14s %14s %10s\n' harness executions "per CPU-s" "per wall-s" "x baseline"
printf '%-18s %12s %14s %14s %10s\n' extended_to_text "$base_runs" "$base" - 1
for h in "$@"; do
  [ "$h" = extended_to_text ] && continue
  out=$(rate "$h")  # a harness that fails ends the script here
  read -r runs cpu wall <<< "$out"
  awk -v h="$h" -v runs="$runs" -v cpu="$cpu" -v wall="$wall" -v base="$base" \
    'BEGIN { printf "%-18s %12d %14d %14d %10.3f\n", h, runs, runs / cpu, runs / wall, runs / cpu / base }'
done
