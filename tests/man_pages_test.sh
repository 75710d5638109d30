#!/usr/bin/env bash
# man_pages_test.sh PAGE...: each page renders with man -l, without a
# warning, and shows its NAME line and every section a page needs.
set -u
status=0
for page in "$@"; do
  name=$(basename "$page" .1)
  text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$page.warnings")
  if [ -s "$page.warnings" ]; then
    echo "$name: man warns:"; cat "$page.warnings"; status=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || { echo "$name: no $section section"; status=1; }
  done
  grep -q "^       $name - " <<<"$text" || { echo "$name: the NAME line does not name $name"; status=1; }
done
[ "$status" -eq 0 ] && echo "$# pages render"
exit "$status"
