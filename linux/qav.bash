# Bash completion of the QAV programs: qav-host, qav-rules and its commands,
# qav-web and qav-iconsheet. The options are read from the program's own
# --help each time (the program as typed, so a build's programs complete as
# the installed ones do), so that they are always the program's own; a value
# that the help calls FILE, PATH or DIR completes as a file or a folder,
# --server's as an ODBC data source or sqlite:FILE.

# The options of a program's help, one a line, each with the name of its
# value when it takes one ("--settings FILE", "--trace").
_qav_options()
{
    sed -nE 's/^  (-[[:alnum:]], )?(--[[:alnum:]-]+)( <([^>]+)>)?([[:space:]].*)?$/\2 \4/p' <<<"$1"
}

_qav_files()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_qav_data_sources()
{
    command -v odbcinst >/dev/null 2>&1 && odbcinst -q -s 2>/dev/null | sed -n 's/^\[\(.*\)\]$/\1/p'
}

# The value of --server: a data source, or sqlite: and a file. Bash parts
# "sqlite:FILE" at the colon where COMP_WORDBREAKS holds one (the default).
_qav_server()
{
    local cur=$1
    if [[ $cur == sqlite:* ]]; then
        _qav_files "${cur#sqlite:}"
        COMPREPLY=("${COMPREPLY[@]/#/sqlite:}")
        return
    fi
    mapfile -t COMPREPLY < <(compgen -W "sqlite: $(_qav_data_sources)" -- "$cur")
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == sqlite: ]]; then
        compopt -o nospace 2>/dev/null
    fi
}

_qav()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} before=${COMP_WORDS[COMP_CWORD - 2]}
    local commands="run check survey impact export import"
    local -a program=("${COMP_WORDS[0]}")
    COMPREPLY=()
    if [[ ${COMP_WORDS[0]##*/} == qav-rules ]]; then
        if ((COMP_CWORD == 1)) && [[ $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
            return
        fi
        [[ " $commands " == *" ${COMP_WORDS[1]} "* ]] && program+=("${COMP_WORDS[1]}")
    fi
    # --option=value, which bash parts at the "=".
    if [[ $prev == = ]]; then
        prev=$before
        before=${COMP_WORDS[COMP_CWORD - 3]}
    fi
    if [[ $prev == : && $before == sqlite && ${COMP_WORDS[COMP_CWORD - 3]} == --server ]]; then
        _qav_files "$cur"
        return
    fi

    local help option value
    local -a options=()
    help=$("${program[@]}" --help 2>/dev/null) || return
    while read -r option value; do
        options+=("$option")
        [[ $prev == "$option" && -n $value ]] || continue
        case $value in
        FILE | PATH) _qav_files "$cur" ;;
        DIR)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            ;;
        SERVER) _qav_server "$cur" ;;
        esac
        return
    done < <(_qav_options "$help")

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
    elif [[ ${help%%$'\n'*} == *" FILE" || ${help%%$'\n'*} == *" [FILE]" ]]; then
        _qav_files "$cur"
    fi
}

complete -F _qav qav-host qav-rules qav-web qav-iconsheet
