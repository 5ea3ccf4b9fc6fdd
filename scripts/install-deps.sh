#!/usr/bin/env bash
# Installs the Debian packages the build needs (scripts/debian-packages.txt),
# only those that are missing. Prints "installed" when it installed anything,
# because JUCE caches its pkg-config checks and the build folder must then be
# configured afresh.
# A line "target: package" is a package only that make target needs; it is
# installed when the target is named: scripts/install-deps.sh test-clang.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
targets=" $* "
packages=()
while IFS= read -r line || [[ -n "$line" ]]; do
    line="${line%%#*}"
    line="$(echo "$line" | xargs)"
    [[ -n "$line" ]] || continue
    if [[ "$line" == *:* ]]; then
        target="${line%%:*}"
        [[ "$targets" == *" $target "* ]] || continue
        line="$(echo "${line#*:}" | xargs)"
    fi
    packages+=("$line")
done < "$here/debian-packages.txt"

missing=()
for package in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "Installing missing Debian packages: ${missing[*]}" >&2

sudo_cmd=()
if [[ "$(id -u)" -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Not root and no sudo: install ${missing[*]} by hand." >&2; exit 1; }
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq >&2
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
echo installed
