# shellcheck shell=bash
# bash completion for encrypt and decrypt. Installed once under each name in
# bash-completion's completions folder, which loads it when either is completed.

_vaultpair() {
    # shellcheck disable=SC2034 # cword: filled in by _init_completion, unused here
    local cur prev words cword was_split
    _init_completion -s || return

    local tool=${words[0]##*/}
    case $prev in
        -o | --output | --passphrase-file)
            _filedir
            return
            ;;
        --passphrase-fd)
            # The descriptors this shell has open, which a command inherits.
            local fds
            fds=$(command ls /proc/$$/fd 2>/dev/null)
            mapfile -t COMPREPLY < <(compgen -W "$fds" -- "$cur")
            return
            ;;
        --rounds)
            return
            ;;
    esac
    [[ $was_split ]] && return

    if [[ $cur == -* ]]; then
        local options="--passphrase-fd --passphrase-file --batch --output --replace --keep --trash --rounds --help --version"
        [[ $tool == decrypt ]] && options+=" --force --no-unpack"
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    if [[ $tool == decrypt ]]; then
        _filedir '@(cs1|cs2)'
    else
        _filedir
    fi
}
complete -F _vaultpair encrypt decrypt
