# bash completion for orvandel: the options its --help lists (asked of the very program being completed), and
# recipe files (*.tree) and folders to open. Needs bash-completion's helpers (_init_completion, _filedir).
_orvandel() {
    local cur prev words cword
    _init_completion || return
    if [[ $cur == -* ]]; then
        # Option lines read "  --help, -h  show this help": the leading words that start with a dash.
        COMPREPLY=($(compgen -W "$("$1" --help 2>/dev/null |
            awk '/^  -/ {for (i = 1; i <= NF && $i ~ /^-/; ++i) {sub(/,$/, "", $i); print $i}}')" -- "$cur"))
        return
    fi
    _filedir tree
} &&
    complete -F _orvandel orvandel
