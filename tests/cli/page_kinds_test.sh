#!/usr/bin/env bash
# Files of every family imported into one Book: the kind each becomes, the
# surface that shows it and the work file it is written to first (show),
# what a search reads of it, and what extract writes back.
. "$(dirname "$0")/../support/cli_scratch.sh"

# file | kind | surface | work file (GUID as G; "-" for none). Each show is
# a program of its own: every counter starts again. Imported pictures other
# than TIFF open apart, through the wrapper page.
wrapped='picture (through its wrapper page, in the web view)'
cases="a.txt|0|plain text|-
b.rtf|0|rich text|-
c.mht|1|web|htmtmp1.mht
d.doc|2|office|tmpG1.doc
e.XLS|3|office|G1.xls
f.pdf|4|pdf|G.pdf
g.chm|5|chm|G.chm
h.exe|6|outside program|G.exe
i.ppt|7|office|tmppp1.ppt
j.rar|8|export|-
k.html|10|web|webpage1
l.jpeg|11|$wrapped|pic111.jpg
m.gif|12|$wrapped|pic112.gif
n.swf|13|message|pic113.swf
o.ico|14|$wrapped|pic114.ico
p.tif|15|picture|pic115.tif
q.bmp|16|$wrapped|pic116.bmp
r.wps|17|outside program|tmp1.wps
s.vsd|18|outside program|tmp1.vsd
t.djvu|19|outside program|pic119.djvu
u.dwg|20|outside program|20hhnnsszz.dwg
v.dwt|21|outside program|21hhnnsszz.dwt
w.dxf|22|outside program|22hhnnsszz.dxf
x.max|23|outside program|23.max
y.psd|24|outside program|24.psd
z.pps|25|office|tmppp1.pps
za.ceb|26|message|-
zb.png|27|$wrapped|pic127.png
zc.gd|28|message|-
zd.docx|42|office|tmpG1.docx
ze.xlsx|43|office|tmp1.xlsx
zf.pptx|47|office|tmppp1.pptx
zg.htmx|10|web|webpage1"

files=()
while IFS='|' read -r file _; do
  case $file in
    *.html) printf '<html><body>page of %s</body></html>' "$file" > "$file" ;;
    *.txt) printf 'text of %s' "$file" > "$file" ;;
    *.rtf) printf '{\\rtf1\\ansi rich of %s\\par}' "$file" > "$file" ;;
    *) printf 'bytes of %s' "$file" > "$file" ;;
  esac
  files+=("$file")
done <<< "$cases"
"$cli" new b.qzd >/dev/null
"$cli" import b.qzd "${files[@]}" >/dev/null 2>&1; check "all imported" 0 $?

# Directories in name order: the case's row number is its index.
i=0
while IFS='|' read -r file kind surface work; do
  shown=$("$cli" show b.qzd $i)
  check "$file: kind" "$kind" "$(sed -n 's/^kind: //p' <<< "$shown")"
  check "$file: surface" "$surface" "$(sed -n 's/^surface: //p' <<< "$shown")"
  got=$(sed -n 's/^work file: //p' <<< "$shown" | sed -E 's/\{[0-9A-F-]+\}/G/')
  check "$file: work file" "$work" "${got:--}"
  i=$((i + 1))
done <<< "$cases"

# A web page is captured into a folder; a file that only looks like one
# (".htmx") is kept as it is and comes out as the folder's one page.
"$cli" extract b.qzd 10 web >/dev/null; check "web page extracted" 0 $?
check "web page as its file" "<html><body>page of k.html</body></html>" "$(cat web/k.html)"
"$cli" extract b.qzd 32 webx >/dev/null; check "look-alike extracted" 0 $?
check "look-alike as it was" "bytes of zg.htmx" "$(cat webx/page.htm)"
# Every other Page comes back byte for byte.
for n in 2 3 5 8 9 11 12 25 29; do
  file=$(sed -n "$((n + 1))s/|.*//p" <<< "$cases")
  "$cli" extract b.qzd $n "out-$n" >/dev/null
  cmp -s "$file" "out-$n"; check "extracted as stored: $file" 0 $?
done

# A search reads rich text, plain text and web pages; not pictures.
for word in "text of a.txt" "rich of b.rtf" "page of k.html"; do
  "$cli" search b.qzd "$word" >/dev/null 2>&1; check "found: $word" 0 $?
done
"$cli" search b.qzd "bytes of m.gif" >/dev/null 2>&1; check "no text in a picture" 1 $?
# text prints the text of text Pages only.
check "text of a text Page" "text of a.txt" "$("$cli" text b.qzd 0)"
check "text of a rich-text Page" "rich of b.rtf" "$("$cli" text b.qzd 1 | tr -d '\r\n')"
"$cli" text b.qzd 3 >/dev/null 2>&1; check "no text command for a Word Page" 1 $?
exit $fail
