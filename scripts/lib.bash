# The one shell library of zeroes' scripts: how a script runs what takes long
# so that INT, TERM and HUP stop it, and all it started, within seconds.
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

# The command run_bg runs, and whether one is being started.
run_pid="" run_starting="" run_before=""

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
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# A child of a shell is on its way to its command, and would lose a signal,
# while it is a copy of the shell (its command line is the shell's): it keeps
# the shell's traps until it runs its command, and a signal they catch then
# is dropped. INT it ignores until env has given it back (a shell starts what
# it runs in the background so). A process that has ended has begun; one
# whose command line reads empty while it runs is in the middle of execve,
# and has not yet. Its status is read whole, in one read: read line by line,
# each line is read from the file made anew, and a line before SigIgn that
# has changed length in between shifts SigIgn out of sight.
run_begun() { # SIGNAL PID
  local argv own lines line ignored
  mapfile -d '' -t argv 2>/dev/null <"/proc/$2/cmdline" || return 0
  if [ ${#argv[@]} -eq 0 ]; then
    ! run_alive "$2"
    return
  fi
  mapfile -d '' -t own </proc/self/cmdline
  [ "${argv[*]}" != "${own[*]}" ] || return 1
  [ "$1" = INT ] || return 0
  mapfile -t lines 2>/dev/null <"/proc/$2/status" || return 0
  for line in "${lines[@]}"; do
    [[ $line =~ ^SigIgn:[[:space:]]*([0-9a-f]+)$ ]] || continue
    ignored=$((16#${BASH_REMATCH[1]}))
    [ $((ignored & 2)) -eq 0 ]
    return
  done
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
