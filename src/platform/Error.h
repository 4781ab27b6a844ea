#pragma once

#include <QString>
#include <exception>

namespace qav {

// A run-time failure as the procedures of the system see it: a number, a
// description and the component that raised it. Every procedure catches these
// itself and shows them with its error report; none reaches the host.
class Error : public std::exception
{
public:
    Error(int number, QString description, QString source)
        : m_number(number),
          m_description(std::move(description)),
          m_source(std::move(source))
    {
    }

    int number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }
    const QString &source() const noexcept { return m_source; }
    const char *what() const noexcept override { return "qav::Error"; }

private:
    int m_number;
    QString m_description;
    QString m_source;
};

// Run-time error numbers of the procedures themselves (the database client's
// errors carry the numbers that it reports).
namespace errors {
constexpr int Overflow = 6;
constexpr int SubscriptOutOfRange = 9;
constexpr int TypeMismatch = 13;
constexpr int ObjectNotSet = 91;
constexpr int InvalidUseOfNull = 94;
constexpr int ObjectClosed = 3704;      // operation on a closed result set
constexpr int NoCurrentRecord = 3021;   // read at the end of a result set
constexpr int ItemNotFound = 3265;      // no column of that name or position
constexpr int ConnectionClosed = 3709;  // statement on a closed connection
constexpr int NoSuchOperation = 438;    // the object has no operation of that name
constexpr int CannotCreateObject = 429; // no installed component offers the class
constexpr int TaskCentreStop = 1000;    // a TaskCentre action that cannot go on
} // namespace errors

} // namespace qav
