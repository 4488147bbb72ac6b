#!/bin/sh
# Redraws resources/pictures/ from scripts/draw_pictures.cpp (needs Qt's
# development files, which the build needs anyway).
set -e
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
g++ -std=c++20 -O1 -fPIC scripts/draw_pictures.cpp -o "$tmp/draw_pictures" $(pkg-config --cflags --libs Qt6Gui)
"$tmp/draw_pictures" resources/pictures
rm -rf "$tmp"
ls -l resources/pictures
