#!/usr/bin/env bash
# Compares the dynamic symbols the shared library defines with the functions and data the header declares.
set -euo pipefail
header=$1
library=$2
declared=$(grep '/\* ordinal ' "$header" | sed -E 's/^[^(]*[^A-Za-z0-9_]([A-Za-z0-9_]+)[[:space:]]*\(.*/\1/; t; s/.*[^A-Za-z0-9_]([A-Za-z0-9_]+)(\[[^]]*\])?[[:space:]]*;.*/\1/' | sort -u)
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sed 's/@.*//' | sort -u)
if [ "$declared" != "$exported" ]; then
  echo "declared but not exported:"; comm -23 <(echo "$declared") <(echo "$exported")
  echo "exported but not declared:"; comm -13 <(echo "$declared") <(echo "$exported")
  exit 1
fi
echo "$(echo "$declared" | wc -l) exports match the header"
