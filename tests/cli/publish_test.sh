#!/usr/bin/env bash
# qzdoc-cli publish-chm / publish-site: a small Book as a CHM file and as a
# web site; a failed compile leaves an older CHM as it was.
. "$(dirname "$0")/../support/cli_scratch.sh"
printf '<html><head><title>t</title></head><body><p>网页</p></body></html>' > page.htm
printf 'text\r\n' > note.txt
"$cli" new b.qzd >/dev/null
"$cli" add b.qzd page.htm >/dev/null
"$cli" add b.qzd note.txt >/dev/null

"$cli" publish-site b.qzd site >/dev/null; check "site written" 0 $?
check "front page and menu" "yes" "$([ -f site/index.htm ] && [ -f site/menu.htm ] && echo yes)"
check "the kit beside them" "yes" "$([ -f site/QZWSTree.js ] && [ -f site/home.gif ] && echo yes)"
"$cli" publish-site b.qzd site2 --titles >/dev/null; check "site by titles" 0 $?
check "a file named by its title" "1" "$(find site2 -name 'page.htm' | wc -l)"

if command -v chmcmd >/dev/null; then
  "$cli" publish-chm b.qzd out >/dev/null; check "chm compiled" 0 $?
  check "named .chm, not empty" "yes" "$([ -s out.chm ] && echo yes)"
  "$cli" publish-chm b.qzd part.chm --directory 1 >/dev/null; check "one Directory" 0 $?
  # A compiler that fails: the old file stays.
  mkdir -p fake
  printf '#!/bin/sh\necho "Error: cannot read" ; exit 217\n' > fake/chmcmd
  chmod +x fake/chmcmd
  PATH="$PWD/fake:$PATH" "$cli" publish-chm b.qzd out.chm 2>err.txt
  check "a failed compile fails" 1 $?
  check "the compiler's words shown" "1" "$(grep -c 'cannot read' err.txt)"
  check "the old CHM kept" "yes" "$([ -s out.chm ] && echo yes)"
fi
"$cli" publish-chm b.qzd 2>/dev/null; check "usage" 2 $?
exit $fail
