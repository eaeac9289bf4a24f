#!/bin/busybox sh
# The USB tests' guest: /init of its busybox initramfs. Loads the modules,
# mounts the host's root read-only over 9p and the test's own folder
# writable at the same path, so the guest runs the build's programs with the
# host's libraries, and runs the test's script there. Its lines reach the
# host on the serial console, each marked "@@qx"; then the guest stops.
#
# From the kernel's command line: qx_share, the test's folder (run.sh in it
# is what runs), and qx_keep, colon-separated host paths that must stay in
# sight although they lie below a folder the guest gives a tmpfs of its own.

/bin/busybox mkdir -p /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
echo "@@qx init"

fail() {
    echo "@@qx failed $*"
    reboot -f
}

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /modules/modules.load); do
    insmod "/modules/$m.ko" || fail "insmod $m"
done

mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000,cache=loose hostroot /host ||
    fail "mount of the host's root"
# The root as it is, before the guest's own folders cover parts of it.
mkdir -p /orig
mount --bind /host /orig

mount --move /proc /host/proc
mount --move /sys /host/sys
mount --move /dev /host/dev
# Qt's serial port takes its lock in /run/lock.
mount -t tmpfs -o mode=755 run /host/run && mkdir -p /host/run/lock
mount -t tmpfs -o mode=1777 tmp /host/tmp
mount -t tmpfs -o mode=700 home /host/root

IFS=:
for path in $qx_keep; do
    if [ -n "$path" ] && [ ! -e "/host$path" ] && [ -e "/orig$path" ]; then
        mkdir -p "/host$path" && mount --bind "/orig$path" "/host$path"
    fi
done
unset IFS

mkdir -p "/host$qx_share"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=none share "/host$qx_share" ||
    fail "mount of the test's folder"

chroot /host /bin/sh "$qx_share/run.sh"
echo "@@qx exit $?"
dmesg >"/host$qx_share/dmesg.txt"
umount "/host$qx_share"
reboot -f
