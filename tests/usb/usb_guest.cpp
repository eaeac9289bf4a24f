/*
 * Runs one QEMU process per guest and holds two lines to it: the guest's serial console on QEMU's
 * standard output, and QEMU's JSON monitor on a Unix socket. start() writes the command as run.sh
 * into the shared folder, packs the initramfs and calls launch(), first with KVM where that looks
 * usable, then with TCG. After that nothing is read unless serve() or the event loop runs:
 * onOutput() cuts the console into lines, and onLine() turns the marked ones into facts, an exit
 * status or monitor commands. Failures on the way are added to console_, so that transcript() can
 * show them.
 */
#include "usb_guest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Where the set-up put the kernel (tests/usb/fetch-kernel.sh); QX_USB_GUEST
// points elsewhere.
QString kernelDir() {
    // Set but empty counts as not set: the folder compiled in is taken then.
    const QString set = qEnvironmentVariable("QX_USB_GUEST");
    return set.isEmpty() ? QStringLiteral(QX_USB_GUEST_DIR) : set;
}

QString qemuBinary() {
    return QStandardPaths::findExecutable(QStringLiteral("qemu-system-x86_64"));
}

// The initramfs runs busybox before any library is there: it must be the
// static one.
bool isStatic(const QString& path) {
    // A dynamically linked program names its loader in a PT_INTERP header, so an ELF file without
    // one passes as static. A file that cannot be read or is no ELF file counts as not static.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray data = f.read(64 * 1024);
    if (data.size() < int(sizeof(Elf64_Ehdr)) || !data.startsWith(ELFMAG)) {
        return false;
    }
    Elf64_Ehdr eh;
    memcpy(&eh, data.constData(), sizeof eh);
    for (int i = 0; i < eh.e_phnum; ++i) {
        // With the usual 64-bit values, e_phoff 64 and e_phentsize 56, header 2 starts at 64 + 2 *
        // 56 = 176 and ends at 232. A table that reaches past the bytes read makes the answer
        // false, since a PT_INTERP could lie in the part not seen.
        const qint64 at = qint64(eh.e_phoff) + qint64(i) * eh.e_phentsize;
        if (at + qint64(sizeof(Elf64_Phdr)) > data.size()) {
            return false;
        }
        Elf64_Phdr ph;
        memcpy(&ph, data.constData() + at, sizeof ph);
        if (ph.p_type == PT_INTERP) {
            return false;
        }
    }
    return true;
}

QString staticBusybox() {
    for (const char* path : {"/bin/busybox", "/usr/bin/busybox"}) {
        if (isStatic(QString::fromLatin1(path))) {
            return QString::fromLatin1(path);
        }
    }
    return {};
}

// A KVM that the host offers but that never runs the guest's kernel (some
// nested set-ups) is given this long to reach the guest's init.
constexpr int KvmTrialMs = 6000;
// Shared by all guests of the process: once a trial has failed, later ones go straight to TCG
// instead of each waiting out KvmTrialMs.
bool kvmFailed = false;

