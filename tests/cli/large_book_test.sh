#!/usr/bin/env bash
# qzdoc-cli: large-file Books. `new --mode` makes one in either mode, the
# commands that change it save its index only, `compact` drops the space
# replaced Pages left in the data files, and nothing is replaced unasked.
. "$(dirname "$0")/../support/cli_scratch.sh"
printf 'plain text\r\n' > note.txt
head -c 3000000 /dev/urandom > big.jpg
head -c 5000000 /dev/urandom > other.jpg

for mode in large very-large; do
  "$cli" new "$mode.txt" --mode "$mode" >out.txt
  check "new --mode $mode" 0 $?
  grep -q "$mode.qzd" out.txt; check "$mode: .qzd in place of the extension" 0 $?
  "$cli" add "$mode.qzd" note.txt >/dev/null && "$cli" add "$mode.qzd" big.jpg >/dev/null
  check "$mode: Pages added" 0 $?
  [ "$(stat -c %s "$mode.qzd")" -lt 100000 ]; check "$mode: the Book file is the index" 0 $?
  "$cli" cat "$mode.qzd" 1 -o back.jpg && cmp -s back.jpg big.jpg
  check "$mode: the Page reads back" 0 $?
  "$cli" check "$mode.qzd" >/dev/null 2>&1; check "$mode: check passes" 0 $?
  "$cli" info "$mode.qzd" | grep -q "data mode: *$([ "$mode" = large ] && echo 1 || echo 2)"
  check "$mode: info shows the data mode" 0 $?
  # Attachments live in the data folder too: attached, listed and written
  # out again after the index save.
  "$cli" attach "$mode.qzd" 0 big.jpg note.txt >/dev/null; check "$mode: attach" 0 $?
  "$cli" attachments "$mode.qzd" 0 | grep -c . | grep -qx 2; check "$mode: two Attachments" 0 $?
  "$cli" detach "$mode.qzd" 0 1 -o back.jpg >/dev/null && cmp -s back.jpg big.jpg
  check "$mode: an Attachment written out" 0 $?
  "$cli" detach "$mode.qzd" 0 2 -o back.txt >/dev/null && cmp -s back.txt note.txt
  check "$mode: the other one too" 0 $?
  # A deletion moves the index's areas: the saved index is held where it
  # now lies, and the command says done.
  "$cli" new "rm-$mode.qzd" --mode "$mode" >/dev/null && "$cli" add "rm-$mode.qzd" note.txt >/dev/null &&
    "$cli" add "rm-$mode.qzd" big.jpg >/dev/null
  "$cli" rm "rm-$mode.qzd" 0 >/dev/null 2>&1; check "$mode: a Directory deleted" 0 $?
  "$cli" cat "rm-$mode.qzd" 0 -o back.jpg && cmp -s back.jpg big.jpg
  check "$mode: the Directory left reads back" 0 $?
done
[ -d largeqz ] && [ -d supqzvery-large ]; check "the data folders beside the Books" 0 $?

# Replaced Pages leave 15 MB behind; compaction gives it back.
for k in 1 2 3; do "$cli" put large.qzd 1 other.jpg >/dev/null 2>&1 || break; done
before=$(stat -c %s largeqz/qzdatafile.yda)
"$cli" compact large.qzd >out.txt; check "compact" 0 $?
after=$(stat -c %s largeqz/qzdatafile.yda)
[ "$after" -lt "$before" ]; check "compact made the Page file smaller ($before -> $after)" 0 $?
"$cli" cat large.qzd 0 -o back.txt && cmp -s back.txt note.txt
check "Pages read back after compact" 0 $?
"$cli" check large.qzd >/dev/null 2>&1; check "check passes after compact" 0 $?
"$cli" compact very-large.qzd >/dev/null 2>&1; check "a very-large Book is not compacted" 1 $?

# An existing file is replaced only with --yes.
printf 'mine' > mine.qzd
"$cli" new mine.qzd --mode large </dev/null >/dev/null 2>&1
check "new over an existing file refused" 1 $?
[ "$(cat mine.qzd)" = mine ]; check "the file stays" 0 $?
"$cli" new mine.qzd --mode large --yes >/dev/null; check "new --yes replaces it" 0 $?
"$cli" new x.qzd --mode huge 2>/dev/null; check "an unknown mode" 2 $?

exit $fail
