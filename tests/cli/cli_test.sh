#!/usr/bin/env bash
# qzdoc-cli end to end: every command on a Book made here, exit codes.
. "$(dirname "$0")/../support/cli_scratch.sh"
printf 'plain \xd6\xd0\xce\xc4\r\n' > note.txt
printf '{\\rtf1\\ansi\\ansicpg936 \\b bold\\b0  text\\par second}' > page.rtf
head -c 3000000 /dev/urandom > big.jpg

"$cli" new b.qzd; check "new" 0 $?
"$cli" new b.qzd 2>/dev/null; check "new refuses an existing file" 1 $?
check "add txt" 0 "$("$cli" add b.qzd note.txt)"
check "add rtf as child" 1 "$("$cli" add b.qzd page.rtf --parent 0 --title 富文本)"
check "add jpg" 2 "$("$cli" add b.qzd big.jpg)"
check "mkdir before 0" 0 "$("$cli" mkdir b.qzd --title 空 --before 0)"
check "tree" "0 空|1 note|2 富文本|3 big" "$("$cli" tree b.qzd | awk '{print $1, $2}' | paste -sd'|')"
check "text of plain Page" "plain 中文" "$("$cli" text b.qzd 1 | tr -d '\r')"
check "text of RTF Page" "bold text|second" "$("$cli" text b.qzd 2 | tr -d '\r' | paste -sd'|')"
"$cli" text b.qzd 3 2>/dev/null; check "text of a picture" 1 $?
"$cli" cat b.qzd 3 -o out.jpg && cmp -s out.jpg big.jpg; check "cat keeps the bytes" 0 $?
"$cli" check b.qzd >/dev/null; check "check" 0 $?
# put: a Page replaced as the editor stores it.
"$cli" put b.qzd 0 page.rtf; check "put rtf" 0 $?
check "its text" "bold text|second" "$("$cli" text b.qzd 0 | tr -d '\r' | paste -sd'|')"
"$cli" put b.qzd 0 note.txt && check "put txt" "plain 中文" "$("$cli" text b.qzd 0 | tr -d '\r')"
"$cli" put b.qzd 0 big.jpg && "$cli" cat b.qzd 0 -o put.jpg && cmp -s put.jpg big.jpg; check "put any file" 0 $?
"$cli" put b.qzd 9 note.txt 2>/dev/null; check "put on no Directory" 1 $?
"$cli" mv b.qzd 3 --child 0; check "mv" 0 $?
"$cli" mv b.qzd 0 --child 1 2>/dev/null; check "mv into own sub-tree refused" 1 $?
"$cli" rename b.qzd 0 封面; check "rename" 0 $?
"$cli" rm b.qzd 2; check "rm" 0 $?
check "tree after edits (note went with its child)" "0 封面|1 big" "$("$cli" tree b.qzd | awk '{print $1, $2}' | paste -sd'|')"
"$cli" save b.qzd c.qzd && "$cli" check c.qzd >/dev/null; check "save as" 0 $?
"$cli" tree missing.qzd 2>/dev/null; check "missing Book" 1 $?
printf 'not a book at all' > bad.qzd
"$cli" check bad.qzd 2>/dev/null; check "not a Book" 1 $?
"$cli" frobnicate 2>/dev/null; check "unknown command" 2 $?
"$cli" rm b.qzd 2>/dev/null; check "usage" 2 $?
"$cli" rm b.qzd 99 2>/dev/null; check "no such Directory" 2 $?
[ -z "$(ls -A "$dir/cache/qztmp1")" ]; check "session folders removed" 0 $?

# Output that cannot be written fails the command.
"$cli" cat c.qzd 1 -o c.qzd 2>/dev/null; check "cat -o onto the Book itself refused" 1 $?
"$cli" check c.qzd >/dev/null; check "the Book survived it" 0 $?
"$cli" cat c.qzd 1 -o /dev/full 2>/dev/null; check "cat -o a full device" 1 $?
"$cli" tree c.qzd >/dev/full 2>/dev/null; check "tree onto a full device" 1 $?
"$cli" info c.qzd >/dev/full 2>/dev/null; check "info onto a full device" 1 $?
"$cli" cat c.qzd 1 >/dev/full 2>/dev/null; check "cat onto a full device" 1 $?
( ulimit -f 100; "$cli" cat c.qzd 1 -o limited.jpg ) 2>/dev/null; check "cat past a file-size limit" 1 $?
[ ! -e limited.jpg ]; check "no partial output left" 0 $?

# Damage past the checksummed start is found by cat and check.
cp c.qzd d.qzd
size=$(stat -c %s d.qzd)
flip_byte d.qzd $((size - 200000))
"$cli" check d.qzd >/dev/null 2>&1; check "check finds a flipped byte" 1 $?
"$cli" cat d.qzd 1 -o flipped.jpg 2>/dev/null; check "cat refuses the damaged Page" 1 $?
[ ! -e flipped.jpg ]; check "cat wrote nothing" 0 $?

