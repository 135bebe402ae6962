# The one shell library of zeroes' scripts: how a script runs what takes long
# so that INT, TERM and HUP stop it, and all it started, within seconds;
# whether a directory it writes in as root is one no other user can change;
# and the one reader of the plain tables and the one of a build's facts.
# Sourced; functions only, and nothing runs when it is sourced.
#
#   run_traps             from here on, INT, TERM and HUP stop the script
#                         (run_stop); its EXIT trap runs as it exits
#   run_bg COMMAND...     runs COMMAND in the background and waits for it;
#                         its status
#   run_signal SIGNAL PID SIGNAL to PID, again for as long as PID has not yet
#                         begun what it was started to run
#   run_begun SIGNAL PID  whether SIGNAL sent to PID now would reach what it
#                         was started to run
#   run_status PID FIELD  FIELD of /proc/PID/status, in run_field
#   run_held DIR          whether no other user can change DIR or a
#                         directory above it (why not in run_held_why)
#   run_reachable DIR     whether a user of no group of DIR's can reach it
#                         (why not in run_reachable_why)
#   zeroes_table ARRAY TABLE COLUMNS
#                         the rows of a plain table, into ARRAY
#   zeroes_text NAME      the bytes of a text zeroes writes, from tests/texts
#   zeroes_fact [--may-be-empty] BUILD NAME
#                         a fact of a build's facts file
#
# Processes are found in $run_proc, /proc unless the script runs in a PID
# namespace of its own with its /proc elsewhere (roots/fresh-root-enter).

# The command run_bg runs, and whether one is being started.
run_pid="" run_starting="" run_before="" run_proc=/proc

run_traps() {
  trap 'run_stop INT 130' INT
  trap 'run_stop TERM 143' TERM
  trap 'run_stop HUP 129' HUP
}

# COMMAND is a child that dies with this script (setpriv --pdeathsig), with
# INT and QUIT given back to it (a shell starts what it runs in the
# background ignoring them) and this script's standard input, as a command in
# the foreground would have it (or, where it is closed, /dev/null, as a shell
# gives one in the background). In the background, because bash runs a trap
# only once the command in the foreground has ended; its wait gives way to a
# trap at once.
run_bg() { # COMMAND...
  local status=0
  run_before=${!-} run_starting=yes
  if { true <&0; } 2>/dev/null; then
    env --default-signal=INT,QUIT setpriv --pdeathsig KILL -- "$@" <&0 &
  else
    env --default-signal=INT,QUIT setpriv --pdeathsig KILL -- "$@" &
  fi
  run_pid=$! run_starting=""
  wait "$run_pid" || status=$?
  run_pid=""
  return "$status"
}

# run_stop SIGNAL STATUS: SIGNAL to the command run_bg runs, which gets 10 s to
# end before it is killed; then the exit with STATUS (128 + the number of
# SIGNAL). A signal that comes again while it stops does not cut it short.
run_stop() {
  trap '' INT TERM HUP
  local pid=$run_pid i
  # A signal that came as the command was being started: the shell has
  # started it once $! has changed.
  [ -n "$pid" ] || [ -z "$run_starting" ] || [ "${!-}" = "$run_before" ] || pid=$!
  if [ -n "$pid" ]; then
    run_signal "$1" "$pid"
    for ((i = 0; i < 200; i++)); do
      run_alive "$pid" || break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  exit "$2"
}

# Whether PID runs (a zombie does not).
run_alive() { # PID
  run_status "$1" State
  [ -n "$run_field" ] && [ "${run_field%% *}" != Z ]
}

