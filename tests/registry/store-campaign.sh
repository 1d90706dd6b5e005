#!/bin/bash
# Kills and races against the built programs and their store: the window killed during its save
# into a store that has lost its figures and during its very first save, wortwise-reg killed
# during a large import, and two windows and an import finishing at once. After every round the
# store must be readable by wortwise-reg and hold whole sets: the window's figures all from one
# save, the import's values all from one import. Prints what happened in how many rounds; exits
# 1 at the first round that breaks this.
#
#   store-campaign.sh --window PATH --reg PATH --items PATH [--save-kills N]
#                     [--first-save-kills N] [--import-kills N] [--races N] [--values N] [--seed N]
#
# --items names the program that prints the figures the window remembers, "key path<TAB>value
# name" a line (tests/support/PrintRememberedItems.cpp): the campaign follows the window's list.
#
# Each run works in a throw-away XDG_CONFIG_HOME. Nothing here asserts a duration: the kills come
# at random moments around the events they aim at, and every wait is for an event (a process
# ready, a process gone) with a deadline that only catches a hang.

set -u

window="" reg="" items=""
save_kills=330 first_save_kills=80 import_kills=200 races=100 values=5000 seed=$$
while [ $# -gt 0 ]; do
  case "$1" in
    --window) window=$2; shift 2 ;;
    --reg) reg=$2; shift 2 ;;
    --items) items=$2; shift 2 ;;
    --save-kills) save_kills=$2; shift 2 ;;
    --first-save-kills) first_save_kills=$2; shift 2 ;;
    --import-kills) import_kills=$2; shift 2 ;;
    --races) races=$2; shift 2 ;;
    --values) values=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    *) echo "store-campaign: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
for n in "$save_kills" "$first_save_kills" "$import_kills" "$races" "$values" "$seed"; do
  case "$n" in '' | *[!0-9]*) echo "store-campaign: counts are whole numbers" >&2; exit 2 ;; esac
done
if [ ! -x "$window" ] || [ ! -x "$reg" ] || [ ! -x "$items" ]; then
  echo "store-campaign: --window, --reg and --items name the built wortwise, wortwise-reg and" \
    "remembered-items" >&2
  exit 2
fi
RANDOM=$seed

