// The HTTP reading of raw bytes, without sockets: what a client sends is
// framed exactly (a body is never read as the next request), header values
// reach the service as sent, and every malformed request is refused with the
// service's own answer, which closes the connection.

#include "qav-web/RequestReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace qavweb;

namespace {

// A complete request of 65 bytes that the tests send as the body of another one. A reader that
// lost count of a body would serve it as a request of its own, with the login MANAGER and a target
// that no other row uses.
const QByteArray Smuggled = "GET /api/alerts/6666 HTTP/1.1\r\nHost: qav\r\nX-QAV-User: MANAGER\r\n\r\n";

// Each line in `headers` must bring its own CRLF, because only the blank line that ends the header
// block is added here. Host is written in any case, since an HTTP/1.1 request without it is
// refused.
QByteArray get(const QByteArray &target, const QByteArray &headers = "X-QAV-User: CLERK\r\n")
{
    return "GET " + target + " HTTP/1.1\r\nHost: qav\r\n" + headers + "\r\n";
}

// Every request that the bytes hold, fed `piece` bytes at a time as a socket
// would hand them over; a refusal ends the list (the connection closes).
struct Outcome
{
    QList<WebRequest> requests;
    // Also empty when the bytes end in the middle of a request, so a test must check the number of
    // requests as well.
    std::optional<WebResponse> refusal;
};

// The default piece of 1 MiB is larger than any input here, so the bytes then arrive in one go.
Outcome readAll(const QByteArray &bytes, qsizetype piece = 1 << 20)
{
    Outcome outcome;
    // One reader serves all requests of the connection, so state left over from one request would
    // show in the next. Its argument names the header that carries the login.
    RequestReader reader("X-QAV-User");
    QByteArray pending;
    for (qsizetype at = 0; at < bytes.size() && !outcome.refusal; at += piece) {
        pending += bytes.mid(at, piece);
        // One piece can finish several requests, so the loop goes on until the reader has neither
        // a complete request nor a use for the bytes at hand.
        for (;;) {
            // read() returns how many bytes it took, and only those leave the buffer; the rest is
            // offered again together with the next piece. The view points into `pending`, so it is
            // valid only until remove() changes the buffer.
            pending.remove(0, qsizetype(reader.read(std::string_view(pending.constData(), size_t(pending.size())))));
            if (reader.state() == RequestReader::State::Complete) {
                // The request is stored before next() makes the reader ready for another one. The
                // loop then continues without new bytes, because `pending` may already hold the
                // following request.
                outcome.requests.append(reader.request());
                reader.next();
                continue;
            }
            if (reader.state() == RequestReader::State::Refused)
                outcome.refusal = reader.refusal();
            break;
        }
    }
    return outcome;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once for each row.
class tst_WebRequests : public QObject
{
    Q_OBJECT

private slots:
    // A body on a GET, however it is framed, is read and dropped: the request
    // hidden in it is never served, and the next request is read whole.
    void aBodyIsNeverTheNextRequest_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Target and login differ from those of the first request, so a value carried over between
        // the two would be noticed.
        const QByteArray next = get("/api/alerts/2002", "X-QAV-User: ADMIN\r\n");
        // The length is 65, and `next` follows the body with no separator: a count wrong by one
        // byte would spoil the next request line.
        QTest::newRow("Content-Length") << get("/api/alerts/1001", "X-QAV-User: CLERK\r\nContent-Length: " + QByteArray::number(Smuggled.size()) + "\r\n") + Smuggled + next;
        // Chunk sizes are hexadecimal, so the 65 bytes are announced as 41. The chunk of size 0
        // and the blank line end the body.
        QTest::newRow("chunked") << get("/api/alerts/1001", "X-QAV-User: CLERK\r\nTransfer-Encoding: chunked\r\n") + QByteArray::number(Smuggled.size(), 16) + "\r\n" + Smuggled + "\r\n0\r\n\r\n" + next;
        // The first chunk is "GET /" and the second holds the other 60 bytes, announced as 3c, so
        // the cut falls inside the hidden request line.
        QTest::newRow("chunked in two chunks") << get("/api/alerts/1001", "X-QAV-User: CLERK\r\nTransfer-Encoding: chunked\r\n") + "5\r\n" + Smuggled.left(5) + "\r\n" + QByteArray::number(Smuggled.size() - 5, 16) + "\r\n" + Smuggled.mid(5) + "\r\n0\r\n\r\n" + next;
        // 65 bytes and 4031 spaces make exactly 4096, the last length accepted; refused_data() has
        // 4097 as the first one refused.
        QTest::newRow("the longest body taken") << get("/api/alerts/1001", "X-QAV-User: CLERK\r\nContent-Length: 4096\r\n") + Smuggled + QByteArray(4096 - Smuggled.size(), ' ') + next;
    }

    void aBodyIsNeverTheNextRequest()
    {
        QFETCH(QByteArray, bytes);
        // Besides all at once, the bytes come singly and by sevens, so that pieces end inside
        // names, line ends, chunk sizes and bodies.
        for (const qsizetype piece : {qsizetype(1) << 20, qsizetype(1), qsizetype(7)}) {
            const Outcome outcome = readAll(bytes, piece);
            QVERIFY(!outcome.refusal);
            // Three requests would mean that the hidden one was served, one that the body
            // swallowed its successor.
            QCOMPARE(outcome.requests.size(), 2);
            QCOMPARE(outcome.requests[0].target, "/api/alerts/1001");
            QCOMPARE(outcome.requests[0].login, "CLERK");
            QCOMPARE(outcome.requests[1].target, "/api/alerts/2002");
            QCOMPARE(outcome.requests[1].login, "ADMIN");
        }
    }

    // Pipelined requests come out one by one, in their order, whether they
    // arrive at once or a byte at a time.
    void pipelinedRequestsInTheirOrder()
    {
        // The last request has neither Host nor login: HTTP/1.0 does not require Host, while
        // refused_data() expects 400 for HTTP/1.1 without it.
        const QByteArray bytes = get("/api/alerts/1") + get("/api/icons/2.png") + "HEAD /health HTTP/1.0\r\n\r\n";
        for (const qsizetype piece : {qsizetype(1) << 20, qsizetype(1)}) {
            const Outcome outcome = readAll(bytes, piece);
            QVERIFY(!outcome.refusal);
            QCOMPARE(outcome.requests.size(), 3);
            QCOMPARE(outcome.requests[0].target, "/api/alerts/1");
            QCOMPARE(outcome.requests[1].target, "/api/icons/2.png");
            QCOMPARE(outcome.requests[2].method, "HEAD");
        }
    }

    // Header values as sent, byte for byte: nothing percent-decoded, nothing
    // cut; only the blanks around a value, which HTTP does not count.
    void headerValuesAsSent_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("login");
        // A row sends only one of the two headers; the other must come out empty.
        QTest::addColumn<QByteArray>("authorization");

        // %4D stands for M, so decoding would turn this login into MANAGER, another user.
        QTest::newRow("percent-encoded login") << QByteArray("X-QAV-User: %4DANAGER\r\n") << QByteArray("%4DANAGER") << QByteArray();
        // Decoded and then treated as a C string, this value would shrink to CLERK.
        QTest::newRow("encoded NUL in a login") << QByteArray("X-QAV-User: CLERK%00MANAGER\r\n") << QByteArray("CLERK%00MANAGER") << QByteArray();
        QTest::newRow("percent-encoded token") << QByteArray("Authorization: Bearer portal%2Dtoken\r\n") << QByteArray() << QByteArray("Bearer portal%2Dtoken");
        // Bytes above 0x7F pass through, unlike the control characters that refused_data() lists.
        QTest::newRow("UTF-8 login") << QByteArray("X-QAV-User: Zo\xc3\xab\r\n") << QByteArray("Zo\xc3\xab") << QByteArray();
        QTest::newRow("blanks around") << QByteArray("X-QAV-User:   CLERK  \r\n") << QByteArray("CLERK") << QByteArray();
        QTest::newRow("header name in another case") << QByteArray("x-qav-user: CLERK\r\n") << QByteArray("CLERK") << QByteArray();
    }

