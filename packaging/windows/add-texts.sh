#!/bin/sh
# The texts that go with the programs, beside them in the Windows folder:
#   add-texts.sh FOLDER QT_PREFIX
# The README, this program's licence (GPL-3.0), that of the Qt it ships
# (LGPL-3, as Debian has it), and that of QCustomPlot, which the viewer is
# built with (its GPL.txt, kept with its source beside the Qt). With CRLF
# line ends, as Notepad and every other Windows editor reads them.
set -eu

folder=$1 qt=$2
source=$(cd "$(dirname "$0")/../.." && pwd)

crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$folder/$2"; }
crlf "$source/README.md" README.txt
crlf "$source/LICENSE" LICENSE.txt
crlf /usr/share/common-licenses/LGPL-3 LICENSE-Qt-LGPL-3.txt
crlf "$qt/qcustomplot/GPL.txt" LICENSE-QCustomPlot-GPL.txt
