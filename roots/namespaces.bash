# Sourced by roots/fresh-root and .ci/check-reproducible: in_namespaces
# runs a command in a mount and a PID namespace of its own, which end, with
# every mount and process in them, when the command ends or the script that
# sourced this does, by SIGKILL too. INT, TERM and HUP sent to the script are
# passed on to every process there, and the script then ends with 128 + the
# signal's number; a second signal kills them. One sent while the namespaces
# start is held until their first process has set its traps, and then passed
# on: it is never lost, and the command does not run on.
#
#   in_namespaces [--user] [--private DIR]... COMMAND [ARG...]
#     --user          in a user namespace too, as root there (for a user)
#     --private DIR   DIR made private first (bound on itself where it is no
#                     mount point), so that nothing mounted under it reaches
#                     the machine's mount table even where / is no mount point
#                     (as in a chroot), whose propagation cannot be changed;
#                     every mount COMMAND makes must be under one of them

# The namespaces' first process runs the command and passes the signals on to
# every other process of its PID namespace; when it ends, the kernel kills
# whatever is left there. It sets its traps only once the command has been
# started, and holds a signal that comes while the command would lose it
# (run_begun: while it is still a copy of this shell, or ignores INT until
# env gives INT back), passing it on once it no longer would, within 10 s.
# The child is found in /proc, which may be an outer PID namespace's, as the
# child of this process whose pid in this namespace, the last of its NSpid,
# is $child.
# shellcheck disable=SC2016 # expanded by the namespaces' first process
namespaces_first='
  . "$1"
  private=("${@:3:$2}")
  shift $(($2 + 2))
  for dir in "${private[@]}"; do
    { mountpoint -q "$dir" || mount --bind "$dir" "$dir"; } && mount --make-rprivate "$dir" || exit
  done
  env --default-signal=INT,QUIT "$@" <&0 &
  child=$!
  seen=""
  read -r self _ 2>/dev/null </proc/self/stat
  kids=()
  read -r -a kids 2>/dev/null <"/proc/$self/task/$self/children"
  for kid in "${kids[@]}"; do
    run_status "$kid" NSpid
    [ "${run_field##*[[:space:]]}" != "$child" ] || seen=$kid
  done
  held=""
  pass_on() { # SIGNAL
    if run_begun "$1" "$seen"; then kill -s "$1" -1 2>/dev/null; else held=$1; fi
  }
  for s in INT HUP TERM; do trap "pass_on $s" "$s"; done
  until wait "$child"; status=$?; ! kill -0 "$child" 2>/dev/null; do
    for ((i = 0; i < 1000; i++)); do
      [ -n "$held" ] && ! run_begun "$held" "$seen" || break
      sleep 0.01
    done
    [ -z "$held" ] || { kill -s "$held" -1 2>/dev/null; held=""; }
  done
  exit "$status"
'
# scripts/lib.bash: run_status here, run_begun in the first process.
namespaces_lib=$(CDPATH='' cd -P -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd -P)/scripts/lib.bash
# shellcheck source=scripts/lib.bash
. "$namespaces_lib"
namespaces_child=""
namespaces_starting=""
namespaces_first_pid=""
namespaces_pending=""
namespaces_signalled=""
# A signal goes to the namespaces' first process (unshare passes none on)
# once that process has set its traps; one that comes before is held until
# then (a first process still without them would lose it: the first process
# of a PID namespace gets no signal it has no handler for). A second signal
# kills unshare, and with it everything in the namespaces.
# shellcheck disable=SC2317 # called by the traps
namespaces_pass_on() { # signal, status to end with
  [ -n "$namespaces_starting$namespaces_child" ] || exit "$2"
  if [ -n "$namespaces_signalled" ]; then
    [ -n "$namespaces_child" ] || exit "$2"
    kill -KILL "$namespaces_child" 2>/dev/null || true
  elif [ -n "$namespaces_first_pid" ]; then
    kill -s "$1" "$namespaces_first_pid" 2>/dev/null || true
  else
    namespaces_pending=$1
  fi
  namespaces_signalled=$2
}
trap 'namespaces_pass_on INT 130' INT
trap 'namespaces_pass_on HUP 129' HUP
trap 'namespaces_pass_on TERM 143' TERM

# The signals a process catches (SigCgt in /proc/PID/status, read whole, as
# run_begun reads it), in namespaces_caught; 0 once it is gone.
namespaces_caught_by() { # pid
  run_status "$1" SigCgt
  namespaces_caught=$((16#${run_field:-0}))
}
# Of INT, HUP and TERM, those this shell has traps for (all three, but one
# that was ignored when it started, which no shell can trap): the ones the
# first process must catch before a signal is passed on to it.
namespaces_caught_by $$
namespaces_traps=$((namespaces_caught & ((1 << (2 - 1)) | (1 << (1 - 1)) | (1 << (15 - 1)))))
# Waits until unshare's child, the namespaces' first process, catches them
# (its traps set), and sets namespaces_first_pid; or until unshare has ended.
namespaces_await_first() {
  local first state
  while true; do
    first=""
    read -r first _ 2>/dev/null <"/proc/$namespaces_child/task/$namespaces_child/children" || true
    if [ -n "$first" ]; then
      namespaces_caught_by "$first"
      if [ $((namespaces_caught & namespaces_traps)) -eq "$namespaces_traps" ]; then
        namespaces_first_pid=$first
        return 0
      fi
    fi
    read -r _ _ state _ 2>/dev/null <"/proc/$namespaces_child/stat" || return 0
    [ "$state" != Z ] || return 0
    sleep 0.01
  done
}

# unshare dies with the script, and the first process with unshare.
in_namespaces() {
  local user=() private=() propagation=private status
  [ "$1" != --user ] || { user=(--user --map-root-user); shift; }
  while [ "$1" = --private ]; do
    private+=("$2")
    shift 2
  done
  [ ${#private[@]} -eq 0 ] || mountpoint -q / || propagation=unchanged
  # Until the first process has set its traps, a signal is held, and passed
  # on then.
  namespaces_starting=yes
  env --default-signal=INT,QUIT setpriv --pdeathsig KILL -- \
    unshare "${user[@]}" --mount --propagation "$propagation" --pid --fork --kill-child -- \
    bash -c "$namespaces_first" first "$namespaces_lib" ${#private[@]} "${private[@]}" "$@" <&0 &
  namespaces_child=$!
  namespaces_await_first
  namespaces_starting=""
  if [ -n "$namespaces_pending" ] && [ -n "$namespaces_first_pid" ]; then
    kill -s "$namespaces_pending" "$namespaces_first_pid" 2>/dev/null || true
  fi
  namespaces_pending=""
  # (until unshare has ended, a zombie too: kill -0 reaches a zombie, and a
  # wait that cannot reap it would be tried again for ever)
  until wait "$namespaces_child"; status=$?; ! run_alive "$namespaces_child"; do :; done
  namespaces_child="" namespaces_first_pid=""
  [ -z "$namespaces_signalled" ] || exit "$namespaces_signalled"
  return "$status"
}