bool kvmUsable() {
    // A forced choice skips both checks below: "kvm" is taken even after a failed trial, and any
    // other value that is not empty means TCG.
    const QByteArray forced = qgetenv("QX_USB_ACCEL");
    if (!forced.isEmpty()) {
        return forced == "kvm";
    }
    if (kvmFailed) {
        return false;
    }
    // Opened for reading and writing, not just looked for, as the node can exist without this user
    // having the right to use it.
    const int fd = ::open("/dev/kvm", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

QString shellQuoted(const QString& s) {
    // Inside single quotes the shell treats only the quote itself specially, so each one closes
    // the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// An archive in the kernel's initramfs format ("newc" cpio).
class Cpio {
  public:
    void directory(const QByteArray& name) { entry(name, 040755, {}); }
    void file(const QByteArray& name, const QByteArray& data, uint mode = 0100644) {
        entry(name, mode, data);
    }
    void characterDevice(const QByteArray& name, uint major, uint minor) {
        entry(name, 020600, {}, major, minor);
    }
    // The kernel takes the entry of this name as the archive's end, so this comes once, after the
    // last file.
    QByteArray finish() {
        entry("TRAILER!!!", 0, {});
        return out_;
    }

  private:
    void entry(const QByteArray& name, uint mode, const QByteArray& data, uint rmajor = 0,
               uint rminor = 0) {
        const auto hex = [](quint32 v) { return QByteArray::number(v, 16).rightJustified(8, '0'); };
        // The magic and 13 fields of eight hex digits make a header of 110 bytes. The name's
        // length counts its closing zero byte. Owner and group are 0, so everything belongs to
        // root.
        out_ += "070701" + hex(++inode_) + hex(mode) + hex(0) + hex(0) +
                hex(mode & 040000 ? 2 : 1) + hex(0) + hex(quint32(data.size())) + hex(0) + hex(0) +
                hex(rmajor) + hex(rminor) + hex(quint32(name.size() + 1)) + hex(0);
        out_ += name;
        out_ += '\0';
        // Name and data must each end on a multiple of four. For "init" the header and name take
        // 110 + 5 = 115 bytes, so one zero byte follows. Counting from the archive's start works
        // because each entry begins on such a multiple.
        pad();
        out_ += data;
        pad();
    }
    void pad() {
        while (out_.size() % 4 != 0) {
            out_ += '\0';
        }
    }
    QByteArray out_;
    quint32 inode_ = 0;
};

// Only ever clears `ok`, so a caller can pass one flag through a series of reads and look at it
// once at the end.
QByteArray readAll(const QString& path, bool* ok) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    return f.readAll();
}

}  // namespace

QString UsbGuest::unavailable() {
    // The first thing missing is the one reported. The modules that modules.load lists are not
    // looked for here; a missing one shows up in buildInitramfs().
    if (qemuBinary().isEmpty()) {
        return QStringLiteral("no qemu-system-x86_64 (make setup installs qemu-system-x86)");
    }
    if (staticBusybox().isEmpty()) {
        return QStringLiteral("no static busybox (make setup installs busybox-static)");
    }
    const QString dir = kernelDir();
    if (!QFileInfo::exists(dir + QStringLiteral("/vmlinux")) ||
        !QFileInfo::exists(dir + QStringLiteral("/modules.load"))) {
        return QStringLiteral("no guest kernel in %1 (make setup fetches it)").arg(dir);
    }
    return {};
}

UsbGuest::UsbGuest() {
    // QEMU's own messages stay apart from the guest's console, where they could land in the middle
    // of a line that onLine() has to read.
    qemu_.setProcessChannelMode(QProcess::SeparateChannels);
    // A test killed for its time-out takes its guest with it.
    qemu_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    connect(&qemu_, &QProcess::readyReadStandardOutput, this, &UsbGuest::onOutput);
    connect(&qemu_, &QProcess::readyReadStandardError, this,
            [this] { qemuErrors_ += qemu_.readAllStandardError(); });
}

UsbGuest::~UsbGuest() {
    // QEMU goes first, before the members' destructors remove the folders it works in; the
    // transcript also still needs dmesg.txt from the shared one.
    halt();
    // What a passing test saw, for a developer who asks.
    if (qEnvironmentVariableIsSet("QX_USB_TRANSCRIPT")) {
        qInfo("%s", transcript().constData());
    }
}

void UsbGuest::halt() {
    // Leaves the monitor socket unconnected, so that connectMonitor() can use it again when
    // start() makes its second attempt.
    qmp_.abort();
    if (qemu_.state() != QProcess::NotRunning) {
        qemu_.kill();
        qemu_.waitForFinished(10000);
    }
}

bool UsbGuest::buildInitramfs(const QString& path) const {
    bool ok = true;
    const QString dir = kernelDir();
    Cpio cpio;
    // The kernel unpacks the entries in order and makes no missing parent folders, so these come
    // before the files in them.
    for (const char* d : {"bin", "dev", "proc", "sys", "host", "orig", "modules"}) {
        cpio.directory(d);
    }
    // The kernel opens /dev/console as init's standard input and output before init has had a
    // chance to mount anything on /dev.
    cpio.characterDevice("dev/console", 5, 1);
    cpio.file("bin/busybox", readAll(staticBusybox(), &ok), 0100755);
    cpio.file("init", readAll(QStringLiteral(QX_USB_INIT), &ok), 0100755);
    const QByteArray order = readAll(dir + QStringLiteral("/modules.load"), &ok);
    cpio.file("modules/modules.load", order);
    // The names stand without their suffix: a line "ftdi_sio" is read from ftdi_sio.ko. The empty
    // piece after the last newline is skipped.
    for (const QByteArray& name : order.split('\n')) {
        if (!name.trimmed().isEmpty()) {
            const QString file = QString::fromLatin1(name.trimmed()) + QStringLiteral(".ko");
            cpio.file("modules/" + file.toLatin1(), readAll(dir + QLatin1Char('/') + file, &ok));
        }
    }
    QFile out(path);
    // A file that could not be read has left an empty entry and cleared `ok`, and then no archive
    // is written at all.
    return ok && out.open(QIODevice::WriteOnly) && out.write(cpio.finish()) > 0 && out.flush();
}

QString UsbGuest::addUart() {
    // Only noted here; launch() reads it, so this must come before start(). It is never cleared,
    // so a TCG attempt after a failed KVM one has the port too.
    uart_ = true;
    return own_.filePath(QStringLiteral("uart.sock"));
}

bool UsbGuest::start(const QString& adapterEnd, const QStringList& command,
                     const QStringList& environment) {
    if (!share_.isValid() || !own_.isValid() || command.isEmpty()) {
        console_ << QStringLiteral("no temporary folder");
        return false;
    }
    // The guest's programs get a plain environment: what the host's test
    // runner set (the sanitizers' options among it) has no business there,
    // apart from what is named here.
    QStringList lines{QStringLiteral("cd %1 || exit 125").arg(shellQuoted(folder())),
                      QStringLiteral("export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "
                                     "LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen")};
    for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(passed)) {
            lines << QStringLiteral("export %1=%2")
                         .arg(QLatin1String(passed), shellQuoted(qEnvironmentVariable(passed)));
        }
    }
    for (const QString& assignment : environment) {
        // Split at the first '=', so "A=b=c" sets A to b=c. These lines follow the plain
        // environment and so override it where names meet.
        const int eq = assignment.indexOf(QLatin1Char('='));
        lines << QStringLiteral("export %1=%2")
                     .arg(assignment.left(eq), shellQuoted(assignment.mid(eq + 1)));
    }
    QStringList quoted;
    for (const QString& word : command) {
        quoted << shellQuoted(word);
    }
    // The command takes the shell's place, so its exit status is the script's. Each word is quoted
    // on its own, which keeps an argument with blanks in one piece.
    lines << QStringLiteral("exec ") + quoted.join(QLatin1Char(' '));
    QFile script(share_.filePath(QStringLiteral("run.sh")));
    // QFile buffers what is written, so a full disk may show only at the flush.
    if (!script.open(QIODevice::WriteOnly) ||
        script.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 ||
        !script.flush()) {
        console_ << QStringLiteral("cannot write run.sh");
        return false;
    }
    script.close();
    if (!buildInitramfs(own_.filePath(QStringLiteral("initramfs.cpio")))) {
        console_ << QStringLiteral("cannot build the initramfs");
        return false;
    }
    if (kvmUsable()) {
        // serve() also returns true when QEMU has simply ended, hence the second look at
        // initSeen_.
        if (launch(QStringLiteral("kvm"), adapterEnd) &&
            serve(KvmTrialMs, [this] { return initSeen_; }) && initSeen_) {
            return true;
        }
        // KVM asked for by name fails openly instead of quietly becoming a TCG run.
        if (qgetenv("QX_USB_ACCEL") == "kvm") {
            return false;
        }
        // The second attempt must not inherit facts, half a line or an exit status from the first.
        // The script and the initramfs are used again as they are.
        halt();
        kvmFailed = true;
        console_.clear();
        console_ << QStringLiteral("KVM did not bring the guest up: TCG from now on");
        facts_.clear();
        pending_.clear();
        initSeen_ = false;
        exitStatus_ = -1;
    }
    // Here true means that QEMU runs and its monitor answered; the guest's init reports later,
    // while the caller is in serve().
    return launch(QStringLiteral("tcg"), adapterEnd);
}

