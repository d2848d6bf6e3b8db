#pragma once

#include <QString>
#include <stdexcept>

// An error raised by the database or by the data layer on its behalf. The message is the database's own
// text whenever the database gave one, so the screens can show it as it stands.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
