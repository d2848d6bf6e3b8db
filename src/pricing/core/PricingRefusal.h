#pragma once

#include <QString>
#include <stdexcept>

// A write the pricing rules refuse before anything is written (for example an undo over prices changed
// since): its message is for the user, and the data is as it was.
class PricingRefusal : public std::runtime_error
{
public:
    explicit PricingRefusal(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
