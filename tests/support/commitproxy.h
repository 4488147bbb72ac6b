#pragma once
// A TCP proxy on the loopback between the program and the test server, for
// the faults of a commit: every connection through it is passed on byte for
// byte, until a COMMIT is asked for while the proxy is armed. Then the
// proxy either
//   - passes the COMMIT to the server, waits for the server's answer and
//     closes the program's connection without handing the answer on (the
//     commit happened; the program cannot know it), or
//   - closes the server's side before the COMMIT reaches it (the server
//     rolls the transaction back when it sees the connection gone) and then
//     the program's side.
// A hook given with arm() runs once the server's side is closed and before
// the program's side is: another workstation acting "between" the two.
// After firing the proxy is disarmed; new connections pass as usual.
//
// The program reaches the proxy through a data source of its own, added by
// addDataSource() next to the test database's.

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class CommitProxy {
public:
    enum class Fault {
        AnswerLost,      // the server commits; its answer never arrives
        CommitLost,      // the server never sees the COMMIT
    };

    // Listens on an ephemeral loopback port and forwards to serverPort.
    explicit CommitProxy(int serverPort);
    ~CommitProxy();
    CommitProxy(const CommitProxy&) = delete;
    CommitProxy& operator=(const CommitProxy&) = delete;

    bool isValid() const { return listenFd_ >= 0; }
    int port() const { return port_; }

    // Adds the data source `name` to the data-source file the test
    // database wrote (ODBCINI): the same as its own, through this proxy.
    bool addDataSource(const QString& name) const;

    // The next COMMIT on a connection made after this call meets the fault
    // (the program's save connects afresh; the COMMIT of the disconnect
    // before it passes).
    void arm(Fault fault, std::function<void()> betweenSides = nullptr);
    void disarm();
    // While on, a new connection is closed as soon as it is made (the
    // program's reconnection fails); connections already made go on.
    void refuseNewConnections(bool on) { refusing_ = on; }
    // How many COMMITs have met a fault since the proxy was made.
    int fired() const { return fired_.load(); }

private:
    struct Link;
    void acceptLoop();
    void pump(std::shared_ptr<Link> link);
    // The armed fault for a COMMIT seen now, disarming it; false when none.
    bool takeFault(const Link& link, Fault* fault, std::function<void()>* hook);

    int serverPort_ = 0;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> refusing_{false};
    std::atomic<int> fired_{0};
    std::mutex mutex_;
    bool armed_ = false;
    long long linksMade_ = 0;    // connections accepted so far
    long long armedAfter_ = 0;    // the fault waits for a connection beyond this count
    Fault fault_ = Fault::AnswerLost;
    std::function<void()> hook_;
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
    std::vector<std::shared_ptr<Link>> links_;
};

class TestDatabase;

// From now on, at every message box, whether another workstation takes the
// voucher counter at once (its locking read waits a second at most) is
// appended to *seen: false for a box shown while a save holds the counter.
// The test removes the observer (rt::test::setMessageBoxObserver(nullptr)).
void watchCounterAtBoxes(const TestDatabase& db, QList<bool>* seen);

// The rows of a data-driven test over both faults, for a document on
// account and a paid one: the columns "fault" (a Fault as int) and "paid".
void addCommitFaultRows();

// Runs `act` (a click that saves) with the program's data source pointed
// at the proxy's `dataSource` and the proxy armed with `fault`, then points
// it back. True when the fault met exactly one commit.
bool withLostCommit(CommitProxy& proxy, CommitProxy::Fault fault, const std::function<void()>& act,
                    const QString& dataSource = QStringLiteral("molvek_proxy"));

} // namespace testsupport
