#!/usr/bin/env bash
# cmake --install puts the program, the help file and the manual page where
# a Linux user expects them, and the installed program finds the installed
# help file when its directory has none, also when it was installed into
# another prefix than the one it was configured for.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# Configured for one prefix, installed into another that it never knew.
cmake -S "$src" -B "$work/build" -DSYSOP_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$work/configured" >/dev/null
targets=(sysop)
# The companion is built when the JSON library is there.
if [ -f /usr/include/nlohmann/json.hpp ]; then targets+=(sysop-users); fi
cmake --build "$work/build" -j "$(nproc)" --target "${targets[@]}" >/dev/null
cmake --install "$work/build" --prefix "$prefix" >/dev/null
test ! -e "$work/configured"

test -x "$prefix/bin/sysop"
cmp "$src/data/sysop.hlp" "$prefix/share/sysop/sysop.hlp"
test -f "$prefix/share/man/man1/sysop.1"
if command -v man >/dev/null; then
    MANPATH="$prefix/share/man" man -P cat sysop 2>/dev/null | grep -q "caller file"
fi

if [ ${#targets[@]} -gt 1 ]; then
    test -x "$prefix/bin/sysop-users"
    test -f "$prefix/share/man/man1/sysop-users.1"
    "$prefix/bin/sysop-users" --version | grep -q "^sysop-users "
    if command -v man >/dev/null; then
        MANPATH="$prefix/share/man" man -P cat sysop-users 2>/dev/null | grep -q "unpurge"
    fi
fi

# A directory with a caller file and no help file: "?" then "?" shows the
# general topic from the installed copy.
mkdir "$work/board"
head -c 180 /dev/zero >"$work/board/user.bbs"
out=$(cd "$work/board" && printf '??x' | "$prefix/bin/sysop")
grep -q "sysop edits the board's caller file" <<<"$out"
if grep -q "No help file" <<<"$out"; then exit 1; fi
echo "install test passed"
