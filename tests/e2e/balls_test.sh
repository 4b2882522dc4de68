#!/usr/bin/env bash
# Red discs drop in from the top and fall past the figure to the bottom edge.
source "$(dirname "$0")/lib.sh"

start_xvfb
start_game
# Steer the right hand up into the far corner, out of the balls' way.
point_at 790 5

step "watching for balls, for up to twenty seconds"
seen_high=0
seen_low=0
for i in $(seq 80); do
  shot=$(screenshot "balls-$i")
  while read -r y count; do
    [ "$count" -ge 3 ] || continue
    if [ "$y" -lt 300 ]; then seen_high=1; fi
    if [ "$y" -ge 450 ]; then seen_low=1; fi
  done < <("$probe" red-rows "$shot")
  rm -f "$shot"
  [ "$seen_high" -eq 1 ] && [ "$seen_low" -eq 1 ] && break
  sleep 0.25
done
[ "$seen_high" -eq 1 ] || fail "no red disc appeared in the upper half"
[ "$seen_low" -eq 1 ] || fail "no red disc fell past the figure toward the bottom edge"

close_game
echo "PASS"
