/*
 * A TCP proxy on loopback that sits between a database client and the server and can lose one
 * COMMIT on purpose. The acceptor thread pairs each accepted client with a server connection of
 * its own and gives the pair a pump thread. Pumps pass server bytes on as they come but cut client
 * bytes into protocol packets, so that a COMMIT is recognised before it is forwarded. arm() sets a
 * fault that works once, taken by the first COMMIT on a connection made afterwards. mutex_ guards
 * the armed state, the connection count and the list of pumps.
 */
#include "commitproxy.h"

#include "app/globals.h"
#include "runtime/ui/messagebox.h"
#include "tests/support/testdb.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <string>

namespace testsupport {

namespace {

constexpr unsigned char kComQuery = 0x03;

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
// connection into an error return; otherwise SIGPIPE could end the whole test process.
bool sendAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void closeFd(int& fd)
{
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // Marks the descriptor as closed, so a second call does nothing. pump() relies on this: its
    // last lines close both sides again after a fault has already done so.
    fd = -1;
}

// A client packet that asks for COMMIT: a query packet whose text is the
// word alone (case and surrounding blanks aside).
bool isCommit(const unsigned char* payload, size_t size)
{
    if (size < 1 || payload[0] != kComQuery) return false;
    std::string text(reinterpret_cast<const char*>(payload + 1), size - 1);
    // Trailing blanks and semicolons go first, then leading blanks: " commit ;" becomes " commit",
    // then "commit", then "COMMIT". Longer statements such as "COMMIT AND CHAIN" do not match.
    while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
        text.pop_back();
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    text.erase(0, i);
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text == "COMMIT";
}

// Waits until one whole packet has come from fd (read and thrown away);
// false when the connection ends first or nothing comes within 20 s.
bool swallowOnePacket(int fd)
{
    std::string buffer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (buffer.size() >= 4) {
            // The header has four bytes: the payload length in three, lowest first, then a
            // sequence number. 07 00 00 01 means 7 bytes of payload, so the packet is whole at 11
            // bytes.
            const size_t len = size_t(static_cast<unsigned char>(buffer[0]))
                | size_t(static_cast<unsigned char>(buffer[1])) << 8
                | size_t(static_cast<unsigned char>(buffer[2])) << 16;
            if (buffer.size() >= len + 4) return true;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, size_t(n));
    }
    return false;
}

} // namespace

// One client connection with its server connection. The pump thread closes both descriptors; -1
// stands for closed.
struct CommitProxy::Link {
    int client = -1;
    int server = -1;
    long long serial = 0;   // 1 for the first connection accepted
};

CommitProxy::CommitProxy(int serverPort) : serverPort_(serverPort)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) return;
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname() reads back below.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0
        || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        closeFd(listenFd_);
        return;
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

CommitProxy::~CommitProxy()
{
    // The acceptor is joined first, so that no pump can be added after the list is taken.
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    closeFd(listenFd_);
    std::vector<std::thread> pumps;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The threads are joined outside the lock, because a pump may still need mutex_ in
        // takeFault() and would otherwise never end.
        pumps.swap(pumps_);
    }
    for (std::thread& t : pumps)
        if (t.joinable()) t.join();
}

bool CommitProxy::addDataSource(const QString& name) const
{
    QFile f(QString::fromLocal8Bit(qgetenv("ODBCINI")));
    if (port_ == 0 || !f.open(QIODevice::ReadWrite)) return false;
    const QString text = QString::fromUtf8(f.readAll());
    // The first section is the test database's own.
    const qsizetype next = text.indexOf(QStringLiteral("\n["));
    // Copies the first section up to its line end, then changes only the name and the port. "[a]",
    // "PORT=4000" with name p and proxy port 5000 is appended as "[p]", "PORT=5000".
    QString section = next < 0 ? text : text.left(next + 1);
    if (!section.startsWith(u'[')) return false;
    section.replace(0, section.indexOf(u']') + 1, u'[' + name + u']');
    section.replace(QRegularExpression(QStringLiteral("(?m)^PORT=.*$")), QStringLiteral("PORT=%1").arg(port_));
    f.seek(f.size());
    return f.write((u'\n' + section).toUtf8()) > 0;
}

void CommitProxy::arm(Fault fault, std::function<void()> betweenSides)
{
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    // Connections already made keep their COMMITs: with 3 made so far, the first that can meet the
    // fault has serial 4.
    armedAfter_ = linksMade_;
    fault_ = fault;
    hook_ = std::move(betweenSides);
}

void CommitProxy::disarm()
{
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    hook_ = nullptr;
}

// Testing and disarming happen under one lock, so of two pumps with a COMMIT at the same moment
// only one gets the fault. The hook is moved out to the caller, who runs it without the lock.
bool CommitProxy::takeFault(const Link& link, Fault* fault, std::function<void()>* hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!armed_ || link.serial <= armedAfter_) return false;
    armed_ = false;
    *fault = fault_;
    *hook = std::move(hook_);
    hook_ = nullptr;
    return true;
}

