# The checks of the shell tests: `check NAME EXPECTED ACTUAL` prints ok or
# FAIL and remembers a failure in $fail, which the test exits with.
fail=0
check() {
  if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2] got [$3]"; fail=1; else echo "ok $1"; fi
}

# `flip_byte FILE OFFSET`: damages one byte for sure (writing a fixed value
# changes nothing where the file already holds it).
flip_byte() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $((byte ^ 0x55)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
