#!/usr/bin/env bash
# qzdoc-cli: what a save writes and where. A damaged item fails every
# command that saves, leaving the Book as it was; nothing but a regular file
# is saved over.
. "$(dirname "$0")/../support/cli_scratch.sh"
printf 'plain text\r\n' > note.txt
head -c 3000000 /dev/urandom > big.jpg
head -c 4000 /dev/urandom > fake-reader

"$cli" new b.qzd && "$cli" add b.qzd note.txt >/dev/null && "$cli" add b.qzd big.jpg >/dev/null
check "a Book with a large Page" 0 $?

# Damage past the checksummed start of the file: found by the save that
# would carry it on.
cp b.qzd d.qzd
size=$(stat -c %s d.qzd)
flip_byte d.qzd $((size - 200000))
cp d.qzd d.orig
for cmd in "save d.qzd out.qzd" "rename d.qzd 0 X" "add d.qzd note.txt" "mkdir d.qzd --title Y"; do
  # shellcheck disable=SC2086
  "$cli" $cmd >/dev/null 2>err.txt
  check "$cmd fails" 1 $?
  grep -q "第2个目录" err.txt; check "$cmd names the Directory" 0 $?
  cmp -s d.qzd d.orig; check "$cmd leaves the Book" 0 $?
done
[ ! -e out.qzd ]; check "no copy written" 0 $?

# Special files: refused at once, left as they were.
mkfifo fifo
ln -s fifo to-fifo
for target in fifo to-fifo; do
  timeout 20 "$cli" save b.qzd "$target" 2>/dev/null; check "save onto $target refused" 1 $?
  timeout 20 "$cli" build-reader b.qzd "$target" --reader fake-reader >/dev/null 2>&1
  check "build-reader onto $target refused" 1 $?
done
[ -p fifo ]; check "the FIFO is still one" 0 $?
"$cli" save b.qzd . 2>/dev/null; check "save onto a folder refused" 1 $?

exit $fail
