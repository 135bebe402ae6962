# Sourced by .ci/run (and, for ci_builds and ci_at_once, by the scripts that
# read the builds or run jobs side by side): what the gates share, beside what
# every script shares (scripts/lib.bash, sourced here: its zeroes_table reads
# .ci/releases).
# Functions only; nothing runs when it is sourced.

# shellcheck source=scripts/lib.bash
. "$(dirname -- "${BASH_SOURCE[0]}")/../scripts/lib.bash"

# ci_builds ARRAY -DNAME=VALUE...: what cmake/builds.cmake answers, a line an
# element of ARRAY; it fails, saying why, where the table gives nothing.
ci_builds() {
  local -n into=$1
  shift
  local answer
  answer=$(cmake "$@" -P cmake/builds.cmake) || return 1
  mapfile -t into <<<"$answer"
  [ -n "${into[0]-}" ] || { echo "cmake/builds gives nothing for $*" >&2; return 1; }
}

# ci_at_once SLOTS FUNCTION ITEM...: FUNCTION ITEM for each ITEM, SLOTS at a
# time, each in the background; waits for them all. What each one says it
# writes itself (FUNCTION's own logs); the caller reads its verdicts. It
# counts its jobs itself, with no command substitution: bash parses one as it
# expands it, and a trap that runs then (ci_stop, on a signal) finds the parser
# in the middle of it and ends the script in "unexpected EOF".
ci_at_once() {
  local slots=$1 function=$2 item running=0
  shift 2
  for item; do
    if [ "$running" -ge "$slots" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    "$function" "$item" &
    running=$((running + 1))
  done
  wait
}

# ci_descendants PID: every live process below PID, deepest first, but for the
# subshell that asks and what it runs.
ci_descendants() { # PID [the asking subshell]
  local self=${2:-$BASHPID} child
  for child in $(pgrep -P "$1"); do
    [ "$child" != "$self" ] || continue
    ci_descendants "$child" "$self"
    # (a child that has ended since pgrep listed it has no status)
    run_status "$child" State
    [ -z "$run_field" ] || [ "${run_field%% *}" = Z ] || echo "$child"
  done
}

# ci_stop SIGNAL STATUS: SIGTERM to everything this script started (its
# background jobs ignore INT, as every shell's do), again to what had not yet
# begun its command then (run_begun), SIGKILL to what is left of it ten
# seconds on; then, once all have ended, the exit with STATUS (128 + the
# number of SIGNAL, the signal the script got).
ci_stop() {
  # (a signal that comes again while it stops does not cut it short)
  trap '' INT TERM HUP
  local pids p i
  pids=$(ci_descendants $$)
  # shellcheck disable=SC2086 # a list of process IDs
  [ -z "$pids" ] || kill -TERM $pids 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    pids=$(ci_descendants $$)
    [ -n "$pids" ] || break
    for p in $pids; do
      run_begun TERM "$p" || kill -TERM "$p" 2>/dev/null || true
    done
    sleep 0.1
  done
  # shellcheck disable=SC2086
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  wait 2>/dev/null || true
  echo ".ci/run: stopped by SIG$1 at gate: ${gate-}" >&2
  exit "$2"
}

# ci_install PACKAGE...: those of the Debian packages not installed yet; a
# PACKAGE written NAME? only where the release has it (ci_check_toolchain
# holds a release whose row names it to having it).
ci_install() {
  local sudo="" missing=() maybe=() p candidate
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  for p; do
    dpkg-query -W -f='${Status}' "${p%\?}" 2>/dev/null | grep -q 'install ok installed' && continue
    case $p in *\?) maybe+=("${p%\?}") ;; *) missing+=("$p") ;; esac
  done
  [ ${#missing[@]} -gt 0 ] || [ ${#maybe[@]} -gt 0 ] || return 0
  run_bg $sudo apt-get update
  for p in "${maybe[@]}"; do
    candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    if [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; then
      missing+=("$p")
    else
      echo "not in this release: $p"
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive run_bg $sudo apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
}

# ci_check_toolchain: this machine's toolchain, as .ci/releases writes it,
# must be the one its row gives, where the row is a stable release's (the
# toolchain of unstable moves). Needs the array releases (zeroes_table) first.
ci_check_toolchain() {
  local toolchain row number codename row_toolchain
  # shellcheck source=/dev/null
  . /etc/os-release
  toolchain=$(printf 'GCC %s, Clang %s, glibc %s, lld %s, CMake %s' \
    "$(g++ -dumpversion | cut -d. -f1)" "$(clang -dumpversion | cut -d. -f1)" \
    "$(ldd --version | sed -n '1s/.* //p')" "$(ld.lld --version | sed 's/.*LLD \([0-9]*\).*/\1/')" \
    "$(cmake --version | sed -n '1s/^cmake version \([0-9]*\.[0-9]*\).*/\1/p')")
  if command -v wasmedge >/dev/null; then
    toolchain+=$(wasmedge --version | sed -n '1s/^wasmedge version \([0-9]*\.[0-9]*\).*/, wasmedge \1/p')
  fi
  echo "Debian ${VERSION_ID:-unstable} ($VERSION_CODENAME): $toolchain"
  for row in "${releases[@]}"; do
    IFS='|' read -r number codename _ row_toolchain <<<"$row"
    if [ "$codename" = "$VERSION_CODENAME" ] && [ "$number" != unstable ] && [ "$row_toolchain" != "$toolchain" ]; then
      echo ".ci/releases says Debian $number has $row_toolchain; this machine has $toolchain" >&2
      return 1
    fi
  done
}
