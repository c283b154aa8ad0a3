#!/bin/sh
# check_reference.sh REFERENCE TITLE_RAW RECORD
# The independent reference must give every window digest of the golden record.
set -u
reference=$1 title=$2 record=$3
status=0 rows=0
tab=$(printf '\t')
while IFS="$tab" read -r clock passes window _; do
  case $clock in '#'* | '') continue ;; esac
  rows=$((rows + 1))
  got=$("$reference" "$title" "$clock" "$passes" | sha256sum | cut -c1-64)
  if [ "$got" != "$window" ]; then
    echo "clock $clock, $passes passes: the reference gives $got, the record holds $window"
    status=1
  fi
done <"$record"
if [ "$rows" -eq 0 ]; then
  echo "no runs in $record"
  status=1
fi
exit "$status"
