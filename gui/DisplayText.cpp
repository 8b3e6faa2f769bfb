/*
 * Decodes by explicit length, so the bytes need no terminating zero.
 */
#include "gui/DisplayText.h"

namespace vaultry {

QString displayText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace vaultry
