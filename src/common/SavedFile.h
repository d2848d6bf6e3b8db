#pragma once

// A file written whole or not at all: the data goes to a temporary file beside the target, which replaces
// the target only once everything is on disk. A failure (a full disk, a file-size limit, no permission)
// leaves the target as it was and says why in Portuguese.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <cerrno>

namespace SavedFile {

// The reason of a failed system call in words; Qt's own text (English) when the cause is not known.
inline QString reason(int error, const QString &fallback)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("não há espaço no disco");
    case EFBIG: return QStringLiteral("o arquivo passaria do tamanho máximo permitido");
    case EACCES:
    case EPERM: return QStringLiteral("permissão negada");
    case EROFS: return QStringLiteral("o sistema de arquivos é somente leitura");
    case ENOENT: return QStringLiteral("a pasta não existe");
    case ENOTDIR: return QStringLiteral("o caminho não é uma pasta");
    case EISDIR: return QStringLiteral("o nome é de uma pasta");
    case EIO: return QStringLiteral("erro de entrada e saída do disco");
#ifdef EDQUOT
    case EDQUOT: return QStringLiteral("a cota de disco do usuário acabou");
#endif
    default: break;
    }
    return fallback.isEmpty() ? QStringLiteral("erro %1 do sistema").arg(error) : fallback;
}

inline bool write(const QString &fileName, const QByteArray &data, QString *error)
{
    QSaveFile f(fileName);
    errno = 0;
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = reason(errno, f.errorString());
        return false;
    }
    errno = 0;
    if (f.write(data) != data.size()) {
        const int e = errno;
        const QString qt = f.errorString();
        f.cancelWriting();
        if (error) *error = reason(e, qt);
        return false;
    }
    errno = 0;
    if (!f.commit()) {
        const int e = errno;
        if (error) *error = reason(e, f.errorString());
        return false;
    }
    return true;
}

} // namespace SavedFile
