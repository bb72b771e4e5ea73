# The start every qzdoc-cli script shares: the program is $1 ($cli), the
# script runs in a scratch folder of its own ($dir, removed at exit) with a
# work root of its own, and has the checks of check.sh.
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CACHE_HOME="$dir/cache"
. "$(dirname "${BASH_SOURCE[0]}")/check.sh"
cd "$dir" || exit 1
