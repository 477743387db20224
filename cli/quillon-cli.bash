# bash completion of quillon-cli: its commands, their options, and the ScanTool ports for --port.
_quillon_cli() {
    local cur prev command word
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="devices info check upgrade burn id receive-upload capture dtc"
    local common="--port --json --quiet --lang --help"

    command=""
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case " $commands " in *" $word "*) command=$word; break ;; esac
    done

    case $prev in
        --port)
            COMPREPLY=($(compgen -W "$(ls -d /dev/ttyACM* 2>/dev/null)" -- "$cur"))
            return ;;
        --lang)
            COMPREPLY=($(compgen -W "cn en jp kr pl de ru fr nl pt es it" -- "$cur"))
            return ;;
        --out|--text|--wave)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --set|--timeout|--duration)
            return ;;
    esac

    case $command in
        "")
            COMPREPLY=($(compgen -W "$commands $common --version" -- "$cur")) ;;
        upgrade)
            COMPREPLY=($(compgen -W "--yes $common" -- "$cur")) ;;
        burn)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$common" -- "$cur"))
            elif [[ $prev == burn ]]; then
                COMPREPLY=($(compgen -W "rom flash logo" -- "$cur"))
            else
                COMPREPLY=($(compgen -f -- "$cur"))
            fi ;;
        id)
            COMPREPLY=($(compgen -W "--set $common" -- "$cur")) ;;
        receive-upload)
            COMPREPLY=($(compgen -W "--out --timeout --port --quiet --lang --help" -- "$cur")) ;;
        capture)
            COMPREPLY=($(compgen -W "--text --wave --duration --port --quiet --lang --help" \
                -- "$cur")) ;;
        *)
            COMPREPLY=($(compgen -W "$common" -- "$cur")) ;;
    esac
}
complete -F _quillon_cli quillon-cli
