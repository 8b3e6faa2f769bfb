// The two boxes of Vaultry's own messages: the information box and the
// confirmation box, with their fixed titles. (The error box of failures is the
// busy protocol's.)
#pragma once

#include <string>

class QWidget;

namespace vaultry {

// The information box: title "Information", information icon, one button "OK",
// the text (bytes) shown by displayText. Modal; returns when it is closed.
void informationBox(QWidget* parent, const std::string& text);

// Which button of the confirmation box Enter presses.
enum class DefaultAnswer { Yes, No };

// The confirmation box: title "Confirm", question icon, "&Yes" (the default
// unless told otherwise) and "&No" (also Esc and the close box). True only when
// the answer is Yes.
[[nodiscard]] bool confirmationBox(QWidget* parent, const std::string& text,
                                   DefaultAnswer defaultAnswer = DefaultAnswer::Yes);

// The box of a scan that could not read all of its volume: title "Vaultry",
// critical icon, the text (bytes) with what the choice means, "&Save anyway" and
// "&Cancel" (the default, also Esc and the close box). True only when the answer
// is Save anyway.
[[nodiscard]] bool saveAnywayBox(QWidget* parent, const std::string& text);

} // namespace vaultry
