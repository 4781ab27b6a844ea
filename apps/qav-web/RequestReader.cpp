#include "qav-web/RequestReader.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>

namespace http = boost::beast::http;

namespace qavweb {

struct RequestReader::Parser
{
    http::request_parser<http::string_body> beast;
};

namespace {

// The status and reason of a request that the parser cannot read.
std::pair<int, QString> parseFailure(const boost::beast::error_code &error, const HttpLimits &limits)
{
    if (error == http::error::header_limit)
        return {431, QStringLiteral("the request's header is longer than %1 bytes").arg(limits.headerBytes)};
    if (error == http::error::body_limit)
        return {413, QStringLiteral("a request body is longer than %1 bytes").arg(limits.bodyBytes)};
    if (error == http::error::bad_content_length)
        return {400, QStringLiteral("malformed Content-Length")};
    if (error == http::error::bad_transfer_encoding || error == http::error::bad_chunk
        || error == http::error::bad_chunk_extension)
        return {400, QStringLiteral("malformed Transfer-Encoding or chunk")};
    if (error == http::error::bad_line_ending)
        return {400, QStringLiteral("a line does not end with CR LF")};
    if (error == http::error::bad_method || error == http::error::bad_target || error == http::error::bad_version)
        return {400, QStringLiteral("malformed request line")};
    return {400, QStringLiteral("malformed header line")};
}

// Whether a value holds a control character (a tab included): the login and
// the token never do, and one that does is an attempt to cut or fold them.
bool holdsControl(std::string_view value)
{
    return std::any_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; });
}

// Whether the header at the start of `bytes` (as far as it has come)
// continues a line on the next one. The parser joins such lines; the service
// refuses them, as RFC 9112 allows, so that no value is made of two.
bool holdsFoldedLine(std::string_view bytes)
{
    const std::size_t end = bytes.find("\r\n\r\n");
    const std::string_view header = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 2);
    for (std::size_t at = header.find("\r\n"); at != std::string_view::npos; at = header.find("\r\n", at + 2)) {
        if (at + 2 < header.size() && (header[at + 2] == ' ' || header[at + 2] == '\t'))
            return true;
    }
    return false;
}

QByteArray bytesOf(boost::beast::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

RequestReader::RequestReader(QByteArray loginHeader, HttpLimits limits)
    : m_loginHeader(std::move(loginHeader)),
      m_limits(limits)
{
    next();
}

RequestReader::~RequestReader() = default;

void RequestReader::next()
{
    m_parser = std::make_unique<Parser>();
    m_parser->beast.header_limit(std::uint32_t(m_limits.headerBytes));
    m_parser->beast.body_limit(m_limits.bodyBytes);
    // Header and body in one call where both are there.
    m_parser->beast.eager(true);
    m_state = State::Waiting;
    m_headerChecked = false;
    m_request = WebRequest();
    m_keepAlive = false;
    m_version = 11;
    m_refusal = WebResponse();
}

std::size_t RequestReader::read(std::string_view bytes)
{
    if (m_state == State::Complete || m_state == State::Refused || bytes.empty())
        return 0;
    m_state = State::Reading;
    if (!m_parser->beast.is_header_done() && holdsFoldedLine(bytes)) {
        refuse(400, QStringLiteral("a folded header line"));
        return 0;
    }
    boost::beast::error_code error;
    const std::size_t used = m_parser->beast.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
    if (error && error != http::error::need_more) {
        const auto [status, reason] = parseFailure(error, m_limits);
        refuse(status, reason);
        return used;
    }
    if (m_parser->beast.is_header_done() && !std::exchange(m_headerChecked, true) && !checkHeader())
        return used;
    if (m_parser->beast.is_done())
        complete();
    return used;
}

// What the parser leaves to the service: the target's length, one Host, and one value each, without control characters,
// of the two headers that say who asks.
bool RequestReader::checkHeader()
{
    const auto &header = m_parser->beast.get();
    // The parser reads HTTP/1.0 and HTTP/1.1 only.
    m_version = header.version();
    if (header.target().size() > m_limits.targetBytes) {
        refuse(414, QStringLiteral("the target is longer than %1 bytes").arg(m_limits.targetBytes));
        return false;
    }
    const std::size_t hosts = header.count(http::field::host);
    if (hosts > 1 || (hosts == 0 && header.version() == 11)) {
        refuse(400, QStringLiteral("an HTTP/1.1 request has exactly one Host header"));
        return false;
    }
    if (header.count(http::field::transfer_encoding)
        && (header.count(http::field::content_length) || !m_parser->beast.chunked())) {
        refuse(400, QStringLiteral("a Transfer-Encoding other than chunked alone"));
        return false;
    }
    const boost::beast::string_view login(m_loginHeader.constData(), std::size_t(m_loginHeader.size()));
    for (const boost::beast::string_view name : {boost::beast::string_view("Authorization"), login}) {
        if (header.count(name) > 1) {
            refuse(400, QStringLiteral("the header %1 is given twice").arg(QLatin1StringView(bytesOf(name))));
            return false;
        }
        const boost::beast::string_view value = header[name];
        if (holdsControl(std::string_view(value.data(), value.size()))) {
            refuse(400,
                   QStringLiteral("the header %1 holds a control character").arg(QLatin1StringView(bytesOf(name))));
            return false;
        }
    }
    return true;
}

void RequestReader::complete()
{
    const auto &message = m_parser->beast.get();
    m_request.method = bytesOf(message.method_string());
    m_request.target = bytesOf(message.target());
    m_request.authorization = bytesOf(message[http::field::authorization]);
    m_request.login
        = bytesOf(message[boost::beast::string_view(m_loginHeader.constData(), std::size_t(m_loginHeader.size()))]);
    m_keepAlive = message.keep_alive();
    m_state = State::Complete;
}

void RequestReader::refuse(int status, const QString &reason)
{
    m_refusal = errorResponse(status, reason);
    addCommonHeaders(m_refusal);
    m_keepAlive = false;
    m_state = State::Refused;
}

} // namespace qavweb
