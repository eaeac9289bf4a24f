#!/bin/sh
# Fetches the kernel the USB tests boot under QEMU: Debian's own, from the
# package linux-image-amd64 depends on, downloaded with apt-get and unpacked
# (never installed), of which only the kernel and the modules the guest
# loads are kept: the xHCI controller, the USB-serial core and its FTDI
# driver, and 9p over virtio for the shared folders, each with what it
# depends on.
#
#   fetch-kernel.sh DIR
#
# DIR then holds vmlinux, the kernel uncompressed (QEMU boots it as it is,
# sparing the guest the seconds its own decompression takes without KVM),
# the modules and modules.load, their names in the order the guest loads
# them. A DIR that has them is left alone. Where no
# kernel can be had the tests skip and say why; so does this script, but it
# does not fail the set-up.
set -eu

dir=${1:?usage: fetch-kernel.sh DIR}
wanted="xhci-pci ftdi_sio 9p 9pnet_virtio virtio_pci"

if [ -s "$dir/vmlinux" ] && [ -s "$dir/modules.load" ]; then
    exit 0
fi

say() { echo "fetch-kernel.sh: $*" >&2; }

image=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1)
if [ -z "$image" ] && [ "$(id -u)" = 0 ]; then
    apt-get update -qq || true
    image=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1)
fi
if [ -z "$image" ]; then
    say "apt knows no linux-image-amd64; the USB tests will be skipped"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/deb"
# apt's sandbox user must be able to write where the package lands.
chmod 777 "$work/deb"
if ! (cd "$work/deb" && apt-get download -qq "$image" >/dev/null 2>&1); then
    say "apt-get download $image failed; the USB tests will be skipped"
    exit 0
fi
dpkg-deb -x "$work"/deb/*.deb "$work/root"
version=${image#linux-image-}
modules="$work/root/lib/modules/$version"

path_of() {
    find "$modules/kernel" -name "$1.ko" | head -n 1
}

# A module's dependencies, from its own .modinfo section: the package comes
# without modules.dep, which depmod writes only when the kernel is installed.
depends_of() {
    tr '\0' '\n' <"$1" | sed -n 's/^depends=//p' | tr ',' ' '
}

# Each module after what it depends on.
order=""
visit() {
    case " $order " in *" $1 "*) return ;; esac
    file=$(path_of "$1")
    if [ -z "$file" ]; then
        say "$version has no module $1"
        exit 1
    fi
    for dep in $(depends_of "$file"); do
        visit "$dep"
    done
    order="$order $1"
}
for m in $wanted; do
    visit "$m"
done

staging="$dir.new"
rm -rf "$staging"
mkdir -p "$staging"
# The compressed kernel carries its xz stream after the setup code.
image_file="$work/root/boot/vmlinuz-$version"
offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$image_file" | head -n 1 | cut -d: -f1)
if [ -z "$offset" ] || ! tail -c +$((offset + 1)) "$image_file" | xz -dc --single-stream >"$staging/vmlinux" 2>/dev/null; then
    say "cannot uncompress $image_file; the USB tests will be skipped"
    rm -rf "$staging"
    exit 0
fi
for m in $order; do
    cp "$(path_of "$m")" "$staging/$m.ko"
    echo "$m" >>"$staging/modules.load"
done
echo "$version" >"$staging/version"
rm -rf "$dir"
mv "$staging" "$dir"
say "kernel $version for the USB tests in $dir"
