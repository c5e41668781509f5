#!/bin/sh
# Writes the man page of zorva-host (section 1, roff) from the program's own help, so the page
# says what --help says: the synopsis and description, each command with its options, the exit
# status, the environment and the files, then the packaging's own notes (a roff file).
#
#   man-page.sh HOST VERSION NOTES.roff OUTPUT
set -eu
host=$1
version=$2
notes=$3
output=$4

top=$("$host" --help)
commands=$(printf '%s\n' "$top" | awk '/^Commands:$/ { on = 1; next } on && /^$/ { exit } on { print $1 }')
if [ -z "$commands" ]; then
  echo "man-page.sh: the help of $host lists no commands" >&2
  exit 1
fi

# One help text to roff. part: "head" (synopsis, description), "tail" (exit status,
# environment, files) or "command" (a command's usage, description and options).
to_roff='
function esc(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  if (s ~ /^[.'"'"']/) s = "\\&" s
  return s
}
# "-h, --help, -?" and "--db <DB>": names in bold, the value in italics.
function option(key,    n, i, names, out, p) {
  n = split(key, names, /, /)
  out = ""
  for (i = 1; i <= n; i++) {
    p = index(names[i], " <")
    if (p) out = out (i > 1 ? ", " : "") "\\fB" esc(substr(names[i], 1, p - 1)) "\\fR \\fI" \
                 esc(substr(names[i], p + 2, length(names[i]) - p - 2)) "\\fR"
    else out = out (i > 1 ? ", " : "") "\\fB" esc(names[i]) "\\fR"
  }
  return out
}
function entry(line, style,    rest, p) {
  rest = substr(line, 3)
  p = index(rest, "  ")
  print ".TP"
  if (style == "option") print option(substr(rest, 1, p - 1))
  else print "\\f" style esc(substr(rest, 1, p - 1)) "\\fR"
  sub(/^ +/, "", rest)
  rest = substr(rest, p)
  sub(/^ +/, "", rest)
  print esc(rest)
}
NR == 1 {
  usage = substr($0, 8)
  if (part == "head") {
    print ".SH SYNOPSIS"
    print ".B zorva\\-host"
    print esc(substr(usage, 12))
    print ".SH DESCRIPTION"
  } else if (part == "command") {
    print ".SS " esc(name)
    print "\\fB" esc(substr(usage, 1, length(usage) - 10)) "\\fR [\\fIoptions\\fR]"
    print ".br"
  }
  block = "description"
  next
}
/^$/ { block = ""; paragraphs++; next }
/^[A-Z][A-Za-z ]*:$/ { block = $0; if (part == "tail" && block == "Environment:") print ".SH ENVIRONMENT";
                       if (part == "tail" && block == "Files:") print ".SH FILES"; next }
/^Exit status: / { if (part == "tail") { print ".SH EXIT STATUS"; print esc(substr($0, 14)) } next }
/^   / { if (printing) print esc(substr($0, match($0, /[^ ]/))); next }
/^  / {
  printing = 0
  if (part == "command" && block == "Options:") { entry($0, "option"); printing = 1 }
  if (part == "tail" && block == "Environment:") { entry($0, "B"); printing = 1 }
  if (part == "tail" && block == "Files:") { entry($0, "I"); printing = 1 }
  next
}
{
  printing = 0
  if (part == "head" || part == "command") {
    if (block == "" && paragraphs) print ".PP"
    if (block == "" || block == "description") { print esc($0); printing = 1 }
  }
}
'

tmp="$output.tmp"
{
  printf '.TH ZORVA\\-HOST 1 "" "zorva-host %s" "User Commands"\n' "$version"
  printf '.SH NAME\nzorva\\-host \\- host window and batch commands of the origin map report module\n'
  printf '%s\n' "$top" | awk -v part=head "$to_roff"
  printf '.SH COMMANDS\n'
  for command in $commands; do
    "$host" "$command" --help | awk -v part=command -v name="$command" "$to_roff"
  done
  printf '%s\n' "$top" | awk -v part=tail "$to_roff"
  cat "$notes"
} >"$tmp"
mv "$tmp" "$output"