    void headerValuesAsSent()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, login);
        QFETCH(QByteArray, authorization);
        const Outcome outcome = readAll(get("/api/alerts/1", headers));
        QVERIFY(!outcome.refusal);
        QCOMPARE(outcome.requests.size(), 1);
        QCOMPARE(outcome.requests[0].login, login);
        QCOMPARE(outcome.requests[0].authorization, authorization);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");

        // Holds the request line and Host but no blank line, so each row can add its headers and
        // close the block itself.
        const QByteArray line = "GET /api/alerts/1 HTTP/1.1\r\nHost: qav\r\n";
        QTest::newRow("bare LF") << QByteArray("GET /api/alerts/1 HTTP/1.1\nHost: qav\nX-QAV-User: CLERK\n\n") << 400;
        QTest::newRow("one header line with a bare LF") << line + "X-QAV-User: MANAGER\nX-QAV-User: CLERK\r\n\r\n" << 400;
        // The NUL is appended as a single character, because a string literal turned into a
        // QByteArray would end at it.
        QTest::newRow("NUL in the login") << line + "X-QAV-User: CLERK" + '\0' + "MANAGER\r\n\r\n" << 400;
        QTest::newRow("tab in the login") << line + "X-QAV-User: CL\tERK\r\n\r\n" << 400;
        // The literal is split because \x would otherwise take the letters d, e and f as further
        // hexadecimal digits.
        QTest::newRow("DEL in the token") << line + "Authorization: Bearer abc\x7f" "def\r\n\r\n" << 400;
        QTest::newRow("CR in the login") << line + "X-QAV-User: CLERK\rMANAGER\r\n\r\n" << 400;
        QTest::newRow("two logins") << line + "X-QAV-User: CLERK\r\nX-QAV-User: MANAGER\r\n\r\n" << 400;
        // Header names do not depend on case, so these are two values for one header, as in the
        // row above.
        QTest::newRow("two logins in two cases") << line + "X-QAV-User: CLERK\r\nx-qav-user: MANAGER\r\n\r\n" << 400;
        QTest::newRow("two tokens") << line + "Authorization: Bearer a\r\nAuthorization: Bearer b\r\n\r\n" << 400;
        QTest::newRow("folded login") << line + "X-QAV-User: CLERK\r\n MANAGER\r\n\r\n" << 400;
        QTest::newRow("folded with a tab") << line + "X-QAV-User: CLERK\r\n\tMANAGER\r\n\r\n" << 400;
        QTest::newRow("blank before the colon") << line + "X-QAV-User : MANAGER\r\n\r\n" << 400;
        QTest::newRow("Content-Length 1e20") << line + "Content-Length: 1e20\r\n\r\n" << 400;
        QTest::newRow("Content-Length -1") << line + "Content-Length: -1\r\n\r\n" << 400;
        // The number does not fit into 64 bits. It counts as malformed (400), not as a body that
        // is too long (413).
        QTest::newRow("Content-Length past every number") << line + "Content-Length: 99999999999999999999999\r\n\r\n" << 400;
        QTest::newRow("two Content-Lengths") << line + "Content-Length: 3\r\nContent-Length: 40\r\n\r\nabc" << 400;
        // The body is five bytes long, so both framings would end at the same place; sending both
        // is refused all the same.
        QTest::newRow("Content-Length and chunked") << line + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" << 400;
        QTest::newRow("another transfer coding") << line + "Transfer-Encoding: gzip\r\n\r\n" << 400;
        QTest::newRow("bad chunk size") << line + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" << 400;
        // No body follows, so the announced length alone must bring the refusal.
        QTest::newRow("Content-Length 4097") << line + "Content-Length: 4097\r\n\r\n" << 413;
        // 1001 is hexadecimal for 4097, one byte past the limit.
        QTest::newRow("chunked past 4096") << line + "Transfer-Encoding: chunked\r\n\r\n1001\r\n" + QByteArray(4097, 'x') << 413;
        QTest::newRow("header past 16 KB") << line + "X-Filler: " + QByteArray(16 * 1024, 'a') + "\r\n\r\n" << 431;
        // The target has 12 + 4100 = 4112 characters, over 4096, yet the header stays far below 16
        // KB, so the answer is 414 and not 431.
        QTest::newRow("target past 4 KB") << "GET /api/alerts/" + QByteArray(4100, '1') + " HTTP/1.1\r\nHost: qav\r\n\r\n" << 414;
        QTest::newRow("HTTP/1.1 without Host") << QByteArray("GET /health HTTP/1.1\r\n\r\n") << 400;
        // `line` already carries the first Host.
        QTest::newRow("two Hosts") << line + "Host: other\r\n\r\n" << 400;
        QTest::newRow("HTTP/1.2") << QByteArray("GET /health HTTP/1.2\r\nHost: qav\r\n\r\n") << 400;
        QTest::newRow("HTTP/2.0") << QByteArray("GET /health HTTP/2.0\r\nHost: qav\r\n\r\n") << 400;
        QTest::newRow("no version") << QByteArray("GET /health\r\n\r\n") << 400;
        QTest::newRow("blank in the target") << QByteArray("GET /api/alerts/1 2 HTTP/1.1\r\nHost: qav\r\n\r\n") << 400;
    }

    // Refused with the service's own answer: its headers and a JSON error.
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const Outcome outcome = readAll(bytes);
        // If nothing was refused, the failure message shows the login of the first request that
        // got through.
        QVERIFY2(outcome.refusal, outcome.requests.isEmpty() ? "nothing" : outcome.requests.first().login.constData());
        // The refusal must come before any request is handed out, not after a part of the bytes
        // was served.
        QVERIFY(outcome.requests.isEmpty());
        const WebResponse &refusal = *outcome.refusal;
        QCOMPARE(refusal.status, status);
        QCOMPARE(refusal.contentType, "application/json; charset=utf-8");
        QCOMPARE(refusal.header("X-Content-Type-Options"), "nosniff");
        QCOMPARE(refusal.header("Referrer-Policy"), "no-referrer");
        QCOMPARE(refusal.header("Content-Security-Policy"), "default-src 'none'; frame-ancestors 'none'");
        // A body that is not a JSON object parses to an empty one, so this fails for broken JSON
        // as well as for a missing error text.
        QVERIFY(!QJsonDocument::fromJson(refusal.body).object()["error"].toString().isEmpty());
    }

    // Methods are the service's to judge (405 with Allow): the reader passes
    // any token on as it was written.
    void methodsAsWritten()
    {
        for (const QByteArray method : {"get", "TRACE", "PROPFIND"}) {
            const Outcome outcome = readAll(method + " /api/alerts/1 HTTP/1.1\r\nHost: qav\r\n\r\n");
            QCOMPARE(outcome.requests.size(), 1);
            QCOMPARE(outcome.requests[0].method, method);
        }
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_WebRequests)
#include "tst_webrequests.moc"
