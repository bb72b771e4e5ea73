#!/usr/bin/env bash
# qzdoc-cli backup and merge: a backup is made only of a Book that reads
# whole, never over the earlier one in place, and keeps N generations; a
# merge takes every item of the other Book, and a damaged or crafted other
# Book is refused with the Book unchanged.
. "$(dirname "$0")/../support/cli_scratch.sh"
printf 'plain text\r\n' > note.txt
head -c 300000 /dev/urandom > pic.jpg
printf '<html><body>web</body></html>' > page.htm
"$cli" new b.qzd && "$cli" add b.qzd note.txt >/dev/null && "$cli" add b.qzd pic.jpg >/dev/null
check "a Book" 0 $?

# Backups: dated name in 备份文件 beside the Book, generations moved down.
out=$("$cli" backup b.qzd); check "backup" 0 $?
today=$(date +%Y-%m-%d)
[ "$out" = "$dir/备份文件/b$today#.bak1" ] || [ "$out" = "备份文件/b$today#.bak1" ]
check "dated name beside the Book ($out)" 0 $?
cmp -s b.qzd "备份文件/b$today#.bak1"; check "backup is the Book" 0 $?
cp "备份文件/b$today#.bak1" first.bak
"$cli" add b.qzd page.htm >/dev/null
"$cli" backup b.qzd >/dev/null; check "second backup" 0 $?
cmp -s b.qzd "备份文件/b$today#.bak1"; check "newest is generation 1" 0 $?
cmp -s first.bak "备份文件/b$today#2.bak1"; check "the earlier one is generation 2" 0 $?
for k in 3 4 5; do "$cli" backup b.qzd --generations 3 >/dev/null; done
[ -e "备份文件/b$today#3.bak1" ] && [ ! -e "备份文件/b$today#4.bak1" ]
check "three generations kept" 0 $?
"$cli" backup b.qzd bk --auto >/dev/null; check "automatic name into a folder" 0 $?
cmp -s b.qzd "bk/b#.bak1"; check "automatic backup written" 0 $?
"$cli" check "bk/b#.bak1" >/dev/null; check "the backup opens and reads" 0 $?

# Damage past the checksummed start: no backup, the earlier one untouched.
head -c 3000000 /dev/urandom > big.jpg
"$cli" new d.qzd && "$cli" add d.qzd note.txt >/dev/null && "$cli" add d.qzd big.jpg >/dev/null
"$cli" backup d.qzd dk --auto >/dev/null; check "backup of d" 0 $?
cp "dk/d#.bak1" d-before.bak
size=$(stat -c %s d.qzd)
flip_byte d.qzd $((size - 200000))
"$cli" backup d.qzd dk --auto >/dev/null 2>err.txt; check "damaged Book not backed up" 1 $?
grep -q "文件没有正确保存" err.txt; check "says why" 0 $?
grep -q "第2个目录\|Directory 1" err.txt; check "names the damaged Directory" 0 $?
cmp -s "dk/d#.bak1" d-before.bak; check "earlier backup kept" 0 $?
[ -z "$(ls -A dk | grep -v '^d#' )" ]; check "no temporary left" 0 $?

# Merge: every Directory and item of the other Book, after the last one.
"$cli" new o.qzd && "$cli" add o.qzd page.htm >/dev/null && "$cli" add o.qzd note.txt >/dev/null
"$cli" attach o.qzd 1 pic.jpg >/dev/null; check "other Book with an attachment" 0 $?
before=$("$cli" tree b.qzd | wc -l)
"$cli" merge b.qzd o.qzd 2>/dev/null; check "merge" 0 $?
after=$("$cli" tree b.qzd | wc -l)
[ $((after - before)) -eq 2 ]; check "two Directories came ($before -> $after)" 0 $?
"$cli" check b.qzd >/dev/null; check "merged Book reads whole" 0 $?
"$cli" cat b.qzd $((before + 1)) > got.txt && cmp -s got.txt note.txt
check "merged Page carried" 0 $?
"$cli" detach b.qzd $((before + 1)) 1 -o got.jpg >/dev/null && cmp -s got.jpg pic.jpg
check "merged attachment carried" 0 $?
tops=$("$cli" tree b.qzd | grep -cE '^ *[0-9]+  [^ ]')
"$cli" merge b.qzd o.qzd --under 0 2>/dev/null; check "merge under 0" 0 $?
"$cli" tree b.qzd > tree.txt
[ "$(grep -cE '^ *[0-9]+  [^ ]' tree.txt)" = "$tops" ]; check "no new top-level Directory" 0 $?
[ "$(wc -l < tree.txt)" = $((after + 2)) ]; check "two more Directories" 0 $?
"$cli" check b.qzd >/dev/null; check "still reads whole" 0 $?

# Crafted other Books: refused, the Book unchanged.
cp b.qzd keep.qzd
cp o.qzd bad.qzd
size=$(stat -c %s bad.qzd)
printf '\x55\x55\x55\x55' | dd of=bad.qzd bs=1 seek=$((size - 100)) conv=notrunc status=none
"$cli" merge b.qzd bad.qzd >/dev/null 2>err.txt; check "damaged other Book refused" 1 $?
grep -q "被添加文件的格式不对或被修改过" err.txt; check "says so" 0 $?
cmp -s b.qzd keep.qzd; check "Book unchanged" 0 $?
printf 'not a book at all' > junk.qzd
"$cli" merge b.qzd junk.qzd >/dev/null 2>&1; check "junk refused" 1 $?
cmp -s b.qzd keep.qzd; check "Book unchanged by junk" 0 $?
"$cli" password o.qzd --open >/dev/null 2>&1 <<'PW'

secret
secret
PW
"$cli" merge b.qzd o.qzd >/dev/null 2>err.txt; check "other Book with a password refused" 1 $?
grep -q "密码必须为空" err.txt; check "says so" 0 $?
cmp -s b.qzd keep.qzd; check "Book unchanged by the password one" 0 $?

exit $fail
