#!/bin/sh
# Remakes the default report template resources/viewer/K7T_TEMPLATE.XLS from its source
# resources/viewer/template/K7T_TEMPLATE.fods with a private, headless office.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
soffice "-env:UserInstallation=file://$work/profile" --headless --norestore --nologo \
  --convert-to 'xls:MS Excel 97' --outdir "$work" "$root/resources/viewer/template/K7T_TEMPLATE.fods" >/dev/null
mv "$work/K7T_TEMPLATE.xls" "$root/resources/viewer/K7T_TEMPLATE.XLS"
echo "made resources/viewer/K7T_TEMPLATE.XLS"
