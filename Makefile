# Two commands do everything on a fresh Debian machine:
#   make run    set up, build, start the console against the simulated logger
#   make test   set up, build, run every test headless
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# What running needs: the compiler, Qt with its serial port, its German
# translations (its dialogs and its command-line errors speak the operator's
# language), the plotting library of the viewer, a font, and xwininfo/xprop,
# with which make run puts the viewer beside the console.
RUN_PACKAGES  := cmake g++ make qt6-base-dev qt6-serialport-dev libgl-dev fonts-dejavu-core \
                 qt6-translations-l10n libqcustomplot-dev qt6-svg-dev x11-utils
# What the tests need on top: the display server and window manager they run
# the windows under, the package and menu-entry checkers, the formatter,
# the fuzzer's compiler, and pdftotext/pdfinfo, which read the report's
# text back from its PDF.
TEST_PACKAGES := dpkg-dev desktop-file-utils libxml2-utils xvfb \
                 file lintian appstream man-db poppler-utils \
                 clang-format clang \
                 openbox \
                 qemu-system-x86 busybox-static xz-utils udev
# The USB tests' guest: QEMU, the static busybox of its initramfs, xz for its
# kernel, and udev, which gives an adapter its USB ids and stable name in the
# port list. Installed without what they recommend: no display, no firmware
# for network cards, no virtual machine managers.
BARE_PACKAGES := qemu-system-x86 busybox-static udev
# The four programs make run builds; make build and make test build
# everything, the tests and benchmarks too.
PROGRAMS   := qx736 qx736-cli qx736-sim qx736-view
# The Debian kernel the USB tests boot under QEMU, with the few modules they
# load (tests/usb/fetch-kernel.sh); fetched once, kept outside the build trees
# so that both builds use it.
USB_GUEST  ?= .cache/usb-guest

# The build's own make need not announce every directory it enters.
MAKEFLAGS += --no-print-directory

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all setup setup-run build build-run run test test-sanitize bench clean format format-check install package

all: build

# Installs only what is missing, so a ready machine is left alone.
# $(1): the packages wanted.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		plain=$$(for p in $$missing; do case " $(BARE_PACKAGES) " in *" $$p "*) ;; *) echo $$p;; esac; done); \
		bare=$$(for p in $$missing; do case " $(BARE_PACKAGES) " in *" $$p "*) echo $$p;; esac; done); \
		$(SUDO) apt-get update -qq && \
		{ [ -z "$$plain" ] || DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$plain; } && \
		{ [ -z "$$bare" ] || DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$bare; }; \
	fi
endef

# What make run needs, and no more.
setup-run:
	$(call install_missing,$(RUN_PACKAGES))

# Everything: the tests' tools too, and the USB tests' guest kernel.
setup:
	$(call install_missing,$(RUN_PACKAGES) $(TEST_PACKAGES))
	@tests/usb/fetch-kernel.sh $(USB_GUEST)

$(BUILD)/CMakeCache.txt: | setup-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# Only the four programs, with the libraries they link.
build-run: setup-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target $(PROGRAMS)

# The console against the simulated logger; SIM_OPTIONS go to the simulator.
run: build-run
	sim/run-console.sh $(BUILD)/bin $(SIM_OPTIONS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# Then the data file reader's fuzz target, for QX_FUZZ_SECONDS (25 s): built
# with clang, which brings libFuzzer, in a folder of its own.
test-sanitize: setup
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON
	cmake --build $(SAN_BUILD) -j$(JOBS)
	cd $(SAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$(JOBS)
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DQX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_data_file fuzz_data_file_seeds
	cd $(FUZZ_BUILD) && ctest -R '^fuzz_' --output-on-failure

# What a read-out and the viewer cost, against their targets; the tables also
# go into bench/RESULTS.md, between their markers. Takes about three minutes.
bench: build
	$(BUILD)/bin/qx736-bench --results bench/RESULTS.md
	$(BUILD)/bin/qx736-bench-view --results bench/RESULTS.md

# Installs like a desktop program; DESTDIR, given on the command line or in
# the environment, reaches cmake --install through the environment. Builds
# what is installed and no more: the programs and their compressed manual
# pages, not the tests, and fetches no guest kernel.
PREFIX ?= /usr/local
INSTALLED := $(PROGRAMS) compressed_docs
install: setup-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target $(INSTALLED)
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD)/, installed with apt install ./qx736_*.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# The committed .clang-format over every tracked source; format-check only
# reports what format would change, and fails if anything would (CI runs it).
SOURCES = $$(git ls-files '*.cpp' '*.h')

format: setup
	clang-format -i $(SOURCES)

format-check: setup
	clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)

# ---- Windows ---------------------------------------------------------------
# make windows: the Windows folder, build-windows/qx736/, and its zip, cross
# built with MinGW-w64 on a Qt of its own, which packaging/windows/build-qt.sh
# builds once from Debian's qtbase source and keeps in QX_WINDOWS_CACHE.
# make test-windows: the programs under Wine, against the simulator of the
# Linux build on a pseudo-terminal that Wine takes for COM1.
# Their packages are installed for these two only, not for make run.
WIN_BUILD    ?= build-windows
# wixl builds the installer (msitools' own tools read its tables in the
# tests); librsvg2-bin and icoutils draw the programs' icons from their SVG and pack
# them into the .ico their resources carry; the tests read the resources
# back with icoutils' wrestool, and the manifest with xmllint.
WIN_PACKAGES := mingw-w64 wine64 wine socat zip unzip ninja-build qt6-translations-l10n \
                dpkg-dev xvfb x11-utils fonts-dejavu-core \
                librsvg2-bin icoutils libxml2-utils wixl msitools
QX_WINDOWS_CACHE ?= $(HOME)/.cache/qx736
export QX_WINDOWS_CACHE

.PHONY: setup-windows windows test-windows clean-windows

setup-windows:
	@missing=$$(for p in $(WIN_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# build-qt.sh says where its Qt is on its last line, at once when it is
# built already: the second call only asks.
windows: setup-windows
	JOBS=$(JOBS) packaging/windows/build-qt.sh >&2
	@qt=$$(packaging/windows/build-qt.sh) && \
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/packaging/windows/mingw-w64.cmake \
		-DQX_QT_PREFIX=$$qt -DCMAKE_PREFIX_PATH=$$qt && \
	cmake --build $(WIN_BUILD) -j$(JOBS)

test-windows: build windows
	tests/windows/run-wine-tests.sh $(BUILD) $(WIN_BUILD)

# make clean takes the Windows build too; the Qt in QX_WINDOWS_CACHE stays,
# for every clone.
clean: clean-windows
clean-windows:
	rm -rf $(WIN_BUILD)
