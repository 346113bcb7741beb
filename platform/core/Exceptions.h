#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The framework's exception class and the kinds the program raises. An exception that leaves an
// event handler is shown by the application's default handler and the event loop goes on.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};
