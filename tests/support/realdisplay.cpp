/*
 * Gives a test program an X server of its own and runs its Qt test there. start() launches Xvfb,
 * learns the display number through a pipe and sets the environment, which must happen before the
 * QApplication is made because Qt picks its platform then. The window manager and the other
 * program are further child processes that inherit that environment; their pids are kept, and
 * end() finishes and reaps them. For several screen sizes the program starts itself again once per
 * size, with the size in an environment variable that also tells the new process to do a single
 * run.
 */
#include "realdisplay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Returned by reference, so that start() can set the pointer and the destructor clear it.
RealDisplay*& currentDisplay()
{
    static RealDisplay* d = nullptr;
    return d;
}

// Starts a program with the process's environment; its standard output
// and error go to `log`. -1 when it could not be started.
pid_t spawn(const QStringList& args, const QString& log, int keepFd = -1, int closeFd = -1)
{
    // argv points into these byte arrays, so they have to live until posix_spawnp() has returned.
    QList<QByteArray> bytes;
    for (const QString& a : args) bytes << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logPath = QFile::encodeName(log);
    // The actions run in the order they are added: descriptor 1 is opened on the log first, then 2
    // becomes a copy of it. The other way round, errors would still go to the test's own output.
    // O_APPEND keeps what an earlier start wrote.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
    (void)keepFd;   // inherited as it is (not close-on-exec)
    pid_t pid = -1;
    // posix_spawnp() returns its error number, and on failure the content of pid is not defined;
    // hence the plain -1 below.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Ends a process this harness started and waits for it.
void end(pid_t& pid)
{
    // pid is a reference that becomes -1 once the process is reaped, so a second call does nothing
    // and a number the system may have given away again is not signalled.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Up to 100 rounds of 20 ms, about two seconds, for the process to end by itself before
    // SIGKILL, which it cannot ignore.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        QThread::msleep(20);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// A true answer also reaps the child, so the caller must then forget the pid, as
// startWindowManager() does.
bool exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// The last 400 bytes at most, to show the end of a log in a failure message; empty when the file
// cannot be read.
QString tail(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLocal8Bit(f.readAll().right(400)).trimmed();
}

} // namespace

// The X clients end before the server they are connected to, and the folder with the logs goes
// last. Pids still at -1 are passed over, so this also holds after a start() that failed halfway.
RealDisplay::~RealDisplay()
{
    stopOtherProgram();
    stopWindowManager();
    end(server_);
    if (!dir_.isEmpty()) QDir(dir_).removeRecursively();
    if (currentDisplay() == this) currentDisplay() = nullptr;
}

RealDisplay* RealDisplay::current() { return currentDisplay(); }

bool RealDisplay::start(QString* why)
{
    // mkdtemp() writes the name it chose over the six X's, so the buffer must be writable and is
    // read back afterwards.
    QByteArray templ = QFile::encodeName(QDir::tempPath() + QStringLiteral("/molvek-display.XXXXXX"));
    if (!mkdtemp(templ.data())) {
        *why = QStringLiteral("no temporary folder: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    dir_ = QFile::decodeName(templ);
    // Descriptors from pipe() are not close-on-exec, so Xvfb inherits the write end under the very
    // number given to it with -displayfd.
    int fds[2];
    if (pipe(fds) != 0) {
        *why = QStringLiteral("no pipe");
        return false;
    }
    // The server writes the display number it took to the pipe once it
    // accepts connections.
    const QString log = dir_ + QStringLiteral("/xvfb.log");
    // The screen's size: 1920x1080 unless the program runs at another one.
    QString size = qEnvironmentVariable(kScreenSizeVariable);
    if (size.isEmpty()) size = QStringLiteral("1920x1080");
    // The size gets the colour depth added: 1024x768 becomes 1024x768x24. -noreset keeps the
    // server from resetting itself when its last client disconnects.
    server_ = spawn({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QString::number(fds[1]),
                     QStringLiteral("-screen"), QStringLiteral("0"), size + QStringLiteral("x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")},
                    log, fds[1], fds[0]);
    ::close(fds[1]);
    if (server_ <= 0) {
        ::close(fds[0]);
        *why = QStringLiteral("Xvfb could not be started (scripts/deps.sh --tests installs it)");
        return false;
    }
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    // The number may come in pieces, so reading goes on to the newline. This process has closed
    // its own write end by now; if Xvfb dies, read() therefore returns 0 and the loop ends without
    // waiting out the 15 seconds.
    while (!number.contains('\n') && poll(&p, 1, 15000) > 0) {
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, n);
    }
    ::close(fds[0]);
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        *why = QStringLiteral("Xvfb reported no display: ") + tail(log);
        end(server_);
        return false;
    }
    display_ = u':' + QString::number(display);
    // Children started later get these values too, as spawn() passes on the environment.
    // WAYLAND_DISPLAY is removed so that no program turns to the desktop session instead.
    qputenv("DISPLAY", display_.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    currentDisplay() = this;
    return true;
}

bool RealDisplay::startWindowManager(QString* why)
{
    if (wm_ > 0) return true;
    const QString ready = dir_ + QStringLiteral("/wm-ready");
    // A marker left by an earlier start would make this one look ready at once.
    QFile::remove(ready);
    const QString log = dir_ + QStringLiteral("/openbox.log");
    // openbox runs the start-up command once it manages the screen.
    wm_ = spawn({QStringLiteral("openbox"), QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                 QStringLiteral("touch ") + ready},
                log);
    if (wm_ <= 0) {
        *why = QStringLiteral("openbox could not be started (scripts/deps.sh --tests installs it)");
        return false;
    }
    // 750 rounds of 20 ms, about 15 seconds. An openbox that ends early is noticed in the loop and
    // reported with its log.
    for (int i = 0; i < 750 && !QFile::exists(ready); ++i) {
        if (exited(wm_)) {
            wm_ = -1;
            *why = QStringLiteral("openbox ended: ") + tail(log);
            return false;
        }
        // With an application the wait handles events, so its windows can answer the window
        // manager meanwhile.
        if (QCoreApplication::instance()) QTest::qWait(20);
        else QThread::msleep(20);
    }
    if (!QFile::exists(ready)) {
        *why = QStringLiteral("openbox did not start: ") + tail(log);
        end(wm_);
        return false;
    }
    return true;
}

void RealDisplay::stopWindowManager() { end(wm_); }

// Returns as soon as the process is started, not when its window shows; a test has to wait for the
// loss of activation itself.
bool RealDisplay::startOtherProgram(QString* why)
{
    if (other_ > 0) return true;
    // The link names the running program whatever argv[0] or the current folder is.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    other_ = spawn({self, QStringLiteral("--other-window")}, dir_ + QStringLiteral("/other.log"));
    if (other_ <= 0) {
        *why = QStringLiteral("the other program could not be started");
        return false;
    }
    return true;
}

void RealDisplay::stopOtherProgram() { end(other_); }

int runOnRealDisplayAtSizes(int argc, char** argv, QObject* (*make)(), const QStringList& sizes)
{
    // The variable is set in the processes started below, so they take this way out and do not
    // start further runs.
    if (qEnvironmentVariableIsSet(kScreenSizeVariable)) return runOnRealDisplay(argc, argv, make);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--other-window") == 0) return runOnRealDisplay(argc, argv, make);
    // One run of the program per size, each on a display of its own.
    int rc = 0;
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    for (const QString& size : sizes) {
        std::fprintf(stdout, "********* Screen %s *********\n", qPrintable(size));
        // Flushed now, or the child's output could appear above its heading.
        std::fflush(stdout);
        qputenv(kScreenSizeVariable, size.toLatin1());
        QList<QByteArray> bytes;
        bytes << QFile::encodeName(self);
        for (int i = 1; i < argc; ++i) bytes << QByteArray(argv[i]);
        std::vector<char*> args;
        for (QByteArray& b : bytes) args.push_back(b.data());
        args.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            std::fprintf(stderr, "FAIL!  : the run at %s could not be started\n", qPrintable(size));
            rc = 1;
            continue;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A run ended by a signal counts as failed too. Later sizes still run, and the result is 1
        // however many failed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
    }
    qunsetenv(kScreenSizeVariable);
    return rc;
}

int runOnRealDisplay(int argc, char** argv, QObject* (*make)())
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--other-window") == 0) {
            // The other program: a window of its own that takes the activation.
            int one = 1;
            // QApplication keeps a reference to the count, so the variable has to outlive it. With
            // a count of 1 it sees the program name alone.
            QApplication app(one, argv);
            QWidget w;
            w.setWindowTitle(QStringLiteral("Otro programa"));
            w.setGeometry(40, 40, 400, 300);
            w.show();
            w.activateWindow();
            return app.exec();
        }
    }
    // Declared before the application and so destroyed after it: the X server outlives its client.
    RealDisplay display;
    QString why;
    if (!display.start(&why)) {
        std::fprintf(stderr, "FAIL!  : no real display: %s\n", qPrintable(why));
        return 1;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QObject* test = make();
    const int rc = QTest::qExec(test, argc, argv);
    // The test object goes while the application still exists, as any widgets it owns need it.
    delete test;
    return rc;
}

} // namespace testsupport
