#include "ServerName.h"

#include "DatabaseError.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {
constexpr QLatin1String standInPrefix("sqlite:");
constexpr QLatin1String serverPrefix("postgresql://");
const QString hidden = QStringLiteral("…");

QString credentialsRefused()
{
    return QStringLiteral("o usuário e a senha não fazem parte do nome do servidor (USER NAME e a senha vêm da configuração)");
}
} // namespace

ServerName::ServerName(QString text) : m_text(std::move(text))
{
    if (m_text.startsWith(standInPrefix, Qt::CaseInsensitive)) m_kind = Kind::StandIn;
    else if (m_text.startsWith(serverPrefix, Qt::CaseInsensitive)) m_kind = Kind::Server;
    else m_kind = Kind::Oracle;
}

QString ServerName::masked(const QString &text)
{
    if (text.startsWith(standInPrefix, Qt::CaseInsensitive)) return text;
    if (!text.startsWith(serverPrefix, Qt::CaseInsensitive)) {
        // An Oracle "user/password@identifier": only what follows the last @ is an identifier.
        const qsizetype at = text.lastIndexOf(u'@');
        return at < 0 ? text : hidden + text.mid(at);
    }
    // A password may hold '@', '/', '?' or '&' itself: everything up to the last '@' goes, and every query
    // value but a socket folder's.
    QString rest = text.mid(serverPrefix.size());
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) rest = hidden + rest.mid(at);
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        QStringList items = rest.mid(question + 1).split(u'&');
        for (QString &item : items) {
            const qsizetype equals = item.indexOf(u'=');
            const QString key = equals < 0 ? item : item.left(equals);
            if (equals >= 0 && key.compare(QLatin1String("host"), Qt::CaseInsensitive) != 0) item = key + u'=' + hidden;
        }
        rest = rest.left(question + 1) + items.join(u'&');
    }
    return text.left(serverPrefix.size()) + rest;
}

QString ServerName::standInDirectory() const
{
    return m_kind == Kind::StandIn ? m_text.mid(standInPrefix.size()) : QString();
}

QString ServerName::Address::where() const
{
    return port > 0 ? QStringLiteral("%1:%2").arg(host).arg(port) : host;
}

void ServerName::refuseCredentials() const
{
    if (m_kind == Kind::Oracle && m_text.contains(u'@'))
        throw DatabaseError(QStringLiteral("Nome de servidor Oracle inválido \"%1\": %2.").arg(shown(), credentialsRefused()));
    if (m_kind == Kind::Server) address();
}

ServerName::Address ServerName::address() const
{
    auto invalid = [&](const QString &why) {
        return DatabaseError(QStringLiteral("Nome de servidor PostgreSQL inválido \"%1\": %2. "
                                            "Use postgresql://SERVIDOR[:PORTA]/BANCO ou postgresql:///BANCO?host=/diretório/do/socket.")
                                 .arg(shown(), why));
    };
    if (m_kind != Kind::Server) throw invalid(QStringLiteral("endereço mal formado"));
    // Read by hand: a socket folder as the host ("%2Ftmp%2Fpg") is no host name to a URL parser.
    QString rest = m_text.mid(serverPrefix.size());
    // The password is a secret setting, never part of a name that is shown and logged.
    if (rest.contains(u'@')) throw invalid(credentialsRefused());
    QString query;
    if (const qsizetype q = rest.indexOf(u'?'); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);
    Address a;
    QString host = authority;
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon >= 0 && !authority.mid(colon).contains(u']')) {
        bool ok = false;
        const int port = authority.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535) throw invalid(QStringLiteral("porta inválida"));
        a.port = port;
        host = authority.left(colon);
    }
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    a.host = QUrl::fromPercentEncoding(host.toUtf8());
    a.database = QUrl::fromPercentEncoding(path.toUtf8());
    const QUrlQuery parameters(query);
    for (const auto &[key, value] : parameters.queryItems(QUrl::FullyDecoded)) {
        if (key == u"host" && !value.isEmpty()) a.host = value;
        else if (key.contains(QLatin1String("pass"), Qt::CaseInsensitive) || key.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0)
            throw invalid(credentialsRefused());
        else throw invalid(QStringLiteral("parâmetro desconhecido \"%1\"").arg(key));
    }
    if (a.database.isEmpty() || a.database.contains(u'/')) throw invalid(QStringLiteral("falta o nome do banco"));
    if (a.host.isEmpty()) throw invalid(QStringLiteral("falta o servidor"));
    return a;
}
