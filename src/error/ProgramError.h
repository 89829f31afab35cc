#pragma once

#include <QString>

#include <exception>

namespace nembra {

// Error numbers the program raises and handles, numbered as the run time numbers them.
namespace err {
constexpr int InvalidCall = 5;       // invalid procedure call or argument
constexpr int Overflow = 6;
constexpr int SubscriptOutOfRange = 9;
constexpr int TypeMismatch = 13;
constexpr int FileNotFound = 53;
constexpr int PermissionDenied = 70; // cannot write
constexpr int PathFileAccess = 75;   // a file that exists cannot be read
constexpr int ControlArrayElementMissing = 340;
constexpr int EntryPointNotFound = 453;
} // namespace err

// The run time's own description of an error number.
QString ErrorDescription(int number);

// A program error: what a procedure's error trap catches and hands to OnErrorProc.
class ProgramError : public std::exception {
public:
    explicit ProgramError(int number, QString description = {})
        : number_(number), description_(description.isEmpty() ? ErrorDescription(number) : std::move(description)) {}
    int number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return "program error"; }

private:
    int number_;
    QString description_;
};

} // namespace nembra
