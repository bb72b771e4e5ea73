#!/usr/bin/env bash
# export: a Page as a file of its kind, a sub-tree as folders with safe and
# distinct names, the rich-text Pages as one text file, the outline; and an
# export killed halfway leaves no half-written file.
. "$(dirname "$0")/../support/cli_scratch.sh"

printf 'JPEGDATA' > a.jpg
printf '{\\rtf1\\ansi rich words\\par}' > r.rtf
printf '%%PDF-1.4 small' > p.pdf
mkdir -p site/s_files && printf 'PNG' > site/s_files/x.png
printf '<html><body><img src="s_files/x.png"></body></html>' > site/w.htm
"$cli" new b.qzd >/dev/null
"$cli" add b.qzd a.jpg --title 'a/b:c?' >/dev/null            # 0
"$cli" add b.qzd r.rtf --parent 0 --title '..' >/dev/null      # 1
"$cli" add b.qzd p.pdf --parent 0 --title '同名' >/dev/null    # 2
"$cli" add b.qzd a.jpg --parent 0 --title '同名' >/dev/null    # 3
"$cli" add b.qzd site/w.htm --parent 0 --title 'web' >/dev/null     # 4
check "tree made" "5" "$("$cli" tree b.qzd | wc -l)"

# One Page: the kind's extension is added, the name as given kept.
check "page export" "$dir/one.jpg" "$("$cli" export b.qzd 0 "$dir/one")"
cmp -s a.jpg one.jpg; check "page as stored" 0 $?
"$cli" export b.qzd 0 one.jpg >/dev/null 2>&1; check "an existing file is kept" 1 $?
"$cli" export b.qzd 0 one.jpg --yes >/dev/null; check "replaced when asked" 0 $?
"$cli" export b.qzd 1 rich >/dev/null; check "rich text as rtf" "$(cat r.rtf)" "$(cat rich.rtf)"
# Never over the Book, by any name: a link to it named as the Page would be.
ln -s b.qzd self.jpg
cp b.qzd before.qzd
"$cli" export b.qzd 0 self --yes >/dev/null 2>&1; check "not over the Book" 1 $?
cmp -s b.qzd before.qzd; check "the Book unchanged" 0 $?
rm self.jpg before.qzd

# The sub-tree: hostile and equal titles made safe and distinct.
"$cli" export b.qzd 0 out --tree >/dev/null; check "tree export" 0 $?
check "tree files" "out/aIb-c
out/aIb-c.jpg
out/aIb-c/__.rtf
out/aIb-c/w.files
out/aIb-c/w.files/qzimagelist.txt
out/aIb-c/w.files/xqz1.png
out/aIb-c/web.htm
out/aIb-c/同名 (2).jpg
out/aIb-c/同名.pdf" "$(find out -mindepth 1 | LC_ALL=C sort)"
cmp -s p.pdf "out/aIb-c/同名.pdf"; check "pdf in the tree" 0 $?
grep -q 'w.files/xqz1.png' out/aIb-c/web.htm; check "the web page finds its picture" 0 $?

"$cli" export b.qzd all all.txt --text >/dev/null; check "text export" 0 $?
check "text of the rich Pages" "..
rich words" "$(tr -d '\r' < all.txt)"
"$cli" export b.qzd all outline.txt --outline >/dev/null
check "outline" "$(printf 'a/b:c?\n\t..\n\t同名\n\t同名\n\tweb')" "$(cat outline.txt)"
"$cli" export b.qzd 0 x --tree --text >/dev/null 2>&1; check "one mode at a time" 2 $?

# Killed while writing a large Page: the name is whole or absent, and
# nothing else is left in the folder.
head -c 50000000 /dev/urandom > big.jpg
"$cli" add b.qzd big.jpg --title big >/dev/null  # 5
for delay in 0.05 0.2 0.4 0.8; do
  rm -rf killed && mkdir killed
  "$cli" export b.qzd 5 killed/big.jpg >/dev/null 2>&1 &
  pid=$!
  sleep $delay
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
  left=$(ls -A killed)
  if [ -n "$left" ]; then
    check "killed after $delay: only the whole file" "big.jpg" "$left"
    cmp -s big.jpg killed/big.jpg; check "killed after $delay: whole" 0 $?
  else
    check "killed after $delay: nothing left" "" "$left"
  fi
done
exit $fail
