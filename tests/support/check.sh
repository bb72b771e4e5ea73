# The checks of the shell tests: `check NAME EXPECTED ACTUAL` prints ok or
# FAIL and remembers a failure in $fail, which the test exits with.
fail=0
check() {
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2] got [$3]"; fail=1; else echo "ok $1"; fi
}
