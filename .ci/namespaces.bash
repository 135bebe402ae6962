# Sourced by .ci/fresh-root and packaging/check-reproducible: in_namespaces
# runs a command in a mount and a PID namespace of its own, which end, with
# every mount and process in them, when the command ends or the script that
# sourced this does, by SIGKILL too. INT, TERM and HUP sent to the script are
# passed on to every process there, and the script then ends with 128 + the
# signal's number; a second signal kills them.
#
#   in_namespaces [--user] [--private DIR] COMMAND [ARG...]
#     --user          in a user namespace too, as root there (for a user)
#     --private DIR   DIR bound on itself and made private first, so that
#                     nothing mounted under it reaches the machine's mount
#                     table even where / is no mount point (as in a chroot)

# The namespaces' first process runs the command and passes the signals on to
# every other process of its PID namespace; when it ends, the kernel kills
# whatever is left there. What a script starts in the background starts with
# INT and QUIT ignored, which a shell cannot trap then: env restores them.
# shellcheck disable=SC2016 # expanded by the namespaces' first process
namespaces_first='
  private=$1
  shift
  for s in INT TERM HUP; do trap "kill -s $s -1 2>/dev/null" "$s"; done
  [ -z "$private" ] || { mount --bind "$private" "$private" && mount --make-rprivate "$private"; } || exit
  env --default-signal=INT,QUIT "$@" <&0 &
  child=$!
  until wait "$child"; status=$?; ! kill -0 "$child" 2>/dev/null; do :; done
  exit "$status"
'
namespaces_child=""
namespaces_signalled=""
# A signal goes to the namespaces' first process (unshare passes none on); a
# second kills unshare, and with it everything in the namespaces.
# shellcheck disable=SC2317 # called by the traps
namespaces_pass_on() { # signal, status to end with
  [ -n "$namespaces_child" ] || exit "$2"
  local first_pid
  first_pid=$(cat "/proc/$namespaces_child/task/$namespaces_child/children" 2>/dev/null) || true
  if [ -n "$namespaces_signalled" ]; then
    kill -KILL "$namespaces_child" 2>/dev/null || true
  elif [ -n "$first_pid" ]; then
    kill -s "$1" "${first_pid%% *}" 2>/dev/null || true
  fi
  namespaces_signalled=$2
}
trap 'namespaces_pass_on INT 130' INT
trap 'namespaces_pass_on TERM 143' TERM
trap 'namespaces_pass_on HUP 129' HUP

# unshare dies with the script, and the first process with unshare.
in_namespaces() {
  local user=() private="" propagation=private status
  [ "$1" != --user ] || { user=(--user --map-root-user); shift; }
  if [ "$1" = --private ]; then
    private=$2
    shift 2
    mountpoint -q / || propagation=unchanged
  fi
  env --default-signal=INT,QUIT setpriv --pdeathsig KILL -- \
    unshare "${user[@]}" --mount --propagation "$propagation" --pid --fork --kill-child -- \
    bash -c "$namespaces_first" first "$private" "$@" <&0 &
  namespaces_child=$!
  until wait "$namespaces_child"; status=$?; ! kill -0 "$namespaces_child" 2>/dev/null; do :; done
  namespaces_child=""
  [ -z "$namespaces_signalled" ] || exit "$namespaces_signalled"
  return "$status"
}
