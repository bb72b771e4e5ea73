#!/usr/bin/env bash
# Rewrites uses of qz::tree::BookTree's former public fields into its
# accessors: `X.main` -> `X.main()` (also hidden, bin, current) and
# `X.current = E;` -> `X.setCurrent(E);`, where X is one of the names the
# code base gives a BookTree: tree(), tree_, t_, tree, t.
#
# Idempotent: a second run changes nothing. Files or folders as arguments
# (C++ sources under them); with none, src tests bench fuzz.
#   tools/refactor/book_tree_accessors.sh [PATH...]
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
[[ $# -gt 0 ]] || set -- src tests bench fuzz
mapfile -d '' files < <(find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
[[ ${#files[@]} -gt 0 ]] || exit 0
perl -0777 -pi -e '
    my $recv = qr/(?<![\w"\/])(?:tree\(\)|tree_|t_|tree|t)/;
    # An assignment of the current Directory (over lines too) becomes the
    # notifying call.
    s/($recv)\.current\s*=(?!=)\s*([^;]*?)\s*;/$1.setCurrent($2);/g;
    # A read of a field becomes a call of its accessor. The hidden tree and
    # the bin are never assigned whole, while other types (a property tab)
    # have an assigned `hidden` field: such an assignment is left alone.
    s/($recv)\.(main|hidden|bin|current)\b(?!\s*\()(?!")(?!\s*=(?!=))/$1.$2()/g;
    s/($recv)\.main\b(?!\s*\()(?=\s*=(?!=))/$1.main()/g;
' "${files[@]}"