# Larger than a Book may hold: refused, nothing stored.
truncate -s 2100000000 huge.mp4
"$cli" add c.qzd huge.mp4 2>/dev/null; check "a file past 2 GB refused" 1 $?
check "the Book unchanged" "0 封面|1 big" "$("$cli" tree c.qzd | awk '{print $1, $2}' | paste -sd'|')"

# Many writers at once, each on its own Book: every Page arrives.
for n in 1 2 3 4 5 6; do "$cli" new "p$n.qzd"; done
for round in 1 2 3; do
  for n in 1 2 3 4 5 6; do "$cli" add "p$n.qzd" note.txt >/dev/null & done
  wait
done
ok=0
for n in 1 2 3 4 5 6; do
  "$cli" check "p$n.qzd" >/dev/null 2>&1 || ok=1
  [ "$("$cli" tree "p$n.qzd" | wc -l)" = 3 ] || ok=1
  [ "$("$cli" text "p$n.qzd" 2 | tr -d '\r')" = "plain 中文" ] || ok=1
done
check "parallel adds on six Books" 0 $ok

# Titles cannot reach the terminal's control sequences.
"$cli" mkdir c.qzd --title "$(printf 'x\033]0;owned\007y')" >/dev/null
check "a raw title through a pipe" "$(printf 'x\033]0;owned\007y')" "$("$cli" tree c.qzd | sed -n 3p | awk '{print $2}')"
script -qc "'$cli' tree c.qzd" /dev/null > tty.out 2>&1 || true
grep -q 'x\\x1B\]0;owned\\x07y' tty.out; check "an escaped title on a terminal" 0 $?

# A UTF-8 text file keeps its text (stored in GBK); show and extract tell and
# give the Page; text GBK cannot hold stays UTF-8.
printf '这是UTF-8的文本。\n' > utf8.txt
"$cli" new u.qzd && "$cli" add u.qzd utf8.txt >/dev/null
check "a UTF-8 text Page" "这是UTF-8的文本。" "$("$cli" text u.qzd 0 | tr -d '\r')"
check "show names the surface" "surface: plain text" "$("$cli" show u.qzd 0 | sed -n 2p)"
"$cli" extract u.qzd 0 out.txt; iconv -f UTF-8 -t GBK utf8.txt | cmp -s out.txt -; check "extract gives the Page" 0 $?
printf '中文와 한국어\n' > korean.txt
"$cli" new k.qzd && "$cli" add k.qzd korean.txt >/dev/null 2>korean.err
check "text GBK lacks is kept" "中文와 한국어" "$("$cli" text k.qzd 0 | tr -d '\r')"
grep -q "kept as UTF-8" korean.err; check "and the user told" 0 $?
"$cli" extract u.qzd 0 u.qzd 2>/dev/null; check "extract over the Book refused" 1 $?

# Attachments: attached, listed, written out byte for byte, kept by a save.
printf 'first' > a1.txt
head -c 300000 /dev/urandom > a2.bin
"$cli" attach u.qzd 0 a2.bin a1.txt >/dev/null; check "attach two files" 0 $?
check "attachments listed" "1 a1.txt|2 a2.bin" "$("$cli" attachments u.qzd 0 | awk -F'\t' '{print $1, $3}' | paste -sd'|')"
"$cli" detach u.qzd 0 2 -o back.bin; cmp -s back.bin a2.bin; check "detach gives the file" 0 $?
"$cli" detach u.qzd 0 3 2>/dev/null; check "no third Attachment" 1 $?
"$cli" check u.qzd >/dev/null; check "the Book checks out" 0 $?

# An open password: asked on stdin, never stored in the file.
printf '\nsesame\nsesame\n' | "$cli" password u.qzd --open >/dev/null 2>&1; check "open password set" 0 $?
grep -c sesame u.qzd >/dev/null; check "the password is not in the file" 1 $?
"$cli" tree u.qzd </dev/null >/dev/null 2>&1; check "no password, no tree" 1 $?
check "the right one opens it" "0 utf8" "$(printf 'wrong\nsesame\n' | "$cli" tree u.qzd 2>/dev/null | awk '{print $1, $2}')"

