#!/usr/bin/env bash
# qzdoc-cli import of hostile input: web pages naming files elsewhere on
# the machine, folders with links out, devices and pipes, pages nested
# without end. Nothing from outside may end up in the Book, and nothing may
# hang, grow without end or crash.
. "$(dirname "$0")/../support/cli_scratch.sh"

# Files of the side folder of the first Directory's Page, by name, sorted.
carried() {
  rm -rf out && "$cli" extract "$1" 0 out >/dev/null && (cd out && find . -path './*.files/*' -type f | sed 's|.*/||' | grep -v '^qz.*list' | sort | paste -sd' ')
}

mkdir -p site/sub outside home/.ssh
echo secret > outside/secret.txt
echo KEY > home/.ssh/id_rsa
ln -s ../home/.ssh/id_rsa site/key.png
echo P > site/pic.jpg
echo Q > site/sub/q.gif
cat > site/page.html <<'HTML'
<html><head><title>page</title><style>a{background:url('file:///etc/shadow')}</style></head><body>
<img src="../../../../../../../../etc/passwd"><img src="/etc/hostname"><img src="file:///etc/passwd">
<img src="../outside/secret.txt"><img src="key.png"><img src="pic.jpg"><img src="sub/q.gif">
</body></html>
HTML

"$cli" new b.qzd >/dev/null
"$cli" import b.qzd site/page.html 2>err >/dev/null; check "a page naming outside files is imported" 0 $?
check "only the page's own files are carried" "picqz1.jpg qqz2.gif" "$(carried b.qzd)"
grep -q 'secret.txt' err; check "what stays a link is listed" 0 $?
grep -q '/etc/passwd' err; check "system files too" 0 $?

"$cli" new c.qzd >/dev/null
"$cli" import c.qzd site/page.html --allow-outside >/dev/null 2>&1; check "--allow-outside" 0 $?
check "carries the user's outside file, never system or hidden ones" \
  "picqz2.jpg qqz3.gif secretqz1.txt" "$(carried c.qzd)"

# Stored without processing, the side folder comes without its links.
mkdir -p site/page.files
echo S > site/page.files/s.jpg
ln -s "$dir/home/.ssh/id_rsa" site/page.files/id_rsa
"$cli" new h.qzd >/dev/null
"$cli" import h.qzd site/page.html --no-web-processing >/dev/null 2>&1; check "unprocessed" 0 $?
check "the side folder without the link" "s.jpg" "$(carried h.qzd)"
rm -r site/page.files

# The folder being imported counts as the page's own.
mkdir -p tree/pages tree/pics
echo T > tree/pics/t.png
echo '<img src="../pics/t.png">' > tree/pages/p.htm
"$cli" new d.qzd >/dev/null
"$cli" import d.qzd tree --filter .html >/dev/null 2>&1; check "folder import" 0 $?
rm -rf out && "$cli" extract d.qzd 2 out >/dev/null
[ -f out/p.files/tqz1.png ]; check "a picture of the imported folder is carried" 0 $?

# Folder import: links out of the folder are not followed.
mkdir -p walk
echo a > walk/a.txt
ln -s /etc walk/etclink
ln -s "$dir/home/.ssh/id_rsa" walk/id_rsa.txt
"$cli" new e.qzd >/dev/null
"$cli" import e.qzd walk 2>err >/dev/null; check "links out: refused, exit 1" 1 $?
check "only the folder's own file became a Directory" "0 walk|1 a" "$("$cli" tree e.qzd | awk '{print $1, $2}' | paste -sd'|')"
check "the links are listed as not imported" 2 "$(grep -c 'not imported: .*\(etclink\|id_rsa.txt\)' err)"

# Special files are refused at once.
mkfifo pipe.txt
ln -s /dev/zero zero.txt
ln -s /dev/zero zero.jpg
"$cli" new f.qzd >/dev/null
for f in pipe.txt zero.txt zero.jpg; do
  timeout 60 "$cli" import f.qzd "$f" 2>/dev/null >/dev/null; check "$f refused" 1 $?
done
check "nothing became a Directory" "" "$("$cli" tree f.qzd)"

# Pages nested without end are refused; without web processing they are
# stored as they are.
python3 -c "print('<title>t</title>' + '<table><tr><td>' * 50000)" > tables.html
python3 -c "print('<b><i>' * 300000 + '<title>deep</title>')" > nested.html
"$cli" new g.qzd >/dev/null
for f in tables.html nested.html; do
  timeout 120 "$cli" import g.qzd "$f" 2>err >/dev/null; check "$f refused" 1 $?
  grep -q "not imported: $f" err; check "$f: the reason is told" 0 $?
  timeout 120 "$cli" import g.qzd "$f" --no-web-processing >/dev/null 2>&1; check "$f stored unprocessed" 0 $?
done
exit $fail
