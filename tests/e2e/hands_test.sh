#!/usr/bin/env bash
# Steering with the real pointer: the hand on the pointer's half follows it
# within reach while the other settles on its rest point; crossing column
# 400 hands the steering over, from the left hand (columns up to 399) to the
# right one (400 on).
source "$(dirname "$0")/lib.sh"

start_xvfb
start_game

step "pointer on the right half first, then on the left half"
cups_follow_pointer

step "pointer beyond the reach: the left cup stops on the reach circle"
point_at 0 100
# From the shoulder (381, 524) toward (0, 100), 425 pixels out.
cups_appear 97 207 || fail "the left cup is not on the reach circle"

# Either hand can reach a point by column 400, so a cup there alone does not
# say which hand it is: the hand that is not steering must also come to its
# own rest point.
step "crossing column 400"
point_at 400 300
cups_appear 400 300 200 480 ||
  fail "column 400 does not steer the right hand: no cup at (400, 300) with the left one back at rest"
point_at 399 300
cups_appear 399 300 600 480 ||
  fail "column 399 does not steer the left hand: no cup at (399, 300) with the right one back at rest"

close_game
echo "PASS"