# A Reader build: the program with the Book behind it, executable, readable as a Book.
head -c 40000 /dev/urandom > fake-reader
"$cli" build-reader c.qzd built --reader fake-reader >/dev/null; check "build-reader" 0 $?
[ -x built ]; check "the build is executable" 0 $?
cmp -s -n 40000 built fake-reader; check "the program comes first" 0 $?
check "the build holds the Book" "$("$cli" tree c.qzd)" "$("$cli" tree built)"
check "one Directory's build" "big" "$("$cli" build-reader c.qzd part --reader fake-reader --directory 1 >/dev/null && "$cli" tree part | awk '{print $2}' | paste -sd'|')"
"$cli" build-reader c.qzd turned --reader fake-reader --browse 2>turned.err; check "page turning refused" 1 $?
grep -q "可以翻页的图片或文本目录数太少" turned.err; check "with its message" 0 $?
[ ! -e turned ]; check "and nothing built" 0 $?
"$cli" new pt.qzd
for n in 1 2 3 4 5; do printf '第%s页：春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。' "$n" > "pt$n.txt"; "$cli" add pt.qzd "pt$n.txt" >/dev/null; done
"$cli" build-reader pt.qzd turned --reader fake-reader --browse >/dev/null; check "a page-turning build" 0 $?
check "it opens turning pages" "page turning: yes" "$("$cli" info turned | grep '^page turning' | tr -s ' ')"
check "the Book itself is unchanged" "page turning: no" "$("$cli" info pt.qzd | grep '^page turning' | tr -s ' ')"

# import: files and a folder tree; a web page with its picture; failures said.
mkdir -p in/site/page_files in/site/sub
printf '<title>标题</title><img src="page_files/p.jpg">' > in/site/page.htm
head -c 5000 /dev/urandom > in/site/page_files/p.jpg
printf 'x' > in/site/sub/x.txt
printf 'y' > in/y.txt
printf 'z' > in/odd.xyz
"$cli" new i.qzd
"$cli" import i.qzd in/y.txt in/odd.xyz in/site 2>import.err >/dev/null; check "import with a failure" 1 $?
grep -q "not imported: in/odd.xyz" import.err; check "the failure is named" 0 $?
check "imported tree" "0 y|1 site|2 标题|3 sub|4 x" "$("$cli" tree i.qzd | awk '{print $1, $2}' | paste -sd'|')"
"$cli" extract i.qzd 2 web >/dev/null && cmp -s web/page_files/p.jpg in/site/page_files/p.jpg; check "the page's picture" 0 $?
"$cli" import i.qzd in/y.txt --parent 0 --before >/dev/null; check "import before" 0 $?
check "placed before" "0 y|1 y" "$("$cli" tree i.qzd | awk '{print $1, $2}' | head -2 | paste -sd'|')"
"$cli" import i.qzd in/y.txt --relative >/dev/null 2>&1; check "--relative wants --linked" 2 $?
# The settings window's import options, asked for by name: a web page named
# after its file ("46."), a text file after its first line ("53.").
printf 'Opening\nrest' > in/lines.txt
"$cli" new o.qzd
"$cli" import o.qzd in/site/page.htm in/lines.txt --file-names --first-line-names >/dev/null
check "import options" "Opening|page" "$("$cli" tree o.qzd | awk '{print $2}' | sort | paste -sd'|')"

# search and index: names, contents, the sub-tree, an index that outlives its reader.
printf '<body>web needle</body>' > in/w.htm
"$cli" import i.qzd in/w.htm >/dev/null
check "content search" "6 w" "$("$cli" search i.qzd needle | cut -f1,2 | tr '\t' ' ')"
check "a snippet" "web needle" "$("$cli" search i.qzd needle | cut -f3)"
check "name search" "4 sub" "$("$cli" search i.qzd SUB --name | cut -f1,2 | tr '\t' ' ')"
"$cli" search i.qzd needle --under 2 >/dev/null 2>&1; check "outside the sub-tree: no hit" 1 $?
"$cli" search i.qzd "" >/dev/null 2>&1; check "an empty query" 2 $?
check "web index" "1 Pages indexed" "$("$cli" index i.qzd --web 2>/dev/null)"
check "indexed and found" "6 w" "$("$cli" search i.qzd needle | cut -f1,2 | tr '\t' ' ')"
check "cleared" "1 indexes cleared" "$("$cli" index i.qzd --clear)"
"$cli" check i.qzd >/dev/null; check "the Book is sound" 0 $?

# add of a web page takes it as import does: with the picture it shows,
# named after its file or --title.
mkdir -p addweb && printf '\x89PNG picture' > addweb/pic.png
printf '<html><body><img src="pic.png"></body></html>' > addweb/page.htm
"$cli" new w.qzd
check "add a web page" 0 "$("$cli" add w.qzd addweb/page.htm)"
check "add a web page before it, titled" 0 "$("$cli" add w.qzd addweb/page.htm --before 0 --title 网页)"
check "their names" "0 网页|1 page" "$("$cli" tree w.qzd | awk '{print $1, $2}' | paste -sd'|')"
"$cli" extract w.qzd 1 wout >/dev/null && cmp -s wout/page.files/picqz1.png addweb/pic.png
check "the page came with its picture" 0 $?

# QZDOC_HOME moves the work root, as it does for the program.
QZDOC_HOME="$dir/home" XDG_CACHE_HOME="$dir/other" "$cli" check c.qzd >/dev/null
[ -d "$dir/home/cache/qztmp1" ] && [ ! -e "$dir/other/qztmp1" ]; check "QZDOC_HOME honoured" 0 $?
exit $fail