work=$(mktemp -d "${TMPDIR:-/tmp}/wortwise-campaign-XXXXXX") || exit 2
children=()
cleanup() {
  for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  if [ -e "$work/failed" ]; then
    echo "store-campaign: seed $seed; the store is kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=offscreen
store=$XDG_CONFIG_HOME/wortwise/registry.db
WORT='HKEY_CURRENT_USER\Software\Quorvik\Wortwise'
BULK="$WORT"'\Campaign'
# The window's figures: their keys (below HKEY_CURRENT_USER) in the order of its items, the value
# names of each key, one a line, and how many figures there are.
KEYS=()
declare -A NAMES
FIGURES=0
while IFS=$'\t' read -r key name; do
  [ -n "${NAMES[$key]+set}" ] || KEYS+=("$key")
  NAMES[$key]+="$name"$'\n'
  FIGURES=$((FIGURES + 1))
done < <("$items")
if [ "$FIGURES" -eq 0 ]; then
  echo "store-campaign: $items printed no figures" >&2
  exit 2
fi
# A window closed as it was writes only the figures it found missing, where they are still
# missing. The windows here find all of them missing, so that a close writes the whole set of
# defaults, unless another program stored figures meanwhile.
HANG=600  # tenths of a second: a program that takes a minute for what takes milliseconds hangs

# Also from inside $(...): the mark makes the campaign stop at its next `alive`.
fail() {
  echo "store-campaign: $*" >&2
  touch "$work/failed"
  exit 1
}
alive() { [ ! -e "$work/failed" ] || exit 1; }

# A .reg file giving all the window's figures the text $2; with the text "-", deleting them
# (their keys stay).
figures_file() {
  local file=$1 text=$2 key name
  {
    echo 'Windows Registry Editor Version 5.00'
    for key in "${KEYS[@]}"; do
      printf '\n[HKEY_CURRENT_USER\\%s]\n' "$key"
      while IFS= read -r name; do
        if [ -z "$name" ]; then
          continue
        elif [ "$text" = - ]; then
          printf '"%s"=-\n' "$name"
        else
          printf '"%s"="%s"\n' "$name" "$text"
        fi
      done <<<"${NAMES[$key]}"
    done
  } >"$file"
}

# A .reg file giving $values values of one key the text $2.
bulk_file() {
  local file=$1 text=$2
  {
    printf 'Windows Registry Editor Version 5.00\n\n[%s]\n' "$BULK"
    for ((i = 0; i < values; i++)); do printf '"v%d"="%s"\n' "$i" "$text"; done
  } >"$file"
}

import() { "$reg" import "$1" >/dev/null 2>"$work/import.err" || fail "import: $(cat "$work/import.err")"; }

# The distinct data of the values of one key, one per line, and how many values it has:
# "COUNT DATA DATA ...". A key that is not there gives "0". Fails the campaign when the store
# cannot be read.
key_state() {
  local out
  if ! out=$("$reg" query "$1" 2>"$work/query.err"); then
    grep -q 'was not found' "$work/query.err" || fail "the store cannot be read: $(cat "$work/query.err")"
    grep -q 'damaged\|cannot be read' "$work/query.err" && fail "$(cat "$work/query.err")"
    echo 0
    return
  fi
  printf '%s\n' "$out" | awk -F'    ' 'NF >= 4 { n++; seen[$4] = 1 }
    END { printf "%d", n; for (d in seen) printf " %s", d; print "" }'
}

# The window's figures as an import leaves them: "none", or the one text they all hold; fails
# on anything else.
figures_state() {
  local total=0 texts="" state count rest
  for key in "${KEYS[@]}"; do
    state=$(key_state "HKEY_CURRENT_USER\\$key")
    alive
    count=${state%% *}
    rest=${state#"$count"}
    total=$((total + count))
    texts="$texts$rest"
  done
  local distinct
  distinct=$(printf '%s\n' $texts | sort -u)
  if [ "$total" -eq 0 ]; then
    echo none
  elif [ "$total" -eq "$FIGURES" ] && [ "$(printf '%s\n' "$distinct" | wc -l)" -eq 1 ]; then
    echo "$distinct"
  else
    fail "the window's figures are not one set: $total values, texts:" $distinct
  fi
}

# The window's figures as its save leaves them, defaults included: "none" or "whole"; fails on
# part of a set.
defaults_state() {
  local total=0 state
  for key in "${KEYS[@]}"; do
    state=$(key_state "HKEY_CURRENT_USER\\$key")
    alive
    total=$((total + ${state%% *}))
  done
  if [ "$total" -eq 0 ]; then
    echo none
  elif [ "$total" -eq "$FIGURES" ]; then
    echo whole
  else
    fail "the save left $total of the $FIGURES figures"
  fi
}

bulk_state() {
  local state count rest
  state=$(key_state "$BULK")
  alive
  count=${state%% *}
  rest=${state#"$count" }
  if [ "$count" -eq 0 ]; then
    echo none
  elif [ "$count" -eq "$values" ] && [ "$rest" = "${rest%% *}" ]; then
    echo "$rest"
  else
    fail "the import left $count of its $values values, texts: $rest"
  fi
}

# Waits until the window is at rest in its event loop with its figures loaded: its termination
# handler is in place (SigCgt holds SIGTERM) and its main thread sleeps in poll. False when it
# ended first.
wait_ready() {
  local pid=$1 tries=0 mask wchan
  while [ $tries -lt $HANG ]; do
    [ -d "/proc/$pid" ] || return 1
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    wchan=$(cat "/proc/$pid/wchan" 2>/dev/null)
    if [ -n "$mask" ] && (((0x$mask >> 14) & 1)) && [[ "$wchan" == *poll* ]]; then return 0; fi
    sleep 0.1
    tries=$((tries + 1))
  done
  fail "the window $pid did not come up"
}

# Waits for a child to end; sets how to "exit CODE" or "killed".
reap() {
  local code
  wait "$1" 2>/dev/null  # no "Killed" notice: the tally says it
  code=$?
  if [ $code -gt 128 ]; then how=killed; else how="exit $code"; fi
}

# A random pause of 0 to $1 milliseconds; none at all one time in four.
pause_up_to() {
  [ $((RANDOM % 4)) -eq 0 ] && return
  sleep "$(printf '0.%03d' $((RANDOM % ($1 + 1))))"
}

# Sets pid.
start_window() {
  "$window" >/dev/null 2>&1 &
  pid=$!
  children+=("$pid")
}

declare -A tally
count() { tally[$1]=$((${tally[$1]:-0} + 1)); }

# 1. The window killed during its save: the store held set A, whose figures were then deleted;
# the window found them missing, SIGTERM makes it save its defaults, and SIGKILL comes a moment
# later. The store holds none of the figures or all of them.
figures_file "$work/gone.reg" -
for ((k = 1; k <= save_kills; k++)); do
  figures_file "$work/a.reg" "A$k"
  import "$work/a.reg"
  import "$work/gone.reg"
  start_window
  wait_ready "$pid" || fail "the window ended before it was up"
  kill -TERM "$pid"
  pause_up_to 10
  kill -KILL "$pid" 2>/dev/null
  reap "$pid"
  state=$(defaults_state)
  alive
  case $state in
    whole) count "save: killed after its save" ;;
    none) count "save: killed before or during its save" ;;
  esac
  [ "$how" = "exit 0" ] && count "save: ended on its own first"
done

# 2. The window killed during its first save, with no store yet.
for ((k = 1; k <= first_save_kills; k++)); do
  rm -rf "$XDG_CONFIG_HOME"
  start_window
  wait_ready "$pid" || fail "the window ended before it was up"
  kill -TERM "$pid"
  pause_up_to 10
  kill -KILL "$pid" 2>/dev/null
  reap "$pid"
  state=$(defaults_state)
  alive
  count "first save: $state"
done

# 3. wortwise-reg killed during an import of $values values into one key.
for ((k = 1; k <= import_kills; k++)); do
  bulk_file "$work/bulk.reg" "I$k"
  before=$(bulk_state)
  alive
  "$reg" import "$work/bulk.reg" >/dev/null 2>&1 &
  pid=$!
  children+=($pid)
  pause_up_to 300
  kill -KILL "$pid" 2>/dev/null
  reap "$pid"
  now=$(bulk_state)
  alive
  if [ "$now" = "I$k" ]; then
    count "import: all of it"
  elif [ "$now" = "$before" ]; then
    count "import: none of it"
  else
    fail "import kill $k: the key holds $now, neither $before nor I$k"
  fi
  [ "$how" = "exit 0" ] && count "import: ended on its own first"
done

# 4. Two windows that found the figures missing and an import, all ending at once. Every other
# round the import stores the figures too, which the windows then leave as they are; otherwise
# the windows' saves of their defaults race each other, and one whole set of them stays.
for ((k = 1; k <= races; k++)); do
  import "$work/gone.reg"
  start_window
  first=$pid
  wait_ready "$first" || fail "the first window ended before it was up"
  start_window
  second=$pid
  wait_ready "$second" || fail "the second window ended before it was up"
  bulk_file "$work/bulk.reg" "R$k"
  if [ $((k % 2)) -eq 1 ]; then
    figures_file "$work/c.reg" "R$k"
    tail -n +2 "$work/bulk.reg" >>"$work/c.reg"
  else
    cp "$work/bulk.reg" "$work/c.reg"
  fi
  kill -TERM "$first" "$second"
  "$reg" import "$work/c.reg" >/dev/null 2>"$work/race.err" &
  importer=$!
  children+=($importer)
  for pid in "$first" "$second" "$importer"; do
    reap "$pid"
    [ "$how" = "exit 0" ] || fail "race $k: a program ended with $how: $(cat "$work/race.err")"
  done
  if [ $((k % 2)) -eq 1 ]; then
    figures=$(figures_state)
    alive
    [ "$figures" = "R$k" ] || fail "race $k: the figures are $figures, not the import's R$k"
    count "race: the import's figures stayed"
  else
    state=$(defaults_state)
    alive
    [ "$state" = whole ] || fail "race $k: the windows saved none of their defaults"
    count "race: one window's defaults"
  fi
  bulk=$(bulk_state)
  alive
  [ "$bulk" = "R$k" ] || fail "race $k: the import's values are $bulk, not R$k"
done

echo "store-campaign (seed $seed): $save_kills save kills, $first_save_kills first-save kills," \
  "$import_kills import kills of $values values, $races races; the store stayed readable and whole"
for what in "${!tally[@]}"; do printf '  %-45s %d\n' "$what" "${tally[$what]}"; done | sort
