#!/usr/bin/env bash
# Compares the dynamic symbols the shared library defines with the functions and data the header declares.
set -euo pipefail
header=$1
library=$2
declared=$(grep '/\* ordinal ' "$header" | sed -E 's/^[^(]*[^A-Za-z0-9_]([A-Za-z0-9_]+)[[:space:]]*\(.*/\1/; t; s/.*[^A-Za-z0-9_]([A-Za-z0-9_]+)(\[[^]]*\])?[[:space:]]*;.*/\1/' | sort -u)
# Absolute symbols are the version nodes, not exports; every export carries the library's one version node.
symbols=$(nm -D --defined-only "$library" | awk '$2 != "A" {print $3}')
exported=$(echo "$symbols" | sed 's/@.*//' | sort -u)
unversioned=$(echo "$symbols" | grep -v '@@GRAVURE_[0-9]*$' || true)
if [ -n "$unversioned" ]; then
  echo "exported without the version node:"; echo "$unversioned"
  exit 1
fi
if [ "$declared" != "$exported" ]; then
  echo "declared but not exported:"; comm -23 <(echo "$declared") <(echo "$exported")
  echo "exported but not declared:"; comm -13 <(echo "$declared") <(echo "$exported")
  exit 1
fi
echo "$(echo "$declared" | wc -l) exports match the header"
