#!/bin/sh
# Fails when a file of a core layer includes a header of a layer above it. The link order of the layer
# libraries catches calls that run back up; this also catches inline code and types taken from headers.
set -eu
cd "$(dirname "$0")/.."
# Each layer folder with the folders it may include (itself and those below it).
rules="app:app
settings:app,settings
device:app,device,ipconnect
ipconnect:app,device,ipconnect
model:app,device,ipconnect,model
definitions:app,device,ipconnect,model,definitions
file:app,settings,device,ipconnect,model,file
operations:app,settings,device,ipconnect,model,definitions,file,operations
safety:app,settings,device,ipconnect,model,definitions,file,operations,safety
korringui:app,settings,device,ipconnect,korringui"
status=0
for rule in $rules; do
    layer=${rule%%:*}
    allowed=${rule#*:}
    [ -d "src/core/$layer" ] || continue
    for file in $(find "src/core/$layer" -name '*.h' -o -name '*.cpp'); do
        for folder in $(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' "$file" | sort -u); do
            case ",$allowed," in
                *",$folder,"*) ;;
                *) echo "$file: the $layer layer must not include $folder/"; status=1 ;;
            esac
        done
    done
done
if grep -rln '#include <Qt\?Widgets\|#include <Q\(Widget\|Dialog\|MessageBox\|MainWindow\)>' src/core; then
    echo "the core must not include widget headers"; status=1
fi
[ $status -eq 0 ] && echo "layers: every include runs downward"
exit $status
