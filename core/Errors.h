// Failures of Vaultry's core: a user-facing message, or the silent abort.
#pragma once

#include <stdexcept>
#include <string>

namespace vaultry {

// A failure the user is told about. The message is the text shown in the error
// box, such as "Cannot open file /home/u/Vaultry/Catalogs/Disk 1.txt".
class VaultryError : public std::runtime_error {
public:
    explicit VaultryError(const std::string& message) : std::runtime_error(message) {}
};

// The silent abort: unwinds a long operation back to the event loop, which
// swallows it without a message (Esc pressed, or a failure already reported).
class OperationAborted : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "Operation aborted"; }
};

// The message pattern with its first "%s" replaced by the argument.
[[nodiscard]] std::string formatMessage(const std::string& pattern, const std::string& arg);

} // namespace vaultry
