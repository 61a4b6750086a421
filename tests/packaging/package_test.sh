#!/usr/bin/env bash
# The Debian package of the built tree: CPack makes sysop_VERSION_ARCH.deb
# (into a scratch folder, leaving the build tree as it is), dpkg lists the
# files a sysop expects in it with dependencies worked out, and the
# programs unpacked from it, never installed, run: the editor finds the
# help file beside itself in the unpacked tree and the companion works on
# a caller file. Exits 77 (skipped) where Debian's dpkg tools are missing.
# Usage: package_test.sh CPACK BUILD_DIR VERSION [sysop-users]
set -euo pipefail
cpack=$1 build=$2 version=$3 users=${4:-}
for tool in dpkg dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: no $tool (Debian's dpkg-dev)"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack"
fi
deb=$work/out/sysop_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work/out")"

dpkg -c "$deb" >"$work/contents"
expected=(./usr/bin/sysop ./usr/share/sysop/sysop.hlp ./usr/share/man/man1/sysop.1
          ./usr/share/bash-completion/completions/sysop)
[ -n "$users" ] && expected+=(./usr/bin/sysop-users ./usr/share/man/man1/sysop-users.1
                              ./usr/share/bash-completion/completions/sysop-users)
for path in "${expected[@]}"; do
    grep -q " $path\$" "$work/contents" || fail "$path not in the package: $(cat "$work/contents")"
done
grep -q -- '-rwxr-xr-x .* ./usr/bin/sysop$' "$work/contents" || fail "sysop is not executable"
# Nothing of the build tree or of the tests comes along.
if grep -Eq 'tests|gencallers|board_writer|\.a$' "$work/contents"; then fail "stray files: $(cat "$work/contents")"; fi
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6 (>= ' <<<"$depends" || fail "Depends is '$depends', not worked out from the libraries"
grep -q 'libsqlite3-0' <<<"$depends" || fail "Depends is '$depends', without the SQLite the programs load"

dpkg -x "$deb" "$work/root"
bin=$work/root/usr/bin
[ "$("$bin/sysop" --version)" = "sysop $version" ] || fail "sysop --version"

# A folder with a caller file and no help file: the unpacked editor reads
# the unpacked help file (marked here, so no other copy can pass for it).
mkdir "$work/board"
cp "$build/demo/user.bbs" "$work/board/user.bbs"
sed -i 's/caller file/CALLER FILE/' "$work/root/usr/share/sysop/sysop.hlp"
out=$(cd "$work/board" && printf '??x' | "$bin/sysop")
grep -q "CALLER FILE" <<<"$out" || fail "the unpacked help file was not shown: $out"

if [ -n "$users" ]; then
    [ "$("$bin/sysop-users" --version)" = "sysop-users $version" ] || fail "sysop-users --version"
    records=$(($(stat -c %s "$work/board/user.bbs") / 180))
    csv=$(cd "$work/board" && "$bin/sysop-users" list --format csv)
    [ "$(wc -l <<<"$csv")" -eq $((records + 1)) ] || fail "list --format csv: $csv"
    grep -q '^1,Walter Hendricks,Dallas Tx,' <<<"$csv" || fail "list --format csv: $csv"
fi
echo "package test passed: $(basename "$deb"), Depends: $depends"