void CommitProxy::acceptLoop()
{
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 100 ms limit lets the loop notice stopping_ even when nobody connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        int client = ::accept(listenFd_, nullptr, nullptr);
        if (client < 0) continue;
        // The client sees its connection accepted and then closed at once, before any byte from
        // the server.
        if (refusing_) {
            closeFd(client);
            continue;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(serverPort_));
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            int c = client, s = server;
            closeFd(c);
            closeFd(s);
            continue;
        }
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = server;
        // Counting under the lock puts each connection clearly before or after an arm(). The
        // serial is set before the pump starts, since takeFault() reads it there.
        std::lock_guard<std::mutex> lock(mutex_);
        link->serial = ++linksMade_;
        pumps_.emplace_back([this, link] { pump(link); });
    }
}

void CommitProxy::pump(std::shared_ptr<Link> link)
{
    std::string fromClient;   // client bytes not yet forwarded: an incomplete packet
    unsigned char chunk[16384];
    while (!stopping_ && link->client >= 0 && link->server >= 0) {
        pollfd p[2] = {{link->client, POLLIN, 0}, {link->server, POLLIN, 0}};
        if (::poll(p, 2, 100) <= 0) continue;
        // Hang-ups and errors are let through too, so that recv() reports the end of the
        // connection and the loop stops.
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(link->server, chunk, sizeof chunk, 0);
            if (n <= 0 || !sendAll(link->client, chunk, size_t(n))) break;
        }
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(link->client, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        fromClient.append(reinterpret_cast<const char*>(chunk), size_t(n));
        // Whole packets go on one by one, so that a COMMIT can be held back.
        bool ended = false;
        // One read may bring part of a packet or several; an incomplete rest stays in fromClient
        // for the next round. A bare COMMIT has a length of 7, the command byte and six letters.
        while (fromClient.size() >= 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(fromClient.data());
            const size_t len = size_t(b[0]) | size_t(b[1]) << 8 | size_t(b[2]) << 16;
            if (fromClient.size() < len + 4) break;
            Fault fault;
            std::function<void()> hook;
            // isCommit() is asked first, because takeFault() uses up the armed fault.
            if (isCommit(b + 4, len) && takeFault(*link, &fault, &hook)) {
                // With AnswerLost the server gets the COMMIT and its answer is read and dropped,
                // so the work is done but the client never hears of it. Otherwise the COMMIT is
                // not sent at all, and the server rolls the open transaction back when its
                // connection ends.
                if (fault == Fault::AnswerLost) {
                    sendAll(link->server, b, len + 4);
                    swallowOnePacket(link->server);
                }
                // The hook runs between the two closings: the server side is already cut while the
                // client still waits for its answer.
                closeFd(link->server);
                if (hook) hook();
                closeFd(link->client);
                ++fired_;
                ended = true;
                break;
            }
            if (!sendAll(link->server, b, len + 4)) {
                ended = true;
                break;
            }
            fromClient.erase(0, len + 4);
        }
        if (ended) break;
    }
    closeFd(link->server);
    closeFd(link->client);
}

// Notes at each message box whether the row could be locked within 1 s: false when, say, another
// session's open transaction holds it. Both `db` and `seen` must outlive the observer.
void watchCounterAtBoxes(const TestDatabase& db, QList<bool>* seen)
{
    rt::test::setMessageBoxObserver([&db, seen](const rt::test::ShownBox&) {
        *seen << db.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1; START TRANSACTION; "
                                        "SELECT VALOR FROM parametros WHERE PARAMETRO = 5 FOR UPDATE; ROLLBACK;"));
    });
}

// Both faults, each with paid false and true. The fault is stored as an int, so the test reading
// it has to cast it back.
void addCommitFaultRows()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("paid");
    QTest::newRow("answer lost, on account") << int(CommitProxy::Fault::AnswerLost) << false;
    QTest::newRow("answer lost, paid") << int(CommitProxy::Fault::AnswerLost) << true;
    QTest::newRow("commit lost, on account") << int(CommitProxy::Fault::CommitLost) << false;
    QTest::newRow("commit lost, paid") << int(CommitProxy::Fault::CommitLost) << true;
}

// `act` must open its own connection, since one made before arm() is passed over. True means
// exactly one fault struck during `act`; if no COMMIT came through, the proxy is still armed until
// disarm().
bool withLostCommit(CommitProxy& proxy, CommitProxy::Fault fault, const std::function<void()>& act,
                    const QString& dataSource)
{
    const QString before = gs_database;
    gs_database = dataSource;   // the save's fresh connection goes through the proxy
    proxy.arm(fault);
    const int fired = proxy.fired();
    act();
    gs_database = before;
    return proxy.fired() == fired + 1;
}

} // namespace testsupport
