#!/usr/bin/env bash
# qzdoc-cli end to end: files it must not touch, inputs it must refuse,
# exit codes and messages, linked Pages, leftovers of failed and killed runs.
. "$(dirname "$0")/../support/cli_scratch.sh"
printf 'hello\n' > ok.txt
"$cli" new b.qzd && "$cli" add b.qzd ok.txt >/dev/null && "$cli" add b.qzd ok.txt >/dev/null

# detach: a name from the Book never replaces a file the user did not name.
mkdir src && printf 'from the Book\n' > src/.bashrc
"$cli" attach b.qzd 0 src/.bashrc >/dev/null
printf 'mine\n' > .bashrc
"$cli" detach b.qzd 0 1 2>err; check "detach onto an existing file refused" 1 $?
check "the file kept" "mine" "$(cat .bashrc)"
grep -q -- "--yes" err; check "the refusal says how to go on" 0 $?
"$cli" detach b.qzd 0 1 -o named >/dev/null && cmp -s named src/.bashrc; check "detach -o" 0 $?
"$cli" detach b.qzd 0 1 --yes >/dev/null; check "detach --yes" "from the Book" "$(cat .bashrc)"

# attach: every file not stored is named.
head -c 7000000 /dev/zero > big.bin
: > empty.txt
"$cli" attach b.qzd 1 ok.txt big.bin empty.txt >/dev/null 2>err; check "attach with refusals" 1 $?
check "the refused files named" "big.bin|empty.txt" \
  "$(sed -n 's/^qzdoc-cli: not attached: //p' err | paste -sd'|')"

# put: only regular files; nothing blocks.
mkfifo fifo fifo.txt fifo.rtf
for f in fifo fifo.txt fifo.rtf /dev/zero; do
  timeout 20 "$cli" put b.qzd 0 "$f" 2>err; rc=$?
  check "put $f refused at once" 1 $rc
  grep -q "not a regular file" err; check "put $f says why" 0 $?
done
"$cli" put b.qzd 0 missing.txt 2>err; check "put of a missing file" "1 qzdoc-cli: no file missing.txt" "$? $(cat err)"

# mv onto itself is refused, not a silent success.
for how in --child --before; do
  "$cli" mv b.qzd 0 $how 0 2>/dev/null; check "mv 0 $how 0" 1 $?
done
check "the tree unchanged" "0 ok|1 ok" "$("$cli" tree b.qzd | awk '{print $1, $2}' | paste -sd'|')"

# show on a terminal: its own lines stay lines.
if script -qec true /dev/null >/dev/null 2>&1; then
  out=$(script -qec "'$cli' show b.qzd 0" /dev/null | tr -d '\r')
  check "show on a terminal" "kind: 0|surface: plain text" "$(printf '%s\n' "$out" | head -2 | paste -sd'|')"
fi

# Linked Pages: the linked file's bytes, or a clear failure when it is gone.
mkdir linked && printf 'linked \xd6\xd0\xce\xc4\r\n' > linked/here.txt && cp linked/here.txt linked/gone.txt
"$cli" new l.qzd && "$cli" import l.qzd linked/gone.txt linked/here.txt --linked >/dev/null 2>&1
rm linked/gone.txt
"$cli" cat l.qzd 1 > here.out && cmp -s here.out linked/here.txt; check "cat of a linked file" 0 $?
check "text of a linked file" "linked 中文" "$("$cli" text l.qzd 1 | tr -d '\r')"
for cmd in cat text; do
  "$cli" $cmd l.qzd 0 >out 2>err; rc=$?
  check "$cmd of a missing linked file fails" 1 $rc
  grep -q "gone.txt, which is missing" err; check "$cmd names the missing file" 0 $?
done
"$cli" check l.qzd >out 2>err; check "check with a missing linked file passes" 0 $?
grep -q "^warning: Directory 0 (gone): the linked file .*gone.txt is missing" err
check "check warns of it" 0 $?

# extract: a write error is named and leaves nothing; refused names are told.
mkdir -p web/page_files && printf '<html><body>page</body></html>' > web/page.htm
head -c 300000 /dev/urandom > web/page_files/pic.bin
printf 'x' > 'web/page_files/..\..\..\evil.txt'
"$cli" new w.qzd && "$cli" import w.qzd web/page.htm >/dev/null
( ulimit -f 100; "$cli" extract w.qzd 0 out1 ) 2>err; check "extract past a file-size limit" 1 $?
grep -q "File too large" err; check "the write error named" 0 $?
[ ! -e out1 ]; check "no partial folder left" 0 $?
mkdir out2 && printf 'before\n' > out2/keep.txt
( ulimit -f 100; "$cli" extract w.qzd 0 out2 ) 2>/dev/null
check "a folder that was there keeps only its own files" "out2/keep.txt" "$(find out2 -type f)"
"$cli" extract w.qzd 0 out3 >/dev/null 2>err; check "extract with a refused name" 1 $?
grep -q 'not extracted.*evil.txt' err; check "the refused name told" 0 $?
cmp -s out3/page_files/pic.bin web/page_files/pic.bin; check "the rest extracted" 0 $?
[ -z "$(find "$dir" -name evil.txt)" ]; check "nothing outside" 0 $?

# A killed command leaves its session folder, holding a Page copy or not:
# the next start removes it. A live command's folder stays meanwhile.
# The command waits for its password on a pipe that stays open.
mkfifo hold
"$cli" password b.qzd --open < hold >/dev/null 2>&1 &
pid=$!
exec 3>hold
session=
for _ in $(seq 100); do
  session=$(find cache/qztmp1 -name .qzowner -printf '%h\n' 2>/dev/null | head -1)
  [ -n "$session" ] && break
  sleep 0.1
done
[ -n "$session" ] && [ -e "$session/.qzscratch" ]; check "a command's session is marked scratch" 0 $?
head -c 100000 /dev/urandom > "$session/123.tmp"  # a Page it was storing
"$cli" tree l.qzd >/dev/null
[ -d "$session" ]; check "a live command's folder stays" 0 $?
kill -9 "$pid"
wait "$pid" 2>/dev/null
exec 3>&-
"$cli" tree l.qzd >/dev/null
[ -n "$session" ] && [ ! -e "$session" ]; check "a killed command's folder removed at the next start" 0 $?

# text and search of a large Page, read in pieces.
awk 'BEGIN { for (i = 0; i < 120000; i++) printf "第 %d 行 line of text 中文 ₩\n", i }' > big.txt
printf 'the last words KEYWORD-AT-END\n' >> big.txt
"$cli" new t.qzd && "$cli" add t.qzd big.txt >/dev/null 2>&1
"$cli" text t.qzd 0 | cmp -s - big.txt; check "text of a large UTF-8 Page" 0 $?
hit=$("$cli" search t.qzd keyword-at-end)
check "search finds the last words" "0 yes" \
  "$(printf '%s' "$hit" | cut -f1) $(printf '%s' "$hit" | grep -q 'the last words KEYWORD-AT-END' && echo yes)"
check "search finds a line in the middle" "0" "$("$cli" search t.qzd '第 60000 行' | cut -f1)"
"$cli" search t.qzd 'no such words' 2>/dev/null; check "search without a hit" 1 $?
exit $fail
