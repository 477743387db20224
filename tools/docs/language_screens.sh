#!/usr/bin/env bash
# Screenshots of every page of the main window and of the language dialog in every shipped
# language, to be looked at: <folder>/<section>-<page>.png and <folder>/form1-<section>.png.
#   tools/docs/language_screens.sh [build folder] [output folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=$(realpath -m "${2:-$build/artifacts/language_screens}")
cmake --build "$build" --target app_tests i18n_ui_tests
mkdir -p "$out"
export QUILLON_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen
"$build/tests/app/app_tests" --gtest_filter='LanguageScreens.*'
"$build/tests/i18n/i18n_ui_tests" --gtest_filter='Form1Test.ScreenshotsOfEveryLanguage'
ls "$out" | wc -l
