# shellcheck shell=bash
# Reads the facts configure wrote of a build (cmake/Facts.cmake): BUILD/facts,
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
