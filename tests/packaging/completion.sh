#!/bin/sh
# The installed bash completion, sourced in a real bash with bash-completion:
# it offers every option --help lists, decrypt offers containers and folders
# but not other files, and the file is where bash-completion looks for it.
. "$(dirname "$0")/lib.sh"
[ "$HAVE_TOOLS" = ON ] || skip "the tools are not built"
loader=/usr/share/bash-completion/bash_completion
[ -r "$loader" ] || fail "bash-completion is missing (scripts/install-deps test)"
private_session

prefix=$scratch/prefix
install_into "$prefix"
for tool in encrypt decrypt; do
    [ -f "$prefix/share/bash-completion/completions/$tool" ] ||
        fail "no completion installed for $tool in share/bash-completion/completions"
done

mkdir -p "$scratch/work/folder"
touch "$scratch/work/letter.txt" "$scratch/work/letter.txt.cs1" "$scratch/work/old.cs2"

# complete TOOL WORD...: what completing the last word offers, one per line, sorted.
complete_words() {
    (cd "$scratch/work" && bash --norc --noprofile -c '
        . "$0" || exit 1
        # bash-completion finds the script itself, by the command name, in a data folder.
        export XDG_DATA_DIRS="$1/share"
        __load_completion "$2" || exit 1
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _vaultpair "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' "$loader" "$prefix" "$@") | sort
}

for tool in encrypt decrypt; do
    offered=$(complete_words "$tool" "$tool" --)
    [ -n "$offered" ] || fail "$tool: completing -- offers nothing"
    for option in $("$prefix/bin/$tool" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        printf '%s\n' "$offered" | grep -qx -- "$option" || fail "$tool: completion does not offer $option"
    done
done
complete_words encrypt encrypt --for | grep -q . && fail "encrypt completion offers --force"

files=$(complete_words decrypt decrypt "")
[ "$files" = "$(printf 'folder\nletter.txt.cs1\nold.cs2')" ] || fail "decrypt offers: $files"
files=$(complete_words encrypt encrypt "")
[ "$files" = "$(printf 'folder\nletter.txt\nletter.txt.cs1\nold.cs2')" ] || fail "encrypt offers: $files"
files=$(complete_words decrypt decrypt --passphrase-file "")
printf '%s\n' "$files" | grep -qx letter.txt || fail "--passphrase-file does not offer every file: $files"
echo "completion ok"
