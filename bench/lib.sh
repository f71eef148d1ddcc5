# Shared helpers of the benchmark scripts (sourced, not run).
#
# timed CMD...        runs CMD with its output thrown away; sets $elapsed
#                     (wall seconds, from bash's own clock) and $rc
# median N...         prints the median of the numbers
# ratio A B           prints A / B
# result NAME VALUE OP TARGET UNIT
#                     prints the one line bench/run-all reads from every
#                     benchmark: "result|NAME|VALUE|OP|TARGET|UNIT", OP
#                     being <= or >=
# drop_dirty          writes every dirty page of the system to the disk, so
#                     that one timed command does not pay for the last one

timed() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  rc=$?
  end=$EPOCHREALTIME
  elapsed=$(echo "$end - $start" | bc -l)
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) printf "%.4f\n", v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
  echo "scale=4; $1 / $2" | bc -l
}

# The figures of a run pinned to fewer processors (taskset) say so.
result() {
  local name="$1"
  if [ "$(nproc)" != "$(nproc --all)" ]; then name="$name, on $(nproc) processors"; fi
  echo "result|$name|$2|$3|$4|$5"
}

drop_dirty() {
  sync
}
