#!/bin/sh
# Builds, once, the small Qt the Windows programs need, from Debian's own
# source package of qtbase, with MinGW-w64; beside it QCustomPlot's source
# for the viewer. The result is kept outside the checkout, keyed by the
# version, so that every clone on this machine shares it:
#   ${QX_WINDOWS_CACHE:-~/.cache/qx736}/qt-<version>-mingw
# Prints that folder on its last line. JOBS sets the parallel jobs.
#
# Only Core, Gui, Widgets, Network, PrintSupport, Test and the Windows
# platform plugin: no OpenGL, SQL, SSL or D-Bus. Debian's source lacks
# Wintab (its licence), so there are no tablet events either.
set -eu

QT_DEB_VERSION=6.4.2+dfsg-10
QCP_DEB_VERSION=2.1.0+dfsg1-3.1
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=${QX_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qx736}
PREFIX=$CACHE/qt-$QT_DEB_VERSION-mingw
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if [ -f "$PREFIX/.complete" ]; then
	echo "$PREFIX"
	exit 0
fi

mkdir -p "$CACHE"
# Two clones building at once: the second waits for the first, then finds
# the result made.
exec 9>"$CACHE/.qt-$QT_DEB_VERSION.lock"
flock 9
if [ -f "$PREFIX/.complete" ]; then
	echo "$PREFIX"
	exit 0
fi

WORK=$CACHE/work-qt-$QT_DEB_VERSION
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK/apt/lists/partial" "$WORK/apt/cache/archives/partial"
cd "$WORK"

# A sources list of our own, for the source packages alone: the machine's
# own apt configuration is left as it is.
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
	"http://deb.debian.org/debian bookworm main" >apt/sources.list
apt_private() {
	apt-get -q -o Dir::Etc::SourceList="$WORK/apt/sources.list" \
		-o Dir::Etc::SourceParts=/nonexistent \
		-o Dir::State::Lists="$WORK/apt/lists" \
		-o Dir::Cache="$WORK/apt/cache" \
		-o APT::Sandbox::User=root "$@"
}
apt_private update
apt_private source --download-only "qt6-base=$QT_DEB_VERSION" \
	"qcustomplot=$QCP_DEB_VERSION"
dpkg-source --no-check -x qt6-base_"$QT_DEB_VERSION".dsc qtbase
dpkg-source --no-check -x qcustomplot_"$QCP_DEB_VERSION".dsc qcustomplot

# Debian's patch lets the Android deployment tool be built when cross
# compiling; it has no use here.
cmake -S qtbase -B qtbase-build -G Ninja \
	-DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-w64.cmake" \
	-DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_INSTALL_PREFIX="$PREFIX" \
	-DQT_HOST_PATH=/usr \
	-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
	-DBUILD_SHARED_LIBS=ON \
	-DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
	-DFEATURE_opengl=OFF -DINPUT_opengl=no \
	-DFEATURE_vulkan=OFF \
	-DFEATURE_sql=OFF \
	-DFEATURE_ssl=OFF -DFEATURE_openssl=OFF -DINPUT_openssl=no -DFEATURE_schannel=OFF \
	-DFEATURE_dbus=OFF \
	-DFEATURE_concurrent=OFF \
	-DFEATURE_xml=OFF \
	-DFEATURE_tabletevent=OFF \
	-DFEATURE_zstd=OFF \
	-DFEATURE_androiddeployqt=OFF \
	-DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
	-DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
	-DFEATURE_system_libpng=OFF -DFEATURE_system_jpeg=OFF \
	-DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF \
	-DFEATURE_icu=OFF
cmake --build qtbase-build -j"$JOBS"
cmake --install qtbase-build

mkdir -p "$PREFIX/qcustomplot"
cp qcustomplot/qcustomplot.h qcustomplot/qcustomplot.cpp qcustomplot/GPL.txt \
	"$PREFIX/qcustomplot/"

cd "$CACHE"
rm -rf "$WORK"
touch "$PREFIX/.complete"
echo "$PREFIX"
