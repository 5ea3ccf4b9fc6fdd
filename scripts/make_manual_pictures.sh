#!/bin/sh
# Cuts the pictures of the manual (Source/Resources/help/pictures) out of the
# built editor's pages, so that they always show the current artwork. Run it
# after the layout or the artwork changed, then build again to embed them.
# Needs a display; without one it runs under Xvfb.
set -e
cd "$(dirname "$0")/.."

make build JOBS="${JOBS:-3}"

run() {
    if [ -n "$DISPLAY" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

MRV_MANUAL_PICTURES_DIR="$PWD/Source/Resources/help/pictures" \
    run build/tests/mrv_tests --gtest_filter='ManualPictures.*'

echo "Pictures written to Source/Resources/help/pictures; build again to embed them."
