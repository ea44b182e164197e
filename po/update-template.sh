#!/bin/sh
# Writes the catalog template from the shell's marked texts (N_), then brings the
# translations in line with it. Run from the top of the tree after changing a text.
set -eu
cd "$(dirname "$0")/.."
xgettext --keyword=N_ --from-code=UTF-8 --language=C++ --add-comments=TRANSLATORS \
  --package-name=korvi-waste-management --package-version=1.0.0 --sort-by-file --omit-header \
  -o po/korvi-waste-management.pot $(grep -rl 'N_(' shell --include='*.cpp' --include='*.h' | sort)
for po in po/*.po; do msgmerge --quiet --update --backup=none "$po" po/korvi-waste-management.pot; done
