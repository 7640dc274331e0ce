# bash completion for orvandel-grow: its options, the presets it lists and the values its --help names (formats,
# GLB encodings and thicknesses, digests), asked of the very program being completed, so they never fall behind it;
# recipe files (*.tree) and folders otherwise. Needs bash-completion's helpers (_init_completion, _filedir).

# The values "--OPTION TEXT:{a,b,c}" names in the help, one a line.
_orvandel_grow_choices() {
    "$1" --help 2>/dev/null | sed -n "s/^ *\(-[a-z],\)\{0,1\}$2 [A-Z]*:{\([^}]*\)}.*/\2/p" | tr ',' '\n'
}

_orvandel_grow() {
    local cur prev words cword split
    _init_completion -s || return
    local program=$1

    case $prev in
        --preset)
            COMPREPLY=($(compgen -W "$("$program" --list-presets 2>/dev/null | awk '{print $1}')" -- "$cur"))
            return ;;
        -f | --formats)
            # A comma list: complete the last item, keeping those before it.
            local done_items=
            [[ $cur == *,* ]] && done_items=${cur%,*},
            COMPREPLY=($(compgen -P "$done_items" -W "$(_orvandel_grow_choices "$program" --formats)" \
                -- "${cur##*,}"))
            return ;;
        --glb-encoding | --glb-thickness | --digest)
            COMPREPLY=($(compgen -W "$(_orvandel_grow_choices "$program" "$prev")" -- "$cur"))
            return ;;
        -o | --out)
            _filedir -d
            return ;;
        -n | --variants | --first | --name | -s | --size | -j | --jobs | --set | --shard | --glb-sides)
            return ;;  # a number or a text of the user's own
    esac
    $split && return

    if [[ $cur == -* ]]; then
        # The first column of the help's option lines: "-f,--formats TEXT..." gives -f and --formats.
        COMPREPLY=($(compgen -W "$("$program" --help 2>/dev/null |
            awk '/^  -/ {n = split($1, names, ","); for (i = 1; i <= n; ++i) print names[i]}')" -- "$cur"))
        return
    fi
    _filedir tree
} &&
    complete -F _orvandel_grow orvandel-grow
