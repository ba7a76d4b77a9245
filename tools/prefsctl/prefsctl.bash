# Bash completion for prefsctl: its commands and options, and the names of
# applications, sets and entries as the store has them, asked of the same
# prefsctl that is being completed. It needs nothing of the bash-completion
# package but its loader, which finds this file by the command's name.

# Adds to COMPREPLY each line of standard input that begins with the word
# being completed, quoted for the shell. prefsctl prints names in its
# escaped form, which it reads back, so a name with a backslash arrives as
# the one it printed.
_prefsctl_offer()
{
	local cur=$1 line
	while IFS= read -r line; do
		if [[ $line == "$cur"* ]]; then
			COMPREPLY+=("$(printf '%q' "$line")")
		fi
	done
	return 0
}

# The word as the shell will pass it, for the common quoting: backslashes,
# single and double quotes. Nothing in it is expanded.
_prefsctl_dequote()
{
	local word=$1 out= quote= c i
	for ((i = 0; i < ${#word}; i++)); do
		c=${word:i:1}
		if [[ $quote == "'" ]]; then
			[[ $c == "'" ]] && quote= || out+=$c
		elif [[ $c == '\' ]]; then
			((i++))
			out+=${word:i:1}
		elif [[ -n $quote ]]; then
			[[ $c == '"' ]] && quote= || out+=$c
		elif [[ $c == "'" || $c == '"' ]]; then
			quote=$c
		else
			out+=$c
		fi
	done
	printf '%s' "$out"
}

_prefsctl()
{
	local prefsctl=${1:-prefsctl} cur
	cur=$(_prefsctl_dequote "${COMP_WORDS[COMP_CWORD]}")
	local command= common= arguments=() i word done=
	COMPREPLY=()
	for ((i = 1; i < COMP_CWORD; i++)); do
		word=$(_prefsctl_dequote "${COMP_WORDS[i]}")
		if [[ -z $command ]]; then
			command=$word
		elif [[ -z $done && $word == -- ]]; then
			done=1
		elif [[ -z $done && $word == --* ]]; then
			[[ $word == --common ]] && common=--common
		else
			arguments+=("$word")
		fi
	done

	local commands="apps sets dump get set delete export import check remove-set remove-app watch"
	if [[ -z $command ]]; then
		if [[ $cur == -* ]]; then
			_prefsctl_offer "$cur" < <(printf '%s\n' --help --version)
		else
			_prefsctl_offer "$cur" < <(printf '%s\n' $commands help)
		fi
		return
	fi
	if [[ $command == help ]]; then
		[[ ${#arguments[@]} -eq 0 ]] && _prefsctl_offer "$cur" < <(printf '%s\n' $commands)
		return
	fi

	if [[ -z $done && $cur == --* ]]; then
		local options=--help
		case $command in
		check | remove-app) ;;
		set) options+=" --common --force" ;;
		import) options+=" --common --replace --force" ;;
		*) options+=" --common" ;;
		esac
		_prefsctl_offer "$cur" < <(printf '%s\n' $options)
		return
	fi

	local app=${arguments[0]} set=${arguments[1]} name=${arguments[2]}
	case ${#arguments[@]} in
	0)
		case $command in
		apps) ;;
		check | remove-app)
			_prefsctl_offer "$cur" < <({ "$prefsctl" apps; "$prefsctl" apps --common; } 2>/dev/null \
				| sort -u)
			;;
		*) _prefsctl_offer "$cur" < <("$prefsctl" apps $common 2>/dev/null) ;;
		esac
		;;
	1)
		case $command in
		sets | dump | get | set | delete | export | remove-set | watch)
			_prefsctl_offer "$cur" < <("$prefsctl" sets $common -- "$app" 2>/dev/null)
			;;
		esac
		;;
	2)
		case $command in
		get | set | delete)
			_prefsctl_offer "$cur" < <("$prefsctl" dump $common -- "$app" "$set" 2>/dev/null \
				| cut -f1 | sort -u)
			;;
		esac
		;;
	3)
		if [[ $command == set ]]; then
			# The entry's own type first, then the types with a form of their own.
			_prefsctl_offer "$cur" < <({
				"$prefsctl" dump $common -- "$app" "$set" 2>/dev/null \
					| awk -F '\t' -v name="$name" '$1 == name { sub(/:var$/, "", $2); print $2 }'
				printf '%s\n' RECT LONG FLOT BOOL CSTR
			} | awk '!seen[$0]++')
		fi
		;;
	esac
}

complete -F _prefsctl prefsctl
