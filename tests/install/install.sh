#!/usr/bin/env bash
# The installed Orvandel as a user meets it. `prefix`: `cmake --install --prefix` puts exactly the README's files
# there, each doing its job (menu entry valid, icons of the sizes named, man pages found and rendered, completion
# completing), and the install manifest takes them all away again. `deb`: cpack's package, read with dpkg-deb,
# installed with apt, used from PATH and removed again; root only, else skipped (77).
# Usage: install.sh prefix|deb BUILD-FOLDER WORK-FOLDER
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
work=$3
if [[ $mode == deb && $(id -u) -ne 0 ]]; then
    echo "SKIP: installing a package needs root"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

passed=0
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
pass() {
    passed=$((passed + 1))
    echo "ok: $*"
}
same() {  # what, expected, got
    [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

icon_sides=(16 22 24 32 48 64 128 256)
# Every file installed, relative to the prefix: the README's "What goes where".
expected_files() {
    printf '%s\n' bin/orvandel bin/orvandel-grow libexec/orvandel/start-in-tree-folder \
        share/applications/orvandel.desktop share/icons/hicolor/scalable/apps/orvandel.svg \
        share/man/man1/orvandel.1.gz share/man/man1/orvandel-grow.1.gz \
        share/bash-completion/completions/orvandel share/bash-completion/completions/orvandel-grow \
        share/doc/orvandel/copyright share/doc/orvandel/changelog.gz
    for side in "${icon_sides[@]}"; do echo "share/icons/hicolor/${side}x$side/apps/orvandel.png"; done
}
executables='bin/orvandel bin/orvandel-grow libexec/orvandel/start-in-tree-folder'

built_version=$("$build/app/orvandel" --version)          # "orvandel 1.0 (recipe format 1)"
built_grow_version=$("$build/grow/orvandel-grow" --version)
version=$(sed 's/^orvandel \([0-9.]*\) .*/\1/' <<<"$built_version")

# A gzip file as Debian wants it: no file name and no time in its header (flags byte 3, time bytes 4..7).
check_plain_gzip() {
    local header
    header=$(od -An -tu1 -j3 -N5 "$1" | tr -s ' ')
    same "$1: gzip flags and time" " 0 0 0 0 0" "$header"
}

# What bash completes for LINE, one word a line, through bash-completion's own loader: the completion file is
# found where bash-completion looks (XDG_DATA_DIRS, then /usr/share).
complete_line() {
    (cd "$work/completion-folder" && bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        line=$1
        read -ra COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$line
        COMP_POINT=${#line}
        _completion_loader "${COMP_WORDS[0]}"
        function=$(complete -p "${COMP_WORDS[0]}" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        [[ -n $function ]] || { echo "no completion for ${COMP_WORDS[0]}" >&2; exit 1; }
        "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$1")
}

# The installed files under ROOT (the prefix's place on disk) for PREFIX (what the files say it is), used as a
# person would: PATH, MANPATH and XDG_DATA_DIRS set as for that prefix.
check_installed() {
    local root=$1 prefix=$2
    local file got

    for file in $executables; do [[ -x $root/$file ]] || fail "$file is not executable"; done
    same "orvandel --version from PATH" "$built_version" "$(orvandel --version)"
    same "orvandel-grow --version from PATH" "$built_grow_version" "$(orvandel-grow --version)"
    same "orvandel-grow on PATH" "$prefix/bin/orvandel-grow" "$(command -v orvandel-grow)"
    pass "both programs run from PATH ($built_version; $built_grow_version)"

    # A small batch, as a cluster job would run it.
    mkdir -p "$work/batch" && cd "$work/batch"
    orvandel-grow --preset young-tree --set iterations=4 --variants 3 --jobs 1 --out forest --quiet
    got=$(cd forest && ls | sort | tr '\n' ' ')
    same "the batch's files" "manifest.jsonl young-tree-0000.obj young-tree-0000.png young-tree-0000.tree \
young-tree-0001.obj young-tree-0001.png young-tree-0001.tree young-tree-0002.obj young-tree-0002.png \
young-tree-0002.tree " "$got"
    same "a batch picture" "600 600" "$(identify -format '%w %h' forest/young-tree-0001.png)"
    cd "$work"
    pass "a batch of three variants from PATH"

    # The menu entry: valid, starting the script installed beside it, with an icon of that name.
    local desktop=$root/share/applications/orvandel.desktop
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
    same "the menu entry's Exec" "$prefix/libexec/orvandel/start-in-tree-folder %f" \
        "$(sed -n 's/^Exec=//p' "$desktop")"
    same "the menu entry's Icon" "orvandel" "$(sed -n 's/^Icon=//p' "$desktop")"
    # The script makes ~/Orvandel and runs the installed program there; --version needs no display.
    local home=$work/home
    mkdir -p "$home"
    same "the menu's start" "$built_version" "$(HOME=$home "$prefix/libexec/orvandel/start-in-tree-folder" --version)"
    [[ -d $home/Orvandel ]] || fail "the menu's start made no ~/Orvandel"
    got=$(HOME=/proc/no-such-home "$prefix/libexec/orvandel/start-in-tree-folder" --version 2>"$work/start.err")
    same "the menu's start without a home folder" "$built_version" "$got"
    grep -q "cannot use /proc/no-such-home/Orvandel" "$work/start.err" || fail "no word about the missing folder"
    pass "the menu entry is valid and starts orvandel in ~/Orvandel (made if missing)"

    # Icons: each PNG its size, with a transparent background and a tree on it; the SVG drawn by librsvg.
    local side png coverage
    for side in "${icon_sides[@]}"; do
        png=$root/share/icons/hicolor/${side}x$side/apps/orvandel.png
        same "$png's size" "$side $side" "$(identify -format '%w %h' "$png")"
        coverage=$(convert "$png" -alpha extract -format '%[fx:mean]' info:)
        awk -v c="$coverage" 'BEGIN {exit !(c > 0.1 && c < 0.9)}' || fail "$png covers $coverage of its square"
    done
    rsvg-convert -w 64 -h 64 "$root/share/icons/hicolor/scalable/apps/orvandel.svg" -o "$work/svg.png" ||
        fail "librsvg cannot draw the SVG icon"
    coverage=$(convert "$work/svg.png" -alpha extract -format '%[fx:mean]' info:)
    awk -v c="$coverage" 'BEGIN {exit !(c > 0.1 && c < 0.9)}' || fail "the SVG icon covers $coverage of its square"
    pass "icons: ${icon_sides[*]} pixels and scalable, a tree on a transparent ground"

    # Man pages: found by man, rendered without a warning, made from the programs' own help.
    local program page
    for program in orvandel orvandel-grow; do
        page=$(man -w "$program") || fail "man -w $program finds nothing"
        same "man -w $program" "$prefix/share/man/man1/$program.1.gz" "$page"
        check_plain_gzip "$page"
        MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/$program.txt" 2>"$work/$program.warnings"
        [[ ! -s $work/$program.warnings ]] || fail "man warns on $program: $(cat "$work/$program.warnings")"
        # A NAME line that says what the program does, not "manual page for" (help2man's stand-in).
        grep -A1 "^NAME" "$work/$program.txt" | grep "^ *$program - " | grep -vq "manual page for" ||
            fail "$program's page has no NAME line of its own"
        grep -qF -- "--version" "$work/$program.txt" || fail "$program's page lists no --version"
    done
    grep -qF -- "--list-presets" "$work/orvandel-grow.txt" || fail "orvandel-grow's page lists no --list-presets"
    grep -qF "$(sed 's/ (.*//' <<<"$built_grow_version")" "$work/orvandel-grow.txt" ||
        fail "orvandel-grow's page has another version"
    pass "man finds and renders both pages"

    # Completion, through bash-completion's loader: options, presets, formats, GLB choices, recipe files.
    mkdir -p "$work/completion-folder/forest"
    touch "$work/completion-folder/oak.tree" "$work/completion-folder/notes.txt"
    local presets
    presets=$(orvandel-grow --list-presets | awk '{print $1}' | sort)
    local -a cases=(
        # line | expected words, space-separated
        "orvandel-grow --list|--list-presets"
        "orvandel-grow --glb-e|--glb-encoding"
        "orvandel-grow -o |forest"
        "orvandel-grow --preset |$(tr '\n' ' ' <<<"$presets" | sed 's/ $//')"
        "orvandel-grow --preset weep|weeping-willow"
        "orvandel-grow --formats g|glb"
        "orvandel-grow --formats png,o|png,obj"
        "orvandel-grow --glb-encoding q|quantized"
        "orvandel-grow --glb-thickness |drawn pipe"
        "orvandel-grow --digest |none sha256 xxh128"
        "orvandel-grow --variants |"
        "orvandel-grow |forest oak.tree"
        "orvandel --v|--version"
        "orvandel |forest oak.tree"
    )
    local case line expected
    for case in "${cases[@]}"; do
        line=${case%%|*}
        expected=${case#*|}
        got=$(complete_line "$line" | tr '\n' ' ' | sed 's/ $//')
        same "completing [$line]" "$(tr ' ' '\n' <<<"$expected" | sort | tr '\n' ' ' | sed 's/ $//')" "$got"
    done
    got=$(complete_line "orvandel-grow -" | tr '\n' ' ')
    for file in --help --preset --variants --first --out --formats --size --jobs --set --quiet --shard \
        --list-presets --version --glb-sides --glb-encoding --glb-levels --glb-level-files --glb-thickness --digest; do
        [[ " $got" == *" $file "* ]] || fail "completing [orvandel-grow -] leaves out $file: $got"
    done
    pass "bash completes ${#cases[@]} lines and every option"

    # Copyright and changelog, as Debian keeps them: the changelog's last entry is this version.
    head -1 "$root/share/doc/orvandel/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
        fail "the copyright file is not in Debian's machine-readable format"
    check_plain_gzip "$root/share/doc/orvandel/changelog.gz"
    gzip -dc "$root/share/doc/orvandel/changelog.gz" >"$work/changelog"
    same "the changelog's version" "$version" "$(dpkg-parsechangelog -l "$work/changelog" -S Version)"
    pass "copyright and changelog (version $version)"
}

case $mode in
prefix)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >"$work/install.log"
    cp "$build/install_manifest.txt" "$work/manifest"
    same "files installed" "$(expected_files | sort)" "$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)"
    same "the install manifest" "$(expected_files | sed "s|^|$prefix/|" | sort)" "$(sort "$work/manifest")"
    pass "cmake --install puts exactly the README's $(expected_files | wc -l) files in the prefix"

    PATH=$prefix/bin:$PATH MANPATH=$prefix/share/man: XDG_DATA_DIRS=$prefix/share:/usr/share \
        check_installed "$prefix" "$prefix"

    # The README's uninstall: the manifest's files removed, nothing else left.
    xargs -d '\n' rm -- <"$work/manifest"
    got=$(find "$prefix" -type f | wc -l)
    same "files left after removing the manifest's" 0 "$got"
    pass "removing the install manifest's files leaves none"
    ;;
deb)
    if dpkg-query -W -f='${Status}' orvandel 2>/dev/null | grep -q "installed" || [[ -e /usr/bin/orvandel-grow ]]; then
        echo "SKIP: Orvandel is installed on this machine already; the test leaves it as it is"
        exit 77
    fi

    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack -G DEB"; }
    deb=$work/package/orvandel_${version}_$(dpkg --print-architecture).deb
    [[ -f $deb ]] || fail "no $deb: $(ls "$work/package")"
    same "Package" orvandel "$(dpkg-deb -f "$deb" Package)"
    same "Version" "$version" "$(dpkg-deb -f "$deb" Version)"
    dpkg-deb -I "$deb" >"$work/info"

    # Its files: the README's list under /usr, root's, executables 755 and the rest 644.
    dpkg-deb -c "$deb" >"$work/contents"
    same "the package's files" "$(expected_files | sed 's|^|./usr/|' | sort)" \
        "$(awk '$1 !~ /^d/ {print $6}' "$work/contents" | sort)"
    while read -r mode_bits owner _ _ _ path; do
        [[ $mode_bits == d* ]] && continue
        same "$path's owner" root/root "$owner"
        expected=-rw-r--r--
        [[ " $executables " == *" ${path#./usr/} "* ]] && expected=-rwxr-xr-x
        same "$path's mode" "$expected" "$mode_bits"
    done <"$work/contents"
    pass "dpkg-deb -c: the README's files under /usr, owned by root, modes 755 and 644"

    # Depends, found by dpkg-shlibdeps, against the packages owning the libraries the binaries ask for.
    dpkg-deb -x "$deb" "$work/unpacked"
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
    wanted=$(for binary in "$work/unpacked/usr/bin/"*; do objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}'; done |
        sort -u | while read -r library; do
            dpkg -S "*/$library" | awk -F': ' -v l="/$multiarch/$library" \
                'substr($2, length($2) - length(l) + 1) == l {print $1}' | sed 's/:.*//' | sort -u
        done | sort -u | tr '\n' ' ')
    depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u | tr '\n' ' ')
    same "Depends" "$wanted" "$depends"
    pass "dpkg-deb -I: orvandel $version, Depends on exactly the libraries' packages ($depends)"

    if command -v lintian >/dev/null; then
        lintian --fail-on error,warning "$deb" || fail "lintian finds errors or warnings"
        pass "lintian finds no error or warning"
    fi

    removed=false
    remove() {
        $removed && return
        removed=true
        dpkg -r orvandel >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r orvandel"; }
    }
    trap 'remove' EXIT
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get install $deb"; }
    pass "apt-get install ./$(basename "$deb")"

    hash -r
    check_installed /usr /usr

    remove
    hash -r
    ! command -v orvandel-grow >/dev/null || fail "orvandel-grow is still on PATH after dpkg -r"
    for file in $(expected_files); do [[ ! -e /usr/$file ]] || fail "/usr/$file is left after dpkg -r"; done
    pass "dpkg -r orvandel takes every file away"
    ;;
*)
    fail "mode prefix or deb, not $mode"
    ;;
esac
echo "$passed passed, 0 failed"
