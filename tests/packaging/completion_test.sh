#!/usr/bin/env bash
# The bash completions, driven as readline drives them: COMP_WORDS and
# COMP_CWORD set for a command line, the function that `complete` names for
# the program called, COMPREPLY compared with what should be offered. The
# real programs are asked, and a stand-in sysop-users with a command and
# options of its own shows that the completion learns them from the help.
# Usage: completion_test.sh COMPLETIONS_DIR SYSOP_USERS SYSOP
set -uo pipefail
dir=$(realpath "$1") users=$(realpath "$2") sysop=$(realpath "$3")
source "$dir/sysop-users"
source "$dir/sysop"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/board"
cd "$work/board"
mkdir boards
touch user.bbs user.csv notes.txt boards/main.bbs

# A sysop-users that knows one command more, with options in every form
# its help uses, and a continuation line that looks like an option.
mkdir "$work/fake"
cat >"$work/fake/sysop-users" <<'FAKE'
#!/bin/sh
case "$*" in
--help) printf '%s\n' 'usage: sysop-users COMMAND [-f PATH] [OPTIONS]' '' 'commands:' \
    '  frobnicate  turn every caller inside out' '  list      one line per record' '' \
    '  --help     show this text' '  --version  show the version' ;;
"frobnicate --help") printf '%s\n' 'usage: sysop-users frobnicate [--format tall|wide] [-o FILE]' \
    '  -o, --output FILE   where it goes' '  --format FORMAT     tall or wide,' \
    '                      --not-an-option because it continues the line above' \
    '  --shape NAME        a shape' '  --log PATH          a log' '  --quiet             say less' ;;
*) exit 2 ;;
esac
FAKE
chmod +x "$work/fake/sysop-users"

failures=0
# check PROGRAM 'LINE' 'EXPECTED': LINE is what follows the program on the
# command line, the cursor at its end; EXPECTED the words offered, in any
# order. Readline splits "--format=j" at the "=" into three words.
check() {
    local program=$1 line=$2 expected=$3
    local words=("$program") word
    read -r -a typed <<<"$line"
    for word in "${typed[@]}"; do
        if [[ $word =~ ^(--[^=]+)=(.*)$ ]]; then
            words+=("${BASH_REMATCH[1]}" "=")
            [ -n "${BASH_REMATCH[2]}" ] && words+=("${BASH_REMATCH[2]}")
        else
            words+=("$word")
        fi
    done
    [[ -z $line || $line == *" " ]] && words+=("")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE="$program $line"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    local function
    function=$(complete -p "$(basename "$program")" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
    "$function" "$(basename "$program")" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
    want=$(printf '%s\n' $expected | sort | xargs)
    if [ "$got" != "$want" ]; then
        echo "FAILED: $(basename "$program") $line<TAB>: offered '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}

cases=(
    # program | line | offered
    "$users|li|list"
    "$users|unp|unpurge"
    "$users|--|--help --version"
    "$users|list --f|--file --format"
    "$users|list --format |table csv json"
    "$users|export --format |csv json"
    "$users|export --format=j|json"
    "$users|export --format=|csv json"
    "$users|import --format c|csv"
    "$users|list -f u|user.bbs user.csv"
    "$users|import --from |boards notes.txt user.bbs user.csv"
    "$users|unpurge --from user.|user.bbs user.csv"
    "$users|check --file boards/|boards/main.bbs"
    "$users|sweep --older-than |"
    "$users|list --name |"
    "$users|sweep --a|--all --apply"
    "$users|purge --y|--yes"
    "$users|se|set"
    "$users|set --|--file --record --name --where --apply --help"
    "$users|nosuch --|"
    "$sysop|--|--help --version"
    "$sysop|u|user.bbs user.csv"
    "$sysop|boards/|boards/main.bbs"
    "$work/fake/sysop-users||frobnicate list"
    "$work/fake/sysop-users|frobnicate -|-o --output --format --shape --log --quiet --help"
    "$work/fake/sysop-users|frobnicate --format |tall wide"
    "$work/fake/sysop-users|frobnicate --log n|notes.txt"
    "$work/fake/sysop-users|frobnicate -o n|notes.txt"
    "$work/fake/sysop-users|frobnicate --shape |"
)
for c in "${cases[@]}"; do
    IFS='|' read -r program line expected <<<"$c"
    check "$program" "$line" "$expected"
done

# With nothing typed, every word offered is a command the program takes,
# and each of its commands is among them.
check_commands() {
    COMP_WORDS=("$users" "")
    COMP_CWORD=1
    _sysop_users sysop-users "" "$users"
    local command offered=" ${COMPREPLY[*]} "
    for command in "${COMPREPLY[@]}"; do
        "$users" "$command" --help >/dev/null 2>&1 || { echo "FAILED: offered '$command', not a command"; failures=$((failures + 1)); }
    done
    for command in list export import check sweep purge unpurge set; do
        [[ $offered == *" $command "* ]] || { echo "FAILED: '$command' not offered: $offered"; failures=$((failures + 1)); }
    done
}
check_commands

if [ "$failures" -ne 0 ]; then
    echo "$failures completion cases failed"
    exit 1
fi
echo "every completion case passed"
