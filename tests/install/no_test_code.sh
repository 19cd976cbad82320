#!/usr/bin/env bash
# The program as built for installing carries nothing of the layer's testing
# library: no function or variable that the library defines is defined in the
# program too. Template code both instantiate (weak symbols) is not counted.
# Usage: no_test_code.sh /path/to/velorin /path/to/libvelorin_platform_testing.a
set -uo pipefail
program=${1:?usage: no_test_code.sh /path/to/velorin /path/to/testing-library}
library=${2:?usage: no_test_code.sh /path/to/velorin /path/to/testing-library}

# Global symbols defined in code, data or read-only data, mangled, one a line.
defined() { nm --defined-only -g "$1" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u; }

ours=$(defined "$library")
if [ -z "$ours" ]; then
  echo "no symbols read from $library"
  exit 1
fi
if [ -z "$(defined "$program")" ]; then
  echo "no symbols read from $program (stripped?)"
  exit 1
fi
shared=$(comm -12 <(defined "$program") <(echo "$ours"))
if [ -n "$shared" ]; then
  echo "the program carries test code:"
  echo "$shared" | c++filt | sed 's/^/  /'
  exit 1
fi
echo "none of the $(echo "$ours" | wc -l) symbols of the testing library is in the program"