# The file is read whole: read line by line, it is read again from an offset
# between lines, and the kernel makes it afresh each time, shifted where a
# value before has grown, so that a line can be missed. "" where PID or the
# field is not there.
run_status() { # PID FIELD
  local status=""
  IFS= read -r -d '' status 2>/dev/null <"$run_proc/$1/status" || true
  run_field=""
  status=$'\n'$status
  [[ $status == *$'\n'"$2":* ]] || return 0
  run_field=${status#*$'\n'"$2":}
  run_field=${run_field%%$'\n'*}
  run_field=${run_field#"${run_field%%[![:space:]]*}"}
}

# A child of a shell is on its way to its command, and would lose a signal,
# while it is a copy of the shell (its command line is the shell's): it keeps
# the shell's traps until it runs its command, and a signal they catch then
# is dropped. INT it ignores until env has given it back (a shell starts what
# it runs in the background so). In the middle of an exec its command line
# reads empty. A process that has ended (or is a zombie) has begun. Its
# status is read after its command line, so that it is the later of the two.
run_begun() { # SIGNAL PID
  local argv own state
  mapfile -d '' -t argv 2>/dev/null <"$run_proc/$2/cmdline" || return 0
  run_status "$2" State
  state=${run_field%% *}
  [ -n "$state" ] && [ "$state" != Z ] || return 0
  [ ${#argv[@]} -gt 0 ] || return 1
  mapfile -d '' -t own <"$run_proc/self/cmdline"
  [ "${argv[*]}" != "${own[*]}" ] || return 1
  [ "$1" = INT ] || return 0
  run_status "$2" SigIgn
  [ $((16#${run_field:-0} & 2)) -eq 0 ]
}

# Sent again every 10 ms while PID has not begun, for at most 10 s (a command
# may ignore INT itself); once it has, once more, and no more.
run_signal() { # SIGNAL PID
  local i
  for ((i = 0; i < 1000; i++)); do
    if run_begun "$1" "$2"; then
      kill -s "$1" "$2" 2>/dev/null || true
      return 0
    fi
    kill -s "$1" "$2" 2>/dev/null || return 0
    sleep 0.01
  done
}

# Whether no user but root and this script's can change DIR, an absolute path
# with no link in it, or what leads to it: DIR and every directory above it
# are root's or this user's, and none is writable by its group or by others,
# but a directory above DIR that is sticky (as /tmp), in which no other user
# can rename or remove what is not theirs. Where one is not, run_held_why
# says which, and why.
# shellcheck disable=SC2034 # run_held_why is read by the caller
run_held() { # DIR
  local dir=$1 last=yes owner mode type
  run_held_why=""
  [ "${dir#/}" != "$dir" ] || { run_held_why="$dir is not an absolute path"; return 1; }
  while true; do
    IFS=: read -r owner mode type < <(stat -c '%u:%a:%F' -- "$dir" 2>/dev/null) || true
    if [ "$type" != directory ]; then
      run_held_why="$dir is not a directory (${type:-missing})"
      return 1
    fi
    if [ "$owner" != 0 ] && [ "$owner" != "$(id -u)" ]; then
      run_held_why="$dir is user $owner's"
      return 1
    fi
    if [ $((8#$mode & 8#022)) -ne 0 ] && { [ "$last" = yes ] || [ $((8#$mode & 8#1000)) -eq 0 ]; }; then
      run_held_why="$dir may be written by its group or by others (mode $mode)"
      return 1
    fi
    [ "$dir" != / ] || return 0
    last=no
    dir=${dir%/*}
    dir=${dir:-/}
  done
}

# Whether a user who is none of their owners and in none of their groups can
# reach DIR, an absolute path: every directory above it lets others search it.
# The sandbox's user, whose root lies under DIR, must. Where one does not,
# run_reachable_why says which.
# shellcheck disable=SC2034 # run_reachable_why is read by the caller
run_reachable() { # DIR
  local dir=${1%/*} mode
  run_reachable_why=""
  while [ -n "$dir" ]; do
    mode=$(stat -c %a -- "$dir" 2>/dev/null) || { run_reachable_why="there is no $dir"; return 1; }
    if [ $((8#$mode & 1)) -eq 0 ]; then
      run_reachable_why="$dir does not let others search it (mode $mode)"
      return 1
    fi
    dir=${dir%/*}
  done
}

# zeroes_table ARRAY TABLE COLUMNS: the rows of TABLE, a plain table ("a | b | c"
# a line; "#" starts a comment line), each as "a|b|c", into ARRAY; fails on a
# table with no row, or a row of another number of columns.
zeroes_table() {
  local -n zeroes_table_rows=$1
  local table=$2 columns=$3 row fields
  mapfile -t zeroes_table_rows < <(sed -e '/^#/d' -e '/^$/d' -e 's/ *| */|/g' "$table")
  [ ${#zeroes_table_rows[@]} -gt 0 ] || { echo "$table has no row" >&2; return 1; }
  for row in "${zeroes_table_rows[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    [ ${#fields[@]} -eq "$columns" ] || { echo "$table: a row of ${#fields[@]} columns, not $columns: $row" >&2; return 1; }
  done
}

# zeroes_text NAME: the bytes of NAME's row of tests/texts, what zeroes writes
# (what is between the quotes), with no line end; fails, saying why, where
# the table names NAME other than once or its bytes are not as its header
# says (as zeroes_text of tests/texts.cmake reads it in CMake).
zeroes_text() {
  local table rows row name bytes found=() pattern='^"([ -~]*)" *$' LC_ALL=C
  table=$(dirname -- "${BASH_SOURCE[0]}")/../tests/texts
  rows=()
  zeroes_table rows "$table" 2 || return 1
  for row in "${rows[@]}"; do
    IFS='|' read -r name bytes <<<"$row"
    [ "$name" != "$1" ] || found+=("$bytes")
  done
  if [ ${#found[@]} -ne 1 ]; then
    echo "$table names $1 ${#found[@]} times, not once" >&2
    return 1
  fi
  if ! [[ ${found[0]} =~ $pattern ]] || [[ ${BASH_REMATCH[1]} == *[\"\\\|\;]* ]]; then
    echo "$table: the bytes of $1 are not printable ASCII between double quotes, with no quote, backslash, | or ; inside: ${found[0]}" >&2
    return 1
  fi
  printf '%s' "${BASH_REMATCH[1]}"
}

# zeroes_fact: reads the facts configure wrote of a build (cmake/Facts.cmake): BUILD/facts,
# one fact a line, its name, then a space and its value, or the name alone
# where the value is empty. The file is read, never sourced.
#
#   zeroes_fact [--may-be-empty] BUILD NAME
#
# prints the value of NAME. It fails, saying why, where BUILD has no facts
# file, where the file names NAME other than once (a fact renamed, or a build
# configured before there was such a fact), or where the value is empty and
# --may-be-empty was not given.
zeroes_fact() {
  local may_be_empty=no
  if [ "${1-}" = --may-be-empty ]; then
    may_be_empty=yes
    shift
  fi
  if [ $# -ne 2 ] || [ -z "$2" ]; then
    echo "zeroes_fact: usage: zeroes_fact [--may-be-empty] BUILD NAME" >&2
    return 2
  fi
  local file=$1/facts name=$2 line value="" found=0
  if [ ! -f "$file" ]; then
    echo "zeroes_fact: no $file (configure the build first)" >&2
    return 1
  fi
  while IFS= read -r line; do
    if [ "$line" = "$name" ]; then
      value=""
      found=$((found + 1))
    elif [ "${line#"$name "}" != "$line" ]; then
      value=${line#"$name "}
      found=$((found + 1))
    fi
  done <"$file"
  if [ "$found" -eq 0 ]; then
    echo "zeroes_fact: $file holds no $name (configure the build again; or was the fact renamed?)" >&2
    return 1
  elif [ "$found" -gt 1 ]; then
    echo "zeroes_fact: $file holds $name more than once" >&2
    return 1
  fi
  if [ -z "$value" ] && [ "$may_be_empty" = no ]; then
    echo "zeroes_fact: $file: $name is empty" >&2
    return 1
  fi
  printf '%s\n' "$value"
}
