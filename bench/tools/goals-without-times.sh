#!/bin/sh
# Runs a benchmark program with a filter that leaves every benchmark out, and
# passes when the program prints its goal lines as having no time and exits
# with 1: a goal that was not measured fails the program as a missed one does.
out="$("$1" --benchmark_filter='^$' 2>&1)"
status=$?
printf '%s\n' "$out"
if [ "$status" -ne 1 ]; then
  echo "exit status $status, not 1"
  exit 1
fi
if ! printf '%s\n' "$out" | grep -q '^goal: .*no time$'; then
  echo "no goal line said 'no time'"
  exit 1
fi
if printf '%s\n' "$out" | grep -q '^goal: .*, met$'; then
  echo "a goal without a time was met"
  exit 1
fi