bool UsbGuest::launch(const QString& accelerator, const QString& adapterEnd) {
    accelerator_ = accelerator;
    const QString kernel = kernelDir() + QStringLiteral("/vmlinux");
    const QString socket = own_.filePath(QStringLiteral("qmp.sock"));
    // A killed QEMU leaves its socket file behind; with it gone, connectMonitor() can meet only
    // the new one.
    QFile::remove(socket);
    // What the tests run must stay visible although the guest's /tmp and
    // HOME are its own: the build tree, wherever it lies.
    const QString keep = QStringLiteral(QX_USB_KEEP);
    // Without ACPI the kernel comes up seconds sooner under TCG, and a reset
    // ends QEMU (-no-reboot); the kernel's own checks and hardening that only
    // cost time in a throw-away guest are off.
    const QString append =
        QStringLiteral(
            "console=ttyS0 quiet loglevel=1 panic=-1 acpi=off mitigations=off "
            "init_on_alloc=0 nokaslr no_timer_check tsc=reliable "
            "8250.nr_uarts=%3 qx_share=%1 qx_keep=%2")
            .arg(folder(), keep, uart_ ? QStringLiteral("2") : QStringLiteral("1"));
    // The console's character device is QEMU's standard output, which onOutput() reads. The names
    // "ftdi", "adapter" and "xhci.0" are used again by unplug() and replug() and must match there.
    // With wait=off QEMU boots without waiting for a monitor client.
    QStringList arguments{
        QStringLiteral("-nodefaults"),
        QStringLiteral("-no-user-config"),
        QStringLiteral("-machine"),
        QStringLiteral("pc"),
        QStringLiteral("-accel"),
        accelerator,
        QStringLiteral("-m"),
        QStringLiteral("768"),
        QStringLiteral("-smp"),
        QStringLiteral("1"),
        QStringLiteral("-display"),
        QStringLiteral("none"),
        QStringLiteral("-no-reboot"),
        QStringLiteral("-chardev"),
        QStringLiteral("stdio,id=console,signal=off"),
        QStringLiteral("-serial"),
        QStringLiteral("chardev:console"),
        QStringLiteral("-kernel"),
        kernel,
        QStringLiteral("-initrd"),
        own_.filePath(QStringLiteral("initramfs.cpio")),
        QStringLiteral("-append"),
        append,
        QStringLiteral("-device"),
        QStringLiteral("qemu-xhci,id=xhci"),
        QStringLiteral("-chardev"),
        QStringLiteral("serial,id=adapter,path=%1").arg(adapterEnd),
        QStringLiteral("-device"),
        QStringLiteral("usb-serial,bus=xhci.0,chardev=adapter,id=ftdi"),
        QStringLiteral("-fsdev"),
        QStringLiteral("local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap"),
        QStringLiteral("-device"),
        QStringLiteral("virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot"),
        QStringLiteral("-fsdev"),
        QStringLiteral("local,id=share,path=%1,security_model=none,multidevs=remap").arg(folder()),
        QStringLiteral("-device"),
        QStringLiteral("virtio-9p-pci,fsdev=share,mount_tag=share"),
        QStringLiteral("-qmp"),
        QStringLiteral("unix:%1,server=on,wait=off").arg(socket),
    };
    // Goes with 8250.nr_uarts=2 in the kernel's command line above: with 1 the driver would not
    // offer ttyS1.
    if (uart_) {
        const QString uartSocket = own_.filePath(QStringLiteral("uart.sock"));
        QFile::remove(uartSocket);
        // The second legacy port, 0x2f8 on IRQ 3: ttyS1 to the 8250 driver.
        arguments
            << QStringLiteral("-chardev")
            << QStringLiteral("socket,id=uart,path=%1,server=on,wait=off,telnet=on").arg(uartSocket)
            << QStringLiteral("-device") << QStringLiteral("isa-serial,chardev=uart,index=1");
    }
    qemu_.start(qemuBinary(), arguments);
    // Says only that the process began; a QEMU that then turns down its arguments fails in
    // connectMonitor().
    if (!qemu_.waitForStarted(10000)) {
        console_ << QStringLiteral("QEMU did not start: ") + qemu_.errorString();
        return false;
    }
    return connectMonitor();
}

bool UsbGuest::connectMonitor() {
    const QString socket = own_.filePath(QStringLiteral("qmp.sock"));
    QElapsedTimer t;
    t.start();
    // QEMU makes the socket some time after its start, so early attempts are expected to fail and
    // are repeated.
    while (!t.hasExpired(10000)) {
        qmp_.connectToServer(socket);
        if (qmp_.waitForConnected(1000)) {
            break;
        }
        if (qemu_.state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(20);
    }
    if (qmp_.state() != QLocalSocket::ConnectedState) {
        console_ << QStringLiteral("no QEMU monitor: ") + qmp_.errorString();
        return false;
    }
    // QEMU accepts no other command before this one. The greeting it sends first has neither
    // "return" nor "error", so monitor() reads past it.
    return monitor(R"({"execute":"qmp_capabilities"})");
}

// One command, and its answer; events that come first are passed over.
bool UsbGuest::monitor(const QByteArray& command) {
    if (qmp_.state() != QLocalSocket::ConnectedState) {
        return false;
    }
    qmp_.write(command + '\n');
    qmp_.flush();
    QElapsedTimer t;
    t.start();
    while (!t.hasExpired(10000)) {
        // Only whole lines are parsed; part of an answer stays in the socket's buffer until the
        // rest has come.
        while (qmp_.canReadLine()) {
            const QJsonObject reply = QJsonDocument::fromJson(qmp_.readLine()).object();
            if (reply.contains(QLatin1String("return"))) {
                return true;
            }
            if (reply.contains(QLatin1String("error"))) {
                console_ << QStringLiteral("monitor: ") + QString::fromUtf8(command) +
                                QStringLiteral(": ") +
                                reply.value(QLatin1String("error"))
                                    .toObject()
                                    .value(QLatin1String("desc"))
                                    .toString();
                return false;
            }
        }
        // A second of silence is not the end: only a lost connection or the ten seconds are.
        if (!qmp_.waitForReadyRead(1000) && qmp_.state() != QLocalSocket::ConnectedState) {
            break;
        }
    }
    console_ << QStringLiteral("monitor: no answer to ") + QString::fromUtf8(command);
    return false;
}

bool UsbGuest::unplug() {
    console_ << QStringLiteral("@@host unplug");
    // True says that QEMU took the command, not that the guest has already noticed. The character
    // device stays, ready for replug().
    return monitor(R"({"execute":"device_del","arguments":{"id":"ftdi"}})");
}

bool UsbGuest::replug() {
    console_ << QStringLiteral("@@host replug");
    // The same id and character device as in launch(), so the adapter comes back on the same
    // terminal and a later unplug() finds it.
    return monitor(R"({"execute":"device_add","arguments":)"
                   R"({"driver":"usb-serial","id":"ftdi","bus":"xhci.0","chardev":"adapter"}})");
}

bool UsbGuest::serve(int timeoutMs, const std::function<bool()>& until) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        // Looked at before the end of QEMU and the time limit. The result does not tell which of
        // the two true cases it was; finished() does.
        if (until && until()) {
            return true;
        }
        if (finished()) {
            // The last output, the guest's exit line among it, may still be unread when the
            // process ends.
            onOutput();
            return true;
        }
        if (t.hasExpired(timeoutMs)) {
            return false;
        }
        // The wait paces the loop and handles QEMU's output; when none came, the event loop gets a
        // turn for whatever else the test has on this thread.
        if (!qemu_.waitForReadyRead(20)) {
            QCoreApplication::processEvents();
        }
    }
}

void UsbGuest::onOutput() {
    // Output arrives in arbitrary pieces: "@@qx fa" stays here until "ct a 1" and its newline have
    // come.
    pending_ += qemu_.readAllStandardOutput();
    for (;;) {
        const int end = pending_.indexOf('\n');
        if (end < 0) {
            break;
        }
        // Decoded only once the line is whole, so a character split between two reads is not
        // damaged.
        QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        // A terminal sends a carriage return before the newline; left in, it would become part of
        // a fact's value.
        while (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        onLine(line);
    }
}

void UsbGuest::onLine(const QString& line) {
    console_ << line;
    if (!line.startsWith(QLatin1String("@@qx "))) {
        return;
    }
    const QString what = line.mid(5);
    const QString word = what.section(QLatin1Char(' '), 0, 0);
    if (word == QLatin1String("init")) {
        initSeen_ = true;
    } else if (word == QLatin1String("fact")) {
        // "fact message 0 a b" gives the key "message" and the value "0 a b". A repeated key keeps
        // all its values; fact() returns the latest.
        facts_.insert(what.section(QLatin1Char(' '), 1, 1), what.section(QLatin1Char(' '), 2));
    } else if (word == QLatin1String("unplug")) {
        // Carried out before the next console line is looked at. The guest gets no answer, and a
        // failure shows only in the transcript.
        unplug();
    } else if (word == QLatin1String("replug")) {
        replug();
    } else if (word == QLatin1String("exit")) {
        exitStatus_ = what.section(QLatin1Char(' '), 1, 1).toInt();
    }
}

QByteArray UsbGuest::transcript() const {
    QByteArray out = "accelerator " + accelerator_.toLatin1() + "\n";
    out += console_.join(QLatin1Char('\n')).toUtf8();
    if (!qemuErrors_.isEmpty()) {
        out += "\nQEMU: " + qemuErrors_;
    }
    QFile dmesg(share_.filePath(QStringLiteral("dmesg.txt")));
    if (dmesg.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = dmesg.readAll().split('\n');
        out += "\nkernel, last lines:\n";
        // A text of 100 lines that ends in a newline splits into 101 pieces, so this starts at 76
        // and shows 24 lines and an empty one. A text of fewer than 25 pieces is shown from its
        // start.
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - 25); i < lines.size(); ++i) {
            out += lines[i] + '\n';
        }
    }
    return out;
}
